/*
 * Moves and reports the read position of an open archive entry, without touching any data.
 */
#include "resource/KResourceEntryFile.h"

#include "resource/KResourceHelpers.h"

int32_t KResourceEntryFile::seek(int32_t nWhence, int32_t nOffset) {
  switch (nWhence) {
    // An absolute offset already fits 32 bits, so only the relative moves need a 64-bit sum and a
    // clamp.
    case 0: _nPosition = nOffset; break;
    case 1: _nPosition = resourceClampPosition((int64_t)_nPosition + nOffset); break;
    case 2: _nPosition = resourceClampPosition((int64_t)_nSize + nOffset); break;
    default: break;
  }
  return K_RES_OK;
}

int32_t KResourceEntryFile::tell(int32_t *lpPosition) {
  *lpPosition = _nPosition;
  return K_RES_OK;
}
