// One step of a sprite: its clock, the actions of keys that become current,
// the interpolated key pushed into its element (place, transform, frame,
// corner quads), its brush video and particles, its input, its flags, and
// the end of a finished copy.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "core/KPrefetch.h"
#include "core/KQEL.h"
#include "media/KSound.h"
#include "media/KVideo.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CEmitter.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CSpriteHandle.h"
#include "player/sprites/CUIEmitter.h"
#include "ui/KUIBounds.h"
#include "ui/KUIImage.h"

namespace {

const char kFramesVisual[] = "frames";
const float kDegreesToRadians = 3.1415927f / 180;

// Whether the sprite is still there with this state: an action or script
// may have freed it, or given it a new state, which may stand where the old
// one stood: the serial tells them apart.
enum SpriteFate { SPRITE_SAME, SPRITE_GONE, SPRITE_NEW_STATE };
SpriteFate spriteFate(const CSpriteHandle &sprite, const CSpriteState *lpState, uint32_t nStateSerial) {
  CSprite *lpFound = sprite.get();
  if (!lpFound) return SPRITE_GONE;
  return lpFound->lpState == lpState && lpFound->lpState->nSerial == nStateSerial ? SPRITE_SAME : SPRITE_NEW_STATE;
}

// The clock's end while playing freely without "loopkeys": the final key's
// time, and for a brush sprite the time the final key's frame range takes to
// play once. A rate of 0 never ends a range that has frames to play.
double freeEndTime(const CSprite *lpSprite, const CBrush *lpBrush) {
  const CSpriteKey &key = lpSprite->getKey(lpSprite->nKeys - 1);
  double T = lpSprite->getFinalKeyTime();
  if (!lpBrush) return T;
  double fFrames = (double)key.nMaxBrushFrame - (double)key.nMinBrushFrame;
  if (fFrames <= 0) return T;
  double fRate = key.fBrushAnimRate >= 0 ? key.fBrushAnimRate : lpBrush->fAnimRate;
  if (!(fRate > 0)) return INFINITY;
  return T + fFrames * (1000.0 / fRate);
}

void advanceClock(CSpriteState *lpState, const CSprite *lpSprite, const CBrush *lpBrush, double fStep) {
  double fDelta = (double)lpState->fRate * fStep;
  if (lpState->fTargetTime < 0) {
    lpState->fClock += fDelta;
    if (!lpSprite->bOptions[CSPRITE_OPT_LOOPKEYS]) {
      double fEnd = freeEndTime(lpSprite, lpBrush);
      if (lpState->fClock > fEnd) lpState->fClock = fEnd;
    }
  } else if (lpState->fTargetTime > lpState->fClock) {
    lpState->fClock += fDelta;
    if (lpState->fClock >= lpState->fTargetTime) {
      lpState->fClock = lpState->fTargetTime;
      lpState->nPlayMode = 2;
    }
  } else {
    lpState->fClock -= fDelta;
    if (lpState->fClock <= lpState->fTargetTime) {
      lpState->fClock = lpState->fTargetTime;
      lpState->nPlayMode = 2;
    }
  }
}

// Shows the frame on the visual "frames" unless that visual, current and
// stopped, shows it already. Most steps keep the frame, and setting it anyway
// would mark the image's shown frame and hit test stale for the tree to
// revisit on every step.
void setFramesVisualFrame(KUIImage *lpImage, int32_t nFrame, int32_t nCrossFrame, float fCrossFactor) {
  int32_t nCurrent = lpImage->_nCurVisual;
  const KUIImageVisual *lpVisuals = lpImage->_lpVisual;
  // The name array is longer than "frames" with its terminator: comparing
  // that many bytes is strcmp's answer, without the call.
  static_assert(sizeof(lpVisuals->szVisualName) >= sizeof(kFramesVisual), "a visual name holds \"frames\"");
  auto isFrames = [&](int32_t n) {
    return lpVisuals[n].bInUse && !memcmp(lpVisuals[n].szVisualName, kFramesVisual, sizeof(kFramesVisual));
  };
  bool bShown = nCurrent >= 0 && nCurrent < lpImage->_nVisuals && isFrames(nCurrent);
  // The setter finds the first visual of that name.
  for (int32_t n = 0; n < nCurrent && bShown; n++) bShown = !isFrames(n);
  if (bShown) {
    const KUIImageVisual &visual = lpVisuals[nCurrent];
    if (visual.nCurFrameIdx == nFrame && visual.nCrossBlendFrameIdx == nCrossFrame &&
        visual.fCrossBlendFactor == fCrossFactor && visual.fCurFrameMillis < 0)
      return;
  }
  lpImage->setVisualCurrentFrame(kFramesVisual, nFrame, nCrossFrame, fCrossFactor);
}

// The brush frame of the key on the image's visual "frames", cross-blended
// into the next frame with "blendframes".
void showBrushFrame(CSprite *lpSprite, const CBrush &brush, const CSpriteKey &key, const CSprite::KeyClock &clock,
                    KUIImage *lpImage) {
  float f = fabsf(lpSprite->computeBrushFrameAt(key.nIndex, clock));
  const float fLargest = 1e9f;
  if (!(f <= fLargest)) f = fLargest;
  int32_t i = (int32_t)f;
  int32_t nOffset = lpSprite->lpState->nBrushFrameOffset;
  auto shown = [&](int32_t n) {
    if (brush.nFrames <= 0) return n;
    int64_t nShown = std::min((int64_t)n + nOffset, (int64_t)brush.nFrames - 1);
    return (int32_t)std::max<int64_t>(nShown, 0);
  };
  if (lpSprite->bOptions[CSPRITE_OPT_BLENDFRAMES]) {
    int32_t nNext = i + 1 > key.nMaxBrushFrame ? key.nMinBrushFrame : i + 1;
    float fBlend = f - floorf(f);
    setFramesVisualFrame(lpImage, shown(i), shown(nNext), fBlend);
  } else {
    setFramesVisualFrame(lpImage, shown(i), -1, 0);
  }
}

// Brush mode 0 with corner offsets: every frame drawn as a quad whose
// corners are moved by the key's offsets.
void writeCornerQuads(CSprite *lpSprite, const CBrush &brush, const CSpriteKey &key, KUIImage *lpImage) {
  bool bOffsets = false;
  for (const float *lpOffset : key.fQuadOffset) bOffsets = bOffsets || lpOffset[0] != 0 || lpOffset[1] != 0;
  if (!lpSprite->bCornerOffsetsApplied && !bOffsets) return;
  float W = lpImage->getWidth(), H = lpImage->getHeight();
  const float(*q)[2] = key.fQuadOffset;
  for (int32_t n = 0; n < brush.nFrames; n++) {
    CSpriteAtlasFrame frame = {-1, 0, 0, 0, 0, 0, 0};
    if (n < lpSprite->nAtlasFrames && lpSprite->lpAtlasFrames) frame = lpSprite->lpAtlasFrames[n];
    lpImage->setFrameSrcCoord(n, frame.fSrcX1, frame.fSrcY1, frame.fSrcX2, frame.fSrcY1, frame.fSrcX2, frame.fSrcY2,
                              frame.fSrcX1, frame.fSrcY2);
    lpImage->setFrameDstQuad(n, q[0][0], q[0][1], W + q[1][0], q[1][1], W + q[2][0], H + q[2][1], q[3][0],
                             H + q[3][1]);
  }
  lpSprite->bCornerOffsetsApplied = 1;
}

// A burst of the brush's particles in the sprite's emitter element.
void emitParticleBurst(CSprite *lpSprite, const CBrush &brush, CUIEmitter *lpEmitter) {
  KGraphic *lpPage = nullptr;
  CSpriteAtlasFrame frame = {-1, 0, 0, 0, 0, 0, 0};
  if (lpSprite->nAtlasFrames > 0 && lpSprite->lpAtlasFrames) frame = lpSprite->lpAtlasFrames[0];
  CScene *lpScene = lpSprite->lpScene;
  if (frame.nAtlas >= 0 && frame.nAtlas < lpScene->nAtlases && lpScene->lpAtlases) lpPage = lpScene->lpAtlases[frame.nAtlas];
  CEmitter *lpBurst = new CEmitter(brush.nParticles, lpPage, frame.fSrcX1, frame.fSrcY1, frame.fSrcX2, frame.fSrcY2,
                                   brush.nSrcBlend, brush.nDstBlend, CEmitterSettings::fromBrush(brush),
                                   brush.fPivotX - brush.fTexSrcX1, brush.fPivotY - brush.fTexSrcY1);
  // "particleemitminradius", max, min 2, max 2 follow the clip radius.
  const float *r = brush.fEmitRadius;
  float fAngleMin = lpSprite->lpState->fParticleAngleMin * kDegreesToRadians;
  float fAngleMax = lpSprite->lpState->fParticleAngleMax * kDegreesToRadians;
  if (brush.nEmitterShape == 2) lpBurst->spawnInRectangle(brush.nParticles, r[1], r[3], r[2], r[4]);
  else if (brush.nEmitterShape == 1) lpBurst->spawnInRing(brush.nParticles, r[1], r[3], r[2], r[4], fAngleMin, fAngleMax);
  else lpBurst->spawnInRing(brush.nParticles, r[1], r[1], r[2], r[2], fAngleMin, fAngleMax);
  lpEmitter->addEmitter(lpBurst);
}

// The two actions of a key that became current; the sprite may be gone or
// have a new state afterwards.
SpriteFate runKeyActions(CPlayer *lpPlayer, CSprite *lpSprite, int32_t nKey) {
  if (lpPlayer->keyActionDepth() >= CPlayer::kMaxKeyActionDepth) {
    KQEL::logMessage("Game: %s: key actions nested more than %ld deep, skipped", lpSprite->szName,
                     (long)CPlayer::kMaxKeyActionDepth);
    return SPRITE_SAME;
  }
  CSpriteState *lpState = lpSprite->lpState;
  const uint32_t nStateSerial = lpState->nSerial;
  const CSpriteHandle sprite(lpSprite);
  // The action runs from a copy: it may free or replace the key it came from.
  auto run = [&](const CSpriteEventAction &action) {
    if (!action.nType) return SPRITE_SAME;
    CSpriteEventAction copy = {action.nType, action.lpszParam ? strdup(action.lpszParam) : nullptr};
    lpPlayer->executeKeyAction(lpSprite, &copy);
    free(copy.lpszParam);
    return spriteFate(sprite, lpState, nStateSerial);
  };
  SpriteFate fate = run(lpSprite->getKey(nKey).action[0]);
  if (fate != SPRITE_SAME) return fate;
  // A first action that jumped to another key runs that key's second action.
  if (lpSprite->nKeys <= 0 || lpState->nCurrentKey < 0) return SPRITE_SAME;
  return run(lpSprite->getKey(lpState->nCurrentKey).action[1]);
}

// What one update of one sprite works on. The brush is the one the sprite
// has when its clock moves; actions run later in the update do not change it.
struct SpriteStep {
  SpriteStep(CPlayer *lpThePlayer, CSprite *lpTheSprite, double fTheStep, bool bAllow, bool bForce)
      : lpPlayer(lpThePlayer), lpSprite(lpTheSprite), lpState(lpTheSprite->lpState),
        nStateSerial(lpState->nSerial), lpScene(lpTheSprite->lpScene), nId(lpTheSprite->nId), sprite(lpTheSprite),
        fStep(fTheStep), bAllowDelete(bAllow), bForceDelete(bForce) {}
  // Whether the sprite is still there with this state after a script or an action.
  SpriteFate fate() const { return spriteFate(sprite, lpState, nStateSerial); }

  CPlayer *lpPlayer;
  CSprite *lpSprite;
  CSpriteState *lpState;
  uint32_t nStateSerial;
  CScene *lpScene;
  uint32_t nId;
  CSpriteHandle sprite;
  double fStep;
  bool bAllowDelete, bForceDelete;
  const CBrush *lpBrush = nullptr;
  // The clock as the key queries read it, while no action has run since.
  CSprite::KeyClock clock;
  bool bClockRead = false;
};

// The "setting:" listeners, and the cursor roles, once after a build.
SpriteFate fireSettingEvents(SpriteStep &step) {
  CSprite *lpSprite = step.lpSprite;
  CSpriteState *lpState = step.lpState;
  if (!lpState->bFireSettingEvents) return SPRITE_SAME;
  lpState->bFireSettingEvents = 0;
  for (int32_t u = 0; u < CSPRITE_USEREVENTS; u++) {
    int32_t nSlot = CSprite::userEventSlot(u);
    const char *lpszName = lpSprite->lpszUserEventNames[u];
    if (!lpSprite->events[nSlot].nType || !lpszName || !strstr(lpszName, "setting:")) continue;
    step.lpPlayer->runSpriteEvent(lpSprite, nSlot);
    SpriteFate fate = step.fate();
    if (fate != SPRITE_SAME) return fate;
  }
  if (lpState->bIsCursor) step.lpPlayer->setCursor(lpSprite);
  else if (lpState->bIsSecondCursor) step.lpPlayer->setSecondCursor(lpSprite);
  return step.fate();
}

// A visibility forced by an action holds against the element's own.
SpriteFate forceVisibility(SpriteStep &step) {
  KUIElement *lpContainer = step.lpSprite->lpContainer;
  bool bShown = !step.lpState->bHidden;
  if (step.lpState->bVisibilityOverride && lpContainer && lpContainer->getVisibility() != bShown)
    lpContainer->setVisibility(bShown);
  return SPRITE_SAME;
}

// The clock moves on while playing (not while a saved game is restored).
SpriteFate moveClock(SpriteStep &step) {
  step.lpBrush = step.lpSprite->getBrush();
  if (step.lpState->nPlayMode == 1 && !step.lpPlayer->persistentState().isRestoring())
    advanceClock(step.lpState, step.lpSprite, step.lpBrush, step.fStep);
  return SPRITE_SAME;
}

// The actions of a key that becomes current ("noautoplaykeys": only while playing).
SpriteFate runNewKeyActions(SpriteStep &step) {
  CSprite *lpSprite = step.lpSprite;
  CSpriteState *lpState = step.lpState;
  step.clock = lpSprite->readKeyClock();
  step.bClockRead = true;
  int32_t k = lpSprite->findKeyAtClock(step.clock);
  if (k < 0 || k == lpState->nCurrentKey) return SPRITE_SAME;
  if (lpState->nPlayMode == 0 && lpSprite->bOptions[CSPRITE_OPT_NOAUTOPLAYKEYS]) return SPRITE_SAME;
  lpState->nCurrentKey = k;
  step.bClockRead = false;  // an action may move the clock or change the keys
  return runKeyActions(step.lpPlayer, lpSprite, k);
}

// A sprite that follows the pointer takes the offset that puts it under the
// pointer (less the drag tuning on a touch screen).
void followPointer(const CPlayer *lpPlayer, CSprite *lpSprite, CSpriteState *lpState) {
  float fX = lpPlayer->pointer().x(), fY = lpPlayer->pointer().y();
  CPlayer::mapScreenToElement(lpPlayer->layers().cursorContainer(), lpPlayer->pointer().x(), lpPlayer->pointer().y(), fX, fY);
  lpState->fOffsetX = lpState->fOffsetY = 0;
  float fAtX, fAtY;
  lpSprite->getPositionAtTime(lpState->fClock, fAtX, fAtY);
  lpState->fOffsetX = fX - fAtX;
  lpState->fOffsetY = fY - fAtY;
  if (lpPlayer->_bTouchMode) {
    lpState->fOffsetX -= lpPlayer->pointer().dragTuning(1);
    lpState->fOffsetY -= lpPlayer->pointer().dragTuning(2);
  }
}

// Where the key puts the element in the scene: by its rectangle for the
// brush modes that stretch, by the brush's pivot otherwise; then its scale,
// shear and turn.
void placeElement(const SpriteStep &step, KUIElement *lpMain, const CSpriteKey &key) {
  const CSpriteState *lpState = step.lpState;
  const CBrush *lpBrush = step.lpBrush;
  float x1 = key.fRectX1 + lpState->fOffsetX + lpState->fRectAdjust[0];
  float y1 = key.fRectY1 + lpState->fOffsetY + lpState->fRectAdjust[1];
  float x2 = key.fRectX2 + lpState->fOffsetX + lpState->fRectAdjust[2];
  float y2 = key.fRectY2 + lpState->fOffsetY + lpState->fRectAdjust[3];
  float ax = key.fAnchorX + lpState->fOffsetX, ay = key.fAnchorY + lpState->fOffsetY;
  float fAngle = key.fAngle + lpState->fAngleOffset;
  if (lpBrush && lpBrush->nMode >= 1 && lpBrush->nMode <= 6) {
    float w = x2 - x1, h = y2 - y1;
    lpMain->setSize(w, h);
    lpMain->setCenter(ax - x1 - w / 2, ay - y1 - h / 2);
    lpMain->setPosition(x1, y1);
  } else if (lpBrush) {
    lpMain->setPosition(ax - (lpBrush->fPivotX - lpBrush->fTexSrcX1), ay - (lpBrush->fPivotY - lpBrush->fTexSrcY1));
    if (step.lpSprite->lpImage) writeCornerQuads(step.lpSprite, *lpBrush, key, step.lpSprite->lpImage);
  } else if (step.nId == 0xffffffffu) {
    lpMain->setPosition(ax, ay);
  } else {
    lpMain->setPosition(ax - 20, ay - 20);
  }
  lpMain->setScaleXY(lpState->fScaleX * key.fScaleX, lpState->fScaleY * key.fScaleY);
  lpMain->setShear(key.fShearX, key.fShearY);
  lpMain->setZAngle(-fAngle);
}

// The brush's video: its sound follows the effects volume, and it starts
// once the clock reaches it.
void playBrushVideo(CPlayer *lpPlayer, const CBrush &brush, const CSpriteState *lpState) {
  KVideoBase *lpVideo = brush.lpVideo;
  if (KSound *lpSound = lpVideo->getKSound()) {
    lpSound->_nVolume = lpPlayer->settings().getVolumeSetting(CPLAYER_SETTING_SFXVOLUME);
    if (lpSound->_bLoaded) lpSound->applyVolume();
  }
  if (!brush.bNoAutoplayVideo && !lpState->bVideoPaused && lpState->fClock >= brush.fVideoStart && lpVideo->isPaused())
    lpVideo->resume();
}

// A burst of particles each time the countdown runs out, while the key emits,
// the clock plays and the sprite shows.
void emitParticles(const SpriteStep &step, const CSpriteKey &key) {
  const CBrush *lpBrush = step.lpBrush;
  CSpriteState *lpState = step.lpState;
  if (!lpBrush || lpBrush->nParticles <= 0 || !key.bEmitParticles || lpState->nPlayMode == 0 ||
      !(lpState->fFinalColor[3] > 0))
    return;
  if (lpState->fParticleCountdown > step.fStep) {
    lpState->fParticleCountdown -= step.fStep;
    return;
  }
  CUIEmitter *lpEmitter = CUIEmitter::fromElement(step.lpSprite->lpImage);
  if (lpEmitter && lpEmitter->isActive()) {
    lpState->fParticleCountdown = lpBrush->nEmitterPeriod + lpState->fParticleExtraInterval;
    emitParticleBurst(step.lpSprite, *lpBrush, lpEmitter);
  }
}

// Input: the element takes it where the key is clickable, and its tree
// unless the sprite is dragged or blocked. Switching either off lets go of
// the pointer, whose up and leave run the sprite's actions and scripts: each
// switch runs in a handler call (an element those destroy is asked after, not
// freed, until it ends) and is followed by a look at the sprite again, and
// the step ends when those took the sprite, its state or its element.
SpriteFate updateInput(SpriteStep &step, KUIElement *lpMain, const CSpriteKey &key) {
  CPlayer *lpPlayer = step.lpPlayer;
  const CSpriteState *lpState = step.lpState;
  bool bEnabled = key.bClickable && !lpState->bFollowsPointer && lpState->nPlayMode != 0 &&
                  (!lpState->bEnabledOnlyWhileDragging || lpPlayer->pointer().dragPending());
  if (bEnabled && lpMain->getState() == K_UIELEMENT_DISABLED) {
    lpPlayer->logAction("Game: enable %s", step.lpSprite->szName);
    lpMain->setState(K_UIELEMENT_ENABLED);
  } else if (!bEnabled && lpMain->getState() != K_UIELEMENT_DISABLED) {
    lpPlayer->logAction("Game: disable %s", step.lpSprite->szName);
    KUIElement::callHandler([&] { lpMain->setState(K_UIELEMENT_DISABLED); });
    SpriteFate fate = step.fate();
    if (fate != SPRITE_SAME || step.lpSprite->getPlacedElement() != lpMain) return fate;
  }
  bool bTreeInput = !lpState->bDragged && !lpState->bInputBlocked;
  if (lpMain->isTreeInputEnabled() == bTreeInput) return SPRITE_SAME;
  KUIElement::callHandler([&] { lpMain->enableTreeInput(bTreeInput); });
  return step.fate();
}

// The key in effect pushed into the sprite's element: its frame, flags,
// place, colour, video, particles and input. No script runs here before the
// input's switches.
SpriteFate updateElement(SpriteStep &step) {
  CSprite *lpSprite = step.lpSprite;
  CSpriteState *lpState = step.lpState;
  const CBrush *lpBrush = step.lpBrush;
  KUIElement *lpMain = lpSprite->getPlacedElement();
  if (!lpMain) return SPRITE_SAME;
  if (!step.bClockRead) step.clock = lpSprite->readKeyClock();
  CSpriteKey key = lpSprite->interpolateKeyAt(step.clock);
  // Following the pointer puts the clock back as it was.
  if (lpState->bFollowsPointer) followPointer(step.lpPlayer, lpSprite, lpState);
  if (lpBrush && lpBrush->nParticles <= 0 && lpSprite->lpImage)
    showBrushFrame(lpSprite, *lpBrush, key, step.clock, lpSprite->lpImage);
  lpState->nCurrentKeyFlags = key.nFlags;
  placeElement(step, lpMain, key);
  const float fColor[5] = {key.fRed, key.fGreen, key.fBlue, key.fAlpha, key.fLightness};
  memcpy(lpState->fCurrentColor, fColor, sizeof(fColor));
  if (lpBrush && lpBrush->bVideo && lpBrush->lpVideo) playBrushVideo(step.lpPlayer, *lpBrush, lpState);
  emitParticles(step, key);
  return updateInput(step, lpMain, key);
}

// The scripts hear of new flags (the sprite's own with its key's).
SpriteFate notifyNewFlags(SpriteStep &step) {
  CSprite *lpSprite = step.lpSprite;
  uint32_t nCombined = lpSprite->nFlags | step.lpState->nCurrentKeyFlags;
  if (nCombined == step.lpState->nNotifiedFlags) return SPRITE_SAME;
  step.lpState->nNotifiedFlags = nCombined;
  if (!lpSprite->lpContainer) return SPRITE_SAME;
  char szLetters[33];
  CPlayer::formatGameFlags(nCombined, szLetters);
  lpSprite->lpContainer->callScriptStr("onNewSpriteFlags", szLetters);
  return step.fate();
}

// A finished copy of kind 1 deletes itself once its particles are gone and
// no sprite is below it (forced: whatever its clock).
SpriteFate deleteFinishedCopy(SpriteStep &step) {
  CSprite *lpSprite = step.lpSprite;
  if (!step.bAllowDelete || lpSprite->nKind != CSPRITE_KIND_TRANSIENT) return SPRITE_SAME;
  if (!step.bForceDelete) {
    bool bDone = step.lpState->nPlayMode == 2 ||
                 (!lpSprite->bOptions[CSPRITE_OPT_LOOPKEYS] && step.lpState->fClock >= lpSprite->getFinalKeyTime());
    const CBrush *lpBrush = step.lpBrush;
    CUIEmitter *lpEmitter = lpBrush && lpBrush->nParticles > 0 ? CUIEmitter::fromElement(lpSprite->lpImage) : nullptr;
    if (!bDone || (lpEmitter && lpEmitter->holdsEmitters())) return SPRITE_SAME;
  }
  for (CSprite *lpOther = step.lpScene->sprites.getHead(); lpOther; lpOther = KList<CSprite>::next(lpOther)) {
    if (lpOther->lpParent == lpSprite) return SPRITE_SAME;
  }
  step.lpPlayer->finishSpriteCopy(lpSprite);
  return SPRITE_GONE;
}

// A scene's sprites are updated in list order, and each update first waits
// on a chain of lines: the sprite's own, then its state, keys and image, then
// what those point to. Each update asks for one link of that chain for each
// of the sprites after it: the own lines of the third, through them, by then
// at hand, the state, keys and image of the second, and through those the
// visual shown of the next.
//
// The next sprites are read there: a sprite past updateSprite's checks is in
// its scene's list (every path taking a sprite out of the list retires it,
// clears its scene or frees it; a sprite, a copy too, enters a list before
// its first update, and a copy takes its source's definition, never its
// links), and the links of a listed sprite name listed, live sprites
// (removal relinks the neighbours). The native build checks the first of
// these on entry (stopIfNotListed). No script has run in the update yet: what
// those sprites point to is what their own updates will read. Nothing read
// ahead is kept.
//
// Inlined by force: the compiler counts a function that only prefetches as
// free of effects and drops calls to it that are left out of line.

// The sprite's own fields every step reads: its list link with its parent,
// and the run from its kind to its life flags.
__attribute__((always_inline)) inline void prefetchSpriteLines(const CSprite *lpSprite) {
  kPrefetchRange(&lpSprite->_lpNext, &lpSprite->lpParent + 1);
  kPrefetchRange(&lpSprite->nKind, &lpSprite->bLeaving + 1);
}

// What the sprite's pointers name: its state's first part, its keys (the
// first kilobyte) and its image's visual list.
__attribute__((always_inline)) inline void prefetchSpriteTargets(const CSprite *lpSprite) {
  const CSpriteState *lpState = lpSprite->lpState;
  if (!lpState) return;
  kPrefetchRange(lpState, &lpState->nKeyOffset);
  if (lpSprite->lpKeys && lpSprite->nKeys > 0) {
    const char *lpKeyBytes = reinterpret_cast<const char *>(lpSprite->lpKeys);
    // Compared before multiplying: the product of a count this large would wrap in 32 bits.
    const size_t nKeys = (size_t)lpSprite->nKeys, nMostBytes = 1024;
    size_t nBytes = nKeys < nMostBytes / sizeof(CSpriteKey) ? nKeys * sizeof(CSpriteKey) : nMostBytes;
    kPrefetchRange(lpKeyBytes, lpKeyBytes + nBytes);
  }
  if (const KUIImage *lpImage = lpSprite->lpImage) kPrefetchRange(&lpImage->_nVisuals, &lpImage->_lpVisual + 1);
}

// What the image's visual list points to: the record of the visual shown,
// which setting the sprite's frame reads first.
__attribute__((always_inline)) inline void prefetchSpriteVisual(const CSprite *lpSprite) {
  const KUIImage *lpImage = lpSprite->lpImage;
  if (!lpImage || !lpImage->_lpVisual) return;
  int32_t nCurrent = lpImage->_nCurVisual;
  if (nCurrent < 0 || nCurrent >= lpImage->_nVisuals) return;
  kPrefetchRange(lpImage->_lpVisual + nCurrent, lpImage->_lpVisual + nCurrent + 1);
}

// Sprite k's update asks for the visual of k + 1, the targets of k + 2 and
// the own lines of k + 3: each was asked for the link before one update
// earlier.
__attribute__((always_inline)) inline void prefetchAlongList(const CSprite *lpSprite) {
  const CSprite *lpNext = KList<CSprite>::next(lpSprite);
  if (!lpNext) return;
  prefetchSpriteVisual(lpNext);
  const CSprite *lpSecond = KList<CSprite>::next(lpNext);
  if (!lpSecond) return;
  prefetchSpriteTargets(lpSecond);
  if (const CSprite *lpThird = KList<CSprite>::next(lpSecond)) prefetchSpriteLines(lpThird);
}

#ifndef _WIN32
// A neighbour in the list of the sprite's own scene: it links back, and it
// names no other scene (one whose elements are released names none).
bool isListNeighbour(const CSprite *lpNeighbour, const CSprite *lpSprite, bool bBefore) {
  const CSprite *lpBack = bBefore ? KList<CSprite>::next(lpNeighbour) : KList<CSprite>::prev(lpNeighbour);
  return lpBack == lpSprite && (!lpNeighbour->lpScene || lpNeighbour->lpScene == lpSprite->lpScene);
}
#endif

// The reads ahead above rest on the updated sprite being linked in its
// scene's list: the native build stops on an update that breaks it. Linked
// into another scene's list, at its ends or between two of its sprites, the
// sprite fails one of the two tests.
void stopIfNotListed(const CSprite *lpSprite) {
#ifndef _WIN32
  const CSprite *lpPrev = KList<CSprite>::prev(lpSprite), *lpNext = KList<CSprite>::next(lpSprite);
  const KList<CSprite> &sprites = lpSprite->lpScene->sprites;
  bool bLinked = (lpPrev ? isListNeighbour(lpPrev, lpSprite, true) : sprites.getHead() == lpSprite) &&
                 (lpNext ? isListNeighbour(lpNext, lpSprite, false) : sprites.getTail() == lpSprite);
  if (bLinked) return;
  fprintf(stderr, "sprite update: sprite %08lx is not in the list of scene %s\n", (unsigned long)lpSprite->nId,
          lpSprite->lpScene->szName);
  abort();
#else
  (void)lpSprite;
#endif
}

using SpriteStepFunction = SpriteFate (*)(SpriteStep &);
// The steps of a sprite's update, in order.
const SpriteStepFunction kSpriteSteps[] = {fireSettingEvents, forceVisibility, moveClock,         runNewKeyActions,
                                           updateElement,     notifyNewFlags,  deleteFinishedCopy};

}  // namespace

bool CPlayer::mapScreenToElement(KUIElement *lpElement, float fX, float fY, float &fLocalX, float &fLocalY) {
  if (!lpElement) {
    fLocalX = fX, fLocalY = fY;
    return true;
  }
  lpElement->updateAbsMatrix();
  float fOutX, fOutY;
  KUITransformPoint(lpElement->getAbsMatrix().inverse(), fX, fY, fOutX, fOutY);
  if (!isfinite(fOutX) || !isfinite(fOutY)) return false;
  fLocalX = fOutX, fLocalY = fOutY;
  return true;
}

void CPlayer::executeKeyAction(CSprite *lpSprite, const CSpriteEventAction *lpAction) {
  bool bWasRunning = _bKeyActionsRunning;
  _bKeyActionsRunning = true;
  _nKeyActionDepth++;
  executeAction(lpSprite, lpAction);
  _nKeyActionDepth--;
  _bKeyActionsRunning = bWasRunning;
}

bool CPlayer::updateSprite(CSprite *lpSprite, double fStep, bool bAllowDelete, bool bForceDelete) {
  // A sprite on its way out (its deletion waiting) is not moved again.
  if (lpSprite && lpSprite->bLeaving) return false;
  if (!lpSprite || !lpSprite->lpState || !lpSprite->lpScene || !lpSprite->lpSceneState) return true;
  stopIfNotListed(lpSprite);
  prefetchAlongList(lpSprite);
  SpriteStep step(this, lpSprite, fStep, bAllowDelete, bForceDelete);
  // A step that ran a script or an action may end the update: the sprite is
  // gone, or has a new state whose own update follows.
  for (SpriteStepFunction runStep : kSpriteSteps) {
    switch (runStep(step)) {
      case SPRITE_GONE: return false;
      case SPRITE_NEW_STATE: return true;
      case SPRITE_SAME: break;
    }
  }
  return true;
}

void CPlayer::finishSpriteCopy(CSprite *lpSprite) {
  CScene *lpScene = lpSprite->lpScene;
  CSceneState *lpSceneState = lpSprite->lpSceneState;
  CSpriteState *lpState = lpSprite->lpState;
  logAction("Game: %s: delete", lpSprite->szName);
  KUIElement *lpHome = lpSprite->lpParent && lpSprite->lpParent->lpContainer ? lpSprite->lpParent->lpContainer
                                                                             : lpScene->lpContainer;
  if (lpSprite->lpContainer && lpHome) lpSprite->lpContainer->setParentElement(lpHome);
  // Out of its scene, no scene removal reaches it again: it stops listening
  // and gives back the sounds its copy took now.
  retireSprite(lpSprite);
  removeSpriteActions(lpScene, (int32_t)lpSprite->nId);
  // Its state goes with it, out of the scene state.
  lpSceneState->spriteStateHash.hashRemove(lpState);
  lpSceneState->spriteStates.remove(lpState);
  lpSprite->setParent(nullptr);
  lpSprite->nParentId = 0;
  lpScene->spriteHash.hashRemove(lpSprite);
  lpScene->sprites.remove(lpSprite);
  lpSprite->bDeletedInDrop = _pointer.handlingRelease() ? 1 : 0;
  freeSpriteLater(lpSprite);
}
