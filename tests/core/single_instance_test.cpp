#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "core/KQEL.h"

namespace {

// Starts this test program again with one argument and returns its exit code,
// pumping this thread's messages meanwhile: the child may restore our window.
DWORD runChild(const std::wstring &argument) {
  wchar_t szExe[MAX_PATH];
  GetModuleFileNameW(nullptr, szExe, MAX_PATH);
  std::wstring commandLine = L"\"" + std::wstring(szExe) + L"\" " + argument;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(szExe, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    ADD_FAILURE() << "the child did not start, error " << GetLastError();
    return 0xffffffff;
  }
  DWORD nWait;
  for (;;) {
    nWait = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 30000, QS_ALLINPUT);
    if (nWait != WAIT_OBJECT_0 + 1) break;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  // Which way the wait ended tells a child that never finished from one that
  // ended with a code of its own.
  if (nWait != WAIT_OBJECT_0) ADD_FAILURE() << "waiting for the child ended with " << nWait << ", error " << GetLastError();
  DWORD nCode = 0xffffffff;
  if (!GetExitCodeProcess(process.hProcess, &nCode)) ADD_FAILURE() << "no exit code, error " << GetLastError();
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return nCode;
}

void pumpMessages() {
  MSG msg;
  for (int i = 0; i < 20; i++) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(5);
  }
}

TEST(SingleInstance, ClassNameIsTheDefaultUntilTheCheckRuns) {
  EXPECT_EQ(runChild(L"--class-name-child"), 1u);
  KQEL::checkGameInstance("abc");
  EXPECT_STREQ(KQEL::getWindowClassName(), L"__vaxel_wclass_abc__");
}

TEST(SingleInstance, SecondProcessFindsTheFirstAndRestoresIt) {
  std::string name = "orvane-test-" + std::to_string(GetCurrentProcessId());
  EXPECT_FALSE(KQEL::checkGameInstance(name.c_str()));  // nobody else yet
  std::wstring className = L"__vaxel_wclass_" + std::wstring(name.begin(), name.end()) + L"__";
  ASSERT_EQ(std::wstring(KQEL::getWindowClassName()), className);

  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = KQEL::getWindowClassName();
  ASSERT_NE(RegisterClassW(&windowClass), 0);
  HWND hWnd = CreateWindowW(windowClass.lpszClassName, L"first instance", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150,
                            nullptr, nullptr, windowClass.hInstance, nullptr);
  ASSERT_NE(hWnd, nullptr);
  ShowWindow(hWnd, SW_SHOWMINIMIZED);
  pumpMessages();
  ASSERT_TRUE(IsIconic(hWnd));

  std::wstring wideName(name.begin(), name.end());
  EXPECT_EQ(runChild(L"--instance-child=" + wideName), 1u);
  pumpMessages();
  EXPECT_FALSE(IsIconic(hWnd));  // the second instance restored it

  EXPECT_EQ(runChild(L"--instance-child=" + wideName + L"-other"), 0u);

  DestroyWindow(hWnd);
  UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
  EXPECT_EQ(runChild(L"--instance-child=" + wideName), 0u);
}

// The instance name is UTF-8 like every engine text.
TEST(SingleInstanceName, ClassNameIsTheNameInUtf16) {
  EXPECT_FALSE(KQEL::checkGameInstance("\xC3\xA9t\xC3\xA9 \xE6\x97\xA5"));  // "été 日"
  EXPECT_STREQ(KQEL::getWindowClassName(), L"__vaxel_wclass_\u00e9t\u00e9 \u65e5__");
}

}  // namespace
