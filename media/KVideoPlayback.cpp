// The presentation side of a video: the clock, the audio fill callback,
// readFrame, pause and resume, rewind and the seeks.
#include <chrono>
#include <string.h>
#include <thread>

#include "core/KSysLock.h"
#include "media/KSound.h"
#include "media/KVideo.h"
#include "media/KVideoDecoder.h"

namespace {

// How long a started or resumed audio stream may stay silent before the
// picture follows the wall clock instead.
const int32_t kAnchorWaitMillis = 500;

}  // namespace

// The duration in whole milliseconds; 0 when it does not fit (a damaged
// file's frame times can be anything).
uint32_t KVideo::loopMillis() {
  const double fMillis = _fDuration * 1000.0;
  return fMillis > 0 && fMillis < 4294967295.0 ? (uint32_t)fMillis : 0;
}

double KVideo::updateClock() {
  const uint32_t nNow = now();
  if (_nClockStart == K_VIDEO_CLOCK_UNSET) _nClockStart = nNow;
  if (!isPaused()) {
    const uint32_t nLoopMillis = loopMillis();
    // After a long stall a looping video's clock skips whole loops, never
    // past now. Only once the decoder has restarted is the duration the
    // whole file's: before, the clock would jump back into the past.
    if (_bLoop && _nDecodeLoop > 0 && _nLastClockUpdate != K_VIDEO_CLOCK_UNSET && _fDuration > 0 &&
        nLoopMillis > 0) {
      const uint32_t nGap = nNow - _nLastClockUpdate;
      if ((double)nGap > _fDuration * 1000.0) {
        _nClockStart += nGap - nGap % nLoopMillis;
        if ((int32_t)(nNow - _nClockStart) < 0) _nClockStart = nNow;
      }
    }
    _nLastClockUpdate = nNow;
  }
  const uint32_t nEnd = isPaused() ? _nPauseStart : nNow;
  return (double)(int32_t)(nEnd - _nClockStart) / 1000.0;
}

double KVideo::getTime() {
  KSysLockScope scope(_lpLock);  // a closed video has no lock
  if (!_bClockValid) return 0.0;
  return updateClock() + _fAudioBase + _fSeekOffset;
}

int32_t KVideo::fillAudio(void *lpUser, void *lpBuffer, int32_t nBytes) {
  KVideo *lpVideo = static_cast<KVideo *>(lpUser);
  unsigned char *lpOut = static_cast<unsigned char *>(lpBuffer);
  int32_t nCopied = 0;
  if (lpVideo && lpVideo->_lpLock && nBytes > 0) {
    // The copy runs under the lock too: a rewind or a seek then never
    // rebuilds the queues under a slot being read.
    KSysLockScope scope(lpVideo->_lpLock);
    const int32_t nFrameBytes = lpVideo->_nChannels * 2;
    bool bAnchored = false;
    double fAnchor = 0;
    while (nCopied < nBytes && !lpVideo->_decodedAudio.empty()) {
      const int32_t nSlot = lpVideo->_decodedAudio.front();
      KVideoAudioSlot &slot = lpVideo->_audio[nSlot];
      const bool bUsedUp = slot.nRemaining <= nBytes - nCopied;
      if (bUsedUp) lpVideo->_decodedAudio.pop();
      const int32_t nTake = bUsedUp ? slot.nRemaining : nBytes - nCopied;
      const int32_t nConsumed = slot.nFilled - slot.nRemaining;
      if (!bAnchored && slot.nLoop == lpVideo->_nCurrentLoop.load()) {
        // The audio heard now lies one half buffer behind what is written.
        fAnchor = ((double)(nConsumed / nFrameBytes) - lpVideo->_nAudioSlotSamples / lpVideo->_nChannels +
                   (double)slot.nFirstSample) /
                  lpVideo->_nRate;
        bAnchored = true;
      }
      memcpy(lpOut + nCopied, reinterpret_cast<unsigned char *>(slot.lpPcm) + nConsumed, (size_t)nTake);
      slot.nRemaining -= nTake;
      nCopied += nTake;
      if (bUsedUp) lpVideo->_freeAudio.push(nSlot);
    }
    if (bAnchored) {
      // A device that takes the audio faster than it can be heard (a null
      // device) would carry the picture ahead of the wall clock and leave
      // every later frame late: the audio may hold the picture back, but
      // never put it ahead of the wall clock since the stream started.
      const double fBase = fAnchor - lpVideo->updateClock();
      lpVideo->_fAudioBase = fBase < lpVideo->_fAudioBaseLimit ? fBase : lpVideo->_fAudioBaseLimit;
      lpVideo->_bClockValid = true;
      lpVideo->_nAnchorWaitStart = K_VIDEO_CLOCK_UNSET;
    }
  }
  if (nCopied > 0) return nCopied;
  // Silence keeps the stream alive until the decoder catches up.
  if (nBytes > 0) memset(lpOut, 0, (size_t)nBytes);
  return nBytes;
}

void KVideo::followLoop(int32_t nLoop) {
  _nCurrentLoop = nLoop;
  const uint32_t nLoopMillis = loopMillis();
  if (_nClockStart != K_VIDEO_CLOCK_UNSET) _nClockStart += nLoopMillis;
  if (isPaused()) _nPauseStart += nLoopMillis;
  _fCurrentTime = getTime();
}

// The front frame of this video's decoded queue when it is due: taken off the
// queue and returned, else -1.
int32_t KVideo::takeDueFrame(bool bPresentNow) {
  if (_decodedFrames.empty()) return -1;
  const int32_t nSlot = _decodedFrames.front();
  if (_frames[nSlot].nLoop != _nCurrentLoop.load()) followLoop(_frames[nSlot].nLoop);
  if (!(_frames[nSlot].fTime <= _fCurrentTime.load()) && !bPresentNow) return -1;
  _decodedFrames.pop();
  _nShownFrame = nSlot;
  return nSlot;
}

void KVideo::returnShownFrame(int32_t nSlot) {
  KSysLockScope scope(_lpLock);
  _freeFrames.push(nSlot);
  _nShownFrame = -1;
}

void KVideo::presentWithAlpha(int32_t nSlot, bool bPresentNow) {
  KVideo *lpAlpha = _lpAlphaVideo;
  int32_t nAlphaSlot = -1;
  if (lpAlpha->_lpLock) {
    KSysLockScope scope(lpAlpha->_lpLock);
    lpAlpha->_fCurrentTime = lpAlpha->getTime();
    nAlphaSlot = lpAlpha->takeDueFrame(bPresentNow);
  }
  // Without a companion frame due, the colour frame waits for none: it is
  // not shown.
  if (nAlphaSlot < 0) return;
  uploadFrameWithAlpha(nSlot, nAlphaSlot);
  lpAlpha->returnShownFrame(nAlphaSlot);
}

void KVideo::readFrame() {
  if (!_bOpen || !_lpLock) return;
  bool bStartAudio = false;
  int32_t nSlot = -1;
  bool bPresentNow = false;
  bool bEndReached = false;
  {
    KSysLockScope scope(_lpLock);
    if (isPaused() && _nSeekTarget != K_VIDEO_SEEK_PRESENT) return;
    _fCurrentTime = getTime();
    if (_nVorbisHeaders && _lpSound && !_bAudioStarted && !isPaused() &&
        (_decodedAudio.size() >= 2 || (_bEndOfFile && !_decodedAudio.empty()))) {
      bStartAudio = true;
      _bAudioStarted = true;
      // The front slot is heard first, as the stream starts now.
      const KVideoAudioSlot &front = _audio[_decodedAudio.front()];
      _fAudioBaseLimit = (double)front.nFirstSample / _nRate - updateClock();
      if (!_bClockValid) _nAnchorWaitStart = now();
    }
    if (_nTheoraHeaders && _nVorbisHeaders && !_bClockValid && _nAnchorWaitStart != K_VIDEO_CLOCK_UNSET &&
        (int32_t)(now() - _nAnchorWaitStart) > kAnchorWaitMillis) {
      // The audio never came (a failed start, a stream that stays paused):
      // the wall clock takes over rather than freezing the picture.
      _bClockValid = true;
      _nAnchorWaitStart = K_VIDEO_CLOCK_UNSET;
      _fCurrentTime = getTime();
    }
    if (!_nTheoraHeaders) {
      if (_bEndOfFile && _decodedAudio.empty()) _bEndReached = true;
    } else if (_decodedFrames.empty()) {
      if (_bEndOfFile) _bEndReached = true;
    } else {
      bPresentNow = _nSeekTarget == K_VIDEO_SEEK_PRESENT;
      nSlot = takeDueFrame(bPresentNow);
      if (nSlot >= 0) _nFrame = _frames[nSlot].nFrame;
    }
    bEndReached = _bEndReached;
  }
  // The stream's first fill runs on this thread, inside playStream, and
  // takes the video lock itself.
  if (bStartAudio) _lpSound->playStream(true);
  if (!_nTheoraHeaders) return;
  if (nSlot >= 0) {
    if (_lpAlphaVideo)
      presentWithAlpha(nSlot, bPresentNow);
    else
      uploadFrame(nSlot);
    KSysLockScope scope(_lpLock);
    returnShownFrame(nSlot);
    if (_nSeekTarget == K_VIDEO_SEEK_PRESENT) _nSeekTarget = K_VIDEO_SEEK_NONE;
  }
  if (!bEndReached && !isStepMode()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void KVideo::pause() {
  if (isPaused()) return;
  {
    KSysLockScope scope(_lpLock);  // a closed video has no lock
    updateClock();
    _nPauseStart = now();
  }
  if (_nVorbisHeaders && _lpSound) _lpSound->pause(true);
  if (_lpAlphaVideo) _lpAlphaVideo->pause();
}

void KVideo::resume() {
  if (!isPaused()) return;
  {
    KSysLockScope scope(_lpLock);  // a closed video has no lock
    const uint32_t nNow = now();
    if (_nClockStart != K_VIDEO_CLOCK_UNSET) {
      _nLastClockUpdate = nNow;
      _nClockStart += nNow - _nPauseStart;
    }
    _nPauseStart = K_VIDEO_CLOCK_UNSET;
    if (_nTheoraHeaders && _nVorbisHeaders) {
      // The picture waits for the next audio anchor.
      _bClockValid = false;
      _nAnchorWaitStart = nNow;
    } else {
      _bClockValid = true;
    }
  }
  if (_nVorbisHeaders && _lpSound) _lpSound->pause(false);
  if (_lpAlphaVideo) _lpAlphaVideo->resume();
}

// Back to the free queues, without a slot that is held or shown.
void KVideo::resetQueues() {
  _decodedFrames.clear();
  _freeFrames.clear();
  _decodedAudio.clear();
  _freeAudio.clear();
  for (int32_t i = 0; i < K_VIDEO_SLOTS; i++) {
    KVideoFrameSlot &frame = _frames[i];
    frame.fTime = 0;
    frame.nLoop = frame.nFrame = 0;
    if (i != _nHeldFrame && i != _nShownFrame) _freeFrames.push(i);
    KVideoAudioSlot &audio = _audio[i];
    audio.nFirstSample = 0;
    audio.nLoop = 0;
    audio.nFilled = audio.nRemaining = 0;
    if (i != _nHeldAudio) _freeAudio.push(i);
  }
}

// The wall clock starts again at the next reading; a pause restarts at now,
// so the clock then reads 0.
void KVideo::restartClock() {
  _nClockStart = _nLastClockUpdate = K_VIDEO_CLOCK_UNSET;
  if (isPaused()) {
    _nPauseStart = K_VIDEO_CLOCK_UNSET;
    updateClock();
    _nPauseStart = now();
  }
}

// What rewinds and seeks share: empty queues, loops from 0, the audio to be
// started again and the clock to be anchored again.
void KVideo::restartPresentation() {
  _bEndOfFile = false;
  _bEndReached = false;
  _nCurrentLoop = 0;
  _nDecodeLoop = 0;
  resetQueues();
  _bClockValid = !(_nTheoraHeaders && _nVorbisHeaders);
  _nAnchorWaitStart = K_VIDEO_CLOCK_UNSET;
  _bAudioStarted = false;
  _fAudioBase = 0;
  // The decoder compares against the new time at once, not at the next readFrame.
  _fCurrentTime = getTime();
}

void KVideo::rewind() {
  if (_lpAlphaVideo) _lpAlphaVideo->rewind();
  if (!_bOpen || !_lpLock) return;
  KSysLockScope decodeScope(&_decodeLock);
  KSysLockScope scope(_lpLock);
  restartSource();
  restartClock();
  _nFrame = 0;
  _bVideoStarved = _bAudioStarved = true;
  _nSeekTarget = K_VIDEO_SEEK_NONE;
  _fSeekOffset = 0;
  restartPresentation();
}

void KVideo::seekTo(double fTime, const KVideoSeekPoint &point) {
  KSysLockScope decodeScope(&_decodeLock);
  KSysLockScope scope(_lpLock);
  if (!_nVorbisHeaders) {
    _fSeekOffset = fTime;
    restartClock();
  }
  // The packets and partial pages the streams and the sync layer hold are
  // the old position's: dropped, so the next decode step moves at once and
  // nothing from before the seek is shown.
  resetStreams();
  _bVideoStarved = _bAudioStarved = true;
  setDecoderFrame(point.nStartFrame);
  // The audio's own granule positions correct this as soon as a page of it
  // completes; until then its clock starts from the entry's time.
  if (_nVorbisHeaders && fTime >= 0 && fTime < 1e9) _lpDecoder->nAudioPosition = (int64_t)(fTime * _nRate);
  _nSeekTarget = point.nOffset;
  _nSeekFrame = point.nFrame;
  // A seek after the end plays on from the new position.
  restartPresentation();
}

void KVideo::seekToTime(double fSeconds) {
  if (_lpAlphaVideo) _lpAlphaVideo->seekToTime(fSeconds);
  if (!_bOpen || !_lpLock) return;
  const auto entry = _index.times.lower_bound(fSeconds);
  if (entry == _index.times.end()) return;
  seekTo(entry->first, entry->second);
}

// The first frame entry at or above the number that has a time entry at or
// after it; the time entry gives the time, the frame entry where to go.
void KVideo::seekToFrame(uint32_t nFrame) {
  if (_lpAlphaVideo) _lpAlphaVideo->seekToFrame(nFrame);
  if (!_bOpen || !_lpLock) return;
  for (auto frame = _index.frames.lower_bound((int64_t)nFrame); frame != _index.frames.end(); ++frame) {
    for (const auto &time : _index.times) {
      if (time.second.nOffset >= frame->second.nOffset && time.second.nFrame >= frame->second.nFrame) {
        seekTo(time.first, frame->second);
        return;
      }
    }
  }
}
