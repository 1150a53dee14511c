// The scenes shown in the layers, the placement of their containers, the
// cursor layer and the gesture areas of the scrolling layers.
#include "player/CSceneLayers.h"

#include <algorithm>
#include <vector>

#include "player/CScene.h"
#include "player/sprites/CSprite.h"
#include "render/KGestureArea.h"
#include "ui/KUIElement.h"

namespace {

// Gesture limits of the scrolling layers: zoom 1 to 2.5, elastic 0.1 to 20.
const float kGestureMinZoom = 1.0f, kGestureElasticMinZoom = 0.1f;
const float kGestureMaxZoom = 2.5f, kGestureElasticMaxZoom = 20.0f;

const int32_t kCursorLayer = 99;

// Also the bounds check for the two-element gesture arrays: the methods that take a layer number
// ask it before indexing.
bool isGestureLayer(int32_t nLayer) { return nLayer == 0 || nLayer == 1; }

}  // namespace

CSceneLayers::CSceneLayers()
    : _nContainerBaseIndex(0), _fContainerScaleX(1.0f), _fContainerScaleY(1.0f), _lpCursorContainer(nullptr) {
  for (int32_t i = 0; i < 2; i++) {
    _lpGestureArea[i] = nullptr;
    _fGestureOriginX[i] = _fGestureOriginY[i] = 0;
    // A negative size makes openGestureArea take the game's size instead.
    _fGestureWidth[i] = _fGestureHeight[i] = -1;
    _lpGestureContainer[i] = nullptr;
    _fGesturePanX[i] = _fGesturePanY[i] = 0;
  }
}

CSceneLayers::~CSceneLayers() {
  // The scenes left their layers before the player goes; the nodes and
  // areas of any that did not are freed here. The cursor container belongs
  // to the UI tree, which frees it with the root.
  while (CInsertedScene *lpNode = _insertedScenes.getHead()) {
    // Unlinked before it is deleted, so that getHead moves on and the loop ends once the list is
    // empty.
    _insertedScenes.remove(lpNode);
    delete lpNode;
  }
  closeGestureAreas();
}

// The node made here belongs to the list until removeInserted or the destructor deletes it.
// Duplicates are not checked: a scene added twice is listed twice.
void CSceneLayers::addInserted(CScene *lpScene) { _insertedScenes.addToTail(new CInsertedScene(lpScene)); }

// Takes out the first node holding the scene and returns at once, because the deleted node can no
// longer lead to the next one. A scene that is not listed changes nothing.
void CSceneLayers::removeInserted(const CScene *lpScene) {
  for (CInsertedScene *lpNode = _insertedScenes.getHead(); lpNode; lpNode = KList<CInsertedScene>::next(lpNode)) {
    if (lpNode->lpScene != lpScene) continue;
    _insertedScenes.remove(lpNode);
    delete lpNode;
    return;
  }
}

bool CSceneLayers::isInserted(const CScene *lpScene) const {
  for (CInsertedScene *lpNode = _insertedScenes.getHead(); lpNode; lpNode = KList<CInsertedScene>::next(lpNode)) {
    if (lpNode->lpScene == lpScene) return true;
  }
  return false;
}

// The layer is read from the scene itself, as flags and containers are elsewhere, so a scene must
// stay alive for as long as it is listed.
CScene *CSceneLayers::sceneInLayer(int32_t nLayer) const {
  for (CInsertedScene *lpNode = _insertedScenes.getHead(); lpNode; lpNode = KList<CInsertedScene>::next(lpNode)) {
    if (lpNode->lpScene->nLayer == nLayer) return lpNode->lpScene;
  }
  return nullptr;
}

// Other scenes with flags 1 and 4 give 5; with no other scene listed the result is 0.
uint32_t CSceneLayers::flagsBesides(const CScene *lpScene) const {
  uint32_t nFlags = 0;
  for (CInsertedScene *lpNode = _insertedScenes.getHead(); lpNode; lpNode = KList<CInsertedScene>::next(lpNode)) {
    if (lpNode->lpScene != lpScene) nFlags |= lpNode->lpScene->nFlags;
  }
  return nFlags;
}

// Searches from the head by serial instead of holding a node, which could be deleted between
// calls. With serials 1, 2 and 5 listed, 2 leads to 5, even if node 2 has gone meanwhile. At the
// end nSerial keeps its value, so a scene added later is still found by the next call.
CScene *CSceneLayers::insertedAfter(uint64_t &nSerial) const {
  for (CInsertedScene *lpNode = _insertedScenes.getHead(); lpNode; lpNode = KList<CInsertedScene>::next(lpNode)) {
    if (lpNode->nSerial <= nSerial) continue;
    nSerial = lpNode->nSerial;
    return lpNode->lpScene;
  }
  return nullptr;
}

// Works on a copy of the list holding only scenes that have a container; the insertion order
// itself is left alone. The stable sort keeps that order among scenes of the same layer.
void CSceneLayers::sortContainers() {
  std::vector<CScene *> scenes;
  for (CInsertedScene *lpNode = _insertedScenes.getHead(); lpNode; lpNode = KList<CInsertedScene>::next(lpNode)) {
    if (lpNode->lpScene->lpContainer) scenes.push_back(lpNode->lpScene);
  }
  // From the lowest layer up: an index beyond the children present (a layer
  // with empty ones below it) is clamped to the end, above those placed before.
  std::stable_sort(scenes.begin(), scenes.end(),
                   [](const CScene *a, const CScene *b) { return a->nLayer < b->nLayer; });
  // With a base of 3, the scenes of layers 0 and 2 ask for indexes 3 and 5.
  for (CScene *lpScene : scenes) lpScene->lpContainer->moveToIndex(lpScene->nLayer + _nContainerBaseIndex);
}

// Overwrites the stored pointer without looking at it, so an open container has to be closed
// first.
void CSceneLayers::openCursorContainer(float fWidth, float fHeight) {
  KUIElement *lpContainer = new KUIElement(KUIElement::getRootElement());
  lpContainer->setName("__cursor_container");
  lpContainer->setLayer(kCursorLayer);
  lpContainer->setPosition(0, 0);
  lpContainer->setSize(fWidth, fHeight);
  lpContainer->setScaleXY(_fContainerScaleX, _fContainerScaleY);
  lpContainer->holdInTree(true);
  _lpCursorContainer = lpContainer;
}

// Does nothing harmful when none is open. Clearing the pointer keeps cursorContainer from handing
// out a deleted element.
void CSceneLayers::closeCursorContainer() {
  delete _lpCursorContainer;
  _lpCursorContainer = nullptr;
}

// A layer that already has an area keeps it along with the container it drives, so a second scene
// in the layer changes nothing until closeGestureArea.
void CSceneLayers::openGestureArea(int32_t nLayer, KUIElement *lpContainer, float fGameWidth, float fGameHeight) {
  if (!isGestureLayer(nLayer) || _lpGestureArea[nLayer]) return;
  // Width and height fall back separately. With the constructor's values and a 1024 by 768 game,
  // the area spans 0, 0 to 1024, 768.
  float fWidth = _fGestureWidth[nLayer] < 0 ? fGameWidth : _fGestureWidth[nLayer];
  float fHeight = _fGestureHeight[nLayer] < 0 ? fGameHeight : _fGestureHeight[nLayer];
  float x = _fGestureOriginX[nLayer], y = _fGestureOriginY[nLayer];
  _lpGestureArea[nLayer] = new KGestureArea(fWidth, fHeight, x, y, x + fWidth, y + fHeight, kGestureMinZoom,
                                            kGestureElasticMinZoom, kGestureMaxZoom, kGestureElasticMaxZoom);
  _lpGestureContainer[nLayer] = lpContainer;
}

// Only the area is deleted; the container is merely forgotten, as it was passed in by the caller.
// Closing a layer without an area does nothing.
void CSceneLayers::closeGestureArea(int32_t nLayer) {
  if (!isGestureLayer(nLayer) || !_lpGestureArea[nLayer]) return;
  _lpGestureContainer[nLayer] = nullptr;
  delete _lpGestureArea[nLayer];
  _lpGestureArea[nLayer] = nullptr;
}

void CSceneLayers::closeGestureAreas() {
  for (int32_t nLayer = 0; nLayer < 2; nLayer++) closeGestureArea(nLayer);
}

KGestureArea *CSceneLayers::gestureArea(int32_t nLayer) const {
  return isGestureLayer(nLayer) ? _lpGestureArea[nLayer] : nullptr;
}

KUIElement *CSceneLayers::gestureContainer(int32_t nLayer) const {
  return isGestureLayer(nLayer) ? _lpGestureContainer[nLayer] : nullptr;
}

void CSceneLayers::applyGestureAreas(const CSprite *lpOverSprite, bool bDragPending) {
  for (int32_t nLayer = 0; nLayer < 2; nLayer++) {
    KGestureArea *lpArea = _lpGestureArea[nLayer];
    KUIElement *lpContainer = _lpGestureContainer[nLayer];
    if (!lpArea || !lpContainer) continue;
    // The view is applied before blocking is considered, so a container keeps following its area
    // even while that area is disabled.
    KMatrix view = lpArea->getViewMatrix();
    lpContainer->setMatrix(&view);
    if (lpOverSprite && !lpOverSprite->lpScene) continue;  // left as it is
    // A sprite of layer 1 under the pointer disables area 0 and leaves area 1 enabled; one of
    // layer 5 disables both. With no sprite and no drag both are enabled. The check above ensures
    // that a sprite reaching this point has a scene to read the layer from.
    bool bBlocked =
        bDragPending || (lpOverSprite && (!lpOverSprite->lpState || lpOverSprite->lpScene->nLayer != nLayer));
    lpArea->setEnabled(!bBlocked);
  }
}

// Containers are not touched here; they take the areas' views at the next applyGestureAreas.
void CSceneLayers::putGestureAreasAtRest() {
  for (KGestureArea *lpArea : _lpGestureArea)
    if (lpArea) lpArea->putAtRest();
}
