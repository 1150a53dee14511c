#ifndef KSOUNDPCMBUFFER_H
#define KSOUNDPCMBUFFER_H

#include <stdint.h>

// The largest buffer the mixing device makes: no decoded sound may pass it.
const uint32_t K_SOUND_MAX_PCM_BYTES = 0x0FFFFFFF;

// Decoded PCM that the file readers append to, grown geometrically. The caller
// copies the bytes into the device and frees them.
class KSoundPcmBuffer {
public:
  KSoundPcmBuffer() : _lpData(nullptr), _nUsed(0), _nSpare(0) {}
  ~KSoundPcmBuffer() { free(); }
  KSoundPcmBuffer(const KSoundPcmBuffer &) = delete;
  KSoundPcmBuffer &operator=(const KSoundPcmBuffer &) = delete;

  // Copies the bytes from lpFirst up to lpEnd behind the used ones. False after
  // a log line, the buffer unchanged, when memory runs out or the buffer would
  // pass K_SOUND_MAX_PCM_BYTES.
  bool append(const unsigned char *lpFirst, const unsigned char *lpEnd);
  // Makes room for nBytes more without using them; fails as append does.
  bool reserve(uint64_t nBytes);
  // Frees the bytes; the buffer is empty again.
  void free();

  unsigned char *_lpData;  // malloc'd bytes, or null
  uint32_t _nUsed;         // bytes of PCM
  uint32_t _nSpare;        // allocated bytes after the used ones
};

#endif
