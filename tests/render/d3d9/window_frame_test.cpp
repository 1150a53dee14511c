// The Direct3D 9 frame through its seams: the gamma quad before the present,
// and resets when the presentation changes.
#include <gtest/gtest.h>

#include "d3d9_harness.h"

namespace {

BackBuffer g_presented;
void readBeforePresent(KWindowD3D9 *lpWindow) { g_presented = readBackBuffer(lpWindow); }

class D3D9Frame : public testing::Test {
protected:
  void SetUp() override {
    _lpWindow = openWindow(800, 600, true);
    ASSERT_NE(_lpWindow, nullptr);
  }
  void TearDown() override { delete _lpWindow; }
  KWindowD3D9 *_lpWindow = nullptr;
};

TEST_F(D3D9Frame, GammaDarkensTheFrame) {
  _lpWindow->setClearColor(1, 1, 1, 1);
  _lpWindow->setWorldView(0, 0, 0, 1, true);
  _lpWindow->setGamma(0.5f);
  // The gamma quad is the flip's last drawing: read the frame it presents.
  KWindowD3D9::_seams.lpBeforePresent = readBeforePresent;
  _lpWindow->flipBackBuffer(false, false);
  KWindowD3D9::_seams.lpBeforePresent = nullptr;
  ASSERT_EQ(g_presented.nWidth, 800);
  uint32_t p = g_presented.at(400, 300);
  EXPECT_NEAR((int)(p & 0xff), 128, 2) << std::hex << p;
}

TEST_F(D3D9Frame, FrameRateSwitchResetsOnlyWhenPresentationChanges) {
  int32_t nResets = _lpWindow->_nDeviceResets;
  _lpWindow->setMaxFrameRate(30);
  EXPECT_EQ(_lpWindow->_nDeviceResets, nResets);
  _lpWindow->setMaxFrameRate(-1);
  EXPECT_EQ(_lpWindow->_nDeviceResets, nResets + 1);
  EXPECT_EQ(KWindowD3D9::_presentParams.PresentationInterval, (UINT)D3DPRESENT_INTERVAL_IMMEDIATE);
  _lpWindow->setMaxFrameRate(-5);
  EXPECT_EQ(_lpWindow->_nDeviceResets, nResets + 1);
  // The device works after the reset.
  _lpWindow->setClearColor(0, 1, 0, 1);
  _lpWindow->setWorldView(0, 0, 0, 1, true);
  EXPECT_EQ(readBackBuffer(_lpWindow).at(1, 1), 0x00ff00u);
  _lpWindow->flipBackBuffer(false, true);
  EXPECT_EQ(_lpWindow->getFrameTime(), 16.666666666666668);  // the first frame counts 0
}

}  // namespace
