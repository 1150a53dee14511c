// Runner of the test programs that launch files and pages. A copy of such a
// program named show_probe.exe stands for what the system opens: it writes
// the show state it was started with beside itself (show_probe.txt) and ends.
#include "tests/support/show_probe.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <stdio.h>
#include <wchar.h>

#include "tests/support/test_files.h"

static bool isShowProbe() {
  wchar_t szSelf[MAX_PATH];
  DWORD nLength = GetModuleFileNameW(nullptr, szSelf, MAX_PATH);
  const wchar_t *lpszName = L"show_probe.exe";
  size_t nName = wcslen(lpszName);
  return nLength >= nName && _wcsicmp(szSelf + nLength - nName, lpszName) == 0;
}

static int showProbeMain() {
  STARTUPINFOW info;
  GetStartupInfoW(&info);
  int nShow = (info.dwFlags & STARTF_USESHOWWINDOW) ? info.wShowWindow : -1;
  wchar_t szPath[MAX_PATH], szPartial[MAX_PATH];
  DWORD nLength = GetModuleFileNameW(nullptr, szPath, MAX_PATH);
  wcscpy(szPath + nLength - 3, L"txt");
  wcscpy(szPartial, szPath);
  wcscpy(szPartial + nLength - 3, L"part");
  // Written aside and renamed: the waiting test sees the answer only once the
  // file is whole and closed, so that it can delete it before the next launch.
  FILE *lpFile = _wfopen(szPartial, L"wb");
  if (!lpFile) return 1;
  fprintf(lpFile, "%d", nShow);
  fclose(lpFile);
  return MoveFileExW(szPartial, szPath, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}

std::string makeShowProbe() {
  wchar_t szSelf[MAX_PATH];
  GetModuleFileNameW(nullptr, szSelf, MAX_PATH);
  std::string probe = workFile("show_probe.exe");
  std::wstring wideProbe(probe.begin(), probe.end());
  return CopyFileW(szSelf, wideProbe.c_str(), FALSE) ? probe : std::string();
}

std::string showStateOfLaunch(const std::function<void()> &launch) {
  std::string state = workFile("show_probe.txt");
  if (!DeleteFileA(state.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    ADD_FAILURE() << "cannot remove the last answer " << state << ": error " << GetLastError();
    return "";
  }
  launch();
  std::string text;
  for (int i = 0; i < 3000 && text.empty(); i++) {
    Sleep(10);
    text = readFile(state);
  }
  return text;
}

int main(int argc, char **argv) {
  if (isShowProbe()) return showProbeMain();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
