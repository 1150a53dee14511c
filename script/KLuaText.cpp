/*
 * Handles text in plain char buffers for the script host: bounded copies and replacements, path
 * comparison, the quoting of a value into a Lua command, and error values as text. The functions
 * share no state, and the caller provides the buffers. Only errorText touches a Lua stack, where
 * it may leave a string.
 */
#include "script/KLuaText.h"

#include <string.h>

#include "core/KAsciiText.h"
#include "core/KStringUtil.h"
#include "lauxlib.h"
#include "lua.h"

void KLuaText::copy(char *lpszDst, const char *lpszSrc, size_t nSize) { kCopyText(lpszDst, nSize, lpszSrc); }

void KLuaText::replace(char *lpszText, char cFrom, char cTo) {
  for (; *lpszText; lpszText++) {
    if (*lpszText == cFrom) *lpszText = cTo;
  }
}

bool KLuaText::formatCommand(char *lpszBuffer, size_t nSize, const char *lpszBefore, const char *lpszValue,
                             const char *lpszAfter) {
  size_t n = 0;
  auto put = [&](const char *lpszText, size_t nLength) {
    // Keeps one byte for the terminator: a buffer of 8 takes at most 7 characters.
    if (n + nLength >= nSize) return false;
    memcpy(lpszBuffer + n, lpszText, nLength);
    n += nLength;
    return true;
  };
  bool bFits = put(lpszBefore, strlen(lpszBefore)) && put("\"", 1);
  for (const char *p = lpszValue; bFits && *p; p++) {
    // A line feed stays a real one behind a backslash, which Lua reads as a line break inside the
    // string. The value a"b comes out as "a\"b".
    if (*p == '"' || *p == '\\' || *p == '\n') {
      char escaped[2] = {'\\', *p};
      bFits = put(escaped, 2);
    } else if (*p == '\r') {
      bFits = put("\\r", 2);
    } else {
      bFits = put(p, 1);
    }
  }
  bFits = bFits && put("\"", 1) && put(lpszAfter, strlen(lpszAfter));
  // A command that does not fit becomes empty rather than cut short; a buffer of size 0 is not
  // written at all.
  if (nSize) lpszBuffer[bFits ? n : 0] = 0;
  return bFits;
}

bool KLuaText::holdsLetters(const char *lpszText, int32_t nCount) {
  if (!lpszText) return false;
  for (int32_t i = 0; i < nCount; i++) {
    if (!lpszText[i]) return false;
  }
  return true;
}

bool KLuaText::beginsWithFolder(const char *lpszPath, const char *lpszFolder) {
  // When the path ends first, its terminator differs from the folder's letter, so the loop stops
  // before reading past it.
  for (; *lpszFolder; lpszPath++, lpszFolder++) {
    char a = *lpszPath == '\\' ? '/' : *lpszPath;
    char b = *lpszFolder == '\\' ? '/' : *lpszFolder;
    if (kAsciiLower(a) != kAsciiLower(b)) return false;
  }
  return true;
}

const char *KLuaText::errorText(lua_State *L, int nIndex) {
  const char *lpszText = lua_tostring(L, nIndex);
  if (lpszText) return lpszText;
  // This leaves one more string on the stack, and the text lives only as long as that string.
  // Callers use it first and reset the top afterwards.
  return lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, nIndex));
}
