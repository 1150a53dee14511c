// The sound object's life, the device and the class-wide operations.
#include <atomic>
#include <chrono>
#include <initializer_list>
#include <thread>

#include "core/KMadeOnFirstUse.h"
#include "core/KQEL.h"
#include "media/KSound.h"
#include "media/KSoundLock.h"

bool KSound::_bInitialised = false;
bool KSound::_bSuspended = false;
bool KSound::_bDevice = false;
KSoundMixer *KSound::_lpMixer = nullptr;
KSysThread *KSound::_lpSoundThread = nullptr;
int32_t KSound::_nGlobalSampleVolume = 100;
int32_t KSound::_nGlobalStreamVolume = 100;
KList<KSound> KSound::_idleList;
KList<KSound> KSound::_playingList;
KList<KSound> KSound::_refusedList;
thread_local const KSound *KSound::_lpFillingSound = nullptr;
thread_local const void *KSound::_lpKeptMemory = nullptr;

namespace {

struct KSoundLockObject : KSysLock {
  KSoundLockObject() : KSysLock(K_LOCK_SOUND) {}
};

std::atomic<bool> g_bStopThread(false);
bool g_bOwnMixer = false;  // the system's mixer, made by the first set-up

// The primary output: 44100 Hz, 16-bit stereo.
const int32_t kPrimaryRate = 44100, kPrimaryChannels = 2, kPrimaryBits = 16;
// How long the sound thread sleeps between two sweeps.
const int kSweepMillis = 20;

}  // namespace

KSound::KSound()
    : _lpStreamBuffer(nullptr), _lpFill(nullptr), _lpRewind(nullptr), _lpUser(nullptr), _bDeleteRefused(false),
      _lpHolder(nullptr) {
  if (!_bInitialised) {
    initDirectSound();
    g_bStopThread = false;
    // The thread walks the class-wide playing list: it needs no sound of its own.
    _lpSoundThread = new KSysThread(streamThread, nullptr, 0, K_THREAD_PRIORITY_NORMAL);
    _lpSoundThread->setPriority(K_THREAD_PRIORITY_HIGH);
    _bInitialised = true;
  }
  _format = KSoundPcmFormat();
  for (int i = 0; i < K_SOUND_MAX_VOICES; i++) {
    _lpVoices[i] = nullptr;
    _bDuplicate[i] = false;
    _nSavedPosition[i] = -1;
  }
  _bLoaded = _bPaused = _bSuspensionMark = _bSampleLoop = _bCurrentLoop = false;
  _nVolume = 100;
  _nPan = 0;
  _fPitch = 1.0f;
  _bPitchApplied = false;
  _nVoiceCount = _nNextVoice = 0;
  _bIsStream = _bInPlayingList = _bStreamLoop = false;
  _nEndHalf = -1;
  _bLoadLoop = false;
  _nLoadVoices = 0;
  _nFileType = K_SOUND_FILE_NONE;
  KSoundLockScope scope;  // the sound thread moves ended streams onto this list
  _idleList.addToTail(this);
}

KSound::~KSound() {
  if (refusedInOwnFill("delete")) {
    keepAfterRefusedDelete();
    return;
  }
  {
    KSoundLockScope scope;
    freeSound();  // a playing stream leaves for the idle list
    _idleList.remove(this);
  }
  // Outside the sound lock: a video takes its own.
  if (_lpHolder) _lpHolder->forgetSound(this);
}

// Not inlined: inlined, it would leave the compiler pairing the global new
// with this class's delete (called when a constructor throws), which it
// reports as a mismatch although the two here do belong together.
__attribute__((noinline)) void *KSound::operator new(size_t nSize) { return ::operator new(nSize); }

void KSound::operator delete(void *lpMemory) {
  if (lpMemory && lpMemory == _lpKeptMemory) {
    _lpKeptMemory = nullptr;
    return;
  }
  ::operator delete(lpMemory);
}

void KSound::keepAfterRefusedDelete() {
  KSoundLockScope scope;
  // The refill or start that runs the producer still reads the sound's links
  // and fields, and the producer may still write into the read buffer: the
  // memory and that buffer stay, on a list of their own, until cleanup.
  if (_bInPlayingList)
    _playingList.remove(this);
  else
    _idleList.remove(this);
  _bInPlayingList = false;
  _refusedList.addToTail(this);
  for (int32_t i = 0; i < K_SOUND_MAX_VOICES; i++) releaseVoice(i);
  _bLoaded = false;
  _bDeleteRefused = true;
  _lpKeptMemory = this;
  if (_lpHolder) _lpHolder->forgetSound(this);
}

KSysLock &KSound::soundLock() { return kMadeOnFirstUse<KSoundLockObject>(); }

KSoundBase *KSound::createInstance() { return new KSound(); }

void KSound::setMixer(KSoundMixer *lpMixer) {
  if (_bDevice) return;
  if (g_bOwnMixer) delete _lpMixer;
  _lpMixer = lpMixer;
  g_bOwnMixer = false;
}

KSoundMixer *KSound::getMixer() { return _lpMixer; }

bool KSound::isSuspended() { return _bSuspended; }

void KSound::initDirectSound() {
  if (!_lpMixer) {
    _lpMixer = createSystemSoundMixer();
    g_bOwnMixer = true;
  }
  int32_t nResult = _lpMixer->createDevice();
  if (nResult != K_SOUND_OK) {
    KQEL::logMessage("Sound: DirectSoundCreate returned 0x%X, ERROR", (unsigned)nResult);
    return;
  }
  _bDevice = true;
  buildTables();
  KQEL::logMessage("Sound: DirectSound initialized");

  // Without a primary output the device still makes voices.
  nResult = _lpMixer->setCooperativeLevel();
  if (nResult != K_SOUND_OK) {
    KQEL::logMessage("Sound: SetCooperativeLevel returned 0x%X, ERROR", (unsigned)nResult);
    return;
  }
  nResult = _lpMixer->createPrimary();
  if (nResult != K_SOUND_OK) {
    KQEL::logMessage("Sound: CreateSoundBuffer (primary) returned 0x%X, ERROR", (unsigned)nResult);
    return;
  }
  KSoundPcmFormat primary;
  setPcmFormat(&primary, kPrimaryChannels, kPrimaryRate, kPrimaryBits);
  nResult = _lpMixer->setPrimaryFormat(primary);
  if (nResult != K_SOUND_OK) {
    KQEL::logMessage("Sound: SetFormat (primary) returned 0x%X, ERROR", (unsigned)nResult);
    return;
  }
  nResult = _lpMixer->playPrimary();
  if (nResult != K_SOUND_OK) {
    KQEL::logMessage("Sound: play (primary) returned 0x%X, ERROR", (unsigned)nResult);
    return;
  }
  KQEL::logMessage("Sound: primary buffer started");
}

void KSound::releaseDirectSound() {
  if (_lpMixer) {
    if (_lpMixer->releasePrimary()) KQEL::logMessage("Sound: primary buffer released");
    if (_lpMixer->releaseDevice()) KQEL::logMessage("Sound: DirectSound released");
  }
  _bDevice = false;
}

void KSound::cleanup() {
  if (!_bInitialised) return;
  g_bStopThread = true;
  delete _lpSoundThread;  // waits for the thread's last sweep
  _lpSoundThread = nullptr;
  KSoundLockScope scope;
  while (KSound *lpSound = _playingList.getHead()) {
    _playingList.remove(lpSound);
    lpSound->_bInPlayingList = false;
    _idleList.addToTail(lpSound);
  }
  for (KSound *lpSound = _idleList.getHead(); lpSound; lpSound = KList<KSound>::next(lpSound)) {
    lpSound->freeSound();
    lpSound->_bPaused = false;
    lpSound->_bSuspensionMark = false;
  }
  // Their destructors ran when their deletion was refused: only the memory is left.
  while (KSound *lpSound = _refusedList.getHead()) {
    _refusedList.remove(lpSound);
    delete[] lpSound->_lpStreamBuffer;
    ::operator delete(lpSound);
  }
  releaseDirectSound();
  _bSuspended = false;
  _bInitialised = false;
}

void KSound::setGlobalVolumes() {
  if (_bSuspended) return;
  KSoundLockScope scope;
  _nGlobalSampleVolume = 100;
  _nGlobalStreamVolume = 100;
  for (KList<KSound> *lpList : {&_playingList, &_idleList})
    for (KSound *lpSound = lpList->getHead(); lpSound; lpSound = KList<KSound>::next(lpSound))
      if (lpSound->_bLoaded) lpSound->applyVolume();
}

void KSound::suspendAll() {
  if (!_bInitialised || _bSuspended) return;
  KSoundLockScope scope;
  for (KList<KSound> *lpList : {&_playingList, &_idleList}) {
    for (KSound *lpSound = lpList->getHead(); lpSound; lpSound = KList<KSound>::next(lpSound)) {
      if (lpSound->_bPaused) continue;
      // Idle sounds only when they make sound; every playing stream.
      if (lpList == &_idleList && !lpSound->isPlaying()) continue;
      lpSound->_bSuspensionMark = false;
      lpSound->pause(true);
      if (lpSound->_bPaused) lpSound->_bSuspensionMark = true;
    }
  }
  _bSuspended = true;
}

void KSound::resumeAll() {
  if (!_bInitialised || !_bSuspended) return;
  KSoundLockScope scope;
  _bSuspended = false;
  for (KList<KSound> *lpList : {&_playingList, &_idleList}) {
    for (KSound *lpSound = lpList->getHead(); lpSound; lpSound = KList<KSound>::next(lpSound)) {
      if (!lpSound->_bSuspensionMark) continue;
      lpSound->pause(false);
      lpSound->_bSuspensionMark = false;
    }
  }
}

void KSound::streamThread(void *lpUser, int32_t nArg) {
  while (!g_bStopThread) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kSweepMillis));
    refillAllStreams();
  }
}

void KSound::refillAllStreams() {
  KSoundLockScope scope;
  // A stream its refill ends moves to the tail of the idle list, where it has
  // no successor: the streams after it wait for the next sweep.
  for (KSound *lpSound = _playingList.getHead(); lpSound; lpSound = KList<KSound>::next(lpSound))
    lpSound->refillStream();
}
