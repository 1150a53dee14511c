#ifndef KCHARACTERSETHOOK_H
#define KCHARACTERSETHOOK_H

#include <stdint.h>

// Reading a string table hands every text of it to the TrueType fonts, which
// rebuild their character set from them. The fonts fill this hook; without
// them, tables are read all the same.
typedef bool (*KCharacterSetHook)(int32_t nCount, const char *const *lpTexts, int32_t nEncoding);

void setCharacterSetHook(KCharacterSetHook lpHook);
// Calls the hook when one is set; true when there is none.
bool callCharacterSetHook(int32_t nCount, const char *const *lpTexts, int32_t nEncoding);

#endif
