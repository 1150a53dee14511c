#ifndef CSCENESTATE_H
#define CSCENESTATE_H

#include <stddef.h>
#include <stdint.h>

#include "core/KObjectBase.h"
#include "player/CPlayer.h"

class CSprite;

#define CSPRITESTATE_BLOCKS 10  // brush script and sprite script snapshots, each

// A snapshot of a script's saved table, named after the script (empty: none).
class CSavedDataBlock {
public:
  CSavedDataBlock() : data(nullptr), nSize(0) { szName[0] = 0; }
  ~CSavedDataBlock() { clear(); }
  CSavedDataBlock(const CSavedDataBlock &) = delete;
  CSavedDataBlock &operator=(const CSavedDataBlock &) = delete;

  // Frees the data and empties the block.
  void clear();

  char szName[CPLAYER_NAMESIZE];
  void *data;  // malloc'ed, owned
  int32_t nSize;
};

// One run-time change of a scene, replayed when the scene is built again.
// Save files store the records byte for byte: 424 bytes, no padding.
struct CSceneAction {
  int32_t nKind;  // 1 to 15
  int32_t nSpriteId;
  int32_t nValue[4];
  char szText1[100];  // or the floats x and y at its start when no text is given
  char szText2[100];
  char szText3[100];
  char szText4[100];  // always empty when appended
};
static_assert(sizeof(CSceneAction) == 424, "scene actions are stored byte for byte");

// What the player remembers of one sprite while its scene is out of its layer.
class CSpriteState : public KObjectHashableLong {
public:
  CSpriteState();
  ~CSpriteState() override;

  // The state of a sprite that has just appeared: playing (stopped with
  // "noautoplaykeys"), the first key's flags and colour, one anchor offset,
  // every snapshot empty.
  void initFromSprite(const CSprite *lpSprite);

  int32_t nPlayMode;  // 0 stopped, 1 playing, 2 target reached
  uint8_t bVisibilityOverride, bHidden;
  double fClock;
  double fTargetTime;  // -1 none
  int32_t nKeyOffset;
  int32_t nCurrentKey;  // -1 none
  float fScaleX, fScaleY;
  float fAngleOffset;
  int32_t nBrushFrameOffset;
  float fReserved[2];
  float fOffsetX, fOffsetY;
  float fRectAdjust[4];
  float fSavedOffsetX, fSavedOffsetY;
  float fColorMul[5];  // lightness, red, green, blue, alpha
  float fRate;
  int32_t nGameParams[4];
  uint32_t nCurrentKeyFlags;
  uint32_t nNotifiedFlags;
  double fParticleExtraInterval;
  double fParticleCountdown;
  float fParticleAngleMin, fParticleAngleMax;
  uint8_t bFireSettingEvents;
  uint8_t bReserved;
  uint8_t bFollowsPointer, bIsCursor, bIsSecondCursor, bDragged, bClickToDrop;
  uint8_t bReserved2[2];
  uint8_t bVideoPaused;
  uint8_t bInputBlocked;
  uint8_t bEnabledOnlyWhileDragging;
  float fDragStartX, fDragStartY;
  char szDropName[CPLAYER_NAMESIZE];
  float fCurrentColor[5];  // red, green, blue, alpha, lightness
  float fFinalColor[5];
  uint8_t bReserved3[16];
  int32_t nHandlerDataSize;
  int32_t nAnchorOffsets;
  float *lpAnchorOffsets;  // x, y pairs
  void *lpHandlerData;
  CSavedDataBlock brushScriptBlocks[CSPRITESTATE_BLOCKS];
  CSavedDataBlock spriteScriptBlocks[CSPRITESTATE_BLOCKS];
};

// A global variable of the game's scripts, saved with the game.
class CGlobalVariable : public KObjectListable {
public:
  CGlobalVariable(const char *lpszName, const char *lpszValue);
  void setValue(const char *lpszValue);

  char szName[CPLAYER_NAMESIZE];
  char szValue[1024];
};

#endif
