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

CSpriteIdWalk::CSpriteIdWalk(CScene *lpScene) : _lpScene(lpScene), _nNext(0) {
  if (!lpScene) return;
  for (CSprite *lpSprite = lpScene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite))
    _entries.push_back({lpSprite->nId, lpSprite});
}

CSpriteIdWalk::CSpriteIdWalk(CScene *lpScene, CSprite *lpParent) : _lpScene(lpScene), _nNext(0) {
  if (!lpScene || !lpParent) return;
  for (CSprite *lpChild = lpParent->lpFirstChild; lpChild; lpChild = lpChild->lpNextSibling)
    _entries.push_back({lpChild->nId, lpChild});
}

CSprite *CSpriteIdWalk::next() {
  while (_nNext < _entries.size()) {
    const Entry &entry = _entries[_nNext++];
    if (CSprite *lpFound = findLiveSprite(_lpScene, entry.nId, entry.lpSprite)) return lpFound;
  }
  return nullptr;
}

CSprite *findLiveSprite(CScene *lpScene, uint32_t nId, const CSprite *lpSprite) {
  if (!lpScene || !lpSprite) return nullptr;
  CSprite *lpFound = lpScene->findSpriteById(nId);
  if (lpFound == lpSprite) return lpFound;
  // Two sprites may share an identifier (the lookup answers the newer);
  // the older one is still found in the list.
  if (lpFound) {
    for (CSprite *lpListed = lpScene->sprites.getHead(); lpListed; lpListed = KList<CSprite>::next(lpListed)) {
      if (lpListed == lpSprite) return lpListed;
    }
  }
  return nullptr;
}

CHeldSprite::CHeldSprite(CSprite *lpSprite)
    : _lpSprite(lpSprite), _lpScene(lpSprite ? lpSprite->lpScene : nullptr), _nId(lpSprite ? lpSprite->nId : 0) {}

CSprite *CHeldSprite::get() const { return _lpScene ? findLiveSprite(_lpScene, _nId, _lpSprite) : _lpSprite; }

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
