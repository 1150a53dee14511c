// The Direct3D 8 window on the real device under Wine: a wanted stencil
// (the pixel suite's window scenes open, fail and end it).
#include <gtest/gtest.h>

#include "d3d8_harness.h"
#include "tests/support/log_capture.h"

namespace {

TEST(D3D8Create, WantedStencilFindsAStencilFormat) {
  LogCapture log;
  KWindowD3D *lpWindow = openD3D8Window(320, 240, true);
  ASSERT_NE(lpWindow, nullptr) << log.text();
  EXPECT_TRUE(KWindowD3D::_presentParams.EnableAutoDepthStencil);
  EXPECT_EQ(log.count("D3D8: created 8 bits stencil buffer"), 1) << log.text();
  delete lpWindow;
}

}  // namespace
