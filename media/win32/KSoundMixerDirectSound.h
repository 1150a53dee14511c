/*
 * Implements the KSoundMixer and KSoundVoice interfaces on DirectSound. One mixer holds the device
 * and primary buffer and hands out voices, each holding a secondary buffer; duplicateVoice reaches
 * the original's buffer through getBuffer.
 */
#ifndef KSOUNDMIXERDIRECTSOUND_H
#define KSOUNDMIXERDIRECTSOUND_H

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include "media/KSoundMixer.h"

// The mixing layer on DirectSound.
class KSoundMixerDirectSound : public KSoundMixer {
public:
  KSoundMixerDirectSound();
  ~KSoundMixerDirectSound() override;

  int32_t createDevice() override;
  int32_t setCooperativeLevel() override;
  int32_t createPrimary() override;
  int32_t setPrimaryFormat(const KSoundPcmFormat &format) override;
  int32_t playPrimary() override;
  bool releasePrimary() override;
  bool releaseDevice() override;
  int32_t createVoice(const KSoundPcmFormat &format, uint32_t nBytes, KSoundVoice **lpVoice) override;
  int32_t duplicateVoice(KSoundVoice *lpVoice, KSoundVoice **lpDuplicate) override;

private:
  // Null before createDevice succeeds and after releaseDevice; voices cannot be created while it
  // is null.
  IDirectSound *_lpDevice;
  IDirectSoundBuffer *_lpPrimary;
};

// One DirectSound secondary buffer.
class KSoundVoiceDirectSound : public KSoundVoice {
public:
  // Takes over the caller's reference without adding one. The buffer must not be null, as every
  // method, the destructor included, calls it untested.
  explicit KSoundVoiceDirectSound(IDirectSoundBuffer *lpBuffer) : _lpBuffer(lpBuffer) {}
  ~KSoundVoiceDirectSound() override;

  int32_t write(uint32_t nOffset, const unsigned char *lpBytes, uint32_t nBytes, uint32_t nZeros) override;
  int32_t play(bool bLoop) override;
  int32_t stop() override;
  int32_t setPosition(uint32_t nPosition) override;
  int32_t getPosition(uint32_t *lpPosition) override;
  int32_t getStatus(uint32_t *lpStatus) override;
  int32_t getVolume(int32_t *lpVolume) override;
  int32_t setVolume(int32_t nVolume) override;
  int32_t setPan(int32_t nPan) override;
  int32_t setFrequency(uint32_t nFrequency) override;

  // The device's buffer, for code that reads it back.
  IDirectSoundBuffer *getBuffer() const { return _lpBuffer; }

private:
  // Released by the destructor, so a pointer from getBuffer is good only while the voice lives,
  // unless its user adds a reference.
  IDirectSoundBuffer *_lpBuffer;
};

#endif
