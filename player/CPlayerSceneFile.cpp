// Scene files: the scene's settings, its own brushes and its sprites.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <new>

#include "core/KIniReader.h"
#include "core/KMiscTools.h"
#include "core/KQEL.h"
#include "core/KStringUtil.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneFileCounts.h"
#include "player/CSceneFileKeys.h"
#include "player/CSceneFileSettings.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"

#define ARRAY_COUNT(a) (sizeof(a) / sizeof((a)[0]))

static const CFileWord kPathWords[] = {{"bezier", 1}, {"bezierflat", 2}, {"circle", 3}, {"ccwcircle", 4}};
static const CFileWord kFlowWords[] = {{"right", 1}, {"justified", 3}, {"wrap", 4}, {"left", 0}};
static const CFileWord kVAlignWords[] = {{"bottom", 1}, {"top", 0}};
static const CFileWord kAnimModeWords[] = {{"pingpong", 2}, {"backward", 1}};

char *CPlayer::readStringParam(KIniReader *lpIni, const char *lpszSection, const char *lpszKey) {
  char *lpszValue = (char *)malloc(CPLAYER_PARAMSIZE);
  if (!lpszValue) throw std::bad_alloc();  // as new would: the load refuses its file
  if (!lpIni->getString(lpszSection, lpszKey, lpszValue, CPLAYER_PARAMSIZE)) lpszValue[0] = 0;
  return lpszValue;
}

// An action of a type key and a parameter key; the parameter is read only
// for an action that does something.
static void readAction(KIniReader *lpIni, const char *lpszSection, const char *lpszTypeKey, const char *lpszParamKey,
                       CSpriteEventAction *lpAction) {
  lpAction->nType = lpIni->getIntValue(lpszSection, lpszTypeKey, 0);
  lpAction->lpszParam =
      lpAction->nType != 0 ? CPlayer::readStringParam(lpIni, lpszSection, lpszParamKey) : nullptr;
}

// The key's control points: read for a curve or circle path, else around
// its anchor; then its four quad offsets.
static void readKeyPoints(KIniReader *lpIni, const char *lpszSection, int32_t nPathType, long k, CSpriteKey *lpKey) {
  if (nPathType == 1 || nPathType == 2 || nPathType == 3 || nPathType == 4) {
    const CFileKey ctrl[] = {
        {"key%ldctrl1x", CKEY_FLOAT, 0, &lpKey->fCtrl1X},
        {"key%ldctrl1y", CKEY_FLOAT, 0, &lpKey->fCtrl1Y},
        {"key%ldctrl2x", CKEY_FLOAT, 0, &lpKey->fCtrl2X},
        {"key%ldctrl2y", CKEY_FLOAT, 0, &lpKey->fCtrl2Y},
    };
    // Circles use the first control point only.
    readFileKeys(lpIni, lpszSection, ctrl, nPathType <= 2 ? 4 : 2, k);
  } else {
    lpKey->fCtrl1X = clampToFloat((double)lpKey->fAnchorX - 10);
    lpKey->fCtrl1Y = clampToFloat((double)lpKey->fAnchorY - 10);
    lpKey->fCtrl2X = clampToFloat((double)lpKey->fAnchorX + 10);
    lpKey->fCtrl2Y = clampToFloat((double)lpKey->fAnchorY + 10);
  }
  for (long q = 1; q <= 4; q++) {
    const CFileKey offset[] = {
        {"key%ldquadoffset%ldx", CKEY_INT_AS_FLOAT, 0, &lpKey->fQuadOffset[q - 1][0]},
        {"key%ldquadoffset%ldy", CKEY_INT_AS_FLOAT, 0, &lpKey->fQuadOffset[q - 1][1]},
    };
    readFileKeys(lpIni, lpszSection, offset, ARRAY_COUNT(offset), k, q);
  }
}

// The key's brush animation mode, colour and two actions.
static void readKeyModeColorActions(KIniReader *lpIni, const char *lpszSection, long k, CSpriteKey *lpKey) {
  char szKey[CPLAYER_NAMESIZE], szParamKey[CPLAYER_NAMESIZE];
  snprintf(szKey, sizeof(szKey), "key%ldbrushanimmode", k);
  lpKey->nBrushAnimMode = readFileWord(lpIni, lpszSection, szKey, kAnimModeWords, ARRAY_COUNT(kAnimModeWords), 0, 0);
  snprintf(szKey, sizeof(szKey), "key%ldcolor", k);
  uint32_t nColor = readFileHex(lpIni, lpszSection, szKey);
  lpKey->fRed = (float)((nColor >> 16) & 0xff) / 255.0f;
  lpKey->fGreen = (float)((nColor >> 8) & 0xff) / 255.0f;
  lpKey->fBlue = (float)(nColor & 0xff) / 255.0f;
  lpKey->fAlpha = (float)((nColor >> 24) & 0xff) / 255.0f;

  snprintf(szKey, sizeof(szKey), "key%ldactiontype", k);
  snprintf(szParamKey, sizeof(szParamKey), "key%ldactionparam", k);
  readAction(lpIni, lpszSection, szKey, szParamKey, &lpKey->action[0]);
  snprintf(szKey, sizeof(szKey), "key%ldaction2type", k);
  snprintf(szParamKey, sizeof(szParamKey), "key%ldaction2param", k);
  readAction(lpIni, lpszSection, szKey, szParamKey, &lpKey->action[1]);
}

// Key k (counted from 1) of a sprite whose path type is given.
static void readSpriteKey(KIniReader *lpIni, const char *lpszSection, int32_t nPathType, long k, CSpriteKey *lpKey) {
  memset(lpKey, 0, sizeof(*lpKey));
  lpKey->nIndex = -1;
  const CFileKey keys[] = {
      {"key%ldtime", CKEY_FLOAT, 0, &lpKey->fTime},
      {"key%ldanchorx", CKEY_FLOAT, 0, &lpKey->fAnchorX},
      {"key%ldanchory", CKEY_FLOAT, 0, &lpKey->fAnchorY},
      {"key%ldrectx1", CKEY_INT_AS_FLOAT, 0, &lpKey->fRectX1},
      {"key%ldrecty1", CKEY_INT_AS_FLOAT, 0, &lpKey->fRectY1},
      {"key%ldrectx2", CKEY_INT_AS_FLOAT, 0, &lpKey->fRectX2},
      {"key%ldrecty2", CKEY_INT_AS_FLOAT, 0, &lpKey->fRectY2},
      {"key%ldscalex", CKEY_FLOAT, 1, &lpKey->fScaleX},
      {"key%ldscaley", CKEY_FLOAT, 1, &lpKey->fScaleY},
      {"key%ldshearx", CKEY_FLOAT, 0, &lpKey->fShearX},
      {"key%ldsheary", CKEY_FLOAT, 0, &lpKey->fShearY},
      {"key%ldangle", CKEY_FLOAT, 0, &lpKey->fAngle},
      {"key%ldemitparticles", CKEY_BOOL, 1, &lpKey->bEmitParticles},
      {"key%ldclickable", CKEY_BOOL, 1, &lpKey->bClickable},
      {"key%ldminbrushframe", CKEY_INT, 0, &lpKey->nMinBrushFrame},
      {"key%ldmaxbrushframe", CKEY_INT, 0, &lpKey->nMaxBrushFrame},
      {"key%ldstartbrushframe", CKEY_INT, -1, &lpKey->nStartBrushFrame},
      {"key%ldbrushanimrate", CKEY_FLOAT, -1, &lpKey->fBrushAnimRate},
      {"key%ldflags", CKEY_HEX, 0, &lpKey->nFlags},
      {"key%ldlightness", CKEY_FLOAT, 1, &lpKey->fLightness},
  };
  readFileKeys(lpIni, lpszSection, keys, ARRAY_COUNT(keys), k);
  readKeyPoints(lpIni, lpszSection, nPathType, k, lpKey);
  readKeyModeColorActions(lpIni, lpszSection, k, lpKey);
}

// The sprite's own keys, everything but its keys, brush and atlas frames.
static void readSpriteSettings(KIniReader *lpIni, const char *lpszSection, CSprite *lpSprite) {
  const CFileKey keys[] = {
      {"id", CKEY_HEX, 0, &lpSprite->nId},
      {"parent", CKEY_HEX, 0, &lpSprite->nParentId},
      {"name", CKEY_TEXT, 0, lpSprite->szName},
      {"clipchildren", CKEY_BOOL, 0, &lpSprite->bOptions[CSPRITE_OPT_CLIPCHILDREN]},
      {"stencil", CKEY_BOOL, 0, &lpSprite->bOptions[CSPRITE_OPT_STENCIL]},
      {"xflip", CKEY_BOOL, 0, &lpSprite->bOptions[CSPRITE_OPT_XFLIP]},
      {"yflip", CKEY_BOOL, 0, &lpSprite->bOptions[CSPRITE_OPT_YFLIP]},
      {"loopkeys", CKEY_BOOL, 0, &lpSprite->bOptions[CSPRITE_OPT_LOOPKEYS]},
      {"wrapanim", CKEY_BOOL, 0, &lpSprite->bOptions[CSPRITE_OPT_WRAPANIM]},
      {"noautoplaykeys", CKEY_BOOL, 0, &lpSprite->bOptions[CSPRITE_OPT_NOAUTOPLAYKEYS]},
      {"passthrough", CKEY_BOOL, 0, &lpSprite->bOptions[CSPRITE_OPT_PASSTHROUGH]},
      {"easekeytimein", CKEY_BOOL, 0, &lpSprite->bOptions[CSPRITE_OPT_EASEIN]},
      {"easekeytimeout", CKEY_BOOL, 0, &lpSprite->bOptions[CSPRITE_OPT_EASEOUT]},
      {"blendframes", CKEY_BOOL, 0, &lpSprite->bOptions[CSPRITE_OPT_BLENDFRAMES]},
      {"textkerning", CKEY_FLOAT, 0, &lpSprite->fTextKerning},
      {"textvspacing", CKEY_FLOAT, 0, &lpSprite->fTextLineSpacing},
      {"flags", CKEY_HEX, 0, &lpSprite->nFlags},
      {"param1", CKEY_TEXT, 0, lpSprite->szParams[0]},
      {"param2", CKEY_TEXT, 0, lpSprite->szParams[1]},
      {"param3", CKEY_TEXT, 0, lpSprite->szParams[2]},
      {"param4", CKEY_TEXT, 0, lpSprite->szParams[3]},
      {"displayhandler", CKEY_TEXT, 0, lpSprite->szDisplayHandler},
  };
  readFileKeys(lpIni, lpszSection, keys, ARRAY_COUNT(keys));
  lpSprite->nAnchorPathType = readFileWord(lpIni, lpszSection, "anchorpathtype", kPathWords, ARRAY_COUNT(kPathWords), 0, 0);
  lpSprite->nTextFlow = readFileWord(lpIni, lpszSection, "texthflowmode", kFlowWords, ARRAY_COUNT(kFlowWords), 2, 2);
  lpSprite->nTextVAlign =
      readFileWord(lpIni, lpszSection, "textvalignmode", kVAlignWords, ARRAY_COUNT(kVAlignWords), 2, 2);

  char szKey[CPLAYER_NAMESIZE], szParamKey[CPLAYER_NAMESIZE];
  for (long n = 1; n <= CSPRITE_EVENTS; n++) {
    snprintf(szKey, sizeof(szKey), "eventaction%ldtype", n);
    snprintf(szParamKey, sizeof(szParamKey), "eventaction%ldparam", n);
    readAction(lpIni, lpszSection, szKey, szParamKey, &lpSprite->events[n - 1]);
  }
  for (long n = 1; n <= CSPRITE_USEREVENTS; n++) {
    // The first of each list has no number.
    if (n == 1) snprintf(szKey, sizeof(szKey), "usereventname");
    else snprintf(szKey, sizeof(szKey), "usereventname%ld", n);
    lpSprite->lpszUserEventNames[n - 1] = CPlayer::readStringParam(lpIni, lpszSection, szKey);
    if (n == 1) snprintf(szKey, sizeof(szKey), "usereventcondition");
    else snprintf(szKey, sizeof(szKey), "usereventcondition%ld", n);
    lpSprite->lpszUserEventConditions[n - 1] = CPlayer::readStringParam(lpIni, lpszSection, szKey);
  }
  for (long n = 1; n <= 3; n++) {
    snprintf(szKey, sizeof(szKey), "eventflags%ld", n);
    lpSprite->nEventFlags[n - 1] = readFileHex(lpIni, lpszSection, szKey);
  }
  CPlayer::readScriptNames(lpIni, lpszSection, lpSprite->szScripts, CSPRITE_SCRIPTS);
}

// A line when the section declares more keys than a sprite reads.
static void noteKeysPastTheMost(KIniReader *lpIni, const char *lpszSection, const CSprite *lpSprite) {
  int32_t nKeys = CSceneFileCounts::declaredKeys(lpIni, lpszSection);
  if (nKeys > CSPRITE_MAXKEYS)
    KQEL::logMessage("Game: sprite %08lx has %ld keys, reading %ld", (unsigned long)lpSprite->nId, (long)nKeys,
                     (long)CSPRITE_MAXKEYS);
}

// Where each frame of the sprite's brush lies in the atlases; returns the
// highest atlas index used (0 none).
static int32_t readAtlasFrames(KIniReader *lpIni, const char *lpszSection, CSprite *lpSprite, int32_t nFrames) {
  int32_t nHighest = 0;
  lpSprite->nAtlasFrames = nFrames;
  lpSprite->lpAtlasFrames = nFrames > 0 ? new CSpriteAtlasFrame[nFrames] : nullptr;
  for (long f = 1; f <= nFrames; f++) {
    CSpriteAtlasFrame *lpFrame = &lpSprite->lpAtlasFrames[f - 1];
    int32_t nIndex;
    const CFileKey keys[] = {
        {"atlas%ldindex", CKEY_INT, 0, &nIndex},
        {"atlas%ldsrcx1", CKEY_INT_AS_FLOAT, 0, &lpFrame->fSrcX1},
        {"atlas%ldsrcy1", CKEY_INT_AS_FLOAT, 0, &lpFrame->fSrcY1},
        {"atlas%ldsrcx2", CKEY_INT_AS_FLOAT, 0, &lpFrame->fSrcX2},
        {"atlas%ldsrcy2", CKEY_INT_AS_FLOAT, 0, &lpFrame->fSrcY2},
        {"atlas%ldoffsx", CKEY_INT_AS_FLOAT, 0, &lpFrame->fOffsX},
        {"atlas%ldoffsy", CKEY_INT_AS_FLOAT, 0, &lpFrame->fOffsY},
    };
    readFileKeys(lpIni, lpszSection, keys, ARRAY_COUNT(keys), f);
    if (nIndex < 0 || nIndex > CSCENE_MAXATLASES) {
      int32_t nClamped = nIndex < 0 ? 0 : CSCENE_MAXATLASES;
      KQEL::logMessage("Game: sprite %08lx names atlas %ld, reading %ld", (unsigned long)lpSprite->nId,
                       (long)nIndex, (long)nClamped);
      nIndex = nClamped;
    }
    lpFrame->nAtlas = nIndex - 1;
    if (nIndex > nHighest) nHighest = nIndex;
  }
  return nHighest;
}

// The anchor path through every key's anchor and control points; sprites
// with fewer than two keys have no path.
static void buildAnchorPath(CSprite *lpSprite) {
  lpSprite->fPathLength = 0;
  if (lpSprite->nKeys < 2) return;
  int32_t nSegments = lpSprite->nKeys - 1;
  float *lpPoints = new float[((size_t)nSegments * 3 + 1) * 2];
  float *p = lpPoints;
  for (int32_t i = 0; i < nSegments; i++) {
    const CSpriteKey &key = lpSprite->lpKeys[i];
    *p++ = key.fAnchorX, *p++ = key.fAnchorY;
    *p++ = key.fCtrl1X, *p++ = key.fCtrl1Y;
    *p++ = key.fCtrl2X, *p++ = key.fCtrl2Y;
  }
  *p++ = lpSprite->lpKeys[nSegments].fAnchorX;
  *p++ = lpSprite->lpKeys[nSegments].fAnchorY;
  lpSprite->anchorPath.setCurve(nSegments, lpPoints);
  delete[] lpPoints;
  lpSprite->fPathLength = lpSprite->anchorPath.getLength();
}

KIniReader *CPlayer::loadSceneIni(const char *lpszPath, KIniSettingFilter lpKeep, void *lpUser,
                                  const KIniBinaryBound &bound) {
  char szFullPath[K_MAXPATH_UTF8];
  KMiscTools::makeFilePathInBuffer(lpszPath, szFullPath, sizeof(szFullPath));
  std::unique_ptr<KIniReader> lpIni(new KIniReader());
  return lpIni->load(szFullPath, lpKeep, lpUser, bound) ? lpIni.release() : nullptr;
}

// Loads one of the scene's files, or keeps its path as the failed file name.
KIniReader *CPlayer::loadSceneFile(const char *lpszPath, KIniSettingFilter lpKeep, void *lpUser,
                                   const KIniBinaryBound &bound) {
  KIniReader *lpIni = loadSceneIni(lpszPath, lpKeep, lpUser, bound);
  if (lpIni) return lpIni;
  _playerScenes.setFailedFile(lpszPath);
  KQEL::logMessage("Game: cannot load %s", lpszPath);
  return nullptr;
}

static void lowerPath(char *lpszPath) {
  for (char *p = lpszPath; *p; p++) {
    if (*p >= 'A' && *p <= 'Z') *p = (char)(*p - 'A' + 'a');
  }
}

// The path of the brush file the scene file names.
static void readBrushFilePath(KIniReader *lpIni, char *lpszPath, size_t nPathSize) {
  char szBrushFile[CPLAYER_NAMESIZE];
  if (!lpIni->getString("scene", "brushes", szBrushFile, sizeof(szBrushFile)))
    kCopyText(szBrushFile, sizeof(szBrushFile), "objects");
  snprintf(lpszPath, nPathSize, "data/brushes/%s.ini", szBrushFile);
  lowerPath(lpszPath);
}

// The scene section's keys but the brush file's name.
static void readSceneSettings(KIniReader *lpIni, CScene *lpScene) {
  int32_t nWidth = lpIni->getIntValue("scene", "width", 1024);
  int32_t nHeight = lpIni->getIntValue("scene", "height", 768);
  lpScene->fWidth = (float)nWidth;
  lpScene->fHeight = (float)nHeight;
  lpScene->nFlags = readFileHex(lpIni, "scene", "flags");
  int32_t nFirst16BitAtlas = lpIni->getIntValue("scene", "first16bppatlas", 0);
  lpScene->nFirst16BitAtlas = nFirst16BitAtlas == INT32_MIN ? INT32_MIN : nFirst16BitAtlas - 1;
  lpScene->bStreamBackground = lpIni->getIntValue("scene", "streambackground", 0) != 0;
  if (!lpIni->getString("scene", "defaultmusic", lpScene->szDefaultMusic, sizeof(lpScene->szDefaultMusic)))
    lpScene->szDefaultMusic[0] = 0;
  CPlayer::readScriptNames(lpIni, "scene", lpScene->szScripts, CSCENE_SCRIPTS);
}

// The index of the scene's brush of the id, or -1. Brush slots left empty by
// a brush that did not parse have id 0 and are no brush.
static int32_t findBrushIndex(const CScene *lpScene, uint32_t nBrushId) {
  for (int32_t i = 0; i < lpScene->nBrushes; i++) {
    if (lpScene->lpBrushes[i].nId != 0 && lpScene->lpBrushes[i].nId == nBrushId) return i;
  }
  return -1;
}

// The sprite of the section, of the brush and keys its pre-pass counted;
// the highest atlas index its frames use goes to lpHighestAtlas when higher.
static CSprite *readSprite(KIniReader *lpIni, const char *lpszSection, const CSceneFileCounts::Sprite &counted,
                           CScene *lpScene, int32_t *lpHighestAtlas) {
  std::unique_ptr<CSprite> made(new CSprite());  // freed if memory runs out on the way
  CSprite *lpSprite = made.get();
  lpSprite->nBrushId = counted.nBrushId;
  readSpriteSettings(lpIni, lpszSection, lpSprite);

  noteKeysPastTheMost(lpIni, lpszSection, lpSprite);
  lpSprite->nKeys = counted.nKeys;
  if (lpSprite->nKeys == 0) KQEL::logMessage("Game: sprite %s of %s has no keys", lpSprite->szName, lpScene->szName);
  // Zeroed: keys not yet read when memory runs out are freed as empty ones.
  lpSprite->lpKeys = lpSprite->nKeys > 0 ? new CSpriteKey[lpSprite->nKeys]() : nullptr;
  for (int32_t k = 0; k < lpSprite->nKeys; k++)
    readSpriteKey(lpIni, lpszSection, lpSprite->nAnchorPathType, k + 1, &lpSprite->lpKeys[k]);

  lpSprite->nBrushIndex = findBrushIndex(lpScene, lpSprite->nBrushId);
  if (lpSprite->nBrushIndex >= 0) {
    CBrush *lpBrush = &lpScene->lpBrushes[lpSprite->nBrushIndex];
    int32_t nHighest = readAtlasFrames(lpIni, lpszSection, lpSprite, lpBrush->nFrames);
    if (nHighest > *lpHighestAtlas) *lpHighestAtlas = nHighest;
    if (lpBrush->bVideo && lpSprite->nKeys > 0) {
      double fStart = lpSprite->lpKeys[0].fTime;
      if (lpBrush->fVideoStart < 0 || lpBrush->fVideoStart > fStart) lpBrush->fVideoStart = fStart;
    }
  }
  if (lpSprite->nAnchorPathType == 1 || lpSprite->nAnchorPathType == 2) buildAnchorPath(lpSprite);
  lpSprite->nLoadedKeys = lpSprite->nKeys;
  lpSprite->lpLoadedKeys = CSprite::copyKeys(lpSprite->lpKeys, lpSprite->nKeys);
  return made.release();
}

// Parents are found once every sprite is known; a cycle is linked as read.
static void linkSpriteParents(CScene *lpScene) {
  for (CSprite *lpSprite = lpScene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite)) {
    if (lpSprite->nParentId == 0) continue;
    CSprite *lpParent = lpScene->findSpriteById(lpSprite->nParentId);
    if (lpParent) lpSprite->setParent(lpParent);
  }
  lpScene->limitSpriteDepth();
}

// A parsed scene: its atlas slots, not yet in a layer, nothing built.
static void markSceneParsed(CScene *lpScene, int32_t nAtlases) {
  lpScene->nAtlases = nAtlases;
  lpScene->lpAtlases = nAtlases > 0 ? new KGraphic *[nAtlases]() : nullptr;
  lpScene->lpBackground = nullptr;
  lpScene->nLayer = -1;
  lpScene->lpSceneState = nullptr;
  lpScene->lpContainer = nullptr;
  lpScene->lpMainSprite = nullptr;
  memset(lpScene->lpScripts, 0, sizeof(lpScene->lpScripts));
  lpScene->nLoadState.store(CSCENE_PARSED);
}

// The scene file's sprites, linked; the scene is then parsed.
static void readSceneSprites(KIniReader *lpSceneIni, CScene *lpScene, const CSceneFileCounts &counts) {
  int32_t nHighestAtlas = 0;
  char szSection[CPLAYER_NAMESIZE];
  for (long n = 1; n <= counts.nSprites; n++) {
    snprintf(szSection, sizeof(szSection), "sprite%ld", n);
    lpScene->addSprite(readSprite(lpSceneIni, szSection, counts.sprite(n), lpScene, &nHighestAtlas));
  }
  linkSpriteParents(lpScene);
  markSceneParsed(lpScene, nHighestAtlas);
}

// A scene's two files while they are read: their paths, the one being read
// (named when memory runs out) and what the pre-pass found of them.
struct CSceneFileLoad {
  char szScene[K_MAXPATH_UTF8];
  char szBrushes[K_MAXPATH_UTF8];
  const char *lpszReading;
  CSceneFileCounts counts;
};

bool CPlayer::parseScene(CScene *lpScene) {
  if (lpScene->nLoadState.load() >= CSCENE_PARSED || lpScene->bCancel.load()) return true;
  CSceneFileLoad load;
  load.lpszReading = load.szScene;
  load.szScene[0] = 0;
  try {
    return readSceneFiles(lpScene, &load);
  } catch (const std::bad_alloc &) {
    // What was made of the scene goes; the file is refused as an unreadable one is.
    KQEL::logMessage("Game: cannot load %s: out of memory", load.lpszReading);
    lpScene->freeDefinition();
    _playerScenes.giveBack(&lpScene->nDefinitionBytes);
    _playerScenes.setFailedFile(load.lpszReading);
    return false;
  }
}

bool CPlayer::refuseSceneFile(const char *lpszPath) {
  _playerScenes.setFailedFile(lpszPath);
  return false;
}

// A counted file read whole in place of its pre-pass's reader: the settings
// of a text file its reader asks for of what was counted; a binary file,
// which no filter thins, is read once, its pre-pass's reader serving.
static bool readCountedFileWhole(CPlayer *lpPlayer, const char *lpszPath, KIniSettingFilter lpKeep,
                                 CSceneFileCounts *lpCounts, const KIniBinaryBound &bound,
                                 std::unique_ptr<KIniReader> *lpIni) {
  if (*lpIni && (*lpIni)->_bBinaryMode) return true;
  lpIni->reset();
  lpIni->reset(lpPlayer->loadSceneFile(lpszPath, lpKeep, lpCounts, bound));
  return *lpIni != nullptr;
}

// The brushes of a file as its pre-pass counted them, from the first brush of the array on.
static void readCountedBrushes(CPlayer *lpPlayer, KIniReader *lpIni, const CSceneFileCounts::BrushFrames &brushes,
                               CBrush *lpBrushes) {
  for (size_t i = 0; i < brushes.size(); i++)
    lpPlayer->readBrush(lpIni, (int32_t)i + 1, brushes[i].first, brushes[i].second, &lpBrushes[i]);
}

bool CPlayer::readSceneFiles(CScene *lpScene, CSceneFileLoad *lpLoad) {
  char *lpszPath = lpLoad->szScene;
  CScene::filePath(lpScene->szFolder, lpScene->szName, lpszPath, K_MAXPATH_UTF8);
  // The pictures' names keep the case the scene was asked for with.
  kCopyText(lpScene->szFileBase, sizeof(lpScene->szFileBase), lpScene->szName);
  // Both files are counted before anything of them is made, and each is
  // read whole only once they pass: a file asking for more than a scene
  // holds is refused at little more than the cost of its bytes, and no more
  // than one reader is held at a time: the scene file's is let go while the
  // brush file is read, and the scene file read again after it (a binary
  // reader of either file at every limit takes hundreds of megabytes).
  CSceneFileCounts &counts = lpLoad->counts;
  const KIniBinaryBound mostInScene = CSceneFileSettings::sceneFileBound();
  const KIniBinaryBound mostInBrushFile = CSceneFileSettings::brushFileBound();
  std::unique_ptr<KIniReader> lpSceneIni(
      loadSceneFile(lpszPath, CSceneFileCounts::isCountedSetting, nullptr, mostInScene));
  if (!lpSceneIni) return false;
  if (!counts.countSceneFile(lpSceneIni.get(), lpszPath)) return refuseSceneFile(lpszPath);

  lpszPath = lpLoad->szBrushes;
  readBrushFilePath(lpSceneIni.get(), lpszPath, K_MAXPATH_UTF8);
  lpSceneIni.reset();
  lpLoad->lpszReading = lpszPath;
  std::unique_ptr<KIniReader> lpBrushIni(
      loadSceneFile(lpszPath, CSceneFileCounts::isCountedSetting, nullptr, mostInBrushFile));
  if (!lpBrushIni) return false;
  if (!counts.countBrushFile(lpBrushIni.get(), lpszPath)) return refuseSceneFile(lpszPath);
  if (!counts.countSpriteFrames(lpLoad->szScene)) return refuseSceneFile(lpLoad->szScene);
  if (!reserveSceneBytes(lpScene, &lpScene->nDefinitionBytes, counts.definitionBytes())) return false;

  if (!readCountedFileWhole(this, lpszPath, CSceneFileCounts::isReadBrushFileSetting, &counts, mostInBrushFile,
                            &lpBrushIni))
    return false;
  // The brush file's brushes first, then the scene file's own; each part
  // ends at its first brush that does not parse.
  int32_t nFileBrushes = counts.nFileBrushes, nBrushes = nFileBrushes + counts.nSceneBrushes;
  lpScene->lpBrushes = nBrushes > 0 ? new CBrush[nBrushes] : nullptr;
  lpScene->nBrushes = nBrushes;
  readCountedBrushes(this, lpBrushIni.get(), counts.fileBrushFrames(), lpScene->lpBrushes);
  lpBrushIni.reset();

  lpLoad->lpszReading = lpLoad->szScene;
  if (!readCountedFileWhole(this, lpLoad->szScene, CSceneFileCounts::isReadSceneSetting, &counts, mostInScene,
                            &lpSceneIni)) {
    lpScene->freeDefinition();  // the brushes read: nothing stays of a scene whose file went
    return false;
  }
  readSceneSettings(lpSceneIni.get(), lpScene);
  readCountedBrushes(this, lpSceneIni.get(), counts.sceneBrushFrames(), lpScene->lpBrushes + nFileBrushes);
  readSceneSprites(lpSceneIni.get(), lpScene, counts);
  return true;
}
