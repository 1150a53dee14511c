#include "player/CSceneWalks.h"

#include "core/KList.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSprite.h"
#include "ui/KUIElement.h"

CInsertedSceneWalk::CInsertedSceneWalk(CPlayer *lpPlayer)
    : _lpPlayer(lpPlayer), _lpNext(lpPlayer->_insertedScenes.getHead()), _lpOuter(lpPlayer->_lpInsertedWalks) {
  lpPlayer->_lpInsertedWalks = this;
}

CInsertedSceneWalk::~CInsertedSceneWalk() {
  // Walks end in the reverse order of their start: each lives on the stack of
  // the call that made it.
  _lpPlayer->_lpInsertedWalks = _lpOuter;
}

CScene *CInsertedSceneWalk::next() {
  CInsertedScene *lpNode = _lpNext;
  if (!lpNode) return nullptr;
  _lpNext = KList<CInsertedScene>::next(lpNode);
  return lpNode->lpScene;
}

void CInsertedSceneWalk::onRemove(CPlayer *lpPlayer, CInsertedScene *lpNode) {
  for (CInsertedSceneWalk *lpWalk = lpPlayer->_lpInsertedWalks; lpWalk; lpWalk = lpWalk->_lpOuter) {
    if (lpWalk->_lpNext == lpNode) lpWalk->_lpNext = KList<CInsertedScene>::next(lpNode);
  }
}

CSpriteIdWalk::CSpriteIdWalk(CScene *lpScene) : _nNext(0) {
  if (!lpScene) return;
  for (CSprite *lpSprite = lpScene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite))
    _entries.emplace_back(lpSprite);
}

CSpriteIdWalk::CSpriteIdWalk(CScene *lpScene, CSprite *lpParent) : _nNext(0) {
  if (!lpScene || !lpParent) return;
  for (CSprite *lpChild = lpParent->lpFirstChild; lpChild; lpChild = lpChild->lpNextSibling)
    _entries.emplace_back(lpChild);
}

CSprite *CSpriteIdWalk::next() {
  while (_nNext < _entries.size()) {
    if (CSprite *lpFound = _entries[_nNext++].get()) return lpFound;
  }
  return nullptr;
}

std::vector<KUIElement *> childElements(KUIElement *lpParent) {
  std::vector<KUIElement *> children;
  for (KUIElement *lpChild = lpParent ? lpParent->getFirstChildElement() : nullptr; lpChild;
       lpChild = lpChild->getNextSiblingElement())
    children.push_back(lpChild);
  return children;
}

bool isChildElement(KUIElement *lpParent, const KUIElement *lpElement) {
  for (KUIElement *lpChild = lpParent ? lpParent->getFirstChildElement() : nullptr; lpChild;
       lpChild = lpChild->getNextSiblingElement()) {
    if (lpChild == lpElement) return true;
  }
  return false;
}
