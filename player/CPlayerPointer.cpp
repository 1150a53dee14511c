// Sprites bound to the pointer: the two cursor sprites that stand in for the
// system pointer, and dragged sprites, which follow the pointer in the cursor
// container until they are released and dropped on what lies under it.
#include "player/CPlayerPointer.h"

#include <stdio.h>

#include <string>

#include "core/KQEL.h"
#include "core/KStringUtil.h"
#include "player/CLuaLiteral.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CSceneWalks.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CSpriteHandle.h"
#include "player/sprites/CUIDisplayHandler.h"
#include "render/KWindow.h"
#include "ui/KUIElement.h"
#include "ui/KUIMessage.h"

namespace {

// A press and release closer than this (squared, in pixels) picks a sprite up
// in desktop mode; the next press drops it.
const float kClickToDropDistanceSquared = 100.0f;

// Puts a sprite's container back where the sprite lives: under its parent
// sprite's container, or its scene's, at its saved place among the siblings.
void returnHome(CSprite *lpSprite) {
  if (!lpSprite->lpContainer) return;
  KUIElement *lpHome = lpSprite->lpParent ? lpSprite->lpParent->lpContainer : nullptr;
  if (!lpHome && lpSprite->lpScene) lpHome = lpSprite->lpScene->lpContainer;
  if (!lpHome) return;
  lpSprite->lpContainer->setParentElement(lpHome);
  lpSprite->lpContainer->moveToIndex(lpSprite->nSiblingIndex);
}

// A leave or over for the sprite under the pointer, as the element tree would send it.
void messageSpriteUnderPointer(CPlayer *lpPlayer, int32_t nMessage) {
  KUIElement *lpOver = KUIElement::getMousedOverElement();
  if (!lpOver || !CPlayer::getElementSprite(lpOver)) return;
  KUIMessage message = {nMessage, lpOver, 0, 0, 0, nullptr, nullptr, 0};
  lpPlayer->onSceneMessage(&message);
}

void refresh(CPlayer *lpPlayer, CSprite *lpSprite, bool bAllowDelete) {
  if (lpPlayer->updateSprite(lpSprite, 0, bAllowDelete, false)) lpPlayer->applySpriteColors(lpSprite);
}

void runDropSource(CSprite *lpSprite, const char *lpszDropName) {
  std::string line = "onDropSource(" + luaStringLiteral(lpszDropName) + ")";
  lpSprite->executeScript(line.c_str());
}

void refuseDrop(CSprite *lpSprite, const char *lpszDropName, CSprite *lpTarget) {
  if (CUIDisplayHandler *lpHandler = CUIDisplayHandler::ofSprite(lpSprite)) lpHandler->onDropRefused(lpszDropName, lpTarget);
}

void broadcastDropEvent(CPlayer *lpPlayer, const char *lpszFormat, const char *lpszDropName, int32_t *lpReached = nullptr) {
  char szEvent[CPLAYER_NAMESIZE + 16];
  snprintf(szEvent, sizeof(szEvent), lpszFormat, lpszDropName);
  int32_t nReached = lpPlayer->broadcastUserEvent(szEvent);
  if (lpReached) *lpReached = nReached;
}

// The name of the sprite a display handler stands for: the first sprite at
// or above its element.
const char *handlerSpriteName(CUIDisplayHandler *lpHandler) {
  for (KUIElement *lpElement = lpHandler; lpElement; lpElement = lpElement->getParentElement()) {
    if (CSprite *lpSprite = CPlayer::getElementSprite(lpElement)) return lpSprite->szName;
  }
  return "";
}

}  // namespace

CPlayerPointer::CPlayerPointer(CPlayer &player)
    : _player(player),
      _fPointerX(-10000.0f),
      _fPointerY(-10000.0f),
      _nFlagsUnderCursor(0),
      _bFlagsDirty(false),
      _lpElementUnderCursor(nullptr),
      _fReleaseX(0),
      _fReleaseY(0),
      _bDragPending(false),
      _fDragTuning{10.0f, 40.0f, 40.0f} {}

void CPlayerPointer::moveTo(float fX, float fY) {
  _fPointerX = fX;
  _fPointerY = fY;
}

bool CPlayerPointer::noteUnderPointer(KUIElement *lpOver, uint32_t nFlags) {
  bool bDirty = _bFlagsDirty;
  _bFlagsDirty = false;
  if (lpOver != _lpElementUnderCursor || bDirty) _lpElementUnderCursor = lpOver;
  if (nFlags == _nFlagsUnderCursor && !bDirty) return false;
  _nFlagsUnderCursor = nFlags;
  return true;
}

bool CPlayerPointer::forgetSprite(const CSprite *lpSprite) {
  if (_secondCursorSprite.names(lpSprite)) _secondCursorSprite = CSpriteHandle();
  bool bCursor = _cursorSprite.names(lpSprite);
  if (bCursor) _cursorSprite = CSpriteHandle();
  if (_droppedSprite.names(lpSprite)) _droppedSprite = CSpriteHandle();
  return bCursor;
}

void CPlayerPointer::forgetRoles() {
  _cursorSprite = _secondCursorSprite = _droppedSprite = CSpriteHandle();
}

void CPlayerPointer::updateDragPending() {
  _bDragPending = false;
  KUIElement *lpCursors = _player.layers().cursorContainer();
  if (!lpCursors) return;
  for (KUIElement *lpChild = lpCursors->getFirstChildElement(); lpChild; lpChild = lpChild->getNextSiblingElement()) {
    CSprite *lpSprite = CPlayer::getElementSprite(lpChild);
    if (lpSprite && lpSprite->lpState && lpSprite->lpState->bDragged && lpSprite != _cursorSprite.get() &&
        lpSprite != _secondCursorSprite.get())
      _bDragPending = true;
  }
}

// The drop of a released sprite on the sprite under the pointer (found at
// the element picked there), telling everyone concerned and reporting a drop
// that nobody took.
void CPlayerPointer::dropOnSprite(CSprite *lpSprite, const char *lpszDropName, KUIElement *lpPicked,
                                  CSprite *lpTarget) {
  _droppedSprite = CSpriteHandle(lpSprite);
  char szText[256];
  snprintf(szText, sizeof(szText), "drop:%s", lpszDropName);
  _player.logAction("Game: sending drop event \"%s\" to %s", szText, lpTarget->szName);
  if (lpTarget->lpContainer) lpTarget->lpContainer->callScriptStr("onDropTarget", lpszDropName);
  runDropSource(lpSprite, lpszDropName);

  bool bRefusable = false, bFailed = false, bTaken = false;
  // The scripts above and the actions below may end the target: the rest of
  // its slots are then not run.
  const CSpriteHandle target(lpTarget);
  for (int32_t i = 0; i < CSPRITE_USEREVENTS && target.get(); i++) {
    int32_t nSlot = CSprite::userEventSlot(i);
    if (!lpTarget->events[nSlot].nType) {
      bRefusable = true;
    } else if (lpTarget->hasUserEventName(i, szText)) {
      if (_player.runSpriteEvent(lpTarget, nSlot)) bTaken = true;
      else bFailed = true;
    } else {
      bFailed = true;
    }
  }
  bool bDelivered = false;
  CUIDisplayHandler *lpHandler = KUIElement::isBeingDestroyed(lpPicked) ? nullptr : CUIDisplayHandler::findEnclosing(lpPicked);
  if (lpHandler) {
    _player.logAction("Game: send drop of \"%s\" on %s to display handler of %s", lpszDropName, lpTarget->szName,
                      handlerSpriteName(lpHandler));
    lpHandler->onDrop(lpszDropName, lpTarget->szName);
    bDelivered = true;
  }
  _droppedSprite = CSpriteHandle();
  if (bTaken) return;
  if (!bDelivered) {
    broadcastDropEvent(&_player, "dropvoid:%s", lpszDropName);
    refuseDrop(lpSprite, lpszDropName, nullptr);
  }
  if (bFailed) {
    int32_t nReached = 0;
    broadcastDropEvent(&_player, "dropfail:%s", lpszDropName, &nReached);
    if (!nReached) _player.broadcastUserEvent("dropfail");
  }
  if (bRefusable) refuseDrop(lpSprite, lpszDropName, lpTarget);
}

// A dragged sprite let go: back home, then dropped (or not) on what lies
// under the pointer. A sprite that dies meanwhile stays allocated until the
// frame's next free point; its state is found again through its handle.
void CPlayerPointer::releaseSprite(CSprite *lpSprite, bool bDrop) {
  const CSpriteHandle held(lpSprite);
  messageSpriteUnderPointer(&_player, K_UIELEMENT_MSGMOUSELEAVE);
  if (!(lpSprite = held.get()) || !lpSprite->lpState) return;
  CSpriteState *lpState = lpSprite->lpState;
  const uint32_t nStateSerial = lpState->nSerial;
  // Whether the sprite kept this state: a new one may stand where it stood.
  auto sameState = [&] { return lpSprite->lpState == lpState && lpState->nSerial == nStateSerial; };
  float fAnchorX = lpSprite->nKeys > 0 ? lpSprite->lpKeys[0].fAnchorX : 0;
  float fAnchorY = lpSprite->nKeys > 0 ? lpSprite->lpKeys[0].fAnchorY : 0;
  _fReleaseX = fAnchorX + lpState->fOffsetX;
  _fReleaseY = fAnchorY + lpState->fOffsetY;
  lpState->fOffsetX = lpState->fSavedOffsetX;
  lpState->fOffsetY = lpState->fSavedOffsetY;
  lpState->bClickToDrop = 0;
  lpState->bFollowsPointer = 0;
  lpState->fDragStartX = lpState->fDragStartY = 0;
  returnHome(lpSprite);
  refresh(&_player, lpSprite, false);
  if (sameState()) lpState->bDragged = 0;
  _bFlagsDirty = true;
  if (!(lpSprite = held.get()) || !sameState()) return;

  char szDropName[CPLAYER_NAMESIZE];
  kCopyText(szDropName, sizeof(szDropName), lpState->szDropName);
  bool bCanDrop = bDrop && lpSprite->lpScene && lpSprite->nBrushIndex >= 0;
  float fX = _fPointerX, fY = _fPointerY;
  KUIElement *lpPicked = bCanDrop ? KUIElement::pickElement(KUIElement::getRootElement(), fX, fY) : nullptr;
  CSprite *lpTarget = lpPicked ? CPlayer::getElementSprite(lpPicked) : nullptr;
  if (lpTarget) {
    dropOnSprite(lpSprite, szDropName, lpPicked, lpTarget);
  } else if (lpPicked) {
    runDropSource(lpSprite, "");
  } else {
    if (lpSprite->lpScene) {
      broadcastDropEvent(&_player, "dropvoid:%s", szDropName);
      refuseDrop(lpSprite, szDropName, nullptr);
    }
    runDropSource(lpSprite, "");
  }
  if ((lpSprite = held.get()) && lpSprite->lpState) lpSprite->lpState->szDropName[0] = 0;
  messageSpriteUnderPointer(&_player, K_UIELEMENT_MSGMOUSEOVER);
}

// The work of setCursor and setSecondCursor on their own sprite field and
// state flag: the old sprite goes home with its keys stopped (only the first
// cursor's is refreshed), the new one joins the cursor container on top and
// plays its keys.
void CPlayerPointer::bindCursor(CSpriteHandle &cursor, uint8_t CSpriteState::*lpFlag, bool bRefreshOld,
                                CSprite *lpSprite) {
  if (CSprite *lpOld = cursor.get()) {
    if (CSpriteState *lpState = lpOld->lpState) {
      lpState->bFollowsPointer = 0;
      lpState->*lpFlag = 0;
      lpState->nPlayMode = 0;
      lpState->fClock = 0;
      lpState->fTargetTime = -1;
      lpState->nCurrentKey = -1;
      returnHome(lpOld);
      if (bRefreshOld) refresh(&_player, lpOld, false);
    }
  }
  cursor = CSpriteHandle();
  if (!lpSprite || !lpSprite->lpState || !lpSprite->lpContainer || !_player.layers().cursorContainer()) return;
  lpSprite->lpState->bFollowsPointer = 1;
  lpSprite->lpState->*lpFlag = 1;
  lpSprite->lpContainer->setParentElement(_player.layers().cursorContainer());
  lpSprite->lpContainer->moveToTail();
  _player.playKeyRange(lpSprite, 0, -1, 0);
  if (_player.updateSprite(lpSprite, 0, true, false)) {
    _player.applySpriteColors(lpSprite);
    cursor = CSpriteHandle(lpSprite);
  }
}

void CPlayerPointer::setCursor(CSprite *lpSprite) {
  if (_player.isTouchMode() || lpSprite == _cursorSprite.get()) return;
  bindCursor(_cursorSprite, &CSpriteState::bIsCursor, true, lpSprite);
  if (KWindow *lpWindow = _player.getKWindow()) lpWindow->displayMouse(_cursorSprite.get() == nullptr);
}

void CPlayerPointer::setSecondCursor(CSprite *lpSprite) {
  if (_player.isTouchMode() || lpSprite == _secondCursorSprite.get()) return;
  bindCursor(_secondCursorSprite, &CSpriteState::bIsSecondCursor, false, lpSprite);
}

void CPlayerPointer::endCursorRolesQuietly(const CSprite *lpSprite) {
  if (_secondCursorSprite.names(lpSprite))
    bindCursor(_secondCursorSprite, &CSpriteState::bIsSecondCursor, false, nullptr);
  if (!_cursorSprite.names(lpSprite)) return;
  bindCursor(_cursorSprite, &CSpriteState::bIsCursor, false, nullptr);
  if (KWindow *lpWindow = _player.getKWindow()) lpWindow->displayMouse(true);
}

void CPlayerPointer::sendDragMessage(int32_t nMessage) {
  // A leave or over action that drags a sprite would otherwise send the
  // same message again, to the same sprite, without end.
  if (_bSendingDragMessage) return;
  _bSendingDragMessage = true;
  messageSpriteUnderPointer(&_player, nMessage);
  _bSendingDragMessage = false;
}

void CPlayerPointer::dragSprite(CSprite *lpSprite, const char *lpszDropName) {
  if (!lpSprite || !lpSprite->lpState || !lpSprite->lpContainer || lpSprite->lpState->bDragged ||
      !_player.layers().cursorContainer())
    return;
  CSpriteHandle held(lpSprite);
  // The sprite under the pointer sees a plain leave before the drag starts.
  sendDragMessage(K_UIELEMENT_MSGMOUSELEAVE);
  lpSprite = held.get();
  if (!lpSprite || !lpSprite->lpState || !lpSprite->lpContainer) return;

  CSpriteState *lpState = lpSprite->lpState;
  lpState->fSavedOffsetX = lpState->fOffsetX;
  lpState->fSavedOffsetY = lpState->fOffsetY;
  lpState->bFollowsPointer = 1;
  lpState->bDragged = 1;
  lpState->fDragStartX = _fPointerX;
  lpState->fDragStartY = _fPointerY;
  kCopyText(lpState->szDropName, sizeof(lpState->szDropName), lpszDropName ? lpszDropName : "");

  KUIElement *lpElement = lpSprite->lpContainer;
  lpSprite->nSiblingIndex = lpElement->getSiblingIndex();
  KUIElement *lpCursors = _player.layers().cursorContainer();
  lpElement->setParentElement(lpCursors);
  // Below the cursors, which stay on top.
  CSprite *lpSecondCursor = _secondCursorSprite.get(), *lpFirstCursor = _cursorSprite.get();
  KUIElement *lpSecond = lpSecondCursor ? lpSecondCursor->lpContainer : nullptr;
  KUIElement *lpFirst = lpFirstCursor ? lpFirstCursor->lpContainer : nullptr;
  if (lpSecond && lpSecond->getParentElement() == lpCursors) lpElement->moveBeforeSibling(lpSecond);
  else if (lpFirst && lpFirst->getParentElement() == lpCursors) lpElement->moveBeforeSibling(lpFirst);
  else lpElement->moveToTail();

  refresh(&_player, lpSprite, true);
  _bDragPending = true;
  // Now the sprite under the pointer hears that this one hovers over it.
  sendDragMessage(K_UIELEMENT_MSGMOUSEOVER);
}

bool CPlayerPointer::releaseDraggedSprites(bool bForce, bool bDrop, CSprite *lpOnly) {
  KUIElement *lpCursors = _player.layers().cursorContainer();
  if (!lpCursors) return false;
  bool bReleased = false;
  // Elements deleted meanwhile stay allocated until the bracket ends, so the
  // ones taken at the start can still be asked about.
  KUIElement::beginDispatch();
  for (KUIElement *lpChild : childElements(lpCursors)) {
    if (KUIElement::isBeingDestroyed(lpChild) || lpChild->getParentElement() != lpCursors) continue;
    CSprite *lpSprite = CPlayer::getElementSprite(lpChild);
    if (!lpSprite || !lpSprite->lpState || !lpSprite->lpState->bDragged || (lpOnly && lpSprite != lpOnly)) continue;
    CSpriteState *lpState = lpSprite->lpState;
    if (!bForce) {
      if (lpState->bClickToDrop) continue;
      float fDX = _fPointerX - lpState->fDragStartX, fDY = _fPointerY - lpState->fDragStartY;
      if (!_player.isTouchMode() && fDX * fDX + fDY * fDY < kClickToDropDistanceSquared) {
        lpState->bClickToDrop = 1;
        continue;
      }
    }
    _nReleasesHandled++;
    releaseSprite(lpSprite, bDrop);
    _nReleasesHandled--;
    bReleased = true;
  }
  KUIElement::endDispatch();
  return bReleased;
}
