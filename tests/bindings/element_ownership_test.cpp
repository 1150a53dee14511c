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
#include "tests/support/log_capture.h"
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

// What the game holds (its scene containers and sprite elements) a script
// may move about the tree, never free: a move out of the tree is refused,
// and neither the collector nor the clean-ups delete it or what holds it.
TEST_F(ElementOwnershipTest, WhatItsMakerHoldsNoScriptFrees) {
  KUIElement *lpHeld = new KUIElement(KUIElement::getRootElement());
  lpHeld->setName("held");
  lpHeld->holdInTree();
  // Held while waiting with the orphans, as an element made below a parent
  // too deep does.
  KUIElement *lpStranded = new KUIElement(nullptr);
  lpStranded->setName("stranded");
  lpStranded->holdInTree();
  LogCapture log;
  EXPECT_EQ(changeOfCount("held = KUIElement_getElementByName('held') held:setParentElement(nil) KUIElement_cleanupOrphans()"), 0);
  EXPECT_EQ(changeOfCount("local h = KUIElement(nil) held:setParentElement(h)"), 0);
  EXPECT_EQ(changeOfCount("KUIElement_getElementByName('stranded'):setParentElement(KUIElement(nil))"), 0);
  // A holder of the script's own in the tree may take it, not leave with it.
  EXPECT_EQ(changeOfCount("local h = KUIElement(KUIElement_getRootElement()) h:setName('holder') held:setParentElement(h) "
                          "h:setParentElement(nil) KUIElement_cleanupOrphans()"),
            1);
  EXPECT_EQ(lpHeld->getParentElement()->getParentElement(), KUIElement::getRootElement());
  // The collector passes over a script's element holding a held one.
  ASSERT_EQ(runLua(L, "keeper = KUIElement(nil) keeper:setName('keeper') KUIElement(keeper):setName('kept')"), "ok");
  KUIElement::getElementByName("kept")->holdInTree();
  EXPECT_EQ(changeOfCount("keeper = nil"), 0);
  // The whole tree cannot go while anything in it is held.
  int32_t nLive = KUIElement::getTotalElementsCount();
  EXPECT_EQ(runLua(L, "KUIElement_cleanup()"), "ok");
  EXPECT_EQ(KUIElement::getTotalElementsCount(), nLive);
  EXPECT_EQ(log.count("UI: element 'held' is held by its maker and stays in the tree, ignored"), 2);
  EXPECT_EQ(log.count("UI: element 'stranded' is held by its maker and stays in the tree, ignored"), 1);
  EXPECT_EQ(log.count("UI: element 'holder' holds 'held', held by its maker, and stays in the tree, ignored"), 1);
  EXPECT_EQ(log.count("UI: element 'keeper' holds 'kept', held by its maker, and is not deleted"), 1);
  EXPECT_EQ(log.count("UI: element 'stranded' is held by its maker and is not deleted"), 2);
  EXPECT_EQ(log.count("UI: element '' holds 'stranded', held by its maker, and is not deleted"), 1);

  // Let go, they go as any other element.
  for (const char *lpszName : {"held", "stranded", "kept"}) KUIElement::getElementByName(lpszName)->letGo();
  EXPECT_EQ(changeOfCount("held = nil KUIElement_cleanupOrphans()"), -3);
  EXPECT_EQ(KUIElement::getHeldElementsCount(), 0);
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
