#include "tests/support/process_windows.h"

#ifdef _WIN32
#include "tests/support/wide_text.h"

std::string windowText(HWND hWnd, int nItem) {
  wchar_t szText[4096] = {};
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
    if (bAnswers && SendMessageTimeoutW(hItem, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &nLength))
      lpList->text += " of " + std::to_string((unsigned long long)nLength) + " characters";
  }
  lpList->text += "\n";
  return TRUE;
}

}  // namespace

std::string describeProcessWindows(HANDLE hProcess) {
  if (!hProcess) return "the game did not start\n";
  bool bEnded = WaitForSingleObject(hProcess, 0) == WAIT_OBJECT_0;
  WindowList list = {GetProcessId(hProcess), ""};
  EnumWindows(listWindow, (LPARAM)&list);
  return std::string(bEnded ? "the game has ended" : "the game runs") + ", its windows:\n" +
         (list.text.empty() ? "  (none)\n" : list.text);
}
#endif
