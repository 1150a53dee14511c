// The message and alert boxes on a real desktop under Wine. Each box runs on
// the test's thread while a watcher thread finds it by caption, looks at it
// and closes it as a player would. A box that never shows or never closes ends
// the program with a message: no test can hang on a box.
#include <windows.h>

#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/KAlertLayout.h"
#include "core/KMiscTools.h"
#include "core/KMiscToolsWindow.h"
#include "tests/support/log_capture.h"
#include "tests/support/show_probe.h"
#include "tests/support/test_files.h"

namespace {

// Only against hangs: a box shows, and closes once answered, long before
// this even on a loaded machine.
const ULONGLONG kBoxLimitMillis = 60000;

// A game window that records what the boxes ask of it.
struct RecordingWindow {
  bool bWindow = true;
  bool bPointerHidden = true;
  int nForceWindowed = 0;
  std::vector<std::string> calls;
};
RecordingWindow g_window;

void installRecordingWindow() {
  static const KMiscToolsWindowHooks hooks = {
      [] { return g_window.bWindow; },
      [] {
        g_window.nForceWindowed++;
        g_window.calls.push_back("forceWindowed");
      },
      [] { return g_window.bPointerHidden; },
      [](bool bShow) {
        g_window.bPointerHidden = !bShow;
        g_window.calls.push_back(bShow ? "show" : "hide");
      },
      [](const KHttpResult &) {},
  };
  g_window = RecordingWindow();
  kSetMiscToolsWindowHooks(&hooks);
}

enum CloseBy { BY_BUTTON1, BY_BUTTON2, BY_CLOSE_BOX, BY_ESCAPE, BY_OK };

// What the watcher saw of a box while it was shown.
struct BoxView {
  HWND hBox = nullptr;
  RECT rect = {0, 0, 0, 0};  // on the screen
  DWORD nStyle = 0, nExStyle = 0;
  bool bPointerShown = false;  // the recording window's pointer while the box showed
  int nForceWindowed = 0;
  bool bInFront = false;       // the box is what the screen shows at its centre
  std::wstring message;        // the text box's text
  int nFocusId = 0;
  bool bItemsMatch = false;    // every item sits where the layout says, in the box's own units
  std::string itemReport;
  bool bShownAgain = false;    // hidden by the watcher, the box came back
};

void abandon(const wchar_t *lpszCaption, const char *lpszWhat) {
  fprintf(stderr, "FATAL: the box '%ls' %s; ending the test program\n", lpszCaption, lpszWhat);
  fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
}

RECT itemRect(HWND hBox, int nId) {
  RECT rect = {0, 0, 0, 0};
  HWND hItem = GetDlgItem(hBox, nId);
  if (hItem) {
    GetWindowRect(hItem, &rect);
    MapWindowPoints(nullptr, hBox, reinterpret_cast<POINT *>(&rect), 2);
  }
  return rect;
}

// The layout for these texts, measured independently in the system's message font.
KAlertLayout expectedLayout(const std::vector<std::wstring> &lines, const wchar_t *lpszButton1, const wchar_t *lpszButton2) {
  NONCLIENTMETRICSW metrics;
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  HFONT hFont = CreateFontIndirectW(&metrics.lfMessageFont);
  HDC hDC = GetDC(nullptr);
  HGDIOBJ hOld = SelectObject(hDC, hFont);
  auto width = [&](const std::wstring &text) {
    SIZE size = {0, 0};
    GetTextExtentPoint32W(hDC, text.c_str(), (int)text.size(), &size);
    return (int32_t)size.cx;
  };
  KAlertMeasures measures = {};
  measures.nAverageWidth = (width(L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
  measures.nButton1Width = width(lpszButton1);
  measures.nButton2Width = lpszButton2 ? width(lpszButton2) : -1;
  for (const std::wstring &line : lines) measures.nWidestLine = std::max(measures.nWidestLine, width(line));
  measures.nLines = (int32_t)lines.size();
  SelectObject(hDC, hOld);
  ReleaseDC(nullptr, hDC);
  DeleteObject(hFont);
  return kLayoutAlert(measures);
}

// The system's dialogs place an item at its mapped position with its mapped size.
bool sameRect(HWND hBox, const KAlertRect &units, const RECT &actual, std::string *lpReport, int nId) {
  RECT mapped = {units.x, units.y, units.w, units.h};
  MapDialogRect(hBox, &mapped);
  RECT expected = {mapped.left, mapped.top, mapped.left + mapped.right, mapped.top + mapped.bottom};
  if (EqualRect(&expected, &actual)) return true;
  char szLine[160];
  snprintf(szLine, sizeof(szLine), "item %d at %ld,%ld-%ld,%ld, expected %ld,%ld-%ld,%ld; ", nId, actual.left, actual.top,
           actual.right, actual.bottom, expected.left, expected.top, expected.right, expected.bottom);
  *lpReport += szLine;
  return false;
}

// Watches for the box on its own thread: it finds it, looks at it and closes it.
class BoxWatcher {
public:
  BoxWatcher(const wchar_t *lpszCaption, CloseBy nClose, const KAlertLayout *lpLayout = nullptr, bool bHideFirst = false)
      : _caption(lpszCaption), _nClose(nClose), _lpLayout(lpLayout), _bHideFirst(bHideFirst),
        _nMainThread(GetCurrentThreadId()), _thread([this] { watch(); }) {}
  ~BoxWatcher() {
    if (_thread.joinable()) _thread.join();
  }
  // Waits for the watcher; the view is complete afterwards.
  const BoxView &view() {
    if (_thread.joinable()) _thread.join();
    return _view;
  }

private:
  void watch() {
    const wchar_t *lpszCaption = _caption.c_str();
    HWND hBox = nullptr;
    for (ULONGLONG nStart = GetTickCount64(); !hBox && GetTickCount64() - nStart < kBoxLimitMillis;) {
      HWND hFound = FindWindowW(L"#32770", lpszCaption);
      if (hFound && IsWindowVisible(hFound)) hBox = hFound;
      else Sleep(10);
    }
    if (!hBox) abandon(lpszCaption, "never showed");
    if (_bHideFirst) {
      // As the system can do to it, say while the game's window leaves full
      // screen. Twice: the dialog manager shows a box once by itself, the
      // first time its queue runs empty; the second return is the box's own.
      _view.bShownAgain = true;
      for (int nTime = 0; nTime < 2 && _view.bShownAgain; nTime++) {
        ShowWindow(hBox, SW_HIDE);
        for (ULONGLONG nStart = GetTickCount64();
             !IsWindowVisible(hBox) && GetTickCount64() - nStart < kBoxLimitMillis;)
          Sleep(10);
        _view.bShownAgain = IsWindowVisible(hBox) != FALSE;
      }
    }
    _view.hBox = hBox;
    GetWindowRect(hBox, &_view.rect);
    POINT centre = {(_view.rect.left + _view.rect.right) / 2, (_view.rect.top + _view.rect.bottom) / 2};
    HWND hAtCentre = WindowFromPoint(centre);
    _view.bInFront = hAtCentre && GetAncestor(hAtCentre, GA_ROOT) == hBox;
    _view.nStyle = (DWORD)GetWindowLongW(hBox, GWL_STYLE);
    _view.nExStyle = (DWORD)GetWindowLongW(hBox, GWL_EXSTYLE);
    _view.bPointerShown = !g_window.bPointerHidden;
    _view.nForceWindowed = g_window.nForceWindowed;
    GUITHREADINFO info;
    info.cbSize = sizeof(info);
    if (GetGUIThreadInfo(_nMainThread, &info) && info.hwndFocus) _view.nFocusId = GetDlgCtrlID(info.hwndFocus);
    if (HWND hMessage = GetDlgItem(hBox, K_ALERT_ID_MESSAGE)) {
      int nLength = GetWindowTextLengthW(hMessage);
      std::wstring text((size_t)nLength + 1, L'\0');
      GetWindowTextW(hMessage, &text[0], nLength + 1);
      text.resize((size_t)nLength);
      _view.message = text;
    }
    if (_lpLayout) {
      const KAlertLayout &layout = *_lpLayout;
      bool bMatch = sameRect(hBox, layout.footer, itemRect(hBox, K_ALERT_ID_FOOTER), &_view.itemReport, 1001);
      bMatch &= sameRect(hBox, layout.button1, itemRect(hBox, K_ALERT_ID_BUTTON1), &_view.itemReport, 1);
      if (layout.bTwoButtons)
        bMatch &= sameRect(hBox, layout.button2, itemRect(hBox, K_ALERT_ID_BUTTON2), &_view.itemReport, 2);
      bMatch &= sameRect(hBox, layout.message, itemRect(hBox, K_ALERT_ID_MESSAGE), &_view.itemReport, 1000);
      RECT client;
      GetClientRect(hBox, &client);
      bMatch &= sameRect(hBox, {0, 0, layout.nWidth, layout.nHeight}, client, &_view.itemReport, 0);
      _view.bItemsMatch = bMatch;
    }
    close(hBox);
    for (ULONGLONG nStart = GetTickCount64(); IsWindow(hBox) && GetTickCount64() - nStart < kBoxLimitMillis;)
      Sleep(10);
    if (IsWindow(hBox)) abandon(lpszCaption, "would not close");
  }

  void close(HWND hBox) {
    switch (_nClose) {
    case BY_BUTTON1: PostMessageW(GetDlgItem(hBox, K_ALERT_ID_BUTTON1), BM_CLICK, 0, 0); break;
    case BY_BUTTON2: PostMessageW(GetDlgItem(hBox, K_ALERT_ID_BUTTON2), BM_CLICK, 0, 0); break;
    case BY_OK: PostMessageW(GetDlgItem(hBox, IDOK) ? GetDlgItem(hBox, IDOK) : GetDlgItem(hBox, IDCANCEL), BM_CLICK, 0, 0); break;
    case BY_CLOSE_BOX: PostMessageW(hBox, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    case BY_ESCAPE: {
      GUITHREADINFO info;
      info.cbSize = sizeof(info);
      HWND hTarget = GetGUIThreadInfo(_nMainThread, &info) && info.hwndFocus ? info.hwndFocus : hBox;
      PostMessageW(hTarget, WM_KEYDOWN, VK_ESCAPE, 1);
      break;
    }
    }
  }

  std::wstring _caption;
  CloseBy _nClose;
  const KAlertLayout *_lpLayout;
  bool _bHideFirst;
  DWORD _nMainThread;
  BoxView _view;
  std::thread _thread;
};

class BoxesTest : public testing::Test {
protected:
  void SetUp() override { installRecordingWindow(); }
  void TearDown() override { kSetMiscToolsWindowHooks(nullptr); }
};

TEST_F(BoxesTest, AlertItemsSitWhereTheLayoutSays) {
  struct Case {
    const char *lpszText;
    std::vector<std::wstring> lines;
    const char *lpszButton1, *lpszButton2;
  };
  const Case cases[] = {
      {"One line", {L"One line"}, "OK", nullptr},
      {"Two\r\nlines", {L"Two", L"lines"}, "Yes", "No"},
      {"A rather longer first line of text to widen the box\nsecond\nthird\nfourth", 
       {L"A rather longer first line of text to widen the box", L"second", L"third", L"fourth"}, "Continue", "Quit the game now"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszText);
    std::wstring button1(c.lpszButton1, c.lpszButton1 + strlen(c.lpszButton1));
    std::wstring button2 = c.lpszButton2 ? std::wstring(c.lpszButton2, c.lpszButton2 + strlen(c.lpszButton2)) : L"";
    KAlertLayout layout = expectedLayout(c.lines, button1.c_str(), c.lpszButton2 ? button2.c_str() : nullptr);
    BoxWatcher watcher(L"Layout check", BY_BUTTON1, &layout);
    EXPECT_EQ(0, KMiscTools::alertBox("Layout check", c.lpszText, c.lpszButton1, c.lpszButton2));
    const BoxView &view = watcher.view();
    EXPECT_TRUE(view.bItemsMatch) << view.itemReport;
  }
}

TEST_F(BoxesTest, AlertAnswersFocusAndCloseBox) {
  struct Case {
    const char *lpszName;
    const char *lpszButton2;
    CloseBy nClose;
    int32_t nAnswer;
    int nFocusId;
  };
  const Case cases[] = {
      // Closing answers as the first button does, in both forms; a box with
      // two buttons has no close box, but the system can still close it.
      {"first of two", "Second", BY_BUTTON1, 0, K_ALERT_ID_BUTTON2},
      {"second of two", "Second", BY_BUTTON2, 1, K_ALERT_ID_BUTTON2},
      {"closing two", "Second", BY_CLOSE_BOX, 0, K_ALERT_ID_BUTTON2},
      {"escape with two", "Second", BY_ESCAPE, 0, K_ALERT_ID_BUTTON2},
      {"only button", nullptr, BY_BUTTON1, 0, K_ALERT_ID_BUTTON1},
      {"close box", nullptr, BY_CLOSE_BOX, 0, K_ALERT_ID_BUTTON1},
      {"escape with one", nullptr, BY_ESCAPE, 0, K_ALERT_ID_BUTTON1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    BoxWatcher watcher(L"Answer check", c.nClose);
    EXPECT_EQ(c.nAnswer, KMiscTools::alertBox("Answer check", "Choose", "First", c.lpszButton2));
    const BoxView &view = watcher.view();
    EXPECT_EQ(c.nFocusId, view.nFocusId);
    EXPECT_TRUE(view.nExStyle & WS_EX_TOPMOST);
    // The close box only when there is one button.
    EXPECT_EQ(c.lpszButton2 == nullptr, (view.nStyle & WS_SYSMENU) != 0);
  }
}

// The box is the player's only way on: hidden by the system, it shows again
// on its own, in front, and still answers.
TEST_F(BoxesTest, AHiddenAlertShowsAgain) {
  BoxWatcher watcher(L"Hidden check", BY_BUTTON2, nullptr, true);
  EXPECT_EQ(1, KMiscTools::alertBox("Hidden check", "Still here?", "No", "Yes"));
  const BoxView &view = watcher.view();
  EXPECT_TRUE(view.bShownAgain);
  EXPECT_TRUE(view.bInFront);
}

// A window of the test in the foreground, where the box centres.
class ForegroundWindow {
public:
  ForegroundWindow(int x, int y, int nWidth, int nHeight) {
    _hWnd = CreateWindowExW(0, L"STATIC", L"Foreground", WS_POPUP | WS_VISIBLE, x, y, nWidth, nHeight, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(_hWnd);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  ~ForegroundWindow() { DestroyWindow(_hWnd); }
  HWND get() const { return _hWnd; }

private:
  HWND _hWnd;
};

TEST_F(BoxesTest, AlertCentresOnTheForegroundWindowAndStaysOnScreen) {
  {
    ForegroundWindow window(300, 200, 600, 500);
    ASSERT_EQ(window.get(), GetForegroundWindow());
    BoxWatcher watcher(L"Centred", BY_BUTTON1);
    KMiscTools::alertBox("Centred", "In the middle", "OK");
    const RECT &box = watcher.view().rect;
    EXPECT_NEAR(600, (box.left + box.right) / 2, 1);
    EXPECT_NEAR(450, (box.top + box.bottom) / 2, 1);
  }
  ForegroundWindow window(-250, -150, 200, 100);
  ASSERT_EQ(window.get(), GetForegroundWindow());
  BoxWatcher watcher(L"Off the edge", BY_BUTTON1);
  KMiscTools::alertBox("Off the edge", "Pushed back", "OK");
  EXPECT_EQ(0, watcher.view().rect.left);
  EXPECT_EQ(0, watcher.view().rect.top);
}

// A window on the box's thread that covers the screen and never finishes
// painting, as a game window drawing every frame: its queue is never empty.
class RepaintingWindow {
public:
  RepaintingWindow() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"RepaintingWindow";
    RegisterClassW(&wc);
    _hWnd = CreateWindowExW(0, L"RepaintingWindow", L"Busy", WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                            GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(_hWnd);
  }
  ~RepaintingWindow() { DestroyWindow(_hWnd); }
  HWND get() const { return _hWnd; }

private:
  // WM_PAINT leaves the window invalid, so it comes again at once.
  static LRESULT CALLBACK proc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam) {
    if (nMessage == WM_PAINT) return 0;
    return DefWindowProcW(hWnd, nMessage, wParam, lParam);
  }
  HWND _hWnd;
};

TEST_F(BoxesTest, BoxesShowInFrontOfAWindowThatKeepsRepainting) {
  RepaintingWindow busy;
  ASSERT_NE(busy.get(), nullptr);
  ASSERT_TRUE(GetUpdateRect(busy.get(), nullptr, FALSE));
  struct Case {
    const char *lpszName;
    bool bAlert;
    CloseBy nClose;
  };
  const Case cases[] = {
      {"alert closed by its button", true, BY_BUTTON1},
      {"alert closed by Escape", true, BY_ESCAPE},
      {"message box", false, BY_OK},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    BoxWatcher watcher(L"Busy behind", c.nClose);
    if (c.bAlert)
      EXPECT_EQ(0, KMiscTools::alertBox("Busy behind", "Shown at once", "OK"));
    else
      KMiscTools::messageBox("Busy behind", "Shown at once");
    const BoxView &view = watcher.view();
    EXPECT_TRUE(view.bInFront);
    if (c.bAlert) {
      EXPECT_EQ(std::wstring(L"Shown at once"), view.message);
    }
  }
}

TEST_F(BoxesTest, AlertTextBreaksLinesAndIsCut) {
  {
    BoxWatcher watcher(L"Text check", BY_BUTTON1);
    KMiscTools::alertBox("Text check", "caf\xc3\xa9\nsecond\r\n\nlast", "OK");
    EXPECT_EQ(std::wstring(L"caf\u00e9\r\nsecond\r\n\r\nlast"), watcher.view().message);
  }
  std::string longText(5000, 'x');
  longText[10] = '\n';
  BoxWatcher watcher(L"Long text", BY_BUTTON1);
  KMiscTools::alertBox("Long text", longText.c_str(), "OK");
  const std::wstring &message = watcher.view().message;
  EXPECT_EQ((size_t)K_ALERT_MAX_TEXT, message.size());
  EXPECT_EQ(std::wstring(L"xxxxxxxxxx\r\nx"), message.substr(0, 13));
}

// Nothing shows: a box that never showed would end the program.
TEST_F(BoxesTest, AlertTooLargeForADialogIsRefused) {
  LogCapture log;
  std::string label(20000, 'W');
  EXPECT_EQ(-1, KMiscTools::alertBox("Too large", "text", label.c_str(), "No"));
  EXPECT_EQ(1, log.count("too large, ERROR"));
  EXPECT_TRUE(g_window.bPointerHidden);
}

TEST_F(BoxesTest, BoxesShowThePointerAndLeaveFullScreenFirst) {
  {
    BoxWatcher watcher(L"Pointer check", BY_BUTTON1);
    KMiscTools::alertBox("Pointer check", "text", "OK");
    EXPECT_TRUE(watcher.view().bPointerShown);
    EXPECT_EQ(1, watcher.view().nForceWindowed);
  }
  EXPECT_EQ((std::vector<std::string>{"show", "forceWindowed", "hide"}), g_window.calls);
  EXPECT_TRUE(g_window.bPointerHidden);

  // A visible pointer stays as it is; without a window nothing is forced.
  g_window.calls.clear();
  g_window.bPointerHidden = false;
  g_window.bWindow = false;
  {
    BoxWatcher watcher(L"Message check", BY_OK);
    KMiscTools::messageBox("Message check", "A warning");
    const BoxView &view = watcher.view();
    EXPECT_TRUE(view.nExStyle & WS_EX_TOPMOST);
  }
  EXPECT_TRUE(g_window.calls.empty());
  EXPECT_FALSE(g_window.bPointerHidden);
}

TEST_F(BoxesTest, MessageBoxIsFoundOnTopAndClosedByItsButton) {
  BoxWatcher watcher(L"Plain message", BY_OK);
  KMiscTools::messageBox("Plain message", "Something went wrong");
  const BoxView &view = watcher.view();
  EXPECT_TRUE(view.nExStyle & WS_EX_TOPMOST);
  EXPECT_EQ(1, view.nForceWindowed);
  EXPECT_TRUE(view.bPointerShown);
}

// The program copies itself under the probe's name; the copy writes the show
// state it was started with and ends (see show_probe_main.cpp).
TEST(LaunchFile, OpensWithTheAskedShowState) {
  std::string probe = makeShowProbe();
  ASSERT_FALSE(probe.empty());
  for (bool bMaximized : {true, false}) {
    SCOPED_TRACE(bMaximized);
    std::string text = showStateOfLaunch([&] {
      if (bMaximized)
        KMiscTools::launchFile(probe.c_str(), true);
      else
        KMiscTools::launchURL(probe.c_str());
    });
    EXPECT_EQ(bMaximized ? "3" : "1", text);
  }
}

}  // namespace
