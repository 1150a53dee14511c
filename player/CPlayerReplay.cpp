// The replay of a scene's action log: the run-time changes made again, in
// order, when the scene is rebuilt or a save is restored.
#include <stdlib.h>
#include <string.h>

#include <unordered_set>
#include <vector>

#include "core/KStringUtil.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CSprite.h"
#include "player/sprites/CTextFormat.h"
#include "ui/KUIElement.h"

namespace {

enum {
  kCopied = 1, kKeysTaken = 2, kBrushTaken = 3, kMovedToBack = 4, kMovedToFront = 5, kTextSet = 6,
  kEventSlot = 7, kKeyAction = 8, kNothing = 9, kLoopingSound = 10, kKeyScale = 11, kReparented = 12,
  kMovedBefore = 13, kMovedAfter = 14, kTableText = 15,
};

// A scene whose definition the main thread may read.
CScene *parsedScene(CPlayer *lpPlayer, const char *lpszName) {
  CScene *lpScene = lpPlayer->findScene(lpszName);
  if (!lpScene || lpScene->lpLoaderThread || lpScene->nLoadState.load() < CSCENE_PARSED) return nullptr;
  return lpScene;
}

// A text of a record, terminated whatever the record holds.
struct RecordText {
  explicit RecordText(const char (&lpszField)[100]) { kCopyText(sz, sizeof(sz), lpszField, sizeof(lpszField)); }
  char sz[100];
};

}  // namespace

void CPlayer::replayActionLog(CSceneState *lpState) {
  if (!lpState || lpState->nActions <= 0 || !lpState->lpActions) return;
  // A copy: the replay itself appends and removes records.
  std::vector<CSceneAction> actions(lpState->lpActions, lpState->lpActions + lpState->nActions);
  // Copies refused for the depth of their tree: the copies recorded below
  // them are refused with them, not made at the top level.
  std::unordered_set<uint32_t> refused;

  for (const CSceneAction &action : actions) {
    CScene *lpScene = parsedScene(this, lpState->szName);
    if (!lpScene) continue;
    const uint32_t nId = (uint32_t)action.nSpriteId;
    CSprite *lpSprite = lpScene->findSpriteById(nId);
    RecordText text1(action.szText1), text2(action.szText2);

    switch (action.nKind) {
    case kCopied: {
      CSprite *lpSource = lpScene->findSpriteById((uint32_t)action.nValue[0]);
      // A copy whose identifier is taken already was made by an earlier replay.
      if (!lpSource || lpSprite) break;
      CSprite *lpParent = action.nValue[1] ? lpScene->findSpriteById((uint32_t)action.nValue[1]) : nullptr;
      if ((!lpParent && action.nValue[1] && refused.count((uint32_t)action.nValue[1])) ||
          CSprite::levelBelow(lpParent) > CSPRITE_MAXDEPTH) {
        if (refused.empty()) CSprite::logTooDeep(nId, lpParent);
        refused.insert(nId);
        break;
      }
      copySprite(lpSource, lpParent, action.nValue[2] != 0, nId, text1.sz, action.nValue[3], text2.sz);
      break;
    }
    case kKeysTaken: {
      CScene *lpSourceScene = parsedScene(this, text1.sz);
      CSprite *lpSource = lpSourceScene ? lpSourceScene->findSpriteById((uint32_t)action.nValue[0]) : nullptr;
      if (lpSprite && lpSource) takeKeysFrom(lpSprite, lpSource);
      break;
    }
    case kBrushTaken: {
      CSprite *lpSource = lpScene->findSpriteById((uint32_t)action.nValue[0]);
      if (lpSprite && lpSource) takeBrushFrom(lpSprite, lpSource);
      break;
    }
    case kMovedToBack:
    case kMovedToFront:
      if (!lpSprite || !lpSprite->lpState || !lpSprite->lpContainer) break;
      if (action.nKind == kMovedToBack)
        lpSprite->lpContainer->moveToHead();
      else
        lpSprite->lpContainer->moveToTail();
      break;
    case kTextSet:
      if (lpSprite) lpSprite->setText(text1.sz);
      break;
    case kEventSlot:
      if (lpSprite && action.nValue[0] >= 0 && action.nValue[0] < CSPRITE_EVENTS)
        setSpriteEventAction(lpSprite, action.nValue[0], action.nValue[1], text1.sz, text2.sz);
      break;
    case kKeyAction:
      if (lpSprite && action.nValue[0] >= 0 && action.nValue[0] < lpSprite->nKeys && (action.nValue[1] == 0 || action.nValue[1] == 1))
        lpSprite->setKeyAction( action.nValue[0], action.nValue[1], action.nValue[2], text1.sz);
      break;
    case kLoopingSound:
      if (text1.sz[0] && !isSoundPlaying(text1.sz)) playSound(text1.sz, true, action.nValue[0]);
      break;
    case kKeyScale: {
      if (!lpSprite || !lpSprite->lpState || action.nValue[0] < 0 || action.nValue[0] >= lpSprite->nKeys)
        break;
      float fX, fY;
      memcpy(&fX, action.szText1, sizeof(float));
      memcpy(&fY, action.szText1 + sizeof(float), sizeof(float));
      lpSprite->setKeyScale(action.nValue[0], fX, fY);
      break;
    }
    case kReparented:
      if (lpSprite && lpSprite->lpState) lpSprite->reparent((uint32_t)action.nValue[0]);
      break;
    case kMovedBefore:
    case kMovedAfter: {
      CSprite *lpSibling = lpScene->findSpriteById((uint32_t)action.nValue[0]);
      if (!lpSprite || !lpSibling || !lpSprite->lpState || !lpSibling->lpState || !lpSprite->lpContainer ||
          !lpSibling->lpContainer)
        break;
      if (action.nKind == kMovedBefore)
        lpSprite->lpContainer->moveBeforeSibling(lpSibling->lpContainer);
      else
        lpSprite->lpContainer->moveAfterSibling(lpSibling->lpContainer);
      break;
    }
    case kTableText: {
      if (!lpSprite) break;
      const char *lpszFormat = getString(text1.sz);
      RecordText text3(action.szText3), text4(action.szText4);
      const char *lpszArgs[3] = {text2.sz, text3.sz, text4.sz};
      char szText[CTEXTFORMAT_TEXTSIZE];
      formatWithTexts(szText, sizeof(szText), lpszFormat ? lpszFormat : text1.sz, lpszArgs, 3);
      lpSprite->setText(szText);
      break;
    }
    default:  // kNothing and kinds no operation writes
      break;
    }
  }
}
