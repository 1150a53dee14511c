// Brush sections of brush files and scene files.
#include <stdio.h>
#include <string.h>

#include "core/KIniReader.h"
#include "core/KQEL.h"
#include "player/CPlayer.h"
#include "player/CSceneFileKeys.h"
#include "player/sprites/CBrush.h"
#include "ui/KUIImage.h"

// Fills a CBrush from the "brush<N>" section of an ini file. parseBrush takes the id and the frame
// count from the section and hands both to readBrush, which clears the brush, allocates its
// collision shapes and then reads settings, shapes and particles into it. That order matters: the
// frame count decides whether an animation rate is read, and the mode decides what a shape
// defaults to. Most values go through tables that pair a key name with a type, a default and the
// address of the field to fill.
#define ARRAY_COUNT(a) (sizeof(a) / sizeof((a)[0]))

// Ties the two limits together at build time, so changing one without the other stops the build.
// The division rounds down, so frames times shapes cannot exceed the image's entries.
static_assert(CBRUSH_MAXFRAMES == K_UIIMAGE_MAXENTRIES / CBRUSH_SHAPES, "a brush's frames fit an image");

// Mode 0 has no word here; it is the fallback readBrushSettings passes.
static const CFileWord kModeWords[] = {
    {"tile", 2}, {"stretched", 1}, {"hslide", 3}, {"vslide", 4}, {"stretchedsides", 5}, {"reversetile", 6},
};

static const CFileWord kBlendWords[] = {
    {"zero", 0}, {"one", 1}, {"dst_color", 2}, {"one_minus_dst_color", 3}, {"src_alpha", 4},
    {"one_minus_src_alpha", 5}, {"dst_alpha", 6}, {"one_minus_dst_alpha", 7}, {"src_alpha_saturate", 8},
    {"src_color", 9}, {"one_minus_src_color", 10},
};

// "disabled" lets a file switch off the rectangle that some modes give a shape by default.
static const CFileWord kShapeWords[] = {
    {"rect", CSHAPE_RECT}, {"circle", CSHAPE_CIRCLE}, {"ring", CSHAPE_RING}, {"poly", CSHAPE_POLYGON},
    {"disabled", CSHAPE_NONE},
};

// Puts a shape in its state before any key is read. The zeroing has to come first, since the
// fields below need values other than zero.
static void resetShape(CCollisionShape *lpShape) {
  memset(lpShape, 0, sizeof(*lpShape));
  // -1 stands for no parent, because 0 is the index of the first shape.
  lpShape->nParentIndex = -1;
  // These negative sizes are the same defaults the key table in readFrameShapes uses.
  lpShape->fRectX2 = lpShape->fRectY2 = -1;
  lpShape->fCircleRadius = -1;
  lpShape->fRingOuterRadius = -2;
  lpShape->fRingInnerRadius = -1;
  // Points into the shape itself, so a bytewise copy of a shape would still refer to the points of
  // its source.
  lpShape->lpPoints = lpShape->fPoints;
}

// The ten shapes of one frame (f counted from 1).
static void readFrameShapes(KIniReader *lpIni, const char *lpszSection, CBrush *lpBrush, int32_t f) {
  // Modes that fill their rectangle collide on it unless told otherwise.
  int32_t nDefaultKind = (lpBrush->nMode == 1 || lpBrush->nMode == 2 || lpBrush->nMode == 5 || lpBrush->nMode == 6)
                             ? CSHAPE_RECT
                             : CSHAPE_NONE;
  char szKey[CPLAYER_NAMESIZE];
  // Key names count shapes from 1, getShape from 0.
  for (int32_t c = 1; c <= CBRUSH_SHAPES; c++) {
    CCollisionShape *lpShape = lpBrush->getShape(f - 1, c - 1);
    // Later frames keep the zero ids that resetShape left, and a zero parent id makes the link
    // pass below skip them.
    if (f == 1) {
      snprintf(szKey, sizeof(szKey), "col%ldid", (long)c);
      lpShape->nId = readFileHex(lpIni, lpszSection, szKey);
      snprintf(szKey, sizeof(szKey), "col%ldparent", (long)c);
      lpShape->nParentId = readFileHex(lpIni, lpszSection, szKey);
    }
    snprintf(szKey, sizeof(szKey), "frame%ldcollision%ld", (long)f, (long)c);
    // With no word of its own, a shape of a "tile" brush (mode 2) becomes a rectangle and one of
    // an "hslide" brush (mode 3) becomes none.
    lpShape->nKind = readFileWord(lpIni, lpszSection, szKey, kShapeWords, ARRAY_COUNT(kShapeWords), nDefaultKind,
                                  nDefaultKind);
    // Built anew for each shape because the rows hold addresses inside it. The two slots take f
    // and c in that order: frame 2, shape 3 reads "frame2col3rectx1".
    const CFileKey keys[] = {
        {"frame%ldcol%ldrectx1", CKEY_FLOAT, 0, &lpShape->fRectX1},
        {"frame%ldcol%ldrecty1", CKEY_FLOAT, 0, &lpShape->fRectY1},
        {"frame%ldcol%ldrectx2", CKEY_FLOAT, -1, &lpShape->fRectX2},
        {"frame%ldcol%ldrecty2", CKEY_FLOAT, -1, &lpShape->fRectY2},
        {"frame%ldcol%ldcirclex", CKEY_FLOAT, 0, &lpShape->fCircleX},
        {"frame%ldcol%ldcircley", CKEY_FLOAT, 0, &lpShape->fCircleY},
        {"frame%ldcol%ldcircleradius", CKEY_FLOAT, -1, &lpShape->fCircleRadius},
        {"frame%ldcol%ldringx", CKEY_FLOAT, 0, &lpShape->fRingX},
        {"frame%ldcol%ldringy", CKEY_FLOAT, 0, &lpShape->fRingY},
        {"frame%ldcol%ldringouterradius", CKEY_FLOAT, -2, &lpShape->fRingOuterRadius},
        {"frame%ldcol%ldringinnerradius", CKEY_FLOAT, -1, &lpShape->fRingInnerRadius},
        {"frame%ldcol%ldpolypoints", CKEY_INT, 0, &lpShape->nPolyPoints},
    };
    readFileKeys(lpIni, lpszSection, keys, ARRAY_COUNT(keys), f, c);
    // The count comes from the file, so it is held to 0..CBRUSH_POLYPOINTS, the number of points
    // the loop below fills.
    if (lpShape->nPolyPoints < 0) lpShape->nPolyPoints = 0;
    if (lpShape->nPolyPoints > CBRUSH_POLYPOINTS) lpShape->nPolyPoints = CBRUSH_POLYPOINTS;
    // Every point slot is read, whatever the count says. The coordinates alternate x and y: point
    // 3 lands in fPoints[4] and fPoints[5].
    for (int32_t p = 1; p <= CBRUSH_POLYPOINTS; p++) {
      const CFileKey point[] = {
          {"frame%ldcol%ldpolyx%ld", CKEY_FLOAT, 0, &lpShape->fPoints[(p - 1) * 2]},
          {"frame%ldcol%ldpolyy%ld", CKEY_FLOAT, 0, &lpShape->fPoints[(p - 1) * 2 + 1]},
      };
      readFileKeys(lpIni, lpszSection, point, ARRAY_COUNT(point), f, c, p);
    }
  }

  // Parents are named by id; ids are read for frame 1 only, so links stay there.
  for (int32_t c = 0; c < CBRUSH_SHAPES; c++) {
    // A second pass, since a parent may come after its child and its id must have been read by
    // then.
    CCollisionShape *lpShape = lpBrush->getShape(f - 1, c);
    if (lpShape->nKind == CSHAPE_NONE || lpShape->nParentId == 0) continue;
    for (int32_t o = 0; o < CBRUSH_SHAPES; o++) {
      // A shape is never its own parent, and the first match wins when ids repeat. Without a match
      // nParentIndex stays -1.
      if (o != c && lpBrush->getShape(f - 1, o)->nId == lpShape->nParentId) {
        lpShape->nParentIndex = o;
        break;
      }
    }
  }
}

// Several fields share an array, so the slot is part of the meaning: fVelocity holds min x, min y,
// max x, max y, then the acceleration x and y. The keys are read even for a brush without
// particles.
static void readParticleKeys(KIniReader *lpIni, const char *lpszSection, CBrush *lpBrush) {
  const CFileKey keys[] = {
      {"particles", CKEY_INT, 0, &lpBrush->nParticles},
      {"particleemitterperiod", CKEY_INT, 50, &lpBrush->nEmitterPeriod},
      {"particleemitterspeedmul", CKEY_FLOAT, 1, &lpBrush->fEmitterSpeedMul},
      {"particleemittershape", CKEY_INT, 0, &lpBrush->nEmitterShape},
      {"particleemitclipradius", CKEY_FLOAT, 0, &lpBrush->fEmitRadius[0]},
      {"particleemitminradius", CKEY_FLOAT, 0, &lpBrush->fEmitRadius[1]},
      {"particleemitmaxradius", CKEY_FLOAT, 0, &lpBrush->fEmitRadius[2]},
      {"particleemitminradius2", CKEY_FLOAT, 0, &lpBrush->fEmitRadius[3]},
      {"particleemitmaxradius2", CKEY_FLOAT, 30, &lpBrush->fEmitRadius[4]},
      {"blend0", CKEY_FLOAT, 0, &lpBrush->fBlend[0]},
      {"blend1", CKEY_FLOAT, 0, &lpBrush->fBlend[1]},
      {"blend2", CKEY_FLOAT, 0, &lpBrush->fBlend[2]},
      {"blend3", CKEY_FLOAT, 0, &lpBrush->fBlend[3]},
      {"blend4", CKEY_FLOAT, 0, &lpBrush->fBlend[4]},
      {"agestepmin", CKEY_FLOAT, 0, &lpBrush->fAgeStepMin},
      {"agestepmax", CKEY_FLOAT, 0, &lpBrush->fAgeStepMax},
      {"velocityminx", CKEY_FLOAT, 0, &lpBrush->fVelocity[0]},
      {"velocityminy", CKEY_FLOAT, 0, &lpBrush->fVelocity[1]},
      {"velocitymaxx", CKEY_FLOAT, 0, &lpBrush->fVelocity[2]},
      {"velocitymaxy", CKEY_FLOAT, 0, &lpBrush->fVelocity[3]},
      {"velocityaccelx", CKEY_FLOAT, 0, &lpBrush->fVelocity[4]},
      {"velocityaccely", CKEY_FLOAT, 0, &lpBrush->fVelocity[5]},
      {"anglemin", CKEY_FLOAT, 0, &lpBrush->fAngle[0]},
      {"anglemax", CKEY_FLOAT, 0, &lpBrush->fAngle[1]},
      {"anglespeedmin", CKEY_FLOAT, 0, &lpBrush->fAngle[2]},
      {"anglespeedmax", CKEY_FLOAT, 0, &lpBrush->fAngle[3]},
      {"scalemin", CKEY_FLOAT, 0, &lpBrush->fScale[0]},
      {"scalemax", CKEY_FLOAT, 0, &lpBrush->fScale[1]},
      {"scalespeedmin", CKEY_FLOAT, 0, &lpBrush->fScale[2]},
      {"scalespeedmax", CKEY_FLOAT, 0, &lpBrush->fScale[3]},
      {"scaleaccel", CKEY_FLOAT, 0, &lpBrush->fScale[4]},
      {"colorminred", CKEY_FLOAT, 0, &lpBrush->fColorMin[0]},
      {"colormingreen", CKEY_FLOAT, 0, &lpBrush->fColorMin[1]},
      {"colorminblue", CKEY_FLOAT, 0, &lpBrush->fColorMin[2]},
      {"colorminalpha", CKEY_FLOAT, 0, &lpBrush->fColorMin[3]},
      {"colormaxred", CKEY_FLOAT, 0, &lpBrush->fColorMax[0]},
      {"colormaxgreen", CKEY_FLOAT, 0, &lpBrush->fColorMax[1]},
      {"colormaxblue", CKEY_FLOAT, 0, &lpBrush->fColorMax[2]},
      {"colormaxalpha", CKEY_FLOAT, 0, &lpBrush->fColorMax[3]},
  };
  readFileKeys(lpIni, lpszSection, keys, ARRAY_COUNT(keys));
}

// The brush's own keys, everything but its frames' shapes and its particles.
static void readBrushSettings(KIniReader *lpIni, const char *lpszSection, CBrush *lpBrush) {
  // The stretch edges default to -1 rather than 0, which keeps an edge that was not given apart
  // from one set at 0.
  const CFileKey keys[] = {
      {"name", CKEY_TEXT, 0, lpBrush->szName},
      {"texture", CKEY_TEXT, 0, lpBrush->szTexture},
      {"fontheight", CKEY_INT, 0, &lpBrush->nFontHeight},
      {"transparent", CKEY_BOOL, 0, &lpBrush->bTransparent},
      {"video", CKEY_BOOL, 0, &lpBrush->bVideo},
      {"loopvideo", CKEY_BOOL, 1, &lpBrush->bLoopVideo},
      {"noautoplayvideo", CKEY_BOOL, 0, &lpBrush->bNoAutoplayVideo},
      {"texsrcx1", CKEY_INT_AS_FLOAT, 0, &lpBrush->fTexSrcX1},
      {"texsrcy1", CKEY_INT_AS_FLOAT, 0, &lpBrush->fTexSrcY1},
      {"texsrcx2", CKEY_INT_AS_FLOAT, 0, &lpBrush->fTexSrcX2},
      {"texsrcy2", CKEY_INT_AS_FLOAT, 0, &lpBrush->fTexSrcY2},
      {"texpivotx", CKEY_FLOAT, 0, &lpBrush->fPivotX},
      {"texpivoty", CKEY_FLOAT, 0, &lpBrush->fPivotY},
      {"stretchx1", CKEY_INT_AS_FLOAT, -1, &lpBrush->fStretchX1},
      {"stretchy1", CKEY_INT_AS_FLOAT, -1, &lpBrush->fStretchY1},
      {"stretchx2", CKEY_INT_AS_FLOAT, -1, &lpBrush->fStretchX2},
      {"stretchy2", CKEY_INT_AS_FLOAT, -1, &lpBrush->fStretchY2},
      {"animflags", CKEY_HEX, 0, &lpBrush->nAnimFlags},
  };
  readFileKeys(lpIni, lpszSection, keys, ARRAY_COUNT(keys));
  lpBrush->nMode = readFileWord(lpIni, lpszSection, "mode", kModeWords, ARRAY_COUNT(kModeWords), 0, 0);
  // Must precede the baseline, which takes the height as its default: a height of 24 without
  // "fontbaseline" gives a baseline of 24, and a negative height gives 0.
  if (lpBrush->nFontHeight < 0) lpBrush->nFontHeight = 0;
  lpBrush->nFontBaseline = lpIni->getIntValue(lpszSection, "fontbaseline", lpBrush->nFontHeight);
  // The defaults 4 and 5 are src_alpha and one_minus_src_alpha, the usual alpha blend.
  lpBrush->nSrcBlend = readFileWord(lpIni, lpszSection, "srcalphaop", kBlendWords, ARRAY_COUNT(kBlendWords), 4, 4);
  lpBrush->nDstBlend = readFileWord(lpIni, lpszSection, "dstalphaop", kBlendWords, ARRAY_COUNT(kBlendWords), 5, 5);
  // Relies on readBrush having set nFrames already; a brush without frames keeps the rate clear()
  // left.
  if (lpBrush->nFrames != 0) lpBrush->fAnimRate = readFileFloat(lpIni, lpszSection, "animrate", 0);
  CPlayer::readScriptNames(lpIni, lpszSection, lpBrush->szScripts, CBRUSH_SCRIPTS);
}

// Returns false for an id of 0 and leaves the brush untouched, as nothing is cleared before that
// test.
bool CPlayer::parseBrush(KIniReader *lpIni, int32_t nBrush, CBrush *lpBrush) {
  char szSection[CPLAYER_NAMESIZE];
  snprintf(szSection, sizeof(szSection), "brush%ld", (long)nBrush);
  uint32_t nId = readFileHex(lpIni, szSection, "id");
  if (nId == 0) return false;
  readBrush(lpIni, nBrush, nId, CBrush::framesRead(CBrush::declaredFrames(lpIni, szSection)), lpBrush);
  return true;
}

// Replaces whatever the brush held. nFrames is used as given, so the caller has to limit it first,
// as parseBrush does through framesRead; the declared count is read again only to log a
// difference.
void CPlayer::readBrush(KIniReader *lpIni, int32_t nBrush, uint32_t nId, int32_t nFrames, CBrush *lpBrush) {
  char szSection[CPLAYER_NAMESIZE];
  snprintf(szSection, sizeof(szSection), "brush%ld", (long)nBrush);
  int32_t nDeclared = CBrush::declaredFrames(lpIni, szSection);
  if (nFrames != nDeclared)
    KQEL::logMessage("Game: brush %08lx has %ld frames, reading %ld", (unsigned long)nId, (long)nDeclared,
                     (long)nFrames);
  // Comes before any field is set, or the id and frame count would be lost.
  lpBrush->clear();
  lpBrush->nId = nId;
  lpBrush->nFrames = nFrames;
  if (nFrames > 0) {
    // One flat block for all frames; with none, no block is allocated and the frame loop below
    // does not run.
    lpBrush->lpShapes = new CCollisionShape[(size_t)nFrames * CBRUSH_SHAPES];
    for (int32_t i = 0; i < nFrames * CBRUSH_SHAPES; i++) resetShape(&lpBrush->lpShapes[i]);
  }
  // Goes before the shapes, whose default kind depends on nMode.
  readBrushSettings(lpIni, szSection, lpBrush);
  for (int32_t f = 1; f <= nFrames; f++) readFrameShapes(lpIni, szSection, lpBrush, f);

  lpBrush->nFlags = readFileHex(lpIni, szSection, "flags");
  readParticleKeys(lpIni, szSection, lpBrush);
  if (lpBrush->nParticles > CBRUSH_MAXPARTICLES) {
    KQEL::logMessage("Game: brush %08lx has %ld particles, reading %ld", (unsigned long)nId, (long)lpBrush->nParticles,
                     (long)CBRUSH_MAXPARTICLES);
    lpBrush->nParticles = CBRUSH_MAXPARTICLES;
  }

  // None of these comes from the file: a brush just read has no text or video object attached.
  lpBrush->fVideoStart = -1;
  lpBrush->lpText = nullptr;
  lpBrush->lpVideo = nullptr;
}

// Reads "script1", "script2" and so on up to the first missing key, so a gap ends the list: with
// only script1 and script3 given, script3 is not read. Slots after the gap are not written, so the
// caller should have emptied them beforehand.
void CPlayer::readScriptNames(KIniReader *lpIni, const char *lpszSection, char (*lpszNames)[CPLAYER_NAMESIZE],
                              int32_t nNames) {
  char szKey[CPLAYER_NAMESIZE];
  for (int32_t i = 0; i < nNames; i++) {
    snprintf(szKey, sizeof(szKey), "script%ld", (long)(i + 1));
    if (!lpIni->getString(lpszSection, szKey, lpszNames[i], CPLAYER_NAMESIZE)) {
      // Marks the end of the list with an empty name, whatever the failed read left in the buffer.
      lpszNames[i][0] = 0;
      break;
    }
  }
}
