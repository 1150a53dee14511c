// Table snapshots through the persistence library.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "core/KGrowBuffer.h"
#include "core/KQEL.h"
#include "lua.h"
#include "script/KLuaScript.h"
#include "script/KLuaText.h"
#include "script/pluto.h"

namespace {

// The stream being written, growing as pieces come.
struct SaveJob {
  const char *lpszName;
  KGrowBuffer stream;
  bool bOutOfMemory;
  int nCode;  // values a data-only restore leaves out
  size_t nMostBytes;
  bool bTooLarge;
};

struct RestoreJob {
  const char *lpszName;
  const void *lpData;
  size_t nSize;
  bool bDelivered;
  bool bDataOnly;
  int nLeftOut;
};

// Both run under lua_cpcall: an error of the persistence library (something
// that cannot be persisted, a damaged stream, a __Perms that is not a table)
// comes back as a failed call instead of reaching the panic function.
int saveProtected(lua_State *L) {
  SaveJob *lpJob = static_cast<SaveJob *>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  lua_getglobal(L, "__Perms");
  lua_getglobal(L, lpJob->lpszName);
  pluto_persist_counted(L, KLuaScript::persistWriter, lpJob, &lpJob->nCode);
  return 0;
}

int restoreProtected(lua_State *L) {
  RestoreJob *lpJob = static_cast<RestoreJob *>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  lua_getglobal(L, "__Perms");
  if (lpJob->bDataOnly)
    pluto_unpersist_data(L, KLuaScript::persistReader, lpJob, &lpJob->nLeftOut);
  else
    pluto_unpersist(L, KLuaScript::persistReader, lpJob);
  lua_settop(L, 2);
  // A root that was all code leaves the table as it was.
  if (lpJob->nLeftOut > 0 && lua_isnil(L, 2)) return 0;
  lua_setglobal(L, lpJob->lpszName);
  return 0;
}

}  // namespace

int KLuaScript::persistWriter(lua_State *L, const void *lpData, size_t nSize, void *lpUser) {
  SaveJob *lpJob = static_cast<SaveJob *>(lpUser);
  if (lpJob->bOutOfMemory || lpJob->bTooLarge) return 1;
  if (!nSize) return 0;
  if (nSize > lpJob->nMostBytes - lpJob->stream.nSize) {
    lpJob->bTooLarge = true;
    return 1;
  }
  if (!lpJob->stream.append(lpData, nSize)) {
    lpJob->bOutOfMemory = true;
    return 1;
  }
  return 0;
}

const char *KLuaScript::persistReader(lua_State *L, void *lpUser, size_t *lpSize) {
  RestoreJob *lpJob = static_cast<RestoreJob *>(lpUser);
  if (lpJob->bDelivered) {
    *lpSize = 0;
    return nullptr;
  }
  lpJob->bDelivered = true;
  *lpSize = lpJob->nSize;
  return static_cast<const char *>(lpJob->lpData);
}

bool KLuaScript::saveTable(const char *lpszName, void *&lpData, size_t &nSize, bool *lpbHoldsCode, size_t nMostBytes) {
  lpData = nullptr;
  nSize = 0;
  if (lpbHoldsCode) *lpbHoldsCode = false;
  if (!_lpLua || !lpszName) return true;
  Entry entry(*this);
  SaveJob job = {lpszName, K_GROWBUFFER_EMPTY, false, 0, nMostBytes, false};
  int nBase = lua_gettop(_lpLua);
  int nStatus = lua_cpcall(_lpLua, saveProtected, &job);
  if (job.bTooLarge) {
    lua_settop(_lpLua, nBase);
    job.stream.release();
    return false;
  }
  if (nStatus != 0 || job.bOutOfMemory) {
    KQEL::logMessage("Lua ERROR: %s: cannot save the table '%s': %s", _szFileName, lpszName,
                     nStatus != 0 ? KLuaText::errorText(_lpLua, -1) : "not enough memory");
    lua_settop(_lpLua, nBase);
    job.stream.release();
    return true;
  }
  lpData = job.stream.lpData;
  nSize = job.stream.nSize;
  if (lpbHoldsCode) *lpbHoldsCode = job.nCode > 0;
  return true;
}

void KLuaScript::restoreTable(const char *lpszName, const void *lpData, size_t nSize) {
  rebuildTable(lpszName, lpData, nSize, false, nullptr);
}

void KLuaScript::restoreTableData(const char *lpszName, const void *lpData, size_t nSize, const char *lpszFrom) {
  rebuildTable(lpszName, lpData, nSize, true, lpszFrom);
}

void KLuaScript::rebuildTable(const char *lpszName, const void *lpData, size_t nSize, bool bDataOnly,
                              const char *lpszFrom) {
  if (!_lpLua || !lpszName || !lpData || !nSize) return;
  // Data only runs nothing of the stream, but setting the global may run the globals' metamethods.
  Entry entry(*this);
  RestoreJob job = {lpszName, lpData, nSize, false, bDataOnly, 0};
  int nBase = lua_gettop(_lpLua);
  if (lua_cpcall(_lpLua, restoreProtected, &job) != 0) {
    KQEL::logMessage("Lua ERROR: %s: cannot restore the table '%s': %s", _szFileName, lpszName,
                     KLuaText::errorText(_lpLua, -1));
    lua_settop(_lpLua, nBase);
    return;
  }
  if (job.nLeftOut > 0)
    KQEL::logMessage("Lua ERROR: %s: the table '%s' from %s holds code, which was left out", _szFileName, lpszName,
                     lpszFrom ? lpszFrom : "outside");
}
