// The slider and text element classes through scripts: exact results and
// messages, the type tests that check the real class, and a font handed from
// one text element to another outliving the first.
#include <string.h>

#include <string>

#include "bindings/KBindingClasses.h"
#include "core/KMiscTools.h"
#include "lua.h"
#include "resource/KResource.h"
#include "tests/bindings/bindings_test_support.h"
#include "tests/support/test_files.h"
#include "tests/ui/test_game.h"
#include "text/KTextFace.h"
#include "ui/KUIButton.h"
#include "ui/KUIImage.h"
#include "ui/KUISlider.h"
#include "ui/KUIText.h"

namespace {

// Drives the slider and text classes from Lua and checks the outcome twice: by the text a snippet
// returns, and by reading the fields of the C++ object behind a global. SetUp puts the root
// element into the global root, under which most elements are made; TearDown drops it and collects
// before the base fixture ends. Elements made with root stay in the tree, so tests that need one
// to die call setParentElement(nil) before they clear the global and collect. TextFontTest adds a
// game with a font cache and counts the fonts in it, which shows when elements and scripts let go
// of one.
class WidgetClassesTest : public BindingTest {
protected:
  // The base comes first because it provides the state L that the snippet runs in.
  void SetUp() override {
    BindingTest::SetUp();
    ASSERT_EQ(runLua(L, "root = KUIElement_getRootElement()"), "ok");
  }
  void TearDown() override {
    ASSERT_EQ(runLua(L, "root = nil collectgarbage()"), "ok");
    BindingTest::TearDown();
  }
  // The four floats of a rectangle a global holds.
  std::string rectangle(const char *lpszGlobal) {
    // Reads the C++ rectangle itself, not a copy made by Lua. The casts drop the fraction, so
    // 199.9 would show as 199 and the text checks whole units only.
    const KRectangle &rc = *objectOf<KRectangle>(lpszGlobal);
    return std::to_string((int)rc.x1) + " " + std::to_string((int)rc.y1) + " " + std::to_string((int)rc.x2) + " " +
           std::to_string((int)rc.y2);
  }
};

// The rows have no stored length: the table ends with a row of kind kRowEnd, which is not counted.
// A table without that row would be read past its end.
size_t methodCount(const swig_lua_class &cls) {
  size_t n = 0;
  for (const KBindingRow *lpRow = cls.methods; lpRow->nKind != kRowEnd; lpRow++) n++;
  return n;
}

TEST_F(WidgetClassesTest, TypeTestsGiveTheElementOnlyOfItsRealClass) {
  // Fixed row counts catch a method lost from a table or added without a test. They have to be
  // changed along with the tables.
  EXPECT_EQ(methodCount(g_classKUISlider), 23u);
  EXPECT_EQ(methodCount(g_classKUIText), 29u);
  // KTest_asElement hands the object back typed as its base, so the isSlider, isText and isImage
  // calls have to find the real class from the object. They return a pointer of the narrower type,
  // or nil for another class and for nil itself. The globals s, t and i made in the first cases
  // are used by later ones. In the template case the source is a plain element with misleading
  // tags: width 30, height 40 and blend 0.5 are copied, and nothing beyond an element's own fields
  // may be read from it.
  expectCases({
      {"s = KUISlider(root) local e = KTest_asElement(s) return swig_type(KUISlider_isSlider(e)), KUISlider_isSlider(e):getValue()",
       "ok: KUISlider *, 0"},
      {"t = KUIText(root) local e = KTest_asElement(t) return swig_type(KUIText_isText(e)), KUIText_isText(e):getTextFlow()",
       "ok: KUIText *, 0"},
      {"i = KUIImage(root) return swig_type(KUIImage_isImage(KTest_asElement(i)))", "ok: KUIImage *"},
      {"local e = KUIElement(root) return KUISlider_isSlider(e), KUIText_isText(e), KUIImage_isImage(e)", "ok: nil, nil, nil"},
      {"return KUISlider_isSlider(i), KUIText_isText(i), KUIImage_isImage(t), KUISlider_isSlider(nil), KUIText_isText(nil), "
       "KUIImage_isImage(nil)",
       "ok: nil, nil, nil, nil, nil, nil"},
      // A script can tag any element; the tag alone converts nothing.
      {"local e = KUIElement(root) e:addClass('KUIImage') e:addClass('KUIText') e:addClass('KUISlider') "
       "return e:isOfClass('KUIImage'), KUIImage_isImage(e), KUIText_isText(e), KUISlider_isSlider(e)",
       "ok: true, nil, nil, nil"},
      // Nor does it make a template of another class read as an image or a text.
      {"local e = KUIElement(root) e:addClass('KUIImage') e:addClass('KUIText') e:setSize(30, 40) e:setBlend(0.5) "
       "local copies = {KUIImage(root), KUIText(root), KUISlider(root), KUIElement(root)} "
       "for _, c in ipairs(copies) do c:copyFromTemplate(e) end "
       "debug.getregistry().SWIG.KUIElement['.fn'].copyFromTemplate(copies[1], e) debug.getregistry().SWIG.KUIElement['.fn'].copyFromTemplate(copies[2], e) "
       "return copies[1]:getWidth(), copies[2]:getHeight(), copies[3]:getBlend(), copies[4]:getWidth()",
       "ok: 30, 40, 0.5, 30"},
      {"return KUISlider_isSlider(1)", "Error in KUISlider::isSlider (arg 1), expected 'KUIElement *' got 'number'"},
      {"return KUIText_isText(KHashTable())", "Error in KUIText_isText (arg 1), expected 'KUIElement *' got 'KHashTable *'"},
      // An element held as an element is no slider until converted.
      {"return debug.getregistry().SWIG.KUISlider['.fn'].getValue(KTest_asElement(s))",
       "Error in KUISlider_getValue (arg 1), expected 'KUISlider *' got 'KUIElement *'"},
      {"return swig_type(s:getParentElement()), s:getName()", "ok: KUIElement *, "},
  });
}

TEST_F(WidgetClassesTest, SliderValuesLatchesScrollBarAndTrack) {
  ASSERT_EQ(runLua(L, "s = KUISlider(root) s:setSize(200, 20)"), "ok");
  KUISlider *lpSlider = objectOf<KUISlider>("s");
  // Values are held to 0..1, so 2 is stored as 1. hasValueChanged is a latch that reading clears:
  // true once after the change, false the second time. Setting 1 again is no change and leaves the
  // latch down.
  expectCases({
      {"return s:getValue(), s:hasValueChanged(), s:isFirstDown()", "ok: 0, false, false"},
      {"s:setValue(2) return s:getValue(), s:hasValueChanged(), s:hasValueChanged()", "ok: 1, true, false"},
      {"s:setValue(1) return s:hasValueChanged()", "ok: false"},
      {"s:setScrollbar(-1)", "ok"},
  });
  // The scrollbar fraction is held to 0..1 as well: -1 gives 0, and 3 gives 1 below.
  EXPECT_EQ(lpSlider->_fScrollbar, 0);
  ASSERT_EQ(runLua(L, "s:setScrollbar(3)"), "ok");
  EXPECT_EQ(lpSlider->_fScrollbar, 1);

  // States outside 0..4 change nothing.
  KUIButtonLook before[K_UIELEMENT_STATES];
  // The looks and flags are saved as raw bytes, so a write to any field of any state shows up in
  // the comparison. Of the states tried, 5 is the first past the end, -1 lies before the start,
  // and 40000 does not fit a signed 16-bit number.
  memcpy(before, lpSlider->_lpButton->_looks, sizeof(before));
  bool bStretchX[K_UIELEMENT_STATES];
  memcpy(bStretchX, lpSlider->_bButtonStretchX, sizeof(bStretchX));
  ASSERT_EQ(runLua(L, "for _, state in ipairs({5, -1, 40000}) do s:setButtonColor(state, 0, 0, 0, 0) "
                      "s:setButtonLightness(state, 0) s:setButtonStretching(state, true, 1, 2, true, 1, 2) end"),
            "ok");
  EXPECT_EQ(memcmp(before, lpSlider->_lpButton->_looks, sizeof(before)), 0);
  EXPECT_EQ(memcmp(bStretchX, lpSlider->_bButtonStretchX, sizeof(bStretchX)), 0);
  // A valid state does change its flag, which shows that the comparison above held because the
  // states were refused and not because the setter does nothing.
  ASSERT_EQ(runLua(L, "s:setButtonStretching(2, true, 1, 2, false, 0, 0)"), "ok");
  EXPECT_TRUE(lpSlider->_bButtonStretchX[2]);

  // With no active rectangle set, the drawn area is the whole element, 200 by 20.
  ASSERT_EQ(runLua(L, "rc = s:getRcDraw()"), "ok");
  EXPECT_EQ(rectangle("rc"), "0 0 200 20");
  // The active rectangle is cut to the element: x from -5 to 250 becomes 0 to 200, while y from 2
  // to 18 already lies inside 0 to 20 and stays.
  ASSERT_EQ(runLua(L, "s:setActiveRect(true, -5, 2, 250, 18) rc = s:getRcDraw()"), "ok");
  EXPECT_EQ(rectangle("rc"), "0 2 200 18");
  // The type is stored as given, with no range check: 7 is kept. The binding checks the kind of
  // the argument alone, so a boolean is refused.
  ASSERT_EQ(runLua(L, "s:setSliderType(1) s:setSliderType(7)"), "ok");
  EXPECT_EQ(lpSlider->_nSliderType, 7);
  EXPECT_EQ(runLua(L, "s:setSliderType(true)"), "Error in setSliderType (arg 2), expected 'KUISliderType' got 'boolean'");
  EXPECT_EQ(runLua(L, "s:setBackgroundLightness('x', 1)"),
            "Error in setBackgroundLightness (arg 2), expected 'KUIElementState' got 'string'");
}

TEST_F(WidgetClassesTest, TheThumbIsAButtonScriptsCanOnlyHold) {
  // KUIButton has no class in the module, so its wrapper has no metatable and no methods, and it
  // does not convert to KUIElement even when the method is fetched by hand. A script can compare
  // it, pass it on and store it as user data, which takes a pointer of any type. Two calls give
  // two wrappers of the same button.
  expectCases({
      {"s = KUISlider(root) a, b = s:getSliderButton(), s:getSliderButton() "
       "return swig_type(a), rawequal(a, b), swig_equals(a, b), s:getButtonWidth(), s:getButtonHeight()",
       "ok: KUIButton *, false, true, 0, 0"},
      {"return a:getName()", "[string \"return a:getName()\"]:1: attempt to index global 'a' (a userdata value)"},
      {"return debug.getregistry().SWIG.KUIElement['.fn'].getName(a)",
       "Error in KUIElement_getName (arg 1), expected 'KUIElement *' got 'KUIButton *'"},
      {"local e = KUIElement(root) e:setUserData(a) return swig_equals(e:getUserData(), a)", "ok: true"},
  });
  // The thumb dies with its slider, and its wrappers are cleared.
  ASSERT_EQ(runLua(L, "s:setParentElement(nil) s = nil collectgarbage()"), "ok");
  EXPECT_EQ(runLua(L, "return swig_type(a)"), "ok: userdata (unknown type)");
  ASSERT_EQ(runLua(L, "a, b = nil"), "ok");
}

TEST_F(WidgetClassesTest, TextConstructorsAndSettings) {
  const char *const kNewText =
      "Wrong arguments for overloaded function 'new_KUIText'\n  Possible C/C++ prototypes are:\n"
      "    KUIText(KUIElement *)\n"
      "    KUIText(KUIElement *,float,float,char const *,char const *,char const *,long,KUITextFlowMode,KUIVertAlignMode)\n"
      "    KUIText(KUIElement *,float,float,char const *,char const *,char const *,long,KUITextFlowMode)\n"
      "    KUIText(KUIElement *,float,float,char const *,char const *,char const *,long)\n";
  // The constructor takes 1, 7, 8 or 9 arguments. Tried here are 0, 2, 6 and 10, and then 7 with a
  // boolean where the font height belongs. All of them end in the same list of prototypes.
  for (const char *lpszCall : {"KUIText()", "KUIText(root, 1)", "KUIText(root, 1, 2, 'a', 'b', 'c')",
                               "KUIText(root, 1, 2, 'a', 'b', 'c', 9, 1, 2, 3)", "KUIText(root, 1, 2, 'a', 'b', 'c', true)"})
    EXPECT_EQ(runLua(L, (std::string("return ") + lpszCall).c_str()), kNewText) << lpszCall;
  ASSERT_EQ(runLua(L, "t = KUIText(root, 3, 4, 'label', 'hi', nil, 12)"), "ok");
  KUIText *lpText = objectOf<KUIText>("t");
  // The flow and alignment left out of a shorter constructor are 0. A text never set reads as nil,
  // but setText(nil) leaves an empty string. For the float & parameters a script passes a float
  // array of a KUIImageFrame. The kinds of all arguments are checked before any is converted: with
  // an element as argument 4 and a number as 5, the error names 5.
  expectCases({
      {"return t:getTextFlow(), t:getTextVertAlignMode(), t:getPositionX(), t:getName()", "ok: 0, 0, 3, label"},
      {"local t8 = KUIText(root, 0, 0, nil, nil, nil, 12, 2) return t8:getTextFlow(), t8:getTextVertAlignMode()", "ok: 2, 0"},
      {"local t9 = KUIText(root, 0, 0, nil, nil, nil, 12, 3, 2) return t9:getTextFlow(), t9:getTextVertAlignMode()", "ok: 3, 2"},
      {"local n = KUIText(root) return n:getText(), n:getTextFontHeight(), n:getTextFont(), n:getTextVertSpacing()",
       "ok: nil, 0, nil, 2"},
      {"local n = KUIText(root) n:setText('') local a = n:getText() n:setText(nil) return a, n:getText()", "ok: , "},
      {"t:setTextLightness(1.5) t:setTextOutlineLightness(-2) t:setTextColor(2, -1, 0.5, 3) "
       "t:setTextOutlineColor(-1, 2, 0, 9) t:setTextOutlineThickness(-3)", "ok"},
      // Without a font every measure is empty.
      {"return t:getTextWidth(nil), t:getTextHeight(nil), t:getTextWidth('abc'), t:getCurrentTextWidth()", "ok: 0, 0, 0, 0"},
      {"local r = KUIImageFrame() return t:getCharacterPosInText(nil, 0, r.fXStretch, r.fXStretch, r.fYStretch, r.fYStretch)",
       "ok: false"},
      {"return t:getCharacterPosInText('a', 0, nil, nil, nil, nil)",
       "Error in getCharacterPosInText (arg 4), expected 'float &' got 'nil'"},
      {"return t:getCharacterPosInText('a', 0, KUIElement(root), 1, 1, 1)",
       "Error in getCharacterPosInText (arg 5), expected 'float &' got 'number'"},
      {"return t:getCurrentTextWidthArray(2, KUIElement(root))",
       "Error in KUIText_getCurrentTextWidthArray (arg 3), expected 'float *' got 'KUIElement *'"},
      {"return t:getTextHeight('a', 1)",
       "Wrong arguments for overloaded function 'KUIText_getTextHeight'\n  Possible C/C++ prototypes are:\n"
       "    getTextHeight(KUIText *,char const *,bool)\n    getTextHeight(KUIText *,char const *)\n"},
      {"return t:getCurrentTextHeight(1)",
       "Wrong arguments for overloaded function 'KUIText_getCurrentTextHeight'\n  Possible C/C++ prototypes are:\n"
       "    getCurrentTextHeight(KUIText *,bool)\n    getCurrentTextHeight(KUIText *)\n"},
      {"return t:setTextFont(1)",
       "Wrong arguments for overloaded function 'KUIText_setTextFont'\n  Possible C/C++ prototypes are:\n"
       "    setTextFont(KUIText *,KTextFace *,float)\n    setTextFont(KUIText *,KTextFace *)\n"},
      {"return t:setTextFlow('x')", "Error in setTextFlow (arg 2), expected 'KUITextFlowMode' got 'string'"},
      {"return t:setTextVertAlignMode({})", "Error in setTextVertAlignMode (arg 2), expected 'KUIVertAlignMode' got 'table'"},
      // The recording renderer has no text shader.
      {"return t:enableTextShader(false), t:enableTextShader(true), t:enableTextShader(false)", "ok: true, false, true"},
      {"t:copyFromTemplate(nil)", "Error in copyFromTemplate (arg 2), expected 'KUIElement *' got 'nil'"},
  });
  // Lightness is held to 0..1, so 1.5 became 1 and -2 became 0. Colours and the outline thickness
  // are stored as given, even when negative or above 1.
  EXPECT_EQ(lpText->_fTextLightness, 1);
  EXPECT_EQ(lpText->_fOutlineLightness, 0);
  EXPECT_EQ(std::vector<float>(lpText->_fTextColor, lpText->_fTextColor + 4), (std::vector<float>{2, -1, 0.5f, 3}));
  EXPECT_EQ(std::vector<float>(lpText->_fOutlineColor, lpText->_fOutlineColor + 4), (std::vector<float>{-1, 2, 0, 9}));
  EXPECT_EQ(lpText->_fOutlineThickness, -3);
  // Switching the shader on failed and returned false, and a failed attempt must leave the flag
  // off.
  EXPECT_FALSE(lpText->_bTextShader);
}

// Text elements on DejaVu Sans from the game's font cache.
class TextFontTest : public WidgetClassesTest {
protected:
  void SetUp() override {
    WidgetClassesTest::SetUp();
    KMiscTools::initMiscTools();
    KResource::createDirectArchive();
    // Copies the font into the work folder, where the scripts open it as 'Sans.ttf'. The tests
    // need DejaVu Sans installed at this system path.
    ASSERT_TRUE(writeFile(workFile("Sans.ttf"), readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")));
    lpGame = new TestGame();
  }
  // The order matters: the script side goes first, so that the text elements and the fonts held by
  // scripts are released while the game and its cache still exist. A count above 0 after that
  // means a reference was not given back. The game is deleted last.
  void TearDown() override {
    KTextFace::releaseTextBatch();
    WidgetClassesTest::TearDown();
    EXPECT_EQ(lpGame->getFonts()->getCount(), 0) << "every text element gave its font back";
    lpGame->getFonts()->clear();
    delete lpGame;
  }
  TestGame *lpGame = nullptr;
};

// A font handed from one text element to another stays alive while the
// second shows it, after the first is gone.
TEST_F(TextFontTest, AHandedFontOutlivesItsFirstHolder) {
  // The element a has no parent, so clearing the global and collecting deletes it at once. The
  // width w measured before that must come out the same afterwards, which it could not if the font
  // had gone with a. The last case gives a height of its own, and 24 is reported back.
  expectCases({
      {"a = KUIText(nil, 0, 0, 'a', 'hi', 'Sans.ttf', 20) b = KUIText(root) b:setSize(400, 100) "
       "b:setTextFont(a:getTextFont()) b:setText('abc') return b:getTextFontHeight() > 0, swig_equals(b:getTextFont(), a:getTextFont())",
       "ok: true, true"},
      {"w = b:getCurrentTextWidth() a = nil collectgarbage() return w > 0, b:getCurrentTextWidth() == w, b:getTextFontHeight() > 0",
       "ok: true, true, true"},
      {"b:setTextFont(b:getTextFont(), 24) return b:getTextFontHeight()", "ok: 24"},
  });
  // One cached font, although a asked for height 20 and b now shows it at 24.
  EXPECT_EQ(lpGame->getFonts()->getCount(), 1);
  // Changing the font gives the cached one back.
  ASSERT_EQ(runLua(L, "b:setTextFont(nil) return b:getTextFontHeight(), b:getCurrentTextWidth()"), "ok: 0, 0");
  // The fonts the script took with getTextFont hold it until they are collected.
  ASSERT_EQ(runLua(L, "collectgarbage()"), "ok");
  // The count falls to 0 only after both steps: b let go of the font, and the wrappers that
  // getTextFont returned were collected. With either left out the font would still be held.
  EXPECT_EQ(lpGame->getFonts()->getCount(), 0);
  ASSERT_EQ(runLua(L, "b:setParentElement(nil) b = nil collectgarbage()"), "ok");
}

// A font a script took stays alive while the script holds it, after the last
// text element that showed it is gone.
TEST_F(TextFontTest, AFontTakenByAScriptOutlivesItsLastTextElement) {
  // Between the collection and setTextFont no text element shows the font; the global f alone
  // keeps it alive. If wrappers did not count as holders, u would be given a freed font.
  ASSERT_EQ(runLua(L, "t = KUIText(nil, 0, 0, 't', 'x', 'Sans.ttf', 20) f = t:getTextFont() t = nil collectgarbage() "
                      "u = KUIText(root) u:setSize(400, 100) u:setTextFont(f) u:setText('abc') "
                      "return u:getTextFontHeight() > 0, u:getCurrentTextWidth() > 0"),
            "ok: true, true");
  EXPECT_EQ(lpGame->getFonts()->getCount(), 1);
  // Both holders go here: u leaves the tree and is collected, and f is set to nil by the same
  // assignment.
  ASSERT_EQ(runLua(L, "u:setParentElement(nil) u, f = nil collectgarbage()"), "ok");
  EXPECT_EQ(lpGame->getFonts()->getCount(), 0);
}

TEST_F(TextFontTest, MeasuresWriteNoFurtherThanTheirArray) {
  ASSERT_EQ(runLua(L, "t = KUIText(root, 0, 0, 't', 'x', 'Sans.ttf', 20) t:setSize(400, 300) t:setText('ab\\ncd\\nef\\ngh') "
                      "r = KUIImageFrame()"),
            "ok");
  // The width calls return the number of lines in the text, not the number of widths written: 4
  // with room for 0, and 2 with no array at all. fXStretch has two floats, so with four lines and
  // a stated size of 4 the call still returns 4 but may write no more than two.
  expectCases({
      {"return t:getCurrentTextWidthArray(0, r.fXStretch), t:getTextWidthArray('a\\nb', 5, nil)", "ok: 4, 2"},
      {"return t:getTextHeight('ab'), t:getTextHeight('ab', false), t:getCurrentTextHeight() == t:getCurrentTextHeight(false)",
       "ok: 23, 23, true"},
      {"return t:getTextFontHeight(), t:getTextWidthArray('a\\nb\\nc\\nd', 4, r.fXStretch)", "ok: 23, 4"},
      {"return t:getCharacterPosInCurrentText(3, r.fYStretch, r.fYStretch, r.fYStretch, r.fYStretch)", "ok: true"},
  });
  // Reads the record that served as the target array. Both floats of fXStretch were filled, and a
  // third width would have run over into the record's other fields, which the flag check watches
  // for.
  KUIImageFrame *lpRecord = objectOf<KUIImageFrame>("r");
  EXPECT_GT(lpRecord->fXStretch[0], 0);
  EXPECT_GT(lpRecord->fXStretch[1], 0);
  EXPECT_FALSE(lpRecord->bEnableYStretching) << "two floats known, two written";
  EXPECT_GT(lpRecord->fYStretch[0], 0);
}

}  // namespace
