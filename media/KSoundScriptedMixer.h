#ifndef KSOUNDSCRIPTEDMIXER_H
#define KSOUNDSCRIPTEDMIXER_H

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "media/KSoundMixer.h"

// A mixing layer that plays nothing: voices keep their bytes in memory and
// stand where they are put. Whoever drives it decides the play positions,
// which calls fail and which buffers are lost. It is the sound device of
// builds without DirectSound and the device of the tests that script one.
class KSoundScriptedMixer : public KSoundMixer {
public:
  // The calls whose results can be scripted.
  enum Call {
    CREATE_DEVICE, COOPERATIVE_LEVEL, CREATE_PRIMARY, PRIMARY_FORMAT, PLAY_PRIMARY,
    CREATE_VOICE, DUPLICATE_VOICE, WRITE, PLAY, SET_VOLUME, CALLS
  };

  KSoundScriptedMixer();
  ~KSoundScriptedMixer() override;

  // The next nTimes calls of that kind return nResult. A play that returns
  // K_SOUND_BUFFER_LOST also wipes the voice's bytes, as a lost buffer does.
  void failNext(Call eCall, int32_t nResult, int nTimes = 1);
  // Voices alive now.
  int getVoiceCount();
  bool hasDevice();
  bool hasPrimary();

  int32_t createDevice() override;
  int32_t setCooperativeLevel() override;
  int32_t createPrimary() override;
  int32_t setPrimaryFormat(const KSoundPcmFormat &format) override;
  int32_t playPrimary() override;
  bool releasePrimary() override;
  bool releaseDevice() override;
  int32_t createVoice(const KSoundPcmFormat &format, uint32_t nBytes, KSoundVoice **lpVoice) override;
  int32_t duplicateVoice(KSoundVoice *lpVoice, KSoundVoice **lpDuplicate) override;

  // The result scripted for the next call of that kind, or K_SOUND_OK.
  int32_t nextResult(Call eCall);

  std::recursive_mutex _mutex;  // every voice's state, and the scripts

private:
  std::deque<int32_t> _results[CALLS];
  int _nVoices;
  bool _bDevice, _bPrimary;

  friend class KSoundScriptedVoice;
};

// A voice of the scripted mixer. Every accessor takes the mixer's lock, so a
// test may move the position while the sound thread reads it.
class KSoundScriptedVoice : public KSoundVoice {
public:
  KSoundScriptedVoice(KSoundScriptedMixer *lpMixer, const KSoundPcmFormat &format,
                      std::shared_ptr<std::vector<unsigned char>> lpBytes);
  ~KSoundScriptedVoice() override;

  int32_t write(uint32_t nOffset, const unsigned char *lpBytes, uint32_t nBytes, uint32_t nZeros) override;
  int32_t play(bool bLoop) override;
  int32_t stop() override;
  int32_t setPosition(uint32_t nPosition) override;
  int32_t getPosition(uint32_t *lpPosition) override;
  int32_t getStatus(uint32_t *lpStatus) override;
  int32_t getVolume(int32_t *lpVolume) override;
  int32_t setVolume(int32_t nVolume) override;
  int32_t setPan(int32_t nPan) override;
  int32_t setFrequency(uint32_t nFrequency) override;

  // What the test reads and steers.
  std::vector<unsigned char> bytes();
  // Moves the play position, as playback would.
  void moveTo(uint32_t nPosition);
  // A voice playing once reaches its end and stops.
  void finish();
  bool isPlaying();
  bool isLooping();
  int32_t getPan();
  uint32_t getFrequency();
  // How many times a frequency was sent.
  int getFrequencyCalls();
  bool isDuplicate() const { return _bDuplicate; }

private:
  KSoundScriptedMixer *_lpMixer;
  KSoundPcmFormat _format;
  std::shared_ptr<std::vector<unsigned char>> _lpBytes;  // shared by duplicates
  uint32_t _nPosition;
  bool _bPlaying, _bLooping, _bDuplicate;
  int32_t _nVolume, _nPan;
  uint32_t _nFrequency;
  int _nFrequencyCalls;

  friend class KSoundScriptedMixer;
};

#endif
