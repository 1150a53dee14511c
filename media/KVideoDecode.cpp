// The decode side of a video: the decode thread and its steps, which fill the
// free frame and audio slots and move through the file, across seeks and
// loop restarts.
#include <chrono>
#include <string.h>
#include <thread>

#include "media/KVideo.h"
#include "media/KVideoDecoder.h"

namespace {

// One Vorbis value as a 16-bit sample: v x 32767 + 0.5 toward zero, clamped.
int16_t toSample(float fValue) {
  const float fScaled = fValue * 32767.0f + 0.5f;
  if (!(fScaled > -32768.0f)) return -32768;  // also NaN
  if (fScaled > 32767.0f) return 32767;
  return (int16_t)(int32_t)fScaled;
}

}  // namespace

void KVideo::decodeThread(void *lpUser, int32_t nArg) {
  KVideo *lpVideo = static_cast<KVideo *>(lpUser);
  while (!lpVideo->_bStopThread) {
    lpVideo->runDecodeStep();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void KVideo::runDecodeStep() {
  if (!_bOpen || !_lpLock) return;
  // Rewinds and seeks wait for the whole step, so they never rebuild the
  // queues under a slot this step holds.
  KSysLockScope decodeScope(&_decodeLock);
  int32_t nFrameSlot = -1, nAudioSlot = -1;
  {
    KSysLockScope scope(_lpLock);
    if (_nTheoraHeaders && !_freeFrames.empty()) nFrameSlot = _freeFrames.pop();
    if (_nVorbisHeaders && _audio[0].lpPcm && !_freeAudio.empty()) nAudioSlot = _freeAudio.pop();
    _nHeldFrame = nFrameSlot;
    _nHeldAudio = nAudioSlot;
  }
  if (nFrameSlot >= 0 || nAudioSlot >= 0) decodeStep(nFrameSlot, nAudioSlot);
}

// Queues the audio slot with the bytes it has.
void KVideo::queueAudio(int32_t nSlot, int32_t nFilled) {
  KVideoAudioSlot &slot = _audio[nSlot];
  KSysLockScope scope(_lpLock);
  slot.nFilled = slot.nRemaining = nFilled;
  slot.nFirstSample = _lpDecoder->nAudioPosition - nFilled / (_nChannels * 2);
  slot.nLoop = _nDecodeLoop;
  _decodedAudio.push(nSlot);
  _nHeldAudio = -1;
}

// Decodes audio into the slot until it is full or the stream has no packet:
// the bytes filled so far; the slot is queued (and *lpSlot -1) when full.
int32_t KVideo::decodeAudio(int32_t *lpSlot, int32_t nFilled) {
  KVideoDecoder *d = _lpDecoder;
  const int32_t nBytes = _nAudioSlotSamples * 2;
  const int32_t nFrameBytes = _nChannels * 2;
  while (*lpSlot >= 0) {
    float **lpPcm = nullptr;
    const int nReady = vorbis_synthesis_pcmout(&d->vorbisDsp, &lpPcm);
    if (nReady > 0) {
      int32_t nFrames = (nBytes - nFilled) / nFrameBytes;
      if (nFrames > nReady) nFrames = nReady;
      int16_t *lpOut = _audio[*lpSlot].lpPcm + nFilled / 2;
      for (int32_t i = 0; i < nFrames; i++)
        for (int32_t c = 0; c < _nChannels; c++) *lpOut++ = toSample(lpPcm[c][i]);
      vorbis_synthesis_read(&d->vorbisDsp, nFrames);
      nFilled += nFrames * nFrameBytes;
      if (d->vorbisDsp.granulepos >= 0)
        d->nAudioPosition = d->vorbisDsp.granulepos - (nReady - nFrames);
      else
        d->nAudioPosition += nFrames;
      if (nFilled + nFrameBytes > nBytes) {
        queueAudio(*lpSlot, nFilled);
        *lpSlot = -1;
        nFilled = 0;
      }
      continue;
    }
    const int nPacket = ogg_stream_packetout(&d->vorbisStream, &d->packet);
    if (nPacket < 0) continue;  // a gap in the data: the next packet follows
    if (nPacket == 0) {
      _bAudioStarved = true;
      break;
    }
    if (vorbis_synthesis(&d->vorbisBlock, &d->packet) == 0) vorbis_synthesis_blockin(&d->vorbisDsp, &d->vorbisBlock);
  }
  return nFilled;
}

// Decodes video packets until one frame lands in the slot or the stream has
// no packet; late frames are dropped and lower the post-processing.
void KVideo::decodeVideo(int32_t *lpSlot) {
  KVideoDecoder *d = _lpDecoder;
  while (*lpSlot >= 0) {
    const int nPacket = ogg_stream_packetout(&d->theoraStream, &d->packet);
    if (nPacket < 0) continue;
    if (nPacket == 0) {
      _bVideoStarved = true;
      return;
    }
    if (_nPostProcessingChange) {
      _nPostProcessingLevel += _nPostProcessingChange;
      theora_control(&d->theora, TH_DECCTL_SET_PPLEVEL, &_nPostProcessingLevel, sizeof(_nPostProcessingLevel));
      _nPostProcessingChange = 0;
    }
    if (d->packet.granulepos >= 0)
      theora_control(&d->theora, TH_DECCTL_SET_GRANPOS, &d->packet.granulepos, sizeof(d->packet.granulepos));
    if (theora_decode_packetin(&d->theora, &d->packet) != 0) continue;
    const double fTime = theora_granule_time(&d->theora, d->theora.granulepos);
    if (fTime > _fDuration) _fDuration = fTime;
    // After a seek the frames from the key frame up to the target are only
    // decoded, for the frames that follow them.
    const int64_t nFrame = theora_granule_frame(&d->theora, d->theora.granulepos);
    if (nFrame < _nSeekFrame) continue;
    _nSeekFrame = -1;
    if (fTime >= _fCurrentTime.load() || _nCurrentLoop.load() != _nDecodeLoop) {
      queueFrame(lpSlot, fTime, nFrame);
    } else {
      _lateFrame = {fTime, nFrame, true};
      if (_nPostProcessingLevel > 0) _nPostProcessingChange = -1;
    }
  }
}

// Converts the decoder's picture into the held slot and queues it.
void KVideo::queueFrame(int32_t *lpSlot, double fTime, int64_t nFrame) {
  const int32_t nSlot = *lpSlot;
  if (_bIsAlphaVideo)
    convertAlphaFrame(nSlot);
  else
    convertFrame(nSlot);
  KVideoFrameSlot &slot = _frames[nSlot];
  slot.fTime = fTime - (double)_nFpsDenominator / (double)_nFpsNumerator;
  slot.nLoop = _nDecodeLoop;
  slot.nFrame = (int32_t)nFrame;
  _lateFrame.bDropped = false;
  KSysLockScope scope(_lpLock);
  _decodedFrames.push(nSlot);
  _nHeldFrame = -1;
  *lpSlot = -1;
}

// Resets the sync layer and both streams (the decoders keep their headers).
void KVideo::resetStreams() {
  KVideoDecoder *d = _lpDecoder;
  _lateFrame.bDropped = false;
  ogg_sync_reset(&d->sync);
  if (_nTheoraHeaders) ogg_stream_reset(&d->theoraStream);
  if (_nVorbisHeaders) {
    ogg_stream_reset(&d->vorbisStream);
    vorbis_synthesis_restart(&d->vorbisDsp);
  }
}

// The file from its start: the decoder's frame count and the audio position
// start again at 0.
void KVideo::restartSource() {
  rewindSource();
  if (_lpDecoder->bTheoraStarted) {
    int64_t nGranule = 0;
    theora_control(&_lpDecoder->theora, TH_DECCTL_SET_GRANPOS, &nGranule, sizeof(nGranule));
  }
  resetStreams();
  _lpDecoder->nAudioPosition = 0;
  _nSeekFrame = -1;
}

// Moves the source to a pending seek target, the start of a page; true when
// data was read.
bool KVideo::moveToSeekTarget() {
  {
    KSysLockScope scope(_lpLock);
    resetStreams();
    const int64_t nTarget = _nSeekTarget;
    if (_lpPreloaded)
      _nReadPos = nTarget < _nPreloadedSize ? nTarget : _nPreloadedSize;
    else if (nTarget > INT32_MAX || _resource.seek(0, (int32_t)nTarget) != 0)
      _resource._bError = true;
    _nSeekTarget = K_VIDEO_SEEK_PRESENT;
  }
  return readPage() > 0;
}

// Makes the decoder number the next packet it decodes as that frame (the
// packets of a page carry no number of their own, only its last one does).
void KVideo::setDecoderFrame(int64_t nFrame) {
  if (!_lpDecoder->bTheoraStarted || nFrame < 0) return;
  const theora_info &info = _lpDecoder->theoraInfo;
  int nShift = 0;
  while (nShift < 31 && ((uint32_t)1 << nShift) < info.keyframe_frequency_force) nShift++;
  // Streams from version 3.2.1 on count granule frames from 1.
  const bool bFromOne = info.version_major > 3 ||
                        (info.version_major == 3 && (info.version_minor > 2 ||
                                                     (info.version_minor == 2 && info.version_subminor >= 1)));
  const int64_t nKey = nFrame + (bFromOne ? 1 : 0);
  if (nKey > (INT64_MAX >> nShift)) return;
  int64_t nGranule = nKey << nShift;
  theora_control(&_lpDecoder->theora, TH_DECCTL_SET_GRANPOS, &nGranule, sizeof(nGranule));
}

void KVideo::queuePages() {
  while (ogg_sync_pageout(&_lpDecoder->sync, &_lpDecoder->page) > 0) queuePage();
}

void KVideo::decodeStep(int32_t nFrameSlot, int32_t nAudioSlot) {
  int32_t nFilled = 0;
  bool bDone = false, bRestarted = false;
  while ((nFrameSlot >= 0 || nAudioSlot >= 0) && !_bEndOfFile && !bDone && !_bStopThread) {
    bool bStarved = false;
    if (nAudioSlot >= 0) {
      nFilled = decodeAudio(&nAudioSlot, nFilled);
      bStarved = nAudioSlot >= 0;
    }
    if (nFrameSlot >= 0) {
      decodeVideo(&nFrameSlot);
      bStarved = bStarved || nFrameSlot >= 0;
    }
    if (!bStarved) continue;
    // The main thread clears a presented seek under the video lock.
    bool bSeekPending;
    {
      KSysLockScope scope(_lpLock);
      bSeekPending = _nSeekTarget >= 0;
    }
    bool bData;
    if (!bSeekPending)
      bData = readPage() > 0;
    else
      bData = moveToSeekTarget();
    if (bData) {
      queuePages();
      continue;
    }
    // No data left.
    if (!_bVideoStarved || !_bAudioStarved) {
      if (_bAudioStarved) _bClockValid = true;
      bDone = true;
      continue;
    }
    if (_bLoop && bRestarted) {
      // A whole pass gave nothing for these slots: the next step goes on,
      // so a file without frames cannot keep the thread in one step.
      bDone = true;
      continue;
    }
    if (_bLoop) {
      bRestarted = true;
      KSysLockScope scope(_lpLock);
      restartSource();
      _nDecodeLoop++;
      _bVideoStarved = _bAudioStarved = true;
      _bEndOfFile = false;
      _nSeekTarget = K_VIDEO_SEEK_NONE;
      _bEndReached = false;
    }
    if (_bLoop && readPage() > 0) {
      queuePages();
      continue;
    }
    // A picture that fell behind its clock to the end still ends on its
    // last frame, which the decoder holds yet: shown late, not never.
    if (nFrameSlot >= 0 && _lateFrame.bDropped) queueFrame(&nFrameSlot, _lateFrame.fTime, _lateFrame.nFrame);
    KSysLockScope scope(_lpLock);
    _bEndOfFile = true;
    if (_bAudioStarved) _bClockValid = true;
    bDone = true;
  }
  KSysLockScope scope(_lpLock);
  if (nAudioSlot >= 0) {
    if (nFilled > 0)
      queueAudio(nAudioSlot, nFilled);
    else
      _freeAudio.push(nAudioSlot);
  }
  if (nFrameSlot >= 0) _freeFrames.push(nFrameSlot);
  _nHeldFrame = _nHeldAudio = -1;
}
