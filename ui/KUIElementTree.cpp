// The element tree: statics, construction and destruction, deferred freeing,
// the dispatch bracket, names, identifiers, ordering and class tags.
#include <stdlib.h>
#include <string.h>

#include "core/KQEL.h"
#include "core/KStringUtil.h"
#include "render/KBatch.h"
#include "render/KGraphic.h"
#include "render/KWindow.h"
#include "script/KScript.h"
#include "ui/KUIElement.h"

// Keeps UI elements in a tree in which a parent deletes its children, and files them in shared
// indexes besides: a live list, a name table, identifier buckets and spatial cells. A structural
// change edits the child lists at once but only flags the dispatch lists and cached orders as
// stale; the outermost beginDispatch() then rebuilds the input order. Handlers called during a
// change may delete elements, so the code checks again after them. initialize() makes the root and
// a container for elements without a usable parent, and cleanup() takes both down.
KWindow *KUIElement::_lpWindow = nullptr;
KUIElement *KUIElement::_lpRootElement = nullptr;
KUIElement *KUIElement::_lpOrphanContainer = nullptr;
int32_t KUIElement::_nTotalElementsCount = 0;
int32_t KUIElement::_nUpdatedElementsCount = 0;
int32_t KUIElement::_nDrawnElementsCount = 0;
KUIElement *KUIElement::_lpMousedOverElement = nullptr;
KUIElement *KUIElement::_lpDownElement = nullptr;
KUIElement *KUIElement::_lpSwipeElement = nullptr;
KUIElement *KUIElement::_lpFocusedElement = nullptr;
KUIElement *KUIElement::_lpScriptCallerElement = nullptr;
KHashTable KUIElement::_elementsByName;
KUIElement *KUIElement::_lpIdentifierBuckets[K_UIELEMENT_IDBUCKETS];
KUIElement *KUIElement::_lpSpatialHead[K_UIELEMENT_CELLS];
KUIElement *KUIElement::_lpSpatialTail[K_UIELEMENT_CELLS];
int32_t KUIElement::_nDispatchDepth = 0;
bool KUIElement::_bDispatchOrderStale = _bPointerWalkDue = true;
KGraphic *KUIElement::_lpBoxGraphic = nullptr;
KBatch *KUIElement::_lpBatch = nullptr;
int32_t KUIElement::_nBatchVertexCount = 100;
bool KUIElement::_bHoverDirty = false;
bool KUIElement::_bPointerWalkDue = true;
bool KUIElement::_bInPointerWalk = false;
bool KUIElement::_bTouchMarginEnabled = false;
bool KUIElement::_bLeftButtonClicked = false;
bool KUIElement::_bRightButtonClicked = false;
bool KUIElement::_bMiddleButtonClicked = false;
KUIElement *KUIElement::_lpLiveHead = nullptr;
int32_t KUIElement::_nHeldElements = 0;

KUIElement::KUIElement(KUIElement *lpParent)
    : _nAnimationFlags(0), _bCollisionsEnabled(false), _bUpdatePending(true), _bSubtreeDirty(true),
      _bMatrixDirty(true), _nState(K_UIELEMENT_ENABLED), _lpDispatchPrev(nullptr), _lpDispatchTail(nullptr),
      _lpCaughtElement(nullptr), _nLayer(0), _fBlend(1), _fAbsBlend(1), _fWidth(0), _fHeight(0), _fPosOffsetX(0),
      _fPosOffsetY(0),
      _bVisible(true), _bDispatchInputIfInvisible(false), _bContainer(false), _bWorldMatrix(true),
      _bStencilMask(false), _bPixelShaderForSubtree(false), _bClipToBounds(false), _bElementSpaceClipping(false),
      _bScreenSpaceClipping(false), _bDrawSiblingsFirst(false), _bDrawBounds(false), _bInverseDirty(true),
      _bElementInputEnabled(false), _bTreeInputEnabled(true), _bInputClipping(false),
      _bIgnoreAnimatingForMouseClicks(false), _lpPixelShader(nullptr), _lpParentElement(nullptr),
      _lpDrawingHint(nullptr), _lpDispatchParent(nullptr), _lpDispatchHead(nullptr), _lpDispatchNext(nullptr),
      _fPosX(0), _fPosY(0),
      _fCenterX(0), _fCenterY(0), _fNormalizedCenterX(0), _fNormalizedCenterY(0), _fAnchorX(0), _fAnchorY(0),
      _fNormalizedAnchorX(0), _fNormalizedAnchorY(0), _fShearX(0), _fShearY(0), _fZAngle(0), _fScaleX(1), _fScaleY(1),
      _bCenterNormalized(false), _bAnchorSet(false), _bAnchorNormalized(false), _bRotationBeforeScale(false),
      _nSpatialCell(-1), _bUserMatrixIdentity(true), _lpBounds(nullptr), _lpPlacedBounds(nullptr), _lpSpatialPrev(nullptr),
      _lpSpatialNext(nullptr), _bBeingDestroyed(false),
      _nClassCount(0), _szClassNames{}, _lpIdentifierNext(nullptr), _bFrozen(false), _fStencilThreshold(0),
      _bStencilInvert(false), _fPixelShaderParams{}, _fDepth(0),
      _lpMessageCallBack(nullptr), _lpMessageFunction(nullptr), _bMessagesDisabled(false), _fTouchMargin(10),
      _nButtonIndex(1), _fBoundsColor{1, 1, 1, 1}, _szName{}, _nIdentifier(0), _lpUserData(nullptr),
      _bIgnoreReentry(false), _lpLivePrev(nullptr), _lpLiveNext(nullptr), _bFrameOrderStale(true),
      _bDrawOrderStale(true), _nHold(kNotHeld), _bWidgetPart(false) {
  // The key is the name buffer itself, set once: setName() later changes the bytes in place
  // without calling this again, which is why it unfiles the element before touching them.
  setHashKey(_szName);
  if (!_lpWindow) KQEL::logMessage("UI: element created before KUIElement::initialize() was called, WARNING");
  // The box graphic and the batch are shared by all elements: the first one creates them, and the
  // destructor that brings the count back to 0 deletes them.
  if (_nTotalElementsCount == 0) createSharedDrawing();
  _nTotalElementsCount++;
  _lpLiveNext = _lpLiveHead;
  if (_lpLiveHead) _lpLiveHead->_lpLivePrev = this;
  _lpLiveHead = this;

  // A parent that lies too deep is dropped rather than making construction fail, so the element
  // may end up in the orphan container. Before that container exists, it stays parentless.
  if (lpParent && !fitsUnder(lpParent)) lpParent = nullptr;
  if (!lpParent) lpParent = _lpOrphanContainer;
  if (lpParent) {
    _lpParentElement = lpParent;
    lpParent->_children.addToTail(this);
    lpParent->_bDrawOrderStale = true;
    _nLayer = lpParent->_nLayer;
    // The parent hears of the child while only its KUIElement part is built: constructors of
    // derived classes have not run yet, so a handler must not treat it as its final type.
    callHandler([&] { lpParent->onChildrenChanged(); });
    markUpdatePending();
    _bDispatchOrderStale = _bPointerWalkDue = true;
  }
  _defaultBounds._shape.setRectangle(0, 0, 0, 0);
  _defaultBounds.transform(_absMatrix);
  linkToCell(K_UIELEMENT_CELL_UNPLACED);
}

KUIElement::~KUIElement() {
  callDestroyHooks();
  if (_nHold != kNotHeld) _nHeldElements--;
  _bBeingDestroyed = true;
  noteDestroyed(this);

  // Each node leaves the list before its script reference is dropped. The element is still on the
  // live list, so a detachScript() run by that release would look through these nodes again.
  while (KUIElementScriptNode *lpNode = _scripts.getHead()) {
    _scripts.remove(lpNode);
    if (lpNode->lpScript) lpNode->lpScript->delReference();
    delete lpNode;
  }
  delete _lpMessageFunction;
  _lpMessageFunction = nullptr;
  _lpMessageCallBack = nullptr;
  setIdentifier(0);
  unlinkFromCell();
  if (_szName[0]) _elementsByName.hashRemove(this);
  delete _lpBounds;
  _lpBounds = nullptr;

  // A container may have recorded this element or one below it as caught.
  for (KUIElement *lpAncestor = _lpParentElement; lpAncestor; lpAncestor = lpAncestor->_lpParentElement)
    if (lpAncestor->_lpCaughtElement && isAncestorOf(lpAncestor->_lpCaughtElement)) lpAncestor->_lpCaughtElement = nullptr;
  unlinkFromDispatch();
  _bDispatchOrderStale = _bPointerWalkDue = true;

  // The parent link is cut only after the walk above, which climbs it to clear caught elements,
  // and before the handler, which then sees a child list without this element.
  if (KUIElement *lpParent = _lpParentElement) {
    lpParent->_children.remove(this);
    lpParent->_bDrawOrderStale = true;
    _lpParentElement = nullptr;
    callHandler([&] { lpParent->onChildrenChanged(); });
  }
  // Each child is unlinked before it is deleted, so its destructor finds no parent and does not
  // call onChildrenChanged() on this half-destroyed element. The head is read afresh because
  // destroy hooks may change the list.
  while (KUIElement *lpChild = _children.getHead()) {
    _children.remove(lpChild);
    _bDrawOrderStale = true;
    lpChild->_lpParentElement = nullptr;
    delete lpChild;
  }

  // Shared pointers that may name this element are cleared through their addresses. A new static
  // that tracks a single element belongs in this array, or it will dangle.
  KUIElement **tracked[] = {&_lpRootElement, &_lpOrphanContainer, &_lpMousedOverElement, &_lpDownElement,
                            &_lpSwipeElement, &_lpFocusedElement, &_lpScriptCallerElement};
  for (KUIElement **lpSlot : tracked)
    if (*lpSlot == this) *lpSlot = nullptr;

  if (_lpLivePrev) _lpLivePrev->_lpLiveNext = _lpLiveNext;
  else _lpLiveHead = _lpLiveNext;
  if (_lpLiveNext) _lpLiveNext->_lpLivePrev = _lpLivePrev;
  _nTotalElementsCount--;
  if (_nTotalElementsCount == 0) deleteSharedDrawing();
  forgetDestroyedUnlessKept(this);
}

void KUIElement::createSharedDrawing() {
  KScript::setDetachHook(detachScript);
  if (!_lpBoxGraphic) {
    _lpBoxGraphic = KQEL::createKGraphic();
    if (_lpBoxGraphic) _lpBoxGraphic->setTextureQuality(true);
  }
  if (!_lpBatch) {
    _lpBatch = KQEL::createKBatch();
    if (_lpBatch) _lpBatch->allocateBuffer(_nBatchVertexCount, K_BATCH_DYNL);
  }
}

void KUIElement::deleteSharedDrawing() {
  _lpBatchedGraphic = nullptr;
  delete _lpBatch;
  _lpBatch = nullptr;
  delete _lpBoxGraphic;
  _lpBoxGraphic = nullptr;
}

void KUIElement::detachScript(KScript *lpScript) {
  // Every live element, also those outside the tree (made before the tree
  // existed, or taken out of it).
  for (KUIElement *lpElement = _lpLiveHead; lpElement; lpElement = lpElement->_lpLiveNext)
    lpElement->removeScript(lpScript);
}

void KUIElement::initialize(KWindow *lpWindow) {
  _lpWindow = lpWindow;
  _bPointerWalkDue = true;
  if (_lpRootElement || _lpOrphanContainer) return;
  if (!lpWindow) {
    KQEL::logMessage("UI: KUIElement::initialize() needs a window, ERROR");
    return;
  }
  // The tables are not cleared: elements made before this call stay filed.
  KUIElement *lpRoot = new KUIElement(nullptr);
  _lpRootElement = lpRoot;
  lpRoot->setSize((float)lpWindow->getWindowWidth(), (float)lpWindow->getWindowHeight());
  // Blend 0 and no size: neither drawn nor reached by input.
  KUIElement *lpOrphans = new KUIElement(lpRoot);
  lpOrphans->setBlend(0);
  _lpOrphanContainer = lpOrphans;
}

// The container is a child of the root, so it goes first and unlinks itself. Parentless elements
// made before initialize() hang under neither and outlive this call.
void KUIElement::cleanup() {
  delete _lpOrphanContainer;
  _lpOrphanContainer = nullptr;
  delete _lpRootElement;
  _lpRootElement = nullptr;
  _lpWindow = nullptr;
  _bTouchActive = false;  // a touch under way ends with the tree
  freeDeferredMemory();
}

void KUIElement::cleanupOrphans() {
  if (!_lpOrphanContainer) return;
  // A held element is here only when its constructor's parent lay too deep:
  // it stays, with whatever holds it.
  KUIElement *lpKept = nullptr;
  // No next pointer is held across a delete, whose hooks may change the list: the walk goes on
  // from the last element kept, or from the head. With held, free, held, free it keeps the first
  // and third and deletes the others.
  while (KUIElement *lpChild = lpKept ? KList<KUIElement>::next(lpKept) : _lpOrphanContainer->_children.getHead()) {
    if (lpChild->refusesDeletion()) lpKept = lpChild;
    else delete lpChild;
  }
}

// Dispatch bracket.

void KUIElement::beginDispatch() {
  // A nested dispatch does not rebuild the input order, because the outer one may be in the middle
  // of walking it; the stale flag waits for the next outermost bracket.
  _nDispatchDepth++;
  if (_lpRootElement) {
    KMatrix identity;
    _lpRootElement->_lpDispatchParent = _lpRootElement->_lpDispatchPrev = _lpRootElement->_lpDispatchNext = nullptr;
    // The input order is built again only when the tree's structure changed.
    bool bRebuild = _nDispatchDepth == 1 && _bDispatchOrderStale;
    // Cleared before the update rather than after, so that a structural change made while it runs
    // marks the order stale again for the next bracket.
    if (bRebuild) _bDispatchOrderStale = false;
    // Every change marks the root pending: without that, the update would
    // only read each of its children's flags to find nothing to do.
    if (bRebuild || _lpRootElement->_bUpdatePending) _lpRootElement->updateTree(1.0f, identity, false, bRebuild);
  }
}

void KUIElement::endDispatch() {
  // An unmatched call must not drive the depth below zero, or the next beginDispatch() would not
  // reach depth 1 and would skip the rebuild.
  if (_nDispatchDepth > 0) _nDispatchDepth--;
  freeDeferredMemory();
}

// The dispatch parent dates from the last rebuild and may differ from _lpParentElement, since
// relinkUnder() leaves these lists alone. Elements listed under this one lose their links too, so
// none points at it once it is freed.
void KUIElement::unlinkFromDispatch() {
  _bFrameOrderStale = true;
  if (KUIElement *lpParent = _lpDispatchParent) {
    lpParent->_bFrameOrderStale = true;
    if (_lpDispatchPrev) _lpDispatchPrev->_lpDispatchNext = _lpDispatchNext;
    else lpParent->_lpDispatchHead = _lpDispatchNext;
    if (_lpDispatchNext) _lpDispatchNext->_lpDispatchPrev = _lpDispatchPrev;
    else lpParent->_lpDispatchTail = _lpDispatchPrev;
  }
  _lpDispatchParent = _lpDispatchPrev = _lpDispatchNext = nullptr;
  // Elements moved away since the order was built still list this one as parent.
  KUIElement *lpChild = _lpDispatchHead;
  while (lpChild) {
    KUIElement *lpNext = lpChild->_lpDispatchNext;
    lpChild->_lpDispatchParent = lpChild->_lpDispatchPrev = lpChild->_lpDispatchNext = nullptr;
    lpChild = lpNext;
  }
  _lpDispatchHead = _lpDispatchTail = nullptr;
}

// Names and identifiers.

void KUIElement::setName(const char *lpszName) {
  if (!lpszName) lpszName = "";
  char szName[K_UIELEMENT_MAXNAMELEN];
  kCopyText(szName, sizeof(szName), lpszName);
  if (!strcmp(szName, _szName)) return;
  if (_szName[0]) _elementsByName.hashRemove(this);
  memcpy(_szName, szName, sizeof(_szName));
  if (_szName[0]) _elementsByName.hashInsert(this);
}

bool KUIElement::isNamed(const char *lpszName) const { return lpszName && !strcmp(_szName, lpszName); }

KUIElement *KUIElement::getElementByName(const char *lpszName) {
  return lpszName ? static_cast<KUIElement *>(_elementsByName.hashFind(lpszName)) : nullptr;
}

KUIElement *KUIElement::getElementByNameNoCase(const char *lpszName) {
  return lpszName ? static_cast<KUIElement *>(_elementsByName.hashFindNoCase(lpszName)) : nullptr;
}

void KUIElement::setIdentifier(int32_t nIdentifier) {
  if (nIdentifier == _nIdentifier) return;
  if (_nIdentifier) {
    // The mask needs a bucket count that is a power of two: with 64 buckets, 130 & 63 would give
    // bucket 2. Following pointers to links lets the head and an inner element be removed the same
    // way.
    KUIElement **lpLink = &_lpIdentifierBuckets[_nIdentifier & (K_UIELEMENT_IDBUCKETS - 1)];
    while (*lpLink && *lpLink != this) lpLink = &(*lpLink)->_lpIdentifierNext;
    if (*lpLink) *lpLink = _lpIdentifierNext;
    _lpIdentifierNext = nullptr;
  }
  _nIdentifier = nIdentifier;
  if (_nIdentifier) {
    KUIElement *&lpHead = _lpIdentifierBuckets[_nIdentifier & (K_UIELEMENT_IDBUCKETS - 1)];
    // New entries go to the front, so when two elements share an identifier,
    // getElementByIdentifier() returns the one that received it last.
    _lpIdentifierNext = lpHead;
    lpHead = this;
  }
}

KUIElement *KUIElement::getElementByIdentifier(int32_t nIdentifier) {
  if (!nIdentifier) return nullptr;
  for (KUIElement *lpElement = _lpIdentifierBuckets[nIdentifier & (K_UIELEMENT_IDBUCKETS - 1)]; lpElement;
       lpElement = lpElement->_lpIdentifierNext)
    if (lpElement->_nIdentifier == nIdentifier) return lpElement;
  return nullptr;
}

void KUIElement::setUserData(void *lpUserData) { _lpUserData = lpUserData; }
void KUIElement::setLayer(int32_t nLayer) { _nLayer = nLayer; }

// Parent and order.

bool KUIElement::isAncestorOf(const KUIElement *lpElement) const {
  // The walk starts at the element itself, so an element counts as its own ancestor;
  // setParentElement() relies on that to refuse itself as a parent.
  for (; lpElement; lpElement = lpElement->_lpParentElement)
    if (lpElement == this) return true;
  return false;
}

int32_t KUIElement::getLevel() const {
  int32_t nLevel = 1;
  for (const KUIElement *lpAncestor = _lpParentElement; lpAncestor; lpAncestor = lpAncestor->_lpParentElement) nLevel++;
  return nLevel;
}

// Every tree is kept within the limit, so this recursion is bounded too.
int32_t KUIElement::getSubtreeLevels() const {
  int32_t nDeepest = 0;
  for (KUIElement *lpChild = _children.getHead(); lpChild; lpChild = KList<KUIElement>::next(lpChild)) {
    const int32_t nLevels = lpChild->getSubtreeLevels();
    if (nLevels > nDeepest) nDeepest = nLevels;
  }
  return nDeepest + 1;
}

bool KUIElement::fitsUnder(const KUIElement *lpParent) const {
  // Levels count from 1 and the subtree includes the element itself: a parent at level 3 taking an
  // element with children but no grandchildren puts the deepest at 3 + 2 = 5.
  if (lpParent->getLevel() + getSubtreeLevels() <= K_UIELEMENT_MAXDEPTH) return true;
  KQEL::logMessage("UI: element '%s' would make the tree under '%s' deeper than %d levels, ignored", _szName,
                   lpParent->_szName, K_UIELEMENT_MAXDEPTH);
  return false;
}

void KUIElement::setSubtreeLayer(int32_t nOldLayer, int32_t nNewLayer) {
  // Only elements still on the old layer move, but the walk continues below the others. From 2 to
  // 7, a parent on 2 with children on 2 and 5 ends as 7, 7 and 5.
  if (_nLayer == nOldLayer) setLayer(nNewLayer);
  for (KUIElement *lpChild = _children.getHead(); lpChild; lpChild = KList<KUIElement>::next(lpChild))
    lpChild->setSubtreeLayer(nOldLayer, nNewLayer);
}

void KUIElement::setParentElement(KUIElement *lpNewParent) {
  // A parentless element other than the root may take a parent: one made
  // before the tree existed.
  if (this == _lpRootElement) return;
  if (!lpNewParent) lpNewParent = _lpOrphanContainer;
  if (!lpNewParent || lpNewParent == _lpParentElement || isBeingDestroyed(lpNewParent)) return;
  if (_bWidgetPart) {
    KQEL::logMessage("UI: element '%s' is a part of '%s' and stays under it, ignored", _szName,
                     _lpParentElement ? _lpParentElement->_szName : "");
    return;
  }
  if (_nHold == kHeldInPlace) {
    KQEL::logMessage("UI: element '%s' is held in place by its maker, ignored", _szName);
    return;
  }
  // Without this test the parent links could form a ring, and getLevel() and isAncestorOf(), which
  // climb until they meet null, would not end.
  if (isAncestorOf(lpNewParent)) {
    KQEL::logMessage("UI: element '%s' cannot become a child of itself or of its descendant '%s', ignored", _szName,
                     lpNewParent->_szName);
    return;
  }
  if (!keepsHoldsUnder(lpNewParent) || !fitsUnder(lpNewParent)) return;
  relinkUnder(lpNewParent);
}

void KUIElement::makePartOf(KUIElement *lpWidget) {
  if (!lpWidget || lpWidget == this || isAncestorOf(lpWidget)) return;
  // Placed in the orphan container by its constructor when the widget lay
  // too deep: the part goes under the widget all the same.
  if (_lpParentElement != lpWidget && !relinkUnder(lpWidget)) return;
  _bWidgetPart = true;
}

// Returns false only if a handler got this element destroyed; the caller must then leave its
// members alone, as makePartOf() does by returning before it sets its flag.
bool KUIElement::relinkUnder(KUIElement *lpNewParent) {
  if (KUIElement *lpOldParent = _lpParentElement) {
    lpOldParent->_children.remove(this);
    lpOldParent->_bDrawOrderStale = true;
    _lpParentElement = nullptr;
    callHandler([&] { lpOldParent->onChildrenChanged(); });
    if (isBeingDestroyed(this)) return false;
    // The old parent's handler may have deleted the new one.
    if (isBeingDestroyed(lpNewParent)) lpNewParent = _lpOrphanContainer;
  }
  if (!lpNewParent) return true;
  _lpParentElement = lpNewParent;
  lpNewParent->_children.addToTail(this);
  lpNewParent->_bDrawOrderStale = true;
  setSubtreeLayer(_nLayer, lpNewParent->_nLayer);
  callHandler([&] { lpNewParent->onChildrenChanged(); });
  if (isBeingDestroyed(this)) return false;
  markDirty();
  _bDispatchOrderStale = _bPointerWalkDue = true;
  markHoverDirty();
  return true;
}

const std::vector<KUIElement *> &KUIElement::getFrameOrder() {
  // Follows the dispatch list from tail to head, so it reflects the last input-order rebuild,
  // whereas getDrawOrder() follows the child list from head to tail and sees structural changes at
  // once.
  if (_bFrameOrderStale) {
    _frameOrder.clear();
    for (KUIElement *lpChild = _lpDispatchTail; lpChild; lpChild = lpChild->_lpDispatchPrev) _frameOrder.push_back(lpChild);
    _bFrameOrderStale = false;
  }
  return _frameOrder;
}

// The reference is to the cache itself, refilled in place after a change, so iterators into it
// must not be kept across a call that may refill it.
const std::vector<KUIElement *> &KUIElement::getDrawOrder() {
  if (_bDrawOrderStale) {
    _drawOrder.clear();
    for (KUIElement *lpChild = _children.getHead(); lpChild; lpChild = KList<KUIElement>::next(lpChild))
      _drawOrder.push_back(lpChild);
    _bDrawOrderStale = false;
  }
  return _drawOrder;
}

KUIElement *KUIElement::getNextSiblingElement() const {
  return _lpParentElement ? KList<KUIElement>::next(this) : nullptr;
}

// Needs a parent, and lpBefore must be another of its children, or null for the tail: the element
// is taken out first and cannot be its own anchor. Reordering does not call onChildrenChanged().
void KUIElement::relinkChild(KUIElement *lpBefore) {
  _lpParentElement->_children.remove(this);
  _lpParentElement->_children.insertBefore(this, lpBefore);
  _lpParentElement->_bDrawOrderStale = true;
  _bDispatchOrderStale = _bPointerWalkDue = true;
}

void KUIElement::moveToHead() {
  if (_lpParentElement) relinkChild(_lpParentElement->_children.getHead() == this ? KList<KUIElement>::next(this)
                                                                                   : _lpParentElement->_children.getHead());
}

void KUIElement::moveToTail() {
  if (_lpParentElement) relinkChild(nullptr);
}

void KUIElement::moveBeforeSibling(KUIElement *lpSibling) {
  if (!_lpParentElement || !lpSibling || lpSibling == this || lpSibling->_lpParentElement != _lpParentElement) return;
  relinkChild(lpSibling);
}

void KUIElement::moveAfterSibling(KUIElement *lpSibling) {
  if (!_lpParentElement || !lpSibling || lpSibling == this || lpSibling->_lpParentElement != _lpParentElement) return;
  KUIElement *lpAfter = KList<KUIElement>::next(lpSibling);
  if (lpAfter == this) return;
  relinkChild(lpAfter);
}

int32_t KUIElement::getSiblingIndex() const {
  if (!_lpParentElement) return 0;
  int32_t nIndex = 0;
  for (KUIElement *lpPrev = KList<KUIElement>::prev(this); lpPrev; lpPrev = KList<KUIElement>::prev(lpPrev)) nIndex++;
  return nIndex;
}

void KUIElement::moveToIndex(int32_t nIndex) {
  if (!_lpParentElement || _lpParentElement->_children.getCount() == 0) return;
  int32_t nLast = _lpParentElement->_children.getCount() - 1;
  // nIndex is the position after the move, because the element is removed before counting. Of
  // first, second, third, fourth, moving first to index 2 stops at fourth and gives second, third,
  // first, fourth.
  if (nIndex > nLast) nIndex = nLast;
  if (nIndex < 0) nIndex = 0;
  KList<KUIElement> &siblings = _lpParentElement->_children;
  siblings.remove(this);
  KUIElement *lpBefore = siblings.getHead();
  for (int32_t i = 0; i < nIndex && lpBefore; i++) lpBefore = KList<KUIElement>::next(lpBefore);
  siblings.insertBefore(this, lpBefore);
  _lpParentElement->_bDrawOrderStale = true;
  _bDispatchOrderStale = _bPointerWalkDue = true;
}

void KUIElement::swapWithSibling(KUIElement *lpSibling) {
  if (!_lpParentElement || !lpSibling || lpSibling == this || lpSibling->_lpParentElement != _lpParentElement) return;
  KList<KUIElement> &siblings = _lpParentElement->_children;
  // Both followers are noted before anything moves. Of 1 2 3 4, swapping 1 and 3 notes 2 and 4: 1
  // goes before 4, giving 2 3 1 4, then 3 goes before 2, giving 3 2 1 4.
  KUIElement *lpAfterThis = KList<KUIElement>::next(this);
  KUIElement *lpAfterSibling = KList<KUIElement>::next(lpSibling);
  // For neighbours one noted follower is the other element itself, which would become its own
  // anchor in the general steps, so a single move does the swap.
  if (lpAfterThis == lpSibling) {
    siblings.remove(this);
    siblings.insertBefore(this, lpAfterSibling);
  } else if (lpAfterSibling == this) {
    siblings.remove(lpSibling);
    siblings.insertBefore(lpSibling, lpAfterThis);
  } else {
    siblings.remove(this);
    siblings.insertBefore(this, lpAfterSibling);
    siblings.remove(lpSibling);
    siblings.insertBefore(lpSibling, lpAfterThis);
  }
  _lpParentElement->_bDrawOrderStale = true;
  _bDispatchOrderStale = _bPointerWalkDue = true;
}

// Class tags.

void KUIElement::addClass(const char *lpszName) {
  // Once the tags are full a further one is dropped without a message, and isOfClass() will then
  // answer false for it.
  if (!lpszName || _nClassCount >= K_UIELEMENT_MAXCLASSES) return;
  kCopyText(_szClassNames[_nClassCount], K_UIELEMENT_MAXCLASSNAMELEN, lpszName);
  _nClassCount++;
}

bool KUIElement::isOfClass(const char *lpszName) const {
  if (!lpszName) return false;
  for (int32_t i = 0; i < _nClassCount; i++)
    if (!strcmp(_szClassNames[i], lpszName)) return true;
  return false;
}

const char *KUIElement::getClassName(int32_t nIndex) const {
  if (nIndex < 0 || nIndex >= _nClassCount) return nullptr;
  // Base constructors run first and add their tags first, so counting backwards makes index 0 the
  // most derived: with two tags, index 0 reads slot 2 - 1 - 0 = 1.
  return _szClassNames[_nClassCount - 1 - nIndex];
}

void KUIElement::freeze(bool bFrozen) {
  if (bFrozen == _bFrozen) return;
  _bFrozen = bFrozen;
  markDirty();
  _bDispatchOrderStale = _bPointerWalkDue = true;
}

KUIBounds *KUIElement::getBounds() { return _lpBounds; }

// bKeep spares the bounds being replaced, not the new ones: those are deleted by the destructor if
// still set. Setting the same pointer again deletes nothing.
void KUIElement::setBounds(KUIBounds *lpBounds, bool bKeep) {
  if (!bKeep && _lpBounds && _lpBounds != lpBounds) delete _lpBounds;
  _lpBounds = lpBounds;
  // The bounding rectangle and the moved shapes follow the new bounds.
  markDirty();
}
