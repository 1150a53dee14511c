/*
 * Plays sound through DirectSound: the mixer holds the device and the primary buffer, and each
 * voice wraps one secondary buffer. The device has to exist before the cooperative level is set or
 * the primary buffer created, and the primary buffer before its format is set or it is played, as
 * those steps use the pointers untested. DirectSound's HRESULTs go back to the caller cast to
 * int32_t, so a failure is a negative number.
 */
#include "media/win32/KSoundMixerDirectSound.h"

#include <string.h>

namespace {

// Software mixing, frequency, pan and volume control, global focus and an
// accurate play position.
const DWORD kVoiceFlags = DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME |
                          DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
// 0x8 + 0x20 + 0x40 + 0x80 gives 0xe8 for software mixing and the three controls; 0x8000 for
// global focus and 0x10000 for the position make 0x180e8.
static_assert(kVoiceFlags == 0x180e8, "the voice capabilities");
// Voices return DirectSound's codes untranslated, so callers can recognise a lost buffer only
// while both constants agree.
static_assert(DSERR_BUFFERLOST == K_SOUND_BUFFER_LOST, "a lost buffer keeps DirectSound's code");

// cbSize stays 0 from the initialiser: plain PCM has no extra format bytes.
WAVEFORMATEX waveFormat(const KSoundPcmFormat &format) {
  WAVEFORMATEX wave = {};
  wave.wFormatTag = format.wFormatTag;
  wave.nChannels = format.nChannels;
  wave.nSamplesPerSec = format.nSamplesPerSec;
  wave.nAvgBytesPerSec = format.nAvgBytesPerSec;
  wave.nBlockAlign = format.nBlockAlign;
  wave.wBitsPerSample = format.wBitsPerSample;
  return wave;
}

// Copies from lpBytes, then zeros, across one locked region.
void fillRegion(unsigned char *lpRegion, DWORD nRegion, const unsigned char **lpBytes, uint32_t *lpLeft) {
  // Both pointers advance, so a second call carries on where the first ended. With 6 bytes left
  // and regions of 5 and 3, the first takes 5 and the second takes 1 and zeros 2.
  const DWORD nCopy = nRegion < *lpLeft ? nRegion : *lpLeft;
  if (nCopy) memcpy(lpRegion, *lpBytes, nCopy);
  memset(lpRegion + nCopy, 0, nRegion - nCopy);
  *lpBytes += nCopy;
  *lpLeft -= nCopy;
}

}  // namespace

KSoundMixer *createSystemSoundMixer() { return new KSoundMixerDirectSound(); }

KSoundMixerDirectSound::KSoundMixerDirectSound() : _lpDevice(nullptr), _lpPrimary(nullptr) {}

KSoundMixerDirectSound::~KSoundMixerDirectSound() {
  // The primary buffer goes before the device that created it.
  releasePrimary();
  releaseDevice();
}

int32_t KSoundMixerDirectSound::createDevice() {
  // A second call keeps the device; creating another would overwrite the pointer and leak the
  // first.
  if (_lpDevice) return K_SOUND_OK;
  return (int32_t)DirectSoundCreate(nullptr, &_lpDevice, nullptr);
}

int32_t KSoundMixerDirectSound::setCooperativeLevel() {
  // There may be no foreground window, for instance while activation changes, yet DirectSound
  // needs a window handle. Priority level is what permits setPrimaryFormat.
  HWND hWnd = GetForegroundWindow();
  if (!hWnd) hWnd = GetDesktopWindow();
  return (int32_t)_lpDevice->SetCooperativeLevel(hWnd, DSSCL_PRIORITY);
}

// A primary buffer is described without size or format; both stay zero here and the format is set
// separately.
int32_t KSoundMixerDirectSound::createPrimary() {
  DSBUFFERDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  return (int32_t)_lpDevice->CreateSoundBuffer(&desc, &_lpPrimary, nullptr);
}

int32_t KSoundMixerDirectSound::setPrimaryFormat(const KSoundPcmFormat &format) {
  WAVEFORMATEX wave = waveFormat(format);
  return (int32_t)_lpPrimary->SetFormat(&wave);
}

// A primary buffer can only be played looping; it keeps the mixer running while no voice sounds.
int32_t KSoundMixerDirectSound::playPrimary() { return (int32_t)_lpPrimary->Play(0, 0, DSBPLAY_LOOPING); }

bool KSoundMixerDirectSound::releasePrimary() {
  if (!_lpPrimary) return false;
  _lpPrimary->Release();
  _lpPrimary = nullptr;
  return true;
}

bool KSoundMixerDirectSound::releaseDevice() {
  if (!_lpDevice) return false;
  _lpDevice->Release();
  _lpDevice = nullptr;
  return true;
}

// On success the caller owns the new voice; on failure it gets null and the error code.
int32_t KSoundMixerDirectSound::createVoice(const KSoundPcmFormat &format, uint32_t nBytes, KSoundVoice **lpVoice) {
  *lpVoice = nullptr;
  if (!_lpDevice) return K_SOUND_FAILED;
  WAVEFORMATEX wave = waveFormat(format);
  DSBUFFERDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = kVoiceFlags;
  desc.dwBufferBytes = nBytes;
  desc.lpwfxFormat = &wave;
  IDirectSoundBuffer *lpBuffer = nullptr;
  const HRESULT hr = _lpDevice->CreateSoundBuffer(&desc, &lpBuffer, nullptr);
  if (FAILED(hr)) return (int32_t)hr;
  *lpVoice = new KSoundVoiceDirectSound(lpBuffer);
  return K_SOUND_OK;
}

// The duplicate shares the original's sample memory, so a write to either changes both, while each
// plays at its own position. The voice passed in must be a DirectSound one, as the cast is
// unchecked.
int32_t KSoundMixerDirectSound::duplicateVoice(KSoundVoice *lpVoice, KSoundVoice **lpDuplicate) {
  *lpDuplicate = nullptr;
  if (!_lpDevice) return K_SOUND_FAILED;
  IDirectSoundBuffer *lpCopy = nullptr;
  const HRESULT hr =
      _lpDevice->DuplicateSoundBuffer(static_cast<KSoundVoiceDirectSound *>(lpVoice)->getBuffer(), &lpCopy);
  if (FAILED(hr)) return (int32_t)hr;
  *lpDuplicate = new KSoundVoiceDirectSound(lpCopy);
  return K_SOUND_OK;
}

KSoundVoiceDirectSound::~KSoundVoiceDirectSound() {
  _lpBuffer->Stop();
  _lpBuffer->Release();
}

int32_t KSoundVoiceDirectSound::write(uint32_t nOffset, const unsigned char *lpBytes, uint32_t nBytes,
                                      uint32_t nZeros) {
  void *lpRegion1 = nullptr, *lpRegion2 = nullptr;
  DWORD nRegion1 = 0, nRegion2 = 0;
  // A lock running past the buffer's end wraps into a second region: 200 bytes at offset 900 of a
  // 1000-byte buffer give 100 and 100. Without a wrap the second pointer is null.
  const HRESULT hr =
      _lpBuffer->Lock(nOffset, nBytes + nZeros, &lpRegion1, &nRegion1, &lpRegion2, &nRegion2, 0);
  if (FAILED(hr)) return (int32_t)hr;
  uint32_t nLeft = nBytes;
  fillRegion(static_cast<unsigned char *>(lpRegion1), nRegion1, &lpBytes, &nLeft);
  if (lpRegion2) fillRegion(static_cast<unsigned char *>(lpRegion2), nRegion2, &lpBytes, &nLeft);
  return (int32_t)_lpBuffer->Unlock(lpRegion1, nRegion1, lpRegion2, nRegion2);
}

// Starts from the current position, which stop leaves where it was; replaying from the start needs
// setPosition(0) first.
int32_t KSoundVoiceDirectSound::play(bool bLoop) {
  return (int32_t)_lpBuffer->Play(0, 0, bLoop ? DSBPLAY_LOOPING : 0);
}

int32_t KSoundVoiceDirectSound::stop() { return (int32_t)_lpBuffer->Stop(); }

int32_t KSoundVoiceDirectSound::setPosition(uint32_t nPosition) {
  return (int32_t)_lpBuffer->SetCurrentPosition(nPosition);
}

// A failure also stores 0, so only the result tells it from a voice at its start.
int32_t KSoundVoiceDirectSound::getPosition(uint32_t *lpPosition) {
  DWORD nPlay = 0;
  const HRESULT hr = _lpBuffer->GetCurrentPosition(&nPlay, nullptr);
  *lpPosition = SUCCEEDED(hr) ? (uint32_t)nPlay : 0;
  return (int32_t)hr;
}

int32_t KSoundVoiceDirectSound::getStatus(uint32_t *lpStatus) {
  DWORD nStatus = 0;
  const HRESULT hr = _lpBuffer->GetStatus(&nStatus);
  *lpStatus = SUCCEEDED(hr) ? (uint32_t)nStatus : 0;
  return (int32_t)hr;
}

int32_t KSoundVoiceDirectSound::getVolume(int32_t *lpVolume) {
  LONG nVolume = 0;
  const HRESULT hr = _lpBuffer->GetVolume(&nVolume);
  *lpVolume = SUCCEEDED(hr) ? (int32_t)nVolume : 0;
  return (int32_t)hr;
}

int32_t KSoundVoiceDirectSound::setVolume(int32_t nVolume) { return (int32_t)_lpBuffer->SetVolume(nVolume); }

int32_t KSoundVoiceDirectSound::setPan(int32_t nPan) { return (int32_t)_lpBuffer->SetPan(nPan); }

int32_t KSoundVoiceDirectSound::setFrequency(uint32_t nFrequency) {
  return (int32_t)_lpBuffer->SetFrequency(nFrequency);
}
