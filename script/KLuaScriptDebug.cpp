// The debugging globals: dump and the line trace.
#include <stdio.h>
#include <string.h>

#include "core/KQEL.h"
#include "lua.h"
#include "script/KLuaScript.h"

namespace {

const int kMaxIndent = 80;  // levels of 3 spaces
// Tables nested deeper than this, and tables that contain themselves, are
// written without their entries, so a dump ends in bounded time and stack.
const int kMaxTableDepth = 40;

// The tables being dumped, outermost first.
struct DumpPath {
  const void *lpTables[kMaxTableDepth];
  int nCount;
};

// Only the tables being dumped right now count, compared by address. A table that two siblings
// share is therefore written in full both times, while one that contains itself stops here.
bool isOnPath(const DumpPath *lpPath, const void *lpTable) {
  for (int i = 0; i < lpPath->nCount; i++) {
    if (lpPath->lpTables[i] == lpTable) return true;
  }
  return false;
}

// Writes the value on top of the stack and leaves the stack as it was. For a table it pushes each
// value in turn and calls itself, so the recursion finds its value on top too.
void dumpAt(lua_State *L, const char *lpszPrefix, int nLevel, DumpPath *lpPath) {
  char szIndent[kMaxIndent * 3 + 1];
  // Deeper levels all get 240 spaces, which with the terminator fills szIndent exactly.
  int nIndent = (nLevel < kMaxIndent ? nLevel : kMaxIndent) * 3;
  memset(szIndent, ' ', nIndent);
  szIndent[nIndent] = 0;

  // An empty stack, as when a script calls dump with no argument, ends in the default case and
  // logs "unknown".
  int nType = lua_gettop(L) > 0 ? lua_type(L, -1) : LUA_TNONE;
  switch (nType) {
    case LUA_TNIL:
      KQEL::logMessage("%s%snil", szIndent, lpszPrefix);
      return;
    case LUA_TBOOLEAN:
      KQEL::logMessage("%s%s%s", szIndent, lpszPrefix, lua_toboolean(L, -1) ? "true" : "false");
      return;
    case LUA_TNUMBER:
      KQEL::logMessage("%s%s%g", szIndent, lpszPrefix, (double)lua_tonumber(L, -1));
      return;
    case LUA_TSTRING:
      KQEL::logMessage("%s%s\"%s\"", szIndent, lpszPrefix, lua_tostring(L, -1));
      return;
    case LUA_TFUNCTION:
      KQEL::logMessage("%s%sfunction", szIndent, lpszPrefix);
      return;
    case LUA_TTABLE:
      break;
    default:
      KQEL::logMessage("%s%sunknown", szIndent, lpszPrefix);
      return;
  }

  KQEL::logMessage("%s%stable", szIndent, lpszPrefix);
  const void *lpTable = lua_topointer(L, -1);
  // The "table" line is already out, so a table refused here still shows, just without entries.
  // The stack room is for the key, the value and the key's copy.
  if (lpPath->nCount >= kMaxTableDepth || isOnPath(lpPath, lpTable) || !lua_checkstack(L, 4)) return;
  lpPath->lpTables[lpPath->nCount++] = lpTable;
  int nChildLevel = (nLevel < kMaxIndent ? nLevel : kMaxIndent) + 2;
  // An absolute index, because the table is no longer at -1 once keys and values are pushed.
  int nTable = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, nTable)) {
    char szPrefix[300] = "";
    int nKeyType = lua_type(L, -2);
    // Keys of other types leave the prefix empty, so such an entry shows its value alone.
    if (nKeyType == LUA_TSTRING || nKeyType == LUA_TNUMBER) {
      // A copy: converting the key itself would break the traversal.
      lua_pushvalue(L, -2);
      snprintf(szPrefix, sizeof(szPrefix), "[%s] = ", lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    dumpAt(L, szPrefix, nChildLevel, lpPath);
    // Drops the value but keeps the key, from which lua_next finds the following entry.
    lua_pop(L, 1);
  }
  // Off the path again, so that a later sibling may dump the same table.
  lpPath->nCount--;
}

}  // namespace

void KLuaScript::dumpValue(lua_State *L, const char *lpszPrefix, int nLevel) {
  DumpPath path;
  path.nCount = 0;
  dumpAt(L, lpszPrefix, nLevel, &path);
}

int KLuaScript::dump(lua_State *L) {
  dumpValue(L, "", 1);
  return 0;
}

int KLuaScript::traceOn(lua_State *L) {
  lua_sethook(L, traceHook, LUA_MASKLINE, 0);
  return 0;
}

int KLuaScript::traceOff(lua_State *L) {
  lua_sethook(L, nullptr, 0, 0);
  return 0;
}

void KLuaScript::traceHook(lua_State *L, lua_Debug *lpDebug) {
  if (!lua_getinfo(L, "Sln", lpDebug)) return;
  KQEL::logMessage("lua: %s:%d", lpDebug->source, lpDebug->currentline);
  // lua_getlocal pushes the value of each local it names; past the last one it returns null and
  // pushes nothing, so the break leaves nothing to pop.
  for (int nSlot = 1;; nSlot++) {
    const char *lpszName = lua_getlocal(L, lpDebug, nSlot);
    if (!lpszName) break;
    // Lua gives its internal slots, such as loop counters and temporaries, names that start with a
    // parenthesis.
    if (lpszName[0] != '(') {
      char szPrefix[260];
      // At most 254 letters of the name, so " = " and the terminator always fit: 254 + 3 + 1 =
      // 258.
      snprintf(szPrefix, sizeof(szPrefix), "%.254s = ", lpszName);
      dumpValue(L, szPrefix, 1);
    }
    lua_pop(L, 1);
  }
}
