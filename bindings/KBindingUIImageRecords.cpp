// The frame and visual records of the image element: a constructor and one
// attribute per field, in record order. Scripts fill them with getFrameData
// and getVisualData; writing a field changes the record only.
#include <string.h>

#include "bindings/KBindingClasses.h"
#include "bindings/KBindingMembers.h"
#include "bindings/KBindingTypes.h"
#include "bindings/KBindingUIHitMasks.h"
#include "ui/KUIImage.h"

// Works as in the image class: the argument is pasted into a kType_p_ name, so FRAME_POINTER can
// use its Type both as a C++ type and as a type entry.
#define T(name) KBindingType(kType_p_##name)

namespace {

// ---- KUIImageFrame ----

#define FRAME_POINTER(member, Type, declared)                                                                 \
  kAttribute("KUIImageFrame", T(KUIImageFrame), #member, kPointer(declared, T(Type)), kResultPointerTo(T(Type)), \
             [](KBindingCall &c) {                                                                            \
               KUIImageFrame *lpFrame = c.object<KUIImageFrame>();                                            \
               if (c.bSet) lpFrame->member = c.arg<Type>(1);                                                   \
               else c.r.p = (void *)lpFrame->member;                                                          \
             })

// A mask read from a record carries the bytes its frame's hit test read of it.
void hitMask(KBindingCall &c) {
  // Serves both directions, with c.bSet telling a write from a read. It stands apart from
  // FRAME_POINTER because a read must also report an extent.
  KUIImageFrame *lpFrame = c.object<KUIImageFrame>();
  if (c.bSet) {
    // Stores the pointer alone. The remembered extents are kept by mask address and not by record,
    // so a write here changes none of them.
    lpFrame->lpHitMask = c.arg<const unsigned char>(1);
    return;
  }
  // The cast drops const because the result slot is a plain void pointer.
  c.r.p = (void *)lpFrame->lpHitMask;
  // A mask noted from a 10 by 3 frame with a graphic at least that large comes back with 4 bytes.
  // A null mask, or one that was never noted, comes back with 0.
  c.nExtent = KBindingMaskExtent(lpFrame->lpHitMask);
}

// Takes no arguments. The new record belongs to no image, and its class entry below pairs this
// with KBindingDeleteRecord for the same type.
const KBindingRow kFrameNew = kConstructor("KUIImageFrame", T(KUIImageFrame), "KUIImageFrame::KUIImageFrame", {},
                                           [](KBindingCall &c) { c.r.p = new KUIImageFrame(); });

// Three of the pointers use FRAME_POINTER, which hands the bare address over in both directions;
// lpHitMask has its own handler for the extent. Array entries state their element type and length
// by hand, so these must follow the record when it changes.
const KBindingRow kFrameAttributes[] = {
    FRAME_POINTER(lpGraphic, KGraphic, "KGraphic *"),
    kAttribute("KUIImageFrame", T(KUIImageFrame), "lpHitMask", kPointer("unsigned char const *", T(unsigned_char)),
               kResultPointerTo(T(unsigned_char)), hitMask),
    K_LONG_MEMBER(KUIImageFrame, nHitMaskWidth),
    K_LONG_MEMBER(KUIImageFrame, nHitMaskHeight),
    K_VALUE_MEMBER(KUIImageFrame, rcSrcCoord, KRectangle),
    K_VALUE_MEMBER(KUIImageFrame, vDstOffset, KVector2),
    K_BOOL_MEMBER(KUIImageFrame, bEnableTiling),
    K_BOOL_MEMBER(KUIImageFrame, bReverseTiling),
    K_BOOL_MEMBER(KUIImageFrame, bEnableXStretching),
    K_ARRAY_MEMBER(KUIImageFrame, fXStretch, float, 2),
    K_BOOL_MEMBER(KUIImageFrame, bEnableYStretching),
    K_ARRAY_MEMBER(KUIImageFrame, fYStretch, float, 2),
    K_BOOL_MEMBER(KUIImageFrame, bStretchSides),
    K_BOOL_MEMBER(KUIImageFrame, bXFlip),
    K_BOOL_MEMBER(KUIImageFrame, bYFlip),
    K_BOOL_MEMBER(KUIImageFrame, bArbitraryQuadEnabled),
    K_BOOL_MEMBER(KUIImageFrame, bQuadSrcCoordDefined),
    K_BOOL_MEMBER(KUIImageFrame, bQuadDstCoordDefined),
    K_BOOL_MEMBER(KUIImageFrame, bNormalizedAnchorDefined),
    K_BOOL_MEMBER(KUIImageFrame, bNormalizedCenterDefined),
    K_ARRAY_MEMBER(KUIImageFrame, vQuadSrcCoord, KVector2, 4),
    K_VALUE_MEMBER(KUIImageFrame, vQuadSrcAnchor, KVector2),
    K_VALUE_MEMBER(KUIImageFrame, vNormalizedQuadSrcAnchor, KVector2),
    K_VALUE_MEMBER(KUIImageFrame, vQuadSrcCenter, KVector2),
    K_VALUE_MEMBER(KUIImageFrame, vNormalizedQuadSrcCenter, KVector2),
    K_FLOAT_MEMBER(KUIImageFrame, fQuadSrcScaleX),
    K_FLOAT_MEMBER(KUIImageFrame, fQuadSrcScaleY),
    K_FLOAT_MEMBER(KUIImageFrame, fQuadSrcZAngle),
    K_ARRAY_MEMBER(KUIImageFrame, vQuadDstCoord, KVector2, 4),
    FRAME_POINTER(lpBounds, KUIBounds, "KUIBounds *"),
    K_BOOL_MEMBER(KUIImageFrame, bDoNotFreeBounds),
    K_BOOL_MEMBER(KUIImageFrame, bOpaqueRectEnabled),
    K_VALUE_MEMBER(KUIImageFrame, rcOpaque, KRectangle),
    FRAME_POINTER(lpMaskGraphic, KGraphic, "KGraphic *"),
    K_VALUE_MEMBER(KUIImageFrame, rcSrcMask, KRectangle),
    kEnd};

// ---- KUIImageVisual ----

// The name keeps at most 99 bytes and always ends with a zero; nil empties it.
void visualName(KBindingCall &c) {
  // Points at the characters inside the record, so a read returns the record's own text and a
  // write changes it in place.
  char *lpszName = c.object<KUIImageVisual>()->szVisualName;
  if (!c.bSet) {
    c.r.s = lpszName;
    return;
  }
  // Turns nil into an empty text, so the length count below has something to read.
  const char *lpszGiven = c.a[1].s ? c.a[1].s : "";
  // The cap leaves one byte over for the closing zero. A text of 120 bytes is cut to 99, and
  // counting stops there instead of running to its end.
  size_t nLength = strnlen(lpszGiven, K_UIIMAGE_MAXVISUALNAMELEN - 1);
  memcpy(lpszName, lpszGiven, nLength);
  // Clears the whole rest of the field, not just one byte, so nothing of a longer earlier name
  // stays behind. After a 4-byte name 96 bytes are zeroed, and after a 99-byte one the last byte
  // still is.
  memset(lpszName + nLength, 0, K_UIIMAGE_MAXVISUALNAMELEN - nLength);
}

const KBindingRow kVisualNew = kConstructor("KUIImageVisual", T(KUIImageVisual), "KUIImageVisual::KUIImageVisual", {},
                                            [](KBindingCall &c) { c.r.p = new KUIImageVisual(); });

// The values are those copied when the record was filled. To follow a running visual, a script has
// to fill the record again or ask the image, whose getVisualCurrentFrame looks the field up at the
// time of the call.
const KBindingRow kVisualAttributes[] = {
    K_BOOL_MEMBER(KUIImageVisual, bInUse),
    kAttribute("KUIImageVisual", T(KUIImageVisual), "szVisualName", kText("char [100]"), kResultString, visualName),
    K_LONG_MEMBER(KUIImageVisual, nStartFrameIdx),
    K_LONG_MEMBER(KUIImageVisual, nEndFrameIdx),
    K_LONG_MEMBER(KUIImageVisual, nCurFrameIdx),
    K_LONG_MEMBER(KUIImageVisual, nCrossBlendFrameIdx),
    K_FLOAT_MEMBER(KUIImageVisual, fCrossBlendFactor),
    K_LONG_MEMBER(KUIImageVisual, nTriggerFrameIdx),
    K_DOUBLE_MEMBER(KUIImageVisual, fFrameDuration),
    K_DOUBLE_MEMBER(KUIImageVisual, fCurFrameMillis),
    K_BOOL_MEMBER(KUIImageVisual, bGoForward),
    K_BOOL_MEMBER(KUIImageVisual, bLoops),
    K_BOOL_MEMBER(KUIImageVisual, bPingPongs),
    K_BOOL_MEMBER(KUIImageVisual, bTriggerReached),
    kEnd};

}  // namespace

// The reverse of the image class: the method table is null and the attribute table is given, and
// no base is named. The delete function is made for the record's exact type, to match the new in
// its constructor row.
swig_lua_class g_classKUIImageFrame = {"KUIImageFrame", T(KUIImageFrame), &kFrameNew, KBindingDeleteRecord<KUIImageFrame>,
                                       nullptr, kFrameAttributes, {}, {}};
// Laid out like the frame record's entry, with the constructor, delete function and attributes of
// the visual. The three must keep naming the same type.
swig_lua_class g_classKUIImageVisual = {"KUIImageVisual", T(KUIImageVisual), &kVisualNew,
                                        KBindingDeleteRecord<KUIImageVisual>, nullptr, kVisualAttributes, {}, {}};
