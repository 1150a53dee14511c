/*
 * Guards and builds the format record of a sound. A reader's raw numbers go through the two checks
 * first, the floating-point rate before it is cast, and only accepted values may reach
 * setPcmFormat, which narrows them without testing.
 */
#include "media/KSoundFormat.h"

#include "core/KQEL.h"

bool checkSoundFormat(const char *lpszReader, int64_t nChannels, int64_t nRate, int64_t nBits) {
  const bool bBits = nBits == 8 || nBits == 16 || nBits == 24 || nBits == 32;
  const int64_t nBlock = nChannels * (nBits / 8);
  // For 2 channels of 16 bits at 44100 Hz the block is 4 bytes and the byte rate 176400. The
  // limits on block and rate are tested before their product, so it cannot overflow 64 bits.
  if (nChannels < 1 || nChannels > 0xFFFF || nRate < 1 || nRate > K_SOUND_MAX_RATE || !bBits ||
      nBlock > 0xFFFF || nBlock * nRate > 0xFFFFFFFFll) {
    KQEL::logMessage("%s: unsupported format (%lld channels, %lld samples/s, %lld bits/sample), "
                     "sound data cannot be read, WARNING",
                     lpszReader, (long long)nChannels, (long long)nRate, (long long)nBits);
    return false;
  }
  return true;
}

bool checkSoundRate(const char *lpszReader, double fRate) {
  // Written so that NaN fails too.
  if (!(fRate >= 1.0 && fRate <= K_SOUND_MAX_RATE)) {
    KQEL::logMessage("%s: unsupported sample rate %g, sound data cannot be read, WARNING", lpszReader, fRate);
    return false;
  }
  return true;
}

void setPcmFormat(KSoundPcmFormat *lpFormat, int32_t nChannels, int32_t nRate, int32_t nBits) {
  lpFormat->wFormatTag = 1;
  lpFormat->nChannels = (uint16_t)nChannels;
  lpFormat->nSamplesPerSec = (uint32_t)nRate;
  lpFormat->wBitsPerSample = (uint16_t)nBits;
  lpFormat->nBlockAlign = (uint16_t)(nChannels * (nBits / 8));
  // Reads back the block size, so that field must be set first.
  lpFormat->nAvgBytesPerSec = lpFormat->nBlockAlign * (uint32_t)nRate;
}

void setPcmFormat(KSoundPcmFormat *lpFormat, const KSoundSampleFormat &format) {
  setPcmFormat(lpFormat, format.nChannels, format.nRate, format.nBits);
}
