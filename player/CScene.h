#ifndef CSCENE_H
#define CSCENE_H

#include <stdint.h>
#include <string.h>

#include <atomic>
#include <vector>

#include "core/KIdIndex.h"
#include "core/KList.h"
#include "player/CPlayer.h"
#include "player/sprites/CSprite.h"

class CBrush;
class CPostedCall;
class CSceneState;
class CScript;
class KGraphic;
class KSysThread;
class KUIElement;

#define CSCENE_SCRIPTS 10
#define CSCENE_MAXATLASES 256  // the highest atlas index a sprite may name
// The most sprites a scene holds, those of its file and its copies together.
// In the 32-bit game a shown sprite takes some 27 KB with its state and
// elements (a third of it the 32 user-event texts), 38 KB with 46
// event-action texts: a scene this full some 80 MB, and its state, which
// stays for the session, some 1.2 MB. What the scenes held take together,
// shown, loaded ahead or only parsed, with their pictures, fonts, videos and
// copies and the states of every scene visited, is counted within the
// scenes' budget (CSceneBudget.h, 1 GB of the 2 GB the game can address).
#define CSCENE_MAXSPRITES 2048
// The most keys a scene's sprites hold together, each sprite counted by the
// larger of its keys and the keys it was read with (both are kept). A key
// takes some 330 bytes in its two copies, up to 1.4 KB with its two action
// texts: a full scene some 46 MB, where 2,048 sprites of 4,096 keys each
// would need 11 GB.
#define CSCENE_MAXKEYS 32768
// The most frames a scene's sprites show together, those of its file and its
// copies: each sprite makes every frame of its brush its own. In the 32-bit
// game a frame takes some 0.5 KB (its image record, hit shape and place in
// the atlases), at most 2.9 KB with ten collision shapes: a scene this full
// some 47 MB, within the scenes' budget with the rest of the scenes held;
// 2,048 sprites showing a brush of 6,553 frames each would need 38 GB.
#define CSCENE_MAXSPRITEFRAMES 16384

enum {
  CSCENE_NEW = 0,
  CSCENE_PARSED = 1,
  CSCENE_PICTURES = 2,
  CSCENE_FINISHED = 3,
  CSCENE_INSERTED = 4,
};

#define CSCENE_LAYER_ANY (-1)      // no layer, or the requester's
#define CSCENE_LAYER_PRELOAD (-2)  // loaded ahead, shown by nobody

// The most calls a scene keeps waiting for its next update in a layer: a
// script posting every frame to a scene that is not shown would otherwise
// grow them for as long as the game is played.
#define CSCENE_MAXPOSTEDCALLS 256

// A call waiting to run in a scene's scripts.
class CPostedCall : public KObjectListable {
public:
  CPostedCall(const char *lpszFunction, const char *lpszArgument);
  // Whether a scene with nWaiting calls waiting keeps one more; the line is
  // written once, as the last one is kept.
  static bool isKept(const char *lpszScene, int32_t nWaiting);

  char szFunction[CPLAYER_NAMESIZE];
  char szArgument[256];  // empty when none
};

// A scene parsed from its scene and brush files: its brushes and its sprites
// (definition and live copies), its pictures and, once finished, its fonts,
// videos and scripts. The loader thread writes the definition; the main
// thread reads it only after joining that thread.
class CScene : public KObjectListable {
public:
  CScene();
  // Frees the definition: sprites, brushes, atlas slots.
  ~CScene() override;
  // Frees the sprites and brushes read (of a load that failed part way).
  void freeDefinition();

  // The sprite with the id (the one parsed or made later when two share it), or null.
  CSprite *findSpriteById(uint32_t nId) const;
  // Appends a sprite to the list and puts it at the head of its bucket.
  void addSprite(CSprite *lpSprite);
  // Whether a copy of the source stays within CSCENE_MAXSPRITES,
  // CSCENE_MAXKEYS and CSCENE_MAXSPRITEFRAMES; a refusal is logged.
  bool hasRoomForCopyOf(const CSprite *lpSource) const;
  // The keys its sprites hold, each counted as the limit counts it.
  int64_t heldKeys() const;
  // What a sprite takes against the scenes' budget, priced as a definition's
  // sprites are; what the copies made at run time take together.
  static int64_t spriteBytes(const CSprite *lpSprite);
  int64_t copyBytes() const;
  // What the sprite's keys take against the budget were it to hold nKeys;
  // what the keys its file's sprites took from other sprites take beyond
  // those they were read with (which the definition counts; a copy's keys
  // count with the copy).
  static int64_t keyBytes(const CSprite *lpSprite, int32_t nKeys);
  // The keys a sprite taking the source's keys gets.
  static int32_t keysToTake(const CSprite *lpSource);
  int64_t takenKeyBytes() const;
  // Whether the sprite of this scene may hold nKeys keys within
  // CSCENE_MAXKEYS; a refusal is logged.
  bool hasRoomForKeysOf(const CSprite *lpSprite, int32_t nKeys) const;
  // Whether the sprite of this scene may show a brush of nFrames frames
  // within CSCENE_MAXSPRITEFRAMES; a refusal is logged.
  bool hasRoomForFramesOf(const CSprite *lpSprite, int32_t nFrames) const;
  // Keeps the linked sprite trees within CSPRITE_MAXDEPTH levels: a sprite
  // that would sit deeper is left at the top level (parent id 0) with a log
  // line, and so is the sprite where a ring of parents longer than the limit
  // closes; a shorter ring stays as it is. Linear in the sprites; nothing
  // recurses.
  void limitSpriteDepth();
  // The first sprite of the list with exactly that name (case counts); null
  // for a null scene or none. The format form prints the name first (99
  // characters kept).
  static CSprite *findSpriteByName(CScene *lpScene, const char *lpszName);
  static CSprite *findSpriteByNameFormat(CScene *lpScene, const char *lpszFormat, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
  // The part of a requested name after its final '/' or '\\': scenes are
  // known by their name without folder.
  static const char *namePart(const char *lpszName);
  // The scene file of a folder ("" or ending in a separator) and a name, as
  // the loader reads it: "data/scenes/<folder><name>.ini", lower case, with
  // '/' between folders.
  static void filePath(const char *lpszFolder, const char *lpszName, char *lpszOut, size_t nSize);
  // Whether a name from outside (a save file) would reach beyond the folder
  // it is looked up in: a file elsewhere (".."), or a device that Windows
  // opens for its name in any folder (CON, PRN, AUX, NUL, CONIN$, CONOUT$,
  // COM0-COM9, LPT0-LPT9, COM and LPT with a superscript 1, 2 or 3; any case,
  // any extension, a ':' or trailing spaces after the stem). Names of the
  // game's files are neither.
  static bool nameReachesOutside(const char *lpszName);

  char szName[CPLAYER_NAMESIZE];
  char szFolder[CPLAYER_NAMESIZE];
  char szFileBase[CPLAYER_NAMESIZE];
  KSysThread *lpLoaderThread;  // main thread only
  std::atomic<bool> bCancel;      // set by the main thread, read by the loader
  std::atomic<int32_t> nLoadState;
  int32_t nTargetLayer;
  int64_t nFileTime;
  float fWidth, fHeight;
  uint32_t nFlags;
  int32_t nFirst16BitAtlas;  // -1 none
  uint8_t bStreamBackground;
  char szDefaultMusic[CPLAYER_PATHSIZE];
  char szScripts[CSCENE_SCRIPTS][CPLAYER_NAMESIZE];
  KGraphic *lpBackground;  // from the game's picture cache
  int32_t nBrushes;
  CBrush *lpBrushes;
  KList<CSprite> sprites;
  KIdIndex spriteHash;  // the same sprites by id
  int32_t nAtlases;
  KGraphic **lpAtlases;    // from the picture cache; empty slots null
  int32_t nLayer;  // -1 when not inserted
  CSceneState *lpSceneState;
  KUIElement *lpContainer;
  CSprite *lpMainSprite;
  CScript *lpScripts[CSCENE_SCRIPTS];
  KList<CPostedCall> postedCalls;  // kept by the player while it is unloaded
  uint8_t bPostedCallsCapped;  // the last update left posted calls waiting
  // A release or an unload of the scene is under way (main thread only):
  // the game code they run (a script's finalizers) neither inserts the scene
  // nor starts another release or unload of it meanwhile.
  uint8_t bReleasing, bUnloading;
  bool isBeingReleased() const { return bReleasing || bUnloading; }
  // Its finish is under way (main thread only): whoever asked for it shows
  // it next, so no unload makes room with it meanwhile.
  uint8_t bFinishing;
  // The player's tick in which a switch last brought the scene in (0: none).
  uint64_t nSwitchedInTick;
  // What the scene holds against the scenes' budget (CPlayerScenes), its
  // definition, its decoded pictures, the copies made while it plays and the
  // keys its file's sprites took: written under the budget's lock.
  int64_t nDefinitionBytes, nPictureBytes, nCopyBytes, nTakenKeyBytes;
  // The bytes its loader found no room for (0: none); the main thread makes
  // room once it has joined the loader. bLargerThanBudget: its loader
  // refused it as larger than the whole budget, with its file as the failed
  // one; the main thread ends the game for lack of room, not on the file.
  int64_t nRoomAsked;
  uint8_t bLargerThanBudget;
  uint64_t nLastUse;  // when the player last asked for it (main thread)
  // Whether one of its scripts (the scene's, a brush's or a sprite's) is
  // running somewhere up the stack.
  bool runsScript() const;
  // Empties every script slot of the scene and its sprites into the list,
  // closing none: closing one runs its finalizers, game code that must find
  // none of the scene's scripts half closed.
  void takeScripts(std::vector<CScript *> *lpTaken);
};

// One of a scene's flags set for the time of the scope, then as it was.
struct CSceneFlagScope {
  explicit CSceneFlagScope(uint8_t &bFlag) : bFlag(bFlag), bWas(bFlag) { bFlag = 1; }
  ~CSceneFlagScope() { bFlag = bWas; }
  CSceneFlagScope(const CSceneFlagScope &) = delete;
  CSceneFlagScope &operator=(const CSceneFlagScope &) = delete;
  uint8_t &bFlag;
  uint8_t bWas;
};

// A scene shown in a layer.
class CInsertedScene : public KObjectListable {
public:
  // Nodes go to the tail of the list, so serials rise along it.
  explicit CInsertedScene(CScene *lpScene) : lpScene(lpScene), nSerial(++_nLastSerial) {}
  CScene *lpScene;
  uint64_t nSerial;  // never given twice

private:
  static inline uint64_t _nLastSerial = 0;
};

// A scene asked for ahead of time.
class CQueuedLoad : public KObjectListable {
public:
  CQueuedLoad(const char *lpszName, int32_t nTargetLayer);

  char szName[CPLAYER_NAMESIZE];
  int32_t nTargetLayer;
};

#endif
