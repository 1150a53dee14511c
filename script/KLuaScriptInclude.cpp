// The loader behind the script globals include and includeString.
#include <stdlib.h>
#include <string.h>

#include "core/KAsciiText.h"
#include "core/KMiscTools.h"
#include "core/KQEL.h"
#include "lauxlib.h"
#include "lua.h"
#include "resource/KResource.h"
#include "script/KLuaScript.h"
#include "script/KLuaText.h"

namespace {

enum ReadResult { READ_DONE, READ_NOT_FOUND, READ_FAILED };

// Reads the script at lpszName (with '\' separators) whole through the
// resource layer; a missing .lua file is looked for once more as the
// precompiled .lub, and lpszName then names that file. Kept apart from the Lua
// calls, which may jump past destructors.
ReadResult readScript(char *lpszName, unsigned char **lpData, size_t *lpSize) {
  for (int nTry = 0; nTry < 2; nTry++) {
    char szOpen[K_LUA_MAXPATH];
    KLuaText::copy(szOpen, lpszName, sizeof(szOpen));
    KLuaText::replace(szOpen, '\\', '/');
    KLuaText::copy(szOpen, KMiscTools::makeFilePath(szOpen), sizeof(szOpen));
    if (KResource::loadFile(szOpen, lpData, lpSize)) {
      if (*lpSize) return READ_DONE;
      delete[] *lpData;  // an empty script is a reading error
      return READ_FAILED;
    }
    KResourceFileInfo info;
    if (KResource::getFileInfo(szOpen, &info) && !info.bIsFolder) return READ_FAILED;

    size_t nLength = strlen(lpszName);
    if (nTry > 0 || nLength < 4 || !kAsciiEqualNoCase(lpszName + nLength - 4, ".lua")) break;
    lpszName[nLength - 1] = 'b';
  }
  return READ_NOT_FOUND;
}

// Chunk names leave out the data folder, so messages name data\scripts\x.lua.
const char *chunkName(const char *lpszName) {
  char szDataFolder[K_LUA_MAXPATH];
  KLuaText::copy(szDataFolder, KMiscTools::makeFilePath(""), sizeof(szDataFolder));
  size_t nLength = strlen(szDataFolder);
  if (strlen(lpszName) > nLength && KLuaText::beginsWithFolder(lpszName, szDataFolder)) return lpszName + nLength;
  return lpszName;
}

}  // namespace

bool KLuaScript::loadScriptFile(lua_State *L, const char *lpszPath) {
  char szName[K_LUA_MAXPATH];
  KLuaText::copy(szName, _szPrefix, sizeof(szName));
  size_t nPrefix = strlen(szName);
  if (nPrefix && szName[nPrefix - 1] != '/' && szName[nPrefix - 1] != '\\')
    KLuaText::copy(szName + nPrefix, "/", sizeof(szName) - nPrefix);
  nPrefix = strlen(szName);
  KLuaText::copy(szName + nPrefix, lpszPath, sizeof(szName) - nPrefix);
  KLuaText::replace(szName, '/', '\\');

  unsigned char *lpData = nullptr;
  size_t nSize = 0;
  ReadResult eResult = readScript(szName, &lpData, &nSize);
  if (eResult != READ_DONE) {
    char szPath[K_LUA_MAXPATH];
    KLuaText::copy(szPath, lpszPath, sizeof(szPath));
    if (eResult == READ_NOT_FOUND) {
      KQEL::logMessage("Lua: couldn't find '%s'", lpszPath);
      lua_pushfstring(L, "file not found: '%s'", szPath);
    } else {
      KQEL::logMessage("Lua: error reading '%s'", lpszPath);
      lua_pushfstring(L, "error reading: '%s'", szPath);
    }
    return false;
  }
  int nStatus = luaL_loadbuffer(L, reinterpret_cast<const char *>(lpData), nSize, chunkName(szName));
  delete[] lpData;
  return nStatus == 0;
}

int KLuaScript::include(lua_State *L) {
  const char *lpszPath = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  if (!loadScriptFile(L, lpszPath)) return lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

int KLuaScript::includeString(lua_State *L) {
  const char *lpszName = luaL_checkstring(L, 1);
  const char *lpszAddress = luaL_checkstring(L, 2);
  lua_settop(L, 2);
  // Only the text that loadString is handing over may be read: any other
  // number would make the host read arbitrary memory.
  uintptr_t nAddress = (uintptr_t)strtoull(lpszAddress, nullptr, 16);
  if (nAddress && nAddress != (uintptr_t)_lpszPendingText)
    return luaL_error(L, "includeString: no text was handed over at %s", lpszAddress);
  const char *lpszText = nAddress ? _lpszPendingText : "";

  char szName[K_LUA_MAXPATH];
  KLuaText::copy(szName, lpszName, sizeof(szName));
  KLuaText::replace(szName, '/', '\\');
  if (luaL_loadbuffer(L, lpszText, strlen(lpszText), chunkName(szName)) != 0) return lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - 2;
}
