// Streams: a producer callback feeds one looping device buffer of two halves;
// while one half plays, the sound thread refills the other.
#include <new>

#include "core/KQEL.h"
#include "media/KSound.h"
#include "media/KSoundLock.h"

bool KSound::createCustomStream(int32_t nChannels, int32_t nBits, int32_t nRate, KSoundRewindCallback lpRewind,
                                KSoundFillCallback lpFill, void *lpUser, int32_t nHalfBytes) {
  if (refusedInOwnFill("createCustomStream")) return false;
  freeSound();
  if (!lpFill || nHalfBytes <= 0) return false;
  if (nHalfBytes > (int32_t)(K_SOUND_MAX_PCM_BYTES / 2) || !checkSoundFormat("Sound", nChannels, nRate, nBits))
    return false;
  _source._nHalfBufferSize = nHalfBytes;
  _lpFill = lpFill;
  _lpRewind = lpRewind;
  _lpUser = lpUser;
  _nFileType = K_SOUND_FILE_OGG;
  setPcmFormat(&_format, nChannels, nRate, nBits);
  return prepareStream();
}

bool KSound::prepareStream() {
  const int32_t nHalf = _source._nHalfBufferSize;
  if (!_lpStreamBuffer) _lpStreamBuffer = new (std::nothrow) unsigned char[nHalf];
  if (_lpStreamBuffer) createSecondaryBuffer(2 * (uint32_t)nHalf, 0);
  if (!_lpVoices[0]) {
    delete[] _lpStreamBuffer;
    _lpStreamBuffer = nullptr;
    _bLoaded = false;
    return false;
  }
  _bLoaded = true;
  _nVoiceCount = 1;
  _bIsStream = true;
  return true;
}

namespace {

// Marks a sound as the one whose producer runs on this thread, for a scope.
class KSoundFillingScope {
public:
  KSoundFillingScope(const KSound **lpSlot, const KSound *lpSound) : _lpSlot(lpSlot), _lpOuter(*lpSlot) {
    *lpSlot = lpSound;
  }
  ~KSoundFillingScope() { *_lpSlot = _lpOuter; }

private:
  const KSound **_lpSlot;
  const KSound *_lpOuter;
};

}  // namespace

// A producer that deleted its sound is never called again, and its last
// call counts as failed, so nothing touches the sound's voice after it.
int32_t KSound::callFill(unsigned char *lpBuffer, int32_t nBytes) {
  if (_bDeleteRefused) return -1;
  KSoundFillingScope filling(&_lpFillingSound, this);
  const int32_t nResult = _lpFill(_lpUser, lpBuffer, nBytes);
  return _bDeleteRefused ? -1 : nResult;
}

void KSound::callRewind() {
  if (!_lpRewind || _bDeleteRefused) return;
  KSoundFillingScope filling(&_lpFillingSound, this);
  _lpRewind(_lpUser);
}

bool KSound::refusedInOwnFill(const char *lpszWhat) const {
  if (_lpFillingSound != this) return false;
  KQEL::logMessage("Sound: %s called from the sound's own fill callback, refused", lpszWhat);
  return true;
}

int32_t KSound::fillStreamHalf(int32_t nHalf) {
  if (!_lpStreamBuffer || !_lpVoices[0]) return -1;
  const int32_t nHalfBytes = _source._nHalfBufferSize;
  int32_t nGot = 0;
  while (nGot < nHalfBytes) {
    int32_t n = callFill(_lpStreamBuffer + nGot, nHalfBytes - nGot);
    if (n < 1 && _bStreamLoop) {
      // A looping producer starts again inside the same half: no gap.
      callRewind();
      n = callFill(_lpStreamBuffer + nGot, nHalfBytes - nGot);
    }
    if (n < 0) return -1;  // the half keeps what it held
    if (n == 0) break;
    // A producer cannot hand out more than it was asked for.
    nGot += n < nHalfBytes - nGot ? n : nHalfBytes - nGot;
  }
  const int32_t nResult = _lpVoices[0]->write((uint32_t)(nHalf * nHalfBytes), _lpStreamBuffer, (uint32_t)nGot,
                                              (uint32_t)(nHalfBytes - nGot));
  if (nResult != K_SOUND_OK) KQEL::logMessage("Sound: Lock (stream) returned 0x%X, FAILED", (unsigned)nResult);
  return nGot;
}

bool KSound::fillBothHalves(bool bLoop) {
  _bStreamLoop = bLoop;
  _nNextVoice = 0;
  _nEndHalf = -1;
  if (fillStreamHalf(0) <= 0) return false;
  const int32_t nSecond = fillStreamHalf(1);
  if (nSecond < 0) return false;
  // Data for one half at most: the stream ends when the silent half begins.
  if (nSecond == 0 && !bLoop) _nEndHalf = 1;
  return true;
}

int32_t KSound::startStreamVoice(uint32_t nPosition) {
  applyVoiceSettings(0, _nGlobalStreamVolume);
  _lpVoices[0]->setPosition(nPosition);
  return _lpVoices[0]->play(true);
}

void KSound::playStream(bool bLoop) {
  if (refusedInOwnFill("playStream")) return;
  {
    KSoundLockScope scope;
    if (_bPaused && !_bSuspended) return;  // a paused stream is resumed with pause(false)
    stopStream();
  }
  if (!_bLoaded || !_lpVoices[0]) return;
  // The stream is in no list the thread walks: the producer runs here,
  // on the caller's thread, without the lock.
  callRewind();
  if (!fillBothHalves(bLoop)) {
    _bStreamLoop = false;
    return;
  }
  int32_t nResult = startStreamVoice(0);
  if (nResult == K_SOUND_BUFFER_LOST) {
    KQEL::logMessage("Sound: buffer lost, re-creating for stream");
    // The first halves went with the lost buffer: fill the new one afresh.
    createSecondaryBuffer(2 * (uint32_t)_source._nHalfBufferSize, 0);
    nResult = K_SOUND_FAILED;
    if (_lpVoices[0]) {
      callRewind();
      if (fillBothHalves(bLoop)) nResult = startStreamVoice(0);
    }
    if (nResult != K_SOUND_OK) {
      KQEL::logMessage("Sound: Play returned 0x%X for stream, WARNING", (unsigned)nResult);
      _bStreamLoop = false;
      return;
    }
  } else if (nResult != K_SOUND_OK) {
    KQEL::logMessage("Sound: Play returned 0x%X for stream, WARNING", (unsigned)nResult);
  }
  KSoundLockScope scope;
  _idleList.remove(this);
  _playingList.addToTail(this);
  _bInPlayingList = true;
}

void KSound::moveToIdleList() {
  if (!_bInPlayingList) return;
  _playingList.remove(this);
  _idleList.addToTail(this);
  _bInPlayingList = false;
}

void KSound::stopStream() {
  // Also while suspended: a stream stopped then must not be resumed, nor stay listed.
  KSoundLockScope scope;
  moveToIdleList();
  if (_bIsStream && _bLoaded && _lpVoices[0]) _lpVoices[0]->stop();
  _nSavedPosition[0] = -1;
  _bPaused = false;
  _bSuspensionMark = false;
  _bStreamLoop = false;
  _nEndHalf = -1;
}

void KSound::refillStream() {
  if (!_lpVoices[0] || _bPaused) return;
  uint32_t nPosition = 0;
  _lpVoices[0]->getPosition(&nPosition);
  const int32_t nHalfBytes = _source._nHalfBufferSize;
  const int32_t nPlaying = nPosition >= (uint32_t)nHalfBytes ? 1 : 0;
  if (_nEndHalf >= 0) {
    // Every byte handed out has played once the silent half begins.
    if (nPlaying == _nEndHalf) stopStream();
    return;
  }
  int32_t nFilled = -1, nRead = 0;
  if (_nNextVoice == 0 && nPlaying == 1) {
    nFilled = 0;
    nRead = fillStreamHalf(0);
    _nNextVoice = 1;
  } else if (_nNextVoice == 1 && nPlaying == 0) {
    nFilled = 1;
    nRead = fillStreamHalf(1);
    _nNextVoice = 0;
  }
  if (nFilled < 0 || _bStreamLoop) return;
  if (nRead < 0)
    stopStream();
  else if (nRead == 0)
    _nEndHalf = nFilled;
}

void KSound::pauseStream(bool bPause) {
  KSoundLockScope scope;  // the sound thread clears the pause of a stream it ends
  if (!_bLoaded || _bSuspended || _bPaused == bPause) return;
  if (!_bInPlayingList || !_lpVoices[0]) return;
  if (bPause) {
    uint32_t nPosition = 0;
    _lpVoices[0]->stop();  // then read: the position it resumes from
    _lpVoices[0]->getPosition(&nPosition);
    _nSavedPosition[0] = (int32_t)nPosition;
    _bPaused = true;
    return;
  }
  applyVoiceSettings(0, _nGlobalStreamVolume);
  _lpVoices[0]->setPosition((uint32_t)(_nSavedPosition[0] < 0 ? 0 : _nSavedPosition[0]));
  int32_t nResult = _lpVoices[0]->play(true);
  if (nResult == K_SOUND_BUFFER_LOST) {
    KQEL::logMessage("Sound: buffer lost, re-creating for stream");
    // The halves went with the buffer: the new one gets the producer's next data.
    createSecondaryBuffer(2 * (uint32_t)_source._nHalfBufferSize, 0);
    _nSavedPosition[0] = 0;
    if (!_lpVoices[0] || !fillBothHalves(_bStreamLoop)) {
      // Nothing more to play: the stream has ended.
      stopStream();
      return;
    }
    nResult = startStreamVoice(0);
  }
  if (nResult != K_SOUND_OK) {
    KQEL::logMessage("Sound: Play returned 0x%X for stream, WARNING", (unsigned)nResult);
    return;
  }
  _bPaused = false;
  _nSavedPosition[0] = -1;
}
