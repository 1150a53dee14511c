/*
 * Keeps a scene's sprites in a list, which gives their order, and in a hash by id; addSprite fills
 * both and freeDefinition empties both. The limit checks and the byte prices walk that list afresh
 * on each call instead of keeping totals. A check reserves nothing, so a caller must make its
 * change before asking again. Alongside these stand the clean-up of parent links after loading,
 * the hand-over of scripts before they are closed, and the helpers that turn names into file paths
 * or recognise device names.
 */
#include "player/CScene.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/KAsciiText.h"
#include "core/KQEL.h"
#include "core/KStringUtil.h"
#include "player/CSceneBudget.h"
#include "player/CScript.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"

CPostedCall::CPostedCall(const char *lpszFunction, const char *lpszArgument) {
  kCopyText(szFunction, sizeof(szFunction), lpszFunction ? lpszFunction : "");
  kCopyText(szArgument, sizeof(szArgument), lpszArgument ? lpszArgument : "");
}

// With a limit of 256, a scene with 254 calls waiting keeps one more silently, one with 255 keeps
// it and logs, and one with 256 refuses without a line, so a script that goes on posting does not
// flood the log.
bool CPostedCall::isKept(const char *lpszScene, int32_t nWaiting) {
  if (nWaiting >= CSCENE_MAXPOSTEDCALLS) return false;
  if (nWaiting + 1 == CSCENE_MAXPOSTEDCALLS)
    KQEL::logMessage("Game: %s keeps %d posted calls until its next update, later ones are not kept", lpszScene,
                     CSCENE_MAXPOSTEDCALLS);
  return true;
}

CQueuedLoad::CQueuedLoad(const char *lpszName, int32_t nTargetLayer) : nTargetLayer(nTargetLayer) {
  kCopyText(szName, sizeof(szName), lpszName ? lpszName : "");
}

namespace {

bool runsAny(CScript *const *lpScripts, int32_t nScripts) {
  for (int32_t i = 0; i < nScripts; i++) {
    if (lpScripts[i] && lpScripts[i]->isRunning()) return true;
  }
  return false;
}

}  // namespace

bool CScene::runsScript() const {
  if (runsAny(lpScripts, CSCENE_SCRIPTS)) return true;
  for (const CSprite *lpSprite = sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite)) {
    if (runsAny(lpSprite->lpBrushScripts, CSPRITE_SCRIPTS) || runsAny(lpSprite->lpSpriteScripts, CSPRITE_SCRIPTS))
      return true;
  }
  return false;
}

void CScene::takeScripts(std::vector<CScript *> *lpTaken) {
  // The slot is taken by reference, so the scene's own pointer is cleared; from then on the list
  // holds the only one taken from that slot.
  auto take = [lpTaken](CScript *&lpSlot) {
    if (lpSlot) lpTaken->push_back(lpSlot);
    lpSlot = nullptr;
  };
  for (CSprite *lpSprite = sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite)) {
    for (int32_t i = 0; i < CSPRITE_SCRIPTS; i++) {
      take(lpSprite->lpBrushScripts[i]);
      take(lpSprite->lpSpriteScripts[i]);
    }
  }
  // The scene's own scripts go in last, behind those of its sprites.
  for (CScript *&lpScript : lpScripts) take(lpScript);
}

CScene::CScene()
    : lpLoaderThread(nullptr), bCancel(false), nLoadState(CSCENE_NEW), nTargetLayer(CSCENE_LAYER_ANY),
      nFileTime(0), fWidth(1024), fHeight(768), nFlags(0), nFirst16BitAtlas(-1), bStreamBackground(0),
      lpBackground(nullptr), nBrushes(0), lpBrushes(nullptr), nAtlases(0), lpAtlases(nullptr), nLayer(-1),
      lpSceneState(nullptr), lpContainer(nullptr), lpMainSprite(nullptr), bPostedCallsCapped(0),
      bReleasing(0), bUnloading(0), bFinishing(0), nSwitchedInTick(0), nDefinitionBytes(0), nPictureBytes(0),
      nCopyBytes(0), nTakenKeyBytes(0), nRoomAsked(0), bLargerThanBudget(0), nLastUse(0) {
  szName[0] = 0;
  szFolder[0] = 0;
  szFileBase[0] = 0;
  szDefaultMusic[0] = 0;
  memset(szScripts, 0, sizeof(szScripts));
  // Null slots let runsScript and takeScripts work on a scene whose scripts were not made yet.
  memset(lpScripts, 0, sizeof(lpScripts));
}

CScene::~CScene() {
  freeDefinition();
  // Only the array of slots is freed; the pictures belong to the picture cache.
  delete[] lpAtlases;
  while (CPostedCall *lpCall = postedCalls.getHead()) {
    postedCalls.remove(lpCall);
    delete lpCall;
  }
}

// Leaves the scene empty but usable: the pointer and the count are reset, so the destructor can
// run this again after a failed load has already done so.
void CScene::freeDefinition() {
  while (CSprite *lpSprite = sprites.getHead()) {
    sprites.remove(lpSprite);
    delete lpSprite;
  }
  spriteHash.clear();
  delete[] lpBrushes;
  lpBrushes = nullptr;
  nBrushes = 0;
}

CSprite *CScene::findSpriteById(uint32_t nId) const {
  // Sprites are hashed by id, new ones at the head of their bucket.
  return static_cast<CSprite *>(spriteHash.hashFind(nId));
}

void CScene::addSprite(CSprite *lpSprite) {
  sprites.addToTail(lpSprite);
  // The key must be set before the insert, which is given no id of its own.
  lpSprite->setHashKey(lpSprite->nId);
  spriteHash.hashInsert(lpSprite);
}

// The keys a sprite holds against the scene's limit: its keys and the keys
// it was read with are both kept, so the larger count.
static int64_t keysHeld(const CSprite *lpSprite, int32_t nKeys) {
  // A sprite read with 10 keys and now at 4 still counts 10; at 25 it counts 25. Negative counts
  // are taken as 0.
  return std::max<int64_t>(std::max(nKeys, 0), std::max(lpSprite->nLoadedKeys, 0));
}

// The keys every sprite of the list holds; at most 2,048 sprites of 4,096.
static int64_t keysHeld(const KList<CSprite> &sprites) {
  int64_t nHeld = 0;
  for (const CSprite *lpSprite = sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite))
    nHeld += keysHeld(lpSprite, lpSprite->nKeys);
  return nHeld;
}

// The frames every sprite of the list shows: each makes its brush's its own.
static int64_t framesShown(const KList<CSprite> &sprites) {
  int64_t nShown = 0;
  for (const CSprite *lpSprite = sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite))
    nShown += std::max(lpSprite->nAtlasFrames, 0);
  return nShown;
}

int64_t CScene::heldKeys() const { return keysHeld(sprites); }

int64_t CScene::spriteBytes(const CSprite *lpSprite) {
  // A sprite with 2 keys and 3 frames costs 38,912 + 2 * 1,400 + 3 * 2,970 = 50,622 bytes.
  return CSCENE_SPRITEBYTES + keysHeld(lpSprite, lpSprite->nKeys) * CSCENE_KEYBYTES +
         (int64_t)std::max(lpSprite->nAtlasFrames, 0) * CSCENE_SPRITEFRAMEBYTES;
}

int64_t CScene::keyBytes(const CSprite *lpSprite, int32_t nKeys) { return keysHeld(lpSprite, nKeys) * CSCENE_KEYBYTES; }

// Without a key array the count is ignored and nothing is taken.
int32_t CScene::keysToTake(const CSprite *lpSource) { return lpSource->lpKeys ? std::max(lpSource->nKeys, 0) : 0; }

int64_t CScene::takenKeyBytes() const {
  int64_t nBytes = 0;
  for (const CSprite *lpSprite = sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite))
    if (lpSprite->nKind == CSPRITE_KIND_DEFINITION)
      nBytes += keyBytes(lpSprite, lpSprite->nKeys) - keyBytes(lpSprite, lpSprite->nLoadedKeys);
  // Never negative, as the held count is at least the loaded one: read with 3 keys and now at 5
  // adds 2,800 bytes, now at 1 adds 0.
  return nBytes;
}

int64_t CScene::copyBytes() const {
  int64_t nBytes = 0;
  // A copy is priced whole, its keys included, which is why takenKeyBytes leaves copies out.
  for (const CSprite *lpSprite = sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite))
    if (lpSprite->nKind != CSPRITE_KIND_DEFINITION) nBytes += spriteBytes(lpSprite);
  return nBytes;
}

bool CScene::hasRoomForCopyOf(const CSprite *lpSource) const {
  // The copy itself needs a place, so a scene with 2,047 sprites takes one more and one with 2,048
  // does not.
  if (sprites.getCount() >= CSCENE_MAXSPRITES) {
    KQEL::logMessage("Game: sprite %08lx cannot be copied in scene %s: more than %d sprites",
                     (unsigned long)lpSource->nId, szName, CSCENE_MAXSPRITES);
    return false;
  }
  // The copy is charged what its source holds, loaded keys included: with 32,760 keys held, a
  // source of 8 just fits and one of 9 is refused.
  if (keysHeld(sprites) + keysHeld(lpSource, lpSource->nKeys) > CSCENE_MAXKEYS) {
    KQEL::logMessage("Game: sprite %08lx cannot be copied in scene %s: more than %d keys",
                     (unsigned long)lpSource->nId, szName, CSCENE_MAXKEYS);
    return false;
  }
  if (framesShown(sprites) + std::max(lpSource->nAtlasFrames, 0) > CSCENE_MAXSPRITEFRAMES) {
    KQEL::logMessage("Game: sprite %08lx cannot be copied in scene %s: more than %d sprite frames",
                     (unsigned long)lpSource->nId, szName, CSCENE_MAXSPRITEFRAMES);
    return false;
  }
  return true;
}

bool CScene::hasRoomForKeysOf(const CSprite *lpSprite, int32_t nKeys) const {
  // The scene's sum already includes this sprite, so only the difference is added. Read with 10
  // keys, now at 4 and asking for 8, it grows by 0, since it counts 10 either way.
  int64_t nGrowth = keysHeld(lpSprite, nKeys) - keysHeld(lpSprite, lpSprite->nKeys);
  // A sprite that does not grow passes even in a scene that is full.
  if (nGrowth <= 0 || keysHeld(sprites) + nGrowth <= CSCENE_MAXKEYS) return true;
  KQEL::logMessage("Game: sprite %08lx cannot take %ld keys in scene %s: more than %d keys",
                   (unsigned long)lpSprite->nId, (long)nKeys, szName, CSCENE_MAXKEYS);
  return false;
}

bool CScene::hasRoomForFramesOf(const CSprite *lpSprite, int32_t nFrames) const {
  // Frames have no loaded count as a floor: going from 100 to 60 gives 40 back to the scene, going
  // from 100 to 130 needs 30 more.
  int64_t nGrowth = (int64_t)std::max(nFrames, 0) - std::max(lpSprite->nAtlasFrames, 0);
  if (nGrowth <= 0 || framesShown(sprites) + nGrowth <= CSCENE_MAXSPRITEFRAMES) return true;
  KQEL::logMessage("Game: sprite %08lx cannot take %ld frames in scene %s: more than %d sprite frames",
                   (unsigned long)lpSprite->nId, (long)nFrames, szName, CSCENE_MAXSPRITEFRAMES);
  return false;
}

// Works in two passes: first down from the sprites without a parent, then over those the first
// pass could not reach. An explicit stack replaces recursion, so a long chain of parents cannot
// exhaust the call stack.
void CScene::limitSpriteDepth() {
  // Holds how many sprites lie above each one placed; being in the map also marks a sprite as
  // done, which is what ends the walk in a ring.
  std::unordered_map<const CSprite *, int32_t> levels;
  std::vector<CSprite *> pending;  // placed, their children not yet
  auto cut = [](CSprite *lpSprite) {
    // Logged first, as the line names the parent that is about to be cleared.
    CSprite::logTooDeep(lpSprite->nId, lpSprite->lpParent);
    lpSprite->setParent(nullptr);
    lpSprite->nParentId = 0;
  };
  auto placeBelow = [&]() {
    while (!pending.empty()) {
      CSprite *lpSprite = pending.back();
      pending.pop_back();
      int32_t nLevel = levels[lpSprite];
      CSprite *lpNext;
      for (CSprite *lpChild = lpSprite->lpFirstChild; lpChild; lpChild = lpNext) {
        // Read before a cut, which changes the child's parent and with it possibly its sibling
        // link.
        lpNext = lpChild->lpNextSibling;
        if (levels.count(lpChild)) continue;  // a member of a ring placed before
        if (nLevel >= CSPRITE_MAXDEPTH) cut(lpChild);
        // A cut child starts again at level 0 and its own children follow at 1, so its subtree
        // stays together below it.
        levels[lpChild] = nLevel >= CSPRITE_MAXDEPTH ? 0 : nLevel + 1;
        pending.push_back(lpChild);
      }
    }
  };
  for (CSprite *lpSprite = sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite)) {
    if (lpSprite->lpParent) continue;
    // A sprite cut earlier in this pass has no parent now and may come by again; it gets the same
    // 0, and its children are skipped as already placed.
    levels[lpSprite] = 0;
    pending.push_back(lpSprite);
    placeBelow();
  }
  // What is left lies in a ring of parents or below one.
  for (CSprite *lpSprite = sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite)) {
    if (levels.count(lpSprite)) continue;
    std::unordered_map<const CSprite *, size_t> path;
    std::vector<CSprite *> walked;
    CSprite *lpAbove = lpSprite;
    // Climbs until a sprite repeats; that one is the first ring member met, and path gives its
    // place in walked.
    while (lpAbove && !levels.count(lpAbove) && !path.count(lpAbove)) {
      path[lpAbove] = walked.size();
      walked.push_back(lpAbove);
      lpAbove = lpAbove->lpParent;
    }
    if (!lpAbove || !path.count(lpAbove)) continue;  // cannot be: it would have been placed
    // If D hangs below A and the parents run A, B, C and back to A, walked is D, A, B, C and A
    // sits at 1, so the ring has 4 - 1 = 3 members. D is not one of them and is placed below A
    // afterwards.
    size_t nRing = walked.size() - path[lpAbove];
    // Cutting one link turns the ring into a chain with lpAbove on top; placeBelow then cuts that
    // chain further where it is still too deep.
    if (nRing > CSPRITE_MAXDEPTH) {
      cut(lpAbove);
      levels[lpAbove] = 0;
      pending.push_back(lpAbove);
    } else {
      // Each member has the whole ring above it.
      for (size_t i = path[lpAbove]; i < walked.size(); i++) {
        // The whole ring is marked before placeBelow runs, so no member is placed again as
        // another's child.
        levels[walked[i]] = (int32_t)nRing;
        pending.push_back(walked[i]);
      }
    }
    placeBelow();
  }
}

// Returns a pointer into the given name, not a copy: "a/b\c" gives "c", a name without separators
// gives itself, and one ending in a separator gives an empty text.
const char *CScene::namePart(const char *lpszName) {
  const char *lpszPart = lpszName;
  for (const char *p = lpszName; *p; p++) {
    if (*p == '/' || *p == '\\') lpszPart = p + 1;
  }
  return lpszPart;
}

void CScene::filePath(const char *lpszFolder, const char *lpszName, char *lpszOut, size_t nSize) {
  // No separator is added between folder and name: "Town\" and "Inn" give
  // "data/scenes/town/inn.ini". A result too long for the buffer is cut at its end, and nSize must
  // be at least 1 for the loop below to find a terminator.
  snprintf(lpszOut, nSize, "data/scenes/%s%s.ini", lpszFolder, lpszName);
  for (char *p = lpszOut; *p; p++) *p = *p == '\\' ? '/' : kAsciiLower(*p);
}

namespace {

// The part before the extension (or a device's ':'), without the spaces
// Windows drops at its end, is what names a device.
bool isDeviceName(const char *lpszPart) {
  // The first dot ends the stem, so "nul .tar.gz" is measured as 4 characters and trimmed to the 3
  // of "nul".
  size_t nStem = strcspn(lpszPart, ".:");
  while (nStem > 0 && lpszPart[nStem - 1] == ' ') nStem--;
  for (const char *lpszDevice : {"con", "prn", "aux", "nul", "conin$", "conout$"}) {
    // The lengths must agree too, or "co" would match as the start of "con".
    if (nStem == strlen(lpszDevice) && kAsciiEqualNoCaseN(lpszPart, lpszDevice, nStem)) return true;
  }
  if (nStem < 4 || !(kAsciiEqualNoCaseN(lpszPart, "com", 3) || kAsciiEqualNoCaseN(lpszPart, "lpt", 3))) return false;
  // Ports 0 to 9, and the superscript digits, which Windows takes as 1 to 3.
  const unsigned char *lpPort = (const unsigned char *)lpszPart + 3;
  // Just one digit counts: "com1" is a device, while "com10" has a stem of 5 and fails the test
  // below.
  if (nStem == 4) return lpPort[0] >= '0' && lpPort[0] <= '9';
  // The superscripts are matched as their two UTF-8 bytes, read unsigned because a signed char
  // would never equal 0xC2.
  return nStem == 5 && lpPort[0] == 0xC2 && (lpPort[1] == 0xB9 || lpPort[1] == 0xB2 || lpPort[1] == 0xB3);
}

}  // namespace

bool CScene::nameReachesOutside(const char *lpszName) {
  // Two dots count anywhere in the name, so "a..b" is refused as well; a null name is not.
  return lpszName && (strstr(lpszName, "..") != nullptr || isDeviceName(namePart(lpszName)));
}

// Names have no index, so this walks the list. Among sprites sharing a name the earliest added is
// found, whereas findSpriteById returns the latest added of those sharing an id.
CSprite *CScene::findSpriteByName(CScene *lpScene, const char *lpszName) {
  if (!lpScene || !lpszName) return nullptr;
  for (CSprite *lpSprite = lpScene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite)) {
    if (!strcmp(lpSprite->szName, lpszName)) return lpSprite;
  }
  return nullptr;
}

CSprite *CScene::findSpriteByNameFormat(CScene *lpScene, const char *lpszFormat, ...) {
  char szName[CPLAYER_NAMESIZE];
  va_list args;
  va_start(args, lpszFormat);
  // A name cut to the buffer is still searched for, so it can match a sprite named exactly like
  // the part that was kept.
  vsnprintf(szName, sizeof(szName), lpszFormat, args);
  va_end(args);
  return findSpriteByName(lpScene, szName);
}
