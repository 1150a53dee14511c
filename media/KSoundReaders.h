#ifndef KSOUNDREADERS_H
#define KSOUNDREADERS_H

// Helpers shared by the sound file readers.

#include <stdint.h>
#include <string.h>

#include "core/KByteOrder.h"

class KSoundPcmBuffer;

// One chunk of a RIFF (WAV) or IFF (AIFF) file: a 4-byte identifier, a 32-bit
// size (little-endian in RIFF, big-endian in IFF), the body, and a pad byte
// after a body of odd size.
struct KSoundChunk {
  const unsigned char *lpId;
  uint64_t nBodyAt;  // offset of the body in the file
  uint64_t nSize;    // body size as the header claims it: it may pass the file's end
};

inline bool isChunk(const KSoundChunk &chunk, const char *lpszId) { return memcmp(chunk.lpId, lpszId, 4) == 0; }

// Reads the chunk header at *lpPos when it lies whole below nLimit, and moves
// *lpPos to the next chunk.
inline bool nextIffChunk(const unsigned char *lpData, uint64_t nLimit, bool bBigEndian, uint64_t *lpPos,
                         KSoundChunk *lpChunk) {
  if (*lpPos + 8 > nLimit) return false;
  const unsigned char *p = lpData + *lpPos;
  lpChunk->lpId = p;
  lpChunk->nBodyAt = *lpPos + 8;
  lpChunk->nSize = bBigEndian ? readBE32(p + 4) : readLE32(p + 4);
  *lpPos = lpChunk->nBodyAt + lpChunk->nSize + (lpChunk->nSize & 1);
  return true;
}

// The audio of a CAF "ima4" data chunk: nBytes of packets of nFramesPerPacket
// frames, one packet per channel in turn. Appends 16-bit PCM; false after a
// log line.
bool decodeCafIma4(const unsigned char *lpAudio, uint64_t nBytes, uint32_t nChannels, uint32_t nFramesPerPacket,
                   KSoundPcmBuffer *lpPcm);

#endif
