// The image element class through scripts: constructor dispatch, the image
// settings, frames and visuals with exact results and messages, and what a
// script may hand from frame to frame (bounds, hit masks) without the image
// reading or freeing past what it owns.
#include <string.h>

#include <string>

#include "bindings/KBindingClasses.h"
#include "lua.h"
#include "tests/bindings/bindings_test_support.h"
#include "tests/support/log_capture.h"
#include "ui/KUIBounds.h"
#include "ui/KUIImage.h"

namespace {

// A graphic of a known size on the recording renderer.
class SizedGraphic : public RecordingGraphic {
public:
  // The 8 by 8 size matches the source rectangle and the 64-bit mask used in the mask test, so
  // changing it means working through those cases again.
  float getWidth() override { return 8; }
  float getHeight() override { return 8; }
};

// Each test gets the globals root, img and g, and lpImage is the same object as the script's img.
// A test can therefore act through Lua and check the fields in C++, or prepare state in C++ and
// read it back through Lua.
class ImageTest : public BindingTest {
protected:
  // The base runs first because it provides the Lua state that setGlobal and runLua need here.
  void SetUp() override {
    BindingTest::SetUp();
    lpGraphic = new SizedGraphic;
    setGlobal("g", lpGraphic, kType_p_KGraphic);
    ASSERT_EQ(runLua(L, "root = KUIElement_getRootElement() img = KUIImage(root)"), "ok");
    lpImage = objectOf<KUIImage>("img");
  }
  // The order matters. Script references are dropped and collected while the elements still exist,
  // then the element tree is cleaned up, and only then is the graphic deleted, since frames may
  // point at it until that moment. The Lua state goes last. Only three globals are cleared here,
  // so a test that makes others, such as r or v, sets them to nil itself.
  void TearDown() override {
    ASSERT_EQ(runLua(L, "root, img, g = nil collectgarbage()"), "ok");
    KUIElement::cleanup();
    delete lpGraphic;
    BindingTest::TearDown();
  }
  // There is no range check, so the caller must know that frame i exists. The array pointer is
  // read again on each call, which keeps the result right should growth move the frames.
  KUIImageFrame &frame(int32_t i) { return lpImage->_lpFrame[i]; }

  SizedGraphic *lpGraphic = nullptr;
  KUIImage *lpImage = nullptr;
};

// The sixth argument decides the form: a number, or text that reads as one such as '3', selects
// the sequence form, while 'pic.png' selects the image form. Flags must be real booleans, so a
// trailing 1 matches no form. Beyond the short form with only a parent, five arguments are too
// few, eleven are accepted and twelve are too many.
TEST_F(ImageTest, ConstructorsPickTheirFormByArgumentTypes) {
  size_t nMethods = 0;
  // The table ends at a row of kind kRowEnd, which is not counted. Binding another method of this
  // class means raising the 55 below.
  for (const KBindingRow *lpRow = g_classKUIImage.methods; lpRow->nKind != kRowEnd; lpRow++) nMethods++;
  EXPECT_EQ(nMethods, 55u);
  // Without a picture the image form leaves one empty frame, the sequence
  // form none: the frame count tells which form ran.
  expectCases({
      {"return KUIImage(root, 0, 0, 'e', 'v', 3, 'anim_1.png'):getFrameCount()", "ok: 0"},
      {"return KUIImage(root, 0, 0, 'e', 'v', '3', '7'):getFrameCount()", "ok: 0"},
      {"return KUIImage(root, 0, 0, 'e', 'v', 'pic.png', 128):getFrameCount()", "ok: 1"},
      {"return KUIImage(root, 0, 0, 'e', 'v', 2, 'anim_1.png', 25):getFrameCount()", "ok: 0"},
      {"return KUIImage(root, 0, 0, 'e', 'v', 'pic.png', 128, true):getFrameCount()", "ok: 1"},
      {"return KUIImage(root, 5, 6, 'named', nil, 'pic.png'):getName()", "ok: named"},
      {"return KUIImage(root, 0, 0, 'e', 'v', 2, 'anim_1.png', 25, true, true, true):getFrameCount()", "ok: 0"},
      {"return KUIImage(root, 0, 0, 'e', 'v', 'pic.png', 128, 1)", kNewImageMessage},
      {"return KUIImage()", kNewImageMessage},
      {"return KUIImage(root, 1)", kNewImageMessage},
      {"return KUIImage(root, 1, 2)", kNewImageMessage},
      {"return KUIImage(root, 1, 2, 'a')", kNewImageMessage},
      {"return KUIImage(root, 1, 2, 'a', 'b')", kNewImageMessage},
      {"return KUIImage(root, 0, 0, 'e', 'v', 2, 'a', 25, true, true, true, true)", kNewImageMessage},
      // The element methods reach an image, and so do those of its bases.
      {"img:setName('pic') return img:getName(), type(img.setHashKey), swig_type(img._lpNext)", "ok: pic, function, KObjectListable *"},
  });
}

TEST_F(ImageTest, ColourLightnessAndBlending) {
  // Lightness, over-brightness and colour parts are held within 0 to 1, so 2 becomes 1 and -0.5
  // becomes 0. Alpha operations are typed values and not plain numbers: the test borrows them from
  // a second image's getters, and passing 1 and 5 directly matches none of the three overloads.
  expectCases({
      {"img:setLightness(2) return img:getLightness()", "ok: 1"},
      {"img:setLightness(-0.5) img:setOverBrightness(3) return img:getLightness(), img:getOverBrightness()", "ok: 0, 1"},
      {"img:setColor(2, -1, 0.5, 1)", "ok"},
      {"local r = KUIImageFrame() img:getColor(r.fXStretch) return swig_type(r)", "ok: KUIImageFrame *"},
      {"img:getColor(nil)", "Error in getColor (arg 2), expected 'float *' got 'nil'"},
      {"local a = KUIImage(root) a:setAlphaMode(2) img:setAlphaOp(a:getSrcAlphaOp(), a:getDstAlphaOp()) "
       "return swig_type(a:getSrcAlphaOp())",
       "ok: eVaxelAlphaOp *"},
      {"img:setAlphaOp(1, 5)",
       "Wrong arguments for overloaded function 'KUIImage_setAlphaOp'\n  Possible C/C++ prototypes are:\n"
       "    setAlphaOp(KUIImage *,eVaxelAlphaOp,eVaxelAlphaOp,eVaxelAlphaOp,eVaxelAlphaOp)\n"
       "    setAlphaOp(KUIImage *,eVaxelAlphaOp,eVaxelAlphaOp,eVaxelAlphaOp)\n"
       "    setAlphaOp(KUIImage *,eVaxelAlphaOp,eVaxelAlphaOp)\n"},
      {"img:setGlobalDstOffset(nil)", "Error in setGlobalDstOffset (arg 2), expected 'KVector2' got 'nil'"},
  });
  EXPECT_EQ(lpImage->_fLightness, 0);
  EXPECT_TRUE(lpImage->_bColorSet);
  EXPECT_EQ(std::vector<float>(lpImage->_fColor, lpImage->_fColor + 4), (std::vector<float>{1, 0, 0.5f, 1}));
  // These two come from mode 2 of the second image, handed over by its getters. The two-argument
  // form leaves the separate alpha pair at -1.
  EXPECT_EQ(lpImage->_nSrcAlphaOp, K_ALPHAOP_ONE);
  EXPECT_EQ(lpImage->_nDstAlphaOp, K_ALPHAOP_INVSRCALPHA);
  EXPECT_EQ(lpImage->_nAlphaSrcAlphaOp, -1);
  EXPECT_EQ(lpImage->_nAlphaDstAlphaOp, -1);
  EXPECT_TRUE(lpImage->_bAlphaOpsSet);
  // Three and four operations.
  ASSERT_EQ(runLua(L, "local a = KUIImage(root) a:setAlphaMode(5) img:setAlphaOp(a:getSrcAlphaOp(), a:getDstAlphaOp(), "
                      "a:getSrcAlphaOp())"),
            "ok");
  // The third argument repeats the source operation of mode 5, which is K_ALPHAOP_ZERO. The fourth
  // was not given, so its field stays at -1.
  EXPECT_EQ(lpImage->_nAlphaSrcAlphaOp, K_ALPHAOP_ZERO);
  EXPECT_EQ(lpImage->_nAlphaDstAlphaOp, -1);
  // The source operation was K_ALPHAOP_ZERO after the call above, so finding K_ALPHAOP_SRCALPHA
  // shows that setting a mode replaces operations set one by one.
  ASSERT_EQ(runLua(L, "img:setAlphaMode(7)"), "ok");
  EXPECT_EQ(lpImage->_nSrcAlphaOp, K_ALPHAOP_SRCALPHA);
  EXPECT_EQ(lpImage->_nDstAlphaOp, K_ALPHAOP_INVSRCALPHA);
  // A colour has four parts but fYStretch has room for two floats, so getColor must stop after the
  // second. The record is kept in the global rec so that C++ can look at it afterwards.
  ASSERT_EQ(runLua(L, "img:setOverBrightness(0.25) img:setColor(0.5, 0.5, 0.5, 0.5) local r = KUIImageFrame() "
                      "img:getColor(r.fYStretch) rec = r"),
            "ok");
  KUIImageFrame *lpRecord = objectOf<KUIImageFrame>("rec");
  EXPECT_EQ(lpRecord->fYStretch[1], 0.5f);
  EXPECT_FALSE(lpRecord->bQuadSrcCoordDefined) << "two floats known, two written";
  ASSERT_EQ(runLua(L, "rec = nil"), "ok");
}

TEST_F(ImageTest, GraphicBoundsAndMasks) {
  // The current visual becomes 'default' once a graphic is set. In the last case 1 is not accepted
  // as a boolean, so neither form of setBounds matches and the message lists both.
  expectCases({
      {"return img:getBounds(), img:getFrameCount(), img:checkMask(3, 3)", "ok: nil, 1, true"},
      {"img:setGraphic(g, 0, 0, 8, 8) return img:getFrameCount(), img:getCurrentVisual()", "ok: 1, default"},
      {"img:setBounds(nil, 1)",
       "Wrong arguments for overloaded function 'KUIImage_setBounds'\n  Possible C/C++ prototypes are:\n"
       "    setBounds(KUIImage *,KUIBounds *,bool)\n    setBounds(KUIImage *,KUIBounds *)\n"},
  });
  // The graphic was set without a mask, which leaves the pointer null and both mask sizes at -1.
  EXPECT_EQ(frame(0).lpHitMask, nullptr);
  EXPECT_EQ(frame(0).nHitMaskWidth, -1);
  EXPECT_EQ(frame(0).nHitMaskHeight, -1);
  // Without the keep-alive flag the image takes over the bounds, which is why this test does not
  // delete them. Setting nil from the script then has to clear the frame's pointer.
  lpImage->setBounds(new KUIBounds);
  ASSERT_EQ(runLua(L, "img:setBounds(nil)"), "ok");
  EXPECT_EQ(frame(0).lpBounds, nullptr);
  ASSERT_EQ(runLua(L, "img:setStretching(true, 2, 6, false, 0, 0)"), "ok");
  EXPECT_TRUE(frame(0).bEnableXStretching);
  EXPECT_EQ(frame(0).fXStretch[1], 6);
}

// Bounds belong to one frame: handed to another frame or element they are
// refused, so that nothing is freed twice.
TEST_F(ImageTest, AFramesBoundsStayWithTheirFrame) {
  LogCapture log;
  // Two frames are needed so that the bounds can sit on frame 1 while frame 0 of the same image
  // tries to take them.
  lpImage->setFrameCount(2);
  KUIBounds *lpBounds = new KUIBounds;
  lpImage->setFrameBounds(1, lpBounds);
  // The record r carries the frame's bounds pointer out to the script, which then offers it
  // elsewhere. A refused call has no side effect: asking for frame 3 of other leaves it with one
  // frame. Once frame 1 swaps the bounds for nil they are deleted, and the pointer still held in r
  // must be refused too.
  expectCases({
      {"r = KUIImageFrame() other = KUIImage(root) return img:getFrameData(1, r), swig_type(r.lpBounds)", "ok: true, KUIBounds *"},
      {"img:setFrameBounds(0, r.lpBounds) other:setBounds(r.lpBounds) other:setFrameBounds(3, r.lpBounds, true) "
       "return img:getBounds(), other:getBounds(), other:getFrameCount()",
       "ok: nil, nil, 1"},
      // Its own frame may take it again; once replaced it is gone for good.
      {"img:setFrameBounds(1, r.lpBounds) img:setFrameBounds(1, nil) img:setFrameBounds(0, r.lpBounds) return img:getBounds()",
       "ok: nil"},
      {"img:setFrameBounds(0, 1)",
       "Wrong arguments for overloaded function 'KUIImage_setFrameBounds'\n  Possible C/C++ prototypes are:\n"
       "    setFrameBounds(KUIImage *,long,KUIBounds *,bool)\n    setFrameBounds(KUIImage *,long,KUIBounds *)\n"},
  });
  // The counts follow the script: one refusal for frame 0 of the same image, two for the other
  // element through setBounds and setFrameBounds, and one after the deletion.
  EXPECT_EQ(log.count("Script setFrameBounds: refused, those bounds belong to another frame"), 1);
  EXPECT_EQ(log.count("those bounds belong to another element"), 2);
  EXPECT_EQ(log.count("Script setFrameBounds: refused, those bounds were deleted"), 1);
  // Bounds given to be kept alive may move once their frame lets them go.
  KUIBounds *lpKept = new KUIBounds;
  // The flag true means that the frame will not free these bounds, so the test stays their owner.
  lpImage->setFrameBounds(1, lpKept, true);
  // The pointer is read into kept before frame 1 lets go of it, since afterwards the frame has
  // nothing left to read. Only after that release may the other image take the bounds, again with
  // the flag.
  ASSERT_EQ(runLua(L, "img:getFrameData(1, r) kept = r.lpBounds img:setFrameBounds(1, nil) other:setFrameBounds(0, kept, true) "
                      "return swig_equals(other:getBounds(), kept)"),
            "ok: true");
  // Both frames took the bounds with the keep-alive flag, so no image frees them and the delete
  // below is the only one. The script's references are dropped first.
  ASSERT_EQ(runLua(L, "r, other, kept = nil collectgarbage()"), "ok");
  delete lpKept;
}

// A mask read from a frame covers that frame's size; a frame that would read
// more of it takes no mask.
TEST_F(ImageTest, AFramesMaskServesOnlyFramesItCovers) {
  LogCapture log;
  static const unsigned char kMask[8] = {0xff, 0xff, 0, 0, 0xff, 0xff, 0, 0};  // 8 x 8 bits
  // Sizes of -1 are stored as given, and the script reads -1 back. The mask nevertheless counts as
  // 8 by 8 when it is handed on.
  lpImage->setFrameGraphic(0, lpGraphic, 0, 0, 8, 8, kMask, -1, -1);
  // The mask holds 64 bits. A size of 4 by 16 needs exactly 64 and passes, while a width of 9 over
  // eight rows needs 72 and is refused, as is 8 by 9. A refused mask does not stop the frame from
  // being made: the append with 8 by 9 still creates frame 4, so the next append returns 5 and the
  // count is 6.
  expectCases({
      {"r = KUIImageFrame() img:getFrameData(0, r) return swig_type(r.lpHitMask), r.nHitMaskWidth", "ok: unsigned char *, -1"},
      {"img:setFrameGraphic(1, g, 0, 0, 8, 8, r.lpHitMask) img:setFrameGraphic(2, g, 0, 0, 8, 8, r.lpHitMask, 4, 16) "
       "img:setFrameGraphic(3, g, 0, 0, 8, 8, r.lpHitMask, 9) img:appendFrameGraphic(g, 0, 0, 8, 8, r.lpHitMask, 8, 9) "
       "return img:appendFrameGraphic(g, 0, 0, 8, 8, r.lpHitMask, 2, 2), img:getFrameCount()",
       "ok: 5, 6"},
      // A mask assigned to a record keeps the extent noted for it.
      {"local s = KUIImageFrame() s.lpHitMask = r.lpHitMask img:setGraphic(g, 0, 0, 8, 8, s.lpHitMask, 16, 16) "
       "return img:getFrameCount()",
       "ok: 1"},
  });
  EXPECT_EQ(log.count("Script setFrameGraphic: the hit mask is smaller than the size it is given for, so none is set"), 1);
  EXPECT_EQ(log.count("Script appendFrameGraphic: the hit mask is smaller"), 1);
  EXPECT_EQ(log.count("Script setGraphic: the hit mask is smaller"), 1);
  // The size of 16 by 16 needs 256 bits, so setGraphic leaves the single remaining frame without a
  // mask.
  EXPECT_EQ(frame(0).lpHitMask, nullptr);
  ASSERT_EQ(runLua(L, "r = nil"), "ok");
}

TEST_F(ImageTest, FramesGrowAndKeepTheirSettings) {
  ASSERT_EQ(runLua(L, "img:setFrameCount(2)"), "ok");
  // A negative index is ignored, while index 4 grows two frames to five and leaves the gap, such
  // as frame 3, without a graphic. Reading frame 5 then fails and leaves the record alone, so 77
  // survives. The next three calls each pass the current count as index, which puts tiling on
  // frame 5, flipping on 6 and stretching on 7. The append makes frame 8, and the count ends at 9.
  expectCases({
      {"img:setFrameGraphic(-1, g, 0, 0, 10, 10) return img:getFrameCount()", "ok: 2"},
      {"img:setFrameGraphic(4, g, 0, 0, 10, 10) return img:getFrameCount()", "ok: 5"},
      {"r = KUIImageFrame() return img:getFrameData(3, r), r.lpGraphic, img:getFrameData(4, r), swig_equals(r.lpGraphic, g)",
       "ok: true, nil, true, true"},
      {"r.nHitMaskWidth = 77 return img:getFrameData(5, r), r.nHitMaskWidth", "ok: false, 77"},
      {"img:setFrameTiling(img:getFrameCount(), true) img:setFrameFlipping(img:getFrameCount(), true, false) "
       "img:setFrameStretching(img:getFrameCount(), true, 1, 2, false, 0, 0) return img:getFrameCount()",
       "ok: 8"},
      {"return img:appendFrameGraphic(g, 0, 0, 1, 1), img:getFrameCount()", "ok: 8, 9"},
      {"img:setFrameTiling(0, true, 1)",
       "Wrong arguments for overloaded function 'KUIImage_setFrameTiling'\n  Possible C/C++ prototypes are:\n"
       "    setFrameTiling(KUIImage *,long,bool,bool)\n    setFrameTiling(KUIImage *,long,bool)\n"},
      {"img:setFrameStretching(0, true, 1, 2, false, 0, 0, 1)",
       "Wrong arguments for overloaded function 'KUIImage_setFrameStretching'\n  Possible C/C++ prototypes are:\n"
       "    setFrameStretching(KUIImage *,long,bool,float,float,bool,float,float,bool)\n"
       "    setFrameStretching(KUIImage *,long,bool,float,float,bool,float,float)\n"},
      {"img:setFrameGraphic(0, g, 0, 0, 1)",
       "Wrong arguments for overloaded function 'KUIImage_setFrameGraphic'\n  Possible C/C++ prototypes are:\n"
       "    setFrameGraphic(KUIImage *,long,KGraphic *,float,float,float,float,unsigned char const *,long,long)\n"
       "    setFrameGraphic(KUIImage *,long,KGraphic *,float,float,float,float,unsigned char const *,long)\n"
       "    setFrameGraphic(KUIImage *,long,KGraphic *,float,float,float,float,unsigned char const *)\n"
       "    setFrameGraphic(KUIImage *,long,KGraphic *,float,float,float,float)\n"},
      {"return img:getFrameData(0, nil)", "Error in getFrameData (arg 3), expected 'KUIImageFrame *' got 'nil'"},
      {"return img:getFrameData(0, KUIImageVisual())",
       "Error in KUIImage_getFrameData (arg 3), expected 'KUIImageFrame *' got 'KUIImageVisual *'"},
      {"img:setFrameOffset(0, r.vDstOffset) img:setQuadSubdivisions(9)", "ok"},
  });
  // Subdivisions are held between 0 and 5, so 9 becomes 5 here and -3 becomes 0 below.
  EXPECT_EQ(lpImage->_nQuadSubdivisions, 5);
  ASSERT_EQ(runLua(L, "img:setQuadSubdivisions(-3)"), "ok");
  EXPECT_EQ(lpImage->_nQuadSubdivisions, 0);
  EXPECT_TRUE(frame(5).bEnableTiling);
  EXPECT_TRUE(frame(6).bXFlip);

  // Stretching a flipped, tiled, masked quad frame turns all that off.
  ASSERT_EQ(runLua(L, "img:setFrameDstQuad(1, 0, 0, 1, 0, 1, 1, 0, 1) img:setFrameFlipping(1, true, true) "
                      "img:setFrameTiling(1, true, true) img:setFrameMaskGraphic(1, g, 0, 0, 4, 4) "
                      "img:setFrameStretching(1, true, 1, 2, true, 3, 4)"),
            "ok");
  const KUIImageFrame &stretched = frame(1);
  EXPECT_FALSE(stretched.bXFlip || stretched.bYFlip || stretched.bArbitraryQuadEnabled || stretched.bEnableTiling ||
               stretched.bReverseTiling || stretched.bStretchSides);
  EXPECT_EQ(stretched.lpMaskGraphic, nullptr);
  // The mask rectangle was set to 4 by 4 above, so a zero here shows that it is cleared along with
  // the mask graphic.
  EXPECT_EQ(stretched.rcSrcMask.x2, 0);
  EXPECT_EQ(stretched.fYStretch[1], 4);
  // The last argument sets bStretchSides even when stretching is off in both directions. The
  // shorter form used above left it false.
  ASSERT_EQ(runLua(L, "img:setFrameStretching(1, false, 0, 0, false, 0, 0, true)"), "ok");
  EXPECT_TRUE(frame(1).bStretchSides);

  // Past the engine's limit nothing is written and nothing grows.
  LogCapture log;
  // Index 70000 would need 70001 frames, more than the limit of 65536. Both calls return without a
  // script error, so only the unchanged count of 9 and the two log lines show the refusal.
  ASSERT_EQ(runLua(L, "img:setFrameStretching(70000, true, 1, 2, true, 3, 4) img:setFrameGraphic(70000, g, 0, 0, 1, 1) "
                      "return img:getFrameCount()"),
            "ok: 9");
  EXPECT_EQ(log.count("refuses 70001 frames, at most 65536"), 2);
  ASSERT_EQ(runLua(L, "r = nil"), "ok");
}

TEST_F(ImageTest, VisualsFoundCreatedAndAnimated) {
  // Making an unknown name current is allowed, and setting a trigger frame creates the visual, but
  // queries, start, stop and removal on 'none' have no effect. The sequence 'run' covers frames 2
  // to 5, so asking for 100 gives 5 and for 0 gives 2. A failed getVisualData leaves the record
  // holding 'run'. In the last case the older 'run' is removed and the newer one answers -1, where
  // an unknown name would give 0.
  expectCases({
      {"return img:getCurrentVisual()", "ok: nil"},
      {"img:setCurrentVisual(nil) return img:getCurrentVisual(), img._nVisuals", "ok: nil, nil"},
      {"img:setCurrentVisual('walk') return img:getCurrentVisual()", "ok: walk"},
      {"return img:getVisualCurrentFrame('none'), img:getVisualTriggerFrame('none'), img:isVisualAnimating('none'), "
       "img:isVisualTriggerFrameReached('none')",
       "ok: 0, 0, false, false"},
      {"img:startVisualAnim('none') img:stopVisualAnim('none') img:removeVisual('none') return img:getCurrentVisual()",
       "ok: walk"},
      {"img:setVisualTriggerFrame('made', 0) v = KUIImageVisual() return img:getVisualData('made', v), v.szVisualName, v.bInUse",
       "ok: true, made, true"},
      {"img:setVisualSequence('run', 2, 5, 40, true, false, false) img:setVisualCurrentFrame('run', 100) "
       "local a = img:getVisualCurrentFrame('run') img:setVisualCurrentFrame('run', 0) return a, img:getVisualCurrentFrame('run')",
       "ok: 5, 2"},
      {"img:setVisualCurrentFrame('run', 3, 4, 0.5) img:getVisualData('run', v) return v.nCrossBlendFrameIdx, v.fCrossBlendFactor, "
       "v.fCurFrameMillis < 0",
       "ok: 4, 0.5, true"},
      {"return img:getVisualData('nothing', v), v.szVisualName", "ok: false, run"},
      {"img:setVisualCurrentFrame('run')",
       "Wrong arguments for overloaded function 'KUIImage_setVisualCurrentFrame'\n  Possible C/C++ prototypes are:\n"
       "    setVisualCurrentFrame(KUIImage *,char const *,long,long,float)\n"
       "    setVisualCurrentFrame(KUIImage *,char const *,long,long)\n"
       "    setVisualCurrentFrame(KUIImage *,char const *,long)\n"},
      {"img:addVisual(nil)", "Error in addVisual (arg 2), expected 'char const *' got 'nil'"},
      {"img:getVisualData(nil, nil)", "Error in getVisualData (arg 3), expected 'KUIImageVisual *' got 'nil'"},
      // A second visual of a known name is a new one, left after the first goes.
      {"img:addVisual('run') img:removeVisual('run') return img:getVisualCurrentFrame('run')", "ok: -1"},
  });
  // The trigger frame comes up through the tree's frame step, and is read once.
  lpImage->setFrameCount(4);
  // The first query inside the loop consumes the trigger, so the second one in the return must
  // already be false while the looping animation goes on. Twenty steps are the limit: if frame 2
  // is not reached by then, the script returns nothing and the comparison fails.
  ASSERT_EQ(runLua(L, "img:setVisualSequence('loop', 0, 3, 5, true, true, false) img:setVisualTriggerFrame('loop', 2) "
                      "img:startVisualAnim('loop') "
                      "for i = 1, 20 do KUIElement_moveAll() if img:isVisualTriggerFrameReached('loop') then "
                      "return i > 0, img:isVisualTriggerFrameReached('loop'), img:isVisualAnimating('loop'), "
                      "img:getCurrentVisual() end end"),
            "ok: true, false, true, loop");
  ASSERT_EQ(runLua(L, "v = nil"), "ok");
}

// An owned image placed under the root belongs to the tree: collecting the
// script's reference leaves it alive.
TEST_F(ImageTest, AnOwnedImageUnderTheRootSurvivesCollection) {
  // The root and img already exist, so the test compares against a starting count and not a fixed
  // number.
  int32_t nBefore = KUIElement::getTotalElementsCount();
  // Both images are created without a parent. Only the first is then placed under the root, so the
  // collection may remove the orphan but not the image named 'kept'.
  ASSERT_EQ(runLua(L, "local i = KUIImage(nil) i:setName('kept') i:setParentElement(root) i = nil collectgarbage() "
                      "local orphan = KUIImage(nil) orphan = nil collectgarbage()"),
            "ok");
  // A rise of exactly one proves both halves: zero would mean the placed image was lost, two that
  // the orphan was left behind.
  EXPECT_EQ(KUIElement::getTotalElementsCount(), nBefore + 1);
  // No script variable refers to the image any more, so it is found by name, and KUIImage_isImage
  // turns the found element back into an image on which getFrameCount can be called.
  EXPECT_EQ(runLua(L, "return KUIImage_isImage(KUIElement_getElementByName('kept')):getFrameCount()"), "ok: 0");
}

}  // namespace
