#ifndef CPLAYERSOUNDS_H
#define CPLAYERSOUNDS_H

#include <stddef.h>
#include <stdint.h>

#include "core/KList.h"
#include "player/CSounds.h"

class CPlayer;
class KSound;
class KSysLock;
class KSysThread;

// The player's sounds: the music track, the ambient loops (one plays at a
// time), the effects counted by reference and the streamed effects. All of
// it runs on the main thread but the streamed-effect loader, which only
// appends to the streamed list under the lock. Volumes follow the player's
// volume settings.
class CPlayerSounds {
public:
  explicit CPlayerSounds(CPlayer &player);
  ~CPlayerSounds();
  CPlayerSounds(const CPlayerSounds &) = delete;
  CPlayerSounds &operator=(const CPlayerSounds &) = delete;

  // Music: one MP3 track through the system tools; the same name again
  // changes nothing.
  void playMusic(const char *lpszName, int32_t nPercent);
  void stopMusic();
  // Ambient loops.
  void loadAmbientSound(const char *lpszName);
  void releaseAmbientSound(const char *lpszName);
  void playAmbient(const char *lpszName);
  void stopAmbient();
  void purgeAmbientSounds(bool bAll);
  // Effects.
  void loadSound(const char *lpszName, bool bLoop);
  void unloadSound(const char *lpszName, bool bLoop);
  void playSound(const char *lpszName, bool bLoop, int32_t nPercent);
  void stopSound(const char *lpszName);
  bool isSoundPlaying(const char *lpszName);
  void purgeSounds(bool bAll);
  // Streamed effects: read by a loader thread, played once after a delay.
  void streamSound(const char *lpszName, int32_t nPercent, int32_t nGroup, double fDelay);
  void stopStreamedSounds(int32_t nGroup);
  void updateStreamedSounds(double fElapsed);
  // Waits for the streamed-effect loader, when one runs.
  void joinStreamLoader();
  // Effects and ambient sounds re-read the volume of the setting they follow.
  void applyVolumes(int32_t nSettingIndex);
  // Teardown: the loader joined, every list emptied.
  void freeAll();

  // A sound name made into its file's name: cut to 259 characters, ending in
  // ".wav" (appended, or put in place of another extension).
  static void normalizeSoundName(const char *lpszName, char *lpszOut, size_t nSize);

  // The music and ambient loop playing (names as played, empty for none)
  // and the music's percent, which the save file keeps.
  const char *currentMusic() const { return _szCurrentMusic; }
  const char *currentAmbient() const { return _szCurrentAmbient; }
  int32_t musicPercent() const { return _nMusicPercent; }
  // Names the track to play again without playing it (a restored or reset
  // game); resumeTracks then starts what they name.
  void rememberMusic(const char *lpszName, int32_t nPercent);
  void rememberAmbient(const char *lpszName);
  void resumeTracks();

  // The lists as they stand, for a look at their entries.
  CSound *firstEffect() const { return _sounds.getHead(); }
  int32_t effectCount() const { return _sounds.getCount(); }
  CAmbientSound *firstAmbient() const { return _ambientSounds.getHead(); }
  int32_t ambientCount() const { return _ambientSounds.getCount(); }
  KSound *playingAmbient() const { return _lpCurrentAmbient; }
  // Under the lock: the loader may be adding one.
  CStreamedSound *firstStreamed();
  int32_t streamedCount();

private:
  // The loader thread's body: reads the file its request names.
  static void streamLoader(void *lpUser, int32_t nArg);

  CPlayer &_player;
  char _szCurrentMusic[CPLAYER_PATHSIZE];
  char _szCurrentAmbient[CPLAYER_PATHSIZE];
  int32_t _nMusicPercent;
  KList<CAmbientSound> _ambientSounds;
  KSound *_lpCurrentAmbient;  // not owned
  KList<CSound> _sounds;
  KSysLock *_lpLock;  // the streamed-sound list, shared with the loader thread
  KList<CStreamedSound> _streamedSounds;
  KSysThread *_lpStreamLoader;
};

#endif
