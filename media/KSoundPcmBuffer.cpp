/*
 * Keeps decoded PCM in one block that grows by realloc: append asks reserve for room, copies
 * behind the used bytes and shifts the count from spare to used, so _nUsed + _nSpare stays the
 * allocated size.
 */
#include "media/KSoundPcmBuffer.h"

#include <stdlib.h>
#include <string.h>

#include "core/KQEL.h"

bool KSoundPcmBuffer::reserve(uint64_t nBytes) {
  if (nBytes <= _nSpare) return true;
  // The subtraction cannot wrap, as _nUsed stays within the limit, while adding a huge nBytes
  // first could.
  if (nBytes > K_SOUND_MAX_PCM_BYTES - _nUsed) {
    KQEL::logMessage("Sound: decoded sound is larger than 0x%08X bytes, sound data cannot be read, WARNING",
                     K_SOUND_MAX_PCM_BYTES);
    return false;
  }
  // Doubling keeps appending a long sound linear in its length.
  uint64_t nAllocated = (uint64_t)_nUsed + _nSpare, nWanted = _nUsed + nBytes;
  // With 100 bytes used, none spare and 300 wanted, doubling gives only 200, so 400 are allocated.
  uint64_t nNew = nAllocated * 2 > nWanted ? nAllocated * 2 : nWanted;
  if (nNew > K_SOUND_MAX_PCM_BYTES) nNew = K_SOUND_MAX_PCM_BYTES;
  // A failed realloc leaves the old block alive, so _lpData changes only after the check.
  unsigned char *lpNew = static_cast<unsigned char *>(realloc(_lpData, (size_t)nNew));
  if (!lpNew) {
    KQEL::logMessage("Sound: out of memory for %u bytes of decoded sound, WARNING", (unsigned)nNew);
    return false;
  }
  _lpData = lpNew;
  _nSpare = (uint32_t)(nNew - _nUsed);
  return true;
}

bool KSoundPcmBuffer::append(const unsigned char *lpFirst, const unsigned char *lpEnd) {
  if (lpEnd <= lpFirst) return true;
  const uint64_t n = (uint64_t)(lpEnd - lpFirst);
  if (!reserve(n)) return false;
  memcpy(_lpData + _nUsed, lpFirst, (size_t)n);
  _nUsed += (uint32_t)n;
  _nSpare -= (uint32_t)n;
  return true;
}

void KSoundPcmBuffer::free() {
  ::free(_lpData);
  _lpData = nullptr;
  _nUsed = _nSpare = 0;
}
