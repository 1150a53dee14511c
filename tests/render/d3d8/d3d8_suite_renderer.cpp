// Direct3D 8 in the pixel suite: its own read-back of the lockable back
// buffer, and every scene supported.
#include "d3d8_harness.h"
#include "tests/render/renderer_scene.h"

namespace {
BackBuffer readBack(KWindow *lpWindow) { return readBackBuffer(static_cast<KWindowD3D *>(lpWindow)); }
}  // namespace

const SuiteRenderer &suiteRenderer() {
  static const SuiteRenderer renderer = {K_DIRECTX, "Direct3D 8", "D3D8: ", readBack, {}};
  return renderer;
}
