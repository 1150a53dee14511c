// What scripts and display handlers remember across a scene's absence and a
// save: each script's "_SavedState" table and each handler's bytes, kept in
// the scene's state as named blocks.
#include <stdlib.h>
#include <string.h>

#include "core/KStringUtil.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CScript.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CUIDisplayHandler.h"

namespace {

const char *const kSavedState = "_SavedState";

// Handler bytes are kept in whole 32-bit words.
int32_t roundedHandlerSize(int32_t nBytes) { return nBytes > 0 ? (int32_t)(((uint32_t)nBytes + 3u) & ~3u) : 0; }

// Fills the blocks from the first on with the snapshots of the scripts that
// exist, each named after its slot's script name.
void captureScripts(CScript *const *lpScripts, const char (*lpszNames)[CPLAYER_NAMESIZE], int32_t nSlots,
                    CSavedDataBlock *lpBlocks, int32_t nBlocks) {
  for (int32_t i = 0; i < nBlocks; i++) lpBlocks[i].clear();
  int32_t nNext = 0;
  for (int32_t i = 0; i < nSlots && nNext < nBlocks; i++) {
    if (!lpScripts[i]) continue;
    CSavedDataBlock &block = lpBlocks[nNext++];
    kCopyText(block.szName, sizeof(block.szName), lpszNames[i]);
    void *lpData = nullptr;
    size_t nSize = 0;
    CScript::saveSetTable(lpScripts[i], kSavedState, lpData, nSize, &block.bHoldsCode);
    if (nSize > INT32_MAX) {
      free(lpData);
      lpData = nullptr;
      nSize = 0;
    }
    block.data = lpData;
    block.nSize = lpData ? (int32_t)nSize : 0;
  }
}

// Every script back to its first snapshot, then the blocks given to the
// scripts of the same name (exact case; two such scripts both get it).
// Blocks read from the save file lpszSaveFile are restored as data only.
void restoreScripts(CScript *const *lpScripts, const char (*lpszNames)[CPLAYER_NAMESIZE], int32_t nSlots,
                    const CSavedDataBlock *lpBlocks, int32_t nBlocks, const char *lpszSaveFile) {
  for (int32_t i = 0; i < nSlots; i++) {
    if (lpScripts[i] && lpScripts[i]->_lpBlob)
      lpScripts[i]->restoreTable(kSavedState, lpScripts[i]->_lpBlob, lpScripts[i]->_nBlobSize);
  }
  for (int32_t b = 0; b < nBlocks; b++) {
    const CSavedDataBlock &block = lpBlocks[b];
    if (!block.data || block.nSize <= 0) continue;
    for (int32_t i = 0; i < nSlots; i++) {
      if (!lpScripts[i] || strcmp(lpszNames[i], block.szName) != 0) continue;
      if (block.bFromFile)
        lpScripts[i]->restoreTableData(kSavedState, block.data, (size_t)block.nSize, lpszSaveFile);
      else
        lpScripts[i]->restoreTable(kSavedState, block.data, (size_t)block.nSize);
    }
  }
}

}  // namespace

void CPlayer::captureSavedState(CScene *lpScene) {
  CSceneState *lpState = lpScene ? getSceneState(lpScene->szName) : nullptr;
  if (!lpState) return;
  captureScripts(lpScene->lpScripts, lpScene->szScripts, CSCENE_SCRIPTS, lpState->scriptBlocks, CSCENESTATE_BLOCKS);

  for (CSprite *lpSprite = lpScene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite)) {
    CSpriteState *lpSpriteState = lpSprite->lpState;
    if (!lpSpriteState) continue;
    free(lpSpriteState->lpHandlerData);
    lpSpriteState->lpHandlerData = nullptr;
    lpSpriteState->nHandlerDataSize = 0;
    if (CUIDisplayHandler *lpHandler = lpSprite->lpDisplayHandler) {
      int32_t nBytes = lpHandler->savedStateSize();
      const void *lpBytes = lpHandler->savedStateData();
      int32_t nSize = roundedHandlerSize(nBytes);
      if (nSize > 0 && lpBytes) {
        lpSpriteState->lpHandlerData = calloc(1, (size_t)nSize);
        if (lpSpriteState->lpHandlerData) {
          memcpy(lpSpriteState->lpHandlerData, lpBytes, (size_t)nBytes);
          lpSpriteState->nHandlerDataSize = nSize;
        }
      }
    }
    for (CSavedDataBlock &block : lpSpriteState->brushScriptBlocks) block.clear();
    const CBrush *lpBrush = lpSprite->getBrush();
    if (lpBrush) {
      captureScripts(lpSprite->lpBrushScripts, lpBrush->szScripts, CSPRITE_SCRIPTS, lpSpriteState->brushScriptBlocks,
                     CSPRITESTATE_BLOCKS);
    }
    captureScripts(lpSprite->lpSpriteScripts, lpSprite->szScripts, CSPRITE_SCRIPTS, lpSpriteState->spriteScriptBlocks,
                   CSPRITESTATE_BLOCKS);
  }
}

void CPlayer::restoreSavedState(CScene *lpScene) {
  CSceneState *lpState = lpScene ? getSceneState(lpScene->szName) : nullptr;
  if (!lpState) return;
  restoreScripts(lpScene->lpScripts, lpScene->szScripts, CSCENE_SCRIPTS, lpState->scriptBlocks, CSCENESTATE_BLOCKS,
                 lpState->szSaveFile);

  for (CSprite *lpSprite = lpScene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite)) {
    CSpriteState *lpSpriteState = lpSprite->lpState;
    if (!lpSpriteState) continue;
    CUIDisplayHandler *lpHandler = lpSprite->lpDisplayHandler;
    if (lpHandler && lpSpriteState->lpHandlerData && lpSpriteState->nHandlerDataSize > 0 &&
        lpSpriteState->nHandlerDataSize == roundedHandlerSize(lpHandler->savedStateSize())) {
      // The handler's area holds the rounded size.
      if (void *lpArea = lpHandler->savedStateData()) {
        memcpy(lpArea, lpSpriteState->lpHandlerData, (size_t)lpSpriteState->nHandlerDataSize);
        lpHandler->afterRestore();
      }
    }
    if (const CBrush *lpBrush = lpSprite->getBrush()) {
      restoreScripts(lpSprite->lpBrushScripts, lpBrush->szScripts, CSPRITE_SCRIPTS, lpSpriteState->brushScriptBlocks,
                     CSPRITESTATE_BLOCKS, lpState->szSaveFile);
    }
    restoreScripts(lpSprite->lpSpriteScripts, lpSprite->szScripts, CSPRITE_SCRIPTS, lpSpriteState->spriteScriptBlocks,
                   CSPRITESTATE_BLOCKS, lpState->szSaveFile);
  }
}
