// The element class and the tree's module functions through scripts: exact
// results and messages of the rows, their dispatchers and the values the
// short forms pass, on the recording window, graphic and batch.
#include <string.h>

#include <string>

#include "bindings/KBindingClasses.h"
#include "bindings/KBindingModule.h"
#include "bindings/KBindingTypes.h"
#include "lua.h"
#include "render/KEvent.h"
#include "script/KLuaScript.h"
#include "tests/bindings/bindings_test_support.h"
#include "tests/support/log_capture.h"
#include "ui/KUIElement.h"

namespace {

// Gives the tests below a Lua state with two ready globals: root, the tree's root element, and
// orphans, the container that elements made with a nil parent sit under. Both are wrappers of
// engine objects, so they have to be gone before the base fixture takes the tree down.
class ElementsTest : public BindingTest {
protected:
  void SetUp() override {
    // The base goes first because setGlobal and runLua work on what it prepares.
    BindingTest::SetUp();
    // Scripts get the container from this C++ static, so a test can compare it with what
    // getParentElement returns for an element made with nil.
    setGlobal("orphans", KUIElement::_lpOrphanContainer, kType_p_KUIElement);
    ASSERT_EQ(runLua(L, "root = KUIElement_getRootElement()"), "ok");
  }
  void TearDown() override {
    // Dropping the globals and collecting here makes the wrappers go while the tree still stands.
    // After the base's TearDown a late collection would deal with wrappers of elements that are no
    // longer there.
    ASSERT_EQ(runLua(L, "root, orphans = nil collectgarbage()"), "ok");
    BindingTest::TearDown();
  }
  // A value living in its own userdata, as the by-value results are.
  void setValue(const char *lpszName, const void *lpData, size_t nSize, KBindingTypeIndex nType) {
    // The packed form copies nSize bytes into the userdata, so lpData may be a local of the
    // caller. Nothing here compares nSize with the size of the type, which lets a test make a
    // value that names the right type but is too short for it.
    SWIG_Lua_NewPackedObj(L, lpData, nSize, swig_types[nType]);
    lua_setglobal(L, lpszName);
  }
};

// The class's method table in order: its ends and its size, as scripts list it.
TEST_F(ElementsTest, TheClassHasItsMethodsInTableOrder) {
  // The walk stops at the kRowEnd row, so the table must end with one. The positions checked below
  // pin the order at both ends and at two inner seams (69/70 and 95/96); with 124 names the last
  // index is 123. A method added, removed or moved across these points changes the numbers here.
  std::vector<std::string> names;
  for (const KBindingRow *lpRow = g_classKUIElement.methods; lpRow->nKind != kRowEnd; lpRow++)
    names.push_back(KBindingNamedRow(*lpRow).lpszName);
  ASSERT_EQ(names.size(), 124u);
  EXPECT_EQ(names[0], "copyFromTemplate");
  EXPECT_EQ(names[69], "animateScaleXYTo");
  EXPECT_EQ(names[70], "getZAngle");
  EXPECT_EQ(names[95], "enableCollisions");
  EXPECT_EQ(names[96], "getClippingRect");
  EXPECT_EQ(names[123], "blitElements");
  // Every one reaches scripts, beside the methods of the base classes.
  std::string missing;
  // Looks each name up in the '.fn' table the class keeps in the registry, where a name that was
  // not registered gives nil. The names that fail are gathered into one string, so a single run
  // reports them together instead of stopping at the first.
  for (const std::string &name : names)
    if (runLua(L, ("return type(debug.getregistry().SWIG.KUIElement['.fn']." + name + ")").c_str()) != "ok: function") missing += name + " ";
  EXPECT_EQ(missing, "");
  // The error comes while the return values are still being worked out, so the swig_type of the
  // good element is never seen and the message is the whole result.
  EXPECT_EQ(runLua(L, "return swig_type(KUIElement(nil)), KUIElement({})"),
            "Error in KUIElement (arg 1), expected 'KUIElement *' got 'table'");
  EXPECT_EQ(runLua(L, "return KUIElement()"), "Error in KUIElement expected 1..1 args, got 0");
}

// Wrong arguments fail at different depths, and the wording shows which. A number for a pointer
// fails the first check, with the name written KUIElement::. A userdata such as io.stdout passes
// that check and fails the conversion, with the name written KUIElement_. For pickElement a bad
// count or type matches no overload and lists the prototypes, while nil as the element gets as far
// as the three-argument form, which then names argument 1.
TEST_F(ElementsTest, TheTreesModuleFunctions) {
  LogCapture log;
  // The name cases use an element called 'Panel': getElementByName misses 'panel', the NoCase form
  // finds it, and both return nil for a nil name instead of raising an error.
  expectCases({
      {"return KUIElement_initialize({})", "Error in KUIElement::initialize (arg 1), expected 'KWindow *' got 'table'"},
      {"return KUIElement_moveAll(1)", "Error in KUIElement::moveAll expected 0..0 args, got 1"},
      {"return KUIElement_getBatch(1)", "Error in KUIElement::getBatch expected 0..0 args, got 1"},
      {"return KUIElement_setBatchVertexCount('x')", "Error in KUIElement::setBatchVertexCount (arg 1), expected 'long' got 'string'"},
      {"return KUIElement_dispatchEvent(nil)", "Error in KUIElement::dispatchEvent (arg 1), expected 'KEvent *' got 'nil'"},
      {"return KUIElement_dispatchUserEvent('x', 5)",
       "Error in KUIElement::dispatchUserEvent (arg 2), expected 'void const *' got 'number'"},
      {"return KUIElement_dispatchUserEvent('x', io.stdout)",
       "Error in KUIElement_dispatchUserEvent, expected a void* at argument number 2\n"},
      {"return KUIElement_dispatchUserEvent(nil, nil), KUIElement_dispatchUserEvent('x', root)", "ok: false, false"},
      {"local e = KUIElement(root) e:setName('Panel') e:setIdentifier(77) "
       "return KUIElement_getElementByName('panel'), swig_equals(KUIElement_getElementByNameNoCase('panel'), e), "
       "swig_equals(KUIElement_getElementByName('Panel'), e), swig_equals(KUIElement_getElementByIdentifier(77), e), "
       "KUIElement_getElementByName(nil), KUIElement_getElementByNameNoCase(nil)",
       "ok: nil, true, true, true, nil, nil"},
      {"return KUIElement_pickElement(root, 1, 2)",
       "Wrong arguments for overloaded function 'KUIElement_pickElement'\n  Possible C/C++ prototypes are:\n"
       "    pickElement(KUIElement *,float &,float &,bool)\n    KUIElement::pickElement(KUIElement *,float &,float &)\n"},
      {"return KUIElement_pickElement(root, KTEST_POINTER, KTEST_POINTER, true, 1)",
       "Wrong arguments for overloaded function 'KUIElement_pickElement'\n  Possible C/C++ prototypes are:\n"
       "    pickElement(KUIElement *,float &,float &,bool)\n    KUIElement::pickElement(KUIElement *,float &,float &)\n"},
      {"return KUIElement_pickElement(nil, KTEST_POINTER, KTEST_POINTER)",
       "Error in KUIElement::pickElement (arg 1), expected 'KUIElement *' got 'nil'"},
      {"return swig_type(KUIElement_getKWindow()), swig_type(KUIElement_getBoxGraphic()), swig_type(KUIElement_getBatch()), "
       "KUIElement_getMousedOverElement(), KUIElement_getDownElement(), KUIElement_getFocusedElement(), "
       "KUIElement_getScriptCallerElement()",
       "ok: KWindow *, KGraphic *, KBatch *, nil, nil, nil, nil"},
      {"KUIElement_resetBatchingOpsCount() return KUIElement_getBatchingOpsCount()", "ok: 0"},
      {"KUIElement_setBatchVertexCount(100) KUIElement_setBatchVertexCount(3) KUIElement_setBatchVertexCount(600)", "ok"},
  });
  // The last case sets 100, 3 and 600. The final 600 would be the same had 3 been accepted for a
  // moment, so the log count on the next line is what proves the refusal.
  EXPECT_EQ(KUIElement::getBatchVertexCount(), 600);
  EXPECT_EQ(log.count("setBatchVertexCount(3) refused"), 1);
}

TEST_F(ElementsTest, CountersAndLayersCountAsTheTreeDoes) {
  // Layers arrive truncated toward zero, from numbers and numeric strings alike.
  ASSERT_EQ(runLua(L, "e = KUIElement(root) e:setSize(10, 10) e:setLayer(2) KUIElement_moveAll()"), "ok");
  // Draws four times and reads the drawn count after each pass, so the four numbers stand for
  // layers 2, '2', 2.7 and 1 in that order.
  std::string counts = runLua(L, "local n = {} for _, layer in ipairs({2, '2', 2.7, 1}) do KUIElement_blitAll(layer) "
                                 "n[#n + 1] = KUIElement_getDrawnElementsCount() end return unpack(n)");
  int nTwo = 0, nString = 0, nFraction = 0, nOne = 0;
  // The result has the form "ok: a, b, c, d". Asserting four conversions also catches an error
  // message, which would otherwise leave the zeros in place and let the first two comparisons
  // pass.
  ASSERT_EQ(sscanf(counts.c_str(), "ok: %d, %d, %d, %d", &nTwo, &nString, &nFraction, &nOne), 4) << counts;
  EXPECT_EQ(nString, nTwo);
  EXPECT_EQ(nFraction, nTwo);
  // The element e is on layer 2, so the pass for layer 2 draws one more than the pass for layer 1.
  // Comparing the two keeps the test free of how many other elements the tree draws.
  EXPECT_EQ(nTwo, nOne + 1);
  EXPECT_EQ(runLua(L, "return KUIElement_getTotalElementsCount(), KUIElement_getUpdatedElementsCount() > 0"),
            "ok: " + std::to_string(KUIElement::getTotalElementsCount()) + ", true");
  ASSERT_EQ(runLua(L, "e = nil"), "ok");
}

TEST_F(ElementsTest, ClicksNoElementTookAreReadOnce) {
  // No element is placed at (400, 300) by this test, so the press is left to the tree, which
  // remembers it as a click. Button index 1 is the one reported as left.
  ASSERT_EQ(runLua(L, "local ev = KEvent() ev.type = K_EVENT_MOUSEDOWN ev.buttonIndex = 1 ev.mouseX = 400 ev.mouseY = 300 "
                      "pressed = KUIElement_dispatchEvent(ev)"),
            "ok");
  // The first read returns true and clears the click, so the second read in the same statement
  // returns false. Right and middle stay false because no such press was sent.
  EXPECT_EQ(runLua(L, "return KUIElement_isLeftButtonClicked(), KUIElement_isLeftButtonClicked(), "
                      "KUIElement_isRightButtonClicked(), KUIElement_isMiddleButtonClicked()"),
            "ok: true, false, false, false");
}

// The float arguments are both input and output. The globals wrap the addresses of these C++
// locals, so the binding reads the point from them and writes its result back, and the test can
// check the locals directly.
TEST_F(ElementsTest, PickingAndAbsolutePositionsWriteThroughFloatReferences) {
  float fX = 15, fY = 25, fAbsX = 0, fAbsY = 0;
  setGlobal("x", &fX, kType_p_float);
  setGlobal("y", &fY, kType_p_float);
  setGlobal("ax", &fAbsX, kType_p_float);
  setGlobal("ay", &fAbsY, kType_p_float);
  // The target covers 100..200 across and 200..300 down, so the point (15, 25) misses it. Both the
  // three-argument and the four-argument form are called, and the second result is the one
  // returned.
  expectCases({
      {"e = KUIElement(root) e:setName('target') e:setSize(100, 100) e:setPosition(100, 200) "
       "local found = KUIElement_pickElement(root, x, y) found = KUIElement_pickElement(root, x, y, false) return found",
       "ok: nil"},
  });
  // Changing the locals changes what the globals x and y refer to, with no new wrappers. The point
  // (110, 230) now lies inside the target.
  fX = 110;
  fY = 230;
  EXPECT_EQ(runLua(L, "return KUIElement_pickElement(root, x, y, true):getName()"), "ok: target");
  // On a hit the point comes back relative to the element: 110 - 100 = 10 and 230 - 200 = 30. A
  // caller that needs the original point must keep its own copy.
  EXPECT_FLOAT_EQ(fX, 10);
  EXPECT_FLOAT_EQ(fY, 30);
  EXPECT_EQ(runLua(L, "e:getAbsPosition(5, 6, ax, ay)"), "ok");
  // The opposite direction: the local point (5, 6) of an element at (100, 200) is 105, 206 on the
  // screen.
  EXPECT_FLOAT_EQ(fAbsX, 105);
  EXPECT_FLOAT_EQ(fAbsY, 206);
  expectCases({
      {"e:getAbsPosition(5, 6, nil, ay)", "Error in getAbsPosition (arg 4), expected 'float &' got 'nil'"},
      {"e:getAbsPosition(5, 6, 1, ay)", "Error in getAbsPosition (arg 4), expected 'float &' got 'number'"},
      // A value too small for a float is not written through.
      {"e:getAbsPosition(5, 6, KTest_makeVector(1, 2, 3), ay)",
       "Error in KUIElement_getAbsPosition (arg 4), expected 'float *' got 'KVector3 *'"},
      {"e = nil", "ok"},
  });
}

// Small cases that each build their own elements in locals. They show how loose the conversions
// are: setState takes '3' and cuts 2.9 to 2 but refuses a boolean, and setName takes the number 5
// as text and nil without an error. User data comes back typed 'void *' whatever went in, so
// swig_equals is used to show that it is still the same object.
TEST_F(ElementsTest, TreeNamesStatesAndInput) {
  // The sibling case starts as a, b, c. Moving c to the head gives c, a, b; a after b gives c, b,
  // a; swapping b with c gives b, c, a, which is the joined 'bca' with a at index 2. Moving a to
  // index 0 then gives a, b, c, hence first 'a' and last 'c'.
  expectCases({
      {"return root:getParentElement(), swig_equals(KUIElement(nil):getParentElement(), orphans)", "ok: nil, true"},
      {"local e = KUIElement(nil) return e:getFirstChildElement(), e:getLastChildElement(), e:getChildrenCount(), "
       "e:getNextSiblingElement(), e:getName() == ''",
       "ok: nil, nil, 0, nil, true"},
      {"local p = KUIElement(root) local a, b, c = KUIElement(p), KUIElement(p), KUIElement(p) a:setName('a') b:setName('b') "
       "c:setName('c') c:moveToHead() a:moveAfterSibling(b) b:swapWithSibling(c) "
       "local names = {} local k = p:getFirstChildElement() while k do names[#names + 1] = k:getName() k = k:getNextSiblingElement() end "
       "local idx = a:getSiblingIndex() a:moveToIndex(0) return table.concat(names), idx, p:getFirstChildElement():getName(), "
       "p:getLastChildElement():getName(), p:getChildrenCount(), b:isNamed('b'), b:isNamed('B')",
       "ok: bca, 2, a, c, 3, true, false"},
      {"local e = KUIElement(root) e:setState('3') local a = e:getState() e:setState(2.9) return a, e:getState()", "ok: 3, 2"},
      {"local e = KUIElement(root) e:setState(true)", "Error in setState (arg 2), expected 'KUIElementState' got 'boolean'"},
      {"local e = KUIElement(root) e:setLayer(4) e:enableElementInput(false) e:enableTreeInput(false) "
       "return e:getLayer(), e:isElementInputEnabled(), e:isTreeInputEnabled(), e:getIdentifier()",
       "ok: 4, false, false, 0"},
      {"local e = KUIElement(root) local i = KUIImage(nil) e:setUserData(i) "
       "return swig_type(e:getUserData()), swig_equals(e:getUserData(), i), KUIElement(nil):getUserData()",
       "ok: void *, true, nil"},
      {"local e = KUIElement(root) e:setUserData(5)", "Error in setUserData (arg 2), expected 'void *' got 'number'"},
      {"local e = KUIElement(root) e:setUserData(io.stdout)", "Error in KUIElement_setUserData, expected a void* at argument number 2\n"},
      {"local e = KUIElement(root) e:setMessageCallBack(nil) e:setMessageFunction(nil) return 1", "ok: 1"},
      {"local e = KUIElement(root) e:setMessageCallBack(print)",
       "Error in setMessageCallBack (arg 2), expected 'vaxelUiMessageCallBack' got 'function'"},
      {"local e = KUIElement(root) return e:isNamed(nil)", "Error in isNamed (arg 2), expected 'char const *' got 'nil'"},
      {"local e = KUIElement(root) e:copyFromTemplate(nil)", "Error in copyFromTemplate (arg 2), expected 'KUIElement *' got 'nil'"},
      {"local e = KUIElement(root) return e.getParentElement({})",
       "Error in getParentElement (arg 1), expected 'KUIElement const *' got 'table'"},
      {"local e = KUIElement(root) return e.getChildrenCount({})", "Error in getChildrenCount (arg 1), expected 'KUIElement *' got 'table'"},
      {"local e = KUIElement(root) e:setName(nil) e:setName(5) return e:getName()", "ok: 5"},
      {"local e = KUIElement(root) e:setFocus() return 1", "ok: 1"},
  });
}

// Values are set and read back through the script, and animations are checked by isAnimating,
// which turns true as soon as one is started, with no moveAll between. An easing given as a plain
// number matches no overload, since KCounterFunction has to arrive as a userdata. Two calls of
// getMatrix give objects that are not equal, so each result is a separate object.
TEST_F(ElementsTest, GeometryAndAnimations) {
  // For the element of 40 x 20, a normalized centre of 0.5 gives 20 and a normalized anchor of 1
  // gives 40. Scaling to a maximum dimension of 80 takes the longer side, so 80 / 40 = 2.
  expectCases({
      {"local e = KUIElement(root) e:setPosition('12', 3) e:setPositionOffset(1, 2) e:setSize(40, 20) e:setCenter(4, 5) "
       "e:setAnchor(6, 7) e:setBlend(0.5) e:setVisibility(false) e:setDispatchInputIfInvisible(true) e:setScaleXY(2, 3) "
       "return e:getPositionX(), e:getPositionY(), e:getPositionOffsetX(), e:getPositionOffsetY(), e:getWidth(), e:getHeight(), "
       "e:getCenterX(), e:getCenterY(), e:getAnchorX(), e:getAnchorY(), e:getBlend(), e:getVisibility(), "
       "e:getDispatchInputIfInvisible(), e:getScaleX(), e:getScaleY()",
       "ok: 12, 3, 1, 2, 40, 20, 4, 5, 6, 7, 0.5, false, true, 2, 3"},
      {"local e = KUIElement(root) e:setSize(40, 20) e:setNormalizedCenter(0.5, 0.5) e:setNormalizedAnchor(1, 1) e:setScale(2) "
       "local a = e:getScaleX() e:setScaleToMaxDimension(80) return e:getCenterX(), e:getAnchorX(), a, e:getScaleX()",
       "ok: 20, 40, 2, 2"},
      {"local e = KUIElement(root) local was = e:isAnimating() e:animatePosition(0, 0, 10, 10, 0, 100) return was, e:isAnimating()",
       "ok: false, true"},
      {"local e = KUIElement(root) e:animatePosition(0, 0, 10, 10, 0)",
       "Wrong arguments for overloaded function 'KUIElement_animatePosition'\n  Possible C/C++ prototypes are:\n"
       "    animatePosition(KUIElement *,float,float,float,float,double,double,KCounterFunction)\n"
       "    animatePosition(KUIElement *,float,float,float,float,double,double)\n"},
      {"local e = KUIElement(root) e:animateBlendTo(1, 0, 100, 2)",
       "Wrong arguments for overloaded function 'KUIElement_animateBlendTo'\n  Possible C/C++ prototypes are:\n"
       "    animateBlendTo(KUIElement *,float,double,double,KCounterFunction)\n    animateBlendTo(KUIElement *,float,double,double)\n"},
      {"local e = KUIElement(root) e:animateZAngle(0, 90, 0, 100, 1)",
       "Wrong arguments for overloaded function 'KUIElement_animateZAngle'\n  Possible C/C++ prototypes are:\n"
       "    animateZAngle(KUIElement *,float,float,double,double,KCounterFunction)\n"
       "    animateZAngle(KUIElement *,float,float,double,double)\n"},
      {"local e = KUIElement(root) e:animateZAngle(0, 90, 0, 100) local a = e:isAnimating() local s = KUIElement(root) "
       "s:animateShear(0, 0, 1, 1, 0, 100) local t = KUIElement(root) t:animateShearTo(1, 1, 0, 100) "
       "return a, s:isAnimating(), t:isAnimating(), KUIElement(root):isAnimating()",
       "ok: true, true, true, false"},
      {"local e = KUIElement(root) e:setZAngle(30) e:setShear(0.5, 0.25) return e:getZAngle(), e:getShearX(), e:getShearY()",
       "ok: 30, 0.5, 0.25"},
      {"local e = KUIElement(root) e:setMatrix(nil)", "Error in setMatrix (arg 2), expected 'KMatrix const &' got 'nil'"},
      {"local e = KUIElement(root) e:setMatrix(e)", "Error in KUIElement_setMatrix (arg 2), expected 'KMatrix *' got 'KUIElement *'"},
      {"local e = KUIElement(root) local a, b = e:getMatrix(), e:getMatrix() e:setMatrix(a) "
       "return swig_type(a), swig_equals(a, b), swig_type(e:getAbsMatrix()), swig_type(e:getLocalMatrix()), "
       "swig_type(e:getAbsTreeBoundingRect())",
       "ok: KMatrix *, false, KMatrix *, KMatrix *, KRectangle *"},
      {"local e = KUIElement(root) return e:collidesWithElement(nil), e:getBounds(), e:getTouchMargin()", "ok: false, nil, 10"},
      {"local e = KUIElement(root) e:setTouchMargin(3) e:setButtonIndex(2.9) e:enableCollisions(true) "
       "e:setIgnoreAnimatingForMouseClicks(true) e:setIgnoreReentry(true) return e:getTouchMargin()",
       "ok: 3"},
  });
}

// An easing travels as bytes inside a typed userdata. The dispatcher must look at the size as well
// as the type: a value with the right type name but too few bytes has to be refused, or the read
// would run past its end.
TEST_F(ElementsTest, EasingComesOnlyFromAUserdataThatHoldsIt) {
  KCounterFunction nEaseOut = K_COUNTER_EASEOUT;
  setValue("easeOut", &nEaseOut, sizeof(nEaseOut), kType_p_KCounterFunction);
  // Two bytes under the type name of the easing, to be passed where a whole KCounterFunction is
  // expected.
  int16_t nShort = 2;
  setValue("tooShort", &nShort, sizeof(nShort), kType_p_KCounterFunction);
  ASSERT_EQ(runLua(L, "e = KUIElement(root) e:animateBlend(0, 1, 0, 100, easeOut)"), "ok");
  KUIElement *lpElement = objectOf<KUIElement>("e");
  EXPECT_EQ(lpElement->_counters[K_UIELEMENT_COUNTER_BLEND].nFunction, K_COUNTER_EASEOUT);
  // The first call in this chunk succeeds before the second one raises the error, so its effect
  // remains. That is why the blend counter can be checked for the linear default below even though
  // the chunk as a whole failed.
  EXPECT_EQ(runLua(L, "e:animateBlend(0, 1, 0, 100) e:animateScaleTo(2, 0, 100, tooShort)"),
            "Wrong arguments for overloaded function 'KUIElement_animateScaleTo'\n  Possible C/C++ prototypes are:\n"
            "    animateScaleTo(KUIElement *,float,double,double,KCounterFunction)\n    animateScaleTo(KUIElement *,float,double,double)\n");
  EXPECT_EQ(lpElement->_counters[K_UIELEMENT_COUNTER_BLEND].nFunction, K_COUNTER_LINEAR);
  ASSERT_EQ(runLua(L, "e = nil"), "ok");
}

// getAbsBoundingRect hands out a rectangle of the script's own, while getClippingRect fills the
// one passed in and tells by its result whether the element clips. An element without clipping
// returns false.
TEST_F(ElementsTest, RectanglesAreCopiesAndClippingWritesIntoTheGivenOne) {
  expectCases({
      {"e = KUIElement(root) e:setSize(10, 10) e:setPosition(50, 60) rect = e:getAbsBoundingRect() "
       "other = KUIElement(root) kept = other:getAbsBoundingRect() return other:getClippingRect(kept)",
       "ok: false"},
      {"local e = KUIElement(root) e:getClippingRect(nil)", "Error in getClippingRect (arg 2), expected 'KRectangle &' got 'nil'"},
      {"local e = KUIElement(root) e:getClippingRect(5)", "Error in getClippingRect (arg 2), expected 'KRectangle &' got 'number'"},
  });
  // This pointer leads into the userdata held by the global rect, so the global has to stay set
  // until the last check that reads through it.
  KRectangle *lpRect = objectOf<KRectangle>("rect");
  EXPECT_FLOAT_EQ(lpRect->x1, 50);
  EXPECT_FLOAT_EQ(lpRect->y1, 60);
  // The corners follow from position and size: 50 + 10 = 60 across and 60 + 10 = 70 down.
  EXPECT_FLOAT_EQ(lpRect->x2, 60);
  EXPECT_FLOAT_EQ(lpRect->y2, 70);
  // Moved, the element gives the new place; the copy given before stays.
  ASSERT_EQ(runLua(L, "e:setPosition(0, 0) moved = e:getAbsBoundingRect()"), "ok");
  EXPECT_FLOAT_EQ(objectOf<KRectangle>("moved")->x1, 0);
  EXPECT_FLOAT_EQ(lpRect->x1, 50);
  KRectangle kept = *objectOf<KRectangle>("kept");
  EXPECT_EQ(memcmp(&kept, objectOf<KRectangle>("kept"), sizeof(kept)), 0);
  // No rectangle is given to the clipping here, and the result has x1 and x2 both 0. As rect held
  // 50 and 60 before, the zeros show that the call wrote into it.
  EXPECT_EQ(runLua(L, "e:enableElementSpaceClipping(true) return e:getClippingRect(rect)"), "ok: true");
  EXPECT_FLOAT_EQ(lpRect->x1, 0);
  EXPECT_FLOAT_EQ(lpRect->x2, 0);
  // The four numbers are read as two corners, not as a corner and a size: x2 comes back as 30, not
  // 1 + 30.
  EXPECT_EQ(runLua(L, "e:enableScreenSpaceClipping(true, 1, 2, 30, 40) return e:getClippingRect(rect)"), "ok: true");
  EXPECT_FLOAT_EQ(lpRect->y1, 2);
  EXPECT_FLOAT_EQ(lpRect->x2, 30);
  ASSERT_EQ(runLua(L, "e, other, rect, moved, kept = nil"), "ok");
}

// Checks what the element receives when a script leaves trailing arguments out, by reading its
// fields directly. A default changed in a binding would show here and nowhere in the script's own
// results.
TEST_F(ElementsTest, ShortFormsPassTheirDefaults) {
  ASSERT_EQ(runLua(L, "e = KUIElement(root)"), "ok");
  KUIElement *lpElement = objectOf<KUIElement>("e");
  // Each row adds one argument, so the threshold and the invert flag are seen first as defaults
  // and then as given. 0.5 and 0.25 are exact in binary, which lets the loop compare floats for
  // equality.
  struct Case {
    const char *lpszScript;
    float fThreshold;
    bool bInvert;
  } stencils[] = {{"e:setAsStencilMask(true)", 0.01f, false},
                  {"e:setAsStencilMask(true, 0.5)", 0.5f, false},
                  {"e:setAsStencilMask(true, 0.25, true)", 0.25f, true}};
  for (const Case &one : stencils) {
    ASSERT_EQ(runLua(L, one.lpszScript), "ok");
    EXPECT_TRUE(lpElement->_bStencilMask);
    EXPECT_EQ(lpElement->_fStencilThreshold, one.fThreshold) << one.lpszScript;
    EXPECT_EQ(lpElement->_bStencilInvert, one.bInvert) << one.lpszScript;
  }
  // Components left out are passed as 0, so index 2 holds {1, 0, 0, 0}. The call for index 7 just
  // has to return without an error.
  ASSERT_EQ(runLua(L, "e:setPixelShaderParam(2, 1) e:setPixelShaderParam(1, 1, 2, 3, 4) e:setPixelShaderParam(7, 9)"), "ok");
  EXPECT_EQ(std::vector<float>(lpElement->_fPixelShaderParams[2], lpElement->_fPixelShaderParams[2] + 4),
            (std::vector<float>{1, 0, 0, 0}));
  EXPECT_EQ(std::vector<float>(lpElement->_fPixelShaderParams[1], lpElement->_fPixelShaderParams[1] + 4),
            (std::vector<float>{1, 2, 3, 4}));
  ASSERT_EQ(runLua(L, "e:enableDrawingBounds(true)"), "ok");
  EXPECT_EQ(std::vector<float>(lpElement->_fBoundsColor, lpElement->_fBoundsColor + 4), (std::vector<float>{1, 1, 1, 1}));
  // Red is given as 2 and stored as 1, so a component above the range is cut to 1. Green keeps its
  // 0.5, and the two left out stay at the default of 1.
  ASSERT_EQ(runLua(L, "e:enableDrawingBounds(true, 2, 0.5)"), "ok");
  EXPECT_EQ(std::vector<float>(lpElement->_fBoundsColor, lpElement->_fBoundsColor + 4), (std::vector<float>{1, 0.5f, 1, 1}));
  // Index 0, also the default, is the class added last, and higher indices go back to earlier
  // ones, so 1 is 'Button'. An index past the end or below 0 gives nil. The name of 40 characters
  // is cut to 31, and isOfClass minds the case.
  EXPECT_EQ(runLua(L, "local c = KUIElement(root) c:addClass('Button') c:addClass(string.rep('x', 40)) "
                      "return c:getClassName(), c:getClassName(0) == c:getClassName(), c:getClassName(1), c:getClassName(2), "
                      "c:getClassName(-1), c:isOfClass('Button'), c:isOfClass('button'), KUIElement(root):getClassName()"),
            "ok: " + std::string(31, 'x') + ", true, Button, nil, nil, true, false, nil");
  // The counts in these messages include the element itself, so setPixelShader with one argument
  // reports 2 of 3. In the loop of nine classes the ninth is dropped: the latest is c8 and
  // isOfClass('c9') is false, which puts the limit at eight.
  expectCases({
      {"e:setPixelShader(nil)", "Error in setPixelShader expected 3..3 args, got 2"},
      {"e:setPixelShader(nil, false) return e:getCaughtElement() == nil, swig_equals(e:getCaughtElement(), e)", "ok: false, true"},
      {"e:enableDrawingBounds(true, 1, 1, 1, 1, 1)",
       "Wrong arguments for overloaded function 'KUIElement_enableDrawingBounds'\n  Possible C/C++ prototypes are:\n"
       "    enableDrawingBounds(KUIElement *,bool,float,float,float,float)\n"
       "    enableDrawingBounds(KUIElement *,bool,float,float,float)\n"
       "    enableDrawingBounds(KUIElement *,bool,float,float)\n"
       "    enableDrawingBounds(KUIElement *,bool,float)\n    enableDrawingBounds(KUIElement *,bool)\n"},
      {"e:enableClipping(true) e:enableInputClipping(true) e:enableDrawingSiblingsFirst(true) e:setAsContainer(true) "
       "e:freeze(true) e:applyRotationBeforeScale(true) return e:isContainer(), e:isFrozen()",
       "ok: true, true"},
      {"local c = KUIElement(root) for i = 1, 9 do c:addClass('c' .. i) end return c:getClassName(), c:isOfClass('c9')",
       "ok: c8, false"},
      {"e:addClass(nil)", "Error in addClass (arg 2), expected 'char const *' got 'nil'"},
      {"return e:isOfClass(nil)", "Error in isOfClass (arg 2), expected 'char const *' got 'nil'"},
      {"e:executeScript(nil)", "Error in executeScript (arg 2), expected 'char const *' got 'nil'"},
      {"e:blitElements(0, nil)", "Error in blitElements (arg 3), expected 'KMatrix *' got 'nil'"},
      {"e:blitElements(0, KTest_makeVector(1, 2, 3))", "Error in KUIElement_blitElements (arg 3), expected 'KMatrix *' got 'KVector3 *'"},
      {"e:callScriptVar('f', 0, nil, {}, 0, nil, nil)", "Error in callScriptVar (arg 5), expected 'void *[]' got 'table'"},
      {"e:callScriptVar('f', 0, nil, KHashTable(), 0, nil, nil)",
       "Error in KUIElement_callScriptVar (arg 5), expected 'void **' got 'KHashTable *'"},
      {"e:blitElements(0, e:getAbsMatrix()) e:disableMessages(true) e:disableMessages(false) e = nil", "ok"},
  });
}

// Two scripts with Lua states of their own are attached to one element, and the calls made through
// the element are told apart by counters kept inside each script. The state L drives the calls and
// reads those counters back.
TEST_F(ElementsTest, ScriptsAttachedToElements) {
  KLuaScript *lpFirst = new KLuaScript, *lpSecond = new KLuaScript;
  // whoCalls stores the name of the element on whose behalf the script runs, or 'none' when there
  // is none. The value is kept in a global so that it can be read after the call has ended.
  const char *const kBody =
      "hits, handled = 0, 0 "
      "function whoCalls() local e = engine.KUIElement_getScriptCallerElement() caller = e and e:getName() or 'none' end "
      "function handle() handled = handled + 1 end";
  for (KLuaScript *lpScript : {lpFirst, lpSecond}) {
    // Each script's state needs the bindings opened separately, because the body calls
    // engine.KUIElement_getScriptCallerElement from inside it.
    luaopen_engine(lpScript->getLua());
    ASSERT_TRUE(lpScript->loadString("attached", kBody));
  }
  setGlobal("first", lpFirst, kType_p_KLuaScript);
  setGlobal("second", lpSecond, kType_p_KLuaScript);
  // With false, executeScript runs in the first script alone (hits 1, 0); without it, in both (2,
  // 1). callScript sets caller to 'holder' in both, then the direct first:execute overwrites the
  // first with 'none', as no element is calling. handled goes to 1 in each by callScriptVar, is
  // not raised by the call that announces an argument but passes no array, and reaches 3 in the
  // first script after callScriptInt and callScriptStr.
  expectCases({
      {"e = KUIElement(root) e:setName('holder') local a = e:hasScripts() e:addScript(first) e:addScript(second) "
       "return a, e:hasScripts()",
       "ok: false, true"},
      {"e:executeScript('hits = hits + 1', false) return first:getIntValue('hits'), second:getIntValue('hits')", "ok: 1, 0"},
      {"e:executeScript('hits = hits + 1') return first:getIntValue('hits'), second:getIntValue('hits')", "ok: 2, 1"},
      {"e:callScript('whoCalls') first:execute('whoCalls()') "
       "return first:getStringValue('caller'), second:getStringValue('caller'), KUIElement_getScriptCallerElement()",
       "ok: none, holder, nil"},
      {"return e:callScriptVar('handle', 0, nil, nil, 0, nil, nil), e:callScriptVar('missing', 0, nil, nil, 0, nil, nil), "
       "e:callScriptVar('handle', 1, 'i', nil, 0, nil, nil), first:getIntValue('handled'), second:getIntValue('handled')",
       "ok: true, false, false, 1, 1"},
      {"e:callScriptInt('handle', 3) e:callScriptStr('handle', 'x') e:callScript(nil) return first:getIntValue('handled')", "ok: 3"},
      // Attached twice, removed once: gone.
      {"e:removeScript(second) e:addScript(first) e:removeScript(first) return e:hasScripts()", "ok: false"},
      {"e:addScript(nil) e:removeScript(nil) return e:hasScripts()", "ok: false"},
      {"e = nil", "ok"},
  });
  // The element is still in the tree, but the cases above have detached both scripts from it, so
  // it holds no pointer to them when they are deleted.
  delete lpFirst;
  delete lpSecond;
}

// Follows the current graphic and blend operations as they are switched, together with the counter
// of batching operations. The counter rises when a current state is replaced or ended, not when
// the same state is set again.
TEST_F(ElementsTest, TheBatchedTextureSwitch) {
  // The operations are wrapped as typed values because the binding refuses plain numbers for them,
  // as the case with 5 below shows.
  eVaxelAlphaOp nOne = K_ALPHAOP_ONE, nZero = K_ALPHAOP_ZERO;
  setValue("one", &nOne, sizeof(nOne), kType_p_eVaxelAlphaOp);
  setValue("zero", &nZero, sizeof(nZero), kType_p_eVaxelAlphaOp);
  // Setting nil first leaves no graphic current whatever ran before, and the reset comes after it
  // so that ending an earlier batch is not counted.
  ASSERT_EQ(runLua(L, "box = KUIElement_getBoxGraphic() KUIElement_setBatchedTexture(nil) KUIElement_resetBatchingOpsCount() "
                      "KUIElement_setBatchedTexture(box)"),
            "ok");
  auto currentOps = [] {
    return std::vector<int>(KUIElement::_nBatchedOps, KUIElement::_nBatchedOps + 4);
  };
  EXPECT_EQ(KUIElement::_lpBatchedGraphic, KUIElement::getBoxGraphic());
  EXPECT_EQ(currentOps(), (std::vector<int>{4, 5, 4, 5}));
  EXPECT_FALSE(KUIElement::_bBatchedSaveOps);
  EXPECT_FALSE(KUIElement::_bBatchedSaveColor);
  EXPECT_EQ(KUIElement::getBatchingOpsCount(), 0);  // nothing was current before

  // The graphic is the same but the operations differ, which is enough to count one. The single
  // pair (1, 0) is used for both halves of the four stored values.
  ASSERT_EQ(runLua(L, "KUIElement_setBatchedTexture(box, one, zero, true)"), "ok");
  EXPECT_EQ(currentOps(), (std::vector<int>{1, 0, 1, 0}));
  EXPECT_TRUE(KUIElement::_bBatchedSaveOps);
  EXPECT_EQ(KUIElement::getBatchingOpsCount(), 1);

  // The Ext form takes two separate pairs; with one given, the second keeps the default 4, 5. The
  // counter is reset between two identical calls, so the 0 below shows that the repeat costs
  // nothing.
  ASSERT_EQ(runLua(L, "KUIElement_setBatchedTextureExt(box, one, one) KUIElement_resetBatchingOpsCount() "
                      "KUIElement_setBatchedTextureExt(box, one, one)"),
            "ok");
  EXPECT_EQ(currentOps(), (std::vector<int>{1, 1, 4, 5}));
  EXPECT_EQ(KUIElement::getBatchingOpsCount(), 0);

  // Setting nil while a graphic is current ends that batch and counts one, unlike the first nil
  // followed by a graphic above.
  ASSERT_EQ(runLua(L, "KUIElement_setBatchedTexture(nil)"), "ok");
  EXPECT_EQ(KUIElement::getBatchingOpsCount(), 1);
  EXPECT_EQ(KUIElement::_lpBatchedGraphic, nullptr);
  expectCases({
      {"KUIElement_setBatchedTexture(box, 5)",
       "Wrong arguments for overloaded function 'KUIElement_setBatchedTexture'\n  Possible C/C++ prototypes are:\n"
       "    setBatchedTexture(KGraphic *,eVaxelAlphaOp,eVaxelAlphaOp,bool,bool)\n"
       "    setBatchedTexture(KGraphic *,eVaxelAlphaOp,eVaxelAlphaOp,bool)\n"
       "    setBatchedTexture(KGraphic *,eVaxelAlphaOp,eVaxelAlphaOp)\n"
       "    setBatchedTexture(KGraphic *,eVaxelAlphaOp)\n    KUIElement::setBatchedTexture(KGraphic *)\n"},
      {"KUIElement_setBatchedTextureExt(box, one, one, one, one, true, true, true)",
       "Wrong arguments for overloaded function 'KUIElement_setBatchedTextureExt'\n  Possible C/C++ prototypes are:\n"
       "    setBatchedTextureExt(KGraphic *,eVaxelAlphaOp,eVaxelAlphaOp,eVaxelAlphaOp,eVaxelAlphaOp,bool,bool)\n"
       "    setBatchedTextureExt(KGraphic *,eVaxelAlphaOp,eVaxelAlphaOp,eVaxelAlphaOp,eVaxelAlphaOp,bool)\n"
       "    setBatchedTextureExt(KGraphic *,eVaxelAlphaOp,eVaxelAlphaOp,eVaxelAlphaOp,eVaxelAlphaOp)\n"
       "    setBatchedTextureExt(KGraphic *,eVaxelAlphaOp,eVaxelAlphaOp,eVaxelAlphaOp)\n"
       "    setBatchedTextureExt(KGraphic *,eVaxelAlphaOp,eVaxelAlphaOp)\n"
       "    setBatchedTextureExt(KGraphic *,eVaxelAlphaOp)\n    KUIElement::setBatchedTextureExt(KGraphic *)\n"},
      {"box = nil", "ok"},
  });
}

// Bounds belong to one element at a time. Were two elements to hold the same ones, both would come
// to delete them, so the binding refuses the second holder and logs it instead of raising an
// error.
TEST_F(ElementsTest, BoundsAnotherElementHoldsAreRefused) {
  LogCapture log;
  KUIElement *lpFirst = new KUIElement(KUIElement::getRootElement());
  KUIElement *lpSecond = new KUIElement(KUIElement::getRootElement());
  KUIBounds *lpBounds = new KUIBounds;
  // From here the element answers for the bounds, which is why the test never deletes lpBounds
  // itself.
  lpFirst->setBounds(lpBounds);
  setGlobal("first", lpFirst, kType_p_KUIElement);
  setGlobal("second", lpSecond, kType_p_KUIElement);
  // The second element is refused twice while the first holds b, and giving b again to its own
  // holder is quietly accepted. Clearing with nil and true releases b without deleting it, so the
  // second element can take it. Clearing with a plain nil deletes it, and the wrapper b that the
  // script still has is then refused.
  expectCases({
      {"b = first:getBounds() second:setBounds(b) second:setBounds(b, true) first:setBounds(b) "
       "return swig_equals(first:getBounds(), b), second:getBounds()",
       "ok: true, nil"},
      {"first:setBounds(nil, true) second:setBounds(b) return swig_equals(second:getBounds(), b), first:getBounds()", "ok: true, nil"},
      {"second:setBounds(nil) first:setBounds(b)", "ok"},
      {"second:setBounds(KHashTable())",
       "Wrong arguments for overloaded function 'KUIElement_setBounds'\n  Possible C/C++ prototypes are:\n"
       "    setBounds(KUIElement *,KUIBounds *,bool)\n    setBounds(KUIElement *,KUIBounds *)\n"},
  });
  // Two refusals for the bounds held by the first element, with the flag and without it, and one
  // for the attempt to reuse them after the deletion.
  EXPECT_EQ(log.count("those bounds belong to another element"), 2);
  EXPECT_EQ(log.count("those bounds were deleted"), 1);
  EXPECT_EQ(lpFirst->getBounds(), nullptr);
  EXPECT_EQ(lpSecond->getBounds(), nullptr);
  // The script lets go of its wrappers before the elements behind them are deleted below.
  ASSERT_EQ(runLua(L, "first, second, b = nil"), "ok");
  delete lpFirst;
  delete lpSecond;
}

}  // namespace
