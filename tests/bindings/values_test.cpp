// Numbers from scripts out of every range, and the parts widgets make for
// themselves, through the bindings: no index, count or size reaches past
// what the engine holds, NaN and infinities change nothing they must not
// and never reach an integer cast (the native build runs these under the
// address and undefined-behaviour checks), and a widget's parts stay its own.
#include <stdint.h>

#include <string>
#include <vector>

#include "core/Erenderer.h"
#include "core/KMiscTools.h"
#include "core/KQEL.h"
#include "lua.h"
#include "resource/KResource.h"
#include "tests/bindings/bindings_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"
#include "tests/ui/test_game.h"
#include "text/KTextFace.h"
#include "ui/KUIButton.h"
#include "ui/KUIImage.h"
#include "ui/KUISlider.h"
#include "ui/KUIText.h"

// The native build that runs these cases must carry the checks that make
// them worth running (the race detector's build runs them for its own).
#if !defined(_WIN32) && defined(__has_feature)
#if !__has_feature(thread_sanitizer) && \
    !(__has_feature(address_sanitizer) && __has_feature(undefined_behavior_sanitizer))
#error "the value cases need the address and undefined-behaviour checks of the native build"
#endif
#endif

namespace {

// A graphic of a known size on the recording renderer.
class SizedGraphic : public RecordingGraphic {
public:
  float getWidth() override { return 8; }
  float getHeight() override { return 8; }
  float getTextureWidth() override { return 8; }
  float getTextureHeight() override { return 8; }
};

// One value of every kind a script may give where an integer is declared,
// with the 32-bit integer the bindings make of it; "n" is the count of the
// thing indexed, read by the script just before the call. Every call given
// these values must run under the sanitizers (the native build): the call's
// own result is one of four, and only the checks see a read or write past
// what the engine holds.
struct IntegerValue {
  const char *lpszLua;
  int64_t nAs;  // INT64_MIN: the count
};
const int64_t kTheCount = INT64_MIN;
const IntegerValue kIntegers[] = {
    {"-1", -1},           {"0", 0},           {"n", kTheCount}, {"2^31 - 1", INT32_MAX},
    {"-2^31", INT32_MIN}, {"1e300", INT32_MAX}, {"-1e300", INT32_MIN}, {"0/0", 0},
};

// Numbers of every kind where a float or a double is declared; as above,
// the calls given them must run under the sanitizers.
const char *const kFloats[] = {"0/0", "1/0", "-1/0", "1e300", "-1e300", "1e30", "-1e30", "1e-300", "-0.5", "3e9"};

// Elements of every class under the root, a text element on DejaVu Sans, and
// the values scripts hand around: a graphic, a window, records.
class ScriptValuesTest : public BindingTest {
protected:
  void SetUp() override {
    BindingTest::SetUp();
    KMiscTools::initMiscTools();
    KResource::createDirectArchive();
    ASSERT_TRUE(writeFile(workFile("Sans.ttf"), readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")));
    lpGame = new TestGame();
    lpGraphic = new SizedGraphic;
    lpWindow = new KWindowPlaceholder(false, false, "Values: ");
    setGlobal("g", lpGraphic, kType_p_KGraphic);
    setGlobal("window", lpWindow, kType_p_KWindow);
    ASSERT_EQ(runLua(L, "root = KUIElement_getRootElement() "
                        "img = KUIImage(root) img:setSize(40, 40) img:setFrameGraphic(0, g, 0, 0, 8, 8) "
                        "img:setVisualSequence('v', 0, 0, 40, true, true, false) img:startVisualAnim('v') "
                        "t = KUIText(root, 0, 0, 't', 'ab\\ncd', 'Sans.ttf', 20) t:setSize(200, 100) "
                        "s = KUISlider(root) s:setSize(200, 20) e = KUIElement(root) e:setSize(10, 10) "
                        "r = KUIImageFrame() m = KUIMessage() ev = KEvent() matrix = e:getMatrix() lamp = KWindow3dLight()"),
              "ok");
  }
  void TearDown() override {
    // The clicks the events made are read, so that no later test finds them.
    ASSERT_EQ(runLua(L, "KUIElement_isLeftButtonClicked() KUIElement_isRightButtonClicked() "
                        "KUIElement_isMiddleButtonClicked() "
                        "root, img, t, s, e, r, m, ev, matrix, lamp, g, window = nil collectgarbage()"),
              "ok");
    KUIElement::cleanup();
    KTextFace::releaseTextBatch();
    lpGame->getFonts()->clear();
    delete lpGame;
    delete lpGraphic;
    delete lpWindow;
    BindingTest::TearDown();
  }
  // A frame of the tree, drawn.
  void frameAndDraw() {
    runFrames(1);
    KUIElement::blitAll(0);
  }
  // Runs a call with the value in i (and the count in n); it returns or
  // raises one of the fixed texts, and a frame and a draw follow.
  void expectSound(const std::string &call, const char *lpszCount, const char *lpszValue) {
    std::string script = std::string("local n = ") + lpszCount + " local i = " + lpszValue + " " + call;
    std::string result = runLua(L, script.c_str());
    EXPECT_TRUE(result.rfind("ok", 0) == 0 || result.rfind("Error in ", 0) == 0 ||
                result.rfind("Wrong arguments", 0) == 0 || result == "number must not be negative")
        << script << ": " << result;
    frameAndDraw();
  }

  TestGame *lpGame = nullptr;
  SizedGraphic *lpGraphic = nullptr;
  KWindowPlaceholder *lpWindow = nullptr;
};

// Every frame setter given an index of every kind: a negative one and one the
// image cannot hold change nothing, the count adds exactly one frame.
TEST_F(ScriptValuesTest, FrameIndicesOfEveryKind) {
  const char *const setters[] = {
      "img:setFrameGraphic(i, g, 0, 0, 8, 8)",
      "img:setFrameGraphic(i, g, 0, 0, 8, 8, nil)",
      "img:setFrameGraphic(i, g, 0, 0, 8, 8, nil, i)",
      "img:setFrameGraphic(i, g, 0, 0, 8, 8, nil, i, i)",
      "img:setFrameOffset(i, r.vDstOffset)",
      "img:setFrameTiling(i, true)",
      "img:setFrameTiling(i, true, true)",
      "img:setFrameStretching(i, true, 1, 2, true, 1, 2)",
      "img:setFrameStretching(i, true, 1, 2, true, 1, 2, true)",
      "img:setFrameOpaqueRect(i, true, 0, 0, 4, 4)",
      "img:setFrameFlipping(i, true, true)",
      "img:setFrameSrcCoord(i, 0, 0, 8, 0, 8, 8, 0, 8)",
      "img:setFrameSrcAnchor(i, 1, 2)",
      "img:setNormalizedFrameSrcAnchor(i, 0.5, 0.5)",
      "img:setFrameSrcCenter(i, 1, 2)",
      "img:setNormalizedFrameSrcCenter(i, 0.5, 0.5)",
      "img:setFrameSrcScaleXY(i, 2, 2)",
      "img:setFrameSrcZAngle(i, 30)",
      "img:setFrameDstQuad(i, 0, 0, 8, 0, 8, 8, 0, 8)",
      "img:setFrameMaskGraphic(i, g, 0, 0, 8, 8)",
      "img:setFrameBounds(i, nil)",
      "img:setFrameBounds(i, nil, true)",
  };
  KUIImage *lpImage = objectOf<KUIImage>("img");
  for (const char *lpszSetter : setters) {
    for (const IntegerValue &value : kIntegers) {
      int32_t nBefore = lpImage->_nFrames;
      int64_t nIndex = value.nAs == kTheCount ? nBefore : value.nAs;
      expectSound(lpszSetter, "img:getFrameCount()", value.lpszLua);
      int64_t nExpected = nIndex >= 0 && nIndex < K_UIIMAGE_MAXENTRIES && nIndex >= nBefore ? nIndex + 1 : nBefore;
      EXPECT_EQ(lpImage->_nFrames, nExpected) << lpszSetter << " with i = " << value.lpszLua;
    }
  }
  EXPECT_EQ(runLua(L, "local n = img:getFrameCount() img:appendFrameGraphic(g, 0, 0, 8, 8, nil, 2^31 - 1, 1e300) "
                      "return img:getFrameCount() - n"),
            "ok: 1");
}

// The other integers that index or size something in an image, a text, a
// slider, an element, the tree, a record, the tools and a window.
TEST_F(ScriptValuesTest, IndicesCountsAndSizesOfEveryKind) {
  struct Call {
    const char *lpszCall, *lpszCount;
  };
  const Call calls[] = {
      {"img:setFrameCount(i)", "img:getFrameCount()"},
      {"img:getFrameData(i, r)", "img:getFrameCount()"},
      {"img:setVisualSequence('v', i, i, 20, true, true, true)", "img:getFrameCount()"},
      {"img:setVisualSequence('w', 0, i, 20, false, true, false) img:startVisualAnim('w')", "img:getFrameCount()"},
      {"img:setVisualCurrentFrame('v', i)", "img:getFrameCount()"},
      {"img:setVisualCurrentFrame('v', i, i)", "img:getFrameCount()"},
      {"img:setVisualCurrentFrame('v', i, i, 0.5)", "img:getFrameCount()"},
      {"img:setVisualTriggerFrame('v', i)", "img:getFrameCount()"},
      {"img:setQuadSubdivisions(i) img:setFrameSrcZAngle(0, 10)", "5"},
      {"img:setAlphaMode(i)", "5"},
      {"KUIImage(root, 0, 0, 'e', 'v', 'pic.png', i, true)", "0"},
      {"KUIImage(root, 0, 0, 'e', 'v', i, 'anim_1.png')", "0"},
      {"t:getTextWidthArray('a\\nb\\nc', i, r.fXStretch)", "2"},
      {"t:getCurrentTextWidthArray(i, r.fXStretch)", "2"},
      {"t:getCharacterPosInText('abc', i, r.fYStretch, r.fYStretch, r.fYStretch, r.fYStretch)", "3"},
      {"t:getCharacterPosInCurrentText(i, r.fYStretch, r.fYStretch, r.fYStretch, r.fYStretch)", "5"},
      {"t:setTextFlow(i)", "5"},
      {"t:setTextVertAlignMode(i)", "3"},
      {"KUIText(root, 0, 0, 'x', 'xy', 'Sans.ttf', i)", "20"},
      {"KUIText(root, 0, 0, 'x', 'xy', 'Sans.ttf', 12, i, i)", "5"},
      {"s:setBackgroundColor(i, 1, 1, 1, 1)", "5"},
      {"s:setBackgroundGraphic(i, g, 0, 0, 8, 8)", "5"},
      {"s:setBackgroundOffset(i, 1, 1)", "5"},
      {"s:setBackgroundLightness(i, 1)", "5"},
      {"s:setBackgroundStretching(i, true, 1, 2, true, 1, 2)", "5"},
      {"s:setButtonGraphic(i, g, 0, 0, 8, 8)", "5"},
      {"s:setButtonColor(i, 1, 1, 1, 1)", "5"},
      {"s:setButtonLightness(i, 1)", "5"},
      {"s:setButtonStretching(i, true, 1, 2, true, 1, 2)", "5"},
      {"s:setSliderType(i) s:setValue(0.5)", "2"},
      {"s:setLayer(i)", "1"},
      {"e:setState(i)", "5"},
      {"e:setLayer(i) KUIElement_blitAll(i) KUIElement_beginDepthBufferBlit() KUIElement_blitAllFront(i) "
       "KUIElement_endDepthBufferBlit() e:blitElements(i, matrix)",
       "1"},
      {"e:setPixelShaderParam(i, 1, 2, 3, 4)", "4"},
      {"e:getClassName(i)", "e:getClassName(0) and 1 or 0"},
      {"e:moveToIndex(i)", "root:getChildrenCount()"},
      {"e:setButtonIndex(i)", "3"},
      {"e:setIdentifier(i) KUIElement_getElementByIdentifier(i)", "1"},
      {"e:callScriptInt('f', i)", "0"},
      {"KUIElement_setBatchVertexCount(i) KUIElement_setBatchVertexCount(100)", "100"},
      {"m.nParam3 = i m.nMessage = i m.nReply = i", "0"},
      {"ev.type = i ev.mouseX = i ev.mouseY = i ev.buttonIndex = i ev.wheel = i KUIElement_dispatchEvent(ev)", "3"},
      {"KMiscTools_makeFilePathInBuffer('a', 'b', i)", "8"},
      {"KGame_composePath('a', 'b', 'c', i)", "8"},
      {"KMiscTools_flipShort(i) KMiscTools_flipInt(i) KMiscTools_flipLong(i)", "0"},
      {"window:set3dMatrix(i, matrix) window:set3dLight(i, lamp) window:setMaxFrameRate(i)", "8"},
      {"window:getAdapterName('x', i) window:setOrientation(i)", "8"},
      {"window:checkWindowedMode(i, i) window:setActualWindowedSize(i, i) window:setRequirements(i, i, i)", "8"},
  };
  LogCapture log;
  for (const Call &call : calls)
    for (const IntegerValue &value : kIntegers) expectSound(call.lpszCall, call.lpszCount, value.lpszLua);
  // A font size no page holds is refused at once, not rendered.
  EXPECT_GE(log.count("pixels is refused"), 1) << log.text();
  KUIImage *lpImage = objectOf<KUIImage>("img");
  EXPECT_LE(lpImage->_nFrames, K_UIIMAGE_MAXENTRIES);
  EXPECT_LE(lpImage->_nQuadSubdivisions, K_UIIMAGE_MAXSUBDIVISIONS);
}

// Every setter that takes a float or a double, given NaN, infinities and
// numbers no pixel reaches; frames and draws follow each. A visual whose
// frames last next to nothing still takes one step per frame.
TEST_F(ScriptValuesTest, FloatsOfEveryKind) {
  const char *const calls[] = {
      "e:setPosition(f, f)", "e:setPositionOffset(f, f)", "e:setSize(f, f)", "e:setCenter(f, f)",
      "e:setNormalizedCenter(f, f)", "e:setBlend(f)", "e:setScale(f)", "e:setScaleXY(f, 2)",
      "e:setScaleToDimensions(f, f)", "e:setScaleToMaxDimension(f)", "e:setZAngle(f)", "e:setShear(f, f)",
      "e:setTouchMargin(f)", "e:enableDrawingBounds(true, f, f, f, f)",
      "e:enableElementSpaceClipping(true, f, 0, f, 10)", "e:enableScreenSpaceClipping(true, 0, f, 10, f)",
      "e:setAsStencilMask(true, f) e:setAsStencilMask(false)", "e:setPixelShaderParam(0, f, f, f, f)",
      "e:animatePosition(0, 0, f, f, 0, f)", "e:animateBlend(f, 1, f, 10)", "e:animateScale(1, f, 0, 10)",
      "e:animateZAngle(0, f, 0, f)", "e:animateShear(0, 0, f, f, f, 10)", "e:animateScaleXY(1, 1, f, f, 0, 1e-300)",
      "img:setSize(f, f)", "img:setColor(f, f, f, f)", "img:setLightness(f)", "img:setOverBrightness(f)",
      "img:setFrameGraphic(0, g, 0, 0, f, f)", "img:setFrameTiling(0, true) img:setFrameGraphic(0, g, 0, 0, f, 8)",
      "img:setFrameTiling(0, true) img:setFrameGraphic(0, g, f, 0, 8, 8)",
      "img:setFrameStretching(0, true, f, f, true, f, f)", "img:setFrameOpaqueRect(0, true, f, f, f, f)",
      "img:setFrameSrcCoord(0, f, 0, 8, f, 8, 8, 0, f)", "img:setFrameSrcAnchor(0, f, f)",
      "img:setNormalizedFrameSrcCenter(0, f, f)", "img:setFrameSrcScaleXY(0, f, f)", "img:setFrameSrcZAngle(0, f)",
      "img:setFrameDstQuad(0, f, f, 8, 0, 8, f, 0, 8)", "img:setFrameMaskGraphic(0, g, f, f, f, f)",
      "img:setVisualSequence('v', 0, 0, f, true, true, false) img:startVisualAnim('v')",
      "img:setVisualCurrentFrame('v', 0, 0, f)", "img:checkMask(f, f) img:onHit(f, f)",
      "t:setSize(f, f)", "t:setTextFont(t:getTextFont(), f)", "t:setTextKerning(f)", "t:setTextVertSpacing(f)",
      "t:setTextColor(f, f, f, f)", "t:setTextLightness(f)", "t:setTextOutlineThickness(f)",
      "t:setTextOutlineColor(f, f, f, f)", "t:setTextOutlineLightness(f)",
      "t:setTextVertAlignMode(1) t:setTextFlow(1) t:setTextOutlineThickness(2) t:setSize(f, 40)",
      "s:setSize(f, f)", "s:setValue(f)", "s:setScrollbar(f)", "s:setActiveRect(true, f, 0, f, 20)",
      "s:setBackgroundOffset(1, f, f)", "s:setButtonGraphic(1, g, 0, 0, f, f)",
      "s:setButtonStretching(1, true, f, f, true, f, f) s:setScrollbar(0.5)",
      "s:setBackgroundStretching(1, true, f, f, true, f, f)", "s:setBackgroundLightness(1, f)",
      "m.fParam1 = f m.fParam2 = f", "KMiscTools_flipFloat(f) KMiscTools_flipDouble(f)",
  };
  for (const char *lpszCall : calls) {
    for (const char *lpszValue : kFloats) {
      std::string script = std::string("local f = ") + lpszValue + " " + lpszCall;
      std::string result = runLua(L, script.c_str());
      EXPECT_TRUE(result.rfind("ok", 0) == 0) << script << ": " << result;
      frameAndDraw();
    }
    // Back to numbers that show something, for the next call.
    ASSERT_EQ(runLua(L, "e:setSize(10, 10) e:setScale(1) e:setPosition(0, 0) img:setSize(40, 40) "
                        "img:setFrameGraphic(0, g, 0, 0, 8, 8) t:setSize(200, 100) s:setSize(200, 20)"),
              "ok");
  }
}

// The vertical spacing changes only for a different number: NaN is none.
TEST_F(ScriptValuesTest, NaNLeavesTheTextSpacing) {
  KUIText *lpText = objectOf<KUIText>("t");
  expectCases({
      {"t:setTextVertSpacing(5) t:setTextVertSpacing(0/0) return t:getTextVertSpacing()", "ok: 5"},
      {"t:setTextVertSpacing(-0/0) return t:getTextVertSpacing()", "ok: 5"},
  });
  EXPECT_EQ(lpText->_fTextVertSpacing, 5);
}

// A script reaches a slider's background and thumb through the tree, and the
// thumb's own parts below it; it may change how they look, but neither move
// them away nor have them deleted with another element.
TEST_F(ScriptValuesTest, AWidgetKeepsItsParts) {
  KUISlider *lpSlider = objectOf<KUISlider>("s");
  ASSERT_EQ(runLua(L, "back = s:getFirstChildElement() thumb = back:getNextSiblingElement() label = thumb:getFirstChildElement() "
                      "return swig_type(thumb), thumb:getChildrenCount()"),
            "ok: KUIElement *, 3");
  LogCapture log;
  expectCases({
      {"thumb:setParentElement(nil) KUIElement_cleanupOrphans() return swig_equals(thumb:getParentElement(), s)", "ok: true"},
      {"holder = KUIElement(nil) thumb:setParentElement(holder) back:setParentElement(holder) label:setParentElement(root) "
       "holder = nil collectgarbage() return s:getChildrenCount(), thumb:getChildrenCount()",
       "ok: 2, 3"},
      {"KUIElement(thumb):setName('mine') thumb:setBlend(0.5) return thumb:getChildrenCount()", "ok: 4"},
  });
  EXPECT_EQ(log.count("is a part of"), 4) << log.text();
  EXPECT_EQ(lpSlider->getSliderButton()->getParentElement(), lpSlider);
  EXPECT_EQ(lpSlider->getBackground()->getParentElement(), lpSlider);

  // The slider still drags its thumb, then goes with it.
  ASSERT_EQ(runLua(L, "s:setButtonGraphic(1, g, 0, 0, 8, 8) s:setValue(0) "
                      "ev.type = 3 ev.mouseX = 150 ev.mouseY = 10 ev.buttonIndex = 1 KUIElement_dispatchEvent(ev) "
                      "ev.type = 1 ev.mouseX = 196 KUIElement_dispatchEvent(ev) "
                      "ev.type = 2 KUIElement_dispatchEvent(ev) return s:getValue() > 0"),
            "ok: true");
  frameAndDraw();
  int32_t nBefore = KUIElement::getTotalElementsCount();
  ASSERT_EQ(runLua(L, "s:setParentElement(nil) s, back, thumb, label = nil collectgarbage()"), "ok");
  EXPECT_EQ(KUIElement::getTotalElementsCount(), nBefore - 7) << "the slider, its 2 parts, the thumb's 3 and the script's child";
  frameAndDraw();
}

// A widget made at the deepest level of the tree keeps its parts under it;
// cleaning the orphans up leaves them alone.
TEST_F(ScriptValuesTest, AWidgetAtTheDeepestLevelKeepsItsParts) {
  ASSERT_EQ(runLua(L, "local p = root for k = 2, 1024 - 1 do p = KUIElement(p) end deep = KUISlider(p) "
                      "KUIElement_cleanupOrphans() return swig_equals(deep:getParentElement(), p), deep:getChildrenCount()"),
            "ok: true, 2");
  KUISlider *lpDeep = objectOf<KUISlider>("deep");
  EXPECT_EQ(lpDeep->getSliderButton()->getParentElement(), lpDeep);
  EXPECT_EQ(lpDeep->getBackground()->getParentElement(), lpDeep);
  ASSERT_EQ(runLua(L, "deep:setValue(1)"), "ok");
  frameAndDraw();
  ASSERT_EQ(runLua(L, "deep = nil collectgarbage()"), "ok");
}

}  // namespace

namespace {

// A pointer setter takes the script's object only when it stores it: a write
// refused by the object (an element's links), by a nil record or by the type
// test leaves the object the script's, to be freed when it is collected.
TEST_F(ScriptValuesTest, ARefusedWriteLeavesTheObjectTheScripts) {
  auto owned = [&](const char *lpszGlobal) {
    lua_getglobal(L, lpszGlobal);
    int nOwn = KBindingPayload(L, -1)->own;
    lua_pop(L, 1);
    return nOwn;
  };
  LogCapture log;
  expectCases({
      {"a = KObjectListable() e._lpNext = a", "ok"},
      {"b = KObjectHashable() e._lpHashNext = b", "ok"},
      {"c = KUIElement(nil) getmetatable(m)['.set'].lpElement(nil, c)", "ok"},
      {"d = KObjectListable() m.lpElement = d", "Error in KUIMessage_lpElement_set (arg 2), expected 'KUIElement *' got 'KObjectListable *'"},
      {"x = KUIElement(nil) m.lpElement = x return swig_equals(m.lpElement, x)", "ok: true"},
  });
  EXPECT_EQ(log.count("is not written"), 2);
  EXPECT_EQ(owned("a"), 1);
  EXPECT_EQ(owned("b"), 1);
  EXPECT_EQ(owned("c"), 1);
  EXPECT_EQ(owned("d"), 1);
  EXPECT_EQ(owned("x"), 0) << "a stored element is the record's";
  KUIElement *lpStored = objectOf<KUIElement>("x");
  ASSERT_EQ(runLua(L, "a, b, c, d, x = nil m.lpElement = nil collectgarbage()"), "ok");
  delete lpStored;
}

}  // namespace

namespace {

// The game window a script asks the engine for is the live one, or none once
// it is destroyed.
TEST_F(ScriptValuesTest, TheGameWindowIsForgottenWithIt) {
  KWindow *lpMade = KQEL::createKWindow(K_DIRECTX9, false, false);
  ASSERT_NE(lpMade, nullptr);
  EXPECT_EQ(runLua(L, "return swig_type(KQEL_getGameWindow())"), "ok: KWindow *");
  delete lpMade;
  EXPECT_EQ(runLua(L, "return KQEL_getGameWindow()"), "ok: nil");
}

}  // namespace
