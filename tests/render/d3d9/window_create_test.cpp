/*
 * Opens a real Direct3D 9 window and judges it by the log lines it writes and the state it leaves.
 * One test follows a successful open, a reopen and the deletion, another makes opening fail in
 * four ways, and the last has the device refused once and still expects a window. Failures are
 * forced through the requirements and the static _seams, which outlive a window, so the seams are
 * put back straight after the open.
 */
#include <gtest/gtest.h>

#include "tests/support/log_capture.h"
#include "d3d9_harness.h"
#include "tests/resource/resource_test_support.h"

namespace {

// Where each line first appears; npos when missing.
std::vector<size_t> positions(const std::string &text, const std::vector<std::string> &lines) {
  // Each search starts at the beginning of the text, so a short entry can match inside an earlier
  // line: "textures" is found in the non-square line, 17 characters after its start.
  std::vector<size_t> result;
  for (const std::string &line : lines) result.push_back(text.find(line));
  return result;
}

TEST(D3D9Create, OpensWithItsLinesInOrderAndCleansUp) {
  LogCapture log;
  KWindowD3D9 *lpWindow = openWindow();
  ASSERT_NE(lpWindow, nullptr);
  std::string text = log.text();
  std::vector<std::string> lines = {
      "D3D9: cleaned up",
      "D3D9: creating 800x600 game window (windowed mode)",
      "D3D9: display adapter is '",
      "D3D9: display driver is '",
      "D3D9: device created successfully",
      "D3D9: display adapter uses ",
      "D3D9: non-square textures are supported",
      "textures",
      "D3D9: 4289724415 bytes (4091 MB) of VRAM available",
      "D3D9: X1R5G5B5 textures are ",
      "D3D9: A8R8G8B8 textures are supported",
      "D3D9: X1R5G5B5 render targets are ",
      "D3D9: A8R8G8B8 render targets are supported",
      "D3D9: game window successfully created, actual size is 800x600",
  };
  std::vector<size_t> found = positions(text, lines);
  for (size_t i = 0; i < lines.size(); i++) {
    // npos is the largest size_t, so without this stop a missing line would pass the order check
    // against the one before it.
    ASSERT_NE(found[i], std::string::npos) << lines[i] << "\n" << text;
    if (i) {
      EXPECT_LT(found[i - 1], found[i]) << lines[i];
    }
  }
  EXPECT_EQ(log.count(", ERROR"), 0) << text;
  EXPECT_EQ(lpWindow->getWindowWidth(), 800);
  EXPECT_EQ(lpWindow->getWindowDepth(), 32);
  EXPECT_EQ(lpWindow->getVidMem() > 0, true);
  EXPECT_EQ(KWindow::getCurrentWindow(), lpWindow);
  char szName[8];
  lpWindow->getAdapterName(szName, sizeof(szName));
  // Seven characters and the terminator fill the buffer of eight: a longer name is cut.
  EXPECT_EQ(strlen(szName), 7u);
  EXPECT_FALSE(lpWindow->isQuit());

  // Opening again closes the first device and window first.
  HWND hFirst = (HWND)lpWindow->getWindowHandle();
  ASSERT_TRUE(lpWindow->createGameWindow(640, 480, 32, true));
  EXPECT_FALSE(IsWindow(hFirst));
  EXPECT_TRUE(IsWindow((HWND)lpWindow->getWindowHandle()));
  EXPECT_EQ(lpWindow->getWindowWidth(), 640);
  EXPECT_FALSE(lpWindow->isQuit());

  // Opening logs a cleaned-up line too, so a new capture counts the deletion's alone.
  LogCapture end;
  HWND hWnd = (HWND)lpWindow->getWindowHandle();
  delete lpWindow;
  EXPECT_FALSE(IsWindow(hWnd));
  EXPECT_EQ(end.count("D3D9: cleaned up"), 1);
  EXPECT_EQ(KWindow::getCurrentWindow(), nullptr);
}

struct FailureCase {
  const char *lpszName;
  int32_t nMinTexture;
  uint32_t nMinMemory;
  const wchar_t *lpszLibrary;
  // One refusal is absorbed by falling back to software vertex processing, so a failed open takes
  // two.
  int32_t nCreateDeviceFailures;
  const char *lpszLine;
};

TEST(D3D9Create, FailuresLogTheirLineAndLeaveTheWindowClosed) {
  // Each row breaks one condition and leaves the others passable. The largest 32-bit minimum,
  // 4294967295, is 5242880 bytes above the reported memory.
  const FailureCase cases[] = {
      {"texture minimum", 1 << 20, 4194304, L"d3d9.dll", 0,
       "D3D9: minimum requirement of 1048576x1048576 textures not met, ERROR"},
      // Wine reports 4,289,724,415 bytes: 32-bit sums would wrap here.
      {"memory minimum", 512, 4294967295u, L"d3d9.dll", 0, "D3D9: minimum requirement of 4096 MB of VRAM not met, ERROR"},
      {"no library", 512, 4194304, L"no_such_d3d9.dll", 0, "D3D9: couldn't open d3d9.dll, ERROR"},
      {"device refused twice", 512, 4194304, L"d3d9.dll", 2, "D3D9: CreateDevice returned 0x8876086A, ERROR"},
  };
  for (const FailureCase &c : cases) {
    SCOPED_TRACE(c.lpszName);
    KWindowD3D9 *lpWindow = new KWindowD3D9(false, false);
    lpWindow->setRequirements(c.nMinTexture, c.nMinMemory, 0);
    KWindowD3D9::_seams.lpszLibrary = c.lpszLibrary;
    KWindowD3D9::_seams.nCreateDeviceFailures = c.nCreateDeviceFailures;
    lpWindow->setQuit(false);
    LogCapture log;
    EXPECT_FALSE(lpWindow->createGameWindow(800, 600, 32, true));
    // Put back before the second open below, so that one fails on its texture minimum alone,
    // whatever this row forced.
    KWindowD3D9::_seams.lpszLibrary = L"d3d9.dll";
    KWindowD3D9::_seams.nCreateDeviceFailures = 0;
    EXPECT_EQ(log.count(c.lpszLine), 1) << log.text();
    EXPECT_EQ(lpWindow->getWindowHandle(), nullptr);
    EXPECT_EQ(lpWindow->getDevice(), nullptr);
    EXPECT_FALSE(lpWindow->isQuit());
    // The quit flag comes back as it was, also when it was set.
    lpWindow->setQuit(true);
    lpWindow->setRequirements(1 << 20, 4194304, 0);
    EXPECT_FALSE(lpWindow->createGameWindow(800, 600, 32, true));
    EXPECT_TRUE(lpWindow->isQuit());
    delete lpWindow;
  }
}

TEST(D3D9Create, OneRefusedDeviceFallsBackToSoftwareVertexProcessing) {
  KWindowD3D9::_seams.nCreateDeviceFailures = 1;
  LogCapture log;
  KWindowD3D9 *lpWindow = openWindow();
  // Reset before the ASSERT, which leaves the test on failure and would otherwise keep the seam
  // set for later tests.
  KWindowD3D9::_seams.nCreateDeviceFailures = 0;
  ASSERT_NE(lpWindow, nullptr);
  EXPECT_EQ(log.count("D3D9: display adapter uses software vertex processing"), 1) << log.text();
  delete lpWindow;
}

}  // namespace
