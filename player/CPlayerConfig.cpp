// The game's configuration "data/game/game.ini" and the scene editor's
// override file, which restarts the game from another scene.
#include "player/CPlayerConfig.h"

#include <stdio.h>
#include <string.h>

#include "core/KIniReader.h"
#include "core/KMiscTools.h"
#include "core/KStringUtil.h"
#include "resource/KResource.h"

namespace {

// The value of a key cut to a name's 99 characters; empty when missing.
void readName(KIniReader &ini, const char *lpszSection, const char *lpszKey, char *lpszOut) {
  if (!ini.getString(lpszSection, lpszKey, lpszOut, CPLAYER_NAMESIZE)) lpszOut[0] = 0;
}

}  // namespace

// Zeroed buffers make every getter return an empty string before anything is read. An override
// time of 0 means no file seen, so the first look tries to load one.
CPlayerConfig::CPlayerConfig() : _nOverlayCount(0), _nOverrideTime(0) {
  memset(_szStartScene, 0, sizeof(_szStartScene));
  memset(_szOverlays, 0, sizeof(_szOverlays));
  memset(_szJumpTo, 0, sizeof(_szJumpTo));
}

bool CPlayerConfig::readGameConfig(const char *lpszPath, char *lpszLanguage) {
  KIniReader ini;
  if (!ini.load(lpszPath)) return false;
  readName(ini, "config", "startscene", _szStartScene);
  if (!_szStartScene[0]) kCopyText(_szStartScene, sizeof(_szStartScene), "test_scene");

  // Overlays end at the first gap: with overlay1 and overlay3 set the count is 1 and overlay3 is
  // not read. Slots past the gap may hold an earlier reading's names, so go by the count.
  _nOverlayCount = 0;
  for (int32_t n = 1; n <= CPLAYER_OVERLAYS; n++) {
    char szKey[32];
    snprintf(szKey, sizeof(szKey), "overlay%ld", (long)n);
    readName(ini, "config", szKey, _szOverlays[n - 1]);
    if (!_szOverlays[n - 1][0]) break;
    _nOverlayCount = n;
  }
  // Jump targets may have gaps, as each belongs to its own key: jumpto1 lands in index 0.
  for (int32_t n = 1; n <= CPLAYER_JUMPTOS; n++) {
    char szKey[32];
    snprintf(szKey, sizeof(szKey), "jumpto%ld", (long)n);
    readName(ini, "debug", szKey, _szJumpTo[n - 1]);
  }
  // Read into a local first, since readName empties its output when the key is missing and would
  // wipe the caller's language.
  char szLanguage[CPLAYER_NAMESIZE];
  readName(ini, "config", "language", szLanguage);
  if (szLanguage[0]) kCopyText(lpszLanguage, CPLAYER_NAMESIZE, szLanguage);
  return true;
}

bool CPlayerConfig::checkOverrideFile(const char *lpszPath) {
  KResourceFileInfo info;
  int64_t nTime = KResource::getFileInfo(lpszPath, &info) ? info.nModTime : 0;
  // A stored 0 does not stop here, so a missing file is tried again at each look.
  if (_nOverrideTime != 0 && _nOverrideTime == nTime) return false;

  bool bRead = false;
  KIniReader ini;
  if (ini.load(lpszPath)) {
    KMiscTools::removeFile(lpszPath);
    char szPrevious[CPLAYER_NAMESIZE];
    kCopyText(szPrevious, sizeof(szPrevious), _szStartScene);
    readName(ini, "config", "startscene", _szStartScene);
    if (!_szStartScene[0]) kCopyText(_szStartScene, sizeof(_szStartScene), szPrevious);
    bRead = true;
  }
  // This is the time from before the removal. The next look finds no file and stores 0, so a new
  // file is read even if its time is the same.
  _nOverrideTime = nTime;
  return bRead;
}

void CPlayerConfig::setJumpTo(int32_t n, const char *lpszScene) {
  kCopyText(_szJumpTo[n], CPLAYER_NAMESIZE, lpszScene);
}
