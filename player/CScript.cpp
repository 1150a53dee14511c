#include "player/CScript.h"

#include <stdlib.h>

#include "core/KQEL.h"
#include "lua.h"
#include "ui/KGame.h"

CScriptModuleOpener CScript::_lpModuleOpener = nullptr;

// A call into the script: the game is busy and the script counted as running
// for as long as it lasts.
class CScriptRun {
public:
  explicit CScriptRun(CScript &script) : _busy(KGame::getGame()), _script(script) { _script._nRunning++; }
  ~CScriptRun() { _script._nRunning--; }
  CScriptRun(const CScriptRun &) = delete;
  CScriptRun &operator=(const CScriptRun &) = delete;

private:
  KGameBusy _busy;
  CScript &_script;
};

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
  {
    CScriptRun run(*this);
    closeState();
  }
  free(_lpBlob);
}

bool CScript::load(const char *lpszPath) {
  CScriptRun run(*this);
  return KLuaScript::load(lpszPath);
}

bool CScript::loadString(const char *lpszName, const char *lpszText) {
  CScriptRun run(*this);
  return KLuaScript::loadString(lpszName, lpszText);
}

bool CScript::execute(const char *lpszCommand, bool bSilent) {
  CScriptRun run(*this);
  return KLuaScript::execute(lpszCommand, bSilent);
}

double CScript::callRetN(const char *lpszFunction, const char *lpszArg) {
  CScriptRun run(*this);
  return KLuaScript::callRetN(lpszFunction, lpszArg);
}

const char *CScript::callRetS(const char *lpszFunction, const char *lpszArg) {
  CScriptRun run(*this);
  return KLuaScript::callRetS(lpszFunction, lpszArg);
}

bool CScript::callVar(const char *lpszFunction, int32_t nArgs, const char *lpszArgFormats, void *lpArgs[],
                      int32_t nResults, const char *lpszResultFormats, void *lpResults[]) {
  CScriptRun run(*this);
  return KLuaScript::callVar(lpszFunction, nArgs, lpszArgFormats, lpArgs, nResults, lpszResultFormats, lpResults);
}

void CScript::gc() {
  CScriptRun run(*this);
  KLuaScript::gc();
}

void CScript::saveTable(const char *lpszName, void *&lpData, size_t &nSize, bool *lpbHoldsCode) {
  CScriptRun run(*this);
  KLuaScript::saveTable(lpszName, lpData, nSize, lpbHoldsCode);
}

void CScript::restoreTable(const char *lpszName, const void *lpData, size_t nSize) {
  CScriptRun run(*this);
  KLuaScript::restoreTable(lpszName, lpData, nSize);
}

void CScript::restoreTableData(const char *lpszName, const void *lpData, size_t nSize, const char *lpszFrom) {
  // Nothing of the stream runs, but setting the global may run the globals' metamethods.
  CScriptRun run(*this);
  KLuaScript::restoreTableData(lpszName, lpData, nSize, lpszFrom);
}

void CScript::setModuleOpener(CScriptModuleOpener lpOpener) { _lpModuleOpener = lpOpener; }

void CScript::setBlob(void *lpData, size_t nSize) {
  free(_lpBlob);
  _lpBlob = lpData;
  _nBlobSize = lpData ? nSize : 0;
}

void CScript::saveSetTable(KLuaScript *lpScript, const char *lpszName, void *&lpData, size_t &nSize,
                           bool *lpbHoldsCode) {
  // A script without the table gets an empty snapshot, which restores
  // nothing, rather than one that would set the table to nil.
  lpData = nullptr;
  nSize = 0;
  if (lpbHoldsCode) *lpbHoldsCode = false;
  // The lookup may run the script's metamethods, the save its __persist functions.
  KGameBusy busy(KGame::getGame());
  if (lpScript && lpScript->hasGlobal(lpszName)) lpScript->saveTable(lpszName, lpData, nSize, lpbHoldsCode);
}

void CScript::snapshotTable(const char *lpszName) {
  void *lpData = nullptr;
  size_t nSize = 0;
  saveSetTable(this, lpszName, lpData, nSize);
  setBlob(lpData, nSize);
}
