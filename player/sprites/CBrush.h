#ifndef CBRUSH_H
#define CBRUSH_H

#include <stdint.h>

#include "player/CPlayer.h"

class KIniReader;
class KText;
class KVideo;

#define CBRUSH_SHAPES 10       // collision shapes of each frame
#define CBRUSH_POLYPOINTS 12   // the most points of a polygon shape
#define CBRUSH_SCRIPTS 10
// The most particles of one burst: each burst holds its particles in one
// array, and up to 500 bursts live at once.
#define CBRUSH_MAXPARTICLES 4096
// The most brushes a file lists, a brush file or a scene file's own. In the
// 32-bit game a brush of one frame takes some 3.1 KB with its ten shapes: a
// scene's two lists this full take some 25 MB. Every scene holds its own
// brushes, read from its brush file; they are counted in the scenes' budget
// (CSceneBudget.h, 1 GB of the 2 GB the game can address) with the rest of
// each scene held, shown or only parsed, before they are made. The particle
// bursts of their sprites are not: the burst cap bounds those.
#define CBRUSH_MAXFILEBRUSHES 4096
// The most frames a brush has: ten shapes each within an image's 65,536 entries.
#define CBRUSH_MAXFRAMES 6553
// The most frames a file's brushes have together: room for a few hundred
// animations. In the 32-bit game a frame takes at most some 1.7 KB in its
// ten shapes: a file this full some 28 MB, a scene's two lists 56 MB, within
// the scenes' budget with the rest of the scenes held; 4,096 brushes of
// 6,553 frames each would need 44 GB.
#define CBRUSH_MAXFILEFRAMES 16384

enum {
  CSHAPE_NONE = 0,
  CSHAPE_RECT = 1,
  CSHAPE_CIRCLE = 2,
  CSHAPE_RING = 3,
  CSHAPE_POLYGON = 4,
};

// One collision shape of a brush frame. lpPoints aims at the shape's own
// point pairs.
struct CCollisionShape {
  int32_t nKind;
  uint32_t nId;           // read for frame 1 only
  uint32_t nParentId;     // read for frame 1 only
  int32_t nParentIndex;   // the shape of the same frame with the parent id, -1 none
  float fRectX1, fRectY1, fRectX2, fRectY2;
  float fCircleX, fCircleY, fCircleRadius;
  float fRingX, fRingY;
  float fRingOuterRadius, fRingInnerRadius;
  int32_t nPolyPoints;    // 0 to CBRUSH_POLYPOINTS
  float *lpPoints;
  float fPoints[CBRUSH_POLYPOINTS * 2];
};

// What a sprite looks like: texture or atlas frames, drawing mode, font,
// video, blending, animation, scripts, collision shapes and particles.
class CBrush {
public:
  CBrush();
  ~CBrush();
  CBrush(const CBrush &) = delete;
  CBrush &operator=(const CBrush &) = delete;

  // Frees the shapes and zeroes every field.
  void clear();
  // The frame count a brush section declares, and how many of them are
  // read: none below 0, at most CBRUSH_MAXFRAMES.
  static int32_t declaredFrames(KIniReader *lpIni, const char *lpszSection);
  static int32_t framesRead(int32_t nDeclared);
  // The shapes of frames 0 .. frame count - 1, ten each.
  CCollisionShape *getShape(int32_t nFrame, int32_t nShape) const {
    return lpShapes + (size_t)nFrame * CBRUSH_SHAPES + nShape;
  }

  uint32_t nId;
  char szName[CPLAYER_NAMESIZE];
  char szTexture[CPLAYER_NAMESIZE];
  int32_t nMode;  // 0 plain, 1 stretched, 2 tile, 3 hslide, 4 vslide, 5 stretchedsides, 6 reversetile
  int32_t nFontHeight;
  int32_t nFontBaseline;
  uint8_t bTransparent;
  uint8_t bVideo;
  uint8_t bLoopVideo;
  uint8_t bNoAutoplayVideo;
  int32_t nSrcBlend, nDstBlend;  // eVaxelAlphaOp values
  float fTexSrcX1, fTexSrcY1, fTexSrcX2, fTexSrcY2;
  float fPivotX, fPivotY;
  float fStretchX1, fStretchY1, fStretchX2, fStretchY2;
  float fAnimRate;
  uint32_t nAnimFlags;
  int32_t nFrames;
  CCollisionShape *lpShapes;  // nFrames x CBRUSH_SHAPES
  char szScripts[CBRUSH_SCRIPTS][CPLAYER_NAMESIZE];

  // Particle settings, in the order of the brush file's keys, with the flags
  // between the speed multiplier and the emitter shape.
  int32_t nParticles;
  int32_t nEmitterPeriod;
  float fEmitterSpeedMul;
  uint32_t nFlags;
  int32_t nEmitterShape;
  float fEmitRadius[5];  // clip, min, max, min 2, max 2
  float fBlend[5];
  float fAgeStepMin, fAgeStepMax;
  float fVelocity[6];    // min x, min y, max x, max y, acceleration x, y
  float fAngle[4];       // min, max, speed min, speed max
  float fScale[5];       // min, max, speed min, speed max, acceleration
  float fColorMin[4];    // red, green, blue, alpha
  float fColorMax[4];

  double fVideoStart;    // smallest first-key time of the sprites using the video, -1 before any
  KText *lpText;         // the bitmap font of a font brush
  KVideo *lpVideo;       // from the game's video cache
};

#endif
