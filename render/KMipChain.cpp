/*
 * Counts the levels of a mipmap chain and fills its first level in a new buffer handed to the
 * image.
 */
#include "render/KMipChain.h"

#include <string.h>

#include "core/KNewArray.h"

int32_t countMipLevels(int32_t nSize) {
  int32_t nLevels = 1;
  while (nSize > 64) {
    // Halving rounds up: 129 goes to 65, then 33, giving three levels.
    nSize = (nSize + 1) / 2;
    nLevels++;
  }
  return nLevels;
}

bool makeMipBase(const uint32_t *lpPixels, const uint32_t *lpMask, int32_t nWidth, int32_t nHeight, KImage *lpImage) {
  // Runs before the checks, so the old pixels go even when the call fails.
  lpImage->freePixels();
  if (!lpPixels || nWidth <= 0 || nHeight <= 0) return false;
  size_t nCount = (size_t)nWidth * (size_t)nHeight;
  uint32_t *lpBase = kNewArray<uint32_t>(nCount, "a mipmap chain");
  if (!lpBase) return false;
  if (lpMask) {
    for (size_t i = 0; i < nCount; i++) lpBase[i] = (lpPixels[i] & 0xffffff) | ((lpMask[i] >> 8) & 0xff) << 24;
  } else {
    memcpy(lpBase, lpPixels, nCount * sizeof(uint32_t));
  }
  lpImage->_lpPixels = lpBase;
  lpImage->_nWidth = nWidth;
  lpImage->_nHeight = nHeight;
  lpImage->_bHasAlpha = true;
  return true;
}
