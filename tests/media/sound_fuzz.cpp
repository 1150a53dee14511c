// libFuzzer target for one sound reader; FUZZ_FILE_TYPE is its file type
// (0 WAV, 1 Ogg Vorbis, 2 AIFF or CAF).
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "media/KSound.h"

namespace {
volatile uint32_t g_nSink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  KSoundPcmBuffer pcm;
  KSoundPcmFormat format;
  bool bOk = false;
#if FUZZ_FILE_TYPE == 0
  bOk = KSound::parseWave(lpData, (uint32_t)nSize, &format, &pcm);
#elif FUZZ_FILE_TYPE == 1
  std::vector<unsigned char> kept(lpData, lpData + nSize);
  KSoundFileSource source;
  source._lpKeptData = kept.data();
  source._nKeptSize = (uint32_t)nSize;
  bOk = KSound::openOggVorbis(&source, &format) && KSound::decodeOggVorbis(&source, &pcm);
  if (bOk) KSound::closeOggVorbis(&source);
#else
  KSoundSampleFormat sample;
  bOk = KSound::parseAiffCaf(lpData, (uint32_t)nSize, &sample, &pcm);
  if (bOk) setPcmFormat(&format, sample);
#endif
  // Every decoded byte can be read.
  uint32_t nSum = bOk ? format.nChannels : 0;
  for (uint32_t i = 0; i < pcm._nUsed; i++) nSum += pcm._lpData[i];
  g_nSink = nSum;
  return 0;
}
