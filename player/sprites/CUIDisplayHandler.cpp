#include "player/sprites/CUIDisplayHandler.h"

#include "player/CPlayer.h"
#include "player/sprites/CSprite.h"

CUIDisplayHandler::CUIDisplayHandler(KUIElement *lpParentElement)
    : KUIImage(lpParentElement), _lpPlayer(CPlayer::getPlayer()), _lpScene(nullptr) {
  addClass("CUIDisplayHandler");
  // The tree sets no blending before a handler draws: it draws as it likes.
  _bWorldMatrix = false;
}

CUIDisplayHandler *CUIDisplayHandler::fromElement(KUIElement *lpElement) {
  // The real class, not the class name: any script can add that to a plain element.
  return dynamic_cast<CUIDisplayHandler *>(lpElement);
}

CUIDisplayHandler *CUIDisplayHandler::findEnclosing(KUIElement *lpElement) {
  for (; lpElement; lpElement = lpElement->getParentElement())
    if (CUIDisplayHandler *lpHandler = fromElement(lpElement)) return lpHandler;
  return nullptr;
}

CUIDisplayHandler *CUIDisplayHandler::ofSprite(CSprite *lpSprite) {
  return lpSprite ? findEnclosing(lpSprite->lpContainer) : nullptr;
}

void CUIDisplayHandler::move() {}

void CUIDisplayHandler::blit(float fBlend, KMatrix *lpMatrix) {}

const char *const *CUIDisplayHandler::listenedEvents() {
  static const char *const kNone[] = {nullptr};
  return kNone;
}

void CUIDisplayHandler::reset() {}
void CUIDisplayHandler::start() {}
void CUIDisplayHandler::stop() {}
void CUIDisplayHandler::onUserEvent(const char *lpszEventName) {}
void CUIDisplayHandler::onDrop(const char *lpszDropName, const char *lpszSpriteName) {}
void CUIDisplayHandler::onDropAccepted(const char *lpszDropName, CSprite *lpAcceptingSprite) {}
void CUIDisplayHandler::onDropRefused(const char *lpszDropName, CSprite *lpSprite) {}
void CUIDisplayHandler::onSpriteOver(CSprite *lpSprite) {}
void CUIDisplayHandler::onSpriteLeave(CSprite *lpSprite) {}
void CUIDisplayHandler::onSpriteDown(CSprite *lpSprite) {}
void CUIDisplayHandler::onSpriteUp(CSprite *lpSprite) {}
void CUIDisplayHandler::onDragHover(CSprite *lpUnderPointer, CSprite *lpDragged) {}
void CUIDisplayHandler::onDragHoverEnd(CSprite *lpUnderPointer, CSprite *lpDragged) {}
bool CUIDisplayHandler::onInputEvent(KEvent *lpEvent) { return false; }
int32_t CUIDisplayHandler::savedStateSize() { return 0; }

void *CUIDisplayHandler::savedStateData() {
  // Size 0 rounds to 0; a word of room all the same, so a caller that
  // writes a rounded size of 0 finds valid memory.
  static uint32_t nEmpty;
  return &nEmpty;
}

void CUIDisplayHandler::afterRestore() {}
