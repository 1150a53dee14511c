// Save files: the whole persistent game state written to one file and read
// back, the running game rebuilt from it.
#include <stdlib.h>
#include <string.h>

#include "core/KAsciiText.h"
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

}  // namespace

bool CPlayer::saveLayersExist(const CSaveImage &image) {
  // The digest is no key: a made-up file could name a scene the game does
  // not have, whose load would end the game on a missing file.
  for (const char *lpszName : image.szLayerScene) {
    if (!lpszName[0] || findScene(lpszName)) continue;
    char szPath[K_MAXPATH_UTF8], szFullPath[K_MAXPATH_UTF8];
    snprintf(szPath, sizeof(szPath), "data/scenes/%s.ini", lpszName);
    for (char *p = szPath; *p; p++) *p = kAsciiLower(*p);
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
  if (_lpGlobalScript) CScript::saveSetTable(_lpGlobalScript, "_Global", lpGlobal, nGlobalSize);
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
  return !bTooLarge && readSaveFile(bytes.data(), bytes.size(), image);
}

void CPlayer::applySaveImage(CSaveImage &image) {
  _persistentState.takeSavedValues(image);
  _playerSounds.rememberMusic(image.szMusic, image.nMusicPercent);
  _playerSounds.rememberAmbient(image.szAmbient);
  if (_lpGlobalScript) {
    _lpGlobalScript->restoreTable("_Global", _lpGlobalScript->_lpBlob, _lpGlobalScript->_nBlobSize);
    if (!image.global.empty()) _lpGlobalScript->restoreTable("_Global", image.global.data(), image.global.size());
  }
  _persistentState.takeSavedLists(image);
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
    CSceneState *lpState = lpScene->lpSceneState;
    if (!lpState) continue;
    lpState->putFaderAtRest();
    lpState->szPendingTarget[0] = 0;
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
