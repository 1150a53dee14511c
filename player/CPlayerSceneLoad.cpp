// Scenes by name: the loader thread that parses a scene and decodes its
// pictures, and the main thread that joins it, releases and unloads scenes.
// The loader writes its own scene: the definition, the pictures' slots, the
// load state (atomic), the bytes it found no room for and whether the scene
// is larger than the whole budget. It writes the scene's counted bytes and
// its state's records in the budget under the budget's lock, the failed
// file name under that name's lock, and the picture cache under the cache's.
// The main thread reads the scene and the failed file name only after
// joining it. At most one loader runs at a time.
#include <stdio.h>
#include <string.h>

#include <new>

#include <string>
#include <vector>

#include "core/KLoadingFile.h"
#include "core/KMiscTools.h"
#include "core/KQEL.h"
#include "core/KStringUtil.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneMedia.h"
#include "player/CSceneState.h"
#include "player/CScript.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "resource/KResource.h"
#include "text/KText.h"

namespace {


// A scene the player or a script is working with: in its layer, loading,
// being finished, released or unloaded, or running one of its scripts
// somewhere up the stack.
bool isSceneInUse(const CScene *lpScene) {
  if (lpScene->nLoadState.load() == CSCENE_INSERTED || lpScene->lpLoaderThread) return true;
  return lpScene->bFinishing || lpScene->isBeingReleased() || lpScene->runsScript();
}

// A scene whose definition the main thread may read as it is.
bool isReadable(const CScene *lpScene) {
  return !lpScene->lpLoaderThread && !lpScene->bUnloading && lpScene->nLoadState.load() >= CSCENE_PARSED;
}

// The scene file of a requested name as the game names it; whether it is
// there, with its time.
bool findSceneFile(const char *lpszRequest, char *lpszPath, size_t nSize, KResourceFileInfo *lpInfo) {
  CScene::filePath("", lpszRequest, lpszPath, nSize);
  char szFullPath[K_MAXPATH_UTF8];
  KMiscTools::makeFilePathInBuffer(lpszPath, szFullPath, sizeof(szFullPath));
  return KResource::getFileInfo(szFullPath, lpInfo);
}

}  // namespace

CScene *CPlayer::requestScene(const char *lpszName) {
  if (!lpszName || !lpszName[0]) return nullptr;
  int32_t nTargetLayer = _playerScenes.takeQueuedLoad(lpszName);

  char szPath[K_MAXPATH_UTF8];
  KResourceFileInfo info;
  bool bFound = findSceneFile(lpszName, szPath, sizeof(szPath), &info);

  // Scenes are known by their name without folder.
  CScene *lpScene = findScene(CScene::namePart(lpszName));
  if (lpScene && (!bFound || info.nModTime > lpScene->nFileTime) && isSceneInUse(lpScene)) {
    // Unloading it would free what the player or a running script holds.
    logAction("Game: %s is in use, kept although %s %s", lpScene->szName, szPath, bFound ? "changed" : "is gone");
  } else if (lpScene && (!bFound || info.nModTime > lpScene->nFileTime)) {
    // The load queue's walk, an action or a scene switch up the stack may
    // still hold the old object: it is emptied now and freed later.
    unloadScene(lpScene);
    _deferred.keepScene(lpScene);
    lpScene = nullptr;
  }
  if (!lpScene) lpScene = _playerScenes.addNew(lpszName, nTargetLayer, bFound ? info.nModTime : 0);
  _playerScenes.markUsed(lpScene);
  if (lpScene->lpLoaderThread || lpScene->nLoadState.load() >= CSCENE_PICTURES) return lpScene;

  if (_playerScenes.runningLoads() > 0) cancelLoads();
  lpScene->nTargetLayer = nTargetLayer;
  if (!_playerScenes.startLoader(lpScene, sceneLoaderThread)) {
    // Without a thread the scene still loads, here and now.
    KQEL::logMessage("Game: no loader thread for %s, loading it now", lpScene->szName);
    sceneLoaderThread(lpScene, 0);
    endSceneLoad(lpScene, false);
  }
  return lpScene;
}

CScene *CPlayer::readSceneForReplay(const char *lpszName) {
  // A record names a scene without its folder; one from a damaged save that
  // reaches elsewhere is not read.
  if (!lpszName || !lpszName[0] || strpbrk(lpszName, "/\\") || CScene::nameReachesOutside(lpszName)) return nullptr;
  CScene *lpScene = findScene(lpszName);
  if (lpScene && isReadable(lpScene)) return lpScene;
  // A loader writes the failed file name and asks for room as this read
  // does: every load under way ends first, as the frame's queue would end it.
  for (CScene *lpLoading = _playerScenes.first(); lpLoading;) {
    if (!lpLoading->lpLoaderThread) {
      lpLoading = KList<CScene>::next(lpLoading);
      continue;
    }
    joinSceneLoader(lpLoading);
    lpLoading = _playerScenes.first();  // an ended load may have unloaded scenes
  }
  lpScene = findScene(lpszName);
  if (lpScene && isReadable(lpScene)) return lpScene;
  // Its sprites on their way out, or a load stopped on the way that is
  // being released.
  if (lpScene && lpScene->isBeingReleased()) return nullptr;
  if (!lpScene) {
    // Asked for in the folder it was unloaded from, when it was.
    const std::string request = _playerScenes.unloaded().request(lpszName);
    char szPath[K_MAXPATH_UTF8];
    KResourceFileInfo info;
    if (!findSceneFile(request.c_str(), szPath, sizeof(szPath), &info)) return nullptr;
    lpScene = _playerScenes.addNew(request.c_str(), CSCENE_LAYER_ANY, info.nModTime);
  }
  _playerScenes.markUsed(lpScene);
  // Parsed only, here: an idle scene like any other, which makes room for
  // itself as a load does, and gives way to the next.
  while (!parseScene(lpScene) && !_playerScenes.hasFailedFile() && lpScene->nRoomAsked) {
    const int64_t nAsked = lpScene->nRoomAsked;
    lpScene->nRoomAsked = 0;
    if (!unloadIdleScenesFor(lpScene, nAsked)) break;
    if (findScene(lpszName) != lpScene) return nullptr;  // game code the unloads ran took it
  }
  lpScene->nRoomAsked = 0;
  _playerScenes.clearFailedFile();
  if (lpScene->nLoadState.load() >= CSCENE_PARSED) return lpScene;
  unloadScene(lpScene);
  _deferred.keepScene(lpScene);
  return nullptr;
}

void CPlayer::sceneLoaderThread(void *lpUser, int32_t) {
  CPlayer *lpPlayer = getPlayer();
  CScene *lpScene = static_cast<CScene *>(lpUser);
  if (lpPlayer && lpPlayer->parseScene(lpScene)) lpPlayer->loadSceneImages(lpScene);
}

bool CPlayer::loadSceneImages(CScene *lpScene) {
  if (lpScene->nLoadState.load() >= CSCENE_PICTURES || lpScene->bCancel.load()) return true;
  // The loader's own buffer: the main thread never writes it.
  char szName[K_MAXPATH];
  szName[0] = 0;
  KLoadingFile loading(szName);
  try {
    return loadScenePictures(lpScene, szName, sizeof(szName));
  } catch (const std::bad_alloc &) {
    // The pictures loaded so far stay in their slots, released with the scene.
    KQEL::logMessage("Game: cannot load %s: out of memory", szName);
    _playerScenes.setFailedFile(szName);
    return false;
  }
}

bool CPlayer::loadScenePictures(CScene *lpScene, char *lpszName, size_t nNameSize) {
  KManagedGraphicList *lpGraphics = getGraphics();
  char szFailed[CPLAYER_PATHSIZE];
  // Counted before any is decoded, once for each time they are loaded.
  CSceneMedia media;
  listSceneMedia(lpScene, &media);
  int64_t nPictureBytes = 0;
  if (!countScenePictures(lpScene, media, lpszName, nNameSize, &nPictureBytes)) return false;
  _playerScenes.giveBack(&lpScene->nPictureBytes);
  // Its state is counted with them: it stays once the scene is gone.
  if (!reserveSceneBytes(lpScene, &lpScene->nPictureBytes, nPictureBytes, sceneStateBytes(lpScene, 0, 0))) return false;

  for (const CSceneMedia::Picture &picture : media.pictures) {
    if (lpScene->bCancel.load()) break;
    if (*picture.lpSlot) continue;
    kCopyText(lpszName, nNameSize, picture.name.c_str());
    // A picture made of a colour and an alpha file names the one at fault.
    *picture.lpSlot = lpGraphics->getGraphicNamingFailure(lpszName, true, true, false, -1, CSCENE_ALPHASUFFIX,
                                                           szFailed, sizeof(szFailed));
    if (!*picture.lpSlot) {
      _playerScenes.setFailedFile(szFailed);
      return false;
    }
  }
  if (!lpScene->bCancel.load()) lpScene->nLoadState.store(CSCENE_PICTURES);
  return true;
}

bool CPlayer::joinSceneLoader(CScene *lpScene) {
  if (!_playerScenes.joinLoader(lpScene)) return true;
  return endSceneLoad(lpScene, false);
}

bool CPlayer::checkSceneLoad(CScene *lpScene) {
  char szFailed[CPLAYER_PATHSIZE];
  if (!_playerScenes.takeFailedFile(szFailed, sizeof(szFailed))) return true;
  if (lpScene->bLargerThanBudget) {
    lpScene->bLargerThanBudget = 0;
    abortOnSceneRoom(lpScene);
  } else {
    abortOnSceneFile(lpScene, szFailed);
  }
  return false;
}

void CPlayer::abortOnSceneFile(CScene *lpScene, const char *lpszFile) {
  KQEL::logMessage("Game: error loading %s", lpszFile);
  releaseScene(lpScene);
  abortOnFile(lpszFile);
}

void CPlayer::abortOnSceneRoom(CScene *lpScene) {
  char szName[sizeof(lpScene->szName)];
  kCopyText(szName, sizeof(szName), lpScene->szName);
  releaseScene(lpScene);
  abortOnRoom(szName);
}

void CPlayer::abortOnRoom(const char *lpszScene) { abortOnMemory(lpszScene); }

void CPlayer::releaseScene(CScene *lpScene) {
  if (!lpScene) return;
  if (lpScene->lpLoaderThread) {
    lpScene->bCancel.store(true);
    if (!joinSceneLoader(lpScene)) return;
  }
  if (lpScene->nLoadState.load() <= CSCENE_PARSED && !lpScene->bCancel.load()) return;
  if (lpScene->bReleasing) return;
  CSceneFlagScope releasing(lpScene->bReleasing);
  lpScene->bCancel.store(false);
  onFlagsGoing(lpScene);
  removeScene(lpScene);

  // The scripts leave their slots before any is closed.
  std::vector<CScript *> scripts;
  lpScene->takeScripts(&scripts);
  // The brushes' fonts and videos go after the elements drawn with them
  // (gone with the scene's container) and before any game code runs.
  for (int32_t i = 0; i < lpScene->nBrushes; i++) {
    CBrush *lpBrush = &lpScene->lpBrushes[i];
    if (lpBrush->lpVideo) getVideos()->releaseVideo(lpBrush->lpVideo);
    lpBrush->lpVideo = nullptr;
    delete lpBrush->lpText;
    lpBrush->lpText = nullptr;
  }
  for (CScript *lpScript : scripts) delete lpScript;
  for (int32_t i = 0; i < lpScene->nAtlases; i++) {
    if (lpScene->lpAtlases[i]) getGraphics()->releaseGraphic(lpScene->lpAtlases[i]);
    lpScene->lpAtlases[i] = nullptr;
  }
  if (lpScene->lpBackground) getGraphics()->releaseGraphic(lpScene->lpBackground);
  lpScene->lpBackground = nullptr;
  _playerScenes.giveBack(&lpScene->nPictureBytes);
  _playerScenes.markUsed(lpScene);
  // A scene stopped before its files were read keeps nothing to reuse.
  if (lpScene->nLoadState.load() > CSCENE_PARSED) lpScene->nLoadState.store(CSCENE_PARSED);
}

void CPlayer::unloadScene(CScene *lpScene) {
  if (!lpScene || lpScene->bUnloading) return;
  CSceneFlagScope unloading(lpScene->bUnloading);
  releaseScene(lpScene);
  // A scene still in its layer (its scripts put it back, or the release left
  // early) is taken out now: its listeners and elements must not outlive it.
  if (lpScene->nLoadState.load() == CSCENE_INSERTED) removeScene(lpScene);
  // The next insertion rebuilds the scene's run-time changes from its log.
  if (CSceneState *lpState = findSceneState(lpScene->szName)) lpState->bReplayPending = 1;

  delete[] lpScene->lpAtlases;
  lpScene->lpAtlases = nullptr;
  lpScene->nAtlases = 0;
  while (CSprite *lpSprite = lpScene->sprites.getHead()) {
    retireSprite(lpSprite);
    lpScene->spriteHash.hashRemove(lpSprite);
    lpScene->sprites.remove(lpSprite);
    // Its state stays with the scene's state; the sprite stops naming it
    // and its scene, which may be freed first.
    lpSprite->lpState = nullptr;
    lpSprite->lpScene = nullptr;
    lpSprite->lpSceneState = nullptr;
    freeSpriteLater(lpSprite);
  }
  for (int32_t i = 0; i < lpScene->nBrushes; i++) delete lpScene->lpBrushes[i].lpText;
  delete[] lpScene->lpBrushes;  // the brushes free their shapes
  lpScene->lpBrushes = nullptr;
  lpScene->nBrushes = 0;

  _playerScenes.giveBack(&lpScene->nDefinitionBytes);
  _playerScenes.giveBack(&lpScene->nPictureBytes);
  _playerScenes.giveBack(&lpScene->nCopyBytes);
  _playerScenes.giveBack(&lpScene->nTakenKeyBytes);

  // Calls posted to it wait for its next object, as for this one.
  _playerScenes.unloaded().keep(lpScene);
  char szName[sizeof(lpScene->szName)];
  memcpy(szName, lpScene->szName, sizeof(szName));
  lpScene->szName[0] = 0;
  lpScene->nLoadState.store(CSCENE_NEW);
  _playerScenes.remove(lpScene);
  forgetStateBytes(szName);
}

void CPlayer::freeAllScenes() {
  cancelLoads();
  while (CScene *lpScene = _playerScenes.first()) {
    unloadScene(lpScene);
    delete lpScene;
  }
  _playerScenes.unloaded().clear();
  _deferred.freeRetiredScenes();
  freeLeftSprites();
  _persistentState.deleteSceneStates();
  _playerScenes.forgetStates();
  _persistentState.freeStoredEvents();
}
