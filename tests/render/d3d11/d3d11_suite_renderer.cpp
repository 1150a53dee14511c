// Direct3D 11 in the pixel suite: its own read-back of the back buffer, the
// frame as presented through the before-present seam, a shader container of
// the project's assembler, on a 10_0 device (Wine brings no constants to the
// level-9 part at 9_1).
#include "d3d11_harness.h"
#include "tests/render/d3d11/KScaleShader.h"
#include "tests/render/renderer_scene.h"

namespace {
BackBuffer readBack(KWindow *lpWindow) { return readD3D11BackBuffer(static_cast<KWindowD3D11 *>(lpWindow)); }

BackBuffer g_presented;
void readBeforePresent(KWindowD3D11 *lpWindow) { g_presented = readD3D11BackBuffer(lpWindow); }
BackBuffer flipAndReadPresented(KWindow *lpWindow) {
  g_presented = BackBuffer();
  KWindowD3D11::_seams.lpBeforePresent = readBeforePresent;
  lpWindow->flipBackBuffer(false, false);
  KWindowD3D11::_seams.lpBeforePresent = nullptr;
  return g_presented;
}

void checkOpened(KWindow *lpWindow, const std::string &) {
  EXPECT_EQ(static_cast<KWindowD3D11 *>(lpWindow)->_lpD3DDevice->GetFeatureLevel(), D3D_FEATURE_LEVEL_10_0);
}
void checkEnded(const std::string &log) { EXPECT_NE(log.find("D3D11: device released"), std::string::npos) << log; }
void missingLibrary(bool bMissing) {
  KWindowD3D11::_seams.lpszD3D11Library = bMissing ? L"no_such_d3d11.dll" : L"d3d11.dll";
}

SuiteRenderer makeRenderer() {
  SuiteRenderer renderer = {
      K_DIRECTX11, "Direct3D 11", "D3D11: ", readBack, {}, flipAndReadPresented, {scaleShader, sizeof(scaleShader)}};
  renderer.lpCheckOpened = checkOpened;
  renderer.lpCheckEnded = checkEnded;
  renderer.lpMissingLibrary = missingLibrary;
  return renderer;
}
}  // namespace

const SuiteRenderer &suiteRenderer() {
  useTestFeatureLevel();
  static const SuiteRenderer renderer = makeRenderer();
  return renderer;
}
