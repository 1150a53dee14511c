#ifndef KSOUNDFILESOURCE_H
#define KSOUNDFILESOURCE_H

#include <stdint.h>

struct OggVorbis_File;

// What the file readers need of a sound: the encoded file it keeps, the read
// position of the Ogg callbacks in it, the Ogg Vorbis decoder state, and the
// size of a stream's half buffer, which also sizes each Ogg decoding step.
class KSoundFileSource {
public:
  // Allocates the decoder state (null when memory runs out: Ogg files then fail).
  KSoundFileSource();
  // Closes the decoder when it is open and frees its state; the kept data is
  // the sound's to free.
  ~KSoundFileSource();
  KSoundFileSource(const KSoundFileSource &) = delete;
  KSoundFileSource &operator=(const KSoundFileSource &) = delete;

  unsigned char *_lpKeptData;  // the whole encoded file, or null
  uint32_t _nKeptSize;         // its bytes
  uint32_t _nReadPos;          // next byte the Ogg callbacks read
  int32_t _nHalfBufferSize;    // bytes per half of a stream buffer, 0x8000 at first
  OggVorbis_File *_lpDecoder;  // zeroed while closed
};

#endif
