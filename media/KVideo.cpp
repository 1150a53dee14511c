// A video's life: the class list, the shared YUV shader, construction and
// destruction, and the plain accessors.
#include "media/KVideo.h"

#include <new>
#include <string.h>

#include "core/KMiscTools.h"
#include "core/KQEL.h"
#include "media/KVideoDecoder.h"
#include "media/KVideoShaderCode.h"
#include "render/KGraphic.h"
#include "render/KPixelShader.h"

// Holds what all videos share and the parts of a video that need no decoding. The list of live
// videos doubles as the reference count of the YUV shader: the constructor creates the shader when
// the list is empty, and the destructor deletes it when the list empties again. Frame and audio
// slots travel as numbers through ring queues, and checkSlots verifies that none is lost or
// duplicated. Step mode and the replacement clock are global, so they affect every video at once.
KList<KVideo> KVideo::_videos;
KPixelShader *KVideo::yuvShader = nullptr;
bool KVideo::useYuvShader = false;
bool KVideo::_bShaderLogged = false;

namespace {

bool g_bStepMode = false;
KVideoClockProc g_lpClock = nullptr;

// On each failure yuvShader stays or becomes null, which callers read as "no shader". The logged
// flag outlives the shader, so the message appears once even if the shader is created again later.
void createSharedShader() {
  KVideoShaderCode code;
  if (!kGetVideoShaderCode(KQEL::_renderer, &code)) return;
  KVideo::yuvShader = KQEL::createKPixelShader();
  if (!KVideo::yuvShader) return;
  // A program the device refuses is no program: frames then stay in RGB.
  if (!KVideo::yuvShader->loadShaderFromPtr(code.lpProgram, code.nSize)) {
    delete KVideo::yuvShader;
    KVideo::yuvShader = nullptr;
    return;
  }
  if (!KVideo::_bShaderLogged) {
    KVideo::_bShaderLogged = true;
    KQEL::logMessage("KVideo: YUV to RGB pixel shader is supported");
  }
}

}  // namespace

// The write position follows from head and count, so no tail is stored. With eight slots, head 6
// and count 3 give index (6 + 3) % 8 = 1. A full queue refuses the slot and stays unchanged.
bool KVideoSlotQueue::push(int32_t nSlot) {
  if (_nCount == K_VIDEO_SLOTS) return false;
  _nSlots[(_nHead + _nCount) % K_VIDEO_SLOTS] = nSlot;
  _nCount++;
  return true;
}

// Slot numbers start at 0, which leaves -1 free to mean an empty queue.
int32_t KVideoSlotQueue::pop() {
  if (_nCount == 0) return -1;
  const int32_t nSlot = _nSlots[_nHead];
  _nHead = (_nHead + 1) % K_VIDEO_SLOTS;
  _nCount--;
  return nSlot;
}

// Only the _nCount entries from the head on are live; popped numbers remain in the array and must
// not be counted.
int32_t KVideoSlotQueue::count(int32_t nSlot) const {
  int32_t n = 0;
  for (int32_t i = 0; i < _nCount; i++)
    if (_nSlots[(_nHead + i) % K_VIDEO_SLOTS] == nSlot) n++;
  return n;
}

KVideo::KVideo()
    : _lpDecodeThread(nullptr), _lpLock(nullptr), _decodeLock(K_LOCK_VIDEO_DECODE),
      _bStopThread(false), _lpPreloaded(nullptr), _nPreloadedSize(0),
      _nReadPos(0), _lpDecoder(nullptr), _nTheoraHeaders(0), _nVorbisHeaders(0), _nPostProcessingLevel(0),
      _nPostProcessingMax(0), _nPostProcessingChange(0), _nPictureWidth(0), _nPictureHeight(0), _nFpsNumerator(0),
      _nFpsDenominator(0), _nChannels(0), _nRate(0), _lpAlphaVideo(nullptr), _lpColourVideo(nullptr),
      _bAlphaFromCompanion(false), _bIsAlphaVideo(false),
      _lpAlphaTable(nullptr), _fAlphaContrast(1.0f), _fAlphaOffset(0.0f), _lpGraphic(nullptr), _lpSound(nullptr),
      _bLoop(false), _bOpen(false), _bAudioStarted(false), _bVideoStarved(true), _bAudioStarved(true),
      _bEndOfFile(false), _bEndReached(false), _bFrameAvailable(false), _bClockValid(false),
      _nSeekTarget(K_VIDEO_SEEK_NONE), _nClockStart(K_VIDEO_CLOCK_UNSET), _nLastClockUpdate(K_VIDEO_CLOCK_UNSET),
      _nPauseStart(K_VIDEO_CLOCK_UNSET), _nAnchorWaitStart(K_VIDEO_CLOCK_UNSET), _fAudioBase(0), _fAudioBaseLimit(0),
      _fSeekOffset(0), _fCurrentTime(0), _nCurrentLoop(0), _nDecodeLoop(0), _fDuration(0), _nAudioSlotSamples(0),
      _nHeldFrame(-1), _nHeldAudio(-1), _nShownFrame(-1), _nFrame(0) {
  _szFileName[0] = 0;
  // This has to come before addToTail below: once this video is in the list, the count is no
  // longer 0 and the shader would not be created.
  if (_videos.getCount() == 0 && !yuvShader) createSharedShader();
  _lpDecoder = new (std::nothrow) KVideoDecoder();
  // A failed nothrow allocation leaves _lpDecoder null instead of throwing, hence the guard.
  if (_lpDecoder) memset(_lpDecoder, 0, sizeof(*_lpDecoder));
  // Null pixel and PCM pointers mark slots that are not allocated yet; checkSlots relies on this
  // to skip them.
  memset(_frames, 0, sizeof(_frames));
  memset(_audio, 0, sizeof(_audio));
  _index.clear();
  _videos.addToTail(this);
}

KVideo::~KVideo() {
  // A companion detaches itself from the video that uses it while both objects are still whole, so
  // that video keeps no pointer to a deleted one.
  if (_lpColourVideo) _lpColourVideo->unlinkAlphaVideo();
  // Closing stops the decode thread, which works on the decoder, so it must come before the
  // decoder is deleted.
  closeVideo();
  _videos.remove(this);
  delete _lpDecoder;
  // The count is tested after the removal, since this video's own entry would otherwise keep it
  // above 0 and the shader would stay.
  if (_videos.getCount() == 0) {
    delete yuvShader;
    yuvShader = nullptr;
  }
}

KVideoBase *KVideo::createInstance() { return new (std::nothrow) KVideo(); }

void KVideo::setStepMode(bool bStepMode) { g_bStepMode = bStepMode; }
bool KVideo::isStepMode() { return g_bStepMode; }
void KVideo::setClock(KVideoClockProc lpClock) { g_lpClock = lpClock; }

// Unsigned times keep differences right when a signed clock passes its maximum: 0x80000000 -
// 0x7FFFFFFF is still 1.
uint32_t KVideo::now() { return (uint32_t)(g_lpClock ? g_lpClock() : KMiscTools::getMilliseconds()); }

float KVideo::getFrameWidth() { return _bOpen && _nTheoraHeaders ? (float)_nPictureWidth : 0.0f; }
float KVideo::getFrameHeight() { return _bOpen && _nTheoraHeaders ? (float)_nPictureHeight : 0.0f; }
KGraphic *KVideo::getKGraphic() { return _lpGraphic; }
bool KVideo::isEndReached() {
  // The decode thread clears the flag on a loop restart, under the video lock.
  KSysLockScope scope(_lpLock);  // a closed video has no lock, nor a decode thread
  return _bEndReached;
}
bool KVideo::isFrameAvailable() { return _bFrameAvailable; }
// The pause start time is itself the paused state; there is no separate flag to keep in step.
bool KVideo::isPaused() { return _nPauseStart != K_VIDEO_CLOCK_UNSET; }
int32_t KVideo::getFrame() { return _nFrame; }
int32_t KVideo::getTotalFrames() { return _index.nTotalFrames; }
double KVideo::getTotalTime() { return _index.fTotalTime >= 0 ? _index.fTotalTime : 0; }
KSound *KVideo::getKSound() { return _lpSound; }

bool KVideo::checkSlots() {
  if (!_lpLock) return true;
  KSysLockScope scope(_lpLock);
  // Each slot must be in exactly one place: decoded queue, free queue or held by a decode step. A
  // sum of 0 means a lost slot, 2 one that could be handed out twice. A stream without headers or
  // allocated slots is not checked.
  for (int32_t i = 0; i < K_VIDEO_SLOTS; i++) {
    if (_nTheoraHeaders && _frames[0].lpPixels &&
        _decodedFrames.count(i) + _freeFrames.count(i) + (_nHeldFrame == i ? 1 : 0) != 1)
      return false;
    if (_nVorbisHeaders && _audio[0].lpPcm &&
        _decodedAudio.count(i) + _freeAudio.count(i) + (_nHeldAudio == i ? 1 : 0) != 1)
      return false;
  }
  return true;
}
