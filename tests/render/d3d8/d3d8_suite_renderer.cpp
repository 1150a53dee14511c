// Direct3D 8 in the pixel suite: its own read-back of the lockable back
// buffer, the frame as presented through the before-present seam, a ps.1.1
// shader, and every scene supported.
#include "d3d8_harness.h"
#include "tests/render/renderer_scene.h"

namespace {
BackBuffer readBack(KWindow *lpWindow) { return readBackBuffer(static_cast<KWindowD3D *>(lpWindow)); }
BackBuffer flipAndReadPresented(KWindow *lpWindow) { return flipAndRead(static_cast<KWindowD3D *>(lpWindow)); }

// Direct3D 8 bytecode of:
//   ps.1.1
//   def c0, 1, 0.50196078, 0.25098039, 1
//   tex t0
//   mul r0, t0, c0
// (shader model 1 instructions carry no length field).
const uint32_t kScaleShader[] = {
    0xffff0101, 0x00000051, 0xa00f0000, 0x3f800000, 0x3f008080, 0x3e808080, 0x3f800000,  // version, def c0
    0x00000042, 0xb00f0000,                                                              // tex t0
    0x00000005, 0x800f0000, 0xb0e40000, 0xa0e40000,                                      // mul r0, t0, c0
    0x0000ffff};

void checkOpened(KWindow *lpWindow, const std::string &) {
  EXPECT_EQ(KWindowD3D::getCurrent(), lpWindow);
  EXPECT_EQ(lpWindow->getWindowDepth(), 32);
  EXPECT_GT(lpWindow->getVidMem(), 0);
  // The back buffer is read in place, and keeps the presented frame.
  EXPECT_EQ(KWindowD3D::_presentParams.Flags, (DWORD)D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
  EXPECT_EQ(KWindowD3D::_presentParams.SwapEffect, D3DSWAPEFFECT_COPY);
}
void checkEnded(const std::string &) { EXPECT_EQ(KWindowD3D::getCurrent(), nullptr); }
void missingLibrary(bool bMissing) { KWindowD3D::_seams.lpszLibrary = bMissing ? L"no_such_d3d8.dll" : L"d3d8.dll"; }
void refuseDevices(int32_t nCount) { KWindowD3D::_seams.nCreateDeviceFailures = nCount; }

SuiteRenderer makeRenderer() {
  SuiteRenderer renderer = {
      K_DIRECTX, "Direct3D 8", "D3D8: ", readBack, {}, flipAndReadPresented, {kScaleShader, sizeof(kScaleShader)}};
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
