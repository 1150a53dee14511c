#ifndef KSOUNDBASE_H
#define KSOUNDBASE_H

#include <stdint.h>

#include "core/KObjectBase.h"

// A stream's producer: writes up to nBytes of PCM into lpBuffer and returns
// how many it wrote, 0 at the end of its data, or a negative value on failure.
typedef int32_t (*KSoundFillCallback)(void *lpUser, void *lpBuffer, int32_t nBytes);
// Puts a stream's producer back to its start.
typedef void (*KSoundRewindCallback)(void *lpUser);

// The abstract sound, made by KQEL::createKSound. Slots in this order.
class KSoundBase : public KObjectHashableLong {
public:
  ~KSoundBase() override {}
  // Loads a whole sound file as a sample of 0..16 voices; volume 0..100.
  virtual bool loadSample(const char *lpszPath, int32_t nVolume, bool bLoop, int16_t nVoices) = 0;
  // (Re)starts the stream from its beginning.
  virtual void playStream(bool bLoop) = 0;
  // Stops the stream.
  virtual void stopStream() = 0;
  // Makes the sound a stream of that PCM format fed by lpFill, with halves of nHalfBytes.
  virtual bool createCustomStream(int32_t nChannels, int32_t nBits, int32_t nRate, KSoundRewindCallback lpRewind,
                                  KSoundFillCallback lpFill, void *lpUser, int32_t nHalfBytes) = 0;
  // Pauses (true) or resumes (false) a sample or a stream.
  virtual void pause(bool bPause) = 0;
};

#endif
