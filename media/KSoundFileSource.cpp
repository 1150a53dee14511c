#include "media/KSoundFileSource.h"

#include <stdlib.h>
#include <vorbis/vorbisfile.h>

KSoundFileSource::KSoundFileSource()
    : _lpKeptData(nullptr),
      _nKeptSize(0),
      _nReadPos(0),
      _nHalfBufferSize(0x8000),
      _lpDecoder(static_cast<OggVorbis_File *>(calloc(1, sizeof(OggVorbis_File)))) {}

KSoundFileSource::~KSoundFileSource() {
  // A closed decoder is all zeros, which ov_clear leaves alone.
  if (_lpDecoder) ov_clear(_lpDecoder);
  free(_lpDecoder);
}
