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
                  (IsWindowVisible(hWnd) ? " visible" : " hidden") + (GetDlgItem(hWnd, 1000) ? ", a text item" : "") +
                  "\n";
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
