/*
 * Keeps one process-wide hook; setting replaces the earlier one, and setting null goes back to
 * answering true.
 */
#include "text/KCharacterSetHook.h"

static KCharacterSetHook g_lpCharacterSetHook = nullptr;

void setCharacterSetHook(KCharacterSetHook lpHook) { g_lpCharacterSetHook = lpHook; }

bool callCharacterSetHook(int32_t nCount, const char *const *lpTexts, int32_t nEncoding) {
  return g_lpCharacterSetHook ? g_lpCharacterSetHook(nCount, lpTexts, nEncoding) : true;
}
