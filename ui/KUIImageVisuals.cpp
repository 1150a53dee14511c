// The image element's visuals: named frame sequences, and the frame step
// that advances the current one.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "core/KQEL.h"
#include "core/KStringUtil.h"
#include "render/KWindow.h"
#include "ui/KUIImage.h"

namespace {
// The countdown of a visual that starts a frame: its duration, or 0 for a
// duration that is not positive (one frame per step then).
double fullCountdown(const KUIImageVisual &visual) { return visual.fFrameDuration > 0 ? visual.fFrameDuration : 0; }

// The start wins when the range is reversed: with start 3 and end 1, frame 5 becomes 1 and then 3.
int32_t clampToSequence(const KUIImageVisual &visual, int32_t nFrame) {
  return std::max(visual.nStartFrameIdx, std::min(visual.nEndFrameIdx, nFrame));
}
}  // namespace

void KUIImage::resetVisual(KUIImageVisual &visual) {
  visual = KUIImageVisual();
  kCopyText(visual.szVisualName, sizeof(visual.szVisualName), "default");
  // -1 means no frame chosen yet, which lets setVisualSequence pick the first one.
  visual.nCurFrameIdx = -1;
  visual.nCrossBlendFrameIdx = -1;
  visual.nTriggerFrameIdx = -1;
  // A negative countdown means stopped; 0 or more means running.
  visual.fCurFrameMillis = -1;
  visual.bGoForward = true;
}

// Returns -1 when the array cannot grow. The reference is taken after growing, so it does not
// depend on the array staying where it was.
int32_t KUIImage::appendVisual(const char *lpszName) {
  int32_t nVisual = _nVisuals;
  if (!growVisuals(nVisual + 1)) return -1;
  KUIImageVisual &visual = _lpVisual[nVisual];
  kCopyText(visual.szVisualName, sizeof(visual.szVisualName), lpszName);
  visual.bInUse = true;
  return nVisual;
}

// Does not look for an existing visual of that name: a duplicate gets a slot of its own, and
// getVisualIndex then finds the one with the lowest index.
void KUIImage::addVisual(const char *lpszName) {
  if (!lpszName) lpszName = "";
  for (int32_t i = 0; i < _nVisuals; i++) {
    KUIImageVisual &visual = _lpVisual[i];
    if (visual.bInUse) continue;
    resetVisual(visual);
    kCopyText(visual.szVisualName, sizeof(visual.szVisualName), lpszName);
    visual.bInUse = true;
    return;
  }
  appendVisual(lpszName);
}

int32_t KUIImage::getVisualIndex(const char *lpszName) {
  // Null stands for the current visual, which may be -1; callers check the range.
  if (!lpszName) return _nCurVisual;
  // Names are kept cut to their buffer; a longer name finds its cut form.
  char szName[K_UIIMAGE_MAXVISUALNAMELEN];
  kCopyText(szName, sizeof(szName), lpszName);
  for (int32_t i = 0; i < _nVisuals; i++)
    if (_lpVisual[i].bInUse && !strcmp(_lpVisual[i].szVisualName, szName)) return i;
  return -1;
}

int32_t KUIImage::findOrAddVisual(const char *lpszName) {
  int32_t nVisual = getVisualIndex(lpszName);
  if (nVisual >= 0 && nVisual < _nVisuals) return nVisual;
  // A null name with no valid current visual adds nothing.
  if (!lpszName) return -1;
  for (int32_t i = 0; i < _nVisuals; i++) {
    KUIImageVisual &visual = _lpVisual[i];
    if (visual.bInUse) continue;
    kCopyText(visual.szVisualName, sizeof(visual.szVisualName), lpszName);
    visual.bInUse = true;
    return i;
  }
  return appendVisual(lpszName);
}

// The visual a name finds, optionally added when missing; null when none.
KUIImageVisual *KUIImage::visualNamed(const char *lpszName, bool bAdd, int32_t *lpIndex) {
  if (bAdd) noteFramesChanged();  // the callers that add also change the visual
  int32_t nVisual = bAdd ? findOrAddVisual(lpszName) : getVisualIndex(lpszName);
  if (nVisual < 0 || nVisual >= _nVisuals) return nullptr;
  // Left untouched when no visual is found.
  if (lpIndex) *lpIndex = nVisual;
  return &_lpVisual[nVisual];
}

void KUIImage::removeVisual(const char *lpszName) {
  noteFramesChanged();
  KUIImageVisual *lpVisual = visualNamed(lpszName, false);
  if (!lpVisual) return;
  KUIImageVisual &visual = *lpVisual;
  // The slot is only marked free, not taken out, so the indexes of the other visuals stay valid. A
  // later add may reuse it.
  visual.bInUse = false;
  visual.szVisualName[0] = 0;
}

const char *KUIImage::getCurrentVisual() {
  // Also null when the current visual has been removed. The returned text is the visual's own
  // buffer, so it changes with the slot.
  if (_nCurVisual < 0 || _nCurVisual >= _nVisuals || !_lpVisual[_nCurVisual].bInUse) return nullptr;
  return _lpVisual[_nCurVisual].szVisualName;
}

void KUIImage::setCurrentVisual(const char *lpszName) {
  noteFramesChanged();
  // An unknown name is added and becomes current; null keeps the current visual.
  int32_t nVisual = findOrAddVisual(lpszName);
  if (nVisual >= 0 && nVisual < _nVisuals) _nCurVisual = nVisual;
}

bool KUIImage::getVisualData(const char *lpszName, KUIImageVisual *lpOut) {
  KUIImageVisual *lpVisual = visualNamed(lpszName, false);
  if (!lpVisual || !lpOut) return false;
  *lpOut = *lpVisual;
  return true;
}

void KUIImage::setVisualSequence(const char *lpszName, int32_t nStartFrame, int32_t nEndFrame, double fFrameDuration,
                                 bool bGoForward, bool bLoops, bool bPingPongs) {
  KUIImageVisual *lpVisual = visualNamed(lpszName, true);
  if (!lpVisual) return;
  KUIImageVisual &visual = *lpVisual;
  visual.nStartFrameIdx = nStartFrame;
  visual.nEndFrameIdx = nEndFrame;
  visual.fFrameDuration = fFrameDuration;
  visual.bGoForward = bGoForward;
  visual.bLoops = bLoops;
  visual.bPingPongs = bPingPongs;
  // Only a visual without a frame gets one here: range 4 to 9 starts at 4 going forward, at 9
  // going backward. A frame set earlier is kept even if it lies outside the new range.
  if (visual.nCurFrameIdx == -1) visual.nCurFrameIdx = bGoForward ? nStartFrame : nEndFrame;
  // A new sequence stops the animation; startVisualAnim has to be called after this, not before.
  visual.fCurFrameMillis = -1;
}

int32_t KUIImage::getVisualCurrentFrame(const char *lpszName) {
  KUIImageVisual *lpVisual = visualNamed(lpszName, false);
  if (!lpVisual) return 0;
  KUIImageVisual &visual = *lpVisual;
  return visual.nCurFrameIdx;
}

void KUIImage::setVisualCurrentFrame(const char *lpszName, int32_t nFrame, int32_t nCrossBlendFrame,
                                     float fCrossBlendFactor) {
  KUIImageVisual *lpVisual = visualNamed(lpszName, true);
  if (!lpVisual) return;
  KUIImageVisual &visual = *lpVisual;
  // Clamped to the sequence as it stands, so the sequence must be set first. The cross-blend frame
  // is stored unchecked; drawPasses tests its range.
  visual.nCurFrameIdx = clampToSequence(visual, nFrame);
  visual.nCrossBlendFrameIdx = nCrossBlendFrame;
  visual.fCrossBlendFactor = fCrossBlendFactor;
  // A running visual gives the new frame its full time; a stopped one stays stopped.
  if (visual.fCurFrameMillis >= 0) visual.fCurFrameMillis = fullCountdown(visual);
  // The drawing fetches the shown frame ahead; a frame set from outside is
  // usually the shown one.
  _lpDrawingHint = getCurrentFrame();
}

int32_t KUIImage::getVisualTriggerFrame(const char *lpszName) {
  KUIImageVisual *lpVisual = visualNamed(lpszName, false);
  if (!lpVisual) return 0;
  KUIImageVisual &visual = *lpVisual;
  return visual.nTriggerFrameIdx;
}

void KUIImage::setVisualTriggerFrame(const char *lpszName, int32_t nFrame) {
  KUIImageVisual *lpVisual = visualNamed(lpszName, true);
  if (!lpVisual) return;
  KUIImageVisual &visual = *lpVisual;
  // Clamped once, here: a later setVisualSequence does not move the trigger.
  visual.nTriggerFrameIdx = clampToSequence(visual, nFrame);
}

void KUIImage::startVisualAnim(const char *lpszName) {
  int32_t nVisual = -1;
  KUIImageVisual *lpVisual = visualNamed(lpszName, false, &nVisual);
  if (!lpVisual) return;
  KUIImageVisual &visual = *lpVisual;
  _nCurVisual = nVisual;
  noteFramesChanged();
  // A visual already running keeps its countdown, and the frame is not rewound. A duration of 0
  // gives a countdown of 0, which still counts as running.
  if (visual.fCurFrameMillis < 0) visual.fCurFrameMillis = fullCountdown(visual);
}

void KUIImage::stopVisualAnim(const char *lpszName) {
  KUIImageVisual *lpVisual = visualNamed(lpszName, false);
  if (!lpVisual) return;
  KUIImageVisual &visual = *lpVisual;
  // The shown frame stays, and no end is announced.
  visual.fCurFrameMillis = -1;
}

bool KUIImage::isVisualAnimating(const char *lpszName) {
  KUIImageVisual *lpVisual = visualNamed(lpszName, false);
  if (!lpVisual) return false;
  KUIImageVisual &visual = *lpVisual;
  return visual.fCurFrameMillis >= 0;
}

bool KUIImage::isVisualTriggerFrameReached(const char *lpszName) {
  KUIImageVisual *lpVisual = visualNamed(lpszName, false);
  if (!lpVisual) return false;
  KUIImageVisual &visual = *lpVisual;
  bool bReached = visual.bTriggerReached;
  // Reading clears the flag, so each reached trigger is reported once.
  visual.bTriggerReached = false;
  return bReached;
}

// The frame step.

void KUIImage::onAnimEnded(int32_t nVisual) { callScriptInt("onAnimEnded", nVisual); }
void KUIImage::onFrameReached(int32_t nVisual) { callScriptInt("onFrameReached", nVisual); }

void KUIImage::move() {
  if (_nCurVisual < 0 || _nCurVisual >= _nVisuals) return;
  stepVisual(_nCurVisual);
  // The step may run handlers that delete the element, so no member may be touched before this
  // test.
  if (isBeingDestroyed(this)) return;
  // The bounds follow the shown frame; most steps changed neither.
  if (!_bShownFrameStale && _lpBounds == _lpShownBounds) return;
  if (getCurrentFrame()) refreshCustomBounds();
}

void KUIImage::stepVisual(int32_t nVisual) {
  KUIImageVisual &visual = _lpVisual[nVisual];
  if (visual.fCurFrameMillis < 0) return;
  double dt = _lpWindow ? _lpWindow->getFrameTime() : 0;
  visual.fCurFrameMillis -= dt;
  if (visual.fCurFrameMillis > 0) return;
  // However long the frame was, one step moves one frame.
  if (visual.fFrameDuration > 0) {
    // The durations that pass whole are skipped at once: a tiny duration
    // would take a loop forever.
    double dSkipped = floor(-visual.fCurFrameMillis / visual.fFrameDuration);
    // With duration 100, countdown 30 and a frame time of 250, the countdown is -220: two whole
    // durations bring it to -20, and the next line to 80.
    if (dSkipped > 0) visual.fCurFrameMillis += dSkipped * visual.fFrameDuration;
    if (visual.fCurFrameMillis <= 0) visual.fCurFrameMillis += visual.fFrameDuration;
    // Catches rounding, when the duration is too small beside the countdown to lift it above 0.
    if (visual.fCurFrameMillis <= 0) visual.fCurFrameMillis = visual.fFrameDuration;
  } else {
    visual.fCurFrameMillis = 0;
  }
  int32_t nOld = visual.nCurFrameIdx, nStart = visual.nStartFrameIdx, nEnd = visual.nEndFrameIdx;
  bool bEnded = false;
  // A plain loop jumps from the end to the start. A ping-pong turns and leaves the end in the same
  // step, so range 0 to 2 shows 0, 1, 2, 1, 0, 1. A ping-pong over a single frame stays on it and
  // never ends.
  if (visual.bGoForward) {
    if (nOld < nEnd) {
      visual.nCurFrameIdx = nOld + 1;
    } else if (visual.bLoops && !visual.bPingPongs) {
      visual.nCurFrameIdx = nStart;
    } else if (visual.bLoops) {
      if (nOld > nStart) {
        visual.bGoForward = false;
        visual.nCurFrameIdx = nOld - 1;
      }
    } else {
      bEnded = true;
    }
  } else {
    if (nOld > nStart) {
      visual.nCurFrameIdx = nOld - 1;
    } else if (visual.bLoops && !visual.bPingPongs) {
      visual.nCurFrameIdx = nEnd;
    } else if (visual.bLoops) {
      if (nOld < nEnd) {
        visual.bGoForward = true;
        visual.nCurFrameIdx = nOld + 1;
      }
    } else {
      bEnded = true;
    }
  }
  if (bEnded) {
    // Stopped before the announcement, so a handler can start the visual again and have that last.
    visual.fCurFrameMillis = -1;
    announceVisual(nVisual, true);
    if (isBeingDestroyed(this) || nVisual >= _nVisuals) return;
  }
  // Fetched anew, since the handler may have changed the array or the frame; the tests below go by
  // what it left.
  KUIImageVisual &after = _lpVisual[nVisual];
  if (after.nCurFrameIdx != nOld) {
    // Tells move() to refresh the custom bounds.
    _bShownFrameStale = true;
    // A hit mask makes what the pointer hits follow the frame.
    if (showsHitMask(nOld) || showsHitMask(after.nCurFrameIdx)) markPointerWalkDue();
  }
  // Fires only on a change of frame, so staying on the trigger frame does not repeat it. The
  // announcement comes last because its handler may delete the element.
  if (after.nTriggerFrameIdx >= 0 && after.nCurFrameIdx != nOld && after.nCurFrameIdx == after.nTriggerFrameIdx) {
    after.bTriggerReached = true;
    announceVisual(nVisual, false);
  }
}

bool KUIImage::showsHitMask(int32_t nFrame) const {
  // The range test is needed because a sequence may name frames that do not exist, and the old
  // index may be -1.
  return nFrame >= 0 && nFrame < _nFrames && _lpFrame[nFrame].lpHitMask;
}

// The handler first, then the message up the tree; either may delete the
// element or change its visuals, so the name travels as a copy.
void KUIImage::announceVisual(int32_t nVisual, bool bEnded) {
  char szName[K_UIIMAGE_MAXVISUALNAMELEN];
  kCopyText(szName, sizeof(szName), nVisual < _nVisuals ? _lpVisual[nVisual].szVisualName : "");
  callHandler([&] {
    if (bEnded)
      onAnimEnded(nVisual);
    else
      onFrameReached(nVisual);
  });
  if (isBeingDestroyed(this)) return;
  sendMessage(bEnded ? K_UIIMAGE_MSGANIMENDED : K_UIIMAGE_MSGFRAMEREACHED, 0, 0, 0, 0, szName, nullptr);
}
