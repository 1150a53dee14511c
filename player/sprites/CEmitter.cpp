/*
 * Simulates bursts of particles: a burst copies its settings, fills a fixed array from random
 * draws, then ages and moves the particles step by step until none is alive. Spawn before the
 * first step, because a step that finds nothing alive marks the burst dead for good. Constructing
 * a burst also links it into a static registry shared by all bursts, where a new one can push out
 * the oldest. Being pushed out only sets a flag; the memory is freed when the CEmitterList holding
 * the burst next steps it and sees false.
 */
#include "player/sprites/CEmitter.h"

#include <cmath>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "core/KQEL.h"
#include "core/KRandom.h"
#include "core/KSizeCheck.h"
#include "player/sprites/CBrush.h"

static_assert(sizeof(CParticle) == 60, "a particle is fifteen fields of four bytes");
static_assert(sizeof(CEmitterSettings) == 30 * sizeof(float), "thirty particle settings");

// The registry is a doubly linked list threaded through the bursts themselves; both ends are null
// when it is empty.
CEmitter *CEmitter::_lpRegistryOldest = nullptr;
CEmitter *CEmitter::_lpRegistryNewest = nullptr;
int32_t CEmitter::_nRegistryCount = 0;
int32_t CEmitter::_nRegistryCap = 0;

namespace {

// A fresh draw in [0, 1).
double nextUnit() { return (double)KRandom::nextU32() / 4294967296.0; }

float lerp(float fA, float fB, double u) { return (float)(fA + (fB - fA) * u); }

// A band coordinate: spread over the outer size less the inner one, then
// moved outwards by half the inner size, so nothing falls inside the inner
// rectangle.
float bandCoordinate(double u, float fInner, float fOuter) {
  // With inner size 100 and outer size 300, a draw of 0.75 gives 50 and is moved out to 100, while
  // a draw of 0 gives -100 and lands on the outer edge at -150.
  float f = (float)((u - 0.5) * (fOuter - fInner));
  return f >= 0 ? f + fInner / 2 : f - fInner / 2;
}

}  // namespace

CEmitterSettings CEmitterSettings::fromBrush(const CBrush &brush) {
  CEmitterSettings s;
  std::copy(brush.fBlend, brush.fBlend + 5, s.fBlend);
  s.fAgeStepMin = brush.fAgeStepMin;
  s.fAgeStepMax = brush.fAgeStepMax;
  // The velocity array holds both minimums before both maximums, whereas the angle and scale
  // arrays keep each minimum next to its maximum.
  s.fVelocityMinX = brush.fVelocity[0];
  s.fVelocityMinY = brush.fVelocity[1];
  s.fVelocityMaxX = brush.fVelocity[2];
  s.fVelocityMaxY = brush.fVelocity[3];
  s.fVelocityAccelX = brush.fVelocity[4];
  s.fVelocityAccelY = brush.fVelocity[5];
  s.fAngleMin = brush.fAngle[0];
  s.fAngleMax = brush.fAngle[1];
  s.fAngleSpeedMin = brush.fAngle[2];
  s.fAngleSpeedMax = brush.fAngle[3];
  s.fScaleMin = brush.fScale[0];
  s.fScaleMax = brush.fScale[1];
  s.fScaleSpeedMin = brush.fScale[2];
  s.fScaleSpeedMax = brush.fScale[3];
  s.fScaleAccel = brush.fScale[4];
  std::copy(brush.fColorMin, brush.fColorMin + 4, s.fColorMin);
  std::copy(brush.fColorMax, brush.fColorMax + 4, s.fColorMax);
  return s;
}

CEmitter::CEmitter(int32_t nCapacity, KGraphic *lpTexture, float fSrcX1, float fSrcY1, float fSrcX2, float fSrcY2,
                   int32_t nSrcAlphaOp, int32_t nDstAlphaOp, const CEmitterSettings &settings, float fOriginX,
                   float fOriginY)
    : _nCapacity(0),
      _fOriginX(fOriginX),
      _fOriginY(fOriginY),
      _lpTexture(lpTexture),
      _fSrcX1(fSrcX1),
      _fSrcY1(fSrcY1),
      _fSrcX2(fSrcX2),
      _fSrcY2(fSrcY2),
      _nSrcAlphaOp(nSrcAlphaOp),
      _nDstAlphaOp(nDstAlphaOp),
      _settings(settings),
      _nSpawned(0),
      _lpParticles(nullptr),
      _bDead(0),
      _bRetired(0),
      _lpRegistryNext(nullptr),
      _lpRegistryPrev(nullptr) {
  if (nCapacity > 0) {
    // A brush may ask for more particles than memory holds, or than a
    // 32-bit size can count: the burst is then empty.
    size_t nBytes = 0;
    if (kSizeProduct(nCapacity, sizeof(CParticle), &nBytes))
      _lpParticles = static_cast<CParticle *>(calloc(1, nBytes));
    // The capacity stays 0 unless the array exists, which is what keeps spawn from writing through
    // a null pointer.
    if (_lpParticles)
      _nCapacity = nCapacity;
    else
      KQEL::logMessage("Game: no room for a burst of %d particles, ERROR", (int)nCapacity);
  }
  // An empty burst is registered too, so it counts towards the cap until it is deleted or retired.
  registerBurst();
}

CEmitter::~CEmitter() {
  // A retired burst is already unlinked. Unlinking it again, with both links null, would empty the
  // whole registry and lower the count twice.
  if (!_bRetired) unregisterBurst();
  free(_lpParticles);
}

// Lowering the cap retires nothing by itself; the next burst constructed applies it.
void CEmitter::setCap(int32_t nCap) { _nRegistryCap = nCap; }

void CEmitter::registerBurst() {
  // Room is made before this burst is linked, so it can't retire itself. A loop is needed because
  // the cap may have dropped: with five live and a cap of 2, four are retired and the new one
  // makes two.
  while (_nRegistryCap > 0 && _nRegistryCount >= _nRegistryCap && _lpRegistryOldest) {
    CEmitter *lpOldest = _lpRegistryOldest;
    lpOldest->unregisterBurst();
    // The burst is not deleted here because a list may still point to it.
    lpOldest->_bRetired = 1;
  }
  _lpRegistryPrev = _lpRegistryNewest;
  _lpRegistryNext = nullptr;
  if (_lpRegistryNewest) _lpRegistryNewest->_lpRegistryNext = this;
  else _lpRegistryOldest = this;
  _lpRegistryNewest = this;
  _nRegistryCount++;
}

void CEmitter::unregisterBurst() {
  if (_lpRegistryPrev) _lpRegistryPrev->_lpRegistryNext = _lpRegistryNext;
  else _lpRegistryOldest = _lpRegistryNext;
  if (_lpRegistryNext) _lpRegistryNext->_lpRegistryPrev = _lpRegistryPrev;
  else _lpRegistryNewest = _lpRegistryPrev;
  _lpRegistryNext = _lpRegistryPrev = nullptr;
  _nRegistryCount--;
}

template <class Place> void CEmitter::spawn(int32_t nCount, Place place) {
  // Later calls append after earlier ones and take only the room left: with capacity 10 and 8
  // spawned, a request for 5 adds 2. A negative count adds none.
  int32_t n = std::min(nCount, _nCapacity - _nSpawned);
  const CEmitterSettings &s = _settings;
  for (int32_t i = 0; i < n; i++) {
    CParticle &p = _lpParticles[_nSpawned++];
    memset(&p, 0, sizeof(p));
    p.bAlive = 1;
    p.fAge = 0;
    // Every value takes its draw even when its two bounds are equal, so the generator advances
    // equally for each particle. Reordering these lines would change the particles a given random
    // sequence produces.
    p.fAgeStep = lerp(s.fAgeStepMin, s.fAgeStepMax, nextUnit());
    p.fVelocityX = lerp(s.fVelocityMinX, s.fVelocityMaxX, nextUnit());
    p.fVelocityY = lerp(s.fVelocityMinY, s.fVelocityMaxY, nextUnit());
    p.fAngle = lerp(s.fAngleMin, s.fAngleMax, nextUnit());
    p.fAngleSpeed = lerp(s.fAngleSpeedMin, s.fAngleSpeedMax, nextUnit());
    p.fScale = lerp(s.fScaleMin, s.fScaleMax, nextUnit());
    p.fScaleSpeed = lerp(s.fScaleSpeedMin, s.fScaleSpeedMax, nextUnit());
    // One draw for the four channels: the colour moves along one line.
    double c = nextUnit();
    p.fRed = lerp(s.fColorMin[0], s.fColorMax[0], c);
    p.fGreen = lerp(s.fColorMin[1], s.fColorMax[1], c);
    p.fBlue = lerp(s.fColorMin[2], s.fColorMax[2], c);
    p.fAlpha = lerp(s.fColorMin[3], s.fColorMax[3], c);
    place(p);
  }
}

void CEmitter::spawnInRectangle(int32_t nCount, float fInnerWidth, float fInnerHeight, float fOuterWidth,
                                float fOuterHeight) {
  spawn(nCount, [&](CParticle &p) {
    p.fX = bandCoordinate(nextUnit(), fInnerWidth, fOuterWidth);
    p.fY = bandCoordinate(nextUnit(), fInnerHeight, fOuterHeight);
  });
}

void CEmitter::spawnInRing(int32_t nCount, float fInnerRadiusX, float fInnerRadiusY, float fOuterRadiusX,
                           float fOuterRadiusY, float fStartAngle, float fEndAngle) {
  spawn(nCount, [&](CParticle &p) {
    // One angle serves both axes, but each radius has its own draw. Separate statements fix the
    // order of the three draws.
    float t = lerp(fStartAngle, fEndAngle, nextUnit());
    float fRadiusX = lerp(fInnerRadiusX, fOuterRadiusX, nextUnit());
    float fRadiusY = lerp(fInnerRadiusY, fOuterRadiusY, nextUnit());
    p.fX = fRadiusX * std::cos(t);
    p.fY = fRadiusY * std::sin(t);
  });
}

bool CEmitter::step() {
  const CEmitterSettings &s = _settings;
  bool bAnyAlive = false;
  for (int32_t i = 0; i < _nSpawned; i++) {
    CParticle &p = _lpParticles[i];
    if (!p.bAlive) continue;
    // Noted before ageing, so the step in which the last particle dies still returns true and the
    // next one reports the burst dead.
    bAnyAlive = true;
    p.fAge += p.fAgeStep;
    // With an age step of 0.25 a particle moves in three steps and dies in the fourth without
    // moving.
    if (p.fAge >= 1) {
      p.fAge = 1;
      p.bAlive = 0;
      continue;
    }
    // Position uses the velocity from before this step's acceleration: velocity 2 with
    // acceleration 1 moves 2, then 3.
    p.fX += p.fVelocityX;
    p.fY += p.fVelocityY;
    p.fAngle += p.fAngleSpeed;
    p.fScale += p.fScaleSpeed;
    if (p.fScale < 0) p.fScale = 0;
    p.fVelocityX += s.fVelocityAccelX;
    p.fVelocityY += s.fVelocityAccelY;
    p.fScaleSpeed += s.fScaleAccel;
  }
  if (!bAnyAlive || _bRetired) _bDead = 1;
  return !_bDead;
}

float CEmitter::opacityAt(float fAge) const {
  // Without this test the clamp below would turn a NaN into age 0 and return the first key.
  if (!std::isfinite(fAge)) return 0;
  float f = std::min(4.0f, std::max(0.0f, fAge * 4));
  // Age 0.6 gives 2.4, four tenths of the way from key 2 to key 3. At age 1 both indexes are 4,
  // which keeps the read inside the array.
  int32_t i = (int32_t)f, j = std::min(i + 1, 4);
  const float *b = _settings.fBlend;
  return b[i] + (b[j] - b[i]) * (f - (float)i);
}

CEmitterList::CEmitterList() : _fColor{1, 1, 1, 1} {}

CEmitterList::~CEmitterList() { clear(); }

void CEmitterList::add(CEmitter *lpEmitter) {
  if (lpEmitter) _bursts.addToTail(lpEmitter);
}

void CEmitterList::step() {
  for (CEmitter *lpBurst = _bursts.getHead(); lpBurst;) {
    // Fetched before the step, since a dead burst is unlinked and deleted below.
    CEmitter *lpNext = KList<CEmitter>::next(lpBurst);
    if (!lpBurst->step()) {
      _bursts.remove(lpBurst);
      delete lpBurst;
    }
    lpBurst = lpNext;
  }
}

void CEmitterList::clear() {
  while (CEmitter *lpBurst = _bursts.getHead()) {
    _bursts.remove(lpBurst);
    delete lpBurst;
  }
}
