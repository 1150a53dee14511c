#ifndef CSCENESTATE_H
#define CSCENESTATE_H

#include <stddef.h>
#include <stdint.h>

#include "core/KIdIndex.h"
#include "core/KList.h"
#include "core/KObjectBase.h"
#include "player/CPlayer.h"
#include "ui/KCounter.h"

class CSprite;

#define CSPRITESTATE_BLOCKS 10  // brush script and sprite script snapshots, each
#define CSCENESTATE_BLOCKS 10   // scene script snapshots
#define CSCENESTATE_VALUES 40   // scene script values, numbered 1 to 40
#define CSCENESTATE_FADE 500.0  // fade time of a scene never left, in milliseconds
// Broadcasts kept for a scene out of its layer, and in the game's own list of
// names each new state starts with: a script broadcasting every frame would
// otherwise grow them for as long as the game is played.
#define CSCENESTATE_MAXSTOREDEVENTS 256

// A snapshot of a script's saved table, named after the script (empty: none).
class CSavedDataBlock {
public:
  CSavedDataBlock() : data(nullptr), nSize(0), bFromFile(false), bHoldsCode(false) { szName[0] = 0; }
  ~CSavedDataBlock() { clear(); }
  CSavedDataBlock(const CSavedDataBlock &) = delete;
  CSavedDataBlock &operator=(const CSavedDataBlock &) = delete;

  // Frees the data and empties the block.
  void clear();
  // What the blocks keep, as the scenes' budget counts it.
  static int64_t keptBytes(const CSavedDataBlock *lpBlocks, int32_t nBlocks);
  // Whether any of the blocks names a script or holds data: what a save
  // file writes of it.
  static bool anyInUse(const CSavedDataBlock *lpBlocks, int32_t nBlocks);

  char szName[CPLAYER_NAMESIZE];
  void *data;  // malloc'ed, owned
  int32_t nSize;
  // Read from a save file, which anyone may have written: restored as data
  // only, until a capture replaces it.
  bool bFromFile;
  // Captured with values a restore from a save file leaves out (functions).
  bool bHoldsCode;
};

// The snapshots of a sprite's brush scripts and sprite scripts. A sprite
// state makes them on the first capture or read of one: most sprites have
// no script, and twenty empty blocks were most of what their states held.
struct CSpriteSnapshots {
  CSavedDataBlock brushScriptBlocks[CSPRITESTATE_BLOCKS];
  CSavedDataBlock spriteScriptBlocks[CSPRITESTATE_BLOCKS];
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
  // Made in the blocks of CSpriteStatePool, not each in a heap block of its own.
  static void *operator new(size_t nSize);
  static void *operator new(size_t, void *lpWhere) noexcept { return lpWhere; }
  static void operator delete(void *lpState) noexcept;
  static void operator delete(void *, void *) noexcept {}

  // The state of a sprite that has just appeared: playing (stopped with
  // "noautoplaykeys"), the first key's flags and colour, one anchor offset,
  // every snapshot empty.
  void initFromSprite(const CSprite *lpSprite);
  // The snapshot blocks, empty ones while none was captured or read.
  const CSavedDataBlock *brushScriptBlocks() const;
  const CSavedDataBlock *spriteScriptBlocks() const;
  // The blocks to store snapshots in, made on the first call; null when the
  // memory is not there.
  CSpriteSnapshots *snapshots();
  // What its snapshots and handler bytes keep, as the scenes' budget counts it.
  int64_t snapshotBytes() const;

  // Read on every step, together: the update touches as few lines as it can.
  int32_t nPlayMode;  // 0 stopped, 1 playing, 2 target reached
  uint8_t bVisibilityOverride, bHidden;
  uint8_t bFireSettingEvents;
  uint8_t bFollowsPointer, bDragged;
  uint8_t bVideoPaused;
  uint8_t bInputBlocked;
  uint8_t bEnabledOnlyWhileDragging;
  double fClock;
  double fTargetTime;  // -1 none
  double fParticleCountdown;
  int32_t nCurrentKey;  // -1 none
  float fRate;
  float fScaleX, fScaleY;
  float fAngleOffset;
  int32_t nBrushFrameOffset;
  float fOffsetX, fOffsetY;
  float fRectAdjust[4];
  float fColorMul[5];      // lightness, red, green, blue, alpha
  float fCurrentColor[5];  // red, green, blue, alpha, lightness
  float fFinalColor[5];
  uint32_t nCurrentKeyFlags;
  uint32_t nNotifiedFlags;
  int32_t nAnchorOffsets;
  float *lpAnchorOffsets;  // x, y pairs
  // Seldom read from here on.
  int32_t nKeyOffset;
  float fReserved[2];
  float fSavedOffsetX, fSavedOffsetY;
  int32_t nGameParams[4];
  double fParticleExtraInterval;
  float fParticleAngleMin, fParticleAngleMax;
  uint8_t bReserved;
  uint8_t bIsCursor, bIsSecondCursor, bClickToDrop;
  uint8_t bReserved2[2];
  float fDragStartX, fDragStartY;
  char szDropName[CPLAYER_NAMESIZE];
  uint8_t bReserved3[16];
  int32_t nHandlerDataSize;
  void *lpHandlerData;
  CSpriteSnapshots *lpSnapshots;  // owned; null: none captured or read
  // Set once, from a count of every state made: a state made where a freed
  // one stood has another serial, so an update that ran actions can tell its
  // sprite's new state from the one it started with.
  const uint32_t nSerial;
};

// A user event kept for a scene while it is out of its layer.
class CStoredEvent : public KObjectListable {
public:
  explicit CStoredEvent(const char *lpszName);
  char szName[CPLAYER_NAMESIZE];
};

// A value and text a scene's state keeps for the save file.
class CSceneScriptString : public KObjectListable {
public:
  CSceneScriptString() : nValue(0) { szText[0] = 0; }
  int32_t nValue;
  char szText[1024];
};

// What the player remembers of a scene beyond its file, by scene name, for
// the whole game: its transition, its sprites' states, the events kept while
// it was away, the log of its run-time changes, its music and ambient sound,
// and its scripts' snapshots. Owns everything it lists.
class CSceneState : public KObjectListable {
public:
  explicit CSceneState(const char *lpszName);
  ~CSceneState() override;

  // The state of the sprite (by id), made from the sprite when there is none.
  CSpriteState *getSpriteState(const CSprite *lpSprite);
  // Frees every sprite state, stored event and script string, and the log.
  void freeContents();
  // Appends a zeroed record to the log, doubling it when it is full; null
  // when the memory is not there.
  CSceneAction *appendAction();
  // The fader at full strength and not running: no transition under way.
  void putFaderAtRest();
  // No pending switch or close and the fader at rest: what a scene asked for
  // lives only while it is in its layer. The fade time is kept (the next
  // switch into the scene fades in over it).
  void dropRequests();
  // What its scripts' snapshots and its sprites' snapshots and handler bytes
  // keep, as the scenes' budget counts it.
  int64_t snapshotBytes() const;
  // The growth rule of the action log: the capacity a full log of nActions
  // records grows to, 0 when it cannot grow.
  static int32_t grownActionCapacity(int32_t nActions);

  char szName[CPLAYER_NAMESIZE];
  KCounter fader;
  double fFadeTime;  // milliseconds; negative: a cut
  uint8_t bReplayPending;
  uint8_t bCloseRequested;
  char szPendingTarget[CPLAYER_NAMESIZE];  // empty: none
  KList<CSpriteState> spriteStates;
  KIdIndex spriteStateHash;
  KList<CStoredEvent> storedEvents;
  int32_t nActions, nActionCapacity;
  CSceneAction *lpActions;  // malloc'ed
  char szMusic[CPLAYER_PATHSIZE];
  char szAmbient[CPLAYER_PATHSIZE];
  char szMusicToRestore[CPLAYER_PATHSIZE];
  char szAmbientToRestore[CPLAYER_PATHSIZE];
  CSavedDataBlock scriptBlocks[CSCENESTATE_BLOCKS];
  uint8_t bEnterPending;
  int32_t nScriptValues[CSCENESTATE_VALUES];
  KList<CSceneScriptString> scriptStrings;
  uint8_t bDiscardAfterRestore;
  char szSaveFile[CPLAYER_PATHSIZE];  // the save file it was read from, for messages; empty: none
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
