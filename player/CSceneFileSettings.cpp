#include "player/CSceneFileSettings.h"

#include <string.h>

#include <algorithm>

#include "core/KIniReader.h"
#include "player/CPlayerLimits.h"
#include "player/CScene.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"

namespace {

// The longest value a setting needs: a text as many bytes as its reader
// copies; a number or a word of a fixed list 20, all it can say (the
// longest word, "one_minus_dst_color", takes 19, the longest number, a
// float as "-1.17549435e-38", 15). A file may still write some longer,
// padded with zeros or spaces: only their sum is bounded.
const int32_t kShortValue = 20;
const int32_t kNameValue = CPLAYER_NAMESIZE - 1;
const int32_t kParamValue = CPLAYER_PARAMSIZE - 1;
const int32_t kPathValue = CPLAYER_PATHSIZE - 1;

// A setting's name as the reader writes it: each "%ld" a number from 1 to
// its most; and the longest value the reader uses.
struct CSettingName {
  const char *lpszFormat;
  int32_t nMost[3] = {};
  int32_t nLongest = kShortValue;
};

const CSettingName kSceneNames[] = {
    {"width"}, {"height"}, {"flags"}, {"first16bppatlas"}, {"streambackground"}, {"brushes", {}, kNameValue},
    {"defaultmusic", {}, kPathValue},
    {"script%ld", {CSCENE_SCRIPTS}, kNameValue},
};

const CSettingName kSpriteNames[] = {
    {"brush"}, {"keys"}, {"id"}, {"parent"}, {"name", {}, kNameValue}, {"clipchildren"}, {"stencil"}, {"xflip"},
    {"yflip"}, {"loopkeys"}, {"wrapanim"}, {"noautoplaykeys"}, {"passthrough"}, {"easekeytimein"},
    {"easekeytimeout"}, {"blendframes"}, {"textkerning"}, {"textvspacing"}, {"flags"},
    {"displayhandler", {}, kNameValue}, {"anchorpathtype"}, {"texthflowmode"}, {"textvalignmode"},
    {"usereventname", {}, kParamValue}, {"usereventcondition", {}, kParamValue},
    {"param%ld", {CSPRITE_PARAMS}, kNameValue},
    {"eventaction%ldtype", {CSPRITE_EVENTS}},
    {"eventaction%ldparam", {CSPRITE_EVENTS}, kParamValue},
    {"usereventname%ld", {CSPRITE_USEREVENTS}, kParamValue},
    {"usereventcondition%ld", {CSPRITE_USEREVENTS}, kParamValue},
    {"eventflags%ld", {3}},
    {"script%ld", {CSPRITE_SCRIPTS}, kNameValue},
};

// What follows "key<k>" (k from 1 to the sprite's keys read).
const CSettingName kKeyNames[] = {
    {"time"}, {"anchorx"}, {"anchory"}, {"ctrl1x"}, {"ctrl1y"}, {"ctrl2x"}, {"ctrl2y"}, {"rectx1"}, {"recty1"},
    {"rectx2"}, {"recty2"}, {"scalex"}, {"scaley"}, {"shearx"}, {"sheary"}, {"angle"}, {"emitparticles"},
    {"clickable"}, {"minbrushframe"}, {"maxbrushframe"}, {"startbrushframe"}, {"brushanimrate"}, {"flags"},
    {"brushanimmode"}, {"color"}, {"lightness"}, {"actiontype"}, {"actionparam", {}, kParamValue},
    {"action2type"}, {"action2param", {}, kParamValue},
    {"quadoffset%ldx", {4}},
    {"quadoffset%ldy", {4}},
};

// What follows "atlas<f>" (f from 1 to the frames of the sprite's brush).
const CSettingName kAtlasNames[] = {
    {"index"}, {"srcx1"}, {"srcy1"}, {"srcx2"}, {"srcy2"}, {"offsx"}, {"offsy"},
};

const CSettingName kBrushNames[] = {
    {"id"}, {"frames"}, {"name", {}, kNameValue}, {"texture", {}, kNameValue}, {"mode"}, {"fontheight"},
    {"fontbaseline"}, {"transparent"}, {"video"}, {"loopvideo"}, {"noautoplayvideo"}, {"srcalphaop"},
    {"dstalphaop"}, {"texsrcx1"}, {"texsrcy1"}, {"texsrcx2"}, {"texsrcy2"}, {"texpivotx"}, {"texpivoty"},
    {"stretchx1"}, {"stretchy1"}, {"stretchx2"}, {"stretchy2"}, {"animrate"}, {"animflags"}, {"flags"},
    {"particles"}, {"particleemitterperiod"}, {"particleemitterspeedmul"}, {"particleemittershape"},
    {"particleemitclipradius"}, {"particleemitminradius"}, {"particleemitmaxradius"}, {"particleemitminradius2"},
    {"particleemitmaxradius2"}, {"blend0"}, {"blend1"}, {"blend2"}, {"blend3"}, {"blend4"}, {"agestepmin"},
    {"agestepmax"}, {"velocityminx"}, {"velocityminy"}, {"velocitymaxx"}, {"velocitymaxy"}, {"velocityaccelx"},
    {"velocityaccely"}, {"anglemin"}, {"anglemax"}, {"anglespeedmin"}, {"anglespeedmax"}, {"scalemin"},
    {"scalemax"}, {"scalespeedmin"}, {"scalespeedmax"}, {"scaleaccel"}, {"colorminred"}, {"colormingreen"},
    {"colorminblue"}, {"colorminalpha"}, {"colormaxred"}, {"colormaxgreen"}, {"colormaxblue"}, {"colormaxalpha"},
    {"script%ld", {CBRUSH_SCRIPTS}, kNameValue},
    {"col%ldid", {CBRUSH_SHAPES}},
    {"col%ldparent", {CBRUSH_SHAPES}},
};

// What follows "frame<f>" (f from 1 to the brush's frames).
const CSettingName kFrameNames[] = {
    {"collision%ld", {CBRUSH_SHAPES}},
    {"col%ldrectx1", {CBRUSH_SHAPES}},
    {"col%ldrecty1", {CBRUSH_SHAPES}},
    {"col%ldrectx2", {CBRUSH_SHAPES}},
    {"col%ldrecty2", {CBRUSH_SHAPES}},
    {"col%ldcirclex", {CBRUSH_SHAPES}},
    {"col%ldcircley", {CBRUSH_SHAPES}},
    {"col%ldcircleradius", {CBRUSH_SHAPES}},
    {"col%ldringx", {CBRUSH_SHAPES}},
    {"col%ldringy", {CBRUSH_SHAPES}},
    {"col%ldringouterradius", {CBRUSH_SHAPES}},
    {"col%ldringinnerradius", {CBRUSH_SHAPES}},
    {"col%ldpolypoints", {CBRUSH_SHAPES}},
    {"col%ldpolyx%ld", {CBRUSH_SHAPES, CBRUSH_POLYPOINTS}},
    {"col%ldpolyy%ld", {CBRUSH_SHAPES, CBRUSH_POLYPOINTS}},
};

// Whether the text starts with a number as "%ld" writes it, from 1 to
// nMost; what follows it goes to lpEnd.
bool isNumber(const char *lpszText, int64_t nMost, const char **lpEnd) {
  const char *p = lpszText;
  if (*p < '1' || *p > '9') return false;
  int64_t n = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    n = n * 10 + (*p - '0');
    if (n > nMost) return false;
  }
  *lpEnd = p;
  return true;
}

// Whether the key is the name's format with its numbers in range.
bool isNamed(const char *lpszKey, const CSettingName &name) {
  const char *p = lpszKey;
  int nNumber = 0;
  for (const char *f = name.lpszFormat; *f; f++) {
    if (strncmp(f, "%ld", 3) == 0) {
      if (!isNumber(p, name.nMost[nNumber++], &p)) return false;
      f += 2;
    } else if (*p++ != *f) {
      return false;
    }
  }
  return *p == 0;
}

template <size_t N>
bool isAnyOf(const char *lpszKey, const CSettingName (&names)[N]) {
  return std::any_of(names, names + N, [&](const CSettingName &name) { return isNamed(lpszKey, name); });
}

// Whether the key is the prefix, a number from 1 to nCount and one of the names.
template <size_t N>
bool isCountedName(const char *lpszKey, const char *lpszPrefix, int32_t nCount, const CSettingName (&names)[N]) {
  size_t nPrefix = strlen(lpszPrefix);
  if (strncmp(lpszKey, lpszPrefix, nPrefix) != 0) return false;
  const char *p = lpszKey + nPrefix;
  return isNumber(p, nCount, &p) && isAnyOf(p, names);
}

// How many settings the name stands for.
int64_t settingsOf(const CSettingName &name) {
  int64_t nSettings = 1;
  const char *f = name.lpszFormat;
  for (int i = 0; (f = strstr(f, "%ld")) != nullptr; i++, f += 3) nSettings *= name.nMost[i];
  return nSettings;
}

// The bytes their entries take in a binary file, each value at its longest.
int64_t bytesOf(const CSettingName &name) {
  return settingsOf(name) * (K_INI_BINARY_ENTRYHEADER + std::min(name.nLongest, K_INI_MAXTEXT - 1));
}

typedef int64_t (*Measure)(const CSettingName &name);

template <size_t N>
int64_t sumOf(const CSettingName (&names)[N], Measure measure) {
  int64_t nTotal = 0;
  for (const CSettingName &name : names) nTotal += measure(name);
  return nTotal;
}

// The measure of a brush file, or a scene file, at every limit.
int64_t brushFileSum(Measure measure) {
  return CBRUSH_MAXFILEBRUSHES * sumOf(kBrushNames, measure) + CBRUSH_MAXFILEFRAMES * sumOf(kFrameNames, measure);
}

int64_t sceneFileSum(Measure measure) {
  return sumOf(kSceneNames, measure) + CSCENE_MAXSPRITES * sumOf(kSpriteNames, measure) +
         CSCENE_MAXKEYS * sumOf(kKeyNames, measure) + CSCENE_MAXSPRITEFRAMES * sumOf(kAtlasNames, measure) +
         brushFileSum(measure);
}

}  // namespace

bool CSceneFileSettings::isSceneSetting(const char *lpszKey) { return isAnyOf(lpszKey, kSceneNames); }

bool CSceneFileSettings::isSpriteSetting(const char *lpszKey, int32_t nKeys, int32_t nFrames) {
  return isCountedName(lpszKey, "key", nKeys, kKeyNames) || isCountedName(lpszKey, "atlas", nFrames, kAtlasNames) ||
         isAnyOf(lpszKey, kSpriteNames);
}

bool CSceneFileSettings::isBrushSetting(const char *lpszKey, int32_t nFrames) {
  return isCountedName(lpszKey, "frame", nFrames, kFrameNames) || isAnyOf(lpszKey, kBrushNames);
}

int32_t CSceneFileSettings::mostSceneFileSettings() {
  return (int32_t)std::min(sceneFileSum(settingsOf), (int64_t)INT32_MAX);
}

int32_t CSceneFileSettings::mostBrushFileSettings() {
  return (int32_t)std::min(brushFileSum(settingsOf), (int64_t)INT32_MAX);
}

int64_t CSceneFileSettings::mostSceneFileBytes() { return sceneFileSum(bytesOf); }

int64_t CSceneFileSettings::mostBrushFileBytes() { return brushFileSum(bytesOf); }

KIniBinaryBound CSceneFileSettings::sceneFileBound() {
  return KIniBinaryBound{mostSceneFileSettings(), mostSceneFileBytes()};
}

KIniBinaryBound CSceneFileSettings::brushFileBound() {
  return KIniBinaryBound{mostBrushFileSettings(), mostBrushFileBytes()};
}
