// Test runner of the core tests. Some tests start this same program a second
// time to stand for another instance of the game.
#include <gtest/gtest.h>
#include <string.h>

#ifdef _WIN32
#include <wchar.h>

#include "core/KQEL.h"

// "--instance-child=NAME": exits 1 when another instance named NAME runs.
// "--class-name-child": exits 1 when the default class name is in use.
static int childMain(int argc, char **argv) {
  const char *lpszInstance = "--instance-child=";
  for (int i = 1; i < argc; i++) {
    if (!strncmp(argv[i], lpszInstance, strlen(lpszInstance)))
      return KQEL::checkGameInstance(argv[i] + strlen(lpszInstance)) ? 1 : 0;
    if (!strcmp(argv[i], "--class-name-child"))
      return wcscmp(KQEL::getWindowClassName(), L"__vaxel_default_wclass_") == 0 ? 1 : 0;
  }
  return -1;
}
#else
static int childMain(int, char **) { return -1; }
#endif

int main(int argc, char **argv) {
  int nChild = childMain(argc, argv);
  if (nChild >= 0) return nChild;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
