#ifndef KSOUNDFORMAT_H
#define KSOUNDFORMAT_H

#include <stdint.h>

// The PCM format a sound's voices play in: the fields of the device's wave
// format record, in its order.
struct KSoundPcmFormat {
  uint16_t wFormatTag;       // 1: integer PCM
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;  // block size x rate
  uint16_t nBlockAlign;      // channels x bits / 8
  uint16_t wBitsPerSample;
};

// Channels, rate and bits as the AIFF and CAF reader gives them.
struct KSoundSampleFormat {
  int32_t nChannels;
  int32_t nRate;
  int32_t nBits;
};

// Sample rates above this are taken for damage.
const uint32_t K_SOUND_MAX_RATE = 1000000;

// True when the device can play integer PCM of this shape: at least one
// channel, a rate of 1 Hz to K_SOUND_MAX_RATE, 8, 16, 24 or 32 bits, and a
// block and byte rate that fit their fields. Otherwise logs why, the line
// starting with the reader's name ("WAV", "AIFF"...), and returns false.
bool checkSoundFormat(const char *lpszReader, int64_t nChannels, int64_t nRate, int64_t nBits);
// The same for a rate read as a floating-point number, before it is truncated.
bool checkSoundRate(const char *lpszReader, double fRate);

// Fills the record for integer PCM of a shape checkSoundFormat accepted.
void setPcmFormat(KSoundPcmFormat *lpFormat, int32_t nChannels, int32_t nRate, int32_t nBits);
void setPcmFormat(KSoundPcmFormat *lpFormat, const KSoundSampleFormat &format);

#endif
