/*
 * Escapes the text byte by byte in one pass; bytes from 0x80 up go through unchanged, which keeps
 * UTF-8 characters whole.
 */
#include "player/CLuaLiteral.h"

#include <stdio.h>

std::string luaStringLiteral(const char *lpszText) {
  std::string literal = "\"";
  for (const unsigned char *p = (const unsigned char *)(lpszText ? lpszText : ""); *p; p++) {
    unsigned char c = *p;
    if (c == '"' || c == '\\') {
      literal += '\\';
      literal += (char)c;
    } else if (c == '\n') {
      literal += "\\n";
    } else if (c == '\r') {
      literal += "\\r";
    } else if (c == '\t') {
      literal += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      // Three digits always, so that a digit after it is not read into it.
      char szEscape[8];
      // Byte 1 followed by the digit 5 becomes \0015, which Lua reads as \001 and then 5.
      snprintf(szEscape, sizeof(szEscape), "\\%03u", (unsigned)c);
      literal += szEscape;
    } else {
      literal += (char)c;
    }
  }
  literal += '"';
  return literal;
}
