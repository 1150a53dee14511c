// A save killed at any moment: a child process saves a growing game state to
// one slot in a loop, the test kills it at a random moment, again and again,
// and each time the slot must hold one complete save.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "core/KSafeSave.h"
#include "player/CPlayer.h"
#include "player/CSaveFile.h"
#include "tests/support/test_files.h"

namespace {

const char *const kChildVariable = "ORVANE_SAVE_CHILD";

// One save of a game state with n global variables, through the safe save.
void saveWithVariables(CPlayer &player, const std::string &path, int n) {
  player.setGlobalVariable(("variable" + std::to_string(n)).c_str(), std::string(200 + n % 700, 'v').c_str());
  CSaveWriter writer;
  player.writeSaveFile(writer, nullptr, 0);
  kSaveFileSafely(path.c_str(), writer.data(), writer.size());
}

// Read whole, not byte by byte: the slot holds up to some hundred kilobytes,
// read in every round and by every child.
bool readSlot(const std::string &path, CSaveImage &image) {
  std::string bytes = readFile(path);
  return readSaveFile(reinterpret_cast<uint8_t *>(&bytes[0]), bytes.size(), image);
}

// Goes on from the state in the slot, so the saves grow from child to child.
[[noreturn]] void saveForever(const std::string &path) {
  CPlayer *lpPlayer = new CPlayer();
  CSaveImage image;
  readSlot(path, image);
  for (const CSavedVariable &variable : image.variables) lpPlayer->setGlobalVariable(variable.szName, variable.szValue);
  for (int n = (int)image.variables.size();; n++) saveWithVariables(*lpPlayer, path, n);
}

// The slot is named after the process, so two test runs on one machine never share it.
std::string slotPath() {
#ifdef _WIN32
  unsigned long nProcess = GetCurrentProcessId();
#else
  unsigned long nProcess = (unsigned long)getpid();
#endif
  std::string path = testing::TempDir() + "orvane_crash_slot_" + std::to_string(nProcess) + ".sav";
  for (char &c : path)
    if (c == '\\') c = '/';
  return path;
}

long long slotSize(const std::string &path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? (long long)status.st_size : -1;
}

void sleepMilliseconds(int nMilliseconds) {
#ifdef _WIN32
  Sleep((DWORD)nMilliseconds);
#else
  usleep((useconds_t)nMilliseconds * 1000);
#endif
}

// Every save holds one variable more than the one before, so the slot grows
// with each save. Waiting for that before the random delay puts each kill
// inside the saving loop however long a busy machine takes to start the child.
void waitForAnotherSave(const std::string &path, long long nSizeBefore) {
  for (int n = 0; n < 12000 && slotSize(path) <= nSizeBefore; n++) sleepMilliseconds(5);
}

#ifdef _WIN32
// This program again, running only the child test, with the slot in its environment.
void runChildFor(const std::string &path, int nMilliseconds) {
  long long nSizeBefore = slotSize(path);
  wchar_t szExe[MAX_PATH];
  GetModuleFileNameW(nullptr, szExe, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(szExe) + L"\" --gtest_filter=SaveCrashChild.*";
  std::vector<wchar_t> line(command.begin(), command.end());
  line.push_back(0);
  SetEnvironmentVariableA(kChildVariable, path.c_str());
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  BOOL bStarted = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
  DWORD nStartError = bStarted ? 0 : GetLastError();
  SetEnvironmentVariableA(kChildVariable, nullptr);
  ASSERT_TRUE(bStarted) << "starting the child failed, error " << nStartError;
  waitForAnotherSave(path, nSizeBefore);
  sleepMilliseconds(nMilliseconds);
  TerminateProcess(process.hProcess, 9);
  // The next round must not meet this child still writing the slot.
  DWORD nWait = WaitForSingleObject(process.hProcess, 60000);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  ASSERT_EQ(nWait, (DWORD)WAIT_OBJECT_0) << "the killed child did not end within 60 s";
}
const int kMinDelay = 0, kMaxDelay = 100;  // after the child's first save
#else
void runChildFor(const std::string &path, int nMilliseconds) {
  long long nSizeBefore = slotSize(path);
  pid_t nChild = fork();
  ASSERT_GE(nChild, 0);
  if (nChild == 0) saveForever(path);
  waitForAnotherSave(path, nSizeBefore);
  sleepMilliseconds(nMilliseconds);
  kill(nChild, SIGKILL);
  int nStatus = 0;
  waitpid(nChild, &nStatus, 0);
}
const int kMinDelay = 0, kMaxDelay = 30;  // after the child's first save
#endif

TEST(SaveCrashChild, SavesUntilKilled) {
  const char *lpszPath = getenv(kChildVariable);
  // Only a child started by the test below saves; anywhere else this passes.
  if (lpszPath) saveForever(lpszPath);
}

TEST(SaveCrash, AKilledSaveLeavesOneCompleteSave) {
  std::string path = slotPath();
  {
    CPlayer player;
    saveWithVariables(player, path, 0);
  }
  unsigned nSeed = std::random_device()();
  printf("crash test seed %u\n", nSeed);
  std::mt19937 random(nSeed);
  std::uniform_int_distribution<int> delay(kMinDelay, kMaxDelay);
  int32_t nMost = 0;
  for (int nRound = 0; nRound < 100; nRound++) {
    runChildFor(path, delay(random));
    CSaveImage image;
    ASSERT_TRUE(readSlot(path, image)) << "round " << nRound << ", seed " << nSeed;
    nMost = (int32_t)image.variables.size();
  }
  // The children did save: the slot holds more than the first state.
  EXPECT_GT(nMost, 1);
  printf("the last save held %d variables\n", (int)nMost);
  remove(path.c_str());
  remove((path + ".tmp").c_str());
}

}  // namespace
