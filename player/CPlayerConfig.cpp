// The game's configuration "data/game/game.ini" and the scene editor's
// override file, which restarts the game from another scene.
#include <stdio.h>
#include <string.h>

#include "core/KIniReader.h"
#include "core/KMiscTools.h"
#include "core/KStringUtil.h"
#include "player/CPlayer.h"
#include "resource/KResource.h"

namespace {

// The value of a key cut to a name's 99 characters; empty when missing.
void readName(KIniReader &ini, const char *lpszSection, const char *lpszKey, char *lpszOut) {
  if (!ini.getString(lpszSection, lpszKey, lpszOut, CPLAYER_NAMESIZE)) lpszOut[0] = 0;
}

}  // namespace

void CPlayer::readGameConfig() {
  KIniReader ini;
  if (!ini.load(KMiscTools::makeFilePath("data/game/game.ini"))) {
    abortOnFile("game.ini");
    return;
  }
  readName(ini, "config", "startscene", _szStartScene);
  if (!_szStartScene[0]) kCopyText(_szStartScene, sizeof(_szStartScene), "test_scene");

  _nOverlayCount = 0;
  for (int32_t n = 1; n <= CPLAYER_OVERLAYS; n++) {
    char szKey[32];
    snprintf(szKey, sizeof(szKey), "overlay%ld", (long)n);
    readName(ini, "config", szKey, _szOverlays[n - 1]);
    if (!_szOverlays[n - 1][0]) break;
    _nOverlayCount = n;
  }
  for (int32_t n = 1; n <= CPLAYER_JUMPTOS; n++) {
    char szKey[32];
    snprintf(szKey, sizeof(szKey), "jumpto%ld", (long)n);
    readName(ini, "debug", szKey, _szJumpTo[n - 1]);
  }
  char szLanguage[CPLAYER_NAMESIZE];
  readName(ini, "config", "language", szLanguage);
  if (szLanguage[0]) kCopyText(_szLanguage, sizeof(_szLanguage), szLanguage);
}

void CPlayer::checkOverrideFile() {
  // In the editor's folder beside the game's own.
  char szRelative[64];
  snprintf(szRelative, sizeof(szRelative), "../%s/override.ini", "MudoEdit");
  char szPath[K_MAXPATH_UTF8];
  if (!statePath(szRelative, szPath, sizeof(szPath))) return;

  KResourceFileInfo info;
  int64_t nTime = KResource::getFileInfo(szPath, &info) ? info.nModTime : 0;
  if (_nOverrideTime != 0 && _nOverrideTime == nTime) return;

  KIniReader ini;
  if (ini.load(szPath)) {
    KMiscTools::removeFile(szPath);
    char szPrevious[CPLAYER_NAMESIZE];
    kCopyText(szPrevious, sizeof(szPrevious), _szStartScene);
    readName(ini, "config", "startscene", _szStartScene);
    if (!_szStartScene[0]) kCopyText(_szStartScene, sizeof(_szStartScene), szPrevious);
    _bReloadRequested = true;
  }
  _nOverrideTime = nTime;
}
