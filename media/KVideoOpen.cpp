// Opening and closing a video: the source, the codec headers, the decoders,
// the seek index, the slots, the audio stream and the decode thread.
#include <new>
#include <string.h>
#include <strings.h>

#include "core/KQEL.h"
#include "core/KWholeFile.h"
#include "media/KSound.h"
#include "media/KVideo.h"
#include "media/KVideoDecoder.h"
#include "core/Erenderer.h"
#include "render/KGraphic.h"

namespace {

// Format by extension: 0 for ".ogv" or ".ogg" in any case, else -1.
int32_t formatOfName(const char *lpszFileName) {
  const char *lpszDot = strrchr(lpszFileName, '.');
  if (!lpszDot) return -1;
  return strcasecmp(lpszDot, ".ogv") == 0 || strcasecmp(lpszDot, ".ogg") == 0 ? 0 : -1;
}

// The whole frames per second of a stream, at least 1.
int64_t wholeFramesPerSecond(uint32_t nNumerator, uint32_t nDenominator) {
  const int64_t nFps = nDenominator ? (int64_t)nNumerator / nDenominator : 0;
  return nFps < 1 ? 1 : nFps;
}

}  // namespace

int32_t KVideo::readPage() {
  char *lpBuffer = ogg_sync_buffer(&_lpDecoder->sync, K_VIDEO_BLOCK_BYTES);
  if (!lpBuffer) return 0;
  int32_t nRead = 0;
  if (_lpPreloaded) {
    const int64_t nLeft = _nPreloadedSize - _nReadPos;
    nRead = (int32_t)(nLeft < K_VIDEO_BLOCK_BYTES ? (nLeft > 0 ? nLeft : 0) : K_VIDEO_BLOCK_BYTES);
    memcpy(lpBuffer, _lpPreloaded + _nReadPos, (size_t)nRead);
    _nReadPos += nRead;
  } else if (_resource._lpFile) {
    nRead = _resource._lpFile->readPartial(lpBuffer, K_VIDEO_BLOCK_BYTES);
    if (nRead < 0 || nRead > K_VIDEO_BLOCK_BYTES) {
      // A failed read ends the data.
      _resource._bError = true;
      nRead = 0;
    }
  }
  ogg_sync_wrote(&_lpDecoder->sync, nRead);
  return nRead;
}

void KVideo::rewindSource() {
  if (_lpPreloaded)
    _nReadPos = 0;
  else
    _resource.seek(0, 0);
}

// Adds the current page to every found stream; each takes only its own.
void KVideo::queuePage() {
  if (_nTheoraHeaders) {
    ogg_stream_pagein(&_lpDecoder->theoraStream, &_lpDecoder->page);
    _bVideoStarved = false;
  }
  if (_nVorbisHeaders) {
    ogg_stream_pagein(&_lpDecoder->vorbisStream, &_lpDecoder->page);
    _bAudioStarved = false;
  }
}

bool KVideo::failHeaders(const char *lpszFormat) {
  KQEL::logMessage(lpszFormat, _szFileName);
  closeVideo();
  return false;
}

bool KVideo::readHeaders() {
  KVideoDecoder *d = _lpDecoder;
  // Beginning-of-stream pages name the streams; the first other page ends them.
  bool bStreamsKnown = false;
  while (!bStreamsKnown) {
    if (readPage() == 0) break;
    while (ogg_sync_pageout(&d->sync, &d->page) > 0) {
      _bOggPage = true;
      if (!ogg_page_bos(&d->page)) {
        queuePage();
        bStreamsKnown = true;
        break;
      }
      ogg_stream_state test;
      if (ogg_stream_init(&test, ogg_page_serialno(&d->page)) != 0) continue;
      // A page without a whole packet names no stream.
      const bool bPacket = ogg_stream_pagein(&test, &d->page) == 0 && ogg_stream_packetout(&test, &d->packet) == 1;
      if (bPacket && !_nTheoraHeaders && theora_decode_header(&d->theoraInfo, &d->theoraComment, &d->packet) >= 0) {
        memcpy(&d->theoraStream, &test, sizeof(test));
        _nTheoraHeaders = 1;
      } else if (bPacket && _lpSound && !_nVorbisHeaders &&
                 vorbis_synthesis_headerin(&d->vorbisInfo, &d->vorbisComment, &d->packet) >= 0) {
        memcpy(&d->vorbisStream, &test, sizeof(test));
        _nVorbisHeaders = 1;
      } else {
        ogg_stream_clear(&test);
      }
    }
  }
  while ((_nTheoraHeaders && _nTheoraHeaders < 3) || (_nVorbisHeaders && _nVorbisHeaders < 3)) {
    int nResult;
    while (_nTheoraHeaders && _nTheoraHeaders < 3 &&
           (nResult = ogg_stream_packetout(&d->theoraStream, &d->packet)) != 0) {
      if (nResult < 0 || theora_decode_header(&d->theoraInfo, &d->theoraComment, &d->packet) != 0)
        return failHeaders("KVideo: %s: error parsing Theora stream headers; corrupt stream?");
      _nTheoraHeaders++;
    }
    while (_nVorbisHeaders && _nVorbisHeaders < 3 &&
           (nResult = ogg_stream_packetout(&d->vorbisStream, &d->packet)) != 0) {
      if (nResult < 0 || vorbis_synthesis_headerin(&d->vorbisInfo, &d->vorbisComment, &d->packet) != 0)
        return failHeaders("KVideo: %s: error parsing Vorbis stream headers; corrupt stream?");
      _nVorbisHeaders++;
    }
    if (!((_nTheoraHeaders && _nTheoraHeaders < 3) || (_nVorbisHeaders && _nVorbisHeaders < 3))) break;
    if (ogg_sync_pageout(&d->sync, &d->page) > 0)
      queuePage();
    else if (readPage() == 0)
      return failHeaders("KVideo: %s: end of file while searching for codec headers, ERROR");
  }
  if (_nTheoraHeaders) {
    // A stream without a frame rate, or a picture beyond what any graphic
    // can hold, cannot be played.
    const theora_info &info = d->theoraInfo;
    if (!info.fps_numerator || !info.fps_denominator ||
        (int64_t)info.frame_width * info.frame_height > K_VIDEO_MAX_PIXELS || !info.frame_width ||
        !info.frame_height)
      return failHeaders("KVideo: %s: error parsing Theora stream headers; corrupt stream?");
  }
  return true;
}

// Whether anything follows the codec headers: a packet the streams hold,
// bytes the sync layer holds, or more of the source. A block read here goes
// to the streams as the decode step would have sent it.
bool KVideo::hasDataAfterHeaders() {
  KVideoDecoder *d = _lpDecoder;
  if (_nTheoraHeaders && ogg_stream_packetpeek(&d->theoraStream, nullptr) > 0) return true;
  if (_nVorbisHeaders && ogg_stream_packetpeek(&d->vorbisStream, nullptr) > 0) return true;
  if (d->sync.fill > d->sync.returned) return true;
  if (_lpPreloaded) return _nReadPos < _nPreloadedSize;
  if (readPage() == 0) return false;
  queuePages();
  return true;
}

bool KVideo::startTheora() {
  KVideoDecoder *d = _lpDecoder;
  if (theora_decode_init(&d->theora, &d->theoraInfo) != 0)
    return failHeaders("KVideo: %s: error parsing Theora stream headers; corrupt stream?");
  d->bTheoraStarted = true;
  const theora_info &info = d->theoraInfo;
  if (info.pixelformat != OC_PF_420 && info.pixelformat != OC_PF_422 && info.pixelformat != OC_PF_444)
    KQEL::logMessage("KVideo: %s: chroma sampling unknown, WARNING", _szFileName);
  if (info.colorspace != OC_CS_UNSPECIFIED && info.colorspace != OC_CS_ITU_REC_470M &&
      info.colorspace != OC_CS_ITU_REC_470BG)
    KQEL::logMessage("KVideo: %s: encoder specified unknown colorspace (%d), WARNING", _szFileName,
                     (int)info.colorspace);
  int nMax = 0;
  theora_control(&d->theora, TH_DECCTL_GET_PPLEVEL_MAX, &nMax, sizeof(nMax));
  _nPostProcessingMax = _nPostProcessingLevel = nMax;
  theora_control(&d->theora, TH_DECCTL_SET_PPLEVEL, &_nPostProcessingLevel, sizeof(_nPostProcessingLevel));
  _nPictureWidth = (int32_t)info.frame_width;
  _nPictureHeight = (int32_t)info.frame_height;
  _nFpsNumerator = (int32_t)info.fps_numerator;
  _nFpsDenominator = (int32_t)info.fps_denominator;
  return true;
}

// The audio format is usable and its slots fit: 16384 samples without video,
// else about four frames' worth.
bool KVideo::sizeAudioSlots() {
  const vorbis_info &info = _lpDecoder->vorbisInfo;
  _nChannels = info.channels;
  _nRate = (int32_t)info.rate;
  if (_nChannels < 1 || _nRate < 1) return false;
  int64_t nSamples = 16384;
  if (_nTheoraHeaders) {
    nSamples = (int64_t)_nRate * _nChannels * 4 /
               wholeFramesPerSecond((uint32_t)_nFpsNumerator, (uint32_t)_nFpsDenominator);
    if (nSamples < 512) nSamples = 512;
    nSamples -= nSamples % _nChannels;
  }
  if (nSamples * 2 > K_VIDEO_MAX_AUDIO_SLOT_BYTES || nSamples < _nChannels) return false;
  _nAudioSlotSamples = (int32_t)nSamples;
  return true;
}

void KVideo::dropAudio() {
  KVideoDecoder *d = _lpDecoder;
  if (d->bVorbisStarted) {
    vorbis_block_clear(&d->vorbisBlock);
    vorbis_dsp_clear(&d->vorbisDsp);
    d->bVorbisStarted = false;
  }
  vorbis_comment_clear(&d->vorbisComment);
  vorbis_info_clear(&d->vorbisInfo);
  if (_nVorbisHeaders) ogg_stream_clear(&d->vorbisStream);
  for (KVideoAudioSlot &slot : _audio) {
    delete[] slot.lpPcm;
    memset(&slot, 0, sizeof(slot));
  }
  _bClockValid = true;
  _bAudioStarved = true;
  _nVorbisHeaders = 0;
  releaseSound();
}

void KVideo::linkAlphaVideo(KVideo *lpAlphaVideo, bool bLoop) {
  if (!lpAlphaVideo || lpAlphaVideo == this) return;
  if (!lpAlphaVideo->_lpAlphaTable) lpAlphaVideo->_lpAlphaTable = new (std::nothrow) uint32_t[256];
  if (!lpAlphaVideo->_lpAlphaTable) return;
  lpAlphaVideo->buildAlphaTable();
  lpAlphaVideo->_bIsAlphaVideo = true;
  lpAlphaVideo->_bLoop = bLoop;
  // A companion serves one video: the one it served before loses it.
  if (lpAlphaVideo->_lpColourVideo && lpAlphaVideo->_lpColourVideo != this)
    lpAlphaVideo->_lpColourVideo->unlinkAlphaVideo();
  lpAlphaVideo->_lpColourVideo = this;
  _lpAlphaVideo = lpAlphaVideo;
  _bAlphaFromCompanion = true;
}

// Both sides forget the link; the frames already decoded without alpha
// upload opaque from now on.
void KVideo::unlinkAlphaVideo() {
  if (_lpAlphaVideo && _lpAlphaVideo->_lpColourVideo == this) _lpAlphaVideo->_lpColourVideo = nullptr;
  _lpAlphaVideo = nullptr;
}

void KVideo::takeSound(KSound *lpSound) {
  // A sound plays one video's audio: the one it played before loses it.
  if (lpSound && lpSound->_lpHolder && lpSound->_lpHolder != this) lpSound->_lpHolder->forgetSound(lpSound);
  _lpSound = lpSound;
  if (lpSound) lpSound->_lpHolder = this;
}

void KVideo::releaseSound() {
  if (_lpSound && _lpSound->_lpHolder == this) _lpSound->_lpHolder = nullptr;
  _lpSound = nullptr;
}

void KVideo::forgetSound(KSound *lpSound) {
  if (!lpSound || _lpSound != lpSound) return;
  // Between two decode steps, the audio decoder and its slots go with the
  // sound: nothing would empty them again.
  KSysLockScope decodeScope(&_decodeLock);
  KSysLockScope scope(_lpLock);  // a closed video has no lock
  if (_nVorbisHeaders) {
    dropAudio();
    _decodedAudio.clear();
    _freeAudio.clear();
    _nHeldAudio = -1;
    // A video of audio alone has nothing left to play.
    if (!_nTheoraHeaders) _bEndReached = true;
  }
  releaseSound();
  // No audio will anchor the clock again: the wall clock takes over.
  _bClockValid = true;
  _nAnchorWaitStart = K_VIDEO_CLOCK_UNSET;
}

bool KVideo::openSource(const char *lpszFileName, bool bPreload) {
  if (strlen(lpszFileName) >= K_MAXPATH) {
    KQEL::logMessage("KVideo: a path of %u bytes is longer than a file name can be, ERROR",
                     (unsigned)strlen(lpszFileName));
    return false;
  }
  strcpy(_szFileName, lpszFileName);
  if (_resource.open(_szFileName) != 0) return false;
  _nReadPos = 0;
  if (!bPreload) return true;
  int32_t nSize = 0;
  const bool bSized = _resource.seek(2, 0) == 0 && _resource.tell(&nSize) == 0 && nSize >= 0 &&
                      !kRefuseOversizedFile(nSize, _szFileName);
  if (bSized) {
    _resource.seek(0, 0);
    _lpPreloaded = new (std::nothrow) unsigned char[nSize > 0 ? nSize : 1];
    if (!_lpPreloaded) KQEL::logMessage("KVideo: %s: out of memory preloading %d bytes, ERROR", _szFileName, nSize);
  }
  if (!_lpPreloaded || (nSize > 0 && _resource.read(_lpPreloaded, nSize) != 0)) {
    delete[] _lpPreloaded;
    _lpPreloaded = nullptr;
    _resource.close();
    return false;
  }
  _nPreloadedSize = nSize;
  _resource.close();
  return true;
}

// Resets the playback state and reads the codec headers of the streams found.
bool KVideo::findStreams(KSound *lpSound) {
  _bVideoStarved = _bAudioStarved = true;
  _bEndOfFile = _bEndReached = false;
  _nSeekTarget = K_VIDEO_SEEK_NONE;
  _nClockStart = _nLastClockUpdate = _nPauseStart = _nAnchorWaitStart = K_VIDEO_CLOCK_UNSET;
  _nAudioSlotSamples = 0;
  KVideoDecoder *d = _lpDecoder;
  ogg_sync_init(&d->sync);
  d->bSyncStarted = true;
  theora_info_init(&d->theoraInfo);
  theora_comment_init(&d->theoraComment);
  vorbis_info_init(&d->vorbisInfo);
  vorbis_comment_init(&d->vorbisComment);
  d->bCodecInfo = true;
  _nTheoraHeaders = _nVorbisHeaders = 0;
  d->nAudioPosition = 0;
  takeSound(lpSound);  // read by the header search: no sound, no audio stream
  _bOggPage = false;
  if (!readHeaders()) return false;
  if ((_nTheoraHeaders || _nVorbisHeaders) && !hasDataAfterHeaders())
    KQEL::logMessage("KVideo: %s: the file ends after its codec headers, nothing to play, WARNING", _szFileName);
  return true;
}

// The decoders of the streams found, and the seek index when asked for.
bool KVideo::startDecoders(bool bBuildIndex) {
  resetQueues();
  _index.clear();
  _nCurrentLoop = 0;
  _nDecodeLoop = 0;
  _fDuration = 0;
  _nPostProcessingLevel = _nPostProcessingMax = _nPostProcessingChange = 0;
  if (!_bOggPage) {
    KQEL::logMessage("KVideo: %s: not an Ogg file, no video stream found, WARNING", _szFileName);
  } else if (!_nTheoraHeaders) {
    KQEL::logMessage("KVideo: %s: no video stream found, WARNING", _szFileName);
  } else if (!startTheora()) {
    return false;
  }
  if (_nVorbisHeaders) {
    KVideoDecoder *d = _lpDecoder;
    vorbis_synthesis_init(&d->vorbisDsp, &d->vorbisInfo);
    vorbis_block_init(&d->vorbisDsp, &d->vorbisBlock);
    d->bVorbisStarted = true;
  }
  if (bBuildIndex && _nTheoraHeaders) buildSeekIndex();
  return true;
}

// Frame slots and the graphic for a video stream, audio slots for an audio
// stream (an unusable audio format drops the audio).
bool KVideo::allocateSlots() {
  if (_nTheoraHeaders) {
    const size_t nPixels = (size_t)_nPictureHeight * (size_t)((_nPictureWidth + 1) & ~1);
    for (KVideoFrameSlot &slot : _frames) {
      slot.lpPixels = new (std::nothrow) uint32_t[nPixels];
      if (!slot.lpPixels) return false;
    }
    _lpGraphic = KQEL::createKGraphic();
    if (_lpGraphic) {
      _lpGraphic->setTextureQuality(true);
      if (KQEL::_renderer == K_OPENGL && useYuvShader) _lpGraphic->setForceSquareTextures(true);
    }
  }
  if (!_nVorbisHeaders) return true;
  if (!sizeAudioSlots()) {
    KQEL::logMessage("KVideo: %s: audio format not supported, audio dropped, WARNING", _szFileName);
    dropAudio();
    return true;
  }
  for (KVideoAudioSlot &slot : _audio) {
    slot.lpPcm = new (std::nothrow) int16_t[_nAudioSlotSamples];
    if (!slot.lpPcm) return false;
  }
  return true;
}

// The clock at its start, and the audio stream on the video's sound; without
// a sound the audio is dropped.
void KVideo::startClockAndAudio() {
  _bClockValid = !(_nTheoraHeaders && _nVorbisHeaders);
  _fAudioBase = _fSeekOffset = 0;
  _nClockStart = _nLastClockUpdate = K_VIDEO_CLOCK_UNSET;
  _fCurrentTime = getTime();
  _nFrame = 0;
  if (_nVorbisHeaders && _lpSound) {
    if (!_lpSound->createCustomStream(_nChannels, 16, _nRate, nullptr, fillAudio, this, _nAudioSlotSamples * 2))
      dropAudio();
  } else if (_nVorbisHeaders) {
    dropAudio();
  }
}

bool KVideo::startDecodeThread() {
  _bStopThread = false;
  _lpLock = new (std::nothrow) KSysLock(K_LOCK_VIDEO);
  if (!_lpLock) return false;
  if (isStepMode()) return true;
  _lpDecodeThread = new (std::nothrow) KSysThread(decodeThread, this, 0, K_THREAD_PRIORITY_LOW);
  // Without the thread nothing would ever be decoded.
  return _lpDecodeThread && _lpDecodeThread->getHandle();
}

bool KVideo::openVideo(const char *lpszFileName, bool bPreload, KVideo *lpAlphaVideo, KSound *lpSound, bool bLoop,
                       bool bBuildIndex, int32_t nFormat) {
  closeVideo();
  if (!lpszFileName || !_lpDecoder) return false;
  if (nFormat == -1 && formatOfName(lpszFileName) != 0) {
    KQEL::logMessage("KVideo: %s: not an Ogg video name (.ogv or .ogg), ERROR", lpszFileName);
    return false;
  }
  if (nFormat != -1 && nFormat != 0) {
    KQEL::logMessage("KVideo: %s: format %d is not Ogg, ERROR", lpszFileName, (int)nFormat);
    return false;
  }
  linkAlphaVideo(lpAlphaVideo, bLoop);
  if (!openSource(lpszFileName, bPreload)) return false;
  // The header and decoder steps close the video themselves when they fail.
  if (!findStreams(lpSound) || !startDecoders(bBuildIndex)) return false;
  if (!_nTheoraHeaders && !_nVorbisHeaders) {
    closeVideo();
    return true;
  }
  _bLoop = bLoop;
  _bOpen = true;
  _bAudioStarted = false;
  if (!allocateSlots()) {
    closeVideo();
    return false;
  }
  startClockAndAudio();
  if (!startDecodeThread()) {
    closeVideo();
    return false;
  }
  return true;
}

void KVideo::closeVideo() {
  if (_bOpen || _lpLock) {
    _bStopThread = true;
    delete _lpDecodeThread;
    _lpDecodeThread = nullptr;
    _bStopThread = false;
    // Also while the sound system is suspended: the stream leaves the
    // playing list, so nothing calls fillAudio on this video again.
    if (_lpSound) _lpSound->stopStream();
    delete _lpLock;
    _lpLock = nullptr;
  }
  releaseSound();
  _bAudioStarted = false;
  if (_bIsAlphaVideo) {
    delete[] _lpAlphaTable;
    _lpAlphaTable = nullptr;
    _bIsAlphaVideo = false;
  }
  unlinkAlphaVideo();
  _bAlphaFromCompanion = false;
  for (KVideoAudioSlot &slot : _audio) {
    delete[] slot.lpPcm;
    memset(&slot, 0, sizeof(slot));
  }
  delete _lpGraphic;
  _lpGraphic = nullptr;
  for (KVideoFrameSlot &slot : _frames) {
    delete[] slot.lpPixels;
    memset(&slot, 0, sizeof(slot));
  }
  KVideoDecoder *d = _lpDecoder;
  if (d) {
    if (d->bVorbisStarted) {
      vorbis_block_clear(&d->vorbisBlock);
      vorbis_dsp_clear(&d->vorbisDsp);
    }
    if (_nVorbisHeaders) ogg_stream_clear(&d->vorbisStream);
    if (_nTheoraHeaders) ogg_stream_clear(&d->theoraStream);
    if (d->bTheoraStarted) theora_clear(&d->theora);
    if (d->bCodecInfo) {
      vorbis_comment_clear(&d->vorbisComment);
      vorbis_info_clear(&d->vorbisInfo);
      theora_comment_clear(&d->theoraComment);
      theora_info_clear(&d->theoraInfo);
    }
    if (d->bSyncStarted) ogg_sync_clear(&d->sync);
    memset(d, 0, sizeof(*d));
  }
  _nTheoraHeaders = _nVorbisHeaders = 0;
  _index.clear();
  _decodedFrames.clear();
  _freeFrames.clear();
  _decodedAudio.clear();
  _freeAudio.clear();
  _nHeldFrame = _nHeldAudio = -1;
  _nPictureWidth = _nPictureHeight = 0;
  _bFrameAvailable = false;
  _bVideoStarved = _bAudioStarved = true;
  _bEndOfFile = false;
  _nSeekTarget = K_VIDEO_SEEK_NONE;
  _nSeekFrame = -1;
  _bEndReached = false;
  _bOpen = false;
  _resource.close();
  delete[] _lpPreloaded;
  _lpPreloaded = nullptr;
  _nPreloadedSize = _nReadPos = 0;
}
