// Opening and closing the Direct3D 8 window on the real device under Wine.
#include <gtest/gtest.h>

#include "d3d8_harness.h"
#include "tests/support/log_capture.h"

namespace {

// Where each line first appears; npos when missing.
std::vector<size_t> positions(const std::string &text, const std::vector<std::string> &lines) {
  std::vector<size_t> result;
  for (const std::string &line : lines) result.push_back(text.find(line));
  return result;
}

TEST(D3D8Create, OpensWithItsLinesInOrderAndCleansUp) {
  LogCapture log;
  KWindowD3D *lpWindow = openD3D8Window(800, 600);
  ASSERT_NE(lpWindow, nullptr) << log.text();
  std::string text = log.text();
  std::vector<std::string> lines = {
      "D3D8: cleaned up",
      "D3D8: creating 800x600 game window (windowed mode)",
      "D3D8: display adapter is '",
      "D3D8: display driver is '",
      "D3D8: device created successfully",
      "D3D8: display adapter uses ",
      "D3D8: non-square textures are supported",
      "D3D8: display adapter supports ",
      " MB) of VRAM available",
      "D3D8: X1R5G5B5 textures are ",
      "D3D8: A8R8G8B8 textures are supported",
      "D3D8: X1R5G5B5 render targets are ",
      "D3D8: A8R8G8B8 render targets are supported",
      "D3D8: game window successfully created, actual size is 800x600",
  };
  std::vector<size_t> found = positions(text, lines);
  for (size_t i = 0; i < lines.size(); i++) {
    ASSERT_NE(found[i], std::string::npos) << lines[i] << "\n" << text;
    if (i) {
      EXPECT_LT(found[i - 1], found[i]) << lines[i];
    }
  }
  EXPECT_EQ(log.count(", ERROR"), 0) << text;
  EXPECT_EQ(lpWindow->getWindowWidth(), 800);
  EXPECT_EQ(lpWindow->getWindowDepth(), 32);
  EXPECT_GT(lpWindow->getVidMem(), 0);
  EXPECT_EQ(KWindow::getCurrentWindow(), lpWindow);
  EXPECT_EQ(KWindowD3D::getCurrent(), lpWindow);
  EXPECT_EQ(KWindowD3D::_presentParams.Flags, (DWORD)D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
  EXPECT_EQ(KWindowD3D::_presentParams.SwapEffect, D3DSWAPEFFECT_COPY);
  EXPECT_FALSE(lpWindow->isQuit());

  // Opening again closes the first device and window first.
  HWND hFirst = (HWND)lpWindow->getWindowHandle();
  ASSERT_TRUE(lpWindow->createGameWindow(640, 480, 32, true));
  EXPECT_FALSE(IsWindow(hFirst));
  EXPECT_EQ(lpWindow->getWindowWidth(), 640);

  LogCapture end;
  HWND hWnd = (HWND)lpWindow->getWindowHandle();
  delete lpWindow;
  EXPECT_FALSE(IsWindow(hWnd));
  EXPECT_EQ(end.count("D3D8: cleaned up"), 1);
  EXPECT_EQ(KWindow::getCurrentWindow(), nullptr);
  EXPECT_EQ(KWindowD3D::getCurrent(), nullptr);
}

TEST(D3D8Create, WantedStencilFindsAStencilFormat) {
  LogCapture log;
  KWindowD3D *lpWindow = openD3D8Window(320, 240, true);
  ASSERT_NE(lpWindow, nullptr) << log.text();
  EXPECT_TRUE(KWindowD3D::_presentParams.EnableAutoDepthStencil);
  EXPECT_EQ(log.count("D3D8: created 8 bits stencil buffer"), 1) << log.text();
  delete lpWindow;
}

struct FailureCase {
  const char *lpszName;
  int32_t nMinTexture;
  uint32_t nMinMemory;
  const wchar_t *lpszLibrary;
  int32_t nCreateDeviceFailures;
  const char *lpszLine;
};

TEST(D3D8Create, FailuresLogTheirLineAndRestoreTheQuitFlag) {
  const FailureCase cases[] = {
      {"texture minimum", 1 << 20, 4194304, L"d3d8.dll", 0,
       "D3D8: minimum requirement of 1048576x1048576 textures not met, ERROR"},
      // Wine reports nearly 4 GiB: 32-bit sums would wrap here.
      {"memory minimum", 512, 4294967295u, L"d3d8.dll", 0, "D3D8: minimum requirement of 4096 MB of VRAM not met, ERROR"},
      {"no library", 512, 4194304, L"no_such_d3d8.dll", 0, "D3D8: couldn't open d3d8.dll, ERROR"},
      {"device refused twice", 512, 4194304, L"d3d8.dll", 2, "D3D8: CreateDevice returned 0x8876086A for pixel format "},
  };
  for (const FailureCase &c : cases) {
    SCOPED_TRACE(c.lpszName);
    for (bool bQuit : {false, true}) {
      KWindowD3D *lpWindow = new KWindowD3D(false, false);
      lpWindow->setRequirements(c.nMinTexture, c.nMinMemory, 0);
      KWindowD3D::_seams.lpszLibrary = c.lpszLibrary;
      KWindowD3D::_seams.nCreateDeviceFailures = c.nCreateDeviceFailures;
      lpWindow->setQuit(bQuit);
      LogCapture log;
      EXPECT_FALSE(lpWindow->createGameWindow(800, 600, 32, true));
      KWindowD3D::_seams.lpszLibrary = L"d3d8.dll";
      KWindowD3D::_seams.nCreateDeviceFailures = 0;
      EXPECT_EQ(log.count(c.lpszLine), 1) << log.text();
      EXPECT_EQ(lpWindow->getWindowHandle(), nullptr);
      EXPECT_EQ(lpWindow->getDevice(), nullptr);
      EXPECT_EQ(lpWindow->isQuit(), bQuit);
      delete lpWindow;
    }
  }
}

TEST(D3D8Create, OneRefusedDeviceFallsBackToSoftwareVertexProcessing) {
  KWindowD3D::_seams.nCreateDeviceFailures = 1;
  LogCapture log;
  KWindowD3D *lpWindow = openD3D8Window();
  KWindowD3D::_seams.nCreateDeviceFailures = 0;
  ASSERT_NE(lpWindow, nullptr);
  EXPECT_EQ(log.count("D3D8: display adapter uses software vertex processing"), 1) << log.text();
  delete lpWindow;
}

}  // namespace
