// Scenes asked for ahead of time, loaded one at a time in the background and
// shown in their layer once loaded.
#include <stdio.h>

#include "core/KStringUtil.h"
#include "player/CPlayer.h"
#include "player/CScene.h"

void CPlayer::updateLoadQueue() {
  // A loader that has ended no longer counts as running, so a finished
  // preload does not hold the queue up; one that found no room for its
  // scene starts again once room is made.
  while (CScene *lpEnded = _playerScenes.joinFinishedLoaders()) endSceneLoad(lpEnded, true);
  char szName[CPLAYER_NAMESIZE];
  if (_playerScenes.nextQueuedLoad(szName, sizeof(szName))) requestScene(szName);

  for (CScene *lpScene = _playerScenes.first(); lpScene;) {
    CScene *lpNext = KList<CScene>::next(lpScene);
    int32_t nLayer = lpScene->nTargetLayer;
    if (nLayer < 0 || lpScene->nLoadState.load() != CSCENE_PICTURES) {
      lpScene = lpNext;
      continue;
    }
    if (CScene *lpOld = _layers.sceneInLayer(nLayer)) {
      onFlagsGoing(lpOld);
      removeScene(lpOld);
      releaseScene(lpOld);
    }
    finishSceneLoad(lpScene);
    resetFrameLoop();
    insertScene(lpScene, nLayer, true);
    // The layer is named after what it holds after the scene's first
    // update, which may have switched it away (to the scene that came in)
    // or closed it (none): never after the scene taken out above.
    if (nLayer < CPLAYER_LAYERS) {
      const CScene *lpHeld = _layers.sceneInLayer(nLayer);
      _persistentState.setLayerScene(nLayer, lpHeld ? lpHeld->szName : "");
    }
    lpScene->nTargetLayer = CSCENE_LAYER_ANY;
    purgeSounds(false);
    purgeAmbientSounds(false);
    char szEvent[CPLAYER_NAMESIZE + 16];
    snprintf(szEvent, sizeof(szEvent), "sceneloaded:%s", lpScene->szName);
    broadcastUserEvent(szEvent);
    lpScene = lpNext;
  }
}

void CPlayer::cancelLoads() {
  _playerScenes.dropQueuedLoads();
  for (CScene *lpScene = _playerScenes.first(); lpScene; lpScene = KList<CScene>::next(lpScene)) {
    if (lpScene->lpLoaderThread) releaseScene(lpScene);
  }
}
