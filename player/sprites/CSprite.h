#ifndef CSPRITE_H
#define CSPRITE_H

#include <stdint.h>

#include "core/KObjectBase.h"
#include "player/CPlayer.h"
#include "player/sprites/CSpriteEventAction.h"
#include "player/sprites/CSpriteKey.h"
#include "ui/KBezier.h"

class CBrush;
class CScene;
class CSceneState;
class CScript;
class CSpriteState;
class CUIDisplayHandler;
class KUIElement;
class KUIImage;

#define CSPRITE_EVENTS 46       // event slots
#define CSPRITE_USEREVENTS 16   // user event names and conditions
#define CSPRITE_PARAMS 4
#define CSPRITE_SCRIPTS 10
#define CSPRITE_MAXKEYS 4096    // the most keys a sprite of a scene file gets
// The most levels of sprites below a top-level one. Each level nests the
// sprite's elements one deeper below its scene's, within the element tree's
// own limit; the walks over a sprite's ancestors or children stay short.
#define CSPRITE_MAXDEPTH 256

enum {
  CSPRITE_KIND_DEFINITION = 0,  // of the scene file, never deleted while the scene lives
  CSPRITE_KIND_TRANSIENT = 1,   // a copy that deletes itself when its keys are done
  CSPRITE_KIND_KEPT = 2,        // a copy kept until deleted
};

enum {
  CSPRITE_OPT_CLIPCHILDREN, CSPRITE_OPT_STENCIL, CSPRITE_OPT_XFLIP, CSPRITE_OPT_YFLIP,
  CSPRITE_OPT_LOOPKEYS, CSPRITE_OPT_WRAPANIM, CSPRITE_OPT_NOAUTOPLAYKEYS, CSPRITE_OPT_PASSTHROUGH,
  CSPRITE_OPT_EASEIN, CSPRITE_OPT_EASEOUT, CSPRITE_OPT_BLENDFRAMES,
  CSPRITE_OPTIONS
};

// Where a brush frame of the sprite lies in the scene's atlases.
struct CSpriteAtlasFrame {
  int32_t nAtlas;  // -1 none
  float fSrcX1, fSrcY1, fSrcX2, fSrcY2;
  float fOffsX, fOffsY;
};

// What the scene file says of a sprite: its names, options, events, keys,
// frames and path, with what it keeps of its brush. Plain data, copied as
// it is; CSpriteDefinition below owns the blocks it points to.
struct CSpriteDefinitionData {
  char szName[CPLAYER_NAMESIZE];
  uint32_t nParentId;
  uint32_t nBrushId;
  char szParams[CSPRITE_PARAMS][CPLAYER_NAMESIZE];
  char szDisplayHandler[CPLAYER_NAMESIZE];
  char szScripts[CSPRITE_SCRIPTS][CPLAYER_NAMESIZE];
  uint8_t bRuntime;
  int32_t nTextFlow;    // 0 left, 1 right, 2 centred, 3 justified, 4 wrap
  int32_t nTextVAlign;  // 0 top, 1 bottom, 2 centred
  float fTextKerning, fTextLineSpacing;
  CSpriteEventAction events[CSPRITE_EVENTS];    // parameters owned
  char *lpszUserEventNames[CSPRITE_USEREVENTS];  // owned (malloc), or null
  char *lpszUserEventConditions[CSPRITE_USEREVENTS];
  uint32_t nEventFlags[3];
  int32_t nLoadedKeys;
  CSpriteKey *lpLoadedKeys;  // owned, parameters too
  int32_t nSiblingIndex;
  // Read on every step of the sprite; kept together, beside its elements.
  int32_t nKind;
  uint32_t nFlags;
  int32_t nBrushIndex;  // -1: no brush of the scene has the id
  uint8_t bOptions[CSPRITE_OPTIONS];
  int32_t nAnchorPathType;  // 0 straight, 1 bezier, 2 bezierflat, 3 circle, 4 ccwcircle
  float fPathLength;
  int32_t nKeys;
  CSpriteKey *lpKeys;  // owned, parameters too
  int32_t nAtlasFrames;  // entries of lpAtlasFrames: the brush's frame count
  CSpriteAtlasFrame *lpAtlasFrames;  // owned
};

// The definition as a value: a copy has its own strings, keys, atlas frames
// and anchor path, so that no two sprites free the same block. A field that
// owns a block is copied in the copy constructor and freed in the
// destructor, here and nowhere else.
class CSpriteDefinition : public CSpriteDefinitionData {
public:
  CSpriteDefinition();
  CSpriteDefinition(const CSpriteDefinition &other);
  CSpriteDefinition &operator=(const CSpriteDefinition &other);
  ~CSpriteDefinition();

  KBezier anchorPath;

private:
  // Frees the owned blocks and empties the fields that point to them.
  void freeOwned();
  // Replaces each owned pointer (still the source's) by a copy of its block.
  void copyOwned(const CSpriteDefinition &source);
};

// Where a sprite hangs in its scene's tree of sprites. Links are a sprite's
// own: never copied.
struct CSpriteLinks {
  CSpriteLinks() = default;
  CSpriteLinks(const CSpriteLinks &) = delete;
  CSpriteLinks &operator=(const CSpriteLinks &) = delete;

  CSprite *lpParent = nullptr;
  CSprite *lpFirstChild = nullptr, *lpFinalChild = nullptr;
  CSprite *lpNextSibling = nullptr, *lpPrevSibling = nullptr;
};

// The elements the builder gives a sprite, set and cleared as one: its
// container with the image, rich text, slider or video below it, and its
// display handler.
struct CSpriteElements {
  KUIElement *lpContainer = nullptr;
  KUIImage *lpImage = nullptr;
  KUIElement *lpRichText = nullptr;
  KUIElement *lpSlider = nullptr;
  KUIElement *lpVideo = nullptr;
  CUIDisplayHandler *lpDisplayHandler = nullptr;
};

// A sprite: where it is, how it moves and what it does. The hash key is the
// sprite's id. Sprites of the scene file and live copies share this record:
// a copy takes the definition whole, and links and elements of its own.
class CSprite : public KObjectHashableLong, public CSpriteLinks, public CSpriteDefinition, public CSpriteElements {
public:
  CSprite();
  // Frees the strings, keys and atlas frames the sprite owns.
  ~CSprite() override;

  // Moves the sprite under a new parent as its final child (null: no parent).
  // The parent id is left as it is.
  void setParent(CSprite *lpNewParent);
  // Whether the sprite, with the sprites below it, stays within
  // CSPRITE_MAXDEPTH levels under the new parent (null: always); a refusal is
  // logged. A ring of parents above or below counts as too deep.
  bool fitsBelow(const CSprite *lpNewParent) const;
  // The level a new child of the parent would be on: the distinct sprites
  // from the parent up (1 for a top-level parent; a ring of parents counts
  // once), at most CSPRITE_MAXDEPTH + 1.
  static int32_t levelBelow(const CSprite *lpParent);
  // The log line of a sprite kept from going below a parent past that limit.
  static void logTooDeep(uint32_t nId, const CSprite *lpParent);

  // User events 0 to 15 (1 to 16 in the scene file): the event slot of each,
  // the slot run instead when its condition is false, and the user event a
  // slot belongs to (-1: none).
  static int32_t userEventSlot(int32_t nIndex) { return nIndex < 4 ? nIndex + 4 : nIndex < 10 ? nIndex + 14 : nIndex + 30; }
  static int32_t userEventElseSlot(int32_t nIndex) { return 24 + nIndex; }
  static int32_t userEventIndex(int32_t nSlot) {
    return nSlot >= 4 && nSlot <= 7 ? nSlot - 4 : nSlot >= 18 && nSlot <= 23 ? nSlot - 14 : nSlot >= 40 && nSlot <= 45 ? nSlot - 30 : -1;
  }
  // Whether the name list of user event nIndex holds the name (any case).
  bool hasUserEventName(int32_t nIndex, const char *lpszName) const;
  // Runs a line of script in the sprite's scripts, up to the first that runs it.
  void executeScript(const char *lpszText);

  // Copies a key array with its own parameter strings; null for 0 keys.
  static CSpriteKey *copyKeys(const CSpriteKey *lpKeys, int32_t nCount);
  // Frees a key array and its parameter strings.
  static void freeKeys(CSpriteKey *lpKeys, int32_t nCount);

  // Keys and their interpolation (player/sprites/CSpriteKeys.cpp). A sprite
  // may have no keys: every read of a key goes through getKey, which then
  // answers one constant key (invisible, not clickable, no particles).
  const CSpriteKey &getKey(int32_t nKey) const;  // an index past either end reads the nearest key
  float getFinalKeyTime() const;                 // 0 without keys
  // The brush of the sprite in its scene, or null.
  const CBrush *getBrush() const;
  CSpriteKey interpolateKey();
  float easeKeyTime(float fU) const;
  float computeBrushFrame(int32_t nCurrentKey);
  // The clock as the key queries read it, for one step to read once: as a
  // float, looped with "loopkeys", and the time the key search takes.
  struct KeyClock {
    float fFinalKeyTime;
    float fTime;     // as interpolateKey takes it
    float fLooped;   // fTime looped with "loopkeys"
    float fSearch;   // as findKeyAtTime(clock, false) takes it
  };
  KeyClock readKeyClock() const;
  // interpolateKey, computeBrushFrame and findKeyAtTime(clock, false) at a
  // reading of the clock that is still its value.
  CSpriteKey interpolateKeyAt(const KeyClock &clock);
  float computeBrushFrameAt(int32_t nCurrentKey, const KeyClock &clock);
  int32_t findKeyAtClock(const KeyClock &clock) const;
  // The key whose span holds the time (clamped to >= 0 and looped with
  // "loopkeys"), searched in the direction the clock plays; -1 when none.
  int32_t findKeyAtTime(double fTime, bool bDoublePrecision) const;
  // The key of the current clock; 0 (not -1) for a null sprite or one without state.
  static int32_t getCurrentKey(const CSprite *lpSprite);
  int32_t getKeyAtTime(double fTime) const;
  void getKeyBoundingRect(int32_t nKey, float &fX1, float &fY1, float &fX2, float &fY2);
  void getAnchor(int32_t nKey, bool bScreen, float &fX, float &fY);
  void getPositionAtTime(double fTime, float &fX, float &fY);
  void getAnchorOffset(int32_t nKey, float &fX, float &fY) const;
  void setAnchorOffset(int32_t nKey, float fX, float fY);
  int32_t getParam(int32_t n) const;
  void setParam(int32_t n, int32_t nValue);
  // The element the sprite is placed by: its video, slider, image or rich
  // text, the first it has (null: none).
  KUIElement *getPlacedElement() const;
  // Starts the display handler again after a brush change.
  void startDisplayHandler();

  // Lookup and editing (player/sprites).
  // The first descendant of that exact name, depth first in sibling order
  // (the sprite itself is not compared); null for a null sprite or none.
  static CSprite *findChildByName(CSprite *lpSprite, const char *lpszName);
  // Makes the state's anchor-offset array at least nCount long, new entries (0, 0).
  static void growAnchorOffsets(CSprite *lpSprite, int32_t nCount);
  // The definition, as a value (its own copies of every owned block).
  CSpriteDefinition &definition() { return *this; }
  const CSpriteDefinition &definition() const { return *this; }
  // The source's definition into the destination, whole; the destination's
  // identifier, links, elements, scripts and state stay its own.
  static void copyDefinition(CSprite *lpDest, const CSprite *lpSource) { lpDest->definition() = lpSource->definition(); }
  // The elements, set or cleared as one.
  const CSpriteElements &elements() const { return *this; }
  void setElements(const CSpriteElements &elements) {
    CPlayer::notePointedElements(this, false);
    static_cast<CSpriteElements &>(*this) = elements;
    CPlayer::notePointedElements(this, true);
  }
  void clearElements() { setElements(CSpriteElements()); }
  // The text of the rich-text element (null: "").
  void setText(const char *lpszText);
  // One action (slot 0 or 1) of one live key; the parameter is copied.
  void setKeyAction(int32_t nKey, int32_t nSlot, int32_t nType, const char *lpszParam);
  void setKeyScale(int32_t nKey, float fScaleX, float fScaleY);
  // Moves the sprite and its container under the sprite of that identifier;
  // refused (logged) when that is the sprite itself or below it.
  void reparent(uint32_t nParentId);

  uint32_t nId;
  CSpriteState *lpState;
  CScene *lpScene;
  CSceneState *lpSceneState;
  uint8_t bCornerOffsetsApplied;
  // Life of the sprite: the serial its handles name (0: none made yet), set
  // once it has left its scene to be freed (its handles answer null from
  // then on), whether the sounds and scenes its actions name are held, and
  // whether its deletion step ended it while a drop was handled (the drop
  // put the deletion off, which is logged when it is freed).
  uint32_t nHandleSerial;
  uint8_t bLeaving;
  uint8_t bActionsHeld;
  uint8_t bDeletedInDrop;
  CScript *lpBrushScripts[CSPRITE_SCRIPTS];
  CScript *lpSpriteScripts[CSPRITE_SCRIPTS];
};

// A heap copy (malloc) of the text; of "" for null.
char *dupString(const char *lpszText);

#endif
