// Scenes asked for ahead of time, loaded one at a time in the background and
// shown in their layer once loaded.
#include <stdio.h>

#include "core/KAsciiText.h"
#include "core/KStringUtil.h"
#include "core/KSysThread.h"
#include "player/CPlayer.h"
#include "player/CScene.h"

void CPlayer::addSceneToLoadQueue(const char *lpszName, int32_t nTargetLayer) {
  if (!lpszName || !lpszName[0]) return;
  for (CQueuedLoad *lpLoad = _queuedLoads.getHead(); lpLoad; lpLoad = KList<CQueuedLoad>::next(lpLoad)) {
    if (kAsciiEqualNoCase(lpLoad->szName, lpszName)) return;
  }
  CScene *lpScene = findScene(CScene::namePart(lpszName));
  if (lpScene && lpScene->nLoadState.load() >= CSCENE_PICTURES) return;
  _queuedLoads.addToTail(new CQueuedLoad(lpszName, nTargetLayer));
}

void CPlayer::updateLoadQueue() {
  // A loader that has ended no longer counts as running, so a finished
  // preload does not hold the queue up.
  for (CScene *lpScene = _scenes.getHead(); lpScene;) {
    CScene *lpNext = KList<CScene>::next(lpScene);
    if (lpScene->lpLoaderThread && lpScene->lpLoaderThread->isDone()) joinSceneLoader(lpScene);
    lpScene = lpNext;
  }
  if (_nRunningLoads == 0 && _queuedLoads.getHead()) {
    char szName[CPLAYER_NAMESIZE];
    kCopyText(szName, sizeof(szName), _queuedLoads.getHead()->szName);
    requestScene(szName);
  }

  for (CScene *lpScene = _scenes.getHead(); lpScene;) {
    CScene *lpNext = KList<CScene>::next(lpScene);
    int32_t nLayer = lpScene->nTargetLayer;
    if (nLayer < 0 || lpScene->nLoadState.load() != CSCENE_PICTURES) {
      lpScene = lpNext;
      continue;
    }
    for (CInsertedScene *lpInserted = _insertedScenes.getHead(); lpInserted;
         lpInserted = KList<CInsertedScene>::next(lpInserted)) {
      CScene *lpOld = lpInserted->lpScene;
      if (lpOld->nLayer != nLayer) continue;
      onFlagsGoing(lpOld);
      removeScene(lpOld);
      releaseScene(lpOld);
      break;
    }
    finishSceneLoad(lpScene);
    resetFrameLoop();
    insertScene(lpScene, nLayer, true);
    if (nLayer < CPLAYER_LAYERS) _persistentState.setLayerScene(nLayer, lpScene->szName);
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
  while (CQueuedLoad *lpLoad = _queuedLoads.getHead()) {
    _queuedLoads.remove(lpLoad);
    delete lpLoad;
  }
  for (CScene *lpScene = _scenes.getHead(); lpScene; lpScene = KList<CScene>::next(lpScene)) {
    if (lpScene->lpLoaderThread) releaseScene(lpScene);
  }
}
