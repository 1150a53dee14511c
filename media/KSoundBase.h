#ifndef KSOUNDBASE_H
#define KSOUNDBASE_H

#include <stdint.h>

#include "core/KObjectBase.h"

// A stream's producer: writes up to nBytes of PCM into lpBuffer and returns
// how many it wrote, 0 at the end of its data, or a negative value on failure.
// It runs on the sound thread with the sound lock held (the first two calls
// of each playStream run on the caller's thread, without it), so it returns
// quickly, waits for no other thread, and takes only locks that nobody holds
// while calling into the sound system. It may stop its own stream, but it may
// not delete its sound, free, reload or restart it (each is refused with a
// log line), nor call KSound::cleanup. The rewind callback runs under the
// same rules.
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
