#include "player/CScript.h"

#include <stdlib.h>

#include "core/KQEL.h"
#include "lua.h"
#include "ui/KGame.h"

CScriptModuleOpener CScript::_lpModuleOpener = nullptr;

CScript::CScript() : _lpBlob(nullptr), _nBlobSize(0), _nRunning(0) {
  if (_lpModuleOpener) {
    // Called as Lua calls a library's opener, so a failure is a logged error
    // rather than the end of the process.
    lua_State *L = getLua();
    lua_pushcfunction(L, _lpModuleOpener);
    lua_pushstring(L, "engine");
    if (lua_pcall(L, 1, 0, 0) != 0) {
      KQEL::logMessage("Lua ERROR: engine: %s", lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
      lua_pop(L, 1);
    }
  }
}

CScript::~CScript() {
  closeState();
  free(_lpBlob);
}

void CScript::enterState() {
  if (_nRunning++ == 0) _busy.emplace(KGame::getGame());
}

void CScript::leaveState() {
  if (_nRunning > 0 && --_nRunning == 0) _busy.reset();
}

void CScript::setModuleOpener(CScriptModuleOpener lpOpener) { _lpModuleOpener = lpOpener; }

void CScript::setBlob(void *lpData, size_t nSize) {
  free(_lpBlob);
  _lpBlob = lpData;
  _nBlobSize = lpData ? nSize : 0;
}

bool CScript::saveSetTable(KLuaScript *lpScript, const char *lpszName, void *&lpData, size_t &nSize, bool *lpbHoldsCode,
                           size_t nMostBytes) {
  // A script without the table gets an empty snapshot, which restores
  // nothing, rather than one that would set the table to nil.
  lpData = nullptr;
  nSize = 0;
  if (lpbHoldsCode) *lpbHoldsCode = false;
  return !lpScript || !lpScript->hasGlobal(lpszName) ||
         lpScript->saveTable(lpszName, lpData, nSize, lpbHoldsCode, nMostBytes);
}

void CScript::snapshotTable(const char *lpszName) {
  void *lpData = nullptr;
  size_t nSize = 0;
  saveSetTable(this, lpszName, lpData, nSize);
  setBlob(lpData, nSize);
}
