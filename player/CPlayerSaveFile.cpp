// Save files: the whole persistent game state written to one file and read
// back, the running game rebuilt from it.
#include <stdlib.h>
#include <string.h>

#include "core/KMiscTools.h"
#include "core/KSafeSave.h"
#include "core/KStringUtil.h"
#include "player/CPlayer.h"
#include "player/CSaveFile.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CScript.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CUIRichText.h"
#include "resource/KResource.h"
#include "ui/KUIImage.h"

namespace {

// A save the reader would refuse is not written: the previous one stays.
void logTooLarge(const char *lpszPath) {
  KQEL::logMessage("Game: cannot save %s: the save would be larger than %u bytes, ERROR", lpszPath,
                   (unsigned)CSAVE_MAX_FILE_SIZE);
}

// A save is restored as data only: the author learns while writing the game,
// with the game log on, which saved tables hold functions that a restore
// leaves out.
void logHoldsCode(CPlayer *lpPlayer, const char *lpszPath, const char *lpszTable, const char *lpszScript) {
  lpPlayer->logAction("Game: saving %s: the table '%s' of the script '%s' holds a function, which a restore leaves out",
                      lpszPath, lpszTable, lpszScript);
}

void logBlocksHoldingCode(CPlayer *lpPlayer, const char *lpszPath, const CSavedDataBlock *lpBlocks, int32_t nBlocks) {
  for (int32_t i = 0; i < nBlocks; i++) {
    if (lpBlocks[i].data && lpBlocks[i].bHoldsCode) logHoldsCode(lpPlayer, lpszPath, "_SavedState", lpBlocks[i].szName);
  }
}

void refuseOutsideName(char *lpszName, int32_t &nRefused) {
  if (!CScene::nameReachesOutside(lpszName)) return;
  lpszName[0] = 0;
  nRefused++;
}

// The file is anyone's: what in it would run script text (records the game
// never logs) or open a file outside the game's folders is refused.
void refuseWhatReachesOutside(CSaveImage &image) {
  int32_t nRefused = 0;
  refuseOutsideName(image.szMusic, nRefused);
  refuseOutsideName(image.szAmbient, nRefused);
  for (CSceneState *lpState = image.sceneStates.getHead(); lpState; lpState = KList<CSceneState>::next(lpState)) {
    refuseOutsideName(lpState->szMusic, nRefused);
    refuseOutsideName(lpState->szAmbient, nRefused);
    int32_t nKept = 0;
    for (int32_t i = 0; i < lpState->nActions; i++) {
      if (CPlayer::recordReachesOutside(lpState->lpActions[i])) nRefused++;
      else lpState->lpActions[nKept++] = lpState->lpActions[i];
    }
    lpState->nActions = nKept;
  }
  if (nRefused)
    KQEL::logMessage("Game: %s: %ld entries that would run script text or open files outside the game refused",
                     image.file.c_str(), (long)nRefused);
}

}  // namespace

bool CPlayer::saveLayersExist(const CSaveImage &image) {
  // The digest is no key: a made-up file could name a scene the game does
  // not have, whose load would end the game on a missing file.
  for (const char *lpszName : image.szLayerScene) {
    // A scene from outside the game's folders would bring its own scripts.
    if (CScene::nameReachesOutside(lpszName)) {
      KQEL::logMessage("Game: %s: the scene %s is outside the game, refused", image.file.c_str(), lpszName);
      return false;
    }
    if (!lpszName[0] || findScene(lpszName)) continue;
    char szPath[K_MAXPATH_UTF8], szFullPath[K_MAXPATH_UTF8];
    CScene::filePath("", lpszName, szPath, sizeof(szPath));
    KMiscTools::makeFilePathInBuffer(szPath, szFullPath, sizeof(szFullPath));
    KResourceFileInfo info;
    if (!KResource::getFileInfo(szFullPath, &info)) return false;
  }
  return true;
}

void CPlayer::writeSaveFile(CSaveWriter &writer, const void *lpGlobal, size_t nGlobalSize) {
  _persistentState.writeSaveFile(writer, _playerSounds, lpGlobal, nGlobalSize);
}

void CPlayer::saveState(const char *lpszPath) {
  if (!lpszPath) return;
  releaseDraggedSprites(true, false, nullptr);

  void *lpGlobal = nullptr;
  size_t nGlobalSize = 0;
  bool bGlobalHoldsCode = false;
  if (_lpGlobalScript) CScript::saveSetTable(_lpGlobalScript, "_Global", lpGlobal, nGlobalSize, &bGlobalHoldsCode);
  // A save without the game's own table would restore another game: one
  // too large for a save is refused whole, as a save too large is.
  if (nGlobalSize > CSAVE_MAX_FILE_SIZE) {
    free(lpGlobal);
    logTooLarge(lpszPath);
    return;
  }
  {
    CInsertedSceneWalk walk(_layers);
    while (CScene *lpScene = walk.next()) captureSavedState(lpScene);
  }
  if (bGlobalHoldsCode) logHoldsCode(this, lpszPath, "_Global", _lpGlobalScript->getFilename());
  for (CSceneState *lpState = _persistentState.firstSceneState(); lpState; lpState = KList<CSceneState>::next(lpState)) {
    logBlocksHoldingCode(this, lpszPath, lpState->scriptBlocks, CSCENESTATE_BLOCKS);
    for (CSpriteState *lpSprite = lpState->spriteStates.getHead(); lpSprite; lpSprite = KList<CSpriteState>::next(lpSprite)) {
      logBlocksHoldingCode(this, lpszPath, lpSprite->brushScriptBlocks(), CSPRITESTATE_BLOCKS);
      logBlocksHoldingCode(this, lpszPath, lpSprite->spriteScriptBlocks(), CSPRITESTATE_BLOCKS);
    }
  }

  // The whole file is built first and replaces the old one in one step, so a
  // full disk or a crash half-way keeps the previous save.
  CSaveWriter writer;
  writeSaveFile(writer, lpGlobal, nGlobalSize);
  free(lpGlobal);
  if (writer.tooLarge()) {
    logTooLarge(lpszPath);
    return;
  }
  if (writer.failed()) {
    KQEL::logMessage("Game: cannot save %s: not enough memory", lpszPath);
    return;
  }
  kSaveFileSafely(lpszPath, writer.data(), writer.size());
}

bool CPlayer::readSaveImage(const char *lpszPath, CSaveImage &image) {
  FILE *lpFile = lpszPath ? KQEL::openFile(lpszPath, "rb") : nullptr;
  if (!lpFile) return false;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t nRead;
  bool bTooLarge = false;
  while ((nRead = fread(chunk, 1, sizeof(chunk), lpFile)) > 0) {
    if (bytes.size() + nRead > CSAVE_MAX_FILE_SIZE) {
      bTooLarge = true;
      break;
    }
    bytes.insert(bytes.end(), chunk, chunk + nRead);
  }
  fclose(lpFile);
  if (bTooLarge || !readSaveFile(bytes.data(), bytes.size(), image)) return false;
  // What came from the file is known as such until it is applied.
  image.file = lpszPath;
  for (CSceneState *lpState = image.sceneStates.getHead(); lpState; lpState = KList<CSceneState>::next(lpState))
    kCopyText(lpState->szSaveFile, sizeof(lpState->szSaveFile), lpszPath);
  refuseWhatReachesOutside(image);
  return true;
}

void CPlayer::applySaveImage(CSaveImage &image) {
  _persistentState.takeSavedValues(image);
  _playerSounds.rememberMusic(image.szMusic, image.nMusicPercent);
  _playerSounds.rememberAmbient(image.szAmbient);
  if (_lpGlobalScript) {
    _lpGlobalScript->restoreTable("_Global", _lpGlobalScript->_lpBlob, _lpGlobalScript->_nBlobSize);
    if (!image.global.empty())
      _lpGlobalScript->restoreTableData("_Global", image.global.data(), image.global.size(), image.file.c_str());
  }
  _persistentState.takeSavedLists(image);
  countRestoredStates();
}

void CPlayer::resetToStartLayers() {
  KQEL::logMessage("Game: failed to restore state, resetting");
  resetGameState();
  stopMusic();
  _persistentState.resetToStart(_config.startScene());
  for (int32_t i = 0; i < _config.overlayCount() && i + 1 < CPLAYER_LAYERS; i++)
    _persistentState.setLayerScene(i + 1, _config.overlay(i));
  _playerSounds.rememberMusic("", 100);
  _playerSounds.rememberAmbient("");
}

void CPlayer::restoreState(const char *lpszPath) {
  char szOldLayers[CPLAYER_LAYERS][CPLAYER_NAMESIZE];
  _persistentState.copyLayerScenes(szOldLayers);
  CInsertedSceneWalk walk(_layers);
  while (CScene *lpScene = walk.next()) {
    if (CSceneState *lpState = lpScene->lpSceneState) lpState->dropRequests();
  }
  resetGameState();

  // Nothing of the file reaches the game before all of it was read and its
  // digest matched.
  {
    CSaveImage image;
    if (readSaveImage(lpszPath, image) && saveLayersExist(image))
      applySaveImage(image);
    else
      resetToStartLayers();
  }
  rebuildRestoredGame(szOldLayers);
}

namespace {

// Each layer from the top down: a scene that changed is taken out and the
// file's one inserted; one that stayed is taken out and put back. True when
// a layer changed.
bool replaceRestoredLayers(CPlayer *lpPlayer, const char (*lpszOldLayers)[CPLAYER_NAMESIZE]) {
  bool bLayerChanged = false;
  for (int32_t nLayer = CPLAYER_LAYERS - 1; nLayer >= 0; nLayer--) {
    const char *lpszOld = lpszOldLayers[nLayer];
    const char *lpszNew = lpPlayer->persistentState().layerScene(nLayer);
    CScene *lpOld = lpszOld[0] ? lpPlayer->findScene(lpszOld) : nullptr;
    bool bOldLoaded = lpOld && lpOld->nLoadState.load() >= CSCENE_FINISHED;
    if (strcmp(lpszOld, lpszNew) != 0) {
      if (bOldLoaded) {
        lpPlayer->onFlagsGoing(lpOld);
        lpPlayer->removeScene(lpOld);
        lpPlayer->releaseScene(lpOld);
      }
      if (lpszNew[0]) {
        CScene *lpNew = lpPlayer->requestScene(lpszNew);
        if (lpNew) lpPlayer->finishSceneLoad(lpNew);
        if (lpNew && lpNew->nLoadState.load() == CSCENE_FINISHED) lpPlayer->insertScene(lpNew, nLayer, false);
      }
      bLayerChanged = true;
    } else if (bOldLoaded) {
      lpPlayer->onFlagsGoing(lpOld);
      lpPlayer->removeScene(lpOld);
      if (lpOld->nLoadState.load() == CSCENE_FINISHED) lpPlayer->insertScene(lpOld, nLayer, false);
    }
  }
  return bLayerChanged;
}

// The sounds of the game replaced stop; the file's music and ambient sound start.
void restartRestoredSounds(CPlayer *lpPlayer) {
  lpPlayer->purgeSounds(false);
  lpPlayer->purgeAmbientSounds(false);
  lpPlayer->stopStreamedSounds(-1);

  lpPlayer->sounds().resumeTracks();
}

// Each scene state is discarded as the file asks, or its action log replayed
// now (its scene is inserted) or when its scene is next inserted.
void replayRestoredStates(CPlayer *lpPlayer) {
  bool bDiscarded = false;
  CSceneState *lpNext;
  for (CSceneState *lpState = lpPlayer->persistentState().firstSceneState(); lpState; lpState = lpNext) {
    lpNext = KList<CSceneState>::next(lpState);
    CScene *lpScene = lpPlayer->findScene(lpState->szName);
    if (lpState->bDiscardAfterRestore) {
      lpPlayer->discardSceneState(lpState);
      bDiscarded = true;
    } else if (lpScene && lpScene->nLoadState.load() == CSCENE_INSERTED) {
      lpPlayer->replayActionLog(lpState);
    } else {
      lpState->bReplayPending = 1;
    }
  }
  if (bDiscarded) lpPlayer->reapplySceneStates();
}

// Invisible until the next colour pass of their scene gives the real colours.
void hideRestoredSprites(const CSceneLayers &layers) {
  CInsertedSceneWalk walk(layers);
  while (CScene *lpScene = walk.next()) {
    for (CSprite *lpSprite = lpScene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite)) {
      if (!lpSprite->lpState) continue;
      if (lpSprite->lpImage) lpSprite->lpImage->setColor(1, 1, 1, 0);
      if (lpSprite->lpRichText) static_cast<CUIRichText *>(lpSprite->lpRichText)->setColorMultiplier(1, 1, 1, 0);
      if (lpSprite->lpVideo) static_cast<KUIImage *>(lpSprite->lpVideo)->setColor(1, 1, 1, 0);
    }
  }
}

}  // namespace

void CPlayer::rebuildRestoredGame(const char (*lpszOldLayers)[CPLAYER_NAMESIZE]) {
  _persistentState.setRestoring(true);
  // Every scene still in a layer belongs to the game being replaced and is
  // taken out below; those that stay are entered again once put back. A
  // state the file does not hold is a new one, due to enter its scene: the
  // update here must not run the entry scripts of a scene on its way out.
  reapplySceneStates(false);
  bool bLayerChanged = replaceRestoredLayers(this, lpszOldLayers);
  _persistentState.setRestoring(false);
  restartRestoredSounds(this);
  if (bLayerChanged) resetFrameLoop();
  replayRestoredStates(this);

  _layers.sortContainers();
  for (int32_t nLayer = CPLAYER_LAYERS - 1; nLayer >= 0; nLayer--) {
    CScene *lpOld = lpszOldLayers[nLayer][0] ? findScene(lpszOldLayers[nLayer]) : nullptr;
    if (lpOld) updateScene(lpOld, 0);
  }
  hideRestoredSprites(_layers);
}
