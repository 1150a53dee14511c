// Direct3D 9 in the pixel suite: its own read-back of the back buffer, and
// every scene supported.
#include "d3d9_harness.h"
#include "tests/render/renderer_scene.h"

namespace {
BackBuffer readBack(KWindow *lpWindow) { return readBackBuffer(static_cast<KWindowD3D9 *>(lpWindow)); }
}  // namespace

const SuiteRenderer &suiteRenderer() {
  static const SuiteRenderer renderer = {K_DIRECTX9, "Direct3D 9", "D3D9: ", readBack, {}};
  return renderer;
}
