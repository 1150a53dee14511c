/*
 * Imitates a sound device by keeping the bytes and settings of its voices in memory. A scriptable
 * call first takes a result from the queue for its kind; a failure is returned at once, and only
 * success goes on to check arguments and change state. Duplicates share one byte vector with their
 * original, so a write through one shows in the others. Voices lock the mixer's mutex and count
 * themselves in the mixer, so it must outlive them.
 */
#include "media/KSoundScriptedMixer.h"

#include <string.h>

#include <new>

// The mutex is recursive because methods that hold it call nextResult, which locks it again.
typedef std::lock_guard<std::recursive_mutex> Guard;

KSoundScriptedMixer::KSoundScriptedMixer() : _nVoices(0), _bDevice(false), _bPrimary(false) {}

KSoundScriptedMixer::~KSoundScriptedMixer() {}

// Results are used in the order they were added, after those already waiting. Two failures queued
// for PLAY make the next two plays fail and let the third succeed; a count of 0 or less adds
// nothing.
void KSoundScriptedMixer::failNext(Call eCall, int32_t nResult, int nTimes) {
  Guard guard(_mutex);
  for (int i = 0; i < nTimes; i++) _results[eCall].push_back(nResult);
}

int32_t KSoundScriptedMixer::nextResult(Call eCall) {
  Guard guard(_mutex);
  if (_results[eCall].empty()) return K_SOUND_OK;
  const int32_t nResult = _results[eCall].front();
  _results[eCall].pop_front();
  return nResult;
}

int KSoundScriptedMixer::getVoiceCount() {
  Guard guard(_mutex);
  return _nVoices;
}

bool KSoundScriptedMixer::hasDevice() {
  Guard guard(_mutex);
  return _bDevice;
}

bool KSoundScriptedMixer::hasPrimary() {
  Guard guard(_mutex);
  return _bPrimary;
}

int32_t KSoundScriptedMixer::createDevice() {
  const int32_t nResult = nextResult(CREATE_DEVICE);
  if (nResult == K_SOUND_OK) _bDevice = true;
  return nResult;
}

int32_t KSoundScriptedMixer::setCooperativeLevel() { return nextResult(COOPERATIVE_LEVEL); }

int32_t KSoundScriptedMixer::createPrimary() {
  const int32_t nResult = nextResult(CREATE_PRIMARY);
  if (nResult == K_SOUND_OK) _bPrimary = true;
  return nResult;
}

int32_t KSoundScriptedMixer::setPrimaryFormat(const KSoundPcmFormat &format) { return nextResult(PRIMARY_FORMAT); }

int32_t KSoundScriptedMixer::playPrimary() { return nextResult(PLAY_PRIMARY); }

// Tells whether there was a primary buffer to release, so a second call in a row returns false.
bool KSoundScriptedMixer::releasePrimary() {
  Guard guard(_mutex);
  const bool bHad = _bPrimary;
  _bPrimary = false;
  return bHad;
}

// Voices already made stay alive and counted; what the missing device prevents is createVoice.
bool KSoundScriptedMixer::releaseDevice() {
  Guard guard(_mutex);
  const bool bHad = _bDevice;
  _bDevice = false;
  return bHad;
}

int32_t KSoundScriptedMixer::createVoice(const KSoundPcmFormat &format, uint32_t nBytes, KSoundVoice **lpVoice) {
  Guard guard(_mutex);
  *lpVoice = nullptr;
  // Taken before the arguments are checked, so a call with bad arguments uses up a scripted result
  // too.
  const int32_t nResult = nextResult(CREATE_VOICE);
  if (nResult != K_SOUND_OK) return nResult;
  // Only whole frames are accepted: with 4-byte frames 1000 bytes pass and 1002 fail. The zero
  // test has to precede the remainder.
  if (!_bDevice || nBytes == 0 || format.nBlockAlign == 0 || nBytes % format.nBlockAlign != 0) return K_SOUND_FAILED;
  std::shared_ptr<std::vector<unsigned char>> lpBytes(new (std::nothrow) std::vector<unsigned char>());
  if (!lpBytes) return K_SOUND_FAILED;
  lpBytes->resize(nBytes, 0xA5);  // a new buffer holds noise until it is written
  *lpVoice = new KSoundScriptedVoice(this, format, lpBytes);
  return K_SOUND_OK;
}

int32_t KSoundScriptedMixer::duplicateVoice(KSoundVoice *lpVoice, KSoundVoice **lpDuplicate) {
  Guard guard(_mutex);
  *lpDuplicate = nullptr;
  const int32_t nResult = nextResult(DUPLICATE_VOICE);
  if (nResult != K_SOUND_OK) return nResult;
  // The cast is unchecked, so lpVoice must be a voice of this mixer's kind and not null.
  KSoundScriptedVoice *lpOriginal = static_cast<KSoundScriptedVoice *>(lpVoice);
  // Hands over the shared pointer, not a copy of the bytes, which then live until the last voice
  // using them is deleted. Position and play state start fresh; only volume, pan and frequency are
  // carried over.
  KSoundScriptedVoice *lpCopy = new KSoundScriptedVoice(this, lpOriginal->_format, lpOriginal->_lpBytes);
  lpCopy->_nVolume = lpOriginal->_nVolume;
  lpCopy->_nPan = lpOriginal->_nPan;
  lpCopy->_nFrequency = lpOriginal->_nFrequency;
  lpCopy->_bDuplicate = true;
  *lpDuplicate = lpCopy;
  return K_SOUND_OK;
}

KSoundScriptedVoice::KSoundScriptedVoice(KSoundScriptedMixer *lpMixer, const KSoundPcmFormat &format,
                                         std::shared_ptr<std::vector<unsigned char>> lpBytes)
    : _lpMixer(lpMixer),
      _format(format),
      _lpBytes(lpBytes),
      _nPosition(0),
      _bPlaying(false),
      _bLooping(false),
      _bDuplicate(false),
      _nVolume(0),
      _nPan(0),
      _nFrequency(format.nSamplesPerSec),
      _nFrequencyCalls(0) {
  // Takes no lock itself: createVoice and duplicateVoice hold it while they construct a voice.
  _lpMixer->_nVoices++;
}

KSoundScriptedVoice::~KSoundScriptedVoice() {
  Guard guard(_lpMixer->_mutex);
  _lpMixer->_nVoices--;
}

int32_t KSoundScriptedVoice::write(uint32_t nOffset, const unsigned char *lpBytes, uint32_t nBytes,
                                   uint32_t nZeros) {
  Guard guard(_lpMixer->_mutex);
  const int32_t nResult = _lpMixer->nextResult(KSoundScriptedMixer::WRITE);
  if (nResult != K_SOUND_OK) return nResult;
  std::vector<unsigned char> &bytes = *_lpBytes;
  // Testing the offset first keeps the subtraction from wrapping, and the 64-bit sum cannot
  // overflow. At offset 600 of 1000 bytes, 300 bytes and 100 zeros fit, but one more fails.
  if (nOffset > bytes.size() || (uint64_t)nBytes + nZeros > bytes.size() - nOffset) return K_SOUND_FAILED;
  // A write of zeros alone may pass a null pointer, which memcpy must not be given even for no
  // bytes.
  if (nBytes) memcpy(bytes.data() + nOffset, lpBytes, nBytes);
  memset(bytes.data() + nOffset + nBytes, 0, nZeros);
  return K_SOUND_OK;
}

int32_t KSoundScriptedVoice::play(bool bLoop) {
  Guard guard(_lpMixer->_mutex);
  const int32_t nResult = _lpMixer->nextResult(KSoundScriptedMixer::PLAY);
  // The wipe reaches each voice sharing these bytes, so the sound must be written again before it
  // can play correctly.
  if (nResult == K_SOUND_BUFFER_LOST) memset(_lpBytes->data(), 0x5A, _lpBytes->size());
  if (nResult != K_SOUND_OK) return nResult;
  _bPlaying = true;
  _bLooping = bLoop;
  return K_SOUND_OK;
}

// The position stays where it was, so a caller can stop first and then read where to resume.
int32_t KSoundScriptedVoice::stop() {
  Guard guard(_lpMixer->_mutex);
  _bPlaying = false;
  return K_SOUND_OK;
}

int32_t KSoundScriptedVoice::setPosition(uint32_t nPosition) {
  Guard guard(_lpMixer->_mutex);
  // A position equal to the size is accepted; only one beyond it fails.
  if (nPosition > _lpBytes->size()) return K_SOUND_FAILED;
  _nPosition = nPosition;
  return K_SOUND_OK;
}

int32_t KSoundScriptedVoice::getPosition(uint32_t *lpPosition) {
  Guard guard(_lpMixer->_mutex);
  *lpPosition = _nPosition;
  return K_SOUND_OK;
}

// Looping is reported only during play: a stopped voice gives 0 even though _bLooping keeps its
// last value.
int32_t KSoundScriptedVoice::getStatus(uint32_t *lpStatus) {
  Guard guard(_lpMixer->_mutex);
  *lpStatus = _bPlaying ? K_SOUND_STATUS_PLAYING | (_bLooping ? K_SOUND_STATUS_LOOPING : 0) : 0;
  return K_SOUND_OK;
}

int32_t KSoundScriptedVoice::getVolume(int32_t *lpVolume) {
  Guard guard(_lpMixer->_mutex);
  *lpVolume = _nVolume;
  return K_SOUND_OK;
}

int32_t KSoundScriptedVoice::setVolume(int32_t nVolume) {
  Guard guard(_lpMixer->_mutex);
  const int32_t nResult = _lpMixer->nextResult(KSoundScriptedMixer::SET_VOLUME);
  if (nResult != K_SOUND_OK) return nResult;
  // Volumes run from K_SOUND_SILENT up to 0. A value outside fails and leaves the old volume in
  // place.
  if (nVolume < K_SOUND_SILENT || nVolume > 0) return K_SOUND_FAILED;
  _nVolume = nVolume;
  return K_SOUND_OK;
}

int32_t KSoundScriptedVoice::setPan(int32_t nPan) {
  Guard guard(_lpMixer->_mutex);
  if (nPan < -K_SOUND_PAN_RIGHT || nPan > K_SOUND_PAN_RIGHT) return K_SOUND_FAILED;
  _nPan = nPan;
  return K_SOUND_OK;
}

int32_t KSoundScriptedVoice::setFrequency(uint32_t nFrequency) {
  Guard guard(_lpMixer->_mutex);
  // Counts each call, even one that repeats the current frequency.
  _nFrequencyCalls++;
  _nFrequency = nFrequency;
  return K_SOUND_OK;
}

// Returns a copy made under the lock, so later writes do not change what the caller holds.
std::vector<unsigned char> KSoundScriptedVoice::bytes() {
  Guard guard(_lpMixer->_mutex);
  return *_lpBytes;
}

// Unlike setPosition, it accepts any offset, even one past the end.
void KSoundScriptedVoice::moveTo(uint32_t nPosition) {
  Guard guard(_lpMixer->_mutex);
  _nPosition = nPosition;
}

// Rewinds to 0, where stop keeps the position.
void KSoundScriptedVoice::finish() {
  Guard guard(_lpMixer->_mutex);
  _bPlaying = false;
  _nPosition = 0;
}

bool KSoundScriptedVoice::isPlaying() {
  Guard guard(_lpMixer->_mutex);
  return _bPlaying;
}

bool KSoundScriptedVoice::isLooping() {
  Guard guard(_lpMixer->_mutex);
  return _bLooping;
}

int32_t KSoundScriptedVoice::getPan() {
  Guard guard(_lpMixer->_mutex);
  return _nPan;
}

uint32_t KSoundScriptedVoice::getFrequency() {
  Guard guard(_lpMixer->_mutex);
  return _nFrequency;
}

int KSoundScriptedVoice::getFrequencyCalls() {
  Guard guard(_lpMixer->_mutex);
  return _nFrequencyCalls;
}
