// The game's own functions in the module: scripts of scenes, brushes and
// sprites reach the player through them (settings, the sprite or element
// whose script runs, sprites by scene and name, their clocks, keys, anchors
// and parameters, copies, cursors and drags, scenes and user events). Every
// function answers its empty result (nil, "", 0, nothing) for a nil sprite,
// a missing scene or state and an index out of range, and logs nothing.
#include <stdint.h>
#include <string.h>

#include "bindings/KBindingTables.h"
#include "bindings/KBindingTypes.h"
#include "core/KAsciiText.h"
#include "core/KQEL.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CSpriteHandle.h"
#include "render/KInput.h"
#include "ui/KUIElement.h"
#include "ui/KUIImage.h"
#include "ui/KUISlider.h"
#include "ui/KUIText.h"

// T(CSprite) expands to KBindingType(kType_p_CSprite), so the name given must match the tail of a
// kType_p_ constant.
#define T(name) KBindingType(kType_p_##name)

// The token is the serial number of a handle made from the sprite, widened to pointer size. It is
// not an address and must not be dereferenced; KBindingSpriteOfToken turns it back into a sprite.
void *KBindingSpriteToken(void *lpSprite) {
  return (void *)(uintptr_t)CSpriteHandle(static_cast<CSprite *>(lpSprite)).serial();
}

// Looks the sprite up again through its serial instead of keeping its address, so the answer is
// whatever the handle resolves to at this moment, null included.
void *KBindingSpriteOfToken(void *lpToken) {
  uintptr_t nToken = (uintptr_t)lpToken;
  // The round trip through 32 bits detects values too wide for a serial. Where pointers have 64
  // bits, 0x100000005 would otherwise be cut to 5 and could find an unrelated sprite.
  if ((uintptr_t)(uint32_t)nToken != nToken) return nullptr;  // no serial of a handle
  return CSpriteHandle::fromSerial((uint32_t)nToken).get();
}

namespace {

// Fetched afresh at each use and possibly null, so the functions below test it before they call
// through it.
CPlayer *player() { return CPlayer::getPlayer(); }
// These are free functions, so index 0 is the first script argument; in the rows of a class method
// the object itself takes index 0. The result may be null and callers have to test it.
CSprite *sprite(KBindingCall &c, int i) { return c.arg<CSprite>(i); }
// A nil text reaches the player as the empty one.
const char *text(KBindingCall &c, int i) { return c.a[i].s ? c.a[i].s : ""; }
// Null for a null sprite as well as for a sprite without a state, so one test of the result also
// proves that the sprite itself may be dereferenced.
CSpriteState *state(CSprite *lpSprite) { return lpSprite ? lpSprite->lpState : nullptr; }

// Key numbers count from 1 in scripts, from 0 in the player.
int32_t keyIndex(int32_t nKey) { return nKey == INT32_MIN ? INT32_MIN : nKey - 1; }

// The sprite of the element whose scripts run, read afresh at each call.
CSprite *callerSprite() { return CPlayer::getElementSprite(KUIElement::getScriptCallerElement()); }

// A parsed scene of the name (any case) whose loader is joined, or null.
CScene *readableScene(const char *lpszName) {
  // Held in a local so that the null test and the lookup use the same player.
  CPlayer *lpPlayer = player();
  CScene *lpScene = lpPlayer ? lpPlayer->findScene(lpszName) : nullptr;
  // A scene whose lpLoaderThread is still set is turned down whatever its load state says: one
  // that has already reached CSCENE_PARSED stays unreadable until that pointer is cleared.
  if (!lpScene || lpScene->lpLoaderThread || lpScene->nLoadState.load() < CSCENE_PARSED) return nullptr;
  return lpScene;
}

// Shared by playKeys and playCallerKeys. A script's keys 1 to 3 become 0 to 2 here; the range
// itself is not checked, so 0 is passed on as -1.
void playKeys(CSprite *lpSprite, int32_t nFirst, int32_t nLast) {
  if (!lpSprite || !player()) return;
  player()->playKeyRange(lpSprite, keyIndex(nFirst), keyIndex(nLast), 0);
  // The refresh comes after the new range is set, so that it works on that range and not on the
  // previous one.
  player()->refreshSprite(lpSprite);
}

// An element pushed as a derived type only when it really is one: a class
// name alone can be added by any script.
template <class C>
C *asClass(KUIElement *lpElement, const char *lpszClass) {
  // Both tests have to pass. An element without the class name gives null even if its C++ type
  // would fit, and one that only carries the name gets null from the dynamic_cast.
  if (!lpElement || !lpElement->isOfClass(lpszClass)) return nullptr;
  return dynamic_cast<C *>(lpElement);
}

// Common body of copyUnderPointer, which passes the mouse position with fixed flags, and copyAt,
// which passes the script's own. The result is set to null first, so a missing sprite, state or
// player answers nil.
void copyAt(KBindingCall &c, CSprite *lpSprite, float fX, float fY, bool bScreen, bool bKeep) {
  c.r.p = nullptr;
  if (state(lpSprite) && player()) c.r.p = player()->copyAt(lpSprite, bScreen, bKeep, nullptr, fX, fY);
}

// A null lpszArgument stands for the form without an argument. The scene is looked up with
// findScene and not readableScene, so a scene that is still loading also takes the call instead of
// being treated as absent.
void postCall(KBindingCall &c, const char *lpszArgument) {
  if (!player()) return;
  // A scene unloaded to make room keeps its calls until it is parsed again.
  if (CScene *lpScene = player()->findScene(text(c, 0)))
    player()->postCallToSceneScript(lpScene, text(c, 1), lpszArgument);
  else
    player()->scenes().unloaded().post(text(c, 0), text(c, 1), lpszArgument);
}

// Shared argument descriptions: each keeps the C++ type name and the type record together, so the
// rows below cannot pair them differently.
constexpr KBindingArg kSprite = kPointer("CSprite *", T(CSprite));
constexpr KBindingArg kScene = kPointer("CScene *", T(CScene));
constexpr KBindingArg kElement = kPointer("KUIElement *", T(KUIElement));
constexpr KBindingResult kResultSprite = kResultPointerTo(T(CSprite));

// Each function reaches the player only while there is one.
#define WITH_PLAYER(body) \
  [](KBindingCall &c) {   \
    if (player()) body;   \
  }

// The number of arguments decides between the two forms. An explicit nil as the third argument is
// sent as the empty text, while leaving it out sends null, so the two calls stay distinct.
const KBindingRow kPostCallVariants[] = {
    kFree("postCallToSceneScript", {kText(), kText()}, kNoResult, [](KBindingCall &c) { postCall(c, nullptr); }),
    kFree("postCallToSceneScript", {kText(), kText(), kText()}, kNoResult, [](KBindingCall &c) { postCall(c, c.a[2].s ? c.a[2].s : ""); }),
    kEnd};

}  // namespace

// Each row gives a name, the arguments, the kind of result and the code that fills c.r; kEnd
// closes the table and must stay last. The log row passes the script's text as a %s value, so a
// percent sign in it is not read as a format. readSetting answers "0" while there is no player.
const KBindingRow kGameFunctions[] = {
    kFree("log", {kText()}, kNoResult, [](KBindingCall &c) { KQEL::logMessage("%s", text(c, 0)); }),
    kFree("readSetting", {kText()}, kResultString,
          [](KBindingCall &c) { c.r.s = player() ? player()->readSetting(text(c, 0)) : "0"; }),
    kNoFuzz(kFree("writeSetting", {kText(), kText()}, kNoResult, WITH_PLAYER(player()->writeSetting(text(c, 0), text(c, 1))))),
    kFree("getCallerElement", {}, kResultPointerTo(T(KUIElement)),
          [](KBindingCall &c) { c.r.p = KUIElement::getScriptCallerElement(); }),
    kFree("elemToImage", {kElement}, kResultPointerTo(T(KUIImage)),
          [](KBindingCall &c) { c.r.p = asClass<KUIImage>(c.arg<KUIElement>(0), "KUIImage"); }),
    kFree("elemToText", {kElement}, kResultPointerTo(T(KUIText)),
          [](KBindingCall &c) { c.r.p = asClass<KUIText>(c.arg<KUIElement>(0), "KUIText"); }),
    kFree("elemToSlider", {kElement}, kResultPointerTo(T(KUISlider)),
          [](KBindingCall &c) { c.r.p = KUISlider::isSlider(c.arg<KUIElement>(0)); }),
    kFree("getCallerSprite", {}, kResultSprite, [](KBindingCall &c) { c.r.p = callerSprite(); }),
    kFree("getSprite", {kText(), kText()}, kResultSprite,
          [](KBindingCall &c) { c.r.p = CScene::findSpriteByName(readableScene(text(c, 0)), text(c, 1)); }),
    kFree("getSpriteById", {kText(), kLong()}, kResultSprite, [](KBindingCall &c) {
      // Goes through readableScene, so a scene that is absent or still loading answers nil, the
      // same as an unknown id would.
      CScene *lpScene = readableScene(text(c, 0));
      // getId hands ids out as signed numbers, so one above INT32_MAX reaches scripts as a
      // negative. This cast undoes that: -1 becomes 4294967295 again.
      c.r.p = lpScene ? lpScene->findSpriteById((uint32_t)c.a[1].n) : nullptr;
    }),
    kFree("getName", {kSprite}, kResultString, [](KBindingCall &c) { c.r.s = sprite(c, 0) ? sprite(c, 0)->szName : ""; }),
    kFree("getId", {kSprite}, kResultNum, [](KBindingCall &c) { c.r.d = sprite(c, 0) ? (int32_t)sprite(c, 0)->nId : 0; }),
    kFree("getSceneName", {kSprite}, kResultString, [](KBindingCall &c) {
      CSprite *lpSprite = sprite(c, 0);
      // The sprite may belong to no scene, which gives the same empty text as a nil sprite.
      c.r.s = lpSprite && lpSprite->lpScene ? lpSprite->lpScene->szName : "";
    }),
    kFree("getGameFlags", {kSprite}, kResultString, [](KBindingCall &c) {
      // Static because c.r.s is read after this lambda has returned. Every call reuses the buffer,
      // so the pointer must not be kept past the push of the result.
      static char szFlags[40];
      CSprite *lpSprite = sprite(c, 0);
      // Emptied first, or a nil sprite would answer with the flags of the previous call.
      szFlags[0] = 0;
      // The sprite's own flags are joined with those of its current key: 0x1 and 0x4 are formatted
      // as 0x5. Without a state only the sprite's own count.
      if (lpSprite) CPlayer::formatGameFlags(lpSprite->nFlags | (state(lpSprite) ? state(lpSprite)->nCurrentKeyFlags : 0), szFlags);
      c.r.s = szFlags;
    }),
    kFree("getGameValue", {kSprite, kLong()}, kResultString, [](KBindingCall &c) {
      CSprite *lpSprite = sprite(c, 0);
      int32_t n = c.a[1].n;
      // Scripts count from 1: n = 1 reads szParams[0] and n = CSPRITE_PARAMS the last entry, while
      // 0 or CSPRITE_PARAMS + 1 gives the empty text. getScriptValue and setScriptValue below pass
      // their number on unchanged instead.
      c.r.s = lpSprite && n >= 1 && n <= CSPRITE_PARAMS ? lpSprite->szParams[n - 1] : "";
    }),
    kFree("getScriptValue", {kSprite, kLong()}, kResultNum,
          [](KBindingCall &c) { c.r.d = sprite(c, 0) ? sprite(c, 0)->getParam(c.a[1].n) : 0; }),
    kFree("setScriptValue", {kSprite, kLong(), kLong()}, kNoResult,
          [](KBindingCall &c) { if (sprite(c, 0)) sprite(c, 0)->setParam(c.a[1].n, c.a[2].n); }),
    kFree("getCurrentKey", {kSprite}, kResultNum,
          [](KBindingCall &c) { c.r.d = sprite(c, 0) ? (double)CSprite::getCurrentKey(sprite(c, 0)) + 1 : 0; }),
    kFree("getCurrentTime", {kSprite}, kResultNum,
          [](KBindingCall &c) { c.r.d = state(sprite(c, 0)) ? (float)state(sprite(c, 0))->fClock : 0; }),
    kFree("setCurrentTime", {kSprite, kFloat()}, kNoResult, WITH_PLAYER({
            CSprite *lpSprite = sprite(c, 0);
            if (!state(lpSprite)) return;
            state(lpSprite)->fClock = state(lpSprite)->fTargetTime = c.a[1].f;
            player()->refreshSprite(lpSprite);
          })),
    kFree("setCallerKeyOffset", {kLong()}, kNoResult,
          [](KBindingCall &c) { if (CSpriteState *lpState = state(callerSprite())) lpState->nKeyOffset = c.a[0].n; }),
    kFree("setKeyOffset", {kSprite, kLong()}, kNoResult,
          [](KBindingCall &c) { if (CSpriteState *lpState = state(sprite(c, 0))) lpState->nKeyOffset = c.a[1].n; }),
    kFree("playKeys", {kSprite, kLong(), kLong()}, kNoResult, [](KBindingCall &c) { playKeys(sprite(c, 0), c.a[1].n, c.a[2].n); }),
    kFree("playCallerKeys", {kLong(), kLong()}, kNoResult, [](KBindingCall &c) { playKeys(callerSprite(), c.a[0].n, c.a[1].n); }),
    kFree("copyUnderPointer", {kSprite}, kResultSprite,
          [](KBindingCall &c) { copyAt(c, sprite(c, 0), (float)KInput::getMouseX(), (float)KInput::getMouseY(), true, false); }),
    kFree("copyAt", {kSprite, kFloat(), kFloat(), kBool(), kBool()}, kResultSprite,
          [](KBindingCall &c) { copyAt(c, sprite(c, 0), c.a[1].f, c.a[2].f, c.a[3].b, c.a[4].b); }),
    kFree("applyBrush", {kSprite, kSprite}, kNoResult, WITH_PLAYER({
            if (sprite(c, 0)) player()->applyBrush(sprite(c, 0), sprite(c, 1));
          })),
    kFree("applySpriteText", {kSprite, kText()}, kNoResult, WITH_PLAYER({
            if (state(sprite(c, 0))) player()->applySpriteText(sprite(c, 0), text(c, 1), false);
          })),
    kFree("getBoundingRect", {kSprite, kLong(), kLong()}, kResultNum, [](KBindingCall &c) {
      // The zeros remain when the sprite has no state, so every component then reads 0.
      float fRect[4] = {0, 0, 0, 0};
      if (state(sprite(c, 0))) sprite(c, 0)->getKeyBoundingRect(keyIndex(c.a[1].n), fRect[0], fRect[1], fRect[2], fRect[3]);
      // One number is returned per call, so a script needs four calls for the whole rectangle.
      // Unlike keys, components count from 0. The unsigned cast lets one comparison reject
      // negatives too: -1 turns into 4294967295, which is not below 4.
      c.r.d = (uint32_t)c.a[2].n < 4 ? fRect[(uint32_t)c.a[2].n] : 0;
    }),
    kFree("getAnchor", {kSprite, kLong(), kBool(), kLong()}, kResultNum, [](KBindingCall &c) {
      float fPoint[2] = {0, 0};
      if (state(sprite(c, 0))) sprite(c, 0)->getAnchor(keyIndex(c.a[1].n), c.a[2].b, fPoint[0], fPoint[1]);
      // Same selection as in getBoundingRect, with only 0 and 1 valid; the component is the fourth
      // argument here because the third is the flag handed to getAnchor.
      c.r.d = (uint32_t)c.a[3].n < 2 ? fPoint[(uint32_t)c.a[3].n] : 0;
    }),
    kFree("setAnchor", {kSprite, kLong(), kFloat(), kFloat()}, kNoResult, [](KBindingCall &c) {
      CSprite *lpSprite = sprite(c, 0);
      int32_t k = keyIndex(c.a[1].n);
      // Must come before getKey and the reads of the state below. Script keys 1 to nKeys pass as 0
      // to nKeys - 1; INT32_MIN, which keyIndex leaves unchanged to avoid overflow, is caught by k
      // < 0.
      if (!state(lpSprite) || k < 0 || k >= lpSprite->nKeys) return;
      const CSpriteKey &key = lpSprite->getKey(k);
      // The script gives the wanted position, but what is stored is the difference from the
      // state's offset plus the key's own anchor. With offset 10, anchor 5 and a wanted 40, 25 is
      // stored, since 10 + 5 + 25 = 40.
      lpSprite->setAnchorOffset(k, c.a[2].f - (state(lpSprite)->fOffsetX + key.fAnchorX),
                                c.a[3].f - (state(lpSprite)->fOffsetY + key.fAnchorY));
    }),
    kFree("setCursor", {kSprite}, kNoResult, WITH_PLAYER(player()->setCursor(sprite(c, 0)))),
    kFree("applyKeys", {kSprite, kSprite}, kNoResult, WITH_PLAYER({
            if (sprite(c, 0)) player()->applyKeys(sprite(c, 0), sprite(c, 1));
          })),
    kFree("moveToBack", {kSprite}, kNoResult, WITH_PLAYER({
            if (sprite(c, 0)) player()->moveToBack(sprite(c, 0), false);
          })),
    kFree("moveToFront", {kSprite}, kNoResult, WITH_PLAYER({
            if (sprite(c, 0)) player()->moveToFront(sprite(c, 0), false);
          })),
    kFree("dragSprite", {kSprite, kText()}, kNoResult, WITH_PLAYER({
            if (sprite(c, 0)) player()->dragSprite(sprite(c, 0), text(c, 1));
          })),
    kFree("releaseDraggedSprites", {}, kNoResult, WITH_PLAYER(player()->releaseDraggedSprites(true, false, nullptr))),
    kFree("getSceneNameByLayer", {kLong()}, kResultString, [](KBindingCall &c) {
      // Set before the early return, so that a missing player and a layer without a scene both
      // answer the empty text.
      c.r.s = "";
      if (!player()) return;
      // The layer number is used as the script gave it, without the shift by one that key numbers
      // get.
      if (CScene *lpScene = player()->layers().sceneInLayer(c.a[0].n)) c.r.s = lpScene->szName;
    }),
    kNoFuzz(kFree("switchScene", {kSprite, kText()}, kNoResult, WITH_PLAYER({
                    CSprite *lpSprite = sprite(c, 0);
                    if (lpSprite && lpSprite->lpScene && lpSprite->lpSceneState)
                      player()->switchSceneInLayer(lpSprite->lpScene, lpSprite->lpSceneState, text(c, 1), 0, 500);
                  }))),
    // A nil argument calls the functions without one.
    kFree("callSceneScripts", {kText(), kText()}, kNoResult, WITH_PLAYER(player()->callSceneScripts(text(c, 0), c.a[1].s))),
    kOverload(kPostCallVariants,
              "Wrong arguments for overloaded function 'postCallToSceneScript'\n  Possible C/C++ prototypes are:\n"
              "    postCallToSceneScript(char const *,char const *,char const *)\n"
              "    postCallToSceneScript(char const *,char const *)\n"),
    kNoFuzz(kFree("addSceneToLoadQueue", {kText()}, kNoResult, WITH_PLAYER(player()->addSceneToLoadQueue(text(c, 0), -1)))),
    kFree("getSceneScriptValue", {kScene, kLong()}, kResultNum, [](KBindingCall &c) {
      CScene *lpScene = c.arg<CScene>(0);
      int32_t n = c.a[1].n;
      // The tests run left to right, so the pointers and the range are settled before the array is
      // read. Value n sits in slot n - 1.
      c.r.d = lpScene && lpScene->lpSceneState && n >= 1 && n <= CSCENESTATE_VALUES ? lpScene->lpSceneState->nScriptValues[n - 1] : 0;
    }),
    kFree("setSceneScriptValue", {kScene, kLong(), kLong()}, kNoResult, [](KBindingCall &c) {
      CScene *lpScene = c.arg<CScene>(0);
      int32_t n = c.a[1].n;
      // Uses the same bounds and shift as getSceneScriptValue, so a value stored under n is read
      // back under n; a number out of range changes nothing.
      if (lpScene && lpScene->lpSceneState && n >= 1 && n <= CSCENESTATE_VALUES) lpScene->lpSceneState->nScriptValues[n - 1] = c.a[2].n;
    }),
    kFree("broadcastUserEvent", {kText()}, kNoResult, WITH_PLAYER(player()->broadcastUserEvent(text(c, 0)))),
    kFree("setResult", {kLong()}, kNoResult, WITH_PLAYER(player()->_nResultValue = c.a[0].n)),
    kEnd};
