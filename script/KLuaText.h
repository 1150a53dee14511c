#ifndef KLUATEXT_H
#define KLUATEXT_H

#include <stddef.h>
#include <stdint.h>

struct lua_State;

// Text helpers of the script host: bounded copies, the commands that load
// and loadString build, and error values as text.
class KLuaText {
public:
  // Copies at most nSize - 1 bytes and terminates; source and destination may overlap.
  static void copy(char *lpszDst, const char *lpszSrc, size_t nSize);
  // Replaces every cFrom by cTo, in place.
  static void replace(char *lpszText, char cFrom, char cTo);
  // Writes lpszBefore, lpszValue as a Lua string literal (quotes, backslashes
  // and line breaks escaped, as string.format's %q does), then lpszAfter. False, with an empty buffer, when the whole does not fit.
  static bool formatCommand(char *lpszBuffer, size_t nSize, const char *lpszBefore, const char *lpszValue,
                            const char *lpszAfter);
  // True when the text has at least nCount letters before its end.
  static bool holdsLetters(const char *lpszText, int32_t nCount);
  // True when the path begins with the folder, ignoring case and the kind of
  // separator.
  static bool beginsWithFolder(const char *lpszPath, const char *lpszFolder);
  // The error value at the index as text; a value that has none (a table,
  // say) is named by its type.
  static const char *errorText(lua_State *L, int nIndex);
};

#endif
