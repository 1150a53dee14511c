#ifndef CSCRIPT_H
#define CSCRIPT_H

#include <stddef.h>

#include "script/KLuaScript.h"

// Opens a script module in a Lua state, as a library's luaopen function does.
typedef int (*CScriptModuleOpener)(lua_State *L);

// A game script: a Lua script with the module "engine" opened in it and a
// snapshot of its saved state. The module lives above the player, so the
// program entry hands its opener in (setModuleOpener) before any script is made.
class CScript : public KLuaScript {
public:
  CScript();
  // Closes the state, the game busy while its finalizers run, and frees the snapshot.
  ~CScript() override;

  // KLuaScript's, with the game busy while the script runs: whatever runs a
  // game script (an action, an element, a test, a load, the persistence's
  // calls of the script's functions, its finalizers), the script cannot
  // start a frame or an unload that would close its own state under it.
  bool load(const char *lpszPath) override;
  bool loadString(const char *lpszName, const char *lpszText) override;
  bool execute(const char *lpszCommand, bool bSilent = false) override;
  double callRetN(const char *lpszFunction, const char *lpszArg = "") override;
  const char *callRetS(const char *lpszFunction, const char *lpszArg = "") override;
  bool callVar(const char *lpszFunction, int32_t nArgs, const char *lpszArgFormats, void *lpArgs[],
               int32_t nResults, const char *lpszResultFormats, void *lpResults[]) override;
  void gc() override;
  void saveTable(const char *lpszName, void *&lpData, size_t &nSize, bool *lpbHoldsCode = nullptr) override;
  void restoreTable(const char *lpszName, const void *lpData, size_t nSize) override;
  void restoreTableData(const char *lpszName, const void *lpData, size_t nSize, const char *lpszFrom) override;

  // Replaces the snapshot with a copy of the table's current state (empty
  // when the global is nil or cannot be saved).
  void snapshotTable(const char *lpszName);
  // A new malloc'ed snapshot of the table (null and 0 when the global is nil
  // or the persistence refuses it, which it logs). lpbHoldsCode as saveTable's.
  static void saveSetTable(KLuaScript *lpScript, const char *lpszName, void *&lpData, size_t &nSize,
                           bool *lpbHoldsCode = nullptr);
  // Takes ownership of a malloc'ed snapshot, freeing the previous one.
  void setBlob(void *lpData, size_t nSize);

  // The opener every later script runs; null opens no module.
  static void setModuleOpener(CScriptModuleOpener lpOpener);

  // Whether a call into the script is under way (anywhere up the stack).
  bool isRunning() const { return _nRunning > 0; }

  void *_lpBlob;   // malloc'ed snapshot, or null
  size_t _nBlobSize;

private:
  friend class CScriptRun;
  int32_t _nRunning;  // calls into the script under way

  static CScriptModuleOpener _lpModuleOpener;
};

#endif
