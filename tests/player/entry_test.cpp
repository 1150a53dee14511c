// The game itself under Wine: copies of orvane.exe started from the work
// folder with the data beside them. The test finds the game's window and
// boxes by their process and caption, presses their buttons, closes the
// window and reads the log and the settings the game left in its state folder.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/KIniReader.h"
#include "player/CScene.h"
#include "tests/support/process_windows.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace {

// Only against hangs: a game under Wine starts, shows its window or box and
// ends long before this, even on a loaded machine.
const ULONGLONG kHangLimitMillis = 60000;

// The game's state folder, as the game builds it.
std::string stateFolder() {
  wchar_t szAppData[MAX_PATH];
  if (!SHGetSpecialFolderPathW(nullptr, szAppData, CSIDL_APPDATA, TRUE)) return "";
  return utf8(szAppData) + "\\Tarnwell\\Orvane";
}

// A folder of the work folder holding a copy of the game and, when asked,
// its configuration and string table.
std::string gameFolder(const std::string &name, bool bConfig) {
  std::string folder = workFolder() + "/" + name;
  CreateDirectoryW(wide(folder).c_str(), nullptr);
  EXPECT_TRUE(CopyFileW(wide(ORVANE_EXE).c_str(), wide(folder + "/orvane.exe").c_str(), FALSE)) << ORVANE_EXE;
  if (bConfig) {
    CreateDirectoryW(wide(folder + "/data").c_str(), nullptr);
    CreateDirectoryW(wide(folder + "/data/game").c_str(), nullptr);
    EXPECT_TRUE(writeFile(folder + "/data/game/game.ini", "[config]\nstartscene=hall\n"));
    EXPECT_TRUE(writeFile(folder + "/data/game/english.txt", "HELLO hello\n"));
    // The start scene: no pictures, nothing to show.
    for (const char *lpszFolder : {"/data/scenes", "/data/brushes"}) CreateDirectoryW(wide(folder + lpszFolder).c_str(), nullptr);
    EXPECT_TRUE(writeFile(folder + "/data/scenes/hall.ini", "[scene]\n"));
    EXPECT_TRUE(writeFile(folder + "/data/brushes/objects.ini", "[brush1]\nid=10\n"));
  }
  return folder;
}

// Settings in their text form (empty: no file), and no log of an earlier run.
void prepareState(const std::string &settings) {
  std::string folder = stateFolder();
  DeleteFileW(wide(folder + "\\settings.ini").c_str());
  DeleteFileW(wide(folder + "\\log.txt").c_str());
  if (!settings.empty()) {
    SHCreateDirectoryExW(nullptr, wide(folder).c_str(), nullptr);
    EXPECT_TRUE(writeFile(folder + "\\settings.ini", settings));
  }
}

struct Game {
  PROCESS_INFORMATION process = {};
  bool bStarted = false;

  explicit Game(const std::string &folder) {
    std::wstring command = L"\"" + wide(folder + "/orvane.exe") + L"\"";
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    bStarted = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, wide(folder).c_str(),
                              &startup, &process);
    EXPECT_TRUE(bStarted) << "cannot start the game";
  }
  ~Game() {
    if (!bStarted) return;
    if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  // The exit code, or 99 when the game did not end in time (it is then ended).
  DWORD waitForExit() {
    if (WaitForSingleObject(process.hProcess, (DWORD)kHangLimitMillis) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "the game did not end";
      TerminateProcess(process.hProcess, 99);
      WaitForSingleObject(process.hProcess, 5000);
    }
    DWORD nCode = 0;
    GetExitCodeProcess(process.hProcess, &nCode);
    return nCode;
  }
};

struct Find {
  DWORD nProcess;
  const wchar_t *lpszClassPrefix;  // or null: a box of the engine's
  HWND hFound;
};

BOOL CALLBACK findWindow(HWND hWnd, LPARAM lParam) {
  Find *lpFind = (Find *)lParam;
  DWORD nProcess = 0;
  GetWindowThreadProcessId(hWnd, &nProcess);
  if (nProcess != lpFind->nProcess) return TRUE;
  if (lpFind->lpszClassPrefix) {
    wchar_t szClass[256];
    GetClassNameW(hWnd, szClass, 256);
    if (wcsncmp(szClass, lpFind->lpszClassPrefix, wcslen(lpFind->lpszClassPrefix)) != 0) return TRUE;
  } else if (!IsWindowVisible(hWnd) || !GetDlgItem(hWnd, 1000)) {
    return TRUE;
  }
  lpFind->hFound = hWnd;
  return FALSE;
}

// Waits for the game's window (class prefix) or its box (null); null when
// the game ended or the limit ran out first.
HWND waitForWindow(Game &game, const wchar_t *lpszClassPrefix) {
  Find find = {game.process.dwProcessId, lpszClassPrefix, nullptr};
  for (ULONGLONG nStart = GetTickCount64(); !find.hFound && GetTickCount64() - nStart < kHangLimitMillis;) {
    if (WaitForSingleObject(game.process.hProcess, 100) == WAIT_OBJECT_0) break;
    EnumWindows(findWindow, (LPARAM)&find);
  }
  return find.hFound;
}

// Waits for the game's log to hold the text; false when the game ended or
// the limit ran out first.
bool waitForLog(Game &game, const std::string &part) {
  for (ULONGLONG nStart = GetTickCount64(); GetTickCount64() - nStart < kHangLimitMillis;) {
    if (readFile(stateFolder() + "\\log.txt").find(part) != std::string::npos) return true;
    if (WaitForSingleObject(game.process.hProcess, 100) == WAIT_OBJECT_0) break;
  }
  return readFile(stateFolder() + "\\log.txt").find(part) != std::string::npos;
}

// Returns after the game's window has handled a message n times: the game
// reads its messages once a frame.
void waitFrames(HWND hWindow, int n) {
  for (int i = 0; i < n; i++) {
    DWORD_PTR nResult = 0;
    SendMessageTimeoutW(hWindow, WM_NULL, 0, 0, SMTO_NORMAL, (UINT)kHangLimitMillis, &nResult);
  }
}

struct Box {
  std::string caption, message, button;
  bool bInFront = false;
};

enum Answer { BY_BUTTON, BY_ESCAPE };

// Whether the screen shows the box at its centre, waited for.
bool waitInFront(HWND hBox) {
  for (ULONGLONG nStart = GetTickCount64(); GetTickCount64() - nStart < kHangLimitMillis;) {
    RECT rect;
    if (!GetWindowRect(hBox, &rect)) return false;
    POINT centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    HWND hAtCentre = WindowFromPoint(centre);
    if (hAtCentre && GetAncestor(hAtCentre, GA_ROOT) == hBox) return true;
    Sleep(50);
  }
  return false;
}

// Reads the game's box, which must be visible and in front, then answers it
// with its button or with Escape; then the game must end with 100.
Box answerBox(Game &game, Answer nAnswer = BY_BUTTON) {
  Box box;
  HWND hBox = waitForWindow(game, nullptr);
  EXPECT_NE(hBox, nullptr) << "no visible box; " << describeProcessWindows(game.process.hProcess)
                           << readFile(stateFolder() + "\\log.txt");
  if (hBox) {
    box.caption = windowText(hBox);
    box.message = windowText(hBox, 1000);
    box.button = windowText(hBox, 1);
    box.bInFront = waitInFront(hBox);
    if (nAnswer == BY_BUTTON) {
      PostMessageW(GetDlgItem(hBox, 1), BM_CLICK, 0, 0);
    } else {
      // The key goes where the box has its focus, as a key press would.
      GUITHREADINFO info = {};
      info.cbSize = sizeof(info);
      HWND hFocus = GetGUIThreadInfo(GetWindowThreadProcessId(hBox, nullptr), &info) && info.hwndFocus ? info.hwndFocus : hBox;
      PostMessageW(hFocus, WM_KEYDOWN, VK_ESCAPE, 1);
    }
  }
  EXPECT_EQ(game.waitForExit(), 100u);
  EXPECT_EQ(box.caption, "Orvane");
  EXPECT_TRUE(box.bInFront) << describeProcessWindows(game.process.hProcess);
  return box;
}

// From the last write of the game's log ("End log") to the end of its process.
int64_t millisecondsFromLogToExit(Game &game) {
  FILETIME created, exited, kernel, user;
  WIN32_FILE_ATTRIBUTE_DATA log = {};
  if (!GetProcessTimes(game.process.hProcess, &created, &exited, &kernel, &user) ||
      !GetFileAttributesExW(wide(stateFolder() + "\\log.txt").c_str(), GetFileExInfoStandard, &log)) {
    ADD_FAILURE() << "no exit time or no log";
    return INT64_MAX;
  }
  auto ticks = [](const FILETIME &t) { return (int64_t)(((uint64_t)t.dwHighDateTime << 32) | t.dwLowDateTime); };
  return (ticks(exited) - ticks(log.ftLastWriteTime)) / 10000;
}

int countIn(const std::string &text, const std::string &part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

TEST(OrvaneEntry, RunsOnDirect3D9UntilClosedAndKeepsOneInstance) {
  prepareState("[settings]\nrenderer=dx9\nfullscreen=1\ngamedata=7\n");
  std::string folder = gameFolder("run", true);
  Game first(folder);
  HWND hWindow = waitForWindow(first, L"__vaxel_wclass_");
  ASSERT_NE(hWindow, nullptr) << readFile(stateFolder() + "\\log.txt");
  EXPECT_EQ(windowText(hWindow), "Orvane");
  waitFrames(hWindow, 10);

  // A second start raises the first window and ends with 100.
  ShowWindow(hWindow, SW_MINIMIZE);
  Game second(folder);
  EXPECT_EQ(second.waitForExit(), 100u);
  for (ULONGLONG nStart = GetTickCount64(); IsIconic(hWindow) && GetTickCount64() - nStart < kHangLimitMillis;)
    Sleep(10);
  EXPECT_FALSE(IsIconic(hWindow));

  PostMessageW(hWindow, WM_CLOSE, 0, 0);
  EXPECT_EQ(first.waitForExit(), 0u);
  // Nothing the game started (a thread, a window, a child) keeps its process
  // alive once its log is closed.
  EXPECT_LE(millisecondsFromLogToExit(first), 1000);
  std::string log = readFile(stateFolder() + "\\log.txt");
  EXPECT_EQ(countIn(log, "Start log: Orvane 1.0.0"), 1) << log;
  EXPECT_EQ(countIn(log, "Game: state path is"), 1) << log;
  EXPECT_EQ(countIn(log, "ERROR"), 0) << log;
  EXPECT_EQ(countIn(log, "End log"), 1) << log;
  std::string settings = readFile(stateFolder() + "\\settings.ini");
  ASSERT_GE(settings.size(), 4u);
  EXPECT_EQ(settings.substr(0, 4), std::string("\x12\x42\x4E\x49", 4)) << "the compressed binary form";
}

// "DX9" is not "dx9": the game asks for OpenGL, which opens, and no other renderer.
TEST(OrvaneEntry, TheRendererSettingInCapitalsAsksForOpenGL) {
  prepareState("[settings]\nrenderer=DX9\n");
  Game game(gameFolder("opengl", true));
  HWND hWindow = waitForWindow(game, L"__vaxel_wclass_");
  ASSERT_NE(hWindow, nullptr) << readFile(stateFolder() + "\\log.txt");
  PostMessageW(hWindow, WM_CLOSE, 0, 0);
  EXPECT_EQ(game.waitForExit(), 0u);
  std::string log = readFile(stateFolder() + "\\log.txt");
  EXPECT_EQ(countIn(log, "OpenGL: creating "), 1) << log;
  EXPECT_EQ(countIn(log, "OpenGL: game window successfully created"), 1) << log;
  EXPECT_EQ(countIn(log, "D3D9: "), 0) << log;
  EXPECT_EQ(countIn(log, "D3D8: "), 0) << log;
}

// A value of the settings file the game left, or "(none)".
std::string savedSetting(const char *lpszKey) {
  std::string bytes = readFile(stateFolder() + "\\settings.ini");
  KIniReader ini;
  char szValue[100];
  if (!ini.loadMemory(bytes.data(), (int32_t)bytes.size(), "settings.ini") ||
      !ini.getString("settings", lpszKey, szValue, sizeof(szValue)))
    return "(none)";
  return szValue;
}

// Window settings the display cannot show: the game starts in the next
// simpler form and says so in its log. What opened holds for that run alone:
// the settings keep what the player wrote, and the next start tries the same
// way. Stretching asks the display for a mode of the game's own size (768 x
// 1024, portrait), which it does not have; full screen keeps the ratio in the
// desktop's mode and opens at once.
TEST(OrvaneEntry, WindowSettingsTheDisplayCannotShowStillStart) {
  struct Case {
    const char *lpszName;
    const char *lpszStretch;
    int nFallbacks;  // the "couldn't create" lines of every start
  };
  const Case cases[] = {
      {"stretched", "1", 2},
      {"full screen", "0", 0},
  };
  std::string folder = gameFolder("forms", true);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    prepareState(std::string("[settings]\nrenderer=dx9\nfullscreen=1\nstretch=") + c.lpszStretch + "\n");
    for (bool bAgain : {false, true}) {
      SCOPED_TRACE(bAgain ? "the next start" : "the first start");
      DeleteFileW(wide(stateFolder() + "\\log.txt").c_str());
      Game game(folder);
      // The windows of the attempts that failed come and go first.
      EXPECT_TRUE(waitForLog(game, "game window successfully created")) << readFile(stateFolder() + "\\log.txt");
      HWND hWindow = waitForWindow(game, L"__vaxel_wclass_");
      ASSERT_NE(hWindow, nullptr) << describeProcessWindows(game.process.hProcess)
                                  << readFile(stateFolder() + "\\log.txt");
      PostMessageW(hWindow, WM_CLOSE, 0, 0);
      EXPECT_EQ(game.waitForExit(), 0u);
      std::string log = readFile(stateFolder() + "\\log.txt");
      EXPECT_EQ(countIn(log, "Game: couldn't create the game window"), c.nFallbacks) << log;
      EXPECT_EQ(countIn(log, "game window (fullscreen mode)"), 1 + c.nFallbacks) << log;
      EXPECT_EQ(countIn(log, "D3D9: game window successfully created"), 1) << log;
      EXPECT_EQ(savedSetting("renderer"), "dx9");
      EXPECT_EQ(savedSetting("fullscreen"), "1");
      EXPECT_EQ(savedSetting("stretch"), c.lpszStretch);
    }
  }
}

// The box shows at once, in front of the game window, whichever mode the
// window was in, and either answer ends the game (the box's own tests try
// every answer; here each mode takes one).
TEST(OrvaneEntry, WithoutItsConfigurationTheGameNamesTheFileAndEnds) {
  struct Case {
    const char *lpszName;
    const char *lpszSettings;
    const char *lpszWindowLine;
    Answer nAnswer;
  };
  const Case cases[] = {
      {"windowed, its button", "", "game window (windowed mode)", BY_BUTTON},
      {"full screen, Escape", "[settings]\nfullscreen=1\n", "game window (fullscreen mode)", BY_ESCAPE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    prepareState(c.lpszSettings);
    Game game(gameFolder("nodata", false));
    Box box = answerBox(game, c.nAnswer);
    EXPECT_NE(box.message.find("game.ini"), std::string::npos) << box.message;
    EXPECT_FALSE(box.button.empty());
    std::string log = readFile(stateFolder() + "\\log.txt");
    EXPECT_EQ(countIn(log, "Game: error opening file: game.ini"), 1) << log;
    EXPECT_EQ(countIn(log, c.lpszWindowLine), 1) << log;
  }
}

// Damaged data of the start scene ends the game with a box that names the
// file at fault, and the log says what is wrong with it: a font table of no
// known version (its page is there), a scene file of one sprite more than a
// scene holds.
TEST(OrvaneEntry, DamagedDataOfTheStartSceneIsNamedInTheBox) {
  std::string crowded = "[scene]\n";
  for (int n = 1; n <= CSCENE_MAXSPRITES + 1; n++)
    crowded += "[sprite" + std::to_string(n) + "]\nbrush=10\nid=" + std::to_string(n) + "\n";
  struct Case {
    const char *lpszName;
    std::vector<std::pair<std::string, std::string>> files;
    const char *lpszFile;
    std::string why;
  };
  const Case cases[] = {
      {"a damaged font table",
       {{"data/scenes/hall.ini", "[scene]\n[sprite1]\nbrush=30\nid=1\n"},
        {"data/brushes/objects.ini", "[brush1]\nid=30\nfontheight=30\n"},
        {"data/graphics/font_30.tbl", "%ktext 9 1 1 30\n"},
        {"data/graphics/font_30_1.jem", "a page"}},
       "data/graphics/font_30.tbl", "font_30.tbl' has no font table header of version 1 to 3, ERROR"},
      {"too many sprites",
       {{"data/scenes/hall.ini", crowded}},
       "data/scenes/hall.ini",
       "Game: cannot load data/scenes/hall.ini: more than " + std::to_string(CSCENE_MAXSPRITES) + " sprites"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    prepareState("");
    std::string folder = gameFolder("damaged", true);
    CreateDirectoryW(wide(folder + "/data/graphics").c_str(), nullptr);
    for (const auto &file : c.files) EXPECT_TRUE(writeFile(folder + "/" + file.first, file.second));
    Game game(folder);
    Box box = answerBox(game);
    EXPECT_EQ(box.message, std::string("Error opening file: ") + c.lpszFile);
    std::string log = readFile(stateFolder() + "\\log.txt");
    EXPECT_EQ(countIn(log, c.why), 1) << log;
    EXPECT_EQ(countIn(log, std::string("Game: error opening file: ") + c.lpszFile), 1) << log;
  }
}

}  // namespace
