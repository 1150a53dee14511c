// The scenes' budget: what a scene takes is counted before it is spent, and
// parsed scenes that nothing uses make room for it, least recently used
// first. An unloaded scene keeps its state and comes back as it left, only
// parsed again.
#include <stdio.h>

#include "core/KMiscTools.h"
#include "core/KQEL.h"
#include "image/KImageCodec.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneBudget.h"
#include "player/CSceneMedia.h"
#include "player/sprites/CBrush.h"
#include "ui/KManagedGraphicList.h"

namespace {

// The scene's file, as its loader names it.
void sceneFilePath(const CScene *lpScene, char *lpszPath, size_t nSize) {
  snprintf(lpszPath, nSize, "data/scenes/%s%s.ini", lpScene->szFolder, lpScene->szFileBase);
  for (char *p = lpszPath; *p; p++) {
    if (*p >= 'A' && *p <= 'Z') *p = (char)(*p - 'A' + 'a');
  }
}

}  // namespace

bool CPlayer::reserveSceneBytes(CScene *lpScene, int64_t *lpSceneBytes, int64_t nBytes, int64_t nStateBytes) {
  const int64_t nBudget = _playerScenes.budget();
  const int64_t nScene = lpScene->nDefinitionBytes + lpScene->nPictureBytes + nBytes + nStateBytes;
  if (nScene > nBudget) {
    char szPath[K_MAXPATH_UTF8];
    sceneFilePath(lpScene, szPath, sizeof(szPath));
    KQEL::logMessage("Game: cannot load %s: %lld bytes, more than the %lld scenes may hold", szPath,
                     (long long)nScene, (long long)nBudget);
    return refuseSceneFile(szPath);
  }
  const char *lpszState = nStateBytes > 0 ? lpScene->szName : nullptr;
  if (_playerScenes.reserve(lpSceneBytes, nBytes, lpszState, nStateBytes)) return true;
  lpScene->nRoomAsked = nBytes + (lpszState ? _playerScenes.stateGrowth(lpszState, nStateBytes) : 0);
  return false;
}

bool CPlayer::countCopyBytes(CScene *lpScene, const CSprite *lpSource) {
  // Counted afresh from the copies alive: those deleted since the last copy
  // give their bytes back here, and all of them at the scene's unload, when
  // they die with it. The count never runs ahead of what the scene holds.
  const int64_t nBytes = lpScene->copyBytes() + CScene::spriteBytes(lpSource);
  if (unloadIdleScenesFor(lpScene, nBytes - lpScene->nCopyBytes) && _playerScenes.recount(&lpScene->nCopyBytes, nBytes))
    return true;
  KQEL::logMessage("Game: sprite %08lx cannot be copied in scene %s: its bytes have no room in the %lld bytes scenes "
                   "may hold",
                   (unsigned long)lpSource->nId, lpScene->szName, (long long)_playerScenes.budget());
  return false;
}

bool CPlayer::countScenePictures(CScene *lpScene, const CSceneMedia &media, char *lpszName, size_t nNameSize,
                                 int64_t *lpBytes) {
  int64_t nPictures = 0, nOther = 0;
  if (!countSceneMedia(media, lpszName, nNameSize, &nPictures, &nOther)) return false;
  *lpBytes = nPictures + nOther;
  if (nPictures <= CSCENE_MAXPICTUREBYTES) return true;
  char szPath[K_MAXPATH_UTF8];
  sceneFilePath(lpScene, szPath, sizeof(szPath));
  KQEL::logMessage("Game: cannot load %s: more than %lld bytes of pictures", szPath,
                   (long long)CSCENE_MAXPICTUREBYTES);
  return refuseSceneFile(szPath);
}

bool CPlayer::endSceneLoad(CScene *lpScene, bool bInBackground) {
  for (;;) {
    if (!checkSceneLoad(lpScene)) return false;
    const int64_t nAsked = lpScene->nRoomAsked;
    lpScene->nRoomAsked = 0;
    if (nAsked == 0 || lpScene->bCancel.load()) return true;
    if (!makeRoomForScene(lpScene, nAsked)) return false;
    if (bInBackground && _playerScenes.startLoader(lpScene, sceneLoaderThread)) return true;
    sceneLoaderThread(lpScene, 0);
  }
}

bool CPlayer::makeRoomForScene(CScene *lpScene, int64_t nBytes) {
  if (unloadIdleScenesFor(lpScene, nBytes)) return true;
  char szPath[K_MAXPATH_UTF8];
  sceneFilePath(lpScene, szPath, sizeof(szPath));
  KQEL::logMessage("Game: cannot load %s: %lld bytes more do not fit beside the %lld of scenes in use, of %lld",
                   szPath, (long long)nBytes, (long long)_playerScenes.heldBytes(), (long long)_playerScenes.budget());
  abortOnSceneFile(lpScene, szPath);
  return false;
}

bool CPlayer::unloadIdleScenesFor(const CScene *lpFor, int64_t nBytes) {
  while (!_playerScenes.fits(nBytes)) {
    CScene *lpIdle = _playerScenes.leastRecentlyUsedIdle(lpFor);
    if (!lpIdle) return false;
    logAction("Game: %s unloaded to make room for %s", lpIdle->szName, lpFor->szName);
    // Its state stays: it comes back as it left, only parsed again. A walk
    // up the stack may still hold the object: it is emptied now, freed later.
    unloadScene(lpIdle);
    _deferred.keepScene(lpIdle);
  }
  return true;
}
