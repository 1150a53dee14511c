// The bindings behind a real Direct3D 9 window: a script makes the window
// through the factory, injects a click while the touch screen is simulated,
// and holds the window-class name before and after the single-instance check;
// a script opens, clears, flips and saves a window, sends web requests to a
// server of the test and works with files of non-ASCII names.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bindings/KBindingTypes.h"
#include "core/KAlertLayout.h"
#include "core/KMiscTools.h"
#include "core/KQEL.h"
#include "lua.h"
#include "render/KEvent.h"
#include "render/KWindow.h"
#include "tests/bindings/test_rows.h"
#include "tests/render/d3d9/d3d9_harness.h"
#include "tests/support/log_capture.h"
#include "tests/support/show_probe.h"
#include "tests/support/test_files.h"

namespace {

// Only against hangs: a box shows, and closes once answered, long before
// this even on a loaded machine.
const ULONGLONG kBoxLimitMillis = 60000;

// A game whose event handler records what it receives.
class RecordingGame : public WindowlessGame {
public:
  static bool handleEvent(KEvent *lpEvent) {
    static_cast<RecordingGame *>(KGame::getGame())->events.push_back(*lpEvent);
    return true;
  }

  std::vector<KEvent> events;
};

bool isTouchOrGesture(int32_t nType) {
  return nType == K_EVENT_TOUCH || nType == K_EVENT_DBLTAP || nType == K_EVENT_GESTURE_SWIPE ||
         nType == K_EVENT_GESTURE_ZOOM || nType == K_EVENT_GESTURE_FLING;
}

// The wide text behind a K_TCHAR * global.
std::wstring wideTextOf(lua_State *L, const char *lpszName) {
  lua_getglobal(L, lpszName);
  swig_lua_userdata *lpData = KBindingPayload(L, -1);
  lua_pop(L, 1);
  return lpData ? std::wstring(static_cast<const wchar_t *>(lpData->ptr)) : L"(none)";
}

class BindingsD3D9 : public testing::Test {
protected:
  void SetUp() override { L = openTestState(); }
  void TearDown() override { lua_close(L); }

  lua_State *L = nullptr;
  RecordingGame game;
};

TEST_F(BindingsD3D9, TheClassNameFollowsTheSingleInstanceCheck) {
  std::string name = "BindingsTest" + std::to_string(GetCurrentProcessId());
  EXPECT_EQ(runLua(L, "before = KQEL_getWindowClassName() return swig_type(before)"), "ok: K_TCHAR *");
  EXPECT_EQ(wideTextOf(L, "before"), L"__vaxel_default_wclass_");
  EXPECT_EQ(runLua(L, ("return KQEL_checkGameInstance('" + name + "')").c_str()), "ok: false");
  EXPECT_EQ(runLua(L, "after = KQEL_getWindowClassName()"), "ok");
  EXPECT_EQ(wideTextOf(L, "after"), L"__vaxel_wclass_" + std::wstring(name.begin(), name.end()) + L"__");
}

TEST_F(BindingsD3D9, AScriptsClickReachesTheGameOnceWithoutTouches) {
  ASSERT_EQ(runLua(L, "w = KQEL_createKWindow(K_DIRECTX9) return engine.KQEL__renderer, swig_type(w)"), "ok: 3, KWindow *");
  KWindow *lpWindow = KQEL::getGameWindow();
  ASSERT_NE(lpWindow, nullptr);
  game._lpKWindow = lpWindow;
  lpWindow->setQELCallBack(RecordingGame::handleEvent);
  ASSERT_TRUE(lpWindow->createGameWindow(800, 600, 32, true, "Bindings test"));
  // The system's own pointer moves are kept out; only the script's record counts.
  lpWindow->setCallBack(onlyPostedPointerMessages);
  EXPECT_EQ(runLua(L, "w:simulateTouchscreen(true)"), "ok");
  ASSERT_TRUE(lpWindow->isTouchscreen());
  pumpMessages(50);
  lpWindow->processEvents();

  game.events.clear();
  EXPECT_EQ(runLua(L, "local e = KEvent() e.type = K_EVENT_MOUSEDOWN e.buttonIndex = K_LBUTTON e.mouseX = 100 "
                      "e.mouseY = 120 w:dispatchEvent(e)"),
            "ok");
  ASSERT_EQ(game.events.size(), 1u);
  EXPECT_EQ(game.events[0].type, K_EVENT_MOUSEDOWN);
  EXPECT_EQ(game.events[0].buttonIndex, K_LBUTTON);
  EXPECT_EQ(game.events[0].mouseX, 100);
  EXPECT_EQ(game.events[0].mouseY, 120);
  // Nor does the simulation make a touch of it later.
  pumpMessages(100);
  lpWindow->processEvents();
  for (const KEvent &event : game.events) EXPECT_FALSE(isTouchOrGesture(event.type)) << event.type;

  lpWindow->simulateTouchscreen(false);
}

// ---- A script's own window ----

// The web requests' outcomes as the window's handler saw them, bodies copied.
struct HttpOutcome {
  int32_t nId, nType, nCode;
  std::string body;
};
std::vector<HttpOutcome> g_outcomes;

bool keepHttpOutcome(KEvent *lpEvent) {
  if (lpEvent->type != K_EVENT_HTTP_REQUEST) return true;
  const char *lpData = static_cast<const char *>(lpEvent->httpResponseData);
  g_outcomes.push_back({lpEvent->httpRequestId, lpEvent->httpEventType, lpEvent->httpResponseCode,
                        lpData ? std::string(lpData, lpEvent->httpResponseSize) : std::string()});
  return true;
}

// Answers each request on 127.0.0.1 with "<method> <body length>", and keeps
// the bodies it received.
class EchoServer {
public:
  EchoServer() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    _listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(_listener, (sockaddr *)&address, sizeof(address));
    int nLength = sizeof(address);
    getsockname(_listener, (sockaddr *)&address, &nLength);
    _nPort = ntohs(address.sin_port);
    listen(_listener, 8);
    _thread = std::thread([this] {
      SOCKET client;
      while ((client = accept(_listener, nullptr, nullptr)) != INVALID_SOCKET) answer(client);
    });
  }
  ~EchoServer() {
    closesocket(_listener);
    _thread.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(_nPort); }
  std::vector<std::string> bodies() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _bodies;
  }

private:
  void answer(SOCKET client) {
    std::string data;
    char buffer[4096];
    size_t nHeaderEnd;
    int n;
    while ((nHeaderEnd = data.find("\r\n\r\n")) == std::string::npos && (n = recv(client, buffer, sizeof(buffer), 0)) > 0)
      data.append(buffer, (size_t)n);
    size_t nLength = 0;
    size_t nAt = data.find("Content-Length: ");
    if (nAt != std::string::npos && nAt < nHeaderEnd) nLength = strtoul(data.c_str() + nAt + 16, nullptr, 10);
    std::string body = nHeaderEnd == std::string::npos ? "" : data.substr(nHeaderEnd + 4);
    while (body.size() < nLength && (n = recv(client, buffer, sizeof(buffer), 0)) > 0) body.append(buffer, (size_t)n);
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _bodies.push_back(body);
    }
    std::string reply = data.substr(0, data.find(' ')) + " " + std::to_string(body.size());
    std::string response = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(reply.size()) +
                           "\r\nConnection: close\r\n\r\n" + reply;
    send(client, response.data(), (int)response.size(), 0);
    shutdown(client, SD_SEND);
    closesocket(client);
  }

  SOCKET _listener;
  int _nPort = 0;
  std::thread _thread;
  std::mutex _mutex;
  std::vector<std::string> _bodies;
};

// The colour of a pixel of a bottom-up 24- or 32-bit BMP file, as 0xRRGGBB;
// 0xff000000 for a file that is not one.
uint32_t bmpPixel(const wchar_t *lpszPath, int32_t x, int32_t y) {
  FILE *lpFile = _wfopen(lpszPath, L"rb");
  if (!lpFile) return 0xff000000;
  std::vector<unsigned char> bytes;
  unsigned char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), lpFile)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  fclose(lpFile);
  auto word = [&](size_t at) { return (int32_t)(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | (uint32_t)bytes[at + 3] << 24); };
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return 0xff000000;
  int32_t nWidth = word(18), nHeight = word(22), nBytesPerPixel = (bytes[28] | bytes[29] << 8) / 8;
  if (nBytesPerPixel < 3 || nHeight <= 0 || x >= nWidth || y >= nHeight) return 0xff000000;
  size_t nStride = ((size_t)nWidth * nBytesPerPixel + 3) & ~(size_t)3;
  size_t at = (size_t)word(10) + (size_t)(nHeight - 1 - y) * nStride + (size_t)x * nBytesPerPixel;
  if (at + 3 > bytes.size()) return 0xff000000;
  return (uint32_t)bytes[at + 2] << 16 | bytes[at + 1] << 8 | bytes[at];
}

BackBuffer g_presented;

class ScriptWindow : public BindingsD3D9 {
protected:
  void SetUp() override {
    BindingsD3D9::SetUp();
    g_outcomes.clear();
    ASSERT_EQ(runLua(L, "w = KQEL_createKWindow(K_DIRECTX9) return w:createGameWindow(640, 480, 32, true)"), "ok: true");
    lpWindow = static_cast<KWindowD3D9 *>(KQEL::getGameWindow());
    ASSERT_NE(lpWindow, nullptr);
    lpWindow->setQELCallBack(keepHttpOutcome);
    pumpMessages(50);
  }
  void TearDown() override {
    BindingsD3D9::TearDown();
    delete lpWindow;
  }
  // Passes the window's events until nCount web outcomes arrived, a minute
  // at most.
  void waitForOutcomes(size_t nCount) {
    for (ULONGLONG nStart = GetTickCount64();
         g_outcomes.size() < nCount && GetTickCount64() - nStart < kBoxLimitMillis;) {
      lpWindow->processEvents();
      Sleep(10);
    }
  }

  KWindowD3D9 *lpWindow = nullptr;
};

TEST_F(ScriptWindow, TheDefaultTitleAndARedFrameSavedUnderAWideName) {
  wchar_t szTitle[64] = L"";
  GetWindowTextW((HWND)lpWindow->getWindowHandle(), szTitle, 64);
  EXPECT_STREQ(szTitle, L"Vaxel game");
  // The picture saved before the flip, and the frame the flip presents,
  // are the cleared frame: the flip itself never clears.
  EXPECT_EQ(runLua(L, "w:setClearColor(1, 0, 0, 1) w:setWorldView(0, 0, 0, 1, true) "
                      "return w:saveBackBuffer('capture \xc3\xa9t\xc3\xa9.bmp'), w:saveBackBuffer('', 0, 0, 0)"),
            "ok: true, false");
  EXPECT_EQ(bmpPixel(L"capture \u00e9t\u00e9.bmp", 320, 240), 0xff0000u);
  EXPECT_EQ(bmpPixel(L"capture \u00e9t\u00e9.bmp", 639, 479), 0xff0000u);
  KWindowD3D9::_seams.lpBeforePresent = [](KWindowD3D9 *lpPresenting) { g_presented = readBackBuffer(lpPresenting); };
  EXPECT_EQ(runLua(L, "w:flipBackBuffer() return w:getWindowWidth(), w:getWindowHeight(), swig_type(w:getWindowHandle())"),
            "ok: 640, 480, K_WNDHANDLE *");
  KWindowD3D9::_seams.lpBeforePresent = nullptr;
  ASSERT_EQ(g_presented.nWidth, 640);
  EXPECT_EQ(g_presented.at(0, 0), 0xff0000u);
  EXPECT_EQ(g_presented.at(320, 240), 0xff0000u);
  EXPECT_EQ(g_presented.at(639, 479), 0xff0000u);
  _wremove(L"capture \u00e9t\u00e9.bmp");
  // No call without a callback; nil removes the handlers.
  EXPECT_EQ(runLua(L, "w:enumerateDisplays(nil) w:setCallBack(nil) w:setQELCallBack(nil)"), "ok");
  EXPECT_EQ(lpWindow->_lpQELCallBack, nullptr);
  EXPECT_EQ(lpWindow->_lpCallBack, nullptr);
}

TEST_F(ScriptWindow, WebRequestsAnswerAsEvents) {
  EchoServer server;
  lua_pushstring(L, server.url().c_str());
  lua_setglobal(L, "url");
  // Requests that cannot start fail within the call.
  EXPECT_EQ(runLua(L, "KMiscTools_doHttpGet(7, nil) KMiscTools_doHttpPost(8, url, KTest_makeVector(1, 2, 3), 13)"), "ok");
  ASSERT_EQ(g_outcomes.size(), 2u);
  EXPECT_EQ(g_outcomes[0].nId, 7);
  EXPECT_EQ(g_outcomes[0].nType, K_HTTPFAILURE);
  EXPECT_EQ(g_outcomes[1].nId, 8);
  EXPECT_EQ(g_outcomes[1].nType, K_HTTPFAILURE);
  g_outcomes.clear();

  EXPECT_EQ(runLua(L, "KMiscTools_doHttpGet(21, url .. '/get') "
                      "local body = KTest_makeVector(1, 2, 3) KMiscTools_doHttpPost(22, url .. '/post', body, 12) body = nil "
                      "collectgarbage() KMiscTools_doHttpDelete(23, url .. '/delete')"),
            "ok");
  waitForOutcomes(3);
  ASSERT_EQ(g_outcomes.size(), 3u);
  std::vector<std::string> answers;
  for (const HttpOutcome &outcome : g_outcomes) {
    EXPECT_EQ(outcome.nType, K_HTTPSUCCESS);
    EXPECT_EQ(outcome.nCode, 200);
    answers.push_back(std::to_string(outcome.nId) + " " + outcome.body);
  }
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers, (std::vector<std::string>{"21 GET 0", "22 POST 12", "23 DELETE 0"}));
  const float fSent[3] = {1, 2, 3};
  std::vector<std::string> bodies = server.bodies();
  EXPECT_NE(std::find(bodies.begin(), bodies.end(), std::string((const char *)fSent, sizeof(fSent))), bodies.end());
}

TEST_F(ScriptWindow, FilesFoldersTimeAndMusic) {
  EXPECT_EQ(runLua(L, "return KMiscTools_createDirectory('dossier \xc3\xa9t\xc3\xa9')"), "ok: true");
  FILE *lpFile = _wfopen(L"dossier \u00e9t\u00e9\\f\u00ef.txt", L"wb");
  ASSERT_NE(lpFile, nullptr);
  fclose(lpFile);
  EXPECT_EQ(runLua(L, "local d, f, g = 'dossier \xc3\xa9t\xc3\xa9', 'dossier \xc3\xa9t\xc3\xa9/f\xc3\xaf.txt', "
                      "'dossier \xc3\xa9t\xc3\xa9/g\xc3\xaf.txt' "
                      "return KMiscTools_fileExists(d), KMiscTools_fileExists(f), KMiscTools_renameFile(f, g), "
                      "KMiscTools_fileExists(f), KMiscTools_removeDirectory(d), KMiscTools_removeFile(g), "
                      "KMiscTools_removeDirectory(d), KMiscTools_fileExists(d)"),
            "ok: true, true, true, false, false, true, true, false");
  EXPECT_EQ(GetFileAttributesW(L"dossier \u00e9t\u00e9"), INVALID_FILE_ATTRIBUTES);

  SYSTEMTIME now;
  GetLocalTime(&now);
  std::string today = std::to_string(now.wYear) + ", " + std::to_string(now.wMonth) + ", " + std::to_string(now.wDay);
  EXPECT_EQ(runLua(L, "local t = KMiscTools_getLocalTime() return KMiscTools_getYear(), t.nMonth, t.nDay"), "ok: " + today);

  // Not music the system can play: nothing plays, whatever the fourth flag.
  FILE *lpSong = fopen("not a song.mp3", "wb");
  ASSERT_NE(lpSong, nullptr);
  fputs("ID3 but nothing more", lpSong);
  fclose(lpSong);
  LogCapture log;
  EXPECT_EQ(runLua(L, "KMiscTools_playBackgroundMusic('not a song.mp3', 70, true, false) local a = KMiscTools_isBackgroundMusicPlaying() "
                      "KMiscTools_playBackgroundMusic('not a song.mp3', 70, true, true) "
                      "return a, KMiscTools_isBackgroundMusicPlaying()"),
            "ok: false, false");
  EXPECT_EQ(log.count("Music: cannot open 'not a song.mp3'"), 2);
  remove("not a song.mp3");
}

// ---- Boxes and launched files and pages ----

// Finds the box of the caption on another thread and clicks its button; a box
// that never shows or will not close ends the program, so that no test hangs.
class BoxClicker {
public:
  BoxClicker(const wchar_t *lpszCaption, int nButton)
      : _thread([lpszCaption, nButton] {
          HWND hBox = nullptr;
          for (ULONGLONG nStart = GetTickCount64(); !hBox && GetTickCount64() - nStart < kBoxLimitMillis;) {
            HWND hFound = FindWindowW(L"#32770", lpszCaption);
            if (hFound && IsWindowVisible(hFound)) hBox = hFound;
            else Sleep(10);
          }
          if (hBox) PostMessageW(GetDlgItem(hBox, nButton), BM_CLICK, 0, 0);
          for (ULONGLONG nStart = GetTickCount64();
               hBox && IsWindow(hBox) && GetTickCount64() - nStart < kBoxLimitMillis;)
            Sleep(10);
          if (!hBox || IsWindow(hBox)) {
            fprintf(stderr, "FATAL: the box '%ls' never showed or would not close\n", lpszCaption);
            fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 3);
          }
        }) {}
  ~BoxClicker() { _thread.join(); }

private:
  std::thread _thread;
};

TEST_F(BindingsD3D9, BoxesAnswerTheScript) {
  {
    BoxClicker clicker(L"Script message", IDOK);
    EXPECT_EQ(runLua(L, "return KMiscTools_messageBox('Script message', 'From a script')"), "ok");
  }
  {
    BoxClicker clicker(L"Script alert", K_ALERT_ID_BUTTON2);
    EXPECT_EQ(runLua(L, "return KMiscTools_alertBox('Script alert', 'Choose', 'One', 'Two')"), "ok: 1");
  }
}

// The show state a launch by the script gave the probe (a copy of this
// program), or "".
std::string launchedShowState(lua_State *L, const std::string &chunk) {
  return showStateOfLaunch([&] { EXPECT_EQ(runLua(L, chunk.c_str()), "ok"); });
}

// Documents open in a normal window and pages maximised unless the script
// says otherwise; a page goes to the handler of its scheme.
TEST_F(BindingsD3D9, FilesOpenNormalAndPagesMaximised) {
  std::string probe = makeShowProbe();
  ASSERT_FALSE(probe.empty());
  std::wstring wideProbe(probe.begin(), probe.end());
  lua_pushstring(L, probe.c_str());
  lua_setglobal(L, "probe");
  std::wstring command = L"\"" + wideProbe + L"\" \"%1\"";
  HKEY hKey;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"vaxelprobe\\shell\\open\\command", 0, nullptr, 0,
                            KEY_WRITE, nullptr, &hKey, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(hKey, nullptr, 0, REG_SZ, (const BYTE *)command.c_str(), (DWORD)((command.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(hKey);
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"vaxelprobe", 0, nullptr, 0, KEY_WRITE, nullptr, &hKey,
                            nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(hKey, L"URL Protocol", 0, REG_SZ, (const BYTE *)L"", sizeof(wchar_t));
  RegCloseKey(hKey);

  EXPECT_EQ(launchedShowState(L, "KMiscTools_launchFile(probe)"), "1");
  EXPECT_EQ(launchedShowState(L, "KMiscTools_launchFile(probe, true)"), "3");
  EXPECT_EQ(launchedShowState(L, "KMiscTools_launchURL('vaxelprobe:page')"), "3");
  EXPECT_EQ(launchedShowState(L, "KMiscTools_launchURL('vaxelprobe:page', false)"), "1");
  RegDeleteTreeW(HKEY_CLASSES_ROOT, L"vaxelprobe");
}

}  // namespace
