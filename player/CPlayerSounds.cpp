// Music, ambient loops, effects and streamed effects. Everything runs on the
// main thread except the streamed-effect loader, which only appends to the
// streamed list under the player lock.
#include "player/CPlayerSounds.h"

#include <stdio.h>
#include <string.h>

#include "core/KAsciiText.h"
#include "core/KLoadingFile.h"
#include "core/KMiscTools.h"
#include "core/KStringUtil.h"
#include "core/KSysLock.h"
#include "core/KSysThread.h"
#include "media/KSound.h"
#include "player/CPlayer.h"
#include "resource/KResource.h"

namespace {

// Passed as nVoices for every entry of _sounds; ambient loops and streamed effects ask for a
// single voice.
const int16_t kEffectVoices = 4;

int32_t clampPercent(int32_t nValue) { return nValue < 0 ? 0 : (nValue > 100 ? 100 : nValue); }

// A name cut to 259 characters whose extension (the text after the last '.',
// or none) becomes lpszExtension; lpszOld, when given, is the only other
// extension that is replaced.
void setExtension(const char *lpszName, const char *lpszExtension, const char *lpszOld, char *lpszOut, size_t nSize) {
  // The cap holds whatever size the caller passes, so names normalized through larger and smaller
  // buffers are cut alike and still compare equal.
  if (nSize > CPLAYER_PATHSIZE) nSize = CPLAYER_PATHSIZE;
  kCopyText(lpszOut, nSize, lpszName ? lpszName : "");
  char *lpszDot = strrchr(lpszOut, '.');
  // Without a dot the extension is appended: "door" with "wav" gives "door.wav". With one, the
  // text after the last dot is swapped: "theme.ogg" with "mp3" and old "ogg" gives "theme.mp3",
  // while "theme.wav" with the same arguments stays as it is, being neither.
  if (!lpszDot) {
    strlcat(lpszOut, ".", nSize);
    strlcat(lpszOut, lpszExtension, nSize);
  } else if (!kAsciiEqualNoCase(lpszDot + 1, lpszExtension) && (!lpszOld || kAsciiEqualNoCase(lpszDot + 1, lpszOld))) {
    // Cuts just after the dot, which stays, so only the extension has to be appended.
    lpszDot[1] = 0;
    strlcat(lpszOut, lpszExtension, nSize);
  }
}

// A loaded file as the sound system finds it: the "sfx_wav" folder of the game.
void soundFilePath(const char *lpszNormalized, char *lpszOut, size_t nSize) {
  char szRelative[CPLAYER_PATHSIZE];
  snprintf(szRelative, sizeof(szRelative), "sfx_%s/%s", "wav", lpszNormalized);
  KMiscTools::makeFilePathInBuffer(szRelative, lpszOut, nSize);
}

// Returns a KSound even when the file cannot be loaded; the failure is only logged. The entry that
// takes it stays in its list, so later requests for the name raise its count instead of trying the
// file again.
KSound *loadLoggedSample(const char *lpszNormalized, bool bLoop, int16_t nVoices) {
  char szPath[K_MAXPATH_UTF8];
  soundFilePath(lpszNormalized, szPath, sizeof(szPath));
  KSound *lpSound = new KSound();
  if (!lpSound->loadSample(szPath, 100, bLoop, nVoices)) KQEL::logMessage("Game: error loading %s", szPath);
  return lpSound;
}

// Stops every voice of a sound about to go, unless sounds are suspended.
void stopLoaded(KSound *lpSound) {
  if (lpSound && lpSound->_bLoaded && !KSound::isSuspended()) lpSound->stopSample();
}

// What the loader thread is given; it frees it.
struct StreamRequest {
  // Used by the thread to reach the list and its lock, so the CPlayerSounds must outlive the
  // loader; freeAll joins it before anything is destroyed.
  CPlayerSounds *lpSounds;
  // A copy held by the request, since the caller's name may be gone by the time the thread reads
  // it.
  char szPath[CPLAYER_PATHSIZE];
  // In the same unit as the fElapsed given to updateStreamedSounds, which counts it down.
  double fDelay;
  int32_t nPercent;
  int32_t nGroup;
  int32_t nSettingIndex;
};

}  // namespace

// Sets a sound's volume, sent at once when it is loaded.
void setSoundVolume(KSound *lpSound, int32_t nVolume) {
  if (!lpSound) return;
  // Kept even when the sound is not loaded; only the call to applyVolume depends on that.
  lpSound->_nVolume = nVolume;
  if (lpSound->_bLoaded) lpSound->applyVolume();
}

// A setting index of -1 means not played yet: applyVolumes matches no such entry, so a sound gets
// its first volume from playSound.
CSound::CSound() : bLoop(false), nSettingIndex(-1), nPercent(0), nRefCount(0), lpSound(nullptr) { szName[0] = 0; }
CSound::~CSound() { delete lpSound; }

CAmbientSound::CAmbientSound() : nSettingIndex(-1), nRefCount(0), lpSound(nullptr) { szName[0] = 0; }
CAmbientSound::~CAmbientSound() { delete lpSound; }

CStreamedSound::CStreamedSound()
    : fDelay(0), lpData(nullptr), nSize(0), lpSound(nullptr), nPercent(0), nGroup(0), nSettingIndex(CPLAYER_SETTING_SFXVOLUME) {}
CStreamedSound::~CStreamedSound() {
  delete lpSound;
  // Still set only when the entry goes before updateStreamedSounds has handed the bytes to a
  // sound; after that it is null and nothing is freed here.
  delete[] lpData;
}

CPlayerSounds::CPlayerSounds(CPlayer &player)
    : _player(player),
      _nMusicPercent(100),
      _lpCurrentAmbient(nullptr),
      _lpLock(new KSysLock(K_LOCK_PLAYER)),
      _lpStreamLoader(nullptr) {
  _szCurrentMusic[0] = 0;
  _szCurrentAmbient[0] = 0;
}

CPlayerSounds::~CPlayerSounds() {
  // Must come before the lock is deleted: it joins the loader, which appends under that lock, and
  // takes the lock itself to empty the streamed list.
  freeAll();
  delete _lpLock;
}

// The form under which effects and ambient loops are stored and looked up. Any extension gives way
// to "wav", so "door", "door.ogg" and "door.wav" all name one sound.
void CPlayerSounds::normalizeSoundName(const char *lpszName, char *lpszOut, size_t nSize) {
  setExtension(lpszName, "wav", nullptr, lpszOut, nSize);
}

// ---- Music ----

void CPlayerSounds::playMusic(const char *lpszName, int32_t nPercent) {
  char szName[CPLAYER_PATHSIZE];
  setExtension(lpszName, "mp3", "ogg", szName, sizeof(szName));
  int32_t nClamped = clampPercent(nPercent);
  // The track already current is left running and is not restarted; its volume and stored
  // percentage stay too, even when nPercent differs.
  if (kAsciiEqualNoCase(_szCurrentMusic, szName)) return;
  char szRelative[CPLAYER_PATHSIZE + 16];
  snprintf(szRelative, sizeof(szRelative), "music_mp3/%s", szName);
  // The track's percentage scales the player's setting: a setting of 70 and a track at 50 give 70
  // * 50 / 100 = 35.
  int32_t nVolume = _player.settings().getVolumeSetting(CPLAYER_SETTING_MUSICVOLUME) * nClamped / 100;
  KMiscTools::playBackgroundMusic(KMiscTools::makeFilePath(szRelative), nVolume, true);
  kCopyText(_szCurrentMusic, sizeof(_szCurrentMusic), szName);
  // The percentage is kept apart from the setting so that resumeTracks can start the track again
  // at the same relative volume.
  _nMusicPercent = nClamped;
}

void CPlayerSounds::stopMusic() {
  if (_szCurrentMusic[0]) KMiscTools::stopBackgroundMusic();
  _szCurrentMusic[0] = 0;
  _nMusicPercent = 100;
}

// ---- Ambient loops ----

void CPlayerSounds::loadAmbientSound(const char *lpszName) {
  char szName[CPLAYER_PATHSIZE];
  normalizeSoundName(lpszName, szName, sizeof(szName));
  // One entry per name, counted by its users. An entry whose count fell to 0 but which has not
  // been purged yet is found here too and comes back into use without reading the file again.
  for (CAmbientSound *lpEntry = _ambientSounds.getHead(); lpEntry; lpEntry = KList<CAmbientSound>::next(lpEntry)) {
    if (kAsciiEqualNoCase(lpEntry->szName, szName)) {
      lpEntry->nRefCount++;
      return;
    }
  }
  CAmbientSound *lpEntry = new CAmbientSound();
  kCopyText(lpEntry->szName, sizeof(lpEntry->szName), szName);
  lpEntry->nRefCount = 1;
  lpEntry->lpSound = loadLoggedSample(szName, true, 1);
  _ambientSounds.addToTail(lpEntry);
}

// Only lowers the count and never below 0. The sound stays loaded, and keeps playing if it is the
// current one, until purgeAmbientSounds removes it.
void CPlayerSounds::releaseAmbientSound(const char *lpszName) {
  char szName[CPLAYER_PATHSIZE];
  normalizeSoundName(lpszName, szName, sizeof(szName));
  for (CAmbientSound *lpEntry = _ambientSounds.getHead(); lpEntry; lpEntry = KList<CAmbientSound>::next(lpEntry))
    if (kAsciiEqualNoCase(lpEntry->szName, szName) && lpEntry->nRefCount > 0) lpEntry->nRefCount--;
}

void CPlayerSounds::playAmbient(const char *lpszName) {
  char szName[CPLAYER_PATHSIZE];
  normalizeSoundName(lpszName, szName, sizeof(szName));
  int32_t nVolume = _player.settings().getVolumeSetting(CPLAYER_SETTING_AMBIENTVOLUME);
  CAmbientSound *lpEntry = _ambientSounds.getHead();
  // An entry with a count of 0 is only waiting for the purge and cannot be started; when no entry
  // in use matches, the current loop goes on unchanged.
  while (lpEntry && !(lpEntry->nRefCount > 0 && kAsciiEqualNoCase(lpEntry->szName, szName)))
    lpEntry = KList<CAmbientSound>::next(lpEntry);
  if (!lpEntry) return;
  // From here on applyVolumes includes this loop when the ambient volume changes.
  lpEntry->nSettingIndex = CPLAYER_SETTING_AMBIENTVOLUME;
  setSoundVolume(lpEntry->lpSound, nVolume);
  // The volume above is refreshed even for the loop already playing, but the loop is not
  // restarted. Otherwise the old one stops before the new one starts, so one ambient loop plays at
  // a time.
  if (lpEntry->lpSound == _lpCurrentAmbient) return;
  if (_lpCurrentAmbient) _lpCurrentAmbient->stopSample();
  _lpCurrentAmbient = lpEntry->lpSound;
  if (_lpCurrentAmbient) _lpCurrentAmbient->playSample();
  kCopyText(_szCurrentAmbient, sizeof(_szCurrentAmbient), lpEntry->szName);
}

void CPlayerSounds::stopAmbient() {
  if (_lpCurrentAmbient) _lpCurrentAmbient->stopSample();
  _lpCurrentAmbient = nullptr;
  _szCurrentAmbient[0] = 0;
}

// With bAll false, frees only the entries nobody counts any more; with bAll true, frees them all
// whatever their count.
void CPlayerSounds::purgeAmbientSounds(bool bAll) {
  CAmbientSound *lpNext;
  for (CAmbientSound *lpEntry = _ambientSounds.getHead(); lpEntry; lpEntry = lpNext) {
    // Read before the entry is deleted, as the link to the next one goes with it.
    lpNext = KList<CAmbientSound>::next(lpEntry);
    if (!bAll && lpEntry->nRefCount > 0) continue;
    stopLoaded(lpEntry->lpSound);
    // _lpCurrentAmbient does not own its sound, so it is cleared before the delete would leave it
    // dangling. The name in _szCurrentAmbient stays.
    if (lpEntry->lpSound && lpEntry->lpSound == _lpCurrentAmbient) _lpCurrentAmbient = nullptr;
    _ambientSounds.remove(lpEntry);
    delete lpEntry;
  }
}

// ---- Effects ----

void CPlayerSounds::loadSound(const char *lpszName, bool bLoop) {
  char szName[CPLAYER_PATHSIZE];
  normalizeSoundName(lpszName, szName, sizeof(szName));
  // The loop flag is part of the key: the same file loaded looping and not looping makes two
  // entries, each with its own count and sound.
  for (CSound *lpEntry = _sounds.getHead(); lpEntry; lpEntry = KList<CSound>::next(lpEntry)) {
    if (lpEntry->bLoop == bLoop && kAsciiEqualNoCase(lpEntry->szName, szName)) {
      lpEntry->nRefCount++;
      return;
    }
  }
  CSound *lpEntry = new CSound();
  kCopyText(lpEntry->szName, sizeof(lpEntry->szName), szName);
  lpEntry->bLoop = bLoop;
  lpEntry->nRefCount = 1;
  lpEntry->lpSound = loadLoggedSample(szName, bLoop, kEffectVoices);
  _sounds.addToTail(lpEntry);
}

void CPlayerSounds::unloadSound(const char *lpszName, bool bLoop) {
  char szName[CPLAYER_PATHSIZE];
  normalizeSoundName(lpszName, szName, sizeof(szName));
  // The flag must match the one given to loadSound, or the other entry's count is left alone. The
  // sound itself is freed later by purgeSounds.
  for (CSound *lpEntry = _sounds.getHead(); lpEntry; lpEntry = KList<CSound>::next(lpEntry))
    if (lpEntry->bLoop == bLoop && kAsciiEqualNoCase(lpEntry->szName, szName) && lpEntry->nRefCount > 0)
      lpEntry->nRefCount--;
}

void CPlayerSounds::playSound(const char *lpszName, bool bLoop, int32_t nPercent) {
  char szName[CPLAYER_PATHSIZE];
  normalizeSoundName(lpszName, szName, sizeof(szName));
  int32_t nClamped = clampPercent(nPercent);
  int32_t nVolume = nClamped * _player.settings().getVolumeSetting(CPLAYER_SETTING_SFXVOLUME) / 100;
  CSound *lpEntry = _sounds.getHead();
  while (lpEntry && !(lpEntry->nRefCount > 0 && lpEntry->bLoop == bLoop && kAsciiEqualNoCase(lpEntry->szName, szName)))
    lpEntry = KList<CSound>::next(lpEntry);
  if (!lpEntry) return;
  lpEntry->nSettingIndex = CPLAYER_SETTING_SFXVOLUME;
  // The percentage is stored rather than the result, so applyVolumes can work the volume out anew:
  // at 50 percent, a setting going from 70 to 40 takes the sound from 35 to 20.
  lpEntry->nPercent = nClamped;
  setSoundVolume(lpEntry->lpSound, nVolume);
  if (lpEntry->lpSound) lpEntry->lpSound->playSample();
}

void CPlayerSounds::stopSound(const char *lpszName) {
  char szName[CPLAYER_PATHSIZE];
  normalizeSoundName(lpszName, szName, sizeof(szName));
  // Takes no loop flag, so the looping and the plain entry of the name are both stopped.
  for (CSound *lpEntry = _sounds.getHead(); lpEntry; lpEntry = KList<CSound>::next(lpEntry))
    if (lpEntry->nRefCount > 0 && lpEntry->lpSound && kAsciiEqualNoCase(lpEntry->szName, szName))
      lpEntry->lpSound->stopSample();
}

bool CPlayerSounds::isSoundPlaying(const char *lpszName) {
  char szName[CPLAYER_PATHSIZE];
  normalizeSoundName(lpszName, szName, sizeof(szName));
  for (CSound *lpEntry = _sounds.getHead(); lpEntry; lpEntry = KList<CSound>::next(lpEntry))
    if (lpEntry->nRefCount > 0 && lpEntry->lpSound && kAsciiEqualNoCase(lpEntry->szName, szName) &&
        lpEntry->lpSound->isPlaying())
      return true;
  return false;
}

// Works as purgeAmbientSounds does, on the effects: the next entry is read first, and entries in
// use survive unless bAll is set.
void CPlayerSounds::purgeSounds(bool bAll) {
  CSound *lpNext;
  for (CSound *lpEntry = _sounds.getHead(); lpEntry; lpEntry = lpNext) {
    lpNext = KList<CSound>::next(lpEntry);
    if (!bAll && lpEntry->nRefCount > 0) continue;
    stopLoaded(lpEntry->lpSound);
    _sounds.remove(lpEntry);
    delete lpEntry;
  }
}

void CPlayerSounds::applyVolumes(int32_t nSettingIndex) {
  if (nSettingIndex < 0) return;
  // writeSetting calls this for any known setting, not just volumes. For others the number read
  // here goes unused, because no sound carries their index.
  int32_t nSetting = _player.settings().getVolumeSetting(nSettingIndex);
  for (CSound *lpEntry = _sounds.getHead(); lpEntry; lpEntry = KList<CSound>::next(lpEntry))
    if (lpEntry->nSettingIndex == nSettingIndex && lpEntry->nRefCount > 0 && lpEntry->lpSound &&
        lpEntry->lpSound->_bLoaded)
      setSoundVolume(lpEntry->lpSound, nSetting * lpEntry->nPercent / 100);
  // Ambient loops have no percentage of their own and take the setting as it is.
  for (CAmbientSound *lpEntry = _ambientSounds.getHead(); lpEntry; lpEntry = KList<CAmbientSound>::next(lpEntry))
    if (lpEntry->nSettingIndex == nSettingIndex && lpEntry->nRefCount > 0) setSoundVolume(lpEntry->lpSound, nSetting);
  // The effects and ambient lists belong to the main thread and need no lock, but the loader may
  // be appending to the streamed list at this moment.
  KSysLockScope hold(_lpLock);
  for (CStreamedSound *lpEntry = _streamedSounds.getHead(); lpEntry; lpEntry = KList<CStreamedSound>::next(lpEntry))
    if (lpEntry->nSettingIndex == nSettingIndex)
      setSoundVolume(lpEntry->lpSound, clampPercent(lpEntry->nPercent) * nSetting / 100);
}

// ---- Streamed effects ----

void CPlayerSounds::streamLoader(void *lpUser, int32_t nArg) {
  // Runs on the loader thread and owns the request from here on. All it needs is copied out before
  // the delete below, so the paths after that free only the entry and the bytes.
  StreamRequest *lpRequest = (StreamRequest *)lpUser;
  CPlayerSounds *lpSounds = lpRequest->lpSounds;
  char szName[sizeof(lpRequest->szPath)], szPath[K_MAXPATH];
  kCopyText(szName, sizeof(szName), lpRequest->szPath);
  KLoadingFile loading(szName);
  KMiscTools::makeFilePathInBuffer(szName, szPath, sizeof(szPath));
  CStreamedSound *lpEntry = new CStreamedSound();
  lpEntry->fDelay = lpRequest->fDelay;
  lpEntry->nPercent = lpRequest->nPercent;
  lpEntry->nGroup = lpRequest->nGroup;
  lpEntry->nSettingIndex = lpRequest->nSettingIndex;
  delete lpRequest;

  unsigned char *lpData = nullptr;
  size_t nSize = 0;
  // The entry keeps its size in 32 bits, so a larger file is refused like one that cannot be read.
  // Either way nothing joins the list and the effect is simply not heard.
  if (!KResource::loadFile(szPath, &lpData, &nSize) || nSize > (size_t)INT32_MAX) {
    delete[] lpData;
    delete lpEntry;
    return;
  }
  lpEntry->lpData = lpData;
  lpEntry->nSize = (int32_t)nSize;
  // Taken only now, so the main thread never waits on the file being read, just on the append.
  KSysLockScope hold(lpSounds->_lpLock);
  lpSounds->_streamedSounds.addToTail(lpEntry);
}

void CPlayerSounds::joinStreamLoader() {
  // Callers count on the loader having ended once this returns. With no loader the pointer is null
  // and nothing happens.
  delete _lpStreamLoader;
  _lpStreamLoader = nullptr;
}

void CPlayerSounds::streamSound(const char *lpszName, int32_t nPercent, int32_t nGroup, double fDelay) {
  joinStreamLoader();
  // A new streamed effect replaces those of its group; a negative group clears the streamed
  // effects of every group.
  stopStreamedSounds(nGroup);
  char szPath[CPLAYER_PATHSIZE];
  snprintf(szPath, sizeof(szPath), "sfx_wav/%s", lpszName ? lpszName : "");
  StreamRequest *lpRequest = new StreamRequest();
  lpRequest->lpSounds = this;
  // The folder is put in front before the extension is set: "door" becomes "sfx_wav/door" and then
  // "sfx_wav/door.wav".
  normalizeSoundName(szPath, lpRequest->szPath, sizeof(lpRequest->szPath));
  lpRequest->fDelay = fDelay;
  lpRequest->nPercent = nPercent;
  lpRequest->nGroup = nGroup;
  lpRequest->nSettingIndex = CPLAYER_SETTING_SFXVOLUME;
  _lpStreamLoader = new KSysThread(streamLoader, lpRequest, 0);
  // A thread the system could not start never frees its request.
  if (!_lpStreamLoader->getHandle()) {
    delete lpRequest;
    joinStreamLoader();
  }
}

void CPlayerSounds::stopStreamedSounds(int32_t nGroup) {
  // A load still running would add a sound of the group after the stop.
  joinStreamLoader();
  // Taken after the join, never before it: the loader needs this lock to append, so waiting for it
  // with the lock held would never end.
  KSysLockScope hold(_lpLock);
  CStreamedSound *lpNext;
  for (CStreamedSound *lpEntry = _streamedSounds.getHead(); lpEntry; lpEntry = lpNext) {
    lpNext = KList<CStreamedSound>::next(lpEntry);
    // A negative nGroup matches every entry, which is how freeAll empties the list.
    if (nGroup >= 0 && lpEntry->nGroup != nGroup) continue;
    _streamedSounds.remove(lpEntry);
    delete lpEntry;
  }
}

// Moves each streamed effect through its stages: loaded bytes become a sound, the delay runs down,
// the sound plays, and the entry is freed once it is silent. One call can take an entry through
// several of them.
void CPlayerSounds::updateStreamedSounds(double fElapsed) {
  KSysLockScope hold(_lpLock);
  CStreamedSound *lpNext;
  for (CStreamedSound *lpEntry = _streamedSounds.getHead(); lpEntry; lpEntry = lpNext) {
    lpNext = KList<CStreamedSound>::next(lpEntry);
    if (lpEntry->lpData) {
      lpEntry->lpSound = new KSound();
      // The sound takes the loaded bytes over; a failed load leaves them ours.
      unsigned char *lpData = lpEntry->lpData;
      // Cleared before the load so that the entry's destructor cannot free bytes the sound now
      // owns, or those deleted below.
      lpEntry->lpData = nullptr;
      // While sounds are suspended the load is not tried and the bytes are dropped, so the entry
      // runs out its delay with a sound that holds no sample.
      if (KSound::isSuspended() || !lpEntry->lpSound->loadSampleFromMemory(lpData, (uint32_t)lpEntry->nSize,
                                                                           K_SOUND_FILE_WAV, lpEntry->nPercent,
                                                                           false, 1))
        delete[] lpData;
    }
    if (lpEntry->fDelay >= 0) {
      // With a delay of 0.5 and calls of 0.2 each, about 0.3 and then 0.1 remain, and the third
      // call starts the sound. A delay of 0 starts it on the first call.
      if (lpEntry->fDelay > fElapsed) {
        lpEntry->fDelay -= fElapsed;
      } else {
        // A negative delay marks the effect as started, so it is not played again and may be
        // removed below when it ends.
        lpEntry->fDelay = -1;
        if (lpEntry->lpSound) {
          // Read at the start of the sound, so a volume changed during the delay counts.
          int32_t nSetting = _player.settings().getVolumeSetting(CPLAYER_SETTING_SFXVOLUME);
          setSoundVolume(lpEntry->lpSound, clampPercent(lpEntry->nPercent) * nSetting / 100);
          lpEntry->lpSound->playSample();
        }
      }
    }
    // The delay test keeps entries still waiting, which are silent as well, from being removed
    // before their turn.
    if (lpEntry->fDelay < 0 && (!lpEntry->lpSound || !lpEntry->lpSound->isPlaying())) {
      _streamedSounds.remove(lpEntry);
      delete lpEntry;
    }
  }
}

void CPlayerSounds::freeAll() {
  // The loader goes first, as it could otherwise append to a list already emptied.
  joinStreamLoader();
  stopStreamedSounds(-1);
  purgeSounds(true);
  purgeAmbientSounds(true);
  _lpCurrentAmbient = nullptr;
}

// ---- The tracks a save file keeps ----

void CPlayerSounds::rememberMusic(const char *lpszName, int32_t nPercent) {
  // Only notes the track; nothing is heard until resumeTracks, where playMusic also sets the
  // extension and clamps the percentage.
  kCopyText(_szCurrentMusic, sizeof(_szCurrentMusic), lpszName);
  _nMusicPercent = nPercent;
}

void CPlayerSounds::rememberAmbient(const char *lpszName) {
  kCopyText(_szCurrentAmbient, sizeof(_szCurrentAmbient), lpszName);
}

void CPlayerSounds::resumeTracks() {
  char szName[CPLAYER_PATHSIZE];
  if (_szCurrentMusic[0]) {
    kCopyText(szName, sizeof(szName), _szCurrentMusic);
    // Must be cleared before the call, because playMusic returns at once when the name is already
    // the current one. The copy above is needed since this empties the original.
    _szCurrentMusic[0] = 0;
    playMusic(szName, _nMusicPercent);
  }
  if (_szCurrentAmbient[0]) {
    kCopyText(szName, sizeof(szName), _szCurrentAmbient);
    // If no loaded loop in use has this name, playAmbient changes nothing and the name stays
    // empty.
    _szCurrentAmbient[0] = 0;
    playAmbient(szName);
  } else {
    stopAmbient();
  }
}

CStreamedSound *CPlayerSounds::firstStreamed() {
  KSysLockScope hold(_lpLock);
  return _streamedSounds.getHead();
}

int32_t CPlayerSounds::streamedCount() {
  KSysLockScope hold(_lpLock);
  return _streamedSounds.getCount();
}
