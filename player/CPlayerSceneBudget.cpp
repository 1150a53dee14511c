// The scenes' budget: what a scene takes is counted before it is spent, and
// scenes that nothing uses, parsed or loaded ahead, make room for it, least
// recently used first. An unloaded scene keeps its state and comes back as
// it left, only parsed again.
#include <stdio.h>

#include <vector>

#include "core/KAsciiText.h"
#include "core/KMiscTools.h"
#include "core/KQEL.h"
#include "image/KImageCodec.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneBudget.h"
#include "player/CSceneLayers.h"
#include "player/CSceneMedia.h"
#include "player/CSceneState.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CSpriteHandle.h"
#include "ui/KManagedGraphicList.h"

bool CPlayer::reserveSceneBytes(CScene *lpScene, int64_t *lpSceneBytes, int64_t nBytes, int64_t nStateBytes) {
  const int64_t nBudget = _playerScenes.budget();
  const int64_t nScene = lpScene->nDefinitionBytes + lpScene->nPictureBytes + nBytes + nStateBytes;
  if (nScene > nBudget) {
    char szPath[K_MAXPATH_UTF8];
    CScene::filePath(lpScene->szFolder, lpScene->szName, szPath, sizeof(szPath));
    KQEL::logMessage("Game: cannot load %s: %lld bytes, more than the %lld scenes may hold", szPath,
                     (long long)nScene, (long long)nBudget);
    lpScene->bLargerThanBudget = 1;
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

namespace {

// Where a sprite's taken keys count: a copy's with the copy, as it was
// counted, those of the scene file's sprites beside the definition.
int64_t *takenKeysField(CScene *lpScene, const CSprite *lpSprite) {
  return lpSprite->nKind == CSPRITE_KIND_DEFINITION ? &lpScene->nTakenKeyBytes : &lpScene->nCopyBytes;
}

// What that field counts with the sprite holding the source's keys.
int64_t takenKeysCount(const CScene *lpScene, const CSprite *lpSprite, const CSprite *lpSource) {
  const int64_t nGrowth =
      CScene::keyBytes(lpSprite, CScene::keysToTake(lpSource)) - CScene::keyBytes(lpSprite, lpSprite->nKeys);
  return (lpSprite->nKind == CSPRITE_KIND_DEFINITION ? lpScene->takenKeyBytes() : lpScene->copyBytes()) + nGrowth;
}

}  // namespace

bool CPlayer::countTakenKeys(CSprite *&lpSprite, CSprite *&lpSource) {
  // Counted afresh from the sprites, as copies are: keys given back since
  // the last take give their bytes back here.
  CScene *lpScene = lpSprite->lpScene;
  const uint32_t nId = lpSprite->nId;
  const int32_t nKeys = CScene::keysToTake(lpSource);
  const int64_t nGrowth = takenKeysCount(lpScene, lpSprite, lpSource) - *takenKeysField(lpScene, lpSprite);
  CSpriteHandle sprite(lpSprite), source(lpSource);
  const bool bRoom = unloadIdleScenesFor(lpScene, nGrowth);
  lpSprite = sprite.get();
  lpSource = source.get();
  if (!lpSprite || !lpSprite->lpScene) return false;
  lpScene = lpSprite->lpScene;
  if (bRoom && lpSource &&
      _playerScenes.recount(takenKeysField(lpScene, lpSprite), takenKeysCount(lpScene, lpSprite, lpSource)))
    return true;
  KQEL::logMessage("Game: sprite %08lx cannot take %ld keys in scene %s: their bytes have no room in the %lld bytes "
                   "scenes may hold",
                   (unsigned long)nId, (long)nKeys, lpScene->szName, (long long)_playerScenes.budget());
  return false;
}

bool CPlayer::countScenePictures(CScene *lpScene, const CSceneMedia &media, char *lpszName, size_t nNameSize,
                                 int64_t *lpBytes) {
  int64_t nPictures = 0, nOther = 0;
  if (!countSceneMedia(media, lpScene->bCancel, lpszName, nNameSize, &nPictures, &nOther)) return false;
  *lpBytes = nPictures + nOther;
  if (nPictures <= CSCENE_MAXPICTUREBYTES) return true;
  char szPath[K_MAXPATH_UTF8];
  CScene::filePath(lpScene->szFolder, lpScene->szName, szPath, sizeof(szPath));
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
  CScene::filePath(lpScene->szFolder, lpScene->szName, szPath, sizeof(szPath));
  KQEL::logMessage("Game: cannot load %s: %lld bytes more do not fit beside the %lld of scenes in use, of %lld",
                   szPath, (long long)nBytes, (long long)_playerScenes.heldBytes(), (long long)_playerScenes.budget());
  abortOnSceneRoom(lpScene);
  return false;
}

bool CPlayer::unloadIdleScenesFor(const CScene *lpFor, int64_t nBytes) {
  auto isShownNext = [this](const CScene *lpScene) {
    return isPendingSwitchTarget(lpScene) || isReloadedLayerScene(lpScene);
  };
  while (!_playerScenes.fits(nBytes)) {
    CScene *lpIdle = _playerScenes.leastRecentlyUsedIdle(lpFor, isShownNext);
    if (!lpIdle) return false;
    logAction("Game: %s unloaded to make room for %s", lpIdle->szName, lpFor->szName);
    // A scene loaded ahead gives its pictures back first, then goes as a
    // parsed one does. Its scripts' finalizers are game code, which the
    // caller (a load, a copy, a change being logged) may not run with what
    // it holds: they are closed at the next frame's start. Its state stays:
    // it comes back as it left, only parsed again. A walk up the stack may
    // still hold the object: it is emptied now, freed later.
    std::vector<CScript *> scripts;
    lpIdle->takeScripts(&scripts);
    _deferred.keepScripts(scripts);
    unloadScene(lpIdle);
    _deferred.keepScene(lpIdle);
  }
  return true;
}

bool CPlayer::isPendingSwitchTarget(const CScene *lpScene) {
  CInsertedSceneWalk walk(_layers);
  while (const CScene *lpShown = walk.next()) {
    const CSceneState *lpState = lpShown->lpSceneState;
    if (lpState && lpState->szPendingTarget[0] &&
        kAsciiEqualNoCase(CScene::namePart(lpState->szPendingTarget), lpScene->szName))
      return true;
  }
  return false;
}

bool CPlayer::isReloadedLayerScene(const CScene *lpScene) {
  if (!_bReloading) return false;
  for (int32_t nLayer = 0; nLayer < CPLAYER_LAYERS; nLayer++) {
    const char *lpszName = _persistentState.layerScene(nLayer);
    if (lpszName[0] && kAsciiEqualNoCase(CScene::namePart(lpszName), lpScene->szName)) return true;
  }
  return false;
}
