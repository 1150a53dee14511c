#ifndef KSOUNDMIXER_H
#define KSOUNDMIXER_H

#include <stdint.h>

#include "media/KSoundFormat.h"

// Results of the mixing layer: 0 is success, anything else the device's own
// error code (logged in hexadecimal). A lost buffer has a code of its own.
const int32_t K_SOUND_OK = 0;
const int32_t K_SOUND_BUFFER_LOST = (int32_t)0x88780096;
const int32_t K_SOUND_FAILED = (int32_t)0x80004005;

// Status bits of a voice, as the device reports them.
const uint32_t K_SOUND_STATUS_PLAYING = 0x01;
const uint32_t K_SOUND_STATUS_LOOPING = 0x04;
// Playing, looping, or placed in hardware or software: the voice is busy.
const uint32_t K_SOUND_STATUS_BUSY = 0x1d;

// The extremes of volume and pan, in hundredths of a decibel.
const int32_t K_SOUND_SILENT = -10000;
const int32_t K_SOUND_PAN_RIGHT = 10000;

// One buffer of PCM that plays on the device: a sample's voice or a stream's
// looping two-half buffer. Deleting it stops and releases it.
class KSoundVoice {
public:
  virtual ~KSoundVoice() {}
  // Copies nBytes at nOffset, then writes nZeros bytes of silence after them.
  virtual int32_t write(uint32_t nOffset, const unsigned char *lpBytes, uint32_t nBytes, uint32_t nZeros) = 0;
  // Plays from the current position, once or looping.
  virtual int32_t play(bool bLoop) = 0;
  virtual int32_t stop() = 0;
  // Play position in bytes from the start of the buffer.
  virtual int32_t setPosition(uint32_t nPosition) = 0;
  virtual int32_t getPosition(uint32_t *lpPosition) = 0;
  // K_SOUND_STATUS_* bits.
  virtual int32_t getStatus(uint32_t *lpStatus) = 0;
  // Attenuation, K_SOUND_SILENT..0.
  virtual int32_t getVolume(int32_t *lpVolume) = 0;
  virtual int32_t setVolume(int32_t nVolume) = 0;
  // -K_SOUND_PAN_RIGHT (left only)..K_SOUND_PAN_RIGHT (right only).
  virtual int32_t setPan(int32_t nPan) = 0;
  // Playback rate in hertz.
  virtual int32_t setFrequency(uint32_t nFrequency) = 0;
};

// The platform's mixing device: one device with a looping primary output,
// and any number of voices playing in the background.
class KSoundMixer {
public:
  virtual ~KSoundMixer() {}
  // Opens the default device.
  virtual int32_t createDevice() = 0;
  // Priority access for the foreground window, or the desktop when none.
  virtual int32_t setCooperativeLevel() = 0;
  virtual int32_t createPrimary() = 0;
  virtual int32_t setPrimaryFormat(const KSoundPcmFormat &format) = 0;
  // Starts the primary output, looping.
  virtual int32_t playPrimary() = 0;
  // Each releases what it names; false when there was nothing to release.
  virtual bool releasePrimary() = 0;
  virtual bool releaseDevice() = 0;
  // A silent-to-be voice of nBytes in that format, with volume, pan and
  // frequency control, that keeps playing without the focus.
  virtual int32_t createVoice(const KSoundPcmFormat &format, uint32_t nBytes, KSoundVoice **lpVoice) = 0;
  // A second voice that shares the bytes of lpVoice.
  virtual int32_t duplicateVoice(KSoundVoice *lpVoice, KSoundVoice **lpDuplicate) = 0;
};

// The mixing layer of this platform: DirectSound on Windows, a silent
// scripted mixer elsewhere.
KSoundMixer *createSystemSoundMixer();

#endif
