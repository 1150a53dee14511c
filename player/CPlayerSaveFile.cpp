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
#include "player/CSceneWalks.h"
#include "player/CScript.h"
#include "player/CSprite.h"
#include "player/sprites/CUIRichText.h"
#include "resource/KResource.h"
#include "ui/KUIImage.h"

namespace {

// Sizes are summed in 64 bits: a save whose blocks pass 2 GB is refused by
// the writer's limit before any of it is kept.
int64_t blockDataSize(const CSavedDataBlock *lpBlocks, int32_t nBlocks) {
  int64_t nSize = 0;
  for (int32_t i = 0; i < nBlocks; i++) {
    if (lpBlocks[i].data) nSize += lpBlocks[i].nSize;
  }
  return nSize;
}

void writeBlockData(CSaveWriter &writer, const CSavedDataBlock *lpBlocks, int32_t nBlocks) {
  for (int32_t i = 0; i < nBlocks; i++) {
    if (lpBlocks[i].data) writer.putBytes(lpBlocks[i].data, (size_t)lpBlocks[i].nSize);
  }
}

int32_t anchorCount(const CSpriteState *lpState) { return lpState->lpAnchorOffsets ? lpState->nAnchorOffsets : 0; }
int32_t handlerSize(const CSpriteState *lpState) { return lpState->lpHandlerData ? lpState->nHandlerDataSize : 0; }

// The size of the block after a scene's action log.
int64_t sceneDataSize(const CSceneState *lpState) {
  int64_t nSize = CSCENESTATE_BLOCKS * CSAVE_BLOCK_HEADER_SIZE + blockDataSize(lpState->scriptBlocks, CSCENESTATE_BLOCKS);
  for (const CSpriteState *lpSprite = lpState->spriteStates.getHead(); lpSprite;
       lpSprite = KList<CSpriteState>::next(lpSprite)) {
    nSize += CSAVE_SPRITE_RECORD_SIZE + 8 * (int64_t)anchorCount(lpSprite) + handlerSize(lpSprite) +
             blockDataSize(lpSprite->brushScriptBlocks, CSPRITESTATE_BLOCKS) +
             blockDataSize(lpSprite->spriteScriptBlocks, CSPRITESTATE_BLOCKS);
  }
  return nSize;
}

void writeFloats(CSaveWriter &writer, const float *lpValues, int32_t nCount) {
  for (int32_t i = 0; i < nCount; i++) writer.putFloat(lpValues[i]);
}

// The 2536-byte record, then its anchors, handler bytes and snapshots.
void writeSpriteState(CSaveWriter &writer, const CSpriteState *lpState) {
  writer.putZeros(12);  // spare, zero
  writer.putUInt(lpState->_nHashKey);
  writer.putZeros(4);
  writer.putUInt(lpState->_nHashKey & 63);
  writeSpriteStateFields(writer, lpState);
  writer.putInt(handlerSize(lpState));
  writer.putInt(anchorCount(lpState));
  writer.putZeros(8);  // spare, zero
  for (const CSavedDataBlock &block : lpState->brushScriptBlocks) writer.putBlockHeader(block);
  for (const CSavedDataBlock &block : lpState->spriteScriptBlocks) writer.putBlockHeader(block);

  writeFloats(writer, lpState->lpAnchorOffsets, 2 * anchorCount(lpState));
  if (handlerSize(lpState) > 0) writer.putBytes(lpState->lpHandlerData, (size_t)handlerSize(lpState));
  writeBlockData(writer, lpState->brushScriptBlocks, CSPRITESTATE_BLOCKS);
  writeBlockData(writer, lpState->spriteScriptBlocks, CSPRITESTATE_BLOCKS);
}

void writeSceneState(CSaveWriter &writer, const CSceneState *lpState) {
  int32_t nActions = lpState->lpActions ? lpState->nActions : 0;
  writer.beginBlock();
  writer.putText(lpState->szName, sizeof(lpState->szName));
  writer.putInt(lpState->storedEvents.getCount());
  writer.putInt(lpState->scriptStrings.getCount());
  writer.putInt(nActions);
  for (int32_t n : lpState->nScriptValues) writer.putInt(n);
  writer.putText(lpState->szMusic, sizeof(lpState->szMusic));
  writer.putText(lpState->szAmbient, sizeof(lpState->szAmbient));
  writer.putInt((int32_t)sceneDataSize(lpState));
  writer.endBlock();

  for (const CStoredEvent *lpEvent = lpState->storedEvents.getHead(); lpEvent; lpEvent = KList<CStoredEvent>::next(lpEvent)) {
    writer.beginBlock();
    writer.putText(lpEvent->szName, sizeof(lpEvent->szName));
    writer.endBlock();
  }
  for (const CSceneScriptString *lpString = lpState->scriptStrings.getHead(); lpString;
       lpString = KList<CSceneScriptString>::next(lpString)) {
    writer.beginBlock();
    writer.putInt(lpString->nValue);
    writer.endBlock();
    writer.beginBlock();
    writer.putText(lpString->szText, sizeof(lpString->szText));
    writer.endBlock();
  }
  if (nActions > 0) {
    writer.beginBlock();
    for (int32_t i = 0; i < nActions; i++) {
      const CSceneAction &action = lpState->lpActions[i];
      writer.putInt(action.nKind);
      writer.putInt(action.nSpriteId);
      for (int32_t n : action.nValue) writer.putInt(n);
      // Raw: text 1 may hold two floats.
      writer.putBytes(action.szText1, sizeof(action.szText1) - 1);
      writer.putZeros(1);
      writer.putText(action.szText2, sizeof(action.szText2));
      writer.putText(action.szText3, sizeof(action.szText3));
      writer.putText(action.szText4, sizeof(action.szText4));
    }
    writer.endBlock();
  }

  writer.beginBlock();
  for (const CSavedDataBlock &block : lpState->scriptBlocks) writer.putBlockHeader(block);
  writeBlockData(writer, lpState->scriptBlocks, CSCENESTATE_BLOCKS);
  for (const CSpriteState *lpSprite = lpState->spriteStates.getHead(); lpSprite;
       lpSprite = KList<CSpriteState>::next(lpSprite)) {
    writeSpriteState(writer, lpSprite);
  }
  writer.endBlock();
}

void moveStoredEvents(KList<CStoredEvent> &list, const std::vector<std::string> &names) {
  for (const std::string &name : names) list.addToTail(new CStoredEvent(name.c_str()));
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
  writer.putUInt(CSAVE_MAGIC);
  writer.putUInt(CSAVE_VERSION);
  writer.beginBlock();
  writer.putInt(_sceneStates.getCount());
  writer.putZeros(8);
  for (const char *lpszName : _szLayerScene) writer.putText(lpszName, CPLAYER_NAMESIZE);
  writer.putText(_playerSounds.currentMusic(), CPLAYER_PATHSIZE);
  writer.putText(_playerSounds.currentAmbient(), CPLAYER_PATHSIZE);
  writer.putInt(_playerSounds.musicPercent());
  writer.putByte(_bInputLock ? 1 : 0);
  writer.putByte(_bModeBytes[0] ? 1 : 0);
  writer.putByte(_bModeBytes[1] ? 1 : 0);
  writer.putZeros(1);
  for (int32_t n : _nSavedValues) writer.putInt(n);
  writer.putInt(0);  // scene-handler data
  writer.putInt((int32_t)nGlobalSize);
  writer.putInt(_storedEvents.getCount());
  writer.putInt(_globalVariables.getCount());
  writer.endBlock(false);

  if (nGlobalSize > 0) {
    writer.beginBlock();
    writer.putBytes(lpGlobal, nGlobalSize);
    writer.endBlock();
  }
  for (const CStoredEvent *lpEvent = _storedEvents.getHead(); lpEvent; lpEvent = KList<CStoredEvent>::next(lpEvent)) {
    writer.beginBlock();
    writer.putText(lpEvent->szName, sizeof(lpEvent->szName));
    writer.endBlock();
  }
  for (const CGlobalVariable *lpVariable = _globalVariables.getHead(); lpVariable;
       lpVariable = KList<CGlobalVariable>::next(lpVariable)) {
    writer.beginBlock();
    writer.putText(lpVariable->szName, sizeof(lpVariable->szName));
    writer.endBlock();
    writer.beginBlock();
    writer.putText(lpVariable->szValue, sizeof(lpVariable->szValue));
    writer.endBlock();
  }
  for (const CSceneState *lpState = _sceneStates.getHead(); lpState; lpState = KList<CSceneState>::next(lpState)) {
    writeSceneState(writer, lpState);
  }
  writer.finish();
}

void CPlayer::saveState(const char *lpszPath) {
  if (!lpszPath) return;
  releaseDraggedSprites(true, false, nullptr);

  void *lpGlobal = nullptr;
  size_t nGlobalSize = 0;
  if (_lpGlobalScript) CScript::saveSetTable(_lpGlobalScript, "_Global", lpGlobal, nGlobalSize);
  if (nGlobalSize > INT32_MAX) {
    free(lpGlobal);
    lpGlobal = nullptr;
    nGlobalSize = 0;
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
    KQEL::logMessage("Game: cannot save %s: the save would be larger than %u bytes, ERROR", lpszPath,
                     (unsigned)CSAVE_MAX_FILE_SIZE);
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
  memcpy(_szLayerScene, image.szLayerScene, sizeof(_szLayerScene));
  _playerSounds.rememberMusic(image.szMusic, image.nMusicPercent);
  _playerSounds.rememberAmbient(image.szAmbient);
  _bInputLock = image.nModeBytes[0] != 0;
  _bModeBytes[0] = image.nModeBytes[1] != 0;
  _bModeBytes[1] = image.nModeBytes[2] != 0;
  memcpy(_nSavedValues, image.nSavedValues, sizeof(_nSavedValues));
  if (_lpGlobalScript) {
    _lpGlobalScript->restoreTable("_Global", _lpGlobalScript->_lpBlob, _lpGlobalScript->_nBlobSize);
    if (!image.global.empty()) _lpGlobalScript->restoreTable("_Global", image.global.data(), image.global.size());
  }
  moveStoredEvents(_storedEvents, image.storedEvents);
  for (const CSavedVariable &variable : image.variables) setGlobalVariable(variable.szName, variable.szValue);
  while (CSceneState *lpState = image.sceneStates.getHead()) {
    image.sceneStates.remove(lpState);
    _sceneStates.addToTail(lpState);
  }
}

void CPlayer::resetToStartLayers() {
  KQEL::logMessage("Game: failed to restore state, resetting");
  resetGameState();
  stopMusic();
  for (int32_t nLayer = 0; nLayer < CPLAYER_LAYERS; nLayer++) _szLayerScene[nLayer][0] = 0;
  if (_config.startScene()[0]) kCopyText(_szLayerScene[0], CPLAYER_NAMESIZE, _config.startScene());
  for (int32_t i = 0; i < _config.overlayCount() && i + 1 < CPLAYER_LAYERS; i++)
    kCopyText(_szLayerScene[i + 1], CPLAYER_NAMESIZE, _config.overlay(i));
  _playerSounds.rememberMusic("", 100);
  _playerSounds.rememberAmbient("");
  memset(_nSavedValues, 0, sizeof(_nSavedValues));
}

void CPlayer::restoreState(const char *lpszPath) {
  char szOldLayers[CPLAYER_LAYERS][CPLAYER_NAMESIZE];
  memcpy(szOldLayers, _szLayerScene, sizeof(szOldLayers));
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
    const char *lpszNew = lpPlayer->_szLayerScene[nLayer];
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
  for (CSceneState *lpState = lpPlayer->_sceneStates.getHead(); lpState; lpState = lpNext) {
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
  _bRestoring = true;
  // Every scene still in a layer belongs to the game being replaced and is
  // taken out below; those that stay are entered again once put back. A
  // state the file does not hold is a new one, due to enter its scene: the
  // update here must not run the entry scripts of a scene on its way out.
  reapplySceneStates(false);
  bool bLayerChanged = replaceRestoredLayers(this, lpszOldLayers);
  _bRestoring = false;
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
