// Crash reports under Wine. The program starts itself as a child that
// crashes (or misses a file) with the reporter on; the parent finds the
// child's box by its caption, reads it and presses a button, then checks the
// exit code, the child's log and the mail link that reached the "mailto"
// handler, which is this program again in its recording mode.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>
#include <thread>

#include "core/KMiscTools.h"
#include "core/KQEL.h"
#include "core/Erenderer.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"
#include "tests/ui/test_game.h"

namespace {

const char kRecordLink[] = "--record-link=";
const char kCrash[] = "--crash=";
// Only against hangs: a child starts, crashes, shows its box and ends, and
// the mail handler it starts records its link, long before this even on a
// loaded machine.
const DWORD kHangLimitMillis = 60000;

std::string programPath() {
  wchar_t szPath[MAX_PATH];
  GetModuleFileNameW(nullptr, szPath, MAX_PATH);
  return utf8(szPath);
}

// ---- the child ----

__attribute__((noinline)) void crashOnNull() { *(volatile int *)nullptr = 1; }

__attribute__((noinline)) int divideByZero() {
  volatile int nOne = 1, nZero = 0;
  return nOne / nZero;
}

// Recurses until the stack runs out; the limit only keeps the compiler from
// seeing an endless recursion.
__attribute__((noinline)) int overflowStack(int nDepth) {
  volatile char block[4096];
  block[0] = (char)nDepth;
  if (nDepth > (1 << 30)) return block[0];
  return overflowStack(nDepth + 1) + block[0];
}

DWORD WINAPI crashingThread(void *) {
  crashOnNull();
  return 0;
}

// Memory that runs out where nothing catches it.
__attribute__((noinline)) void runOutOfMemory() { throw std::bad_alloc(); }

DWORD WINAPI memoryThread(void *) {
  runOutOfMemory();
  return 0;
}

// A thread of its own starts its stack at a fixed place, so where the stack
// runs out does not depend on the size of what the main thread holds.
DWORD WINAPI overflowingThread(void *) { return (DWORD)overflowStack(0); }

// "--crash=KIND": null, thread, divide, overflow, off (the reporter enabled,
// then disabled), file (a missing string table), memory and memorythread
// (memory that runs out, on the main thread or another).
int childMain(const char *lpszKind) {
  KMiscTools::initMiscTools();
  KQEL::enableLog("child-log.txt", "crash child", "1.0");
  KQEL::_renderer = K_OPENGL;
  KQEL::logMessage("Test: crash function at 0x%llx", (unsigned long long)(uintptr_t)&crashOnNull);
  TestGame game;
  game.szGameName = "Crash & Test";
  game.enableCrashReporter(true, "bugs@example.com");
  std::string kind = lpszKind;
  if (kind == "off") game.enableCrashReporter(false, nullptr);
  if (kind == "null" || kind == "off") crashOnNull();
  if (kind == "divide") return divideByZero();
  if (kind == "memory") runOutOfMemory();
  if (kind == "thread" || kind == "overflow" || kind == "memorythread") {
    LPTHREAD_START_ROUTINE lpRoutine =
        kind == "thread" ? crashingThread : (kind == "overflow" ? overflowingThread : memoryThread);
    HANDLE hThread = CreateThread(nullptr, 0, lpRoutine, nullptr, 0, nullptr);
    WaitForSingleObject(hThread, INFINITE);
  }
  if (kind == "file") game.readStringTable("no-such-table.txt");
  return 3;  // no crash happened
}

// "--record-link=FILE LINK": the mail handler writes the link and whether it
// was asked to show maximised.
int recordLink(const char *lpszFile, const char *lpszLink) {
  STARTUPINFOW info;
  GetStartupInfoW(&info);
  bool bMaximised = (info.dwFlags & STARTF_USESHOWWINDOW) && info.wShowWindow == SW_SHOWMAXIMIZED;
  // Written aside and renamed: the waiting parent sees the link only once
  // the file is whole and closed, so that it can delete it before the next
  // crash.
  std::string partial = std::string(lpszFile) + ".part";
  FILE *f = fopen(partial.c_str(), "wb");
  if (!f) return 1;
  fprintf(f, "%s\n%s", bMaximised ? "maximised" : "normal", lpszLink);
  fclose(f);
  return MoveFileExA(partial.c_str(), lpszFile, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}

// ---- the parent ----

struct Child {
  DWORD nExitCode = 0;
  std::string caption, message;
  std::string log;
  bool bBoxSeen = false;
  std::string button1, button2;  // labels; button2 empty when there is none
};

struct FindBox {
  DWORD nProcess;
  HWND hBox;
};

BOOL CALLBACK findBox(HWND hWnd, LPARAM lParam) {
  FindBox *lpFind = (FindBox *)lParam;
  DWORD nProcess = 0;
  GetWindowThreadProcessId(hWnd, &nProcess);
  if (nProcess != lpFind->nProcess || !IsWindowVisible(hWnd) || !GetDlgItem(hWnd, 1000)) return TRUE;
  lpFind->hBox = hWnd;
  return FALSE;
}

// How the parent answers the child's box.
enum Answer { NO_BOX = -1, FIRST_BUTTON = 1, SECOND_BUTTON = 2, CLOSE_BOX, ESCAPE_KEY };

// The player's answer to the box, as the system delivers it.
void answerBox(HWND hBox, int nAnswer) {
  if (nAnswer == CLOSE_BOX) {
    PostMessageW(hBox, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (nAnswer == ESCAPE_KEY) {
    GUITHREADINFO info;
    info.cbSize = sizeof(info);
    DWORD nThread = GetWindowThreadProcessId(hBox, nullptr);
    HWND hFocus = GetGUIThreadInfo(nThread, &info) && info.hwndFocus ? info.hwndFocus : hBox;
    PostMessageW(hFocus, WM_KEYDOWN, VK_ESCAPE, 1);
  } else {
    PostMessageW(hBox, WM_COMMAND, MAKEWPARAM(nAnswer, BN_CLICKED), (LPARAM)GetDlgItem(hBox, nAnswer));
  }
}

// Starts the child in the work folder; unless nAnswer is NO_BOX, waits for
// its box and answers it.
Child runChild(const std::string &kind, int nAnswer) {
  Child child;
  std::wstring command = L"\"" + wide(programPath()) + L"\" " + wide(kCrash + kind);
  std::wstring folder = wide(workFolder());
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  std::vector<wchar_t> line(command.begin(), command.end());
  line.push_back(0);
  DeleteFileW((folder + L"\\child-log.txt").c_str());
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                      &process)) {
    ADD_FAILURE() << "cannot start the child, error " << GetLastError();
    return child;
  }
  if (nAnswer != NO_BOX) {
    FindBox find = {process.dwProcessId, nullptr};
    for (ULONGLONG nStart = GetTickCount64(); !find.hBox && GetTickCount64() - nStart < kHangLimitMillis;) {
      if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) break;
      EnumWindows(findBox, (LPARAM)&find);
    }
    if (find.hBox) {
      child.bBoxSeen = true;
      wchar_t szText[4096];
      GetWindowTextW(find.hBox, szText, 4096);
      child.caption = utf8(szText);
      GetDlgItemTextW(find.hBox, 1000, szText, 4096);
      child.message = utf8(szText);
      GetDlgItemTextW(find.hBox, 1, szText, 4096);
      child.button1 = utf8(szText);
      if (GetDlgItem(find.hBox, 2)) {
        GetDlgItemTextW(find.hBox, 2, szText, 4096);
        child.button2 = utf8(szText);
      }
      answerBox(find.hBox, nAnswer);
    }
  }
  if (WaitForSingleObject(process.hProcess, kHangLimitMillis) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 99);
    ADD_FAILURE() << "the child did not end";
  }
  GetExitCodeProcess(process.hProcess, &child.nExitCode);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  child.log = readFile(workFile("child-log.txt"));
  return child;
}

std::string linkFile() { return workFile("mail-link.txt"); }

// Removes the link an earlier crash left; fails when it cannot.
void clearLink() {
  if (!DeleteFileW(wide(linkFile()).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
    ADD_FAILURE() << "cannot remove the last link " << linkFile() << ": error " << GetLastError();
}

class CrashReportChild : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // Only the game's own box may show. Without a debugger named Wine starts
    // its own: name one that does not exist, so that a crash nobody reports
    // ends the process with its code.
    HKEY hKey;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug", 0, nullptr,
                        0, KEY_SET_VALUE, nullptr, &hKey, nullptr) == ERROR_SUCCESS) {
      const wchar_t szDebugger[] = L"orvane-no-such-debugger.exe %ld %ld";
      RegSetValueExW(hKey, L"Debugger", 0, REG_SZ, (const BYTE *)szDebugger, sizeof(szDebugger));
      RegSetValueExW(hKey, L"Auto", 0, REG_SZ, (const BYTE *)L"1", 4);
      RegCloseKey(hKey);
    }
    // The mail handler: this program, recording.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"mailto");
    std::wstring command = L"\"" + wide(programPath()) + L"\" \"" + wide(kRecordLink + linkFile()) + L"\" \"%1\"";
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, L"mailto", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr) ==
        ERROR_SUCCESS) {
      RegSetValueExW(hKey, nullptr, 0, REG_SZ, (const BYTE *)L"URL:MailTo Protocol", 40);
      RegSetValueExW(hKey, L"URL Protocol", 0, REG_SZ, (const BYTE *)L"", 2);
      RegCloseKey(hKey);
    }
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, L"mailto\\shell\\open\\command", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &hKey, nullptr) == ERROR_SUCCESS) {
      RegSetValueExW(hKey, nullptr, 0, REG_SZ, (const BYTE *)command.c_str(),
                     (DWORD)((command.size() + 1) * sizeof(wchar_t)));
      RegCloseKey(hKey);
    }
  }
  void SetUp() override { clearLink(); }
};

std::string moduleName() {
  std::string path = programPath();
  return path.substr(path.rfind('\\') + 1);
}

// The text with the system's "\r\n" line ends made "\n".
std::string lineFeeds(std::string text) {
  for (size_t n; (n = text.find("\r\n")) != std::string::npos;) text.replace(n, 2, "\n");
  return text;
}

// The report as the log holds it, from "Game: crash" and its blank line on.
std::string loggedReport(const std::string &log) {
  std::string text = lineFeeds(log);
  size_t nAt = text.find("Game: crash\n\n");
  return nAt == std::string::npos ? "" : text.substr(nAt);
}

TEST_F(CrashReportChild, ANullPointerShowsTheReportAndQuitsWithTheCode) {
  Child child = runChild("null", SECOND_BUTTON);
  ASSERT_TRUE(child.bBoxSeen);
  EXPECT_EQ(child.caption, "Crash report");
  EXPECT_EQ(child.button1, "Report to developer");
  EXPECT_EQ(child.button2, "Quit");
  EXPECT_EQ(child.nExitCode, 0xC0000005u);
  std::string message = lineFeeds(child.message);
  EXPECT_EQ(message.substr(0, 80),
            "Exception 0xc0000005 (EXCEPTION_ACCESS_VIOLATION)\nException data: 0x00000000\nOS:");
  EXPECT_NE(message.find("\nRenderer: OpenGL\n\nStack trace:\n0: 0x"), std::string::npos) << message;
  // Frame 0 is the faulting instruction, inside crashOnNull, in this program.
  size_t nAt = message.find("Stack trace:\n0: 0x");
  ASSERT_NE(nAt, std::string::npos);
  unsigned long long nFrame = strtoull(message.c_str() + nAt + 18, nullptr, 16);
  size_t nFunction = child.log.find("Test: crash function at 0x");
  ASSERT_NE(nFunction, std::string::npos);
  unsigned long long nStart = strtoull(child.log.c_str() + nFunction + 26, nullptr, 16);
  EXPECT_GE(nFrame, nStart);
  EXPECT_LT(nFrame, nStart + 64);
  EXPECT_NE(message.find("(" + moduleName() + ")\n1: 0x"), std::string::npos) << message;
  EXPECT_NE(loggedReport(child.log).find("Exception 0xc0000005 (EXCEPTION_ACCESS_VIOLATION)"), std::string::npos);
  EXPECT_EQ(readFile(linkFile()), "");  // nothing launched
}

// The mail link the handler recorded, waited for; "" when none came.
std::string recordedLink() {
  std::string recorded;
  for (ULONGLONG nStart = GetTickCount64();
       (recorded = readFile(linkFile())).empty() && GetTickCount64() - nStart < kHangLimitMillis;)
    Sleep(100);
  return recorded;
}

TEST_F(CrashReportChild, ClosingTheBoxSendsTheReportAsTheFirstButtonDoes) {
  for (int nAnswer : {CLOSE_BOX, ESCAPE_KEY}) {
    SCOPED_TRACE(nAnswer == CLOSE_BOX ? "closed" : "escape");
    clearLink();
    Child child = runChild("null", nAnswer);
    ASSERT_TRUE(child.bBoxSeen);
    EXPECT_EQ(child.nExitCode, 0xC0000005u);
    const std::string start = "maximised\nmailto:bugs@example.com?subject=";
    EXPECT_EQ(recordedLink().substr(0, start.size()), start);
  }
}

TEST_F(CrashReportChild, ReportToDeveloperOpensTheMailLinkMaximised) {
  Child child = runChild("null", FIRST_BUTTON);
  ASSERT_TRUE(child.bBoxSeen);
  EXPECT_EQ(child.nExitCode, 0xC0000005u);
  std::string recorded = recordedLink();
  ASSERT_FALSE(recorded.empty());
  const std::string start = "maximised\nmailto:bugs@example.com?subject=Crash %26 Test crash report&body=";
  ASSERT_EQ(recorded.substr(0, start.size()), start);
  std::string body;
  for (size_t i = start.size(); i < recorded.size(); i++) {
    if (recorded[i] == '%' && i + 2 < recorded.size()) {
      body += (char)std::stoi(recorded.substr(i + 1, 2), nullptr, 16);
      i += 2;
    } else {
      body += recorded[i];
    }
  }
  std::string report = loggedReport(child.log);
  ASSERT_GT(report.size(), 13u);
  EXPECT_EQ(report.substr(13, body.size()), body);
}

TEST_F(CrashReportChild, EveryKindOfCrashIsReported) {
  struct Case {
    const char *lpszKind;
    uint32_t nCode;
    const char *lpszLine;
  };
  const Case cases[] = {
      {"thread", 0xC0000005, "Exception 0xc0000005 (EXCEPTION_ACCESS_VIOLATION)\nException data: 0x00000000\n"},
      {"divide", 0xC0000094, "Exception 0xc0000094 (EXCEPTION_INT_DIVIDE_BY_ZERO)\nOS: "},
      {"overflow", 0xC00000FD, "Exception 0xc00000fd (EXCEPTION_STACK_OVERFLOW)\nOS: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszKind);
    Child child = runChild(c.lpszKind, SECOND_BUTTON);
    EXPECT_TRUE(child.bBoxSeen);
    EXPECT_EQ(child.nExitCode, c.nCode);
    std::string report = loggedReport(child.log);
    EXPECT_EQ(report.substr(0, 13 + strlen(c.lpszLine)), std::string("Game: crash\n\n") + c.lpszLine);
    EXPECT_NE(report.find("(" + moduleName() + ")"), std::string::npos) << report;
  }
}

TEST_F(CrashReportChild, WithTheReporterOffNothingIsReported) {
  Child child = runChild("off", NO_BOX);
  EXPECT_NE(child.nExitCode, 0u);
  EXPECT_NE(child.nExitCode, 3u);
  EXPECT_EQ(child.log.find("Game: crash"), std::string::npos);
}

// The game's own endings, a missing file and memory run out (on the main
// thread or another, the reporter on as the game runs it), show its alert
// with one Quit button, report no crash and exit with their codes.
TEST_F(CrashReportChild, TheGamesOwnEndingsShowOneQuitButtonAndExitWithTheirCodes) {
  struct Case {
    const char *lpszKind, *lpszMessage, *lpszLine;
    DWORD nExitCode;
  };
  const Case cases[] = {
      {"file", "Error opening file: no-such-table.txt", "Game: error opening file: no-such-table.txt", 100},
      {"memory", "Out of memory", "Game: out of memory", 101},
      {"memorythread", "Out of memory", "Game: out of memory", 101},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszKind);
    Child child = runChild(c.lpszKind, FIRST_BUTTON);
    ASSERT_TRUE(child.bBoxSeen);
    EXPECT_EQ(child.caption, "Crash & Test");
    EXPECT_EQ(child.message, c.lpszMessage);
    EXPECT_EQ(child.button1, "Quit");
    EXPECT_EQ(child.button2, "");
    EXPECT_EQ(child.nExitCode, c.nExitCode);
    EXPECT_NE(child.log.find(c.lpszLine), std::string::npos) << child.log;
    EXPECT_EQ(child.log.find("Game: crash"), std::string::npos) << child.log;
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 2 && !strncmp(argv[1], kCrash, strlen(kCrash))) return childMain(argv[1] + strlen(kCrash));
  if (argc >= 3 && !strncmp(argv[1], kRecordLink, strlen(kRecordLink)))
    return recordLink(argv[1] + strlen(kRecordLink), argv[2]);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
