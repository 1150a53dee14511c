#ifndef KVIDEO_H
#define KVIDEO_H

#include <atomic>
#include <stdint.h>

#include "core/KList.h"
#include "core/KSysLock.h"
#include "core/KSysThread.h"
#include "media/KSound.h"
#include "media/KVideoBase.h"
#include "media/KVideoSlots.h"
#include "resource/KResource.h"

class KPixelShader;
struct KVideoDecoder;
struct KVideoPicture;

// Bytes read from the source per block.
const int32_t K_VIDEO_BLOCK_BYTES = 4096;
// Pictures larger than this many pixels are refused (the image layer's cap).
const int64_t K_VIDEO_MAX_PIXELS = (int64_t)1 << 26;
// Audio slots larger than this are refused (the audio is dropped).
const int64_t K_VIDEO_MAX_AUDIO_SLOT_BYTES = 1 << 20;

// Seek targets: none, present the next frame at once, else a byte offset.
const int64_t K_VIDEO_SEEK_NONE = -1;
const int64_t K_VIDEO_SEEK_PRESENT = -2;

// What a video's codec headers say it needs to play: what the open reads
// and allocates grows with these. Sides and counts are 0 without the stream.
struct KVideoFacts {
  int64_t nFileBytes;                        // the open keeps the whole file
  uint32_t nFrameWidth, nFrameHeight;        // the coded frame, which the decoder holds
  uint32_t nPictureWidth, nPictureHeight;    // the picture shown, in the frame slots
  int32_t nChannels;
  int32_t nLongBlock;                        // samples of the audio's long block
};

// A clock field that holds no time.
const uint32_t K_VIDEO_CLOCK_UNSET = 0xffffffffu;

// A clock in milliseconds (KMiscTools::getMilliseconds unless a test sets one).
typedef int32_t (*KVideoClockProc)();

// An Ogg file with a Theora video stream, a Vorbis audio stream, or both. A
// decode thread decodes ahead into eight frame and eight audio slots; the
// rendering thread calls readFrame once per display frame, which uploads the
// frame that is due into the video's graphic; the audio plays through a
// custom stream of the given KSound, whose fill callback also re-anchors the
// clock on the audio being heard. An alpha companion video may supply the
// transparency of another.
class KVideo : public KVideoBase, public KSoundHolder {
public:
  // The first video creates the shared YUV shader of the current renderer.
  KVideo();
  // Closes the video; the last one deletes the shared shader. A companion
  // deleted before the video it gives its alpha to leaves that video opaque.
  ~KVideo() override;
  // The factory the game registers with KQEL::registerNewKVideo.
  static KVideoBase *createInstance();

  bool openVideo(const char *lpszFileName, bool bPreload, KVideo *lpAlphaVideo, KSound *lpSound, bool bLoop,
                 bool bBuildIndex, int32_t nFormat) override;
  float getFrameWidth() override;
  float getFrameHeight() override;
  KGraphic *getKGraphic() override;
  void readFrame() override;
  bool isEndReached() override;
  bool isFrameAvailable() override;
  void rewind() override;
  void pause() override;
  void resume() override;
  bool isPaused() override;
  double getTime() override;
  double getTotalTime() override;
  void seekToTime(double fSeconds) override;
  int32_t getFrame() override;
  int32_t getTotalFrames() override;
  void seekToFrame(uint32_t nFrame) override;
  KSound *getKSound() override;

  // The facts of a file from its first pages, read forward through the
  // resource layer without holding it; false when there is no such file.
  static bool readFacts(const char *lpszFileName, KVideoFacts *lpFacts);
  // Stops the decode thread and the audio and frees everything the file uses.
  void closeVideo();
  // Called by a sound this video plays through when the sound is deleted
  // first: the video keeps playing without audio, on the wall clock.
  void forgetSound(KSound *lpSound) override;
  // The audio stream's producer (user = the video): copies decoded audio,
  // zeros when there is none, and re-anchors the clock.
  static int32_t fillAudio(void *lpUser, void *lpBuffer, int32_t nBytes);
  // Seconds of the wall clock since the clock started, loops folded away.
  double updateClock();

  // Frame conversion of the decoded picture into a frame slot's pixels.
  void convertFrame(int32_t nSlot);
  void convertAlphaFrame(int32_t nSlot);
  // The alpha table of a companion from its contrast and brightness.
  void buildAlphaTable();
  // Uploads a frame slot into the graphic, alone or merged with the
  // companion's slot.
  void uploadFrame(int32_t nSlot);
  void uploadFrameWithAlpha(int32_t nSlot, int32_t nAlphaSlot);

  // Class-wide: the shared YUV-to-RGB shader of the renderer (null when it
  // has none) and the switch of the packed pixel form, off by default.
  static KPixelShader *yuvShader;
  static bool useYuvShader;

  // For tests: step mode opens videos without a decode thread, and
  // runDecodeStep does what one pass of the thread does; the clock replaces
  // the wall clock (null restores it).
  static void setStepMode(bool bStepMode);
  static bool isStepMode();
  static void setClock(KVideoClockProc lpClock);
  // One pass of the decode thread: takes free slots and decodes into them.
  void runDecodeStep();
  // Counts every slot in the queues, held by the decode side or in use;
  // true when each slot is counted exactly once. Takes the video lock.
  bool checkSlots();

  // The video's state; public for the engine's own tools and tests.
  // Threading.
  KSysThread *_lpDecodeThread;
  KSysLock *_lpLock;           // queues, the slot fields that travel with them, the seek target
  KSysLock _decodeLock;        // held through a decode step; rewind and seeks wait for it
  std::atomic<bool> _bStopThread;
  // Source.
  KResource _resource;
  unsigned char *_lpPreloaded;  // the whole file, or null when reading from the file
  int64_t _nPreloadedSize;
  int64_t _nReadPos;
  char _szFileName[K_MAXPATH];
  // Decoder state (libogg, libtheora, libvorbis).
  KVideoDecoder *_lpDecoder;
  int32_t _nTheoraHeaders;  // 0 without the stream, 3 once its headers are read
  int32_t _nVorbisHeaders;
  int32_t _nPostProcessingLevel, _nPostProcessingMax, _nPostProcessingChange;
  // Picture and streams.
  int32_t _nPictureWidth, _nPictureHeight;
  int32_t _nFpsNumerator, _nFpsDenominator;
  int32_t _nChannels, _nRate;
  // Companions.
  KVideo *_lpAlphaVideo;     // not owned; cleared when the companion is deleted first
  KVideo *_lpColourVideo;    // the video this companion gives its alpha to, or null
  bool _bAlphaFromCompanion; // opened with a companion: frames decode without alpha (read by the decode thread)
  bool _bIsAlphaVideo;
  uint32_t *_lpAlphaTable;  // 256 entries, owned by a companion
  float _fAlphaContrast;
  float _fAlphaOffset;
  // Output.
  KGraphic *_lpGraphic;  // owned
  KSound *_lpSound;      // not owned; cleared when the sound is deleted first
  // Flags.
  bool _bLoop, _bOpen, _bAudioStarted;
  bool _bVideoStarved, _bAudioStarved;
  bool _bEndOfFile, _bEndReached, _bFrameAvailable;
  bool _bOggPage = false;    // the header search found an Ogg page
  std::atomic<bool> _bClockValid;
  int64_t _nSeekTarget;
  int64_t _nSeekFrame = -1;  // after a seek, frames before it are decoded but not shown; -1 none
  // The frame last decoded, when it was dropped as late: the decoder still
  // holds its picture, shown after all when the file ends there (decode
  // thread, under the decode lock).
  struct LateFrame {
    double fTime;
    int64_t nFrame;
    bool bDropped;
  } _lateFrame = {0, 0, false};
  // Clock, in milliseconds of the video clock.
  uint32_t _nClockStart, _nLastClockUpdate, _nPauseStart;
  uint32_t _nAnchorWaitStart;  // audio started or resumed and no fill has anchored yet
  double _fAudioBase;
  double _fAudioBaseLimit;  // the audio base as the stream started: no audio is heard ahead of real time
  double _fSeekOffset;
  std::atomic<double> _fCurrentTime;
  // Loops.
  std::atomic<int32_t> _nCurrentLoop;
  int32_t _nDecodeLoop;
  std::atomic<double> _fDuration;  // written by the decode thread, read by the clock
  // Slots and queues.
  KVideoFrameSlot _frames[K_VIDEO_SLOTS];
  KVideoAudioSlot _audio[K_VIDEO_SLOTS];
  int32_t _nAudioSlotSamples;
  KVideoSlotQueue _decodedFrames, _freeFrames, _decodedAudio, _freeAudio;
  int32_t _nHeldFrame, _nHeldAudio;  // slots a decode step holds, -1 none
  int32_t _nShownFrame;              // the slot readFrame is uploading, -1 none
  // Seek index.
  KVideoSeekIndex _index;
  int32_t _nFrame;  // the frame last taken for display

  static KList<KVideo> _videos;
  static bool _bShaderLogged;

private:
  // Opening.
  void linkAlphaVideo(KVideo *lpAlphaVideo, bool bLoop);
  void unlinkAlphaVideo();
  void takeSound(KSound *lpSound);
  void releaseSound();
  bool openSource(const char *lpszFileName, bool bPreload);
  bool findStreams(KSound *lpSound);
  bool startDecoders(bool bBuildIndex);
  bool allocateSlots();
  void startClockAndAudio();
  bool startDecodeThread();
  bool readHeaders();
  bool hasDataAfterHeaders();
  bool failHeaders(const char *lpszFormat);
  bool startTheora();
  bool sizeAudioSlots();
  void dropAudio();
  void buildSeekIndex();
  // The source and the sync layer.
  int32_t readPage();  // one block into the sync layer: the bytes read, 0 when none are left
  void rewindSource();
  void queuePage();    // the current page to each found stream
  void queuePages();   // every complete page to each found stream
  void resetStreams();
  void restartSource();
  bool moveToSeekTarget();
  // Decoding.
  static void decodeThread(void *lpUser, int32_t nArg);
  void decodeStep(int32_t nFrameSlot, int32_t nAudioSlot);
  int32_t decodeAudio(int32_t *lpSlot, int32_t nFilled);
  void decodeVideo(int32_t *lpSlot);
  void queueFrame(int32_t *lpSlot, double fTime, int64_t nFrame);
  void queueAudio(int32_t nSlot, int32_t nFilled);
  bool fetchPicture(KVideoPicture *lpPicture);
  // Presentation.
  int32_t takeDueFrame(bool bPresentNow);
  void returnShownFrame(int32_t nSlot);
  void presentWithAlpha(int32_t nSlot, bool bPresentNow);
  void followLoop(int32_t nLoop);
  uint32_t loopMillis();
  void resetQueues();
  void restartPresentation();
  void restartClock();
  void seekTo(double fTime, const KVideoSeekPoint &point);
  void setDecoderFrame(int64_t nFrame);
  uint32_t now();
};

#endif
