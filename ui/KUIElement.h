#ifndef KUIELEMENT_H
#define KUIELEMENT_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "core/KHashTable.h"
#include "core/KPrefetch.h"
#include "core/KList.h"
#include "core/KMatrix.h"
#include "core/KRectangle.h"
#include "render/KGraphic.h"
#include "ui/KCounter.h"
#include "ui/KUIBounds.h"
#include "ui/KUIMessage.h"

class KBatch;
class KGraphic;
class KPixelShader;
class KScript;
class KWindow;
struct KEvent;

#define K_UIELEMENT_MAXNAMELEN 100
#define K_UIELEMENT_MAXCLASSES 8
#define K_UIELEMENT_MAXCLASSNAMELEN 32
#define K_UIELEMENT_IDBUCKETS 64
#define K_UIELEMENT_SPATIALHASHSTEP 64  // pixels of the finest collision grid
// Levels a tree may have, its top element's included: the walks of the tree
// recurse, and a deeper chain (from a scene file, say) would overflow the stack.
#define K_UIELEMENT_MAXDEPTH 1024

// Alignment constants of the widgets.
#define K_UIELEMENT_LEFT 0
#define K_UIELEMENT_RIGHT 1
#define K_UIELEMENT_HCENTER 2
#define K_UIELEMENT_TOP 0
#define K_UIELEMENT_BOTTOM 1
#define K_UIELEMENT_VCENTER 2

enum KUIElementState : int32_t {  // fixed width: scripts may hand any number
  K_UIELEMENT_DISABLED = 0,
  K_UIELEMENT_ENABLED = 1,
  K_UIELEMENT_MOUSEOVER = 2,
  K_UIELEMENT_DOWN = 3,
  K_UIELEMENT_SELECTED = 4,
  K_UIELEMENT_STATES = 5,  // count
};

// Bits of the animation mask, one per animated property.
enum {
  K_UIELEMENT_ANIM_POSITION = 1,
  K_UIELEMENT_ANIM_BLEND = 2,
  K_UIELEMENT_ANIM_SCALE = 4,
  K_UIELEMENT_ANIM_ZANGLE = 8,
  K_UIELEMENT_ANIM_SHEAR = 16,
};

// The animation counters of an element, in order.
enum {
  K_UIELEMENT_COUNTER_POSX = 0,
  K_UIELEMENT_COUNTER_POSY,
  K_UIELEMENT_COUNTER_BLEND,
  K_UIELEMENT_COUNTER_SCALEX,
  K_UIELEMENT_COUNTER_SCALEY,
  K_UIELEMENT_COUNTER_ZANGLE,
  K_UIELEMENT_COUNTER_SHEARX,
  K_UIELEMENT_COUNTER_SHEARY,
  K_UIELEMENT_COUNTERS,
};

// Cells of the collision grid: five levels of 64 << k pixels, then one cell
// for elements too large for any level and one for elements not placed yet.
#define K_UIELEMENT_SPATIALLEVELS 5
#define K_UIELEMENT_CELL_TOOLARGE 1364
#define K_UIELEMENT_CELL_UNPLACED 1365
#define K_UIELEMENT_CELLS 1366

// One script attached to an element.
class KUIElementScriptNode : public KObjectListable {
public:
  KScript *lpScript = nullptr;
};

// Told by every element destructor, so that an outside holder (a script
// wrapper, a sprite registry) forgets the element before it goes.
typedef void (*KUIElementDestroyHook)(class KUIElement *lpElement);

// The node of the user-interface tree, and the base of every widget. One tree
// per process, main thread only. Coordinates are game pixels, y downward;
// angles in degrees (positive turns clockwise); times in milliseconds of
// frame time. Setters compare, store and mark the element dirty; matrices are
// recomputed lazily along dirty paths. Elements are made with new and may be
// deleted at any time, also from their own handlers: the element leaves the
// tree at once and its memory is freed when the outermost dispatch ends.
class KUIElement : public KObjectHashable {
public:
  // Appends the element to the parent's children (null: the orphan container).
  explicit KUIElement(KUIElement *lpParentElement);
  ~KUIElement() override;                                                                // 0
  virtual void copyFromTemplate(KUIElement *lpTemplate);                                 // 1 geometry, blend, touch settings
  virtual void setName(const char *lpszName);                                            // 2 at most 99 characters
  virtual void setIdentifier(int32_t nIdentifier);                                       // 3
  virtual void setUserData(void *lpUserData);                                            // 4
  virtual void setState(KUIElementState nState);                                         // 5
  virtual void setLayer(int32_t nLayer);                                                 // 6 this element only
  virtual void enableElementInput(bool bEnable);                                         // 7
  virtual void enableTreeInput(bool bEnable);                                            // 8
  virtual void setMessageCallBack(vaxelUiMessageCallBack lpCallBack);                    // 9 clears the functor
  virtual void setMessageFunction(KUIMessageFunctionBase *lpFunction);                   // 10 owned; clears the callback
  virtual void setPosition(float fX, float fY);                                          // 11
  virtual void setPositionOffset(float fX, float fY);                                    // 12
  virtual void animatePosition(float fFromX, float fFromY, float fToX, float fToY, double dDelay, double dDuration,
                               KCounterFunction nFunction = K_COUNTER_LINEAR);           // 13
  virtual void animatePositionTo(float fToX, float fToY, double dDelay, double dDuration,
                                 KCounterFunction nFunction = K_COUNTER_LINEAR);         // 14 from the current position
  virtual void setSize(float fWidth, float fHeight);                                     // 15
  virtual void setCenter(float fX, float fY);                                            // 16
  virtual void setNormalizedCenter(float fX, float fY);                                  // 17 fractions of the size
  virtual void setBlend(float fBlend);                                                   // 18 clamped to 0..1
  virtual void animateBlend(float fFrom, float fTo, double dDelay, double dDuration,
                            KCounterFunction nFunction = K_COUNTER_LINEAR);              // 19
  virtual void animateBlendTo(float fTo, double dDelay, double dDuration,
                              KCounterFunction nFunction = K_COUNTER_LINEAR);            // 20
  virtual void setVisibility(bool bVisible);                                             // 21
  virtual void setDispatchInputIfInvisible(bool bDispatch);                              // 22
  virtual void setScale(float fScale);                                                   // 23 both axes
  virtual void setScaleXY(float fScaleX, float fScaleY);                                 // 24
  virtual void setScaleToDimensions(float fWidth, float fHeight);                        // 25
  virtual void setScaleToMaxDimension(float fSize);                                      // 26
  virtual void animateScale(float fFrom, float fTo, double dDelay, double dDuration,
                            KCounterFunction nFunction = K_COUNTER_LINEAR);              // 27 both axes
  virtual void animateScaleTo(float fTo, double dDelay, double dDuration,
                              KCounterFunction nFunction = K_COUNTER_LINEAR);            // 28
  virtual void animateScaleXY(float fFromX, float fFromY, float fToX, float fToY, double dDelay, double dDuration,
                              KCounterFunction nFunction = K_COUNTER_LINEAR);            // 29
  virtual void animateScaleXYTo(float fToX, float fToY, double dDelay, double dDuration,
                                KCounterFunction nFunction = K_COUNTER_LINEAR);          // 30
  virtual void setZAngle(float fDegrees);                                                // 31
  virtual void animateZAngle(float fFrom, float fTo, double dDelay, double dDuration,
                             KCounterFunction nFunction = K_COUNTER_LINEAR);             // 32
  virtual void animateZAngleTo(float fTo, double dDelay, double dDuration,
                               KCounterFunction nFunction = K_COUNTER_LINEAR);           // 33
  virtual void setShear(float fX, float fY);                                             // 34
  virtual void animateShear(float fFromX, float fFromY, float fToX, float fToY, double dDelay, double dDuration,
                            KCounterFunction nFunction = K_COUNTER_LINEAR);              // 35
  virtual void animateShearTo(float fToX, float fToY, double dDelay, double dDuration,
                              KCounterFunction nFunction = K_COUNTER_LINEAR);            // 36
  virtual void setMatrix(KMatrix *lpMatrix);                                             // 37 the user matrix, copied
  virtual void setTouchMargin(float fMargin);                                            // 38
  virtual void setButtonIndex(int32_t nButton);                                          // 39 1 left, 2 right, 3 middle
  virtual KUIBounds *getBounds();                                                        // 40 the custom bounds, or null
  virtual void setBounds(KUIBounds *lpBounds, bool bKeep = false);                       // 41 owned; keep: the old ones are not deleted
  virtual void enableDrawingBounds(bool bEnable, float fR = 1, float fG = 1, float fB = 1, float fA = 1);  // 42
  virtual void enableCollisions(bool bEnable);                                           // 43
  virtual void enableClipping(bool bEnable);                                             // 44 to the bounding rectangle
  virtual void enableElementSpaceClipping(bool bEnable, float fX1, float fY1, float fX2, float fY2);  // 45
  virtual void enableScreenSpaceClipping(bool bEnable, float fX1, float fY1, float fX2, float fY2);   // 46
  virtual void enableInputClipping(bool bEnable);                                        // 47
  virtual void enableDrawingSiblingsFirst(bool bEnable);                                 // 48
  virtual void setAsContainer(bool bContainer);                                          // 49
  virtual void freeze(bool bFrozen);                                                     // 50 no input, no frame pass
  virtual void applyRotationBeforeScale(bool bEnable);                                   // 51
  virtual void setAsStencilMask(bool bEnable, float fThreshold = 0, bool bInvert = false);  // 52
  virtual void setPixelShader(KPixelShader *lpShader, bool bWholeSubtree);               // 53 not owned
  virtual void setPixelShaderParam(int32_t nIndex, float fX = 0, float fY = 0, float fZ = 0, float fW = 0);  // 54 index 0..3
  virtual void addScript(KScript *lpScript);                                             // 55
  virtual void removeScript(KScript *lpScript);                                          // 56 every node of it
  virtual void onMouseOver();                                                            // 57 each handler calls the script
  virtual void onMouseLeave();                                                           // 58 function of its name
  virtual void onDown();                                                                 // 59
  virtual void onCurrentlyDown();                                                        // 60
  virtual void onUp();                                                                   // 61
  virtual void onSelected();                                                             // 62
  virtual void onDeselected();                                                           // 63
  virtual void onRollOver();                                                             // 64
  virtual void onRollOut();                                                              // 65
  virtual void onChildDown();                                                            // 66
  virtual void onChildUp();                                                              // 67
  virtual void onDoneAnimating();                                                        // 68
  virtual void onCollisionWith(KUIElement *lpOther);                                     // 69 with the other's name
  virtual bool onHit(float fX, float fY);                                                // 70 local point
  virtual bool onSwipe(int32_t nPhase, float fDX, float fDY);                            // 71 false
  virtual bool handleEvent(KEvent *lpEvent);                                             // 72 false
  virtual bool handleUserEvent(const char *lpszName, void *lpData);                      // 73 false
  virtual void onDownReleased();                                                         // 74 nothing
  virtual bool onFocusChange(bool bGained);                                              // 75 false: focus refused
  virtual void onChildrenChanged();                                                      // 76 nothing
  virtual void move();                                                                   // 77 per-frame hook: nothing
  virtual bool isOpaque();                                                               // 78 false
  virtual void blit(float fBlend, KMatrix *lpMatrix);                                    // 79 nothing
  virtual void blitOpaquePart(float fBlend, KMatrix *lpMatrix);                          // 80 nothing
  virtual void blitTranslucentPart(float fBlend, KMatrix *lpMatrix);                     // 81 nothing
  virtual void blitAfterChildren(float fBlend, KMatrix *lpMatrix);                       // 82 nothing
  virtual bool handleEventDefault(KEvent *lpEvent);                                      // 83 default input handler

  // Element memory freed during a dispatch waits for its outermost end.
  static void *operator new(size_t nSize);
  static void operator delete(void *lpBlock);

  // The tree.
  static void initialize(KWindow *lpWindow);       // root sized to the window, and the orphan container
  static void cleanup();                           // deletes the whole tree, forgets the window
  static void cleanupOrphans();                    // deletes the orphan container's children
  static KWindow *getKWindow() { return _lpWindow; }
  static KUIElement *getRootElement() { return _lpRootElement; }
  static KUIElement *getElementByName(const char *lpszName);        // exact
  static KUIElement *getElementByNameNoCase(const char *lpszName);  // ignoring case
  static KUIElement *getElementByIdentifier(int32_t nIdentifier);   // 0 is never found
  static int32_t getTotalElementsCount() { return _nTotalElementsCount; }
  static int32_t getUpdatedElementsCount() { return _nUpdatedElementsCount; }
  static int32_t getDrawnElementsCount() { return _nDrawnElementsCount; }
  static KUIElement *getMousedOverElement() { return _lpMousedOverElement; }
  static KUIElement *getDownElement() { return _lpDownElement; }
  static KUIElement *getFocusedElement() { return _lpFocusedElement; }
  static KUIElement *getScriptCallerElement() { return _lpScriptCallerElement; }
  static KGraphic *getBoxGraphic() { return _lpBoxGraphic; }
  static KBatch *getBatch() { return _lpBatch; }
  // Each layer adds its own hook; the destructor calls them first, in the
  // order added. Main thread only. A hook already listed stays listed once.
  // False when the hook is not listed (null, or no memory for it): its
  // holder must not rely on hearing of deletions then.
  static bool addDestroyHook(KUIElementDestroyHook lpHook);
  static void removeDestroyHook(KUIElementDestroyHook lpHook);
  // Elements whose maker holds them now.
  static int32_t getHeldElementsCount() { return _nHeldElements; }

  KUIElement *getParentElement() const { return _lpParentElement; }
  // Moves the element under another parent (null: the orphan container).
  // Ignored, with a log line, when the tree would get deeper than
  // K_UIELEMENT_MAXDEPTH levels, for a widget's part, for an element held in
  // place, and when the element holds a held one (itself or below it) and
  // the new parent is in no tree (see holdInTree).
  void setParentElement(KUIElement *lpParentElement);
  // Makes the element a part of the widget that made it (a slider's thumb, a
  // button's label): it stays under the widget, which alone deletes it, and
  // is never moved elsewhere. A widget made at the deepest level keeps its
  // parts under it all the same, a few levels past the limit.
  void makePartOf(KUIElement *lpWidget);
  bool isWidgetPart() const { return _bWidgetPart; }
  // Held by the code that made it and keeps a pointer to it (a game's scene
  // containers and sprite elements): scripts may change it, never free it.
  // The element, and every element above it, stays in the tree under the
  // root, where nothing but its maker deletes it: a move that would take it
  // elsewhere (a null parent, a parent in no tree) is ignored with a log
  // line, and neither cleanupOrphans nor a script's collector deletes an
  // element holding it. Held in place, it keeps its parent too (its place
  // among its siblings may change). Its maker lets go before it lets it
  // leave the tree; deleting it needs no letting go.
  void holdInTree(bool bInPlace = false);
  void letGo();
  bool isHeld() const { return _nHold != kNotHeld; }
  // The first held element of the subtree, the element itself first; null
  // when none is.
  KUIElement *findHeldElement();
  // Whether the element or one below it is held, which a deletion by anyone
  // but its maker must then pass over; logged when so.
  bool refusesDeletion();
  // Whether the element is this one or lies below it.
  bool isAncestorOf(const KUIElement *lpElement) const;
  KUIElement *getFirstChildElement() const { return _children.getHead(); }
  KUIElement *getLastChildElement() const { return _children.getTail(); }
  KUIElement *getNextSiblingElement() const;
  int32_t getChildrenCount() const { return _children.getCount(); }
  void moveToHead();
  void moveToTail();
  void moveBeforeSibling(KUIElement *lpSibling);
  void moveAfterSibling(KUIElement *lpSibling);
  int32_t getSiblingIndex() const;
  void moveToIndex(int32_t nIndex);  // clamped
  void swapWithSibling(KUIElement *lpSibling);
  const char *getName() const { return _szName; }
  bool isNamed(const char *lpszName) const;  // exact
  int32_t getIdentifier() const { return _nIdentifier; }
  void *getUserData() const { return _lpUserData; }
  int32_t getLayer() const { return _nLayer; }
  void addClass(const char *lpszName);          // at most 8 tags of 31 characters
  bool isOfClass(const char *lpszName) const;   // exact
  const char *getClassName(int32_t nIndex = 0) const;  // 0: the most recent tag
  bool isFrozen() const { return _bFrozen; }
  KUIElementState getState() const { return _nState; }
  bool isElementInputEnabled() const { return _bElementInputEnabled; }
  bool isTreeInputEnabled() const { return _bTreeInputEnabled; }
  bool isContainer() const { return _bContainer; }
  float getTouchMargin() const { return _fTouchMargin; }
  KUIElement *getCaughtElement() const { return _lpCaughtElement; }
  bool getDispatchInputIfInvisible() const { return _bDispatchInputIfInvisible; }
  void setIgnoreAnimatingForMouseClicks(bool bIgnore) {
    _bIgnoreAnimatingForMouseClicks = bIgnore;
    markPointerWalkDue();
  }
  void setIgnoreReentry(bool bIgnore) {
    _bIgnoreReentry = bIgnore;
    markPointerWalkDue();
  }
  // True from the start of the element's destructor on; safe to ask of an
  // element deleted during the current dispatch.
  static bool isBeingDestroyed(const KUIElement *lpElement) {
    return _nDestroyedKept > 0 && isKeptAfterDestruction(lpElement);
  }

  // Geometry.
  void setAnchor(float fX, float fY);
  void setNormalizedAnchor(float fX, float fY);
  float getAnchorX() const { return _fAnchorX; }
  float getAnchorY() const { return _fAnchorY; }
  float getPositionX() const { return _fPosX; }
  float getPositionY() const { return _fPosY; }
  float getPositionOffsetX() const { return _fPosOffsetX; }
  float getPositionOffsetY() const { return _fPosOffsetY; }
  float getWidth() const { return _fWidth; }
  float getHeight() const { return _fHeight; }
  float getCenterX() const { return _fCenterX; }
  float getCenterY() const { return _fCenterY; }
  float getBlend() const { return _fBlend; }
  bool getVisibility() const { return _bVisible; }
  float getScaleX() const { return _fScaleX; }
  float getScaleY() const { return _fScaleY; }
  float getZAngle() const { return _fZAngle; }
  float getShearX() const { return _fShearX; }
  float getShearY() const { return _fShearY; }
  KMatrix *getMatrix() {  // the caller may write through it
    _bUserMatrixIdentity = false;
    return &_matrix;
  }
  bool isAnimating() const { return _nAnimationFlags != 0; }
  KMatrix getAbsMatrix();
  KMatrix getLocalMatrix();
  // Brings this element's matrices (and those of its stale ancestors) up to
  // date; true when something was recomputed.
  bool updateAbsMatrix();
  void getAbsPosition(float fX, float fY, float &fAbsX, float &fAbsY);  // local point to screen
  KRectangle getAbsBoundingRect();
  KRectangle getAbsTreeBoundingRect();
  // The screen clip rectangle with element- or screen-space clipping, the
  // bounding rectangle with clipping; false (rect untouched) without.
  bool getClippingRect(KRectangle &rect);

  // The frame pass: counters, move hooks, collisions, down messages.
  static void moveAll();

  // Drawing. Each pass leaves the clip, stencil and shader state as it found
  // it, and ends with no pixel shader and an identity world matrix.
  static void blitAll(int32_t nLayer);                             // one layer of the tree, from the root
  void blitElements(int32_t nLayer, KMatrix *lpParentMatrix);      // this subtree under the given matrix
  static void beginDepthBufferBlit();                              // numbers the elements front to back, clears depth
  static void blitAllFront(int32_t nLayer);                        // opaque parts, front-most first
  static void endDepthBufferBlit();
  static bool isDepthBufferBlit() { return _bDepthMode; }

  // The quad batch widgets share: consecutive requests for one texture page
  // and the same blend operations draw in one go.
  static void setBatchedTexture(KGraphic *lpGraphic, eVaxelAlphaOp nOp1 = K_ALPHAOP_SRCALPHA,
                                eVaxelAlphaOp nOp2 = K_ALPHAOP_INVSRCALPHA, bool bSaveOps = false,
                                bool bSaveColor = false);
  static void setBatchedTextureExt(KGraphic *lpGraphic, eVaxelAlphaOp nSrcColor = K_ALPHAOP_SRCALPHA,
                                   eVaxelAlphaOp nDstColor = K_ALPHAOP_INVSRCALPHA,
                                   eVaxelAlphaOp nSrcAlpha = K_ALPHAOP_SRCALPHA,
                                   eVaxelAlphaOp nDstAlpha = K_ALPHAOP_INVSRCALPHA, bool bSaveOps = false,
                                   bool bSaveColor = false);      // null: draw what is pending
  static void setBatchVertexCount(int32_t nVertices);              // at least 6 (one quad)
  static int32_t getBatchVertexCount() { return _nBatchVertexCount; }
  static int32_t getBatchingOpsCount() { return _nBatchingOpsCount; }
  static void resetBatchingOpsCount() { _nBatchingOpsCount = 0; }

  // Input. The window's event handler hands every event to dispatchEvent;
  // true when some element handled it.
  static bool dispatchEvent(KEvent *lpEvent);
  static bool dispatchUserEvent(const char *lpszName, void *lpData);  // front-most first; null name: ""
  // Front-most element under a point given in lpFrom's local coordinates;
  // x and y then hold the point in the found element's. bAll also admits
  // elements whose input is off.
  static KUIElement *pickElement(KUIElement *lpFrom, float &fX, float &fY, bool bAll = false);
  static void enableTouchMargin();  // touches hit elements enlarged by their margins, for good
  // Whether a press of that button reached no element since the last call.
  static bool isLeftButtonClicked();
  static bool isRightButtonClicked();
  static bool isMiddleButtonClicked();
  static KUIElement *getSwipeElement() { return _lpSwipeElement; }
  void setFocus();  // offers the focus to this element
  // For a maker taking the element apart where no handler may run: the
  // pointer lets go of it with no handler and no message. It is no longer
  // the moused-over element, and a state the pointer or a selection gave it
  // goes back to enabled.
  void letGoOfHoverQuietly();

  // Messages.
  void disableMessages(bool bDisable) { _bMessagesDisabled = bDisable; }
  // Sends a message up the parent chain to the first receiver; its reply,
  // or the default reply when messages are off or nobody receives.
  int32_t sendMessage(int32_t nMessage, float fParam1 = 0, float fParam2 = 0, int32_t nParam3 = 0,
                      int32_t nDefaultReply = 0, const char *lpszParam4 = nullptr, void *lpParam5 = nullptr);
  // Dispatch bracket: handlers may re-enter and delete elements inside it;
  // the outermost one updates what changed and rebuilds the input order when
  // the structure changed, and its end frees the memory of the elements
  // deleted meanwhile.
  static void beginDispatch();
  static void endDispatch();
  // The one way from the tree into an element's own code: handlers, scripts,
  // message receivers, tween setters, collision, frame and drawing hooks.
  // What the call deletes stays allocated while any such call runs or a
  // dispatch is open, and goes at the next point where neither is, so that
  // the caller may still ask isBeingDestroyed of what it held.
  template <class Call> static auto callHandler(Call &&call) -> decltype(call()) {
    HandlerScope scope;
    return call();
  }

  // Collisions.
  bool collidesWithElement(KUIElement *lpOther);

  // Scripts. The element calling a script is the script caller element for
  // the time of the call.
  bool hasScripts() const { return _scripts.getHead() != nullptr; }
  void executeScript(const char *lpszText, bool bAll = true);
  void callScript(const char *lpszFunction);
  void callScriptInt(const char *lpszFunction, int32_t nValue);
  void callScriptStr(const char *lpszFunction, const char *lpszValue);
  bool callScriptVar(const char *lpszFunction, int32_t nInputs, const char *lpszInputFormat, void **lpInputs,
                     int32_t nOutputs, const char *lpszOutputFormat, void **lpOutputs);
  void removeScriptFromTree(KScript *lpScript);  // this element and every descendant

  // Fields (the script bindings read several of them directly), in the
  // order the walks of every frame read them: the frame pass of an element
  // that is still reads the first two lines of the object (its own links
  // and hash key take 44 bytes of the first), the pointer's walk over the
  // tree the first three, the tree update and the drawing of a still
  // element the first four, and the matrix update of a moving one the lines
  // after them; the rest is read on events.
  int32_t _nAnimationFlags;
  bool _bCollisionsEnabled;
  bool _bUpdatePending;  // the next tree update must visit this element; set on all its ancestors too
  bool _bSubtreeDirty, _bMatrixDirty;
  KUIElementState _nState;
  KUIElement *_lpDispatchPrev, *_lpDispatchTail;
  KUIElement *_lpCaughtElement;
  int32_t _nLayer;
  float _fBlend, _fAbsBlend;
  float _fWidth, _fHeight;
  float _fPosOffsetX, _fPosOffsetY;
  bool _bVisible, _bDispatchInputIfInvisible, _bContainer, _bWorldMatrix;
  bool _bStencilMask, _bPixelShaderForSubtree, _bClipToBounds, _bElementSpaceClipping;
  bool _bScreenSpaceClipping, _bDrawSiblingsFirst, _bDrawBounds, _bInverseDirty;
  bool _bElementInputEnabled, _bTreeInputEnabled, _bInputClipping, _bIgnoreAnimatingForMouseClicks;
  KPixelShader *_lpPixelShader;
  KUIElement *_lpParentElement;
  KRectangle _rcAbsBoundingRect;
  KRectangle _rcAbsTreeBoundingRect;
  KMatrix _absMatrix;
  KList<KUIElement> _children;  // drawing order: head first, tail on top
  // What the element's own drawing reads first outside the object (its
  // picture's record, say): a widget points it at a record whose first
  // kDrawingHintBytes its drawing reads. The drawing walk fetches them ahead
  // of its turn; a hint only, never read through, and harmless when stale.
  static const size_t kDrawingHintBytes = 64;
  const void *_lpDrawingHint;
  // Input order, rebuilt by the outermost dispatch bracket after the structure
  // changed: children front-most first.
  KUIElement *_lpDispatchParent, *_lpDispatchHead, *_lpDispatchNext;
  // What the matrices are made of, and the bounds they move.
  float _fPosX, _fPosY;
  float _fCenterX, _fCenterY, _fNormalizedCenterX, _fNormalizedCenterY;
  float _fAnchorX, _fAnchorY, _fNormalizedAnchorX, _fNormalizedAnchorY;
  float _fShearX, _fShearY;
  float _fZAngle;
  float _fScaleX, _fScaleY;
  bool _bCenterNormalized, _bAnchorSet, _bAnchorNormalized;
  bool _bRotationBeforeScale;
  KMatrix _localMatrix;  // 16-byte aligned here: none of its stores straddles two lines
  int32_t _nSpatialCell;
  // The user matrix is the identity, entry for entry: the matrix update
  // then reads a shared one, and the element's own stays on a cold line.
  // Cleared by every writer of _matrix, getMatrix's pointer included.
  bool _bUserMatrixIdentity;
  KUIBounds *_lpBounds;  // custom bounds, owned
  // The bounds moved by the current matrix (null: not moved since it was
  // made): collisions ask for them, see placedBounds.
  KUIBounds *_lpPlacedBounds;
  KUIElement *_lpSpatialPrev, *_lpSpatialNext;  // read when the rectangle changes cell
  KMatrix _matrix;  // user matrix, the base of the local one; read when not the identity
  KUIBounds _defaultBounds;
  KCounter _counters[K_UIELEMENT_COUNTERS];
  // The rest.
  bool _bBeingDestroyed;
  int32_t _nClassCount;
  char _szClassNames[K_UIELEMENT_MAXCLASSES][K_UIELEMENT_MAXCLASSNAMELEN];
  KUIElement *_lpIdentifierNext;
  bool _bFrozen;
  float _fStencilThreshold;
  bool _bStencilInvert;
  float _fPixelShaderParams[4][4];
  float _fDepth;
  vaxelUiMessageCallBack _lpMessageCallBack;
  KUIMessageFunctionBase *_lpMessageFunction;
  bool _bMessagesDisabled;
  KList<KUIElementScriptNode> _scripts;
  float _fTouchMargin;
  int32_t _nButtonIndex;
  KMatrix _invAbsMatrix;
  float _fBoundsColor[4];
  char _szName[K_UIELEMENT_MAXNAMELEN];
  int32_t _nIdentifier;
  void *_lpUserData;
  bool _bIgnoreReentry;
  KRectangle _rcElementClip, _rcScreenClip;
  KUIElement *_lpLivePrev, *_lpLiveNext;  // every live element, for the script detach hook
  // The children in the order of the frame pass and in drawing order, copied
  // from the lists whenever these changed: a walk over an array knows every
  // child ahead of its turn, so that it can fetch the next ones' memory while
  // it visits one, where a walk along the lists waits for each in turn.
  std::vector<KUIElement *> _frameOrder, _drawOrder;
  bool _bFrameOrderStale, _bDrawOrderStale;
  uint8_t _nHold;     // kNotHeld, kHeldInTree or kHeldInPlace (holdInTree)
  bool _bWidgetPart;  // made by its parent widget as its own part

  // Process-wide state of the tree.
  static KWindow *_lpWindow;
  static KUIElement *_lpRootElement;
  static KUIElement *_lpOrphanContainer;
  static int32_t _nTotalElementsCount, _nUpdatedElementsCount, _nDrawnElementsCount;
  static KUIElement *_lpMousedOverElement, *_lpDownElement, *_lpSwipeElement, *_lpFocusedElement;
  static KUIElement *_lpScriptCallerElement;
  static KHashTable _elementsByName;
  static KUIElement *_lpIdentifierBuckets[K_UIELEMENT_IDBUCKETS];
  static KUIElement *_lpSpatialHead[K_UIELEMENT_CELLS], *_lpSpatialTail[K_UIELEMENT_CELLS];
  static int32_t _nDispatchDepth;
  static int32_t _nHandlerDepth;  // calls into element code under way (callHandler)
  static bool _bDispatchOrderStale;  // children added, removed, reordered or frozen since the input order was built
  static int32_t _nDestroyedKept;  // destroyed elements whose memory is still kept
  static KGraphic *_lpBoxGraphic;
  static KBatch *_lpBatch;
  static int32_t _nBatchVertexCount;
  static bool _bHoverDirty;
  // What lies under the pointer may have changed since the last synthetic
  // pointer walk; the hover re-validation walks again only then or when the
  // pointer moved.
  static bool _bPointerWalkDue;
  static bool _bInPointerWalk;  // the synthetic walk is under way: the states it changes are its own result
  static bool _bTouchMarginEnabled;
  static bool _bLeftButtonClicked, _bRightButtonClicked, _bMiddleButtonClicked;
  static bool _bTouchActive;  // a touch began and has not ended
  static KUIElement *_lpLiveHead;
  static int32_t _nHeldElements;
  // State of the drawing passes.
  static bool _bClipActive;
  static KRectangle _rcClip;
  static int32_t _nStencilDepth;
  static KPixelShader *_lpCurrentPixelShader;
  static float _fCurrentPixelShaderParams[4][4];
  static bool _bDepthMode;
  static float _fDepthCursor, _fDepthStep;
  // State of the shared batch.
  static KGraphic *_lpBatchedGraphic;
  static eVaxelAlphaOp _nBatchedOps[4];
  static bool _bBatchedSaveOps, _bBatchedSaveColor;
  static eVaxelAlphaOp _nBatchedSavedOps[4];
  static float _fBatchedSavedColor[4];
  static int32_t _nBatchingOpsCount;

protected:
  void markDirty();
  void markUpdatePending();
  static void markHoverDirty() { _bHoverDirty = _bPointerWalkDue = true; }
  static void markPointerWalkDue() { _bPointerWalkDue = true; }

private:
  // Calls into element code under way. A handler's end frees nothing: its
  // caller may still look at what it held. Inline, as every element's frame
  // and drawing hooks go through it.
  struct HandlerScope {
    HandlerScope() { _nHandlerDepth++; }
    ~HandlerScope() { _nHandlerDepth--; }
  };
  // How far ahead of its visit the drawing walk asks for a child's first
  // lines (a hint only: the element may be gone by then); half as far
  // ahead, with those lines at hand, it asks for the record they point at.
  static const size_t kChildrenFetchedAhead = 8;
  // What the frame pass of an animating child reads besides its first lines:
  // the running counters and the fields their setters change. In line,
  // defined beside the frame pass, its one caller.
  __attribute__((always_inline)) inline void prefetchFramePass() const;
  // The record the drawing hint names, whose first kDrawingHintBytes the
  // element's drawing reads: the hint is read, so the element must be live.
  __attribute__((always_inline)) void prefetchDrawingHint() const {
    if (_lpDrawingHint) kPrefetchRange(_lpDrawingHint, (const char *)_lpDrawingHint + kDrawingHintBytes);
  }
  // Ahead of the drawing walk's visit of children[i]: the first lines of the
  // child kChildrenFetchedAhead further, up to its drawing hint, and half as
  // far, that line being there by then, the record it names, of a child
  // still alive.
  __attribute__((always_inline)) static void fetchDrawingAhead(const std::vector<KUIElement *> &children, size_t i) {
    if (i + kChildrenFetchedAhead < children.size()) {
      const KUIElement *lpFar = children[i + kChildrenFetchedAhead];
      kPrefetchRange(lpFar, &lpFar->_lpDrawingHint + 1);
    }
    if (i + kChildrenFetchedAhead / 2 < children.size()) {
      const KUIElement *lpChild = children[i + kChildrenFetchedAhead / 2];
      if (!isBeingDestroyed(lpChild)) lpChild->prefetchDrawingHint();
    }
  }
  template <class Visit> static bool walkChildren(KUIElement *lpParent, bool bFromDispatchOrder, Visit visit);
  // Holds of an element's maker (holdInTree).
  enum : uint8_t { kNotHeld, kHeldInTree, kHeldInPlace };
  // Whether the element lies in the tree under the root, outside the orphan
  // container.
  static bool isInTree(const KUIElement *lpElement);
  // Whether the subtree may go under that parent as far as holds go; logs
  // when it may not.
  bool keepsHoldsUnder(const KUIElement *lpNewParent);
  // The log line of a held element (this one, or one below it) that stays.
  void logHeld(const KUIElement *lpHeld, const char *lpszOutcome) const;
  void callDestroyHooks();
  static bool isKeptAfterDestruction(const KUIElement *lpElement);
  static void noteDestroyed(const KUIElement *lpElement);
  static void forgetDestroyedUnlessKept(const KUIElement *lpElement);
  static void freeDeferredMemory();
  static void createSharedDrawing();
  static void deleteSharedDrawing();
  static void detachScript(KScript *lpScript);
  void unlinkFromDispatch();
  const std::vector<KUIElement *> &getFrameOrder();
  const std::vector<KUIElement *> &getDrawOrder();
  void relinkChild(KUIElement *lpBefore);
  // Levels from the top of the element's tree down to it (1 at the top), and
  // in its own subtree (1 without children).
  int32_t getLevel() const;
  int32_t getSubtreeLevels() const;
  // Whether the subtree fits under that parent within K_UIELEMENT_MAXDEPTH;
  // logs when it does not.
  bool fitsUnder(const KUIElement *lpParent) const;
  // Takes the element out of its parent's children and appends it to the new
  // parent's; false when a handler deleted the element meanwhile.
  bool relinkUnder(KUIElement *lpNewParent);
  void setSubtreeLayer(int32_t nOldLayer, int32_t nNewLayer);

  void computeMatrices(const KMatrix &parentMatrix);
  // The custom bounds, or the default ones, moved to the screen by the
  // matrix last computed: moved on the first request after each matrix.
  KUIBounds *placedBounds();
  KMatrix childParentMatrix() const;
  void updateTree(float fParentBlend, const KMatrix &parentMatrix, bool bForce, bool bRebuildDispatch);
  void updateChildren(const KMatrix &childMatrix, bool bForce, bool bVisitAll, bool bRebuildDispatch);
  void moveOne(double dt);
  void applyCounters();

  // Drawing passes; a kind 0 pass draws the element and its children, kind 1
  // the element alone, kind 2 its children and after-children part.
  void drawPass(int32_t nLayer, const KMatrix &parentMatrix);
  void blitNormal(float fParentBlend, int32_t nLayer, bool bForce, const KMatrix &parentMatrix, int32_t nKind);
  void blitChildren(float fAbsBlend, int32_t nLayer, bool bForce);
  template <class Draw> bool forEachChildToDraw(bool bReverse, Draw draw);
  void blitFront(float fParentBlend, int32_t nLayer, bool bForce, const KMatrix &parentMatrix,
                 KUIElement *lpShaderOwner);
  bool prepareToDraw(float fParentBlend, int32_t nLayer, bool bForce, const KMatrix &parentMatrix, bool bClearDirty,
                     float &fAbsBlend, bool &bForceChildren);
  bool isCulled();
  bool drawsInFrontPass(float fAbsBlend);
  bool beginClipping(bool &bPrevActive, KRectangle &rcPrev);
  static void endClipping(bool bPrevActive, const KRectangle &rcPrev);
  static void usePixelShader(KPixelShader *lpShader, const float (*lpParams)[4]);
  static void finishPass();
  void drawBounds();
  void numberForDepth();
  static void flushBatch();

  static int32_t spatialCellOf(const KRectangle &rect);
  void placeInSpatialHash();
  void linkToCell(int32_t nCell);
  void unlinkFromCell();
  void detectCollisions();

  template <class Call> bool forEachScript(Call call, bool bStopOnTrue);

  // Input routing.
  bool dispatchPointer(float fX, float fY, KEvent *lpEvent, KUIElement *lpCaptured, bool bTouch);
  bool dispatchTree(KEvent *lpEvent, bool bInContainer);
  bool dispatchUser(const char *lpszName, void *lpData);
  static bool trackTouch(KEvent *lpEvent, bool &bWasActive);
  static bool routeHeldPointer(KUIElement *lpRoot, KEvent *lpEvent, bool bTouchscreen, bool bTouchWasActive,
                               bool &bHandled);
  static bool routeToTree(KUIElement *lpRoot, KEvent *lpEvent, bool bTouchscreen);
  static void noteUnhandled(int32_t nType, KEvent *lpEvent);
  static KUIElement *pickBelow(KUIElement *lpElement, float fScreenX, float fScreenY, bool bAll, float &fX, float &fY);
  bool screenToLocal(float fX, float fY, float &fLocalX, float &fLocalY);
  bool acceptsHit(float fLocalX, float fLocalY);
  bool deliver(KEvent *lpEvent);
  void recordCaughtInContainers();
  bool isPointerInside(const KEvent *lpEvent) const;
  bool canHoldPointer() const;
  void becomeMousedOver(bool bFromDown);
  void offerFocusOnPress();
  void notifyState(void (KUIElement::*lpHandler)(), int32_t nMessage, void (KUIElement::*lpAncestorHandler)(),
                   int32_t nAncestorMessage);
  void letGoOfPointer();
  static void releaseDownElement(bool bToMousedOver);
  static void endSwipe();
  static void releaseMousedOverElement();
  static void revalidateHover();
};

// The children to draw, in drawing order. The list is copied onto a stack
// every level shares: a hook may delete or move any element, and the ones
// deleted meanwhile are skipped. False when this element went meanwhile.
template <class Draw> bool KUIElement::forEachChildToDraw(bool bReverse, Draw draw) {
  static std::vector<KUIElement *> pending;
  size_t nBase = pending.size();
  const std::vector<KUIElement *> &order = getDrawOrder();
  if (bReverse) pending.insert(pending.end(), order.rbegin(), order.rend());
  else pending.insert(pending.end(), order.begin(), order.end());
  bool bHere = true;
  // Indexed on each turn: a nested level's copy may move the array.
  for (size_t i = nBase; bHere && i < pending.size(); i++) {
    fetchDrawingAhead(pending, i);
    KUIElement *lpChild = pending[i];
    if (!isBeingDestroyed(lpChild)) draw(lpChild);
    bHere = !isBeingDestroyed(this);
  }
  pending.resize(nBase);
  return bHere;
}

#endif
