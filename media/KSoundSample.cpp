// Samples: a whole sound decoded into up to 16 voices that share its bytes.
#include "core/KQEL.h"
#include "media/KSound.h"
#include "media/KSoundLock.h"
#include "resource/KResource.h"

namespace {

int32_t clampInt(int32_t nValue, int32_t nLow, int32_t nHigh) {
  return nValue < nLow ? nLow : (nValue > nHigh ? nHigh : nValue);
}

// The table entry for a volume under a global volume. Full volume is index
// 99, not 100: it plays at -12.
int32_t voiceVolume(int32_t nVolume, int32_t nGlobalVolume) {
  // Volume 80 under a global 50 looks up entry 40. The clamp also keeps negative or oversized
  // products within the indices 0 to 99.
  return KSound::getVolumeTableEntry(clampInt(nVolume * nGlobalVolume / 100, 0, 99));
}

// The frequency for a pitch, in single precision as the device expects it.
uint32_t pitchFrequency(uint32_t nRate, float fPitch) {
  const float fFrequency = (float)nRate * fPitch;
  // The negated test also catches a NaN pitch, whose conversion to an integer would be undefined,
  // as a negative one's would.
  if (!(fFrequency > 0.0f)) return 0;
  // 4294967040 is the largest float below 2^32, so whatever passes this test converts without
  // overflow.
  if (fFrequency >= 4294967040.0f) return UINT32_MAX;
  return (uint32_t)fFrequency;
}

}  // namespace

void KSound::releaseVoice(int32_t nVoice) {
  delete _lpVoices[nVoice];  // stops and releases it
  _lpVoices[nVoice] = nullptr;
  _bDuplicate[nVoice] = false;
}

// Failure shows only as a null slot, which callers must test before using the voice. A failed
// silencing write is logged but keeps the voice.
void KSound::createSecondaryBuffer(uint32_t nBytes, int32_t nVoice) {
  releaseVoice(nVoice);
  if (!_bDevice) return;
  KSoundVoice *lpVoice = nullptr;
  int32_t nResult = _lpMixer->createVoice(_format, nBytes, &lpVoice);
  if (nResult != K_SOUND_OK || !lpVoice) {
    KQEL::logMessage("Sound: CreateSoundBuffer (secondary) returned 0x%X, ERROR", (unsigned)nResult);
    return;
  }
  _lpVoices[nVoice] = lpVoice;
  // No data and nBytes of zeros: the buffer is silent until sound is written to it.
  nResult = lpVoice->write(0, nullptr, 0, nBytes);
  if (nResult != K_SOUND_OK) KQEL::logMessage("Sound: Lock (create secondary) returned 0x%X, ERROR", (unsigned)nResult);
}

// The slot must hold a voice, as it is used here without a test.
void KSound::applyVoiceSettings(int32_t nVoice, int32_t nGlobalVolume) {
  KSoundVoice *lpVoice = _lpVoices[nVoice];
  lpVoice->setVolume(voiceVolume(_nVolume, nGlobalVolume));
  lpVoice->setPan(getPanTableEntry(_nPan));
  // A sound whose pitch never changed leaves the device's rate alone.
  if (_fPitch != 1.0f || _bPitchApplied) {
    lpVoice->setFrequency(pitchFrequency(_format.nSamplesPerSec, _fPitch));
    // Once another pitch has been sent, a return to 1.0 must be sent too, or the voice would stay
    // at the old frequency.
    if (_fPitch != 1.0f) _bPitchApplied = true;
  }
}

bool KSound::loadSample(const char *lpszPath, int32_t nVolume, bool bLoop, int16_t nVoices) {
  if (_bSuspended) return false;
  unsigned char *lpData = nullptr;
  size_t nSize = 0;
  if (!KResource::loadFile(lpszPath, &lpData, &nSize)) return false;
  if (nSize > UINT32_MAX ||
      !loadSampleFromMemory(lpData, (uint32_t)nSize, getFileType(lpszPath), nVolume, bLoop, nVoices)) {
    // A failed load has let go of the bytes on each of its paths, so they are still this
    // function's to delete.
    delete[] lpData;
    return false;
  }
  return true;
}

// Takes over lpData only when it returns true; on false the caller still owns it. The bytes must
// come from new[], because freeSound ends them with delete[].
bool KSound::loadSampleFromMemory(unsigned char *lpData, uint32_t nSize, int32_t nType, int32_t nVolume, bool bLoop,
                                  int16_t nVoices) {
  if (!_bDevice || refusedInOwnFill("loadSample")) return false;
  freeSound();
  // The arguments are kept so that rebuildSample can repeat this load after a lost buffer.
  _bLoadLoop = bLoop;
  _nLoadVoices = nVoices;
  _nFileType = nType;
  _source._lpKeptData = lpData;
  _source._nKeptSize = nSize;
  _source._nReadPos = 0;

  KSoundPcmBuffer pcm;
  bool bDecoded = false;
  switch (nType) {
    case K_SOUND_FILE_WAV:
      bDecoded = parseWave(lpData, nSize, &_format, &pcm);
      break;
    case K_SOUND_FILE_OGG:
      bDecoded = openOggVorbis(&_source, &_format) && decodeOggVorbis(&_source, &pcm);
      if (bDecoded) closeOggVorbis(&_source);
      break;
    case K_SOUND_FILE_AIFF_CAF: {
      KSoundSampleFormat sample = {0, 0, 0};
      bDecoded = parseAiffCaf(lpData, nSize, &sample, &pcm);
      if (bDecoded) setPcmFormat(&_format, sample);
      break;
    }
    default:
      break;
  }
  // The device plays whole frames only; a part frame at the end is dropped.
  if (_format.nBlockAlign == 0) bDecoded = false;
  // With frames of 4 bytes, 1003 decoded bytes leave 1000. The test above keeps a zero frame size
  // out of the remainder.
  const uint32_t nPcmBytes = bDecoded ? pcm._nUsed - pcm._nUsed % _format.nBlockAlign : 0;
  const int32_t nCount = clampInt(nVoices, 0, K_SOUND_MAX_VOICES);
  // A load with no voices needs no PCM, so an empty sound fails only when a voice would have to
  // hold it.
  if (!bDecoded || (nCount > 0 && nPcmBytes == 0)) {
    if (bDecoded) KQEL::logMessage("Sound: the sound holds no whole sample frame, WARNING");
    // Detached first, because freeSound would otherwise delete bytes that the caller still owns
    // after a failure.
    _source._lpKeptData = nullptr;
    _source._nKeptSize = 0;
    freeSound();
    return false;
  }

  _nVoiceCount = nCount;
  for (int32_t i = 0; i < nCount; i++) {
    if (i == 0) {
      createSecondaryBuffer(nPcmBytes, 0);
      continue;
    }
    KSoundVoice *lpDuplicate = nullptr;
    // When no duplicate can be made, the voice gets a full buffer of its own, so the load goes on
    // at the cost of memory.
    if (_lpVoices[0] && _lpMixer->duplicateVoice(_lpVoices[0], &lpDuplicate) == K_SOUND_OK && lpDuplicate) {
      _lpVoices[i] = lpDuplicate;
      _bDuplicate[i] = true;
      // A duplicate can take its volume from the original without taking
      // note of it: moving it once makes the device apply the voice's own.
      int32_t nOld = 0;
      lpDuplicate->getVolume(&nOld);
      // The detour must differ from the current volume: silence when that is 0, otherwise 0.
      lpDuplicate->setVolume(nOld == 0 ? K_SOUND_SILENT : 0);
      lpDuplicate->setVolume(nOld);
    } else {
      createSecondaryBuffer(nPcmBytes, i);
    }
  }
  // One missing voice fails the whole load, so a loaded sample has a voice in each slot below
  // _nVoiceCount.
  for (int32_t i = 0; i < nCount; i++) {
    if (!_lpVoices[i]) {
      _source._lpKeptData = nullptr;
      _source._nKeptSize = 0;
      freeSound();
      return false;
    }
  }

  _bLoaded = true;
  _nVolume = nVolume;  // at load the global volumes do not count
  for (int32_t i = 0; i < nCount; i++) {
    // Duplicates are written too: for shared bytes this repeats the same data, but a voice that
    // fell back to its own buffer has nothing else to play.
    const int32_t nResult = _lpVoices[i]->write(0, pcm._lpData, nPcmBytes, 0);
    if (nResult != K_SOUND_OK) {
      KQEL::logMessage("Sound: Lock (sample) returned 0x%X, ERROR", (unsigned)nResult);
      _source._lpKeptData = nullptr;
      _source._nKeptSize = 0;
      freeSound();
      return false;
    }
    applyVoiceSettings(i, 100);
  }
  _bSampleLoop = _bCurrentLoop = bLoop;
  return true;
}

// Decodes the kept file again into new voices. Pointers taken from _lpVoices before the call must
// not be used after it, while the saved positions and the pause flag survive for resumeSample.
bool KSound::rebuildSample() {
  // Loading frees the sound first: the kept file must leave it before.
  unsigned char *lpData = _source._lpKeptData;
  const uint32_t nSize = _source._nKeptSize;
  if (!lpData) return false;
  _source._lpKeptData = nullptr;
  _source._nKeptSize = 0;
  if (loadSampleFromMemory(lpData, nSize, _nFileType, _nVolume, _bLoadLoop, _nLoadVoices)) return true;
  delete[] lpData;
  return false;
}

// Plays the voices in turn so that repeated sounds overlap: with 3 voices, the fourth call
// restarts the first voice while the other two may still sound.
void KSound::playSample() {
  if (!_bLoaded || _bPaused || _bSuspended || _nVoiceCount <= 0) return;
  const int32_t nVoice = _nNextVoice < _nVoiceCount ? _nNextVoice : 0;
  if (_lpVoices[nVoice]) {
    applyVoiceSettings(nVoice, _nGlobalSampleVolume);
    _lpVoices[nVoice]->setPosition(0);
    _bCurrentLoop = _bSampleLoop;
    int32_t nResult = _lpVoices[nVoice]->play(_bCurrentLoop);
    if (nResult == K_SOUND_BUFFER_LOST) {
      KQEL::logMessage("Sound: buffer lost, reloading sample before playing");
      // The reload replaces the voices and can leave the slot empty, so the slot is read again and
      // the settings, position and loop flag are applied afresh. The play is retried once only.
      if (rebuildSample() && _lpVoices[nVoice]) {
        applyVoiceSettings(nVoice, _nGlobalSampleVolume);
        _lpVoices[nVoice]->setPosition(0);
        _bCurrentLoop = _bSampleLoop;
        nResult = _lpVoices[nVoice]->play(_bCurrentLoop);
      }
    }
    if (nResult != K_SOUND_OK)
      KQEL::logMessage("Sound: Play returned 0x%X for sample when playing, WARNING", (unsigned)nResult);
  }
  // Counted from the local index, because a reload has set _nNextVoice back to 0. With 3 voices,
  // index 2 is followed by 0.
  _nNextVoice = nVoice + 1 >= _nVoiceCount ? 0 : nVoice + 1;
}

void KSound::stopSample() {
  KSoundLockScope scope;  // the pause flag is a stream's too
  if (!_bLoaded || _bSuspended) return;
  for (int32_t i = 0; i < _nVoiceCount; i++)
    if (_lpVoices[i]) _lpVoices[i]->stop();
  // Stopping also ends a pause, so a later resumeSample returns at once and the saved positions go
  // unused.
  _bPaused = false;
}

// A stream counts as playing while it is in the playing list; a sample has no such list, so its
// voices are asked for their status.
bool KSound::isPlaying() {
  if (_bIsStream) {
    // The sound thread ends streams and clears their pause.
    KSoundLockScope scope;
    return _bLoaded && !_bPaused && !_bSuspended && _bInPlayingList;
  }
  if (!_bLoaded || _bPaused || _bSuspended) return false;
  for (int32_t i = 0; i < _nVoiceCount; i++) {
    uint32_t nStatus = 0;
    if (_lpVoices[i] && _lpVoices[i]->getStatus(&nStatus) == K_SOUND_OK && (nStatus & K_SOUND_STATUS_BUSY)) return true;
  }
  return false;
}

void KSound::pause(bool bPause) {
  if (_bIsStream)
    pauseStream(bPause);
  else if (bPause)
    pauseSample(true);
  else
    resumeSample();
}

void KSound::pauseSample(bool bPause) {
  if (!_bLoaded || _bSuspended || _bPaused) return;
  _bPaused = true;
  for (int32_t i = 0; i < _nVoiceCount; i++) {
    // -1 marks a voice that was not playing, or whose position could not be read; resumeSample
    // does not start it.
    _nSavedPosition[i] = -1;
    uint32_t nStatus = 0, nPosition = 0;
    if (!_lpVoices[i] || _lpVoices[i]->getStatus(&nStatus) != K_SOUND_OK || !(nStatus & K_SOUND_STATUS_BUSY)) continue;
    // Stopped first: the position read after is the one it resumes from,
    // where a read before the stop falls behind the sound that still plays.
    _lpVoices[i]->stop();
    if (_lpVoices[i]->getPosition(&nPosition) == K_SOUND_OK) _nSavedPosition[i] = (int32_t)nPosition;
  }
}

// Needs a saved position of 0 or more, since -1 would turn into a huge unsigned offset.
int32_t KSound::restartSavedVoice(int32_t nVoice) {
  _lpVoices[nVoice]->setPosition((uint32_t)_nSavedPosition[nVoice]);
  return _lpVoices[nVoice]->play(_bCurrentLoop);
}

void KSound::resumeSample() {
  if (!_bLoaded || _bSuspended || !_bPaused) return;
  int32_t nLast = K_SOUND_OK;
  for (int32_t i = 0; i < _nVoiceCount; i++) {
    if (!_lpVoices[i]) continue;
    applyVoiceSettings(i, _nGlobalSampleVolume);
    if (_nSavedPosition[i] < 0) continue;
    const int32_t nResult = restartSavedVoice(i);
    if (nResult == K_SOUND_BUFFER_LOST) {
      KQEL::logMessage("Sound: buffer lost, reloading sample before resuming");
      rebuildSample();
      int32_t nFirstFailure = K_SOUND_OK;
      // Starts again at voice 0 because the reload has put new voices in the slots. A voice that
      // restarts clears its saved position, while one that fails keeps it and the sound stays
      // paused, so another resume can retry it. A second lost buffer counts as a plain failure.
      for (int32_t j = 0; j < _nVoiceCount; j++) {
        if (!_lpVoices[j]) continue;
        applyVoiceSettings(j, _nGlobalSampleVolume);
        if (_nSavedPosition[j] < 0) continue;
        const int32_t nRetry = restartSavedVoice(j);
        if (nRetry == K_SOUND_OK)
          _nSavedPosition[j] = -1;
        else if (nFirstFailure == K_SOUND_OK)
          nFirstFailure = nRetry;
      }
      if (nFirstFailure != K_SOUND_OK)
        KQEL::logMessage("Sound: Play returned 0x%X for sample when resuming, WARNING", (unsigned)nFirstFailure);
      else
        _bPaused = false;
      return;
    }
    _nSavedPosition[i] = -1;
    nLast = nResult;
  }
  if (nLast != K_SOUND_OK) {
    KQEL::logMessage("Sound: Play returned 0x%X for sample when resuming, WARNING", (unsigned)nLast);
    return;
  }
  _bPaused = false;
}

void KSound::applyVolume() {
  if (_bSuspended) return;
  // Streams and samples are scaled by separate global volumes, so a change to one kind leaves the
  // other as it was.
  const int32_t nGlobal = _bIsStream ? _nGlobalStreamVolume : _nGlobalSampleVolume;
  for (int32_t i = 0; i < _nVoiceCount; i++)
    if (_lpVoices[i]) _lpVoices[i]->setVolume(voiceVolume(_nVolume, nGlobal));
}

// Returns the sound to its empty state and may be called on an empty one, as deleting null does
// nothing. It is refused inside the sound's own fill callback, which is still using the buffer
// deleted here.
void KSound::freeSound() {
  if (refusedInOwnFill("freeSound")) return;
  // This comes first: it takes the stream off the playing list before its voice and buffer go, and
  // it stops the voice only while _bLoaded and _bIsStream are still set.
  if (_bIsStream) stopStream();
  for (int32_t i = 0; i < K_SOUND_MAX_VOICES; i++) releaseVoice(i);
  _bLoaded = false;
  delete[] _lpStreamBuffer;
  _lpStreamBuffer = nullptr;
  delete[] _source._lpKeptData;
  _source._lpKeptData = nullptr;
  _source._nKeptSize = 0;
  _source._nReadPos = 0;
  _lpFill = nullptr;
  _lpRewind = nullptr;
  _lpUser = nullptr;
  // The next load starts afresh: a sample of fewer voices or a stream.
  _nVoiceCount = 0;
  _nNextVoice = 0;
  _bIsStream = false;
}
