#include "player/CSceneFileCounts.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <unordered_map>

#include "core/KIniReader.h"
#include "core/KQEL.h"
#include "player/CPlayerLimits.h"
#include "player/CScene.h"
#include "player/CSceneBudget.h"
#include "player/CSceneFileKeys.h"
#include "player/CSceneFileSettings.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"

namespace {

// The n of a section named by the prefix and n as "%ld" writes it, when
// 1 <= n <= nMost; else 0.
long sectionNumber(const char *lpszSection, const char *lpszPrefix, long nMost) {
  size_t nPrefix = strlen(lpszPrefix);
  if (strncmp(lpszSection, lpszPrefix, nPrefix) != 0) return 0;
  const char *p = lpszSection + nPrefix;
  if (*p < '1' || *p > '9') return 0;
  long n = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    n = n * 10 + (*p - '0');
    if (n > nMost) return 0;
  }
  return *p ? 0 : n;
}

// The sections a scene or brush file is read for: the counts of sprites and
// brushes stop one past their limits, so no section beyond is ever read, and
// a file listing a million is refused at the cost of its own bytes.
long spriteNumber(const char *lpszSection) { return sectionNumber(lpszSection, "sprite", CSCENE_MAXSPRITES + 1); }
long brushNumber(const char *lpszSection) { return sectionNumber(lpszSection, "brush", CBRUSH_MAXFILEBRUSHES + 1); }

// Counts the sections named by the prefix and 1, 2, ... that hold the key,
// up to the first without it (or, with bValue, with it empty); at most nMost.
int32_t countSections(KIniReader *lpIni, const char *lpszPrefix, const char *lpszKey, bool bValue, int32_t nMost) {
  char szSection[CPLAYER_NAMESIZE], szValue[CPLAYER_NAMESIZE];
  int32_t nCount = 0;
  while (nCount < nMost) {
    snprintf(szSection, sizeof(szSection), "%s%ld", lpszPrefix, (long)(nCount + 1));
    if (!lpIni->getString(szSection, lpszKey, szValue, sizeof(szValue)) || (bValue && !szValue[0])) break;
    nCount++;
  }
  return nCount;
}

bool refuse(const char *lpszPath, int32_t nLimit, const char *lpszWhat) {
  KQEL::logMessage("Game: cannot load %s: more than %d %s", lpszPath, (int)nLimit, lpszWhat);
  return false;
}

// The brush sections of a file, brush1, brush2, ... with a non-empty "id",
// and the frames of those that will be read (up to the first whose id reads
// 0); false, with a line, when the file lists more than a file may.
bool countBrushes(KIniReader *lpIni, const char *lpszPath, int32_t *lpBrushes,
                  std::vector<std::pair<uint32_t, int32_t>> *lpFrames) {
  *lpBrushes = countSections(lpIni, "brush", "id", true, CBRUSH_MAXFILEBRUSHES + 1);
  if (*lpBrushes > CBRUSH_MAXFILEBRUSHES) return refuse(lpszPath, CBRUSH_MAXFILEBRUSHES, "brushes");
  char szSection[CPLAYER_NAMESIZE];
  int64_t nFrames = 0;
  for (long n = 1; n <= *lpBrushes; n++) {
    snprintf(szSection, sizeof(szSection), "brush%ld", n);
    uint32_t nId = readFileHex(lpIni, szSection, "id");
    if (nId == 0) break;
    int32_t nBrushFrames = CBrush::framesRead(CBrush::declaredFrames(lpIni, szSection));
    lpFrames->emplace_back(nId, nBrushFrames);
    nFrames += nBrushFrames;
  }
  if (nFrames > CBRUSH_MAXFILEFRAMES) return refuse(lpszPath, CBRUSH_MAXFILEFRAMES, "brush frames");
  return true;
}

// Of brush n of those counted in a file, whether its reader asks for the setting.
bool isReadBrushSetting(const CSceneFileCounts::BrushFrames &brushes, long nBrush, const char *lpszKey) {
  return nBrush <= (long)brushes.size() && CSceneFileSettings::isBrushSetting(lpszKey, brushes[nBrush - 1].second);
}

}  // namespace

bool CSceneFileCounts::isCountedSetting(void *, const char *lpszSection, const char *lpszKey) {
  if (spriteNumber(lpszSection)) return !strcmp(lpszKey, "brush") || !strcmp(lpszKey, "keys");
  if (brushNumber(lpszSection)) return !strcmp(lpszKey, "id") || !strcmp(lpszKey, "frames");
  return !strcmp(lpszSection, "scene") && !strcmp(lpszKey, "brushes");
}

bool CSceneFileCounts::isReadSceneSetting(void *lpCounts, const char *lpszSection, const char *lpszKey) {
  const CSceneFileCounts *lpThis = static_cast<const CSceneFileCounts *>(lpCounts);
  if (!strcmp(lpszSection, "scene")) return CSceneFileSettings::isSceneSetting(lpszKey);
  long nBrush = brushNumber(lpszSection);
  if (nBrush) return isReadBrushSetting(lpThis->_sceneBrushFrames, nBrush, lpszKey);
  long nSprite = spriteNumber(lpszSection);
  if (!nSprite || nSprite > lpThis->nSprites) return false;
  const Sprite &sprite = lpThis->sprite(nSprite);
  return CSceneFileSettings::isSpriteSetting(lpszKey, sprite.nKeys, sprite.nFrames);
}

bool CSceneFileCounts::isReadBrushFileSetting(void *lpCounts, const char *lpszSection, const char *lpszKey) {
  const CSceneFileCounts *lpThis = static_cast<const CSceneFileCounts *>(lpCounts);
  long nBrush = brushNumber(lpszSection);
  return nBrush && isReadBrushSetting(lpThis->_fileBrushFrames, nBrush, lpszKey);
}

int32_t CSceneFileCounts::declaredKeys(KIniReader *lpIni, const char *lpszSection) {
  return lpIni->getIntValue(lpszSection, "keys", 1);
}

int32_t CSceneFileCounts::keysRead(int32_t nDeclared) {
  return std::clamp(nDeclared, (int32_t)0, (int32_t)CSPRITE_MAXKEYS);
}

bool CSceneFileCounts::countSceneFile(KIniReader *lpCounted, const char *lpszPath) {
  nSprites = countSections(lpCounted, "sprite", "brush", false, CSCENE_MAXSPRITES + 1);
  if (nSprites > CSCENE_MAXSPRITES) return refuse(lpszPath, CSCENE_MAXSPRITES, "sprites");
  int64_t nKeys = 0;
  char szSection[CPLAYER_NAMESIZE], szBrush[CPLAYER_NAMESIZE];
  _sprites.resize((size_t)nSprites);
  for (long n = 1; n <= nSprites; n++) {
    snprintf(szSection, sizeof(szSection), "sprite%ld", n);
    lpCounted->getString(szSection, "brush", szBrush, sizeof(szBrush));
    _sprites[n - 1] = Sprite{parseHex32(szBrush), keysRead(declaredKeys(lpCounted, szSection)), 0};
    nKeys += _sprites[n - 1].nKeys;
  }
  if (nKeys > CSCENE_MAXKEYS) return refuse(lpszPath, CSCENE_MAXKEYS, "keys");
  this->nKeys = (int32_t)nKeys;
  return countBrushes(lpCounted, lpszPath, &nSceneBrushes, &_sceneBrushFrames);
}

bool CSceneFileCounts::countBrushFile(KIniReader *lpIni, const char *lpszPath) {
  return countBrushes(lpIni, lpszPath, &nFileBrushes, &_fileBrushFrames);
}

bool CSceneFileCounts::countSpriteFrames(const char *lpszScenePath) {
  // A sprite shows the first brush of its id, the brush file's before the scene file's.
  std::unordered_map<uint32_t, int32_t> framesById;
  for (const BrushFrames *lpList : {&_fileBrushFrames, &_sceneBrushFrames})
    for (const auto &brush : *lpList) framesById.emplace(brush.first, brush.second);
  int64_t nFrames = 0;
  for (Sprite &sprite : _sprites) {
    auto found = framesById.find(sprite.nBrushId);
    sprite.nFrames = found != framesById.end() ? found->second : 0;
    nFrames += sprite.nFrames;
  }
  if (nFrames > CSCENE_MAXSPRITEFRAMES) return refuse(lpszScenePath, CSCENE_MAXSPRITEFRAMES, "sprite frames");
  nSpriteFrames = (int32_t)nFrames;
  return true;
}

int64_t CSceneFileCounts::definitionBytes() const {
  int64_t nBrushFrames = 0;
  for (const BrushFrames *lpList : {&_fileBrushFrames, &_sceneBrushFrames})
    for (const auto &brush : *lpList) nBrushFrames += brush.second;
  return (int64_t)nSprites * CSCENE_SPRITEBYTES + (int64_t)nKeys * CSCENE_KEYBYTES +
         ((int64_t)nSceneBrushes + nFileBrushes) * CSCENE_BRUSHBYTES + nBrushFrames * CSCENE_BRUSHFRAMEBYTES +
         (int64_t)nSpriteFrames * CSCENE_SPRITEFRAMEBYTES;
}
