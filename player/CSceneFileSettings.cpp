#include "player/CSceneFileSettings.h"

#include <string.h>

#include <algorithm>

#include "player/CScene.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"

#define ARRAY_COUNT(a) (sizeof(a) / sizeof((a)[0]))

namespace {

const int32_t kCounted = -1;  // a number up to the section's count of keys or frames

// A setting's name as the reader writes it: each "%ld" a number from 1 to
// its most.
struct CSettingName {
  const char *lpszFormat;
  int32_t nMost[3] = {};
};

const CSettingName kSceneNames[] = {
    {"width"}, {"height"}, {"flags"}, {"first16bppatlas"}, {"streambackground"}, {"brushes"}, {"defaultmusic"},
    {"script%ld", {CSCENE_SCRIPTS}},
};

const CSettingName kSpriteNames[] = {
    {"brush"}, {"keys"}, {"id"}, {"parent"}, {"name"}, {"clipchildren"}, {"stencil"}, {"xflip"}, {"yflip"},
    {"loopkeys"}, {"wrapanim"}, {"noautoplaykeys"}, {"passthrough"}, {"easekeytimein"}, {"easekeytimeout"},
    {"blendframes"}, {"textkerning"}, {"textvspacing"}, {"flags"}, {"displayhandler"}, {"anchorpathtype"},
    {"texthflowmode"}, {"textvalignmode"}, {"usereventname"}, {"usereventcondition"},
    {"param%ld", {CSPRITE_PARAMS}},
    {"eventaction%ldtype", {CSPRITE_EVENTS}},
    {"eventaction%ldparam", {CSPRITE_EVENTS}},
    {"usereventname%ld", {CSPRITE_USEREVENTS}},
    {"usereventcondition%ld", {CSPRITE_USEREVENTS}},
    {"eventflags%ld", {3}},
    {"script%ld", {CSPRITE_SCRIPTS}},
};

const CSettingName kKeyNames[] = {
    {"key%ldtime", {kCounted}}, {"key%ldanchorx", {kCounted}}, {"key%ldanchory", {kCounted}},
    {"key%ldctrl1x", {kCounted}}, {"key%ldctrl1y", {kCounted}}, {"key%ldctrl2x", {kCounted}},
    {"key%ldctrl2y", {kCounted}}, {"key%ldrectx1", {kCounted}}, {"key%ldrecty1", {kCounted}},
    {"key%ldrectx2", {kCounted}}, {"key%ldrecty2", {kCounted}}, {"key%ldquadoffset%ldx", {kCounted, 4}},
    {"key%ldquadoffset%ldy", {kCounted, 4}}, {"key%ldscalex", {kCounted}}, {"key%ldscaley", {kCounted}},
    {"key%ldshearx", {kCounted}}, {"key%ldsheary", {kCounted}}, {"key%ldangle", {kCounted}},
    {"key%ldemitparticles", {kCounted}}, {"key%ldclickable", {kCounted}}, {"key%ldminbrushframe", {kCounted}},
    {"key%ldmaxbrushframe", {kCounted}}, {"key%ldstartbrushframe", {kCounted}},
    {"key%ldbrushanimrate", {kCounted}}, {"key%ldflags", {kCounted}}, {"key%ldbrushanimmode", {kCounted}},
    {"key%ldcolor", {kCounted}}, {"key%ldlightness", {kCounted}}, {"key%ldactiontype", {kCounted}},
    {"key%ldactionparam", {kCounted}}, {"key%ldaction2type", {kCounted}}, {"key%ldaction2param", {kCounted}},
};

const CSettingName kAtlasNames[] = {
    {"atlas%ldindex", {kCounted}}, {"atlas%ldsrcx1", {kCounted}}, {"atlas%ldsrcy1", {kCounted}},
    {"atlas%ldsrcx2", {kCounted}}, {"atlas%ldsrcy2", {kCounted}}, {"atlas%ldoffsx", {kCounted}},
    {"atlas%ldoffsy", {kCounted}},
};

const CSettingName kBrushNames[] = {
    {"id"}, {"frames"}, {"name"}, {"texture"}, {"mode"}, {"fontheight"}, {"fontbaseline"}, {"transparent"},
    {"video"}, {"loopvideo"}, {"noautoplayvideo"}, {"srcalphaop"}, {"dstalphaop"}, {"texsrcx1"}, {"texsrcy1"},
    {"texsrcx2"}, {"texsrcy2"}, {"texpivotx"}, {"texpivoty"}, {"stretchx1"}, {"stretchy1"}, {"stretchx2"},
    {"stretchy2"}, {"animrate"}, {"animflags"}, {"flags"},
    {"particles"}, {"particleemitterperiod"}, {"particleemitterspeedmul"}, {"particleemittershape"},
    {"particleemitclipradius"}, {"particleemitminradius"}, {"particleemitmaxradius"}, {"particleemitminradius2"},
    {"particleemitmaxradius2"}, {"blend0"}, {"blend1"}, {"blend2"}, {"blend3"}, {"blend4"}, {"agestepmin"},
    {"agestepmax"}, {"velocityminx"}, {"velocityminy"}, {"velocitymaxx"}, {"velocitymaxy"}, {"velocityaccelx"},
    {"velocityaccely"}, {"anglemin"}, {"anglemax"}, {"anglespeedmin"}, {"anglespeedmax"}, {"scalemin"},
    {"scalemax"}, {"scalespeedmin"}, {"scalespeedmax"}, {"scaleaccel"}, {"colorminred"}, {"colormingreen"},
    {"colorminblue"}, {"colorminalpha"}, {"colormaxred"}, {"colormaxgreen"}, {"colormaxblue"}, {"colormaxalpha"},
    {"script%ld", {CBRUSH_SCRIPTS}},
    {"col%ldid", {CBRUSH_SHAPES}},
    {"col%ldparent", {CBRUSH_SHAPES}},
};

const CSettingName kFrameNames[] = {
    {"frame%ldcollision%ld", {kCounted, CBRUSH_SHAPES}},
    {"frame%ldcol%ldrectx1", {kCounted, CBRUSH_SHAPES}},
    {"frame%ldcol%ldrecty1", {kCounted, CBRUSH_SHAPES}},
    {"frame%ldcol%ldrectx2", {kCounted, CBRUSH_SHAPES}},
    {"frame%ldcol%ldrecty2", {kCounted, CBRUSH_SHAPES}},
    {"frame%ldcol%ldcirclex", {kCounted, CBRUSH_SHAPES}},
    {"frame%ldcol%ldcircley", {kCounted, CBRUSH_SHAPES}},
    {"frame%ldcol%ldcircleradius", {kCounted, CBRUSH_SHAPES}},
    {"frame%ldcol%ldringx", {kCounted, CBRUSH_SHAPES}},
    {"frame%ldcol%ldringy", {kCounted, CBRUSH_SHAPES}},
    {"frame%ldcol%ldringouterradius", {kCounted, CBRUSH_SHAPES}},
    {"frame%ldcol%ldringinnerradius", {kCounted, CBRUSH_SHAPES}},
    {"frame%ldcol%ldpolypoints", {kCounted, CBRUSH_SHAPES}},
    {"frame%ldcol%ldpolyx%ld", {kCounted, CBRUSH_SHAPES, CBRUSH_POLYPOINTS}},
    {"frame%ldcol%ldpolyy%ld", {kCounted, CBRUSH_SHAPES, CBRUSH_POLYPOINTS}},
};

// Whether the key is the name's format with numbers from 1 to their most as
// "%ld" writes them.
bool isNamed(const char *lpszKey, const CSettingName &name, int32_t nCounted) {
  const char *p = lpszKey;
  int nNumber = 0;
  for (const char *f = name.lpszFormat; *f; f++) {
    if (strncmp(f, "%ld", 3) != 0) {
      if (*p++ != *f) return false;
      continue;
    }
    int32_t nMost = name.nMost[nNumber++];
    if (nMost == kCounted) nMost = nCounted;
    if (*p < '1' || *p > '9') return false;
    int64_t n = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
      n = n * 10 + (*p - '0');
      if (n > nMost) return false;
    }
    f += 2;
  }
  return *p == 0;
}

template <size_t N>
bool isAnyOf(const char *lpszKey, const CSettingName (&names)[N], int32_t nCounted = 0) {
  return std::any_of(names, names + N, [&](const CSettingName &name) { return isNamed(lpszKey, name, nCounted); });
}

// Whether the key starts with the prefix and a digit.
bool isNumbered(const char *lpszKey, const char *lpszPrefix) {
  size_t nPrefix = strlen(lpszPrefix);
  return strncmp(lpszKey, lpszPrefix, nPrefix) == 0 && lpszKey[nPrefix] >= '0' && lpszKey[nPrefix] <= '9';
}

// How many settings the names stand for, with nCounted for the counted numbers.
template <size_t N>
int64_t countNames(const CSettingName (&names)[N], int64_t nCounted = 0) {
  int64_t nTotal = 0;
  for (const CSettingName &name : names) {
    int64_t nSettings = 1;
    const char *f = name.lpszFormat;
    for (int i = 0; (f = strstr(f, "%ld")) != nullptr; i++, f += 3)
      nSettings *= name.nMost[i] == kCounted ? nCounted : name.nMost[i];
    nTotal += nSettings;
  }
  return nTotal;
}

int64_t brushFileSettings() {
  return CBRUSH_MAXFILEBRUSHES * countNames(kBrushNames) + countNames(kFrameNames, CBRUSH_MAXFILEFRAMES);
}

}  // namespace

bool CSceneFileSettings::isSceneSetting(const char *lpszKey) { return isAnyOf(lpszKey, kSceneNames); }

bool CSceneFileSettings::isSpriteSetting(const char *lpszKey, int32_t nKeys, int32_t nFrames) {
  if (isNumbered(lpszKey, "key")) return isAnyOf(lpszKey, kKeyNames, nKeys);
  if (isNumbered(lpszKey, "atlas")) return isAnyOf(lpszKey, kAtlasNames, nFrames);
  return isAnyOf(lpszKey, kSpriteNames);
}

bool CSceneFileSettings::isBrushSetting(const char *lpszKey, int32_t nFrames) {
  if (isNumbered(lpszKey, "frame")) return isAnyOf(lpszKey, kFrameNames, nFrames);
  return isAnyOf(lpszKey, kBrushNames);
}

int32_t CSceneFileSettings::mostSceneFileSettings() {
  int64_t nMost = countNames(kSceneNames) + CSCENE_MAXSPRITES * countNames(kSpriteNames) +
                  countNames(kKeyNames, CSCENE_MAXKEYS) + countNames(kAtlasNames, CSCENE_MAXSPRITEFRAMES) +
                  brushFileSettings();
  return (int32_t)std::min(nMost, (int64_t)INT32_MAX);
}

int32_t CSceneFileSettings::mostBrushFileSettings() {
  return (int32_t)std::min(brushFileSettings(), (int64_t)INT32_MAX);
}
