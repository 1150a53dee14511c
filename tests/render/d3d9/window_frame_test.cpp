// The Direct3D 9 frame: resets when the presentation changes (the gamma
// quad is the pixel suite's).
#include <gtest/gtest.h>

#include "d3d9_harness.h"

namespace {

class D3D9Frame : public testing::Test {
protected:
  void SetUp() override {
    _lpWindow = openWindow(800, 600, true);
    ASSERT_NE(_lpWindow, nullptr);
  }
  void TearDown() override { delete _lpWindow; }
  KWindowD3D9 *_lpWindow = nullptr;
};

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
