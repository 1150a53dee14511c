#ifndef KSOUND_H
#define KSOUND_H

#include <stddef.h>
#include <stdint.h>

#include "core/KList.h"
#include "core/KSysLock.h"
#include "core/KSysThread.h"
#include "media/KSoundBase.h"
#include "media/KSoundFileSource.h"
#include "media/KSoundFormat.h"
#include "media/KSoundMixer.h"
#include "media/KSoundPcmBuffer.h"

class KSound;

// Plays through a sound it does not own (a video its audio): told when the
// sound is deleted first, so that it never calls a dead sound.
class KSoundHolder {
public:
  virtual void forgetSound(KSound *lpSound) = 0;

protected:
  ~KSoundHolder() {}
};

// Running state of one channel of IMA4 ADPCM.
struct KSoundIma4State {
  int32_t nPredictor;  // last sample
  int32_t nIndex;      // step index, clamped to 0..88 when used
  bool bSet;           // false until a packet header set the state
};

const int32_t K_SOUND_MAX_VOICES = 16;

// File types of getFileType.
const int32_t K_SOUND_FILE_NONE = -1, K_SOUND_FILE_WAV = 0, K_SOUND_FILE_OGG = 1, K_SOUND_FILE_AIFF_CAF = 2;

// A sound on the mixing device: either a sample, decoded whole and played on
// up to 16 voices at once, or a stream fed by a callback into one looping
// buffer of two halves, refilled by the class-wide sound thread. Everything
// but the stream refills runs on the game's main thread.
class KSound : public KSoundBase {
public:
  // The first sound of the run (or after cleanup) opens the device and starts
  // the sound thread; every sound joins the idle list.
  KSound();
  // Unlinks the sound under the sound lock and frees it; its holder forgets
  // it. Refused when the sound's own producer asks for it: the sound goes
  // silent, leaves both lists and its memory is kept until cleanup.
  ~KSound() override;
  // Keeps the memory of a sound whose deletion was refused (new pairs with it).
  static void *operator new(size_t nSize);
  static void operator delete(void *lpMemory);
  // The factory the game registers with KQEL::registerNewKSound.
  static KSoundBase *createInstance();

  // Samples.
  bool loadSample(const char *lpszPath, int32_t nVolume, bool bLoop, int16_t nVoices) override;
  // Builds the voices from a whole encoded file of that type; takes lpData
  // (new[]) when it succeeds, the caller keeps it when it fails.
  bool loadSampleFromMemory(unsigned char *lpData, uint32_t nSize, int32_t nType, int32_t nVolume, bool bLoop,
                            int16_t nVoices);
  // Starts the next voice in turn.
  void playSample();
  // Stops every voice.
  void stopSample();
  // A stream: listed as playing; a sample: a voice is busy. False while
  // paused or suspended.
  bool isPlaying();
  void pause(bool bPause) override;
  // Sends the volume field to every voice (callers write the field first).
  void applyVolume();
  // Stops and releases everything the sound holds; it is empty again.
  void freeSound();

  // Streams.
  bool createCustomStream(int32_t nChannels, int32_t nBits, int32_t nRate, KSoundRewindCallback lpRewind,
                          KSoundFillCallback lpFill, void *lpUser, int32_t nHalfBytes) override;
  void playStream(bool bLoop) override;
  void stopStream() override;
  // Refills the half the play position has left, and ends a finished stream.
  // The sound thread calls it for every playing stream, under the sound lock.
  void refillStream();
  // One pass of the sound thread over the playing list.
  static void refillAllStreams();

  // Class-wide.
  // Both global volumes back to 100, applied to every loaded sound.
  static void setGlobalVolumes();
  // Focus loss and regain: pauses the playing sounds and resumes them.
  static void suspendAll();
  static void resumeAll();
  // Ends the sound thread and releases every voice and the device.
  static void cleanup();
  // The sound lock: both lists and every stream field the sound thread
  // touches. Made on first use and never destroyed, so a sound deleted
  // after cleanup still locks.
  static KSysLock &soundLock();
  // The mixing layer the next device set-up uses (null: the system's). Only
  // while no device is open; the caller keeps the mixer alive until cleanup.
  static void setMixer(KSoundMixer *lpMixer);
  static KSoundMixer *getMixer();
  static bool isSuspended();
  // The attenuations sent for a volume of 0..100 and a pan of -100..100.
  static int32_t getVolumeTableEntry(int32_t nIndex);
  static int32_t getPanTableEntry(int32_t nPan);

  // File type from the text after the path's last '.', in any case:
  // 0 ".wav", 1 ".ogg", 2 ".caf", ".aif" or ".aiff", -1 anything else.
  static int32_t getFileType(const char *lpszPath);

  // RIFF WAVE with integer PCM: appends the "data" bytes and sets the format.
  static bool parseWave(const unsigned char *lpData, uint32_t nSize, KSoundPcmFormat *lpFormat,
                        KSoundPcmBuffer *lpPcm);
  // AIFF (told by its header) or CAF: appends 16-bit little-endian (or 8-bit
  // unsigned) PCM and gives channels, rate and bits.
  static bool parseAiffCaf(const unsigned char *lpData, uint32_t nSize, KSoundSampleFormat *lpFormat,
                           KSoundPcmBuffer *lpPcm);

  // Opens the source's kept data as Ogg Vorbis and sets 16-bit PCM of its
  // first link's channels and rate.
  static bool openOggVorbis(KSoundFileSource *lpSource, KSoundPcmFormat *lpFormat);
  // Appends the whole decoded sound; on failure the decoder is closed.
  static bool decodeOggVorbis(KSoundFileSource *lpSource, KSoundPcmBuffer *lpPcm);
  // Closes the decoder (the read position returns to 0).
  static void closeOggVorbis(KSoundFileSource *lpSource);

  // Decodes one IMA4 packet of nSamples samples (even) of one channel into
  // lpOut, lpOut + nStride...; returns the byte after the packet.
  static const unsigned char *decodeIma4Packet(KSoundIma4State *lpState, const unsigned char *lpPacket,
                                               uint32_t nSamples, int16_t *lpOut, uint32_t nStride);

  // Big-endian fields; the cursor moves past what was read.
  static uint32_t readU32BE(const unsigned char **lpCursor);
  static double readF64BE(const unsigned char **lpCursor);
  // A big-endian 80-bit extended float (10 bytes).
  static double readExtended80(const unsigned char *lpBytes);

  // The decoder's I/O over a KSoundFileSource's kept data.
  static size_t oggRead(void *lpBuffer, size_t nSize, size_t nCount, void *lpDataSource);
  static int oggSeek(void *lpDataSource, int64_t nOffset, int nOrigin);
  static int oggClose(void *lpDataSource);
  static long oggTell(void *lpDataSource);

  // The sound's state; public for the engine's own tools and tests.
  KSoundFileSource _source;        // kept file, Ogg read position and decoder, half-buffer size
  KSoundPcmFormat _format;         // what the voices play
  KSoundVoice *_lpVoices[K_SOUND_MAX_VOICES];
  bool _bDuplicate[K_SOUND_MAX_VOICES];
  int32_t _nSavedPosition[K_SOUND_MAX_VOICES];  // set by pause, -1 = none
  bool _bLoaded;
  bool _bPaused;
  bool _bSuspensionMark;           // paused by suspendAll, resumed by resumeAll
  bool _bSampleLoop;               // the loop flag given at load
  bool _bCurrentLoop;              // the loop flag of the last start
  int32_t _nVolume;                // 0..100
  int32_t _nPan;                   // -100..100
  float _fPitch;                   // frequency factor
  bool _bPitchApplied;             // a pitch other than 1.0 was sent
  int32_t _nVoiceCount;
  int32_t _nNextVoice;             // sample: the voice playSample starts next; stream: the half state
  bool _bIsStream;
  bool _bInPlayingList;
  bool _bStreamLoop;
  int32_t _nEndHalf;               // a finished stream's silent half: it stops there; -1 while data flows
  bool _bLoadLoop;                 // the load's arguments, to rebuild after a buffer loss
  int16_t _nLoadVoices;
  int32_t _nFileType;
  unsigned char *_lpStreamBuffer;  // one half, written by the fill callback
  KSoundFillCallback _lpFill;
  KSoundRewindCallback _lpRewind;
  void *_lpUser;
  bool _bDeleteRefused;            // its producer deleted it: no voices, never listed or called again
  KSoundHolder *_lpHolder;         // what plays through it without owning it, or null

  // Class-wide state.
  static bool _bInitialised;
  static bool _bSuspended;
  static bool _bDevice;                    // the mixer's device is open
  static KSoundMixer *_lpMixer;
  static KSysThread *_lpSoundThread;
  static int32_t _nGlobalSampleVolume;     // percent
  static int32_t _nGlobalStreamVolume;
  static KList<KSound> _idleList;
  static KList<KSound> _playingList;
  static KList<KSound> _refusedList;       // sounds whose own producer deleted them, freed by cleanup

private:
  static void initDirectSound();
  static void releaseDirectSound();
  static void buildTables();
  static void streamThread(void *lpUser, int32_t nArg);
  // Voice management.
  void createSecondaryBuffer(uint32_t nBytes, int32_t nVoice);
  void releaseVoice(int32_t nVoice);
  // Volume (with that global volume), pan and pitch of one voice.
  void applyVoiceSettings(int32_t nVoice, int32_t nGlobalVolume);
  // Builds the sample again from the kept file after a buffer loss.
  bool rebuildSample();
  int32_t restartSavedVoice(int32_t nVoice);
  void pauseSample(bool bPause);
  void resumeSample();
  void pauseStream(bool bPause);
  // Stream steps.
  bool prepareStream();
  // Fills one half: the bytes read, 0 when the producer had none, -1 when it failed.
  int32_t fillStreamHalf(int32_t nHalf);
  // Fills both halves from the producer's position; false when the stream cannot start.
  bool fillBothHalves(bool bLoop);
  int32_t startStreamVoice(uint32_t nPosition);
  void moveToIdleList();
  // The producer's calls, with the sound marked as filling on this thread.
  int32_t callFill(unsigned char *lpBuffer, int32_t nBytes);
  void callRewind();
  // True, with a log line, when this sound's own producer runs on this
  // thread and asks for what it may not do (lpszWhat names it).
  bool refusedInOwnFill(const char *lpszWhat) const;
  // The refused deletion: releases the voices and moves the sound to the
  // refused list, where nothing walks it.
  void keepAfterRefusedDelete();

  // The sound whose producer runs on this thread, or null.
  static thread_local const KSound *_lpFillingSound;
  // The sound whose deletion this thread refused last, until its memory is kept.
  static thread_local const void *_lpKeptMemory;
};

#endif
