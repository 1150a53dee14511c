// The messages of the scene containers' elements: sprite events, the hover
// events a sprite under the pointer gets while sprites are dragged, the
// down- and up-elsewhere listeners and the display handlers' calls.
#include <stdio.h>

#include <vector>

#include "core/KQEL.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CSceneWalks.h"
#include "player/CUserEvent.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CUIDisplayHandler.h"
#include "render/KInput.h"
#include "ui/KUIElement.h"
#include "ui/KUIMessage.h"
#include "ui/KUISlider.h"

namespace {

enum {
  kSlotOver = 0, kSlotLeave = 1, kSlotDown = 2, kSlotUp = 3,
  kSlotRollOver = 8, kSlotRollOut = 9, kSlotChildDown = 10, kSlotChildUp = 11,
  kSlotValueChanged = 15,
};

enum HoverKind { kStartHover, kEndHover, kDownHover, kUpHover };
const char *const kHoverWords[] = {"starthover", "endhover", "downhover", "uphover"};

// Runs every user event of the sprite whose slot has an action and whose
// names hold the text; true when one ran.
bool runNamedUserEvents(CPlayer *lpPlayer, const CSpriteHandle &held, const char *lpszText) {
  bool bRan = false;
  for (int32_t i = 0; i < CSPRITE_USEREVENTS; i++) {
    CSprite *lpSprite = held.get();
    if (!lpSprite) break;
    int32_t nSlot = CSprite::userEventSlot(i);
    if (!lpSprite->events[nSlot].nType || !lpSprite->hasUserEventName(i, lpszText)) continue;
    lpPlayer->runSpriteEvent(lpSprite, nSlot);
    bRan = true;
  }
  return bRan;
}

// The hover events of every dragged sprite for the sprite under the pointer;
// true when a dragged sprite was found.
bool runHoverPass(CPlayer *lpPlayer, CSprite *lpTarget, HoverKind nKind) {
  KUIElement *lpCursors = lpPlayer->layers().cursorContainer();
  CSpriteHandle target(lpTarget);
  bool bReached = false;
  for (KUIElement *lpChild : childElements(lpCursors)) {
    if (!isChildElement(lpCursors, lpChild)) continue;
    CSprite *lpDragged = CPlayer::getElementSprite(lpChild);
    if (!lpDragged || !lpDragged->lpState || !lpDragged->lpState->bDragged || lpDragged == lpPlayer->pointer().cursor() ||
        lpDragged == lpPlayer->pointer().secondCursor())
      continue;
    lpTarget = target.get();
    if (!lpTarget) break;
    bReached = true;
    char szText[256];
    snprintf(szText, sizeof(szText), "%s:%s", kHoverWords[nKind], lpDragged->lpState->szDropName);
    lpPlayer->logAction("Game: sending hover event \"%s\" to %s", szText, lpTarget->szName);
    if (!runNamedUserEvents(lpPlayer, target, szText)) {
      lpTarget = target.get();
      if (!lpTarget) break;
      lpPlayer->logAction("Game: sending hover event \"%s\" to %s", kHoverWords[nKind], lpTarget->szName);
      runNamedUserEvents(lpPlayer, target, kHoverWords[nKind]);
    }
    lpTarget = target.get();
    if (!lpTarget || (nKind != kStartHover && nKind != kEndHover)) continue;
    // The dragged sprite is asked for again: the events may have freed it.
    if (!isChildElement(lpCursors, lpChild) || CPlayer::getElementSprite(lpChild) != lpDragged) continue;
    if (CUIDisplayHandler *lpHandler = CUIDisplayHandler::ofSprite(lpTarget)) {
      if (nKind == kStartHover) lpHandler->onDragHover(lpTarget, lpDragged);
      else lpHandler->onDragHoverEnd(lpTarget, lpDragged);
    }
  }
  return bReached;
}

// The down- or up-elsewhere listeners of every sprite but the one pressed or
// released and those around it.
void runElsewhereListeners(CPlayer *lpPlayer, CSprite *lpSprite, KList<CUserEventListener> &list) {
  std::vector<const CSprite *> around = {lpSprite};
  for (KUIElement *lpElement = lpSprite->lpContainer; lpElement; lpElement = lpElement->getParentElement()) {
    if (const CSprite *lpHolder = CPlayer::getElementSprite(lpElement)) around.push_back(lpHolder);
  }
  CListenerWalk walk;
  walk.addAll(list);
  while (CUserEventListener *lpListener = walk.next()) {
    bool bAround = false;
    for (const CSprite *lpSkipped : around) bAround = bAround || lpListener->lpSprite == lpSkipped;
    if (!bAround) lpPlayer->runSpriteEvent(lpListener->lpSprite, lpListener->nSlot);
  }
}

// What a message of a sprite's element runs, in this order: the hover
// events of the dragged sprites (which, when one is dragged, are all that
// runs), a sprite event, the display handler's call, a second sprite event,
// and the down- or up-elsewhere listeners.
enum Elsewhere { kNotElsewhere, kDownElsewhere, kUpElsewhere };

struct SceneMessageRow {
  int32_t nMessage;
  int32_t nHover;  // a HoverKind, -1 none
  int32_t nSlot;
  void (CUIDisplayHandler::*lpHandlerCall)(CSprite *lpSprite);  // or null
  int32_t nThenSlot;  // -1 none
  Elsewhere nElsewhere;
};

const SceneMessageRow kSceneMessageRows[] = {
    {K_UIELEMENT_MSGMOUSEOVER, kStartHover, kSlotOver, &CUIDisplayHandler::onSpriteOver, -1, kNotElsewhere},
    {K_UIELEMENT_MSGMOUSELEAVE, kEndHover, kSlotLeave, &CUIDisplayHandler::onSpriteLeave, -1, kNotElsewhere},
    {K_UIELEMENT_MSGDOWN, kDownHover, kSlotDown, &CUIDisplayHandler::onSpriteDown, -1, kDownElsewhere},
    {K_UIELEMENT_MSGUP, kUpHover, kSlotUp, &CUIDisplayHandler::onSpriteUp, kSlotOver, kUpElsewhere},
    {K_UIELEMENT_MSGROLLOVER, -1, kSlotRollOver, nullptr, -1, kNotElsewhere},
    {K_UIELEMENT_MSGROLLOUT, -1, kSlotRollOut, nullptr, -1, kNotElsewhere},
    {K_UIELEMENT_MSGCHILDDOWN, -1, kSlotChildDown, nullptr, -1, kNotElsewhere},
    {K_UIELEMENT_MSGCHILDUP, -1, kSlotChildUp, nullptr, kSlotRollOver, kNotElsewhere},
    {K_UISLIDER_MSGVALUECHANGED, -1, kSlotValueChanged, nullptr, -1, kNotElsewhere},
};

const SceneMessageRow *findSceneMessageRow(int32_t nMessage) {
  for (const SceneMessageRow &row : kSceneMessageRows) {
    if (row.nMessage == nMessage) return &row;
  }
  return nullptr;
}

// Every call below may run actions and scripts that delete the sprite.
void runSceneMessageRow(CPlayer *lpPlayer, const SceneMessageRow &row, CSprite *lpSprite) {
  CSpriteHandle held(lpSprite);
  if (row.nHover >= 0 && runHoverPass(lpPlayer, lpSprite, (HoverKind)row.nHover)) return;
  if (row.nMessage == K_UIELEMENT_MSGDOWN) {
    lpSprite = held.get();
    if (!lpSprite) return;
    // Only a sprite with an up action follows the held pointer off and back on.
    if (lpSprite->lpContainer) lpSprite->lpContainer->setIgnoreReentry(lpSprite->events[kSlotUp].nType == 0);
  }
  if (CSprite *lpLive = held.get()) lpPlayer->runSpriteEvent(lpLive, row.nSlot);
  if (row.lpHandlerCall) {
    CSprite *lpLive = held.get();
    if (CUIDisplayHandler *lpHandler = CUIDisplayHandler::ofSprite(lpLive)) (lpHandler->*row.lpHandlerCall)(lpLive);
  }
  if (row.nThenSlot >= 0) {
    if (CSprite *lpLive = held.get()) lpPlayer->runSpriteEvent(lpLive, row.nThenSlot);
  }
  if (row.nElsewhere == kNotElsewhere) return;
  if (CSprite *lpLive = held.get())
    runElsewhereListeners(lpPlayer, lpLive,
                          row.nElsewhere == kDownElsewhere ? lpPlayer->userEvents().downElsewhereListeners()
                                                           : lpPlayer->userEvents().upElsewhereListeners());
}

}  // namespace

void CPlayer::onSceneMessage(KUIMessage *lpMessage) {
  if (!lpMessage || !lpMessage->lpElement) return;
  KUIElement *lpElement = lpMessage->lpElement;
  CSprite *lpSprite = getElementSprite(lpElement);
  if (!lpSprite || lpElement->getState() == K_UIELEMENT_DISABLED) return;
  if (!_persistentState.isInputLocked()) {
    _pointer.moveTo((float)KInput::getMouseX(), (float)KInput::getMouseY());
  }
  if (const SceneMessageRow *lpRow = findSceneMessageRow(lpMessage->nMessage))
    runSceneMessageRow(this, *lpRow, lpSprite);
}
