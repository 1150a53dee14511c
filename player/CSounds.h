#ifndef CSOUNDS_H
#define CSOUNDS_H

#include <stdint.h>

#include "core/KObjectBase.h"
#include "player/CPlayerLimits.h"

class KSound;

// An effect a scene loaded, counted by reference; told apart by name and loop flag.
class CSound : public KObjectListable {
public:
  CSound();
  ~CSound() override;

  char szName[CPLAYER_PATHSIZE];  // normalised
  bool bLoop;
  int32_t nSettingIndex;  // -1 until played, then the index of "sfxvolume"
  int32_t nPercent;       // of the last play
  int32_t nRefCount;
  KSound *lpSound;        // owned
};

// An ambient loop, counted by reference; one plays at a time.
class CAmbientSound : public KObjectListable {
public:
  CAmbientSound();
  ~CAmbientSound() override;

  char szName[CPLAYER_PATHSIZE];
  int32_t nSettingIndex;  // -1, then the index of "ambientvolume"
  int32_t nRefCount;
  KSound *lpSound;        // owned
};

// A one-shot effect read by the loader thread, played once after its delay.
class CStreamedSound : public KObjectListable {
public:
  CStreamedSound();
  // Frees the sound and any data not yet taken.
  ~CStreamedSound() override;

  double fDelay;           // milliseconds; -1 once started
  unsigned char *lpData;   // the whole file (new[]), until the main thread takes it
  int32_t nSize;
  KSound *lpSound;         // owned, made on the main thread
  int32_t nPercent;
  int32_t nGroup;
  int32_t nSettingIndex;
};

// Sets a sound's volume (percent), sent at once when it is loaded; nothing
// for a null sound.
void setSoundVolume(KSound *lpSound, int32_t nVolume);

#endif
