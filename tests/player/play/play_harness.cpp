#include "tests/player/play/play_harness.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "image/KImage.h"
#include "player/CSaveFile.h"
#include "tests/support/build_paths.h"
#include "tests/support/process_windows.h"
#include "tests/support/screen_capture.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

const char kPlayShotsSetting[] = "gamedata8";
const char kPlayShotsValue[] = "play-test-shots";
const int32_t kPlayFramesToShow = 600;

namespace {

// Only against hangs: every wait of a healthy run ends long before.
const ULONGLONG kHangLimitMillis = 60000;
// The longest a wait for a log line sleeps between two reads of the log.
const DWORD kLogStepMillis = 5;
const float kGameWidth = 768.0f, kGameHeight = 1024.0f;
// A held wheel turn shows at the game's next frame; only against hangs.
const int32_t kFramesToZoom = 30;
// Turns made for one held zoom: more are needed only when a hold slips.
const int32_t kZoomTurns = 4;
// A key sent through the system's input is now and then not seen by the
// game's polling: a press the game missed, of a key or of the pointer, is
// made again, at most this often. (Holding the key down until the game acts
// is no cure: Wine's X11 driver brings its key state in line with the X
// keyboard's as the window takes the focus, which releases the held key;
// a loaded run saw a key held 60 s go unseen.)
const int32_t kPointerTries = 4;

// A game that clips the pointer (in full screen it does, every frame) has
// Wine's X11 driver grab the display's pointer, and while it holds the grab
// no other program can move that pointer: the harness's SetCursorPos changes
// Wine's own record of the position but not the display's. The game reads
// the display's pointer once that record is older than 100 ms, as it is
// whenever a loaded machine keeps the game from its messages that long, and
// then sees wherever the display's pointer was left: a drag that stops after
// its first moves, a wheel zoomed about another point. Without the grab the
// clip still holds (the Wine server keeps the pointer inside it) and the
// harness's moves reach the display. The driver reads the option as a
// program starts, so it is set before every game.
void letTheHarnessMoveThePointer() {
  HKEY hKey = nullptr;
  LONG nResult = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\X11 Driver", 0, nullptr, 0, KEY_SET_VALUE,
                                 nullptr, &hKey, nullptr);
  if (nResult == ERROR_SUCCESS) {
    const wchar_t szNo[] = L"N";
    nResult = RegSetValueExW(hKey, L"GrabPointer", 0, REG_SZ, (const BYTE *)szNo, sizeof(szNo));
    RegCloseKey(hKey);
  }
  EXPECT_EQ(nResult, ERROR_SUCCESS) << "cannot turn off Wine's pointer grab";
}

int32_t channel(uint32_t nColor, int32_t nShift) { return (int32_t)((nColor >> nShift) & 0xff); }

struct WindowSearch {
  DWORD nProcess;
  bool bAlert;  // a box with a text item, else the game window by its class
  HWND hFound;
};

BOOL CALLBACK findWindow(HWND hWnd, LPARAM lParam) {
  WindowSearch *lpFind = (WindowSearch *)lParam;
  DWORD nProcess = 0;
  GetWindowThreadProcessId(hWnd, &nProcess);
  if (nProcess != lpFind->nProcess || !IsWindowVisible(hWnd)) return TRUE;
  if (lpFind->bAlert) {
    if (!GetDlgItem(hWnd, 1000)) return TRUE;
  } else {
    wchar_t szClass[256];
    GetClassNameW(hWnd, szClass, 256);
    if (wcsncmp(szClass, L"__vaxel_wclass_", 15) != 0) return TRUE;
  }
  lpFind->hFound = hWnd;
  return FALSE;
}

// The files of a folder, not its subfolders.
void copyFolder(const std::string &from, const std::string &to) {
  CreateDirectoryW(wide(to).c_str(), nullptr);
  WIN32_FIND_DATAW found;
  HANDLE hFind = FindFirstFileW(wide(from + "/*").c_str(), &found);
  if (hFind == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string file = "/" + utf8(found.cFileName);
    EXPECT_TRUE(CopyFileW(wide(from + file).c_str(), wide(to + file).c_str(), FALSE)) << from + file;
  } while (FindNextFileW(hFind, &found));
  FindClose(hFind);
}

}  // namespace

uint32_t PlayPicture::at(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= nWidth || y >= nHeight) return 0xff000000u;  // no colour of a picture
  return pixels[(size_t)y * nWidth + x];
}

bool PlayPicture::matches(int32_t x, int32_t y, uint32_t nColor, int32_t nTolerance) const {
  uint32_t nHere = at(x, y);
  if (nHere > 0xffffffu) return false;
  for (int32_t nShift : {0, 8, 16})
    if (abs(channel(nHere, nShift) - channel(nColor, nShift)) > nTolerance) return false;
  return true;
}

int64_t PlayPicture::countMatching(uint32_t nColor, int32_t nTolerance) const {
  int64_t nCount = 0;
  for (int32_t y = 0; y < nHeight; y++)
    for (int32_t x = 0; x < nWidth; x++)
      if (matches(x, y, nColor, nTolerance)) nCount++;
  return nCount;
}

int64_t PlayPicture::countDifferent(const PlayPicture &other, int32_t nTolerance) const {
  if (nWidth != other.nWidth || nHeight != other.nHeight) return (int64_t)nWidth * nHeight;
  int64_t nCount = 0;
  for (size_t i = 0; i < pixels.size(); i++)
    for (int32_t nShift : {0, 8, 16})
      if (abs(channel(pixels[i], nShift) - channel(other.pixels[i], nShift)) > nTolerance) {
        nCount++;
        break;
      }
  return nCount;
}

std::string playStateFolder() {
  wchar_t szAppData[MAX_PATH];
  if (!SHGetSpecialFolderPathW(nullptr, szAppData, CSIDL_APPDATA, TRUE)) return "";
  return utf8(szAppData) + "\\Tarnwell\\Orvane";
}

std::string playSaveFile(int32_t nSlot) {
  char szName[32];
  snprintf(szName, sizeof(szName), "\\game%02d.sav", (int)nSlot);
  return playStateFolder() + szName;
}

void preparePlayState(const std::string &renderer, bool bKeepSaves, const std::string &shotsValue) {
  std::string folder = playStateFolder();
  SHCreateDirectoryExW(nullptr, wide(folder).c_str(), nullptr);
  DeleteFileW(wide(folder + "\\log.txt").c_str());
  if (!bKeepSaves)
    for (int32_t nSlot : {1, 2, 10}) DeleteFileW(wide(playSaveFile(nSlot)).c_str());
  ASSERT_TRUE(writeFile(folder + "\\settings.ini", "[settings]\nrenderer=" + renderer +
                                                       "\nfullscreen=0\nstretch=0\n" + kPlayShotsSetting + "=" +
                                                       shotsValue + "\n"));
}

std::string makePlayFolder(const std::string &name, const std::string &archive) {
  return makePlayFolder(name, archive, ORVANE_EXE);
}

std::string makePlayFolder(const std::string &name, const std::string &archive, const std::string &program) {
  std::string folder = workFolder() + "/" + name;
  CreateDirectoryW(wide(folder).c_str(), nullptr);
  EXPECT_TRUE(CopyFileW(wide(program).c_str(), wide(folder + "/orvane.exe").c_str(), FALSE)) << program;
  EXPECT_TRUE(CopyFileW(wide(archive).c_str(), wide(folder + "/data.pak").c_str(), FALSE)) << archive;
  std::string music = archive.substr(0, archive.find_last_of("/\\") + 1) + "music_mp3";
  if (GetFileAttributesW(wide(music).c_str()) != INVALID_FILE_ATTRIBUTES) copyFolder(music, folder + "/music_mp3");
  return folder;
}

std::vector<DamagedSave> damagedSaves(const std::string &good) {
  std::vector<uint8_t> plain;
  if (!unscrambleSaveFile((const uint8_t *)good.data(), good.size(), plain) || plain.size() <= 8) return {};
  plain[8]++;  // the count of scene states
  std::vector<uint8_t> counted = rescrambleSaveFile(plain);
  return {{"truncated", good.substr(0, good.size() / 2)},
          {"a wrong scene-state count", std::string(counted.begin(), counted.end())}};
}

PlayGame::PlayGame(const std::string &folder) : _folder(folder) {
  letTheHarnessMoveThePointer();
  std::wstring command = L"\"" + wide(folder + "/orvane.exe") + L"\"";
  std::vector<wchar_t> line(command.begin(), command.end());
  line.push_back(0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  _bStarted = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, wide(folder).c_str(),
                             &startup, &_process);
  EXPECT_TRUE(_bStarted) << "cannot start the game";
}

PlayGame::~PlayGame() {
  if (!_bStarted) return;
  if (running()) {
    TerminateProcess(_process.hProcess, 99);
    WaitForSingleObject(_process.hProcess, 5000);
  }
  CloseHandle(_process.hProcess);
  CloseHandle(_process.hThread);
}

bool PlayGame::running() const {
  return _bStarted && WaitForSingleObject(_process.hProcess, 0) != WAIT_OBJECT_0;
}

HWND PlayGame::searchWindow(bool bAlert) const {
  WindowSearch search = {_process.dwProcessId, bAlert, nullptr};
  for (ULONGLONG nStart = GetTickCount64(); !search.hFound && GetTickCount64() - nStart < kHangLimitMillis;) {
    if (!running()) break;
    EnumWindows(findWindow, (LPARAM)&search);
    if (!search.hFound) Sleep(50);
  }
  return search.hFound;
}

bool PlayGame::waitForWindow() {
  hWindow = searchWindow(false);
  if (!hWindow) return false;
  SetForegroundWindow(hWindow);
  waitPumps(4);
  return true;
}

std::string PlayGame::log() const { return readFile(playStateFolder() + "\\log.txt"); }

int32_t PlayGame::countInLog(const std::string &part) const {
  std::string text = log();
  int32_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

std::vector<std::string> PlayGame::errorLines() const {
  std::vector<std::string> lines;
  std::string text = log();
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 7 && line.compare(line.size() - 7, 7, ", ERROR") == 0) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool PlayGame::repeatUntil(const std::function<void()> &act, const std::function<bool()> &done) {
  for (int32_t nTry = 0; nTry < kPointerTries; nTry++) {
    act();
    for (int32_t i = 0; i < 60 && !done(); i++) waitPumps(1);
    if (done()) return true;
    if (!running()) {
      // Acting on a game that has ended: say how it ended.
      DWORD nCode = 0;
      GetExitCodeProcess(_process.hProcess, &nCode);
      ADD_FAILURE() << "the game ended with exit code 0x" << std::hex << nCode;
      return false;
    }
  }
  return false;
}

std::function<bool()> PlayGame::oneMoreLine(const std::string &line) const {
  int32_t nBefore = countInLog(line);
  return [this, line, nBefore] { return countInLog(line) > nBefore; };
}

bool PlayGame::clickUntilLogged(float x, float y, const std::string &line) {
  return repeatUntil([&] { click(x, y); }, oneMoreLine(line));
}

bool PlayGame::dragUntilLogged(const std::vector<std::pair<float, float>> &points, int32_t nStepsBetween,
                               const std::string &line) {
  return repeatUntil([&] { drag(points, nStepsBetween); }, oneMoreLine(line));
}

bool PlayGame::pressKeyUntil(WORD nKey, const std::function<bool()> &done) {
  return repeatUntil([&] { pressKey(nKey); }, done);
}

bool PlayGame::pressKeyUntilLogged(WORD nKey, const std::string &line) { return pressKeyUntil(nKey, oneMoreLine(line)); }

bool PlayGame::waitForLog(const std::string &line, int32_t nCount) {
  // Wakes as soon as a file of the state folder changes, the log among them,
  // and at the latest after a short step: a change between the read and the
  // wait shows at the next read.
  HANDLE hChange = FindFirstChangeNotificationW(wide(playStateFolder()).c_str(), FALSE,
                                                FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
  bool bFound = false;
  for (ULONGLONG nStart = GetTickCount64(); GetTickCount64() - nStart < kHangLimitMillis;) {
    if ((bFound = countInLog(line) >= nCount) || !running()) break;
    if (hChange == INVALID_HANDLE_VALUE) {
      Sleep(kLogStepMillis);
    } else if (WaitForSingleObject(hChange, kLogStepMillis) == WAIT_OBJECT_0) {
      FindNextChangeNotification(hChange);
    }
  }
  if (hChange != INVALID_HANDLE_VALUE) FindCloseChangeNotification(hChange);
  return bFound || countInLog(line) >= nCount;
}

void PlayGame::waitPumps(int32_t n) {
  // A message sent to the window returns once its thread pumps the queue,
  // which the game does at the start of every frame.
  for (int32_t i = 0; i < n && running(); i++) {
    DWORD_PTR nResult = 0;
    SendMessageTimeoutW(hWindow, WM_NULL, 0, 0, SMTO_NORMAL, (UINT)kHangLimitMillis, &nResult);
    Sleep(1);
  }
}

POINT PlayGame::toScreen(float x, float y) const {
  // In full screen the game clips the pointer to where it reads it: the
  // picture (a pillarbox) while the system pointer shows, the game's own
  // size at the top left while it is hidden and the game draws its own.
  // Windowed, the picture fills the client area.
  RECT clip = {};
  GetClipCursor(&clip);
  bool bClipped = clip.right - clip.left < GetSystemMetrics(SM_CXVIRTUALSCREEN) ||
                  clip.bottom - clip.top < GetSystemMetrics(SM_CYVIRTUALSCREEN);
  RECT area = clip;
  if (!bClipped) {
    GetClientRect(hWindow, &area);
    MapWindowPoints(hWindow, nullptr, (POINT *)&area, 2);
  }
  float fScaleX = (float)(area.right - area.left) / kGameWidth, fScaleY = (float)(area.bottom - area.top) / kGameHeight;
  POINT point = {(LONG)(area.left + x * fScaleX), (LONG)(area.top + y * fScaleY)};
  return point;
}

void PlayGame::deliver(UINT nMessage, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR nResult = 0;
  SendMessageTimeoutW(hWindow, nMessage, wParam, lParam, SMTO_NORMAL, (UINT)kHangLimitMillis, &nResult);
}

void PlayGame::pointerMessage(UINT nMessage, WPARAM wParam, float x, float y, int32_t nPumps) {
  // The game reads the pointer from the system (GetCursorPos) as it handles
  // each message and at the end of each frame, so the pointer is placed
  // before and stays there. Under Wine the position lives twice, in the
  // Wine server and on the display, and a game that has not seen the
  // server's change for 100 ms asks the display: the pointer must move on
  // both (see letTheHarnessMoveThePointer).
  POINT screen = toScreen(x, y), client = screen;
  ScreenToClient(hWindow, &client);
  SetCursorPos(screen.x, screen.y);
  LPARAM lParam = nMessage == WM_MOUSEWHEEL ? MAKELPARAM(screen.x, screen.y) : MAKELPARAM(client.x, client.y);
  deliver(nMessage, wParam, lParam);
  waitPumps(nPumps);
}

void PlayGame::moveTo(float x, float y) { pointerMessage(WM_MOUSEMOVE, 0, x, y, 2); }

void PlayGame::click(float x, float y) {
  pointerMessage(WM_MOUSEMOVE, 0, x, y, 2);
  pointerMessage(WM_LBUTTONDOWN, MK_LBUTTON, x, y, 3);
  pointerMessage(WM_LBUTTONUP, 0, x, y, 3);
}

void PlayGame::clickAtOnce(float x, float y) {
  pointerMessage(WM_MOUSEMOVE, 0, x, y, 0);
  pointerMessage(WM_LBUTTONDOWN, MK_LBUTTON, x, y, 0);
  pointerMessage(WM_LBUTTONUP, 0, x, y, 0);
}

void PlayGame::drag(const std::vector<std::pair<float, float>> &points, int32_t nStepsBetween) {
  if (points.empty()) return;
  pointerMessage(WM_MOUSEMOVE, 0, points[0].first, points[0].second, 2);
  pointerMessage(WM_LBUTTONDOWN, MK_LBUTTON, points[0].first, points[0].second, 3);
  for (size_t i = 1; i < points.size(); i++) {
    for (int32_t nStep = 1; nStep <= nStepsBetween; nStep++) {
      float t = (float)nStep / (float)nStepsBetween;
      float x = points[i - 1].first + (points[i].first - points[i - 1].first) * t;
      float y = points[i - 1].second + (points[i].second - points[i - 1].second) * t;
      pointerMessage(WM_MOUSEMOVE, MK_LBUTTON, x, y, 1);
    }
  }
  pointerMessage(WM_LBUTTONUP, 0, points.back().first, points.back().second, 3);
}

void PlayGame::wheel(float x, float y, int32_t nDelta) {
  pointerMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(int16_t)nDelta), x, y, 1);
}

void PlayGame::pressKey(WORD nKey) {
  // Keys go to the foreground window, and a game in the background waits for
  // messages without polling its keys: a press while it is behind is lost.
  for (int32_t i = 0; i < 60 && running() && GetForegroundWindow() != hWindow; i++) {
    SetForegroundWindow(hWindow);
    waitPumps(1);
  }
  EXPECT_EQ(GetForegroundWindow(), hWindow) << "the game window did not come to the foreground";
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = nKey;
  EXPECT_EQ(SendInput(1, &input, sizeof(INPUT)), 1u);
  waitPumps(6);
  input.ki.dwFlags = KEYEVENTF_KEYUP;
  EXPECT_EQ(SendInput(1, &input, sizeof(INPUT)), 1u);
  waitPumps(4);
}

PlayPicture PlayGame::checkpoint(const std::string &scene) {
  std::string file = "checkpoint_" + scene + ".png";
  std::string line = "play: checkpoint " + file;
  int32_t nBefore = countInLog(line);
  // The camera (20,20 to 220,80) is pressed right of and below its centre:
  // the engine draws its own pointer there, down and right of the pressed
  // point, clear of the tests' probe at 120,50.
  EXPECT_TRUE(clickUntilLogged(140, 60, "Game: camera: execute script: checkpoint()")) << log();
  EXPECT_TRUE(waitForLog(line, nBefore + 1)) << log();
  // The picture is read from the screen, as the player sees it, a few
  // frames on. The file the script saved is checked for its size only:
  // scripts run before the frame is drawn, and under Wine the back buffer
  // of a discarding swap chain reads black between the flip and the next
  // frame's drawing.
  waitPumps(6);
  PlayPicture picture = screen();
  std::string path = _folder + "/" + file;
  std::string bytes = readFile(path);
  DeleteFileW(wide(path).c_str());
  KImage image;
  EXPECT_TRUE(!bytes.empty() && image.decode(K_IMAGE_PNG, (const unsigned char *)bytes.data(), bytes.size()))
      << "no checkpoint picture " << path;
  EXPECT_EQ(image._nWidth, (int32_t)kGameWidth) << path;
  EXPECT_EQ(image._nHeight, (int32_t)kGameHeight) << path;
  return picture;
}

PlayPicture PlayGame::whileZoomed(float x, float y, int32_t nDelta,
                                  const std::function<bool(const PlayPicture &)> &isZoomed,
                                  const std::function<bool(const PlayPicture &)> &isAtRest) {
  PlayPicture picture;
  for (int32_t nTurn = 0; nTurn < kZoomTurns && running(); nTurn++) {
    if (nTurn > 0 && !isAtRest(screenOnceItShows(isAtRest))) {
      ADD_FAILURE() << "the zoom did not spring back";
      break;
    }
    moveTo(x, y);
    std::atomic<bool> bHeld(true);
    std::thread holder([&] {
      while (bHeld && running()) {
        pointerMessage(WM_MOUSEWHEEL, 0, x, y, 0);
        // A moment between records, for the game to leave its pump.
        Sleep(1);
      }
    });
    pointerMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(int16_t)nDelta), x, y, 0);
    picture = screenOnceItShows(isZoomed, kFramesToZoom);
    bHeld = false;
    holder.join();
    if (isZoomed(picture)) break;
  }
  return picture;
}

PlayPicture PlayGame::screenOnceItShows(const std::function<bool(const PlayPicture &)> &shows, int32_t nFrames) {
  PlayPicture now = screen();
  for (int32_t i = 0; i < nFrames && running() && !shows(now); i++) {
    waitPumps(1);
    now = screen();
  }
  return now;
}

PlayPicture PlayGame::screen() const { return screen(0, 0, (int32_t)kGameWidth, (int32_t)kGameHeight); }

PlayPicture PlayGame::screen(int32_t x, int32_t y, int32_t nWidth, int32_t nHeight) const {
  PlayPicture picture;
  RECT client = {};
  GetClientRect(hWindow, &client);
  POINT origin = {0, 0};
  ClientToScreen(hWindow, &origin);
  float fWidth = (float)client.right, fHeight = (float)client.bottom;
  // A minimised window has no picture; Wine's StretchBlt divides by its size.
  if (client.right <= 0 || client.bottom <= 0) {
    ADD_FAILURE() << "the game window has no client area to read";
    return picture;
  }
  float fScale = fWidth / kGameWidth < fHeight / kGameHeight ? fWidth / kGameWidth : fHeight / kGameHeight;
  int32_t nLeft = origin.x + (int32_t)((fWidth - kGameWidth * fScale) / 2 + x * fScale);
  int32_t nTop = origin.y + (int32_t)((fHeight - kGameHeight * fScale) / 2 + y * fScale);
  picture.nWidth = nWidth;
  picture.nHeight = nHeight;
  picture.pixels = readScreenArea(nLeft, nTop, (int32_t)(nWidth * fScale), (int32_t)(nHeight * fScale),
                                  picture.nWidth, picture.nHeight);
  EXPECT_FALSE(picture.pixels.empty()) << "the screen cannot be read";
  if (picture.pixels.empty()) picture.pixels.assign((size_t)picture.nWidth * picture.nHeight, 0xff000000u);
  return picture;
}

DWORD PlayGame::waitForExit() {
  if (!_bStarted) return 99;
  if (WaitForSingleObject(_process.hProcess, (DWORD)kHangLimitMillis) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "the game did not end";
    TerminateProcess(_process.hProcess, 99);
    WaitForSingleObject(_process.hProcess, 5000);
  }
  DWORD nCode = 99;
  GetExitCodeProcess(_process.hProcess, &nCode);
  return nCode;
}

DWORD PlayGame::close() {
  if (hWindow) PostMessageW(hWindow, WM_CLOSE, 0, 0);
  return waitForExit();
}

std::string PlayGame::windows() const { return describeProcessWindows(_bStarted ? _process.hProcess : nullptr); }

bool PlayGame::answerAlert(Alert &alert) {
  HWND hAlert = searchWindow(true);
  if (!hAlert) return false;
  alert.caption = windowText(hAlert, 0);
  alert.text = windowText(hAlert, 1000);
  alert.button = windowText(hAlert, 1);
  PostMessageW(hAlert, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), (LPARAM)GetDlgItem(hAlert, 1));
  return true;
}

void expectEndedOnMissingFile(PlayGame &game, const std::string &file) {
  PlayGame::Alert alert;
  ASSERT_TRUE(game.answerAlert(alert)) << game.windows() << game.log();
  EXPECT_EQ(alert.caption, "Orvane");
  EXPECT_NE(alert.text.find(file), std::string::npos) << alert.text;
  EXPECT_EQ(game.waitForExit(), 100u);
  EXPECT_EQ(game.countInLog("Game: error opening file: " + file), 1) << game.log();
}
