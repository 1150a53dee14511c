/*
 * Gives the placeholder window its failing open and its empty adapter name.
 */
#include "render/KPlaceholders.h"

#include "core/KQEL.h"

KWindowPlaceholder::KWindowPlaceholder(bool bDepthBuffer, bool bStencilBuffer, const char *lpszPrefix)
    : KWindow(bDepthBuffer, bStencilBuffer), _lpszPrefix(lpszPrefix), _bQuit(false) {}

bool KWindowPlaceholder::createGameWindow(int32_t nWidth, int32_t nHeight, int32_t nDepth, bool bWindowed,
                                          const char *lpszTitle, int32_t nIgnored) {
  KQEL::logMessage("%sthis renderer is not available in this build, ERROR", _lpszPrefix);
  return false;
}

void KWindowPlaceholder::getAdapterName(char *lpszBuffer, int32_t nBufferSize) {
  // An empty string instead of an untouched buffer lets a caller print the name although there is
  // no adapter behind it.
  if (lpszBuffer && nBufferSize > 0) lpszBuffer[0] = 0;
}

