/*
 * Builds a text report on a process's windows. describeProcessWindows enumerates the top-level
 * windows, and listWindow adds a line to the shared WindowList for each one that belongs to the
 * process, asking with a time limit whether it answers. If the process still runs and a window
 * stays silent, winedbg is run, and its output, passed through a temporary file, is cut down to
 * that process's threads.
 */
#include "tests/support/process_windows.h"

#ifdef _WIN32
#include <stdio.h>

#include "tests/support/wide_text.h"

std::string windowText(HWND hWnd, int nItem) {
  wchar_t szText[4096] = {};
  // For another process's window, GetWindowTextW reads the caption the system keeps and sends no
  // message, so a stuck thread does not block it. Text beyond 4095 characters is cut off.
  if (nItem)
    GetDlgItemTextW(hWnd, nItem, szText, 4096);
  else
    GetWindowTextW(hWnd, szText, 4096);
  return utf8(szText);
}

namespace {

struct WindowList {
  DWORD nProcess;
  std::string text;
};

BOOL CALLBACK listWindow(HWND hWnd, LPARAM lParam) {
  WindowList *lpList = (WindowList *)lParam;
  DWORD nProcess = 0;
  GetWindowThreadProcessId(hWnd, &nProcess);
  if (nProcess != lpList->nProcess) return TRUE;
  wchar_t szClass[256] = {};
  GetClassNameW(hWnd, szClass, 256);
  lpList->text += "  " + utf8(szClass) + " \"" + windowText(hWnd) + "\"" +
                  (IsWindowVisible(hWnd) ? " visible" : " hidden") + (IsIconic(hWnd) ? ", minimised" : "");
  RECT rect;
  if (GetWindowRect(hWnd, &rect))
    lpList->text += ", at " + std::to_string(rect.left) + "," + std::to_string(rect.top) + " " +
                    std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top);
  // Asked with a time limit: a window whose thread is stuck must not stop the
  // report, and whether it answers is itself the news.
  DWORD_PTR nLength = 0;
  bool bAnswers = SendMessageTimeoutW(hWnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, nullptr) != 0;
  lpList->text += bAnswers ? ", answers" : ", does not answer";
  if (HWND hItem = GetDlgItem(hWnd, 1000)) {
    lpList->text += ", a text item";
    // Skipped for a silent window, which would likely cost a second wait of up to 2 seconds.
    if (bAnswers && SendMessageTimeoutW(hItem, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &nLength))
      lpList->text += " of " + std::to_string((unsigned long long)nLength) + " characters";
  }
  lpList->text += "\n";
  return TRUE;
}

// Where each thread of the process waits, from Wine's debugger (under Wine
// only: elsewhere the debugger does not start and the report is empty).
std::string threadBacktraces(DWORD nProcess) {
  wchar_t szFolder[MAX_PATH], szFile[MAX_PATH];
  if (!GetTempPathW(MAX_PATH, szFolder) || !GetTempFileNameW(szFolder, L"bt", 0, szFile)) return "";
  // The handle must be inheritable, and CreateProcessW told to pass handles on, for the debugger
  // to write into the file.
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE hOut = CreateFileW(szFile, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  if (hOut == INVALID_HANDLE_VALUE) return "";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = startup.hStdError = hOut;
  PROCESS_INFORMATION debugger = {};
  // A writable array, because CreateProcessW may modify the command line it is given.
  wchar_t szCommand[] = L"winedbg.exe --command \"bt all\"";
  bool bStarted = CreateProcessW(nullptr, szCommand, nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                                 &startup, &debugger) != FALSE;
  CloseHandle(hOut);
  std::string all;
  if (bStarted) {
    // After 60 seconds the debugger is ended; what it wrote by then is still read.
    if (WaitForSingleObject(debugger.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(debugger.hProcess, 1);
    CloseHandle(debugger.hProcess);
    CloseHandle(debugger.hThread);
    // Sharing for writing lets this open succeed even if a process still holds the inherited
    // handle.
    HANDLE hIn = CreateFileW(szFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr);
    if (hIn != INVALID_HANDLE_VALUE) {
      char buffer[65536];
      DWORD nRead = 0;
      // The limit is tested before each read, so the text can end up to 65535 bytes above it.
      while (all.size() < 4000000 && ReadFile(hIn, buffer, sizeof(buffer), &nRead, nullptr) && nRead)
        all.append(buffer, nRead);
      CloseHandle(hIn);
    }
  }
  DeleteFileW(szFile);
  // Only the sections of the game's own threads.
  char szMark[32];
  // The id is written as at least four hex digits: process 300 gives " in process 012c ".
  snprintf(szMark, sizeof(szMark), " in process %04lx ", (unsigned long)nProcess);
  std::string kept;
  bool bKeep = false;
  size_t nLines = 0;
  for (size_t nStart = 0; nStart < all.size() && nLines < 400;) {
    size_t nEnd = all.find('\n', nStart);
    if (nEnd == std::string::npos) nEnd = all.size();
    std::string line = all.substr(nStart, nEnd - nStart);
    // Each thread's header line decides for itself and the lines below it, until the next header.
    // The 14 compared characters are the whole of the quoted text.
    if (line.compare(0, 14, "Backtracing fo") == 0) bKeep = line.find(szMark) != std::string::npos;
    if (bKeep) {
      kept += "    " + line + "\n";
      nLines++;
    }
    nStart = nEnd + 1;
  }
  return kept;
}

}  // namespace

std::string describeProcessWindows(HANDLE hProcess) {
  if (!hProcess) return "the game did not start\n";
  bool bEnded = WaitForSingleObject(hProcess, 0) == WAIT_OBJECT_0;
  WindowList list = {GetProcessId(hProcess), ""};
  EnumWindows(listWindow, (LPARAM)&list);
  std::string report = std::string(bEnded ? "the game has ended" : "the game runs") + ", its windows:\n" +
                       (list.text.empty() ? "  (none)\n" : list.text);
  // A window whose thread does not answer: where that thread waits says why.
  if (!bEnded && list.text.find("does not answer") != std::string::npos) {
    std::string backtraces = threadBacktraces(list.nProcess);
    if (!backtraces.empty()) report += "  the game's threads:\n" + backtraces;
  }
  return report;
}
#endif
