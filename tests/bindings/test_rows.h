// Rows that only the tests, the fuzz target and the benchmark register:
// functions of every argument class, kind and dispatcher shape, and
// constants of every kind.
#ifndef BINDINGS_TEST_ROWS_H
#define BINDINGS_TEST_ROWS_H

#include <set>
#include <string>
#include <vector>

#include "bindings/KBindingModule.h"
#include "ui/KGame.h"

struct lua_State;

// Gives the module the test rows (once per process, before any state opens it).
void useTestRows();

// A state with the standard libraries and the module.
lua_State *openTestState();

// Runs a chunk under pcall: "ok" and its results joined by ", ", or the
// error message as raised.
std::string runLua(lua_State *L, const char *lpszChunk);

// A row as scripts reach it: the Lua expression of the function that runs
// it (for attributes and variables, their getter or setter).
struct ReachedRow {
  const KBindingRow *lpRow;
  std::string reach;
  bool bSet;
};
// Every row of the module's tables and of the test rows.
std::vector<ReachedRow> everyRow();
// The rows of the named classes that the fuzz and robustness runs leave
// out, each as "Class LuaName".
std::set<std::string> rowsKeptOutOfFuzz(const std::set<std::string> &classes);

// A game object for the KGame rows: no window of its own, and a missing file
// ends nothing.
class WindowlessGame : public KGame {
public:
  const char *getGameName() override { return "Bindings test"; }
  const char *getSafeGameName() override { return "BindingsTest"; }
  const char *getSafeDeveloperName() override { return "Orvane"; }
  const char *getGameVersion() override { return "1.0"; }
  KWindow *createGameWindow() override { return nullptr; }
  void run() override {}
  void destroyGameWindow(KWindow *lpKWindow) override;
  void abortOnFile(const char *lpszPath) override {}
};

// The bytes the packed constant KTEST_PACKED holds.
extern const float g_testPackedVector[3];

#endif
