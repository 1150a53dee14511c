// Direct3D 9 in the pixel suite: its own read-back of the back buffer, the
// frame as presented through the before-present seam, a ps_2_0 shader, and
// every scene supported.
#include "d3d9_harness.h"
#include "tests/render/renderer_scene.h"

namespace {
BackBuffer readBack(KWindow *lpWindow) { return readBackBuffer(static_cast<KWindowD3D9 *>(lpWindow)); }

BackBuffer g_presented;
void readBeforePresent(KWindowD3D9 *lpWindow) { g_presented = readBackBuffer(lpWindow); }
BackBuffer flipAndReadPresented(KWindow *lpWindow) {
  g_presented = BackBuffer();
  KWindowD3D9::_seams.lpBeforePresent = readBeforePresent;
  lpWindow->flipBackBuffer(false, false);
  KWindowD3D9::_seams.lpBeforePresent = nullptr;
  return g_presented;
}

// Assembled by shaders/psasm.py from:
//   ps_2_0
//   def c0, 1, 0.50196078, 0.25098039, 1
//   dcl t0.xy
//   dcl_2d s0
//   texld r0, t0, s0
//   mul r0, r0, c0
//   mov oC0, r0
const uint32_t kScaleShader[] = {
    0xffff0200, 0x05000051, 0xa00f0000, 0x3f800000, 0x3f008080, 0x3e808080, 0x3f800000,  // version, def c0
    0x0200001f, 0x80000000, 0xb0030000, 0x0200001f, 0x90000000, 0xa00f0800,              // dcl t0.xy, dcl_2d s0
    0x03000042, 0x800f0000, 0xb0e40000, 0xa0e40800,                                      // texld
    0x03000005, 0x800f0000, 0x80e40000, 0xa0e40000,                                      // mul
    0x02000001, 0x800f0800, 0x80e40000, 0x0000ffff};                                     // mov oC0, end

void checkOpened(KWindow *lpWindow, const std::string &) {
  EXPECT_EQ(KWindowD3D9::getCurrent(), lpWindow);
  EXPECT_EQ(lpWindow->getWindowDepth(), 32);
  EXPECT_GT(lpWindow->getVidMem(), 0);
}
void checkEnded(const std::string &) { EXPECT_EQ(KWindowD3D9::getCurrent(), nullptr); }
void missingLibrary(bool bMissing) { KWindowD3D9::_seams.lpszLibrary = bMissing ? L"no_such_d3d9.dll" : L"d3d9.dll"; }
void refuseDevices(int32_t nCount) { KWindowD3D9::_seams.nCreateDeviceFailures = nCount; }

SuiteRenderer makeRenderer() {
  SuiteRenderer renderer = {
      K_DIRECTX9, "Direct3D 9", "D3D9: ", readBack, {}, flipAndReadPresented, {kScaleShader, sizeof(kScaleShader)}};
  renderer.lpCheckOpened = checkOpened;
  renderer.lpCheckEnded = checkEnded;
  renderer.lpMissingLibrary = missingLibrary;
  renderer.lpRefuseDevices = refuseDevices;
  return renderer;
}
}  // namespace

const SuiteRenderer &suiteRenderer() {
  static const SuiteRenderer renderer = makeRenderer();
  return renderer;
}
