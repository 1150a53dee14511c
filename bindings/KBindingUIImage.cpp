// The image element class: its constructor with nine argument lists and its
// 55 methods in table order (the image as a whole, then its frames and
// visuals, then the two hit tests).
#include <string.h>

#include "bindings/KBindingClasses.h"
#include "bindings/KBindingEvent.h"
#include "bindings/KBindingTypes.h"
#include "bindings/KBindingUIBounds.h"
#include "bindings/KBindingUIHitMasks.h"
#include "ui/KUIImage.h"

// Pastes the name onto kType_p_, so T(KUIImage) reads KBindingType(kType_p_KUIImage). The argument
// must therefore be a bare identifier, which is why unsigned char is written unsigned_char.
#define T(name) KBindingType(kType_p_##name)

namespace {

// The image a method is called on. Methods find their script arguments from index 1 of c.a on,
// constructors from index 0, and the handlers below depend on that shift.
KUIImage *image(KBindingCall &c) { return c.object<KUIImage>(); }

// Fills in the class name and type that the rows of this class share, so a row below states just
// its name, arguments, result and handler.
constexpr KBindingRow method(const char *lpszName, std::initializer_list<KBindingArg> args, KBindingResult result,
                             KBindingReach lpReach) {
  return kMethod("KUIImage", T(KUIImage), lpszName, args, result, lpReach);
}

constexpr KBindingArg kElement = kPointer("KUIElement *", T(KUIElement));
constexpr KBindingArg kGraphic = kPointer("KGraphic *", T(KGraphic));
constexpr KBindingArg kMask = kPointer("unsigned char const *", T(unsigned_char));
constexpr KBindingArg kBounds = kPointer("KUIBounds *", T(KUIBounds));
// A record argument arrives as an address that the handlers dereference, so the size given here
// must be that of the type they read through it.
constexpr KBindingArg kOffset = kRecord("KVector2", T(KVector2), sizeof(KVector2));
constexpr KBindingArg kAlphaOp = kRecord("eVaxelAlphaOp", T(eVaxelAlphaOp), sizeof(eVaxelAlphaOp));
constexpr KBindingArg kName = kText();
// The handlers with this result write the value through c.r.p instead of assigning the pointer, so
// storage of this size has to be in place before they run.
constexpr KBindingResult kAlphaOpCopy = kResult(kResultValue, T(eVaxelAlphaOp), sizeof(eVaxelAlphaOp));

// The value of an argument the shorter variants leave out.
int32_t longAt(KBindingCall &c, int i, int32_t nDefault) { return i < c.lpRow->nArgs ? c.a[i].n : nDefault; }
// Presence is judged by the matched row's argument count, not by the value, so a false that was
// passed differs from one left out. For methods the count has to include the object: setBounds
// with its flag reads c.a[2], which needs a count of 3.
bool flagAt(KBindingCall &c, int i, bool bDefault) { return i < c.lpRow->nArgs ? c.a[i].b : bDefault; }
// The operation is a record, so it is dereferenced only after the count shows that it was passed;
// otherwise -1 stands for no operation.
eVaxelAlphaOp alphaOpAt(KBindingCall &c, int i) {
  return i < c.lpRow->nArgs ? *c.arg<eVaxelAlphaOp>(i) : static_cast<eVaxelAlphaOp>(-1);
}

// Begins with the quote that closes the function name, so it has to follow that name directly in
// the message text.
#define PROTOTYPES "'\n  Possible C/C++ prototypes are:\n"

// ---- Constructors ----

#define IMAGE_FORM kElement, kFloat(), kFloat(), kText(), kText(), kText()
// Parts from IMAGE_FORM at index 5, where a long stands in place of a text; the text that follows
// then lands at index 6. The two handlers below read these indexes by hand, so a change of order
// here must be made there too.
#define SEQUENCE_FORM kElement, kFloat(), kFloat(), kText(), kText(), kLong(), kText()
// The handler comes first so that everything after it becomes the argument list. A lambda given as
// the handler must have no comma outside parentheses, or the preprocessor would split it there.
#define IMAGE_NEW(reach, ...) kConstructor("KUIImage", T(KUIImage), "KUIImage", {__VA_ARGS__}, reach)

// Serves the image form with 6, 7 and 8 arguments. With 6, the long goes on as -1 and the flag as
// false; with 7, the long is read from index 6 and the flag is still false.
void newImageOfGraphic(KBindingCall &c) {
  c.r.p = new KUIImage(c.arg<KUIElement>(0), c.a[1].f, c.a[2].f, c.a[3].s, c.a[4].s, c.a[5].s, longAt(c, 6, -1),
                       flagAt(c, 7, false));
}

// Serves the sequence form with 7 to 11 arguments, filling in whatever the matched variant lacks.
// With 7 the constructor gets 40.0, true, false, false; with 9 the duration and the first flag
// come from the script and the last two flags stay false.
void newImageOfSequence(KBindingCall &c) {
  // The same presence test as in longAt and flagAt, written out because no helper reads a double.
  double fDuration = c.lpRow->nArgs > 7 ? c.a[7].d : 40.0;
  c.r.p = new KUIImage(c.arg<KUIElement>(0), c.a[1].f, c.a[2].f, c.a[3].s, c.a[4].s, c.a[5].n, c.a[6].s, fDuration,
                       flagAt(c, 8, true), flagAt(c, 9, false), flagAt(c, 10, false));
}

// At 7 and 8 arguments the sequence form is tried first.
const KBindingRow kImageNewVariants[] = {
    IMAGE_NEW([](KBindingCall &c) { c.r.p = new KUIImage(c.arg<KUIElement>(0)); }, kElement),
    IMAGE_NEW(newImageOfGraphic, IMAGE_FORM),
    IMAGE_NEW(newImageOfSequence, SEQUENCE_FORM),
    IMAGE_NEW(newImageOfGraphic, IMAGE_FORM, kLong()),
    IMAGE_NEW(newImageOfSequence, SEQUENCE_FORM, kDouble()),
    IMAGE_NEW(newImageOfGraphic, IMAGE_FORM, kLong(), kBool()),
    IMAGE_NEW(newImageOfSequence, SEQUENCE_FORM, kDouble(), kBool()),
    IMAGE_NEW(newImageOfSequence, SEQUENCE_FORM, kDouble(), kBool(), kBool()),
    IMAGE_NEW(newImageOfSequence, SEQUENCE_FORM, kDouble(), kBool(), kBool(), kBool()),
    kEnd};

#define GRAPHIC_ARGS "KUIElement *,float,float,char const *,char const *,char const *"
#define SEQUENCE_ARGS "KUIElement *,float,float,char const *,char const *,long,char const *"
// The prototypes are written by hand and are not derived from the variants: adding, removing or
// changing a variant above means editing its line here as well. Their order in the text has no
// bearing on the order in which variants are tried, which is that of the table.
const KBindingRow kImageNew =
    kOverload(kImageNewVariants, "Wrong arguments for overloaded function 'new_KUIImage" PROTOTYPES
                                 "    KUIImage(KUIElement *)\n"
                                 "    KUIImage(" GRAPHIC_ARGS ",long,bool)\n"
                                 "    KUIImage(" GRAPHIC_ARGS ",long)\n"
                                 "    KUIImage(" GRAPHIC_ARGS ")\n"
                                 "    KUIImage(" SEQUENCE_ARGS ",double,bool,bool,bool)\n"
                                 "    KUIImage(" SEQUENCE_ARGS ",double,bool,bool)\n"
                                 "    KUIImage(" SEQUENCE_ARGS ",double,bool)\n"
                                 "    KUIImage(" SEQUENCE_ARGS ",double)\n"
                                 "    KUIImage(" SEQUENCE_ARGS ")\n");

// ---- The image as a whole ----

// The colour goes to as many of the four floats as are known to lie there.
void getColor(KBindingCall &c) {
  // The engine call is given room for all four floats here, because the script's own buffer may be
  // shorter than that.
  float fColor[4];
  image(c)->getColor(fColor);
  // The division and multiplication drop a partial float: 10 known bytes give 2 floats, so 8 bytes
  // are copied. The index is 2 for c.a[1], since script stack positions count from 1 and c.a from
  // 0.
  size_t nKnown = KBindingKnownBytes(c.L, 2) / sizeof(float) * sizeof(float);
  // Copies at most 16 bytes however large the buffer is, and nothing when no whole float is known
  // to fit.
  memcpy(c.arg<float>(1), fColor, nKnown < sizeof(fColor) ? nKnown : sizeof(fColor));
}

// The two shorter forms leave the alpha operations they lack at none.
void setAlphaOp(KBindingCall &c) {
  // The first two operations are in all three variants and are read without a test; the other two
  // go through alphaOpAt, which supplies -1. With three operations given, index 3 is read and
  // index 4 is filled in.
  image(c)->setAlphaOp(*c.arg<eVaxelAlphaOp>(1), *c.arg<eVaxelAlphaOp>(2), alphaOpAt(c, 3), alphaOpAt(c, 4));
}
// One handler serves the three lengths. It tells them apart by the argument count of the matched
// row, so the optional operations must stay at the end.
const KBindingRow kAlphaOpVariants[] = {method("setAlphaOp", {kAlphaOp, kAlphaOp}, kNoResult, setAlphaOp),
                                        method("setAlphaOp", {kAlphaOp, kAlphaOp, kAlphaOp}, kNoResult, setAlphaOp),
                                        method("setAlphaOp", {kAlphaOp, kAlphaOp, kAlphaOp, kAlphaOp}, kNoResult, setAlphaOp),
                                        kEnd};

// A graphic with an optional hit mask and mask size, from argument nFirst
// on: the mask only when its known bytes cover that size.
struct MaskedGraphic {
  // May be null, in which case the mask is measured by the size given alone.
  KGraphic *lpGraphic;
  // Handed to the engine in the order the script gave them.
  float fX1, fY1, fX2, fY2;
  // Null when the variant has no mask, when the script passed nil, and when KBindingMaskFor
  // refused the mask. The call on the image still goes ahead with the graphic in all three cases.
  const unsigned char *lpMask;
  // A side left out is -1, which stands for the graphic's own side when the mask is measured.
  int32_t nMaskWidth, nMaskHeight;
};
// nFirst is the index of the graphic in c.a: 1 for setGraphic and appendFrameGraphic, 2 for
// setFrameGraphic, where the frame number comes before it. lpszCall is used just for the log line
// when a mask is refused.
MaskedGraphic maskedGraphic(KBindingCall &c, int nFirst, const char *lpszCall) {
  // The graphic and the four floats are in every masked variant, so they are read without a test.
  // The mask starts out null, and both sides are settled here because the check below needs them.
  MaskedGraphic g = {c.arg<KGraphic>(nFirst), c.a[nFirst + 1].f, c.a[nFirst + 2].f, c.a[nFirst + 3].f,
                     c.a[nFirst + 4].f, nullptr, longAt(c, nFirst + 6, -1), longAt(c, nFirst + 7, -1)};
  // The mask sits at nFirst + 5 in c.a but at nFirst + 6 on the script stack, which counts from 1.
  // For setGraphic that is c.a[6] and stack index 7; passing the same number to both would measure
  // a neighbouring argument.
  if (nFirst + 5 < c.lpRow->nArgs)
    g.lpMask = KBindingMaskFor(c.L, nFirst + 6, c.arg<const unsigned char>(nFirst + 5), g.lpGraphic, g.nMaskWidth,
                               g.nMaskHeight, lpszCall);
  // Holds plain pointers into what the script passed, so it is meant to be used within the same
  // call.
  return g;
}

// Lays out the four lengths, from no mask up to a mask with both sides. Arguments that precede the
// graphic go last in the macro call and must end with a comma, as in setFrameGraphic; the other
// two leave that place empty, hence the comma before their closing bracket.
#define MASKED_VARIANTS(name, result, reach, ...)                                                              \
  method(name, {__VA_ARGS__ kGraphic, kFloat(), kFloat(), kFloat(), kFloat()}, result, reach),                      \
      method(name, {__VA_ARGS__ kGraphic, kFloat(), kFloat(), kFloat(), kFloat(), kMask}, result, reach),          \
      method(name, {__VA_ARGS__ kGraphic, kFloat(), kFloat(), kFloat(), kFloat(), kMask, kLong()}, result, reach), \
      method(name, {__VA_ARGS__ kGraphic, kFloat(), kFloat(), kFloat(), kFloat(), kMask, kLong(), kLong()}, result, reach)
// The prefix is the text counterpart of the leading arguments in MASKED_VARIANTS and carries its
// own trailing comma, as in "long,". The two macros describe the same four variants, so they have
// to be changed together.
#define MASKED_TEXT(name, prefix)                                                                  \
  "Wrong arguments for overloaded function 'KUIImage_" name PROTOTYPES                             \
  "    " name "(KUIImage *," prefix "KGraphic *,float,float,float,float,unsigned char const *,long,long)\n" \
  "    " name "(KUIImage *," prefix "KGraphic *,float,float,float,float,unsigned char const *,long)\n"      \
  "    " name "(KUIImage *," prefix "KGraphic *,float,float,float,float,unsigned char const *)\n"           \
  "    " name "(KUIImage *," prefix "KGraphic *,float,float,float,float)\n"

void setGraphic(KBindingCall &c) {
  // The mask has to be checked before the image sees it, so the arguments are gathered first and
  // then passed on from g, not from c.
  MaskedGraphic g = maskedGraphic(c, 1, "setGraphic");
  image(c)->setGraphic(g.lpGraphic, g.fX1, g.fY1, g.fX2, g.fY2, g.lpMask, g.nMaskWidth, g.nMaskHeight);
}
const KBindingRow kGraphicVariants[] = {MASKED_VARIANTS("setGraphic", kNoResult, setGraphic, ), kEnd};

// Goes through KBindingSetBounds instead of the image's own method, as getBounds goes through
// KBindingGetBounds. Keep the pair together, and the frame versions with them, so that bounds are
// handled by one set of helpers.
void setBounds(KBindingCall &c) { KBindingSetBounds(image(c), c.arg<KUIBounds>(1), flagAt(c, 2, false)); }
const KBindingRow kBoundsVariants[] = {method("setBounds", {kBounds}, kNoResult, setBounds),
                                       method("setBounds", {kBounds, kBool()}, kNoResult, setBounds), kEnd};

// ---- Frames ----

constexpr KBindingArg kFrameRecord = kPointer("KUIImageFrame *", T(KUIImageFrame), kArgNotNil, sizeof(KUIImageFrame));
// getVisualData fills a whole record through this pointer, so nil is ruled out and the full record
// size is stated.
constexpr KBindingArg kVisualRecord = kPointer("KUIImageVisual *", T(KUIImageVisual), kArgNotNil, sizeof(KUIImageVisual));

// What a frame copy hands out stays known: its mask's extent, its bounds' holder.
void getFrameData(KBindingCall &c) {
  KUIImageFrame *lpCopy = c.arg<KUIImageFrame>(2);
  c.r.b = image(c)->getFrameData(c.a[1].n, lpCopy);
  // After a failed read the copy is left alone, since its mask and bounds need not have come from
  // this image.
  if (!c.r.b) return;
  // Has to follow the copy, because the extent is worked out from the mask, mask size and graphic
  // now in the record. Reading lpHitMask from the record later looks that extent up.
  KBindingNoteFrameMask(*lpCopy);
  // When the holder cannot be noted, the script's copy loses its bounds pointer; the frame inside
  // the image keeps its own.
  if (!KBindingNoteFrameBounds(image(c), c.a[1].n, lpCopy->lpBounds)) lpCopy->lpBounds = nullptr;
}

void setFrameGraphic(KBindingCall &c) {
  // A negative frame ends the call before the mask is measured, so it leaves no log line either.
  if (c.a[1].n < 0) return;
  // The graphic starts at 2 here because index 1 holds the frame, which moves the mask to c.a[7]
  // and stack index 8.
  MaskedGraphic g = maskedGraphic(c, 2, "setFrameGraphic");
  image(c)->setFrameGraphic(c.a[1].n, g.lpGraphic, g.fX1, g.fY1, g.fX2, g.fY2, g.lpMask, g.nMaskWidth, g.nMaskHeight);
}
const KBindingRow kFrameGraphicVariants[] = {MASKED_VARIANTS("setFrameGraphic", kNoResult, setFrameGraphic, kLong(), ), kEnd};

void appendFrameGraphic(KBindingCall &c) {
  MaskedGraphic g = maskedGraphic(c, 1, "appendFrameGraphic");
  // The engine's return value goes back to the script as a number, which is why this row has
  // kResultNum where the two setters have kNoResult.
  c.r.d = image(c)->appendFrameGraphic(g.lpGraphic, g.fX1, g.fY1, g.fX2, g.fY2, g.lpMask, g.nMaskWidth, g.nMaskHeight);
}
const KBindingRow kAppendVariants[] = {MASKED_VARIANTS("appendFrameGraphic", kResultNum, appendFrameGraphic, ), kEnd};

void setFrameTiling(KBindingCall &c) { image(c)->setFrameTiling(c.a[1].n, c.a[2].b, flagAt(c, 3, false)); }
const KBindingRow kTilingVariants[] = {method("setFrameTiling", {kLong(), kBool()}, kNoResult, setFrameTiling),
                                       method("setFrameTiling", {kLong(), kBool(), kBool()}, kNoResult, setFrameTiling),
                                       kEnd};

// Seven arguments with the frame first, so they fill c.a[1] to c.a[7] and the optional flag is
// found at c.a[8].
#define STRETCHING_ARGS kLong(), kBool(), kFloat(), kFloat(), kBool(), kFloat(), kFloat()
// Stretching turns reverse tiling off too, which the engine leaves as it was.
void setFrameStretching(KBindingCall &c) {
  KUIImage *lpImage = image(c);
  int32_t nFrame = c.a[1].n;
  lpImage->setFrameStretching(nFrame, c.a[2].b, c.a[3].f, c.a[4].f, c.a[5].b, c.a[6].f, c.a[7].f, flagAt(c, 8, false));
  // The frame array is indexed directly here, so the number is checked at both ends: with 3
  // frames, 0 to 2 are written and -1 or 3 is skipped. The engine call above gets the number
  // unchecked by this handler. The write comes after that call so that it has the last word on the
  // flag.
  if (nFrame >= 0 && nFrame < lpImage->_nFrames) lpImage->_lpFrame[nFrame].bReverseTiling = false;
}
const KBindingRow kStretchingVariants[] = {
    method("setFrameStretching", {STRETCHING_ARGS}, kNoResult, setFrameStretching),
    method("setFrameStretching", {STRETCHING_ARGS, kBool()}, kNoResult, setFrameStretching), kEnd};

// The frame counterpart of setBounds, with the same false for a flag left out; the frame number
// moves the bounds to index 2 and the flag to index 3.
void setFrameBounds(KBindingCall &c) {
  KBindingSetFrameBounds(image(c), c.a[1].n, c.arg<KUIBounds>(2), flagAt(c, 3, false));
}
const KBindingRow kFrameBoundsVariants[] = {method("setFrameBounds", {kLong(), kBounds}, kNoResult, setFrameBounds),
                                            method("setFrameBounds", {kLong(), kBounds, kBool()}, kNoResult, setFrameBounds),
                                            kEnd};

// ---- Visuals ----

int32_t visualField(KBindingCall &c, int32_t KUIImageVisual::*lpField) {
  // Reads one field of the visual with the given name; the member pointer lets
  // getVisualCurrentFrame and getVisualTriggerFrame share the lookup.
  KUIImage *lpImage = image(c);
  int32_t nVisual = lpImage->getVisualIndex(c.a[1].s);
  // An index outside the visuals in use by the count gives 0, so a script cannot tell an unknown
  // name from a visual whose field is 0.
  return nVisual >= 0 && nVisual < lpImage->_nVisuals ? lpImage->_lpVisual[nVisual].*lpField : 0;
}

void setVisualCurrentFrame(KBindingCall &c) {
  // With just a name and a frame, the engine gets -1 for the second frame and 0 for the factor.
  // With a second frame but no factor, the factor is still 0.
  float fFactor = c.lpRow->nArgs > 4 ? c.a[4].f : 0;
  image(c)->setVisualCurrentFrame(c.a[1].s, c.a[2].n, longAt(c, 3, -1), fFactor);
}
const KBindingRow kCurrentFrameVariants[] = {
    method("setVisualCurrentFrame", {kName, kLong()}, kNoResult, setVisualCurrentFrame),
    method("setVisualCurrentFrame", {kName, kLong(), kLong()}, kNoResult, setVisualCurrentFrame),
    method("setVisualCurrentFrame", {kName, kLong(), kLong(), kFloat()}, kNoResult, setVisualCurrentFrame), kEnd};

// ---- The class ----

#define FRAME_XY(name) \
  method(#name, {kLong(), kFloat(), kFloat()}, kNoResult, [](KBindingCall &c) { image(c)->name(c.a[1].n, c.a[2].f, c.a[3].f); })
// The name is both what scripts call and the member called on the image, so the two cannot drift
// apart. Index 1 is the frame and 2 to 9 are eight floats, passed on in the same order.
#define FRAME_QUAD(name)                                                                                          \
  method(#name, {kLong(), kFloat(), kFloat(), kFloat(), kFloat(), kFloat(), kFloat(), kFloat(), kFloat()}, kNoResult, \
         [](KBindingCall &c) {                                                                                    \
           image(c)->name(c.a[1].n, c.a[2].f, c.a[3].f, c.a[4].f, c.a[5].f, c.a[6].f, c.a[7].f, c.a[8].f, c.a[9].f); \
         })
// What follows the result is placed in front of the call: "c.r.b =" turns it into an assignment
// for the two boolean queries. Without it the call stands alone, which suits the rows with
// kNoResult.
#define VISUAL_CALL(name, result, ...) \
  method(#name, {kName}, result, [](KBindingCall &c) { __VA_ARGS__ image(c)->name(c.a[1].s); })

// An overloaded method takes a single row here, which points to its own variant table. Several
// getters read the image's fields directly, while the setters beside them go through its methods.
// The kEnd row closes the table and must stay last, as in the variant tables.
const KBindingRow kImageMethods[] = {
    method("copyFromTemplate", {kPointer("KUIElement *", T(KUIElement), kArgNotNil)}, kNoResult,
           [](KBindingCall &c) { KBindingCopyFromTemplate(image(c), c.arg<KUIElement>(1)); }),
    method("getColor", {kPointer("float *", T(float), kArgNotNil)}, kNoResult, getColor),
    method("setColor", {kFloat(), kFloat(), kFloat(), kFloat()}, kNoResult,
           [](KBindingCall &c) { image(c)->setColor(c.a[1].f, c.a[2].f, c.a[3].f, c.a[4].f); }),
    method("getLightness", {}, kResultNum, [](KBindingCall &c) { c.r.d = image(c)->_fLightness; }),
    method("setLightness", {kFloat()}, kNoResult, [](KBindingCall &c) { image(c)->setLightness(c.a[1].f); }),
    method("getOverBrightness", {}, kResultNum, [](KBindingCall &c) { c.r.d = image(c)->_fOverBrightness; }),
    method("setOverBrightness", {kFloat()}, kNoResult, [](KBindingCall &c) { image(c)->setOverBrightness(c.a[1].f); }),
    method("setAlphaMode", {kLong()}, kNoResult, [](KBindingCall &c) { image(c)->setAlphaMode(c.a[1].n); }),
    method("getSrcAlphaOp", {}, kAlphaOpCopy, [](KBindingCall &c) { *static_cast<int32_t *>(c.r.p) = image(c)->_nSrcAlphaOp; }),
    method("getDstAlphaOp", {}, kAlphaOpCopy, [](KBindingCall &c) { *static_cast<int32_t *>(c.r.p) = image(c)->_nDstAlphaOp; }),
    method("getAlphaSrcAlphaOp", {}, kAlphaOpCopy,
           [](KBindingCall &c) { *static_cast<int32_t *>(c.r.p) = image(c)->_nAlphaSrcAlphaOp; }),
    method("getAlphaDstAlphaOp", {}, kAlphaOpCopy,
           [](KBindingCall &c) { *static_cast<int32_t *>(c.r.p) = image(c)->_nAlphaDstAlphaOp; }),
    kOverload(kAlphaOpVariants, "Wrong arguments for overloaded function 'KUIImage_setAlphaOp" PROTOTYPES
                                "    setAlphaOp(KUIImage *,eVaxelAlphaOp,eVaxelAlphaOp,eVaxelAlphaOp,eVaxelAlphaOp)\n"
                                "    setAlphaOp(KUIImage *,eVaxelAlphaOp,eVaxelAlphaOp,eVaxelAlphaOp)\n"
                                "    setAlphaOp(KUIImage *,eVaxelAlphaOp,eVaxelAlphaOp)\n"),
    kOverload(kGraphicVariants, MASKED_TEXT("setGraphic", "")),
    method("setStretching", {kBool(), kFloat(), kFloat(), kBool(), kFloat(), kFloat()}, kNoResult,
           [](KBindingCall &c) { image(c)->setStretching(c.a[1].b, c.a[2].f, c.a[3].f, c.a[4].b, c.a[5].f, c.a[6].f); }),
    method("setGlobalDstOffset", {kOffset}, kNoResult, [](KBindingCall &c) { image(c)->setGlobalDstOffset(*c.arg<KVector2>(1)); }),
    method("getBounds", {}, kResultPointerTo(T(KUIBounds)), [](KBindingCall &c) { c.r.p = KBindingGetBounds(image(c)); }),
    kOverload(kBoundsVariants, "Wrong arguments for overloaded function 'KUIImage_setBounds" PROTOTYPES
                               "    setBounds(KUIImage *,KUIBounds *,bool)\n    setBounds(KUIImage *,KUIBounds *)\n"),

    method("getFrameCount", {}, kResultNum, [](KBindingCall &c) { c.r.d = image(c)->_nFrames; }),
    method("setFrameCount", {kLong()}, kNoResult, [](KBindingCall &c) { image(c)->setFrameCount(c.a[1].n); }),
    method("getFrameData", {kLong(), kFrameRecord}, kResultBoolean, getFrameData),
    kOverload(kFrameGraphicVariants, MASKED_TEXT("setFrameGraphic", "long,")),
    kOverload(kAppendVariants, MASKED_TEXT("appendFrameGraphic", "")),
    method("setFrameOffset", {kLong(), kOffset}, kNoResult,
           [](KBindingCall &c) { image(c)->setFrameOffset(c.a[1].n, *c.arg<KVector2>(2)); }),
    kOverload(kTilingVariants, "Wrong arguments for overloaded function 'KUIImage_setFrameTiling" PROTOTYPES
                               "    setFrameTiling(KUIImage *,long,bool,bool)\n    setFrameTiling(KUIImage *,long,bool)\n"),
    kOverload(kStretchingVariants, "Wrong arguments for overloaded function 'KUIImage_setFrameStretching" PROTOTYPES
                                   "    setFrameStretching(KUIImage *,long,bool,float,float,bool,float,float,bool)\n"
                                   "    setFrameStretching(KUIImage *,long,bool,float,float,bool,float,float)\n"),
    method("setFrameOpaqueRect", {kLong(), kBool(), kFloat(), kFloat(), kFloat(), kFloat()}, kNoResult,
           [](KBindingCall &c) { image(c)->setFrameOpaqueRect(c.a[1].n, c.a[2].b, c.a[3].f, c.a[4].f, c.a[5].f, c.a[6].f); }),
    method("setFrameFlipping", {kLong(), kBool(), kBool()}, kNoResult,
           [](KBindingCall &c) { image(c)->setFrameFlipping(c.a[1].n, c.a[2].b, c.a[3].b); }),
    FRAME_QUAD(setFrameSrcCoord),
    FRAME_XY(setFrameSrcAnchor),
    FRAME_XY(setNormalizedFrameSrcAnchor),
    FRAME_XY(setFrameSrcCenter),
    FRAME_XY(setNormalizedFrameSrcCenter),
    FRAME_XY(setFrameSrcScaleXY),
    method("setFrameSrcZAngle", {kLong(), kFloat()}, kNoResult,
           [](KBindingCall &c) { image(c)->setFrameSrcZAngle(c.a[1].n, c.a[2].f); }),
    FRAME_QUAD(setFrameDstQuad),
    method("setFrameMaskGraphic", {kLong(), kGraphic, kFloat(), kFloat(), kFloat(), kFloat()}, kNoResult,
           [](KBindingCall &c) {
             // The mask here is a graphic and not a bit array, so there is no byte extent to check
             // and KBindingMaskFor plays no part.
             image(c)->setFrameMaskGraphic(c.a[1].n, c.arg<KGraphic>(2), c.a[3].f, c.a[4].f, c.a[5].f, c.a[6].f);
           }),
    kOverload(kFrameBoundsVariants, "Wrong arguments for overloaded function 'KUIImage_setFrameBounds" PROTOTYPES
                                    "    setFrameBounds(KUIImage *,long,KUIBounds *,bool)\n"
                                    "    setFrameBounds(KUIImage *,long,KUIBounds *)\n"),
    method("setQuadSubdivisions", {kLong()}, kNoResult, [](KBindingCall &c) { image(c)->setQuadSubdivisions(c.a[1].n); }),

    // The engine copies the name: nil must not reach it.
    method("addVisual", {kText("char const *", kArgNotNil)}, kNoResult, [](KBindingCall &c) { image(c)->addVisual(c.a[1].s); }),
    VISUAL_CALL(removeVisual, kNoResult),
    method("getCurrentVisual", {}, kResultString, [](KBindingCall &c) { c.r.s = image(c)->getCurrentVisual(); }),
    VISUAL_CALL(setCurrentVisual, kNoResult),
    method("getVisualData", {kName, kVisualRecord}, kResultBoolean,
           [](KBindingCall &c) { c.r.b = image(c)->getVisualData(c.a[1].s, c.arg<KUIImageVisual>(2)); }),
    method("setVisualSequence", {kName, kLong(), kLong(), kDouble(), kBool(), kBool(), kBool()}, kNoResult,
           [](KBindingCall &c) {
             // The member read from each argument has to match the kind declared in the row: .n
             // for kLong, .d for kDouble, .b for kBool. Changing one of them means changing the
             // other.
             image(c)->setVisualSequence(c.a[1].s, c.a[2].n, c.a[3].n, c.a[4].d, c.a[5].b, c.a[6].b, c.a[7].b);
           }),
    method("getVisualCurrentFrame", {kName}, kResultNum,
           [](KBindingCall &c) { c.r.d = visualField(c, &KUIImageVisual::nCurFrameIdx); }),
    kOverload(kCurrentFrameVariants, "Wrong arguments for overloaded function 'KUIImage_setVisualCurrentFrame" PROTOTYPES
                                     "    setVisualCurrentFrame(KUIImage *,char const *,long,long,float)\n"
                                     "    setVisualCurrentFrame(KUIImage *,char const *,long,long)\n"
                                     "    setVisualCurrentFrame(KUIImage *,char const *,long)\n"),
    method("getVisualTriggerFrame", {kName}, kResultNum,
           [](KBindingCall &c) { c.r.d = visualField(c, &KUIImageVisual::nTriggerFrameIdx); }),
    method("setVisualTriggerFrame", {kName, kLong()}, kNoResult,
           [](KBindingCall &c) { image(c)->setVisualTriggerFrame(c.a[1].s, c.a[2].n); }),
    VISUAL_CALL(startVisualAnim, kNoResult),
    VISUAL_CALL(stopVisualAnim, kNoResult),
    VISUAL_CALL(isVisualAnimating, kResultBoolean, c.r.b =),
    VISUAL_CALL(isVisualTriggerFrameReached, kResultBoolean, c.r.b =),

    method("checkMask", {kFloat(), kFloat()}, kResultBoolean, [](KBindingCall &c) { c.r.b = image(c)->checkMask(c.a[1].f, c.a[2].f); }),
    method("onHit", {kFloat(), kFloat()}, kResultBoolean, [](KBindingCall &c) { c.r.b = image(c)->onHit(c.a[1].f, c.a[2].f); }),
    kEnd};

}  // namespace

// Joins the constructor, the delete function and the method table. The null is the place of the
// attribute table, which the record classes fill instead; the last entry names KUIElement as the
// base, and its text must match the type name letter for letter.
swig_lua_class g_classKUIImage = {"KUIImage", T(KUIImage), &kImageNew, KBindingDeleteElement, kImageMethods, nullptr, {},
                                  {"KUIElement *"}};
