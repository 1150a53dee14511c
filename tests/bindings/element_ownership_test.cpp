// Who deletes an element a script made: collection while the element is in
// no tree, the tree once the element is placed in it, and never both. Each
// case counts the live elements around a full collection; under the address
// sanitizer a second delete would stop the program.
#include <stdlib.h>

#include <string>
#include <thread>

#include "bindings/KBindingTypes.h"
#include "lauxlib.h"
#include "lua.h"
#include "tests/bindings/bindings_test_support.h"
#include "ui/KUIElement.h"

namespace {

class ElementOwnershipTest : public BindingTest {
protected:
  // Live elements after the chunk and a full collection, less those before.
  int changeOfCount(lua_State *lpState, const char *lpszChunk) {
    int nBefore = liveCount(lpState);
    EXPECT_EQ(runLua(lpState, lpszChunk), "ok") << lpszChunk;
    EXPECT_EQ(runLua(lpState, "collectgarbage('collect') collectgarbage('collect')"), "ok");
    return liveCount(lpState) - nBefore;
  }
  // As the script sees it.
  static int liveCount(lua_State *lpState) {
    std::string count = runLua(lpState, "return KUIElement_getTotalElementsCount()");
    EXPECT_EQ(count.compare(0, 4, "ok: "), 0) << count;
    return atoi(count.c_str() + 4);
  }
  int changeOfCount(const char *lpszChunk) { return changeOfCount(L, lpszChunk); }
};

TEST_F(ElementOwnershipTest, CollectionDeletesOnlyElementsInNoTree) {
  EXPECT_EQ(changeOfCount("KUIElement(nil)"), 0);
  EXPECT_EQ(changeOfCount("kept = KUIElement(nil)"), 1);
  EXPECT_EQ(changeOfCount("kept = nil"), -1);
  // Placed under the root or under an element of the tree, the tree owns it.
  EXPECT_EQ(changeOfCount("KUIElement(KUIElement_getRootElement())"), 1);
  EXPECT_EQ(changeOfCount("local e = KUIElement(nil) e:setParentElement(KUIElement_getRootElement())"), 1);
  EXPECT_EQ(changeOfCount("local p = KUIElement(KUIElement_getRootElement()) KUIElement(p)"), 2);
  // Back in no tree while its wrapper lives, it is the script's again.
  EXPECT_EQ(changeOfCount("local e = KUIElement(KUIElement_getRootElement()) e:setParentElement(nil)"), 0);
  // A child of an element in no tree goes with its parent.
  EXPECT_EQ(changeOfCount("local p = KUIElement(nil) local c = KUIImage(p)"), 0);
}

TEST_F(ElementOwnershipTest, NoElementIsDeletedTwice) {
  // An owned child deleted with its owned parent, and collected later.
  EXPECT_EQ(changeOfCount("parent = KUIElement(nil) child = KUIElement(parent) parent = nil"), 0);
  EXPECT_EQ(runLua(L, "return swig_type(child)"), "ok: userdata (unknown type)");
  EXPECT_EQ(changeOfCount("child = nil"), 0);
  EXPECT_EQ(changeOfCount("parent = KUIElement(nil) child = KUIElement(parent) parent, child = nil"), 0);

  // A script holding a child whose owned parent was collected: the wrapper
  // is refused and changes nothing.
  EXPECT_EQ(changeOfCount("local p = KUIElement(nil) held = KUIElement(p) held:setName('held')"), 0);
  expectCases({
      {"held:setParentElement(KUIElement_getRootElement())",
       "Error in KUIElement_setParentElement (arg 1), expected 'KUIElement *' got 'userdata (unknown type)'"},
      {"KUIElement_getRootElement():setParentElement(held)",
       "Error in KUIElement_setParentElement (arg 2), expected 'KUIElement *' got 'userdata (unknown type)'"},
      {"m = KUIMessage() m.lpElement = held", "Error in KUIMessage_lpElement_set (arg 2), expected 'KUIElement *' got 'userdata (unknown type)'"},
      {"return m.lpElement, KUIElement_getElementByName('held')", "ok: nil, nil"},
  });
  EXPECT_EQ(changeOfCount("held, m = nil"), 0);
}

TEST_F(ElementOwnershipTest, AWrapperOfAnElementItsTreeDeletedIsRefused) {
  EXPECT_EQ(changeOfCount("inTree = KUIElement(KUIElement_getRootElement()) orphan = KUIElement(nil)"), 2);
  KUIElement::cleanup();
  EXPECT_EQ(KUIElement::getTotalElementsCount(), 0);
  KUIElement::initialize(window);
  expectCases({
      {"inTree:setParentElement(nil)", "Error in KUIElement_setParentElement (arg 1), expected 'KUIElement *' got 'userdata (unknown type)'"},
      {"local m = KUIMessage() local ok = pcall(function() m.lpElement = orphan end) return ok, m.lpElement", "ok: false, nil"},
  });
  int32_t nLive = KUIElement::getTotalElementsCount();
  EXPECT_EQ(changeOfCount("inTree, orphan = nil"), 0);
  EXPECT_EQ(KUIElement::getTotalElementsCount(), nLive);
}

TEST_F(ElementOwnershipTest, AScenesStateClosedBeforeOrAfterItsTree) {
  // Closed first: the state's elements in no tree go with it, the tree keeps its own.
  int32_t nBefore = KUIElement::getTotalElementsCount();
  lua_State *lpScene = openTestState();
  ASSERT_EQ(runLua(lpScene, "a = KUIElement(KUIElement_getRootElement()) b = KUIElement(a) c = KUIElement(nil) d = KUIImage(c)"),
            "ok");
  EXPECT_EQ(KUIElement::getTotalElementsCount(), nBefore + 4);
  lua_close(lpScene);
  EXPECT_EQ(KUIElement::getTotalElementsCount(), nBefore + 2);

  // Closed after the tree went: nothing is deleted again.
  lpScene = openTestState();
  ASSERT_EQ(runLua(lpScene, "a = KUIElement(KUIElement_getRootElement()) c = KUIElement(nil) d = KUIImage(c)"), "ok");
  KUIElement::cleanup();
  EXPECT_EQ(KUIElement::getTotalElementsCount(), 0);
  lua_close(lpScene);
  EXPECT_EQ(KUIElement::getTotalElementsCount(), 0);
  KUIElement::initialize(window);
}

// Scripts and bindings belong to the main thread: a loader thread that
// reached one would stop the native program at once.
#ifndef _WIN32
TEST_F(ElementOwnershipTest, ALoaderThreadNeverReachesABinding) {
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  EXPECT_DEATH(
      {
        std::thread loader([this] { runLua(L, "KUIElement(nil)"); });
        loader.join();
      },
      "bindings: called off the main thread");
}
#endif

}  // namespace
