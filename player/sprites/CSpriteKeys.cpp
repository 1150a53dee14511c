// A sprite's keys: the key in effect at the sprite's time (four path shapes,
// eased key time, looping), the brush animation frame carried from key to
// key, and the small geometry queries of scripts and the mini-game.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "core/KQEL.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "ui/KUIElement.h"

namespace {

const float kPi = 3.1415927f;
const float kTwoPi = 6.2831855f;

// What a sprite without keys reads: the defaults of a key of the scene file,
// except that it neither takes input nor emits particles.
CSpriteKey makeConstantKey() {
  CSpriteKey key;
  memset(&key, 0, sizeof(key));
  key.nIndex = -1;
  key.fCtrl1X = key.fCtrl1Y = -10;
  key.fCtrl2X = key.fCtrl2Y = 10;
  key.fScaleX = key.fScaleY = 1;
  key.fLightness = 1;
  key.nStartBrushFrame = -1;
  key.fBrushAnimRate = -1;
  return key;
}

const CSpriteKey kConstantKey = makeConstantKey();

float lerp(float a, float b, float c) { return a + (b - a) * c; }

// x mod 1 as fmodf gives it, but for the sign of a zero; 0 for NaN and the
// infinities. Beyond 2^23 every float is whole.
float fraction(float x) { return fabsf(x) < 8388608.0f ? x - (float)(int32_t)x : 0; }

// x mod w (w > 0) exactly as fmodf gives it, zero's sign included. The
// remainder of two floats is exact, and so is every step here while the
// quotient stays below 2^28: the library's loop is left for the rest. The
// clock of a looping sprite passes through this on every step.
float loopTime(float x, float w) {
  // Already within one turn (a brush frame often is): x itself, without the division.
  if (x >= 0 && x < w) return x;
  // Within the next turn: x - w is exact (x lies within a factor of 2 of w).
  if (x >= w && x - w < w) return x - w;
  double q = (double)x / w;
  if (!(fabs(q) < 268435456.0) || !(w < INFINITY)) return fmodf(x, w);
  double r = (double)x - trunc(q) * w;
  // The rounded quotient may be one off: the remainder keeps x's sign and stays below w.
  if (x >= 0) {
    if (r < 0) r += w;
    else if (r >= w) r -= w;
  } else {
    if (r > 0) r -= w;
    else if (r <= -(double)w) r += w;
  }
  return r == 0 ? copysignf(0.0f, x) : (float)r;
}

// x mod w raised into [0, w); w must be positive.
float wrap(float x, float w) {
  float r = loopTime(x, w);
  if (r < 0) r += w;
  return r;
}

bool isCircle(int32_t nPathType) { return nPathType == 3 || nPathType == 4; }

// One key of the list as the key in effect (hidden: invisible, index -1),
// its anchor offset added once. Circle paths turn about the key's centre,
// which is its first control point.
CSpriteKey wholeKey(const CSprite &sprite, int32_t k, bool bHidden) {
  CSpriteKey key = sprite.getKey(k);
  for (CSpriteEventAction &action : key.action) action.lpszParam = nullptr;  // the key's own strings stay its own
  if (bHidden) key.fAlpha = 0;
  key.nIndex = sprite.nKeys > 0 && sprite.lpKeys && !bHidden ? k : -1;
  if (isCircle(sprite.nAnchorPathType)) {
    key.fAnchorX = key.fCtrl1X;
    key.fAnchorY = key.fCtrl1Y;
  }
  float fOX, fOY;
  sprite.getAnchorOffset(k, fOX, fOY);
  key.fAnchorX += fOX, key.fAnchorY += fOY;
  key.fRectX1 += fOX, key.fRectY1 += fOY;
  key.fRectX2 += fOX, key.fRectY2 += fOY;
  return key;
}

// The time t of the clock with "easein"/"easeout": the whole run eased, or
// with "loopkeys" each half of it.
float easedTime(const CSprite &sprite, float t, float T, bool bLoop) {
  float u = T > 0 ? t / T : 0;
  float q;
  if (!bLoop) q = sprite.easeKeyTime(u);
  else if (u < 0.5f) q = sprite.easeKeyTime(2 * u) / 2;
  else q = sprite.easeKeyTime(2 * (u - 0.5f)) / 2 + 0.5f;
  return T * q;
}

// The anchor (and for "bezier" the turn along the path) between keys i and
// i + 1 at the fraction c of their span, moved by the offset (fOX, fOY).
void interpolateAnchor(CSprite &sprite, int32_t i, float t, float c, float fOX, float fOY, CSpriteKey &key) {
  const CSpriteKey &k0 = sprite.lpKeys[i];
  const CSpriteKey &k1 = sprite.lpKeys[i + 1 < sprite.nKeys ? i + 1 : i];
  const int32_t nPathType = sprite.nAnchorPathType;
  if (nPathType == 1 || nPathType == 2) {
    KBezier &path = sprite.anchorPath;
    float fSpan = k1.fTime - k0.fTime;
    float fX, fY, fDirX, fDirY;
    int32_t nSegment;
    if (t < sprite.lpKeys[0].fTime) {
      path.getPointAtDistance(0, fX, fY, fDirX, fDirY, nSegment);
    } else {
      float fL0 = i > 0 ? path.getLengthAtSegmentEnd(i - 1) : 0;
      float fL1 = path.getLengthAtSegmentEnd(i);
      float d = fSpan > 0 ? fL0 + (t - k0.fTime) * (fL1 - fL0) / fSpan : fL0;
      path.getPointAtDistance(d, fX, fY, fDirX, fDirY, nSegment);
    }
    key.fAnchorX = fX + fOX;
    key.fAnchorY = fY + fOY;
    if (nPathType == 1) key.fAngle += atan2f(fDirY, fDirX) * 180 / kPi;
  } else if (isCircle(nPathType)) {
    float fDX0 = k0.fCtrl1X - k0.fAnchorX, fDY0 = k0.fCtrl1Y - k0.fAnchorY;
    float fDX1 = k1.fCtrl1X - k1.fAnchorX, fDY1 = k1.fCtrl1Y - k1.fAnchorY;
    float a0 = atan2f(fDY0, fDX0), a1 = atan2f(fDY1, fDX1);
    if (nPathType == 3 && a0 >= a1) a1 += kTwoPi;
    if (nPathType == 4 && a0 <= a1) a1 -= kTwoPi;
    float a = a0 + (a1 - a0) * c;
    float r0 = fDX0 * fDX0 + fDY0 * fDY0, r1 = fDX1 * fDX1 + fDY1 * fDY1;
    float r2 = r0 + (r1 - r0) * c;
    float r = r2 > 0 ? sqrtf(r2) : 0;
    key.fAnchorX = lerp(k0.fAnchorX, k1.fAnchorX, c) + fOX + r * cosf(a);
    key.fAnchorY = lerp(k0.fAnchorY, k1.fAnchorY, c) + fOY + r * sinf(a);
  } else {
    key.fAnchorX = lerp(k0.fAnchorX, k1.fAnchorX, c) + fOX;
    key.fAnchorY = lerp(k0.fAnchorY, k1.fAnchorY, c) + fOY;
  }
}

// Everything of the key but its anchor and turn between k0 and k1: the
// rectangle follows the anchor; flags, frames and input are k0's.
void interpolateRest(const CSpriteKey &k0, const CSpriteKey &k1, float c, CSpriteKey &key) {
  key.fRectX1 = key.fAnchorX + lerp(k0.fRectX1 - k0.fAnchorX, k1.fRectX1 - k1.fAnchorX, c);
  key.fRectY1 = key.fAnchorY + lerp(k0.fRectY1 - k0.fAnchorY, k1.fRectY1 - k1.fAnchorY, c);
  key.fRectX2 = key.fAnchorX + lerp(k0.fRectX2 - k0.fAnchorX, k1.fRectX2 - k1.fAnchorX, c);
  key.fRectY2 = key.fAnchorY + lerp(k0.fRectY2 - k0.fAnchorY, k1.fRectY2 - k1.fAnchorY, c);
  for (int32_t q = 0; q < 4; q++) {
    key.fQuadOffset[q][0] = lerp(k0.fQuadOffset[q][0], k1.fQuadOffset[q][0], c);
    key.fQuadOffset[q][1] = lerp(k0.fQuadOffset[q][1], k1.fQuadOffset[q][1], c);
  }
  key.fScaleX = lerp(k0.fScaleX, k1.fScaleX, c);
  key.fScaleY = lerp(k0.fScaleY, k1.fScaleY, c);
  key.fShearX = lerp(k0.fShearX, k1.fShearX, c);
  key.fShearY = lerp(k0.fShearY, k1.fShearY, c);
  key.fRed = lerp(k0.fRed, k1.fRed, c);
  key.fGreen = lerp(k0.fGreen, k1.fGreen, c);
  key.fBlue = lerp(k0.fBlue, k1.fBlue, c);
  key.fAlpha = lerp(k0.fAlpha, k1.fAlpha, c);
  key.fLightness = lerp(k0.fLightness, k1.fLightness, c);
  key.bEmitParticles = k0.bEmitParticles;
  key.bClickable = k0.bClickable;
  key.nFlags = k0.nFlags;
  key.nMinBrushFrame = k0.nMinBrushFrame;
  key.nMaxBrushFrame = k0.nMaxBrushFrame;
  key.nBrushAnimMode = k0.nBrushAnimMode;
  key.nStartBrushFrame = -1;
  key.fBrushAnimRate = -1;
}

// The brush frame position p after a key's span of e frames, and the
// direction b it plays in (0 forward, 1 backward, 2 ping-pong on its way
// back), for each way a key plays its range lo to hi. o is where the span
// starts: the key's start frame s, the range's end for the first key, or
// where the previous key left off, turned round when the direction changes.
struct BrushFramePlay {
  float p = 0;
  int32_t b = 0;
};

void playBackward(BrushFramePlay &play, bool bFirst, float lo, float hi, float s, float e) {
  float w = hi - lo + 1, f = fraction(play.p);
  float o;
  if (s >= 0) o = s + 0.999f;
  else if (bFirst) o = hi + 0.999f;
  else if (play.b == 0) o = fraction(1 - f) + floorf(play.p) - (f <= 0 ? 1 : 0) - 0.001f;
  else o = play.p;
  // A range whose maximum lies below its minimum never plays: it shows its minimum.
  play.p = w > 0 ? lo + wrap(o - e - lo, w) : lo;
  play.b = 1;
}

void playPingPong(BrushFramePlay &play, bool bFirst, float lo, float hi, float s, float e, bool bBlend) {
  float P = 2 * (hi - lo);
  float x;
  if (play.b == 1 || play.b == 2) {
    float o = s >= 0 ? s + 0.999f : (bFirst ? lo + 0.999f : play.p);
    x = o - e - lo;
  } else {
    float o = s >= 0 ? s : (bFirst ? lo : play.p);
    x = e + o - lo;
  }
  if (!(P > 0)) {
    play.p = lo;
    play.b = 0;
    return;
  }
  float g = lo + wrap(x, P);
  if (bBlend) {
    if (g >= hi) play.b = 2, g = hi - (g - hi);
    else play.b = 0;
  } else {
    if (g >= hi + 1) play.b = 2, g = hi + 0.999f - (g - hi);
    else play.b = 0;
  }
  play.p = g < lo ? lo : (g > hi ? hi : g);
}

void playForward(BrushFramePlay &play, bool bFirst, float lo, float hi, float s, float e) {
  float w = hi - lo + 1, f = fraction(play.p);
  float o;
  if (s >= 0) o = s;
  else if (bFirst) o = lo;
  else if (play.b == 1 || play.b == 2) o = fraction(1 - f) + floorf(play.p) + (f <= 0 ? 1 : 0) + 0.001f;
  else o = play.p;
  play.p = w > 0 ? lo + wrap(e + o - lo, w) : lo;
  play.b = 0;
}

// The key in effect at the time t within the span of key i, the sprite
// having keys. Built where the caller's key lives: one return, no copy.
CSpriteKey keyBetween(CSprite &sprite, int32_t i, float t) {
  const CSpriteKey &k0 = sprite.lpKeys[i];
  const CSpriteKey &k1 = sprite.lpKeys[i + 1 < sprite.nKeys ? i + 1 : i];
  float fSpan = k1.fTime - k0.fTime;
  float c = fSpan > 0 ? (t - k0.fTime) / fSpan : 0;

  // Every field is set here or below, without clearing the whole key first:
  // the string instruction a clear of this size compiles to is slow to start.
  CSpriteKey key;
  key.fTime = 0;
  key.fCtrl1X = key.fCtrl1Y = key.fCtrl2X = key.fCtrl2Y = 0;
  for (CSpriteEventAction &action : key.action) action = CSpriteEventAction{0, nullptr};
  float fO0X, fO0Y, fO1X, fO1Y;
  sprite.getAnchorOffset(i, fO0X, fO0Y);
  sprite.getAnchorOffset(i + 1, fO1X, fO1Y);
  // The offset between keys is carried once, by the anchor, on every shape;
  // the corners follow the anchor.
  key.fAngle = lerp(k0.fAngle, k1.fAngle, c);
  interpolateAnchor(sprite, i, t, c, lerp(fO0X, fO1X, c), lerp(fO0Y, fO1Y, c), key);
  interpolateRest(k0, k1, c, key);
  key.nIndex = i;
  return key;
}

// The key whose span holds the looped time t, searched in the direction the
// clock plays; the sprite has keys and a state.
int32_t searchKeys(const CSprite &sprite, double t) {
  const int32_t nKeys = sprite.nKeys;
  const CSpriteKey *lpKeys = sprite.lpKeys;
  const CSpriteState *lpState = sprite.lpState;
  bool bBackward = lpState->fTargetTime >= 0 && lpState->fTargetTime < lpState->fClock;
  if (!bBackward) {
    for (int32_t k = 0; k < nKeys; k++) {
      if (lpKeys[k].fTime <= t && (k == nKeys - 1 || t < lpKeys[k + 1].fTime)) return k;
    }
  } else {
    for (int32_t k = nKeys - 1; k >= 0; k--) {
      if (t <= lpKeys[k].fTime && (k == 0 || t > lpKeys[k - 1].fTime)) return k;
    }
  }
  return -1;
}

}  // namespace

CSprite::KeyClock CSprite::readKeyClock() const {
  KeyClock clock;
  const float T = clock.fFinalKeyTime = getFinalKeyTime();
  clock.fTime = lpState ? (float)lpState->fClock : 0;
  clock.fLooped = clock.fTime;
  if (bOptions[CSPRITE_OPT_LOOPKEYS]) clock.fLooped = T > 0 ? loopTime(clock.fTime, T) : 0;
  // The search takes the clock from 0 on; 0 loops to 0.
  clock.fSearch = lpState && lpState->fClock > 0 ? clock.fLooped : 0;
  return clock;
}

CSpriteKey CSprite::interpolateKey() { return interpolateKeyAt(readKeyClock()); }

CSpriteKey CSprite::interpolateKeyAt(const KeyClock &clock) {
  const int32_t n = nKeys > 0 && lpKeys ? nKeys : 0;
  const float T = clock.fFinalKeyTime;
  float t = clock.fLooped;
  bool bLoop = bOptions[CSPRITE_OPT_LOOPKEYS] != 0;
  int32_t nPlayMode = lpState ? lpState->nPlayMode : 0;

  // Before the first key, while stopped and at or after the final key the
  // result is one key of the list.
  if (n == 0 || getKey(0).fTime > t || nPlayMode == 0 || !(t == t)) return wholeKey(*this, 0, true);
  if (t >= T) return wholeKey(*this, n - 1, false);

  if (bOptions[CSPRITE_OPT_EASEIN] || bOptions[CSPRITE_OPT_EASEOUT]) t = easedTime(*this, t, T, bLoop);
  int32_t i = 0;
  while (i < n - 1 && t >= lpKeys[i + 1].fTime) i++;
  return keyBetween(*this, i, t);
}

float CSprite::computeBrushFrame(int32_t nCurrentKey) { return computeBrushFrameAt(nCurrentKey, readKeyClock()); }

float CSprite::computeBrushFrameAt(int32_t nCurrentKey, const KeyClock &clock) {
  const CBrush *lpBrush = getBrush();
  if (!lpBrush || nCurrentKey < 0 || nKeys <= 0 || !lpKeys) return 0;
  // An index past the final key (a key action may set one) is the final key.
  int32_t m = nCurrentKey < nKeys ? nCurrentKey : nKeys - 1;
  float a = bOptions[CSPRITE_OPT_LOOPKEYS] && bOptions[CSPRITE_OPT_WRAPANIM] ? clock.fLooped : clock.fTime;
  const bool bBlend = bOptions[CSPRITE_OPT_BLENDFRAMES] != 0;

  BrushFramePlay play;
  for (int32_t j = 0; j <= m; j++) {
    const CSpriteKey &key = lpKeys[j];
    float fRate = key.fBrushAnimRate >= 0 ? key.fBrushAnimRate : lpBrush->fAnimRate;
    float fEnd = j == m ? a : lpKeys[j + 1].fTime;
    float e = (fEnd - key.fTime) * fRate / 1000;
    if (!isfinite(e)) e = 0;
    float lo = (float)key.nMinBrushFrame, hi = (float)key.nMaxBrushFrame, s = (float)key.nStartBrushFrame;
    if (key.nBrushAnimMode == 1) playBackward(play, j == 0, lo, hi, s, e);
    else if (key.nBrushAnimMode == 2) playPingPong(play, j == 0, lo, hi, s, e, bBlend);
    else playForward(play, j == 0, lo, hi, s, e);
    if (!isfinite(play.p)) play.p = lo;
  }
  return play.b == 1 || play.b == 2 ? -play.p : play.p;
}


const CSpriteKey &CSprite::getKey(int32_t nKey) const {
  if (nKeys <= 0 || !lpKeys) return kConstantKey;
  if (nKey < 0) nKey = 0;
  if (nKey >= nKeys) nKey = nKeys - 1;
  return lpKeys[nKey];
}

float CSprite::getFinalKeyTime() const { return nKeys > 0 && lpKeys ? lpKeys[nKeys - 1].fTime : 0; }

const CBrush *CSprite::getBrush() const {
  if (!lpScene || nBrushIndex < 0 || nBrushIndex >= lpScene->nBrushes || !lpScene->lpBrushes) return nullptr;
  return &lpScene->lpBrushes[nBrushIndex];
}

float CSprite::easeKeyTime(float fU) const {
  bool bIn = bOptions[CSPRITE_OPT_EASEIN] != 0, bOut = bOptions[CSPRITE_OPT_EASEOUT] != 0;
  if (bIn && bOut) return (1 - cosf(kPi * fU)) / 2;
  if (bIn) return 1 - sinf((1 - fU) * kPi / 2);
  if (bOut) return sinf(fU * kPi / 2);
  return fU;
}

void CSprite::getAnchorOffset(int32_t nKey, float &fX, float &fY) const {
  fX = fY = 0;
  if (!lpState || nKey < 0 || nKey >= lpState->nAnchorOffsets || !lpState->lpAnchorOffsets) return;
  fX = lpState->lpAnchorOffsets[nKey * 2];
  fY = lpState->lpAnchorOffsets[nKey * 2 + 1];
}

void CSprite::setAnchorOffset(int32_t nKey, float fX, float fY) {
  if (!lpState || nKey < 0 || nKey >= CSPRITE_MAXKEYS * 4) return;
  if (nKey >= lpState->nAnchorOffsets) {
    float *lpGrown = (float *)realloc(lpState->lpAnchorOffsets, sizeof(float) * 2 * (size_t)(nKey + 1));
    if (!lpGrown) return;
    for (int32_t i = lpState->nAnchorOffsets * 2; i < (nKey + 1) * 2; i++) lpGrown[i] = 0;
    lpState->lpAnchorOffsets = lpGrown;
    lpState->nAnchorOffsets = nKey + 1;
  }
  lpState->lpAnchorOffsets[nKey * 2] = fX;
  lpState->lpAnchorOffsets[nKey * 2 + 1] = fY;
}

int32_t CSprite::getParam(int32_t n) const {
  if (!lpState || n < 1 || n > CSPRITE_PARAMS) return 0;
  return lpState->nGameParams[n - 1];
}

void CSprite::setParam(int32_t n, int32_t nValue) {
  if (!lpState || n < 1 || n > CSPRITE_PARAMS) return;
  lpState->nGameParams[n - 1] = nValue;
}

int32_t CSprite::findKeyAtTime(double fTime, bool bDoublePrecision) const {
  if (!lpState || nKeys <= 0 || !lpKeys) return -1;
  double t = fTime > 0 ? fTime : 0;
  if (!bDoublePrecision) t = (float)t;
  double T = getFinalKeyTime();
  // Both float-valued without double precision: their remainder is a float's.
  if (bOptions[CSPRITE_OPT_LOOPKEYS]) t = T > 0 ? (bDoublePrecision ? fmod(t, T) : loopTime((float)t, (float)T)) : 0;
  if (!bDoublePrecision) t = (float)t;
  return searchKeys(*this, t);
}

int32_t CSprite::findKeyAtClock(const KeyClock &clock) const {
  if (!lpState || nKeys <= 0 || !lpKeys) return -1;
  return searchKeys(*this, clock.fSearch);
}

int32_t CSprite::getCurrentKey(const CSprite *lpSprite) {
  if (!lpSprite || !lpSprite->lpState) return 0;
  return lpSprite->findKeyAtTime(lpSprite->lpState->fClock, false);
}

int32_t CSprite::getKeyAtTime(double fTime) const { return findKeyAtTime(fTime, true); }

void CSprite::getKeyBoundingRect(int32_t nKey, float &fX1, float &fY1, float &fX2, float &fY2) {
  fX1 = fY1 = fX2 = fY2 = 0;
  if (!lpState || nKey < 0 || nKey >= (nKeys > 0 ? nKeys : 1)) return;
  const CSpriteKey &key = getKey(nKey);
  const CBrush *lpBrush = getBrush();
  float ax = key.fAnchorX, ay = key.fAnchorY;
  if (lpBrush && lpBrush->nMode >= 1 && lpBrush->nMode <= 6) {
    fX1 = key.fRectX1, fY1 = key.fRectY1, fX2 = key.fRectX2, fY2 = key.fRectY2;
  } else if (lpBrush) {
    fX1 = ax - (lpBrush->fPivotX - lpBrush->fTexSrcX1);
    fY1 = ay - (lpBrush->fPivotY - lpBrush->fTexSrcY1);
    fX2 = fX1 + (lpBrush->fTexSrcX2 - lpBrush->fTexSrcX1);
    fY2 = fY1 + (lpBrush->fTexSrcY2 - lpBrush->fTexSrcY1);
  } else if (nId == 0xffffffffu) {
    fX1 = ax, fY1 = ay, fX2 = ax + 1, fY2 = ay + 1;
  } else {
    fX1 = ax - 20, fY1 = ay - 20, fX2 = ax + 20, fY2 = ay + 20;
  }
  fX1 += lpState->fOffsetX, fX2 += lpState->fOffsetX;
  fY1 += lpState->fOffsetY, fY2 += lpState->fOffsetY;
}

void CSprite::getAnchor(int32_t nKey, bool bScreen, float &fX, float &fY) {
  fX = fY = 0;
  if (nKey < 0 || nKey >= (nKeys > 0 ? nKeys : 1)) return;
  const CSpriteKey &key = getKey(nKey);
  float fOX, fOY;
  getAnchorOffset(nKey, fOX, fOY);
  fX = key.fAnchorX + fOX + (lpState ? lpState->fOffsetX : 0);
  fY = key.fAnchorY + fOY + (lpState ? lpState->fOffsetY : 0);
  if (bScreen && lpContainer) {
    float fLocalX = fX - lpContainer->getPositionX(), fLocalY = fY - lpContainer->getPositionY();
    lpContainer->getAbsPosition(fLocalX, fLocalY, fX, fY);
  }
}

void CSprite::getPositionAtTime(double fTime, float &fX, float &fY) {
  fX = fY = 0;
  if (!lpState) return;
  double fSaved = lpState->fClock;
  lpState->fClock = fTime;
  CSpriteKey key = interpolateKey();
  lpState->fClock = fSaved;
  fX = key.fAnchorX + lpState->fOffsetX;
  fY = key.fAnchorY + lpState->fOffsetY;
}
