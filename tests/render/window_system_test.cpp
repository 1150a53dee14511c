/*
 * Checks what a window reports about the desktop and asks of it, on window objects for which no
 * game window is created: whether a windowed size fits, which display modes are listed, how
 * quitting is signalled and how much video memory is found. Screen sizes and modes to compare with
 * are read from the system at run time. The callbacks are plain functions, so they share data with
 * the tests through globals, set before the call that uses them.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/KQEL.h"
#include "render/KWindow.h"
#include "render/win32/KWindowSystem.h"

namespace {

// The task bar the window check sees: the lookup records what it was asked for.
HWND g_hTaskBar = nullptr;
std::wstring g_askedClass, g_askedTitle;
HWND lookupTestTaskBar(const wchar_t *lpszClass, const wchar_t *lpszTitle) {
  g_askedClass = lpszClass;
  // A null title is kept as a marker, so it can't pass for the empty title the test expects.
  g_askedTitle = lpszTitle ? lpszTitle : L"<null>";
  return g_hTaskBar;
}

// The outer height of a window whose client area is nHeight high.
int32_t outerSize(int32_t nWidth, int32_t nHeight, bool bHeight) {
  RECT rc = {0, 0, nWidth, nHeight};
  AdjustWindowRect(&rc, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, FALSE);
  // AdjustWindowRect moves left and top below zero, so the outer size is a difference, not just
  // the far edge.
  return bHeight ? rc.bottom - rc.top : rc.right - rc.left;
}

TEST(WindowSystem, WindowedModeFitsBesideTheTaskBar) {
  KWindow *lpWindow = KQEL::createKWindow(K_DIRECTX9);
  ASSERT_NE(lpWindow, nullptr);
  int32_t nScreenW = GetSystemMetrics(SM_CXSCREEN), nScreenH = GetSystemMetrics(SM_CYSCREEN);
  EXPECT_EQ(lpWindow->getDesktopWidth(), nScreenW);
  EXPECT_EQ(lpWindow->getDesktopHeight(), nScreenH);
  // Client sizes whose outer size is exactly the room, and one pixel more.
  int32_t nFrameW = outerSize(100, 100, false) - 100, nFrameH = outerSize(100, 100, true) - 100;

  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"OrvaneTestTaskBar";
  RegisterClassW(&wc);
  HWND hBar = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 300, 40, nullptr, nullptr, wc.hInstance,
                              nullptr);
  ASSERT_NE(hBar, nullptr);

  struct Case {
    const char *lpszName;
    HWND hTaskBar;
    int32_t nWidth, nHeight;
    bool bFits;
  };
  // On a screen 1024 high with 30 rows of frame, the bar leaves room for a client height of 1024 -
  // 40 - 30 = 954; 955 must fail.
  const Case cases[] = {
      {"no task bar, small", nullptr, 100, 100, true},
      {"no task bar, full height", nullptr, 100, nScreenH - nFrameH, true},
      {"no task bar, a row too high", nullptr, 100, nScreenH - nFrameH + 1, false},
      {"no task bar, full width", nullptr, nScreenW - nFrameW, 100, true},
      {"no task bar, a column too wide", nullptr, nScreenW - nFrameW + 1, 100, false},
      {"task bar 40 high, room left", hBar, 100, nScreenH - 40 - nFrameH, true},
      {"task bar 40 high, a row too high", hBar, 100, nScreenH - 40 - nFrameH + 1, false},
  };
  kSetTaskBarLookup(lookupTestTaskBar);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    g_hTaskBar = c.hTaskBar;
    EXPECT_EQ(lpWindow->checkWindowedMode(c.nWidth, c.nHeight), c.bFits);
    EXPECT_EQ(g_askedClass, L"Shell_traywnd");
    EXPECT_EQ(g_askedTitle, L"");
  }
  // Taken out before the bar is destroyed, because g_hTaskBar still holds its handle after the
  // last case.
  kSetTaskBarLookup(nullptr);
  DestroyWindow(hBar);
  delete lpWindow;
}

std::vector<KDisplay> g_seen;
int g_nKeep = 0;
bool recordDisplay(KDisplay *lpDisplay) {
  g_seen.push_back(*lpDisplay);
  // Counts down before comparing: a g_nKeep of 1 records one mode, drops to 0 and stops the
  // listing.
  return --g_nKeep > 0;
}

TEST(WindowSystem, DisplayModesAboveFourteenBits) {
  // What the system itself lists for its first display device.
  DISPLAY_DEVICEW device = {};
  device.cb = sizeof(device);
  ASSERT_TRUE(EnumDisplayDevicesW(nullptr, 0, &device, 0));
  std::vector<KDisplay> expected;
  DEVMODEW mode = {};
  mode.dmSize = sizeof(mode);
  for (DWORD i = 0; EnumDisplaySettingsW(device.DeviceName, i, &mode); i++)
    if (mode.dmBitsPerPel > 14)
      expected.push_back({(int32_t)mode.dmPelsWidth, (int32_t)mode.dmPelsHeight, (int32_t)mode.dmBitsPerPel,
                          (int32_t)mode.dmDisplayFrequency});
  ASSERT_FALSE(expected.empty());

  KWindow *lpWindow = KQEL::createKWindow(K_DIRECTX9);
  g_seen.clear();
  // Far above any real number of modes, so the callback never ends this listing early.
  g_nKeep = 1 << 30;
  lpWindow->enumerateDisplays(recordDisplay);
  // Must hold before the loop, which uses indexes of g_seen on expected.
  ASSERT_EQ(g_seen.size(), expected.size());
  for (size_t i = 0; i < g_seen.size(); i++) {
    EXPECT_GT(g_seen[i].depth, 14);
    EXPECT_EQ(memcmp(&g_seen[i], &expected[i], sizeof(KDisplay)), 0) << i;
  }
  // A callback that returns false at once sees one mode.
  g_seen.clear();
  g_nKeep = 1;
  lpWindow->enumerateDisplays(recordDisplay);
  EXPECT_EQ(g_seen.size(), 1u);
  lpWindow->enumerateDisplays(nullptr);
  delete lpWindow;
}

TEST(WindowSystem, TerminateSetsQuitAndPostsTheQuitMessage) {
  KWindow *lpWindow = KQEL::createKWindow(K_DIRECTX9);
  MSG msg;
  // Empties the queue first, so a quit message found below can only come from terminate().
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  EXPECT_FALSE(lpWindow->isQuit());
  lpWindow->terminate();
  EXPECT_TRUE(lpWindow->isQuit());
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.message, (UINT)WM_QUIT);
  EXPECT_EQ(msg.wParam, 0u);
  delete lpWindow;
}

TEST(WindowSystem, VideoMemoryFromDirectDraw) {
  // The figure is the system's; it only has to come through, in bytes.
  EXPECT_GT(KWindow::queryVideoMemory(), 1024u * 1024u);
}

}  // namespace
