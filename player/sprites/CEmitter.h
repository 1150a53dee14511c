#ifndef CEMITTER_H
#define CEMITTER_H

#include <stdint.h>

#include "core/KList.h"
#include "core/KMatrix.h"
#include "core/KObjectBase.h"

class CBrush;
class KGraphic;

// The particle settings of a brush, in the order of its keys.
struct CEmitterSettings {
  float fBlend[5];  // opacity at ages 0, 0.25, 0.5, 0.75 and 1
  float fAgeStepMin, fAgeStepMax;
  float fVelocityMinX, fVelocityMinY, fVelocityMaxX, fVelocityMaxY;
  float fVelocityAccelX, fVelocityAccelY;
  float fAngleMin, fAngleMax, fAngleSpeedMin, fAngleSpeedMax;  // degrees
  float fScaleMin, fScaleMax, fScaleSpeedMin, fScaleSpeedMax, fScaleAccel;
  float fColorMin[4], fColorMax[4];  // red, green, blue, alpha

  static CEmitterSettings fromBrush(const CBrush &brush);
};

// One particle: fifteen fields of four bytes.
struct CParticle {
  uint8_t bAlive;
  uint8_t nPad[3];
  float fAge;  // 0 to 1
  float fAgeStep;
  float fX, fY;
  float fVelocityX, fVelocityY;
  float fAngle, fAngleSpeed;
  float fScale, fScaleSpeed;
  float fRed, fGreen, fBlue, fAlpha;
};

// One burst of particles with a brush's settings: spawned once, stepped in
// fixed steps until every particle has aged out, drawn as textured quads by
// its emitter element. Every live burst is also in a process-wide registry,
// oldest first, whose cap retires the oldest burst when a new one would pass
// it. Main thread only.
class CEmitter : public KObjectListable {
public:
  // Allocates room for the capacity's particles and registers the burst.
  // Without room the burst stays empty.
  CEmitter(int32_t nCapacity, KGraphic *lpTexture, float fSrcX1, float fSrcY1, float fSrcX2, float fSrcY2,
           int32_t nSrcAlphaOp, int32_t nDstAlphaOp, const CEmitterSettings &settings, float fOriginX,
           float fOriginY);
  // Leaves the registry unless it was retired.
  ~CEmitter() override;
  CEmitter(const CEmitter &) = delete;
  CEmitter &operator=(const CEmitter &) = delete;

  // Append up to count particles, in a band between two centred rectangles
  // or on a ring between two ellipses from the start to the end angle
  // (radians). Each value comes from the engine's random generator, in a
  // fixed order.
  void spawnInRectangle(int32_t nCount, float fInnerWidth, float fInnerHeight, float fOuterWidth,
                        float fOuterHeight);
  void spawnInRing(int32_t nCount, float fInnerRadiusX, float fInnerRadiusY, float fOuterRadiusX,
                   float fOuterRadiusY, float fStartAngle, float fEndAngle);
  // Ages and moves every live particle by one step; false when the burst is
  // dead: no particle was alive, or the registry retired it.
  bool step();
  // The opacity of a particle of this age, between the five keys; ages
  // outside 0..1 take the nearest end's, and a non-finite age none.
  float opacityAt(float fAge) const;

  // The registry: how many bursts live, and the cap (0 or less: none).
  static void setCap(int32_t nCap);
  static int32_t getCap() { return _nRegistryCap; }
  static int32_t getLiveCount() { return _nRegistryCount; }

  int32_t _nCapacity;
  KMatrix _placement;  // the element's local matrix when the burst was added
  float _fOriginX, _fOriginY;
  KGraphic *_lpTexture;  // not owned
  float _fSrcX1, _fSrcY1, _fSrcX2, _fSrcY2;
  int32_t _nSrcAlphaOp, _nDstAlphaOp;
  CEmitterSettings _settings;
  int32_t _nSpawned;
  CParticle *_lpParticles;
  uint8_t _bDead;
  uint8_t _bRetired;
  CEmitter *_lpRegistryNext, *_lpRegistryPrev;

private:
  // Fills the next n particles from the settings; the caller places them.
  template <class Place> void spawn(int32_t nCount, Place place);
  void registerBurst();
  void unregisterBurst();

  static CEmitter *_lpRegistryOldest, *_lpRegistryNewest;
  static int32_t _nRegistryCount;
  static int32_t _nRegistryCap;
};

// The bursts of one emitter element, oldest first, with the colour and
// matrix its drawing fills in. Deleting or clearing the list deletes every
// burst.
class CEmitterList : public KObjectBase {
public:
  CEmitterList();
  ~CEmitterList() override;
  CEmitterList(const CEmitterList &) = delete;
  CEmitterList &operator=(const CEmitterList &) = delete;

  void add(CEmitter *lpEmitter);
  // One step of every burst; the dead ones are deleted.
  void step();
  void clear();
  bool holdsBursts() const { return _bursts.getCount() > 0; }

  KList<CEmitter> _bursts;
  float _fColor[4];
  KMatrix _matrix;
};

#endif
