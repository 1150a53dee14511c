/*
 * Appends and copies C strings within fixed buffers, cutting what does not fit.
 */
#include "core/KStringUtil.h"

#include <string.h>

size_t strlcat(char *dst, const char *src, size_t size) {
  size_t nDst = 0;
  while (nDst < size && dst[nDst]) nDst++;
  size_t nSrc = strlen(src);
  // No terminator within size bytes: dst stays untouched, and the result, at least size, reads as
  // cut.
  if (nDst == size) return size + nSrc;

  size_t nCopy = nSrc;
  if (nCopy > size - nDst - 1) nCopy = size - nDst - 1;
  memcpy(dst + nDst, src, nCopy);
  dst[nDst + nCopy] = 0;
  return nDst + nSrc;
}

size_t kCopyText(char *dst, size_t size, const char *src, size_t nMax) {
  if (!size) return 0;
  size_t nCopy = 0;
  while (nCopy < nMax && nCopy < size - 1 && src[nCopy]) nCopy++;
  memmove(dst, src, nCopy);
  dst[nCopy] = 0;
  return nCopy;
}
