#ifndef KGESTUREAREA_H
#define KGESTUREAREA_H

#include <stdint.h>

#include "core/KList.h"
#include "core/KMatrix.h"
#include "render/KEvent.h"

// A screen rectangle whose content the user scrolls with swipes and zooms with
// the wheel or a pinch. An elastic area may overshoot its edges and zoom limits
// and settles back each frame once the gesture ends. Every area sits in one
// static list, fed by the gesture recogniser that the window procedures drive.
// Main thread only: nothing here is locked.
class KGestureArea : public KObjectListable {
public:
  KGestureArea(float fContentWidth, float fContentHeight, float x1, float y1, float x2, float y2,
               float fMinZoom, float fElasticMinZoom, float fMaxZoom, float fElasticMaxZoom);
  ~KGestureArea() override;

  // The view of the content, scrolled and zoomed into the area, with the
  // engine's negated vertex y.
  KMatrix getViewMatrix() const;
  // Scrolls or zooms by one swipe or zoom record (enabled areas only).
  void applyGesture(const KEvent *lpEvent);
  // Eases an area at rest back inside its zoom limits and scroll edges; one
  // step per frame.
  void settle(int32_t nElapsed);
  // Turns gestures on or off; turning them off drops a gesture in progress.
  void setEnabled(bool bEnabled);
  // Drops a gesture in progress and goes back to the initial scroll offset
  // and zoom 1.
  void putAtRest();

  // The window procedures hand the recogniser a copy of every mouse, wheel and
  // touch record; bRepairedUp marks a button-up made for a release that the
  // window never saw.
  static void processInputEvent(const KEvent *lpEvent, qelNativeCallBak lpHandler, bool bRepairedUp);
  // Once per frame: ends a finished wheel zoom and settles every area.
  static void tickGestures(qelNativeCallBak lpHandler);
  // Applies one swipe or zoom record to every area.
  static void dispatchGesture(const KEvent *lpEvent);
  // Caches the game window's size, from which the swipe threshold comes.
  static void setScreenSize();

  bool _bEnabled;           // gestures are applied
  bool _bElastic;           // edges and zoom limits may be overshot
  float _fContentWidth;     // size of the scrollable content
  float _fContentHeight;
  float _fX1, _fY1;         // the area on screen, in game pixels
  float _fX2, _fY2;
  float _fMinZoom;
  float _fElasticMinZoom;   // lowest zoom reachable while overshooting
  float _fMaxZoom;
  float _fElasticMaxZoom;   // highest zoom reachable while overshooting
  float _fScrollX;          // content offset
  float _fScrollY;
  float _fZoom;
  bool _bSwiping;           // a swipe that started in the area has not ended
  bool _bZooming;           // a zoom in the area has not ended

  static KList<KGestureArea> _areaList;  // every live area

private:
  void applySwipe(const KEvent *lpEvent);
  void applyZoom(const KEvent *lpEvent);
  bool contains(float x, float y) const;
  // A scroll offset brought within the content edges seen at the zoom, and
  // rounded down.
  void clampToContent(float &fScrollX, float &fScrollY, float fZoom) const;
};

#endif
