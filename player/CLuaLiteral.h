#ifndef CLUALITERAL_H
#define CLUALITERAL_H

#include <string>

// Outside text made into a Lua string literal, quotes included, for script
// lines the player builds: quotes, backslashes and control characters are
// escaped, so the text arrives as the same text and never as code. Null
// gives "".
std::string luaStringLiteral(const char *lpszText);

#endif
