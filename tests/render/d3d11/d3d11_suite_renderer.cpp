// Direct3D 11 in the pixel suite: its own read-back of the back buffer, on a
// 10_0 device (Wine brings no constants to the level-9 part at 9_1). The
// batch scenes wait for the back end's batch.
#include "d3d11_harness.h"
#include "tests/render/renderer_scene.h"

namespace {
BackBuffer readBack(KWindow *lpWindow) { return readD3D11BackBuffer(static_cast<KWindowD3D11 *>(lpWindow)); }
const char kNotYet[] = "its batch is not built yet";
}  // namespace

const SuiteRenderer &suiteRenderer() {
  useTestFeatureLevel();
  static const SuiteRenderer renderer = {K_DIRECTX11, "Direct3D 11", "D3D11: ", readBack,
                                         {{"RendererBatch", kNotYet}}};
  return renderer;
}
