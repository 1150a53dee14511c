#ifndef CSCRIPT_H
#define CSCRIPT_H

#include <stddef.h>

#include <optional>

#include "script/KLuaScript.h"
#include "ui/KGame.h"

// Opens a script module in a Lua state, as a library's luaopen function does.
typedef int (*CScriptModuleOpener)(lua_State *L);

// A game script: a Lua script with the module "engine" opened in it and a
// snapshot of its saved state. The module lives above the player, so the
// program entry hands its opener in (setModuleOpener) before any script is made.
//
// Whatever enters the script's state (an action, an element, a test, a load,
// a lookup of its globals, the persistence, a collection, its close), the
// game is busy and the script running for as long as it lasts: the script
// cannot start a frame or an unload that would close its own state under it.
class CScript : public KLuaScript {
public:
  CScript();
  // Closes the state while enterState is still this class's, so that the game
  // is busy and the script running as its finalizers run; frees the snapshot.
  ~CScript() override;

  // Replaces the snapshot with a copy of the table's current state (empty
  // when the global is nil or cannot be saved).
  void snapshotTable(const char *lpszName);
  // A new malloc'ed snapshot of the table (null and 0 when the global is nil
  // or the persistence refuses it, which it logs). lpbHoldsCode, nMostBytes
  // and the result as saveTable's.
  static bool saveSetTable(KLuaScript *lpScript, const char *lpszName, void *&lpData, size_t &nSize,
                           bool *lpbHoldsCode = nullptr, size_t nMostBytes = SIZE_MAX);
  // Takes ownership of a malloc'ed snapshot, freeing the previous one.
  void setBlob(void *lpData, size_t nSize);

  // The opener every later script runs; null opens no module.
  static void setModuleOpener(CScriptModuleOpener lpOpener);

  // Whether a call into the script is under way (anywhere up the stack).
  bool isRunning() const { return _nRunning > 0; }

  void *_lpBlob;   // malloc'ed snapshot, or null
  size_t _nBlobSize;

protected:
  void enterState() override;
  void leaveState() override;

private:
  int32_t _nRunning;                // entries into the state under way
  std::optional<KGameBusy> _busy;   // held while any is

  static CScriptModuleOpener _lpModuleOpener;
};

#endif
