/*
 * Checks the element tree through its public calls and a few exposed fields: lookups, sibling
 * order, re-parenting, frame order, deletion, destroy hooks, held elements and the depth limit. An
 * element made with a null parent waits under a separate parent for orphans, provided the tree has
 * been initialized; others hang below the root. Registries, hooks, counts and the root are static
 * state of KUIElement, so tests compare against a starting count, undo what they register, or
 * start and end the tree themselves. Deletion takes effect in the tree at once, but inside a
 * dispatch bracket the memory is released when the outermost bracket closes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/ui/ui_test_support.h"

namespace {

typedef UITree TreeTest;

// Follows the forward sibling links from the first child, so the result is a snapshot that later
// moves do not change. Backward links and the last-child pointer are not covered by it.
std::vector<KUIElement *> childrenOf(KUIElement *lpParent) {
  std::vector<KUIElement *> children;
  for (KUIElement *lpChild = lpParent->getFirstChildElement(); lpChild; lpChild = lpChild->getNextSiblingElement())
    children.push_back(lpChild);
  return children;
}

TEST_F(TreeTest, NamesKeepNinetyNineCharactersAndAreFoundExactlyOrWithoutCase) {
  KUIElement *lpElement = new KUIElement(nullptr);
  // Of 120 characters 99 are kept, and a lookup has to use the shortened name to match.
  std::string longName(120, 'n');
  lpElement->setName(longName.c_str());
  EXPECT_EQ(std::string(lpElement->getName()), longName.substr(0, 99));
  EXPECT_EQ(KUIElement::getElementByName(longName.substr(0, 99).c_str()), lpElement);
  // Setting an unchanged name must leave the element filed under it, not drop it from the lookup.
  lpElement->setName(longName.c_str());  // the same name again
  EXPECT_EQ(KUIElement::getElementByName(longName.substr(0, 99).c_str()), lpElement);

  lpElement->setName("Panel");
  EXPECT_EQ(KUIElement::getElementByName("Panel"), lpElement);
  EXPECT_EQ(KUIElement::getElementByName("panel"), nullptr);
  EXPECT_EQ(KUIElement::getElementByNameNoCase("pANEL"), lpElement);
  // Renaming has to take the element out from under its old name, or stale names would still find
  // it.
  EXPECT_EQ(KUIElement::getElementByName(longName.substr(0, 99).c_str()), nullptr);
  EXPECT_TRUE(lpElement->isNamed("Panel"));
  EXPECT_FALSE(lpElement->isNamed("panel"));
  // A null name takes the element out of the name lookup while it is still alive.
  lpElement->setName(nullptr);
  EXPECT_EQ(KUIElement::getElementByName("Panel"), nullptr);
  delete lpElement;
  EXPECT_EQ(KUIElement::getElementByNameNoCase("panel"), nullptr);
}

TEST_F(TreeTest, IdentifiersShareBucketsByTheirLowSixBits) {
  // 5, 69 and 133 are equal in their low six bits (69 - 64 = 5, 133 - 128 = 5), so all three share
  // a bucket and a lookup must compare the whole identifier.
  KUIElement *lpFive = new KUIElement(nullptr), *lpOther = new KUIElement(nullptr);
  lpFive->setIdentifier(5);
  lpOther->setIdentifier(133);  // bucket 5 as well
  EXPECT_EQ(KUIElement::getElementByIdentifier(5), lpFive);
  // The new identifier falls in the same bucket as the old one. 5 must stop matching all the same,
  // and the bucket's other element must stay reachable.
  lpFive->setIdentifier(69);
  EXPECT_EQ(KUIElement::getElementByIdentifier(5), nullptr);
  EXPECT_EQ(KUIElement::getElementByIdentifier(69), lpFive);
  EXPECT_EQ(KUIElement::getElementByIdentifier(133), lpOther);
  EXPECT_EQ(KUIElement::getElementByIdentifier(0), nullptr);
  // Deleting one member of a shared bucket must leave the other linked.
  delete lpFive;
  EXPECT_EQ(KUIElement::getElementByIdentifier(69), nullptr);
  EXPECT_EQ(KUIElement::getElementByIdentifier(133), lpOther);
}

TEST_F(TreeTest, ClassTagsCountBackFromTheMostRecent) {
  KUIElement *lpElement = new KUIElement(nullptr);
  // An index outside the stored tags gives null, which covers an element with no tags, one past
  // the oldest and a negative index.
  EXPECT_EQ(lpElement->getClassName(0), nullptr);
  for (const char *lpszTag : {"a", "b", "c"}) lpElement->addClass(lpszTag);
  EXPECT_STREQ(lpElement->getClassName(0), "c");
  EXPECT_STREQ(lpElement->getClassName(2), "a");
  EXPECT_EQ(lpElement->getClassName(3), nullptr);
  EXPECT_EQ(lpElement->getClassName(-1), nullptr);
  EXPECT_TRUE(lpElement->isOfClass("b"));
  EXPECT_FALSE(lpElement->isOfClass("B"));
  std::string longTag(40, 't');
  // Three tags plus six make nine, more than are kept, so the count stops at the maximum. The six
  // are identical: index 0 shows that a tag is cut to 31 characters, not which of the six it is.
  for (int i = 0; i < 6; i++) lpElement->addClass(longTag.c_str());
  EXPECT_EQ(lpElement->_nClassCount, K_UIELEMENT_MAXCLASSES);
  EXPECT_EQ(std::string(lpElement->getClassName(0)), longTag.substr(0, 31));
  delete lpElement;
}

TEST_F(TreeTest, SiblingOrderOperations) {
  KUIElement *lpParent = new KUIElement(nullptr);
  KUIElement *e[4];
  // The loop variable is a reference to the array slot, so each new element is stored in e. New
  // children are appended, which gives the order 0 1 2 3.
  for (KUIElement *&lpChild : e) lpChild = new KUIElement(lpParent);
  typedef std::vector<KUIElement *> Order;
  EXPECT_EQ(childrenOf(lpParent), (Order{e[0], e[1], e[2], e[3]}));

  // Neighbours are tried from both sides because their links point at each other, so exchanging
  // links as if the two were apart could make an element its own sibling.
  e[1]->swapWithSibling(e[2]);  // neighbours
  EXPECT_EQ(childrenOf(lpParent), (Order{e[0], e[2], e[1], e[3]}));
  e[1]->swapWithSibling(e[2]);  // neighbours, the other way round
  EXPECT_EQ(childrenOf(lpParent), (Order{e[0], e[1], e[2], e[3]}));
  // The outermost two also involve the parent's first-child and last-child pointers.
  e[0]->swapWithSibling(e[3]);
  EXPECT_EQ(childrenOf(lpParent), (Order{e[3], e[1], e[2], e[0]}));
  e[0]->swapWithSibling(e[3]);

  // The index is the place the element has after the move: e[1] sent to 2 gives 0 2 1 3. Values
  // past the end, such as 99, mean the last place, and negative ones the first.
  struct IndexCase {
    int32_t nIndex;
    Order expected;
  };
  const IndexCase cases[] = {
      {0, {e[1], e[0], e[2], e[3]}},  {2, {e[0], e[2], e[1], e[3]}}, {3, {e[0], e[2], e[3], e[1]}},
      {99, {e[0], e[2], e[3], e[1]}}, {-5, {e[1], e[0], e[2], e[3]}},
  };
  for (const IndexCase &c : cases) {
    SCOPED_TRACE(c.nIndex);
    // Sending each element to the tail in array order restores the start order from whatever the
    // previous case left.
    for (KUIElement *lpChild : e) lpChild->moveToTail();  // back to 0 1 2 3
    e[1]->moveToIndex(c.nIndex);
    EXPECT_EQ(childrenOf(lpParent), c.expected);
    EXPECT_EQ(lpParent->getChildrenCount(), 4);
  }
  e[1]->moveToHead();
  EXPECT_EQ(e[1]->getSiblingIndex(), 0);
  e[1]->moveToTail();
  EXPECT_EQ(e[1]->getSiblingIndex(), 3);
  // The order here is 0 2 3 1, left by the move to the tail, so this takes the last child to the
  // front.
  e[1]->moveBeforeSibling(e[0]);
  EXPECT_EQ(childrenOf(lpParent), (Order{e[1], e[0], e[2], e[3]}));
  e[1]->moveAfterSibling(e[2]);
  EXPECT_EQ(childrenOf(lpParent), (Order{e[0], e[2], e[1], e[3]}));
  KUIElement *lpStranger = new KUIElement(nullptr);
  e[1]->moveBeforeSibling(lpStranger);  // another parent: nothing
  e[1]->swapWithSibling(lpStranger);
  e[1]->moveAfterSibling(nullptr);
  EXPECT_EQ(childrenOf(lpParent), (Order{e[0], e[2], e[1], e[3]}));
  // childrenOf() walks forward from the first child, so the parent's last-child pointer and the
  // end of the chain are checked separately.
  EXPECT_EQ(lpParent->getLastChildElement(), e[3]);
  EXPECT_EQ(e[3]->getNextSiblingElement(), nullptr);
  delete lpStranger;
  delete lpParent;
}

// Two groups under the root, P over a b c and Q over d; each element notes
// its letter when the frame pass reaches it.
struct LetterTree {
  // The hook captures this tree's address, so the elements must be gone, or no more frames run,
  // once the tree goes out of scope.
  HookedElement *add(KUIElement *lpParent, char cLetter) {
    HookedElement *lpElement = new HookedElement(lpParent);
    lpElement->onMove = [this, cLetter](HookedElement *) { visits += cLetter; };
    return lpElement;
  }
  std::string visits;
  // Members are initialized in the order they are declared, so P exists before a, b and c are put
  // under it, and P comes before Q under the root.
  HookedElement *P = add(KUIElement::getRootElement(), 'P'), *a = add(P, 'a'), *b = add(P, 'b'), *c = add(P, 'c');
  HookedElement *Q = add(KUIElement::getRootElement(), 'Q'), *d = add(Q, 'd');
};

// Each case builds a fresh tree, applies its preparation, lets frames pass, makes one change and
// reads the letters of the very next frame. A parent is visited before its children, siblings in
// list order: the unchanged tree reads PabcQd. Freezing P silences its whole group and leaves Qd.
TEST_F(TreeTest, StructureChangesAfterStillFramesReachTheNextFramesOrder) {
  struct OrderCase {
    const char *lpszChange;
    std::function<void(LetterTree &)> before, change;
    const char *lpszOrder;
  };
  auto nothing = [](LetterTree &) {};
  const OrderCase cases[] = {
      {"none", nothing, nothing, "PabcQd"},
      {"moveToHead", nothing, [](LetterTree &t) { t.c->moveToHead(); }, "PcabQd"},
      {"moveToTail", nothing, [](LetterTree &t) { t.a->moveToTail(); }, "PbcaQd"},
      {"moveAfterSibling", nothing, [](LetterTree &t) { t.a->moveAfterSibling(t.b); }, "PbacQd"},
      {"swapWithSibling", nothing, [](LetterTree &t) { t.a->swapWithSibling(t.c); }, "PcbaQd"},
      {"moveToIndex", nothing, [](LetterTree &t) { t.c->moveToIndex(0); }, "PcabQd"},
      {"group to head", nothing, [](LetterTree &t) { t.Q->moveToHead(); }, "QdPabc"},
      {"re-parent", nothing, [](LetterTree &t) { t.d->setParentElement(t.P); }, "PabcdQ"},
      {"new element", nothing, [](LetterTree &t) { t.add(t.Q, 'e'); }, "PabcQde"},
      {"delete", nothing, [](LetterTree &t) { delete t.b; }, "PacQd"},
      {"freeze", nothing, [](LetterTree &t) { t.P->freeze(true); }, "Qd"},
      {"unfreeze", [](LetterTree &t) { t.b->freeze(true); }, [](LetterTree &t) { t.b->freeze(false); }, "PabcQd"},
  };
  for (const OrderCase &c : cases) {
    SCOPED_TRACE(c.lpszChange);
    LetterTree tree;
    c.before(tree);
    // Nothing changes during these frames, so an order remembered from one frame to the next would
    // be in use by the time of the change.
    runFrames(2);  // still frames
    c.change(tree);
    // Drops the letters of the still frames, so that the comparison covers a single pass.
    tree.visits.clear();
    runFrames(1);
    EXPECT_EQ(tree.visits, c.lpszOrder);
    // Deleting a group takes its present children with it, including one re-parented or added by
    // the case, so the letters need no deletes of their own.
    delete tree.P;
    delete tree.Q;
  }
}

// New children take their parent's layer, so lpMoved and lpSameLayer start on 1, while lpOwnLayer
// is set to 3. Moving to a parent on layer 5 changes those on the old layer, 1, and passes over
// the 3.
TEST_F(TreeTest, ReparentingMovesOnlyTheElementsOfTheOldLayer) {
  KUIElement *lpSource = new KUIElement(nullptr), *lpTarget = new KUIElement(nullptr);
  lpSource->setLayer(1);
  lpTarget->setLayer(5);
  KUIElement *lpMoved = new KUIElement(lpSource);
  KUIElement *lpSameLayer = new KUIElement(lpMoved);
  KUIElement *lpOwnLayer = new KUIElement(lpMoved);
  lpOwnLayer->setLayer(3);
  EXPECT_EQ(lpMoved->getLayer(), 1);
  lpMoved->setParentElement(lpTarget);
  EXPECT_EQ(lpMoved->getParentElement(), lpTarget);
  EXPECT_EQ(lpSource->getChildrenCount(), 0);
  EXPECT_EQ(lpMoved->getLayer(), 5);
  EXPECT_EQ(lpSameLayer->getLayer(), 5);
  EXPECT_EQ(lpOwnLayer->getLayer(), 3);
  lpMoved->setParentElement(nullptr);  // back to the orphans
  // lpSource was made without a parent, so its parent is the one that gathers the orphans.
  EXPECT_EQ(lpMoved->getParentElement(), lpSource->getParentElement());
  delete lpSource;
  delete lpTarget;
  // Back among the orphans, lpMoved no longer goes with lpTarget and needs its own delete, which
  // also frees its two children.
  delete lpMoved;
}

TEST_F(TreeTest, AnElementNeverBecomesItsOwnAncestor) {
  KUIElement *lpTop = new KUIElement(nullptr);
  KUIElement *lpMiddle = new KUIElement(lpTop);
  KUIElement *lpLeaf = new KUIElement(lpMiddle);
  lpTop->setName("top");
  LogCapture log;
  // Both a descendant and the element itself are refused with the same message, hence the count of
  // 2. Accepting either would make a loop that walks of the tree could not leave.
  lpTop->setParentElement(lpLeaf);
  lpTop->setParentElement(lpTop);
  EXPECT_EQ(log.count("UI: element 'top' cannot become a child of itself or of its descendant"), 2);
  EXPECT_EQ(lpLeaf->getParentElement(), lpMiddle);
  EXPECT_NE(lpTop->getParentElement(), lpLeaf);
  KUIElement::getRootElement()->setParentElement(lpTop);  // the root stays on top
  EXPECT_EQ(KUIElement::getRootElement()->getParentElement(), nullptr);
  delete lpTop;
}

// Uses no fixture, because it starts before initialize() and ends after cleanup(). The second
// round repeats every check to show that cleanup() returns the static state to its starting point.
TEST(TreeLifecycle, CleanupAndInitializeRunTwiceAndElementsMayComeFirst) {
  useRecordingRenderer(true);
  RecordingWindow window(640, 480);
  for (int nRound = 0; nRound < 2; nRound++) {
    SCOPED_TRACE(nRound);
    LogCapture log;
    // Without a tree there is no parent for orphans yet, so this element has none. Its
    // construction still creates the shared box graphic and batch, one of each.
    KUIElement *lpEarly = new KUIElement(nullptr);
    EXPECT_EQ(log.count("UI: element created before KUIElement::initialize() was called, WARNING"), 1);
    EXPECT_EQ(lpEarly->getParentElement(), nullptr);
    EXPECT_EQ(RecordingGraphic::nLive, 1);
    EXPECT_EQ(RecordingBatch::nLive, 1);
    EXPECT_EQ(KUIElement::getBatch()->_nKind, K_BATCH_DYNL);
    EXPECT_EQ(KUIElement::getBatch()->_nCapacity, 100);
    EXPECT_TRUE(static_cast<RecordingGraphic *>(KUIElement::getBoxGraphic())->bQualitySet);
    lpEarly->setName("early");
    lpEarly->setIdentifier(7);

    KUIElement::initialize(&window);
    KUIElement *lpRoot = KUIElement::getRootElement();
    ASSERT_NE(lpRoot, nullptr);
    EXPECT_EQ(lpRoot->getWidth(), 640);
    EXPECT_EQ(lpRoot->getHeight(), 480);
    EXPECT_EQ(KUIElement::getKWindow(), &window);
    // The three are the early element, the root and the parent of the orphans.
    EXPECT_EQ(KUIElement::getTotalElementsCount(), 3);
    // A second initialize() must keep the same root, or elements already placed under it would be
    // lost from the tree.
    KUIElement::initialize(&window);  // a second call builds nothing
    EXPECT_EQ(KUIElement::getRootElement(), lpRoot);
    EXPECT_EQ(KUIElement::getTotalElementsCount(), 3);
    // The early element stayed filed and may join the tree.
    EXPECT_EQ(KUIElement::getElementByName("early"), lpEarly);
    EXPECT_EQ(KUIElement::getElementByIdentifier(7), lpEarly);
    // Joining the root also puts the early element outside the reach of cleanupOrphans() below.
    lpEarly->setParentElement(lpRoot);
    EXPECT_EQ(lpEarly->getParentElement(), lpRoot);

    KUIElement *lpOrphan = new KUIElement(nullptr);
    EXPECT_NE(lpOrphan->getParentElement(), nullptr);
    EXPECT_EQ(lpOrphan->getParentElement()->getBlend(), 0);
    KUIElement::cleanupOrphans();
    // The count is back at three: the loose orphan is gone, its parent stays. lpOrphan must not be
    // used from here on.
    EXPECT_EQ(KUIElement::getTotalElementsCount(), 3);

    KUIElement::cleanup();
    // cleanup() deletes the root and everything under it, so lpEarly dangles now and is checked by
    // its name alone.
    EXPECT_EQ(KUIElement::getTotalElementsCount(), 0);
    EXPECT_EQ(KUIElement::getRootElement(), nullptr);
    EXPECT_EQ(KUIElement::getKWindow(), nullptr);
    EXPECT_EQ(KUIElement::getBoxGraphic(), nullptr);
    EXPECT_EQ(RecordingGraphic::nLive, 0);
    EXPECT_EQ(RecordingBatch::nLive, 0);
    EXPECT_EQ(KUIElement::getElementByName("early"), nullptr);
  }
}

TEST(TreeLifecycle, WorksWithoutRendererObjects) {
  // With the recording renderer off, no box graphic and no batch exist, yet elements must still be
  // built, sized and animated.
  useRecordingRenderer(false);
  RecordingWindow window(320, 200);
  KUIElement::initialize(&window);
  EXPECT_EQ(KUIElement::getBoxGraphic(), nullptr);
  EXPECT_EQ(KUIElement::getBatch(), nullptr);
  KUIElement *lpElement = new KUIElement(KUIElement::getRootElement());
  lpElement->setSize(10, 10);
  lpElement->animatePositionTo(50, 50, 0, 100);
  // Enough frames are run for the animation to finish, since the position is compared with its
  // exact end value.
  runFrames(10);
  EXPECT_EQ(lpElement->getPositionX(), 50);
  KUIElement::cleanup();
  EXPECT_EQ(KUIElement::getTotalElementsCount(), 0);
  // The switch is shared by the tests of this program, so it is put back for whichever runs next.
  useRecordingRenderer(true);
}

TEST_F(TreeTest, EventsBeforeAndAfterTheTreeAreSafe) {
  KUIElement::cleanup();
  KUIElement::moveAll();  // nothing without a tree
  KUIElement::cleanupOrphans();
  // Builds the tree again on the fixture's window, showing that the calls made without a tree left
  // nothing that hinders a new start.
  KUIElement::initialize(window);
  EXPECT_NE(KUIElement::getRootElement(), nullptr);
}

// Where in the frame pass a test element deletes elements.
enum DeletePoint { IN_MOVE, IN_DONE_ANIMATING, IN_COLLISION };

// Runs the one test body below once for each point of the frame where the deletion may happen.
class DeletingDuringTheFrame : public UITree, public ::testing::WithParamInterface<DeletePoint> {};

TEST_P(DeletingDuringTheFrame, TheTreeIsConsistentAtOnceAndMemoryWaitsForTheBracket) {
  // The tree is root, lpGrand, lpParent, then lpSelf, lpNext and lpLast side by side. lpGrand
  // survives, so there is a living parent whose child list can be checked afterwards.
  KUIElement *lpGrand = new KUIElement(KUIElement::getRootElement());
  lpGrand->setSize(100, 100);
  HookedElement *lpParent = new HookedElement(lpGrand);
  lpParent->setSize(100, 100);
  HookedElement *lpSelf = new HookedElement(lpParent);
  HookedElement *lpNext = new HookedElement(lpParent);
  KUIElement *lpLast = new KUIElement(lpParent);
  for (KUIElement *lpElement : {(KUIElement *)lpSelf, (KUIElement *)lpNext, lpLast}) lpElement->setSize(20, 20);
  int nCalls = 0;
  auto deleteAll = [&](HookedElement *lpElement) {
    // The first call does the deleting. A later one would work on elements already deleted, so it
    // is counted and returns; the check after the frame then demands that there was none.
    if (nCalls++) return;
    int32_t nBefore = KUIElement::getTotalElementsCount();
    // The next sibling goes first, then the running element, then their parent: what a pass over
    // the children would visit next, is visiting, and would return to.
    delete lpNext;
    EXPECT_EQ(lpParent->getChildrenCount(), 2);
    delete lpElement;  // itself
    EXPECT_EQ(lpParent->getChildrenCount(), 1);
    EXPECT_TRUE(KUIElement::isBeingDestroyed(lpElement));
    delete lpParent;
    EXPECT_EQ(lpGrand->getChildrenCount(), 0);
    // Four are gone: lpNext, the element itself, lpParent, and lpLast as the parent's remaining
    // child.
    EXPECT_EQ(KUIElement::getTotalElementsCount(), nBefore - 4);
    // Still readable: freed when the frame's bracket closes.
    EXPECT_EQ(lpElement->_fWidth, 20);
  };
  switch (GetParam()) {
    case IN_MOVE: lpSelf->onMove = deleteAll; break;
    case IN_DONE_ANIMATING:
      // The test runs a single frame and expects the hook, so the animation has to finish within
      // that frame.
      lpSelf->animateBlendTo(0.5, 0, 0);
      lpSelf->onDone = deleteAll;
      break;
    case IN_COLLISION:
      lpSelf->enableCollisions(true);
      // The collision hook also receives the other element, which is dropped so that all three
      // points share one function.
      lpSelf->onCollision = [&](HookedElement *lpElement, KUIElement *) { deleteAll(lpElement); };
      break;
  }
  runFrames(1);
  EXPECT_EQ(nCalls, 1);
  EXPECT_FALSE(KUIElement::isBeingDestroyed(lpSelf));  // the memory went with the bracket
  EXPECT_EQ(lpGrand->getChildrenCount(), 0);
  // What remains is the root, the parent of the orphans and lpGrand.
  EXPECT_EQ(KUIElement::getTotalElementsCount(), 3);
  // One more frame walks the tree after the memory is gone, where a link left to a deleted element
  // would be followed.
  runFrames(1);
}

INSTANTIATE_TEST_SUITE_P(Points, DeletingDuringTheFrame, ::testing::Values(IN_MOVE, IN_DONE_ANIMATING, IN_COLLISION));

TEST_F(TreeTest, DeletedElementsAreFreedByTheOutermostBracket) {
  KUIElement *lpElement = new KUIElement(nullptr);
  // Brackets nest: closing the inner one must keep the element's memory, because code in the outer
  // one may still hold the pointer. The second endDispatch() brings the depth to zero and frees
  // it.
  KUIElement::beginDispatch();
  KUIElement::beginDispatch();
  delete lpElement;
  KUIElement::endDispatch();
  EXPECT_TRUE(KUIElement::isBeingDestroyed(lpElement));
  KUIElement::endDispatch();
  EXPECT_FALSE(KUIElement::isBeingDestroyed(lpElement));
}

TEST_F(TreeTest, DestroyingClearsTrackedPointersAndCaughtElements) {
  KUIElement *lpContainer = new KUIElement(KUIElement::getRootElement());
  lpContainer->setAsContainer(true);
  KUIElement *lpMiddle = new KUIElement(lpContainer);
  KUIElement *lpLeaf = new KUIElement(lpMiddle);
  // The pointers are set directly, without any mouse events. Two of them name lpLeaf, which is
  // deleted as a child of lpMiddle, so clearing has to cover the whole subtree and not just the
  // element passed to delete.
  lpContainer->_lpCaughtElement = lpLeaf;
  KUIElement::_lpDownElement = lpLeaf;
  KUIElement::_lpFocusedElement = lpMiddle;
  delete lpMiddle;
  EXPECT_EQ(lpContainer->getCaughtElement(), nullptr);
  EXPECT_EQ(KUIElement::getDownElement(), nullptr);
  EXPECT_EQ(KUIElement::getFocusedElement(), nullptr);
}

TEST_F(TreeTest, EveryDestroyHookHearsOfEveryElementInTheOrderAdded) {
  // The two lambdas capture nothing, so they can reach this vector because it is static. It would
  // also keep its contents if the test were repeated in one process, hence the clear().
  static std::vector<std::pair<int, KUIElement *>> destroyed;
  destroyed.clear();
  KUIElementDestroyHook first = [](KUIElement *lpElement) { destroyed.push_back({1, lpElement}); };
  KUIElementDestroyHook second = [](KUIElement *lpElement) { destroyed.push_back({2, lpElement}); };
  ASSERT_TRUE(KUIElement::addDestroyHook(first));
  ASSERT_TRUE(KUIElement::addDestroyHook(second));
  KUIElement *lpParent = new KUIElement(nullptr);
  KUIElement *lpChild = new KUIElement(lpParent);
  delete lpParent;
  KUIElement::removeDestroyHook(first);
  KUIElement *lpLast = new KUIElement(nullptr);
  delete lpLast;
  KUIElement::removeDestroyHook(second);
  // For each element the hooks run in the order they were added, and a parent is reported before
  // its child. lpLast is heard by the second hook alone, the first having been removed. The
  // pointers are compared as addresses, since the elements are gone.
  EXPECT_EQ(destroyed, (std::vector<std::pair<int, KUIElement *>>{
                           {1, lpParent}, {2, lpParent}, {1, lpChild}, {2, lpChild}, {2, lpLast}}));
}

// Ten hooks of their own, each telling its number.
std::vector<std::pair<int, KUIElement *>> g_heard;
// Each N makes a separate function with its own address, which is what distinguishes one hook from
// another in the list.
template <int N>
void hear(KUIElement *lpElement) {
  g_heard.push_back({N, lpElement});
}
// The sequence 0 to 9 expands to hear<0> up to hear<9>, in that order.
template <int... N>
std::vector<KUIElementDestroyHook> hooks(std::integer_sequence<int, N...>) {
  return {hear<N>...};
}

TEST_F(TreeTest, TheDestroyHooksAreAListThatGrows) {
  g_heard.clear();
  std::vector<KUIElementDestroyHook> ten = hooks(std::make_integer_sequence<int, 10>());
  for (KUIElementDestroyHook lpHook : ten) ASSERT_TRUE(KUIElement::addDestroyHook(lpHook));
  // Adding a listed hook again reports success but makes no second entry, so 3 appears once in the
  // expected list. A null hook is refused.
  EXPECT_TRUE(KUIElement::addDestroyHook(ten[3]));  // listed already: heard once
  EXPECT_FALSE(KUIElement::addDestroyHook(nullptr));
  KUIElement *lpElement = new KUIElement(nullptr);
  delete lpElement;
  for (KUIElementDestroyHook lpHook : ten) KUIElement::removeDestroyHook(lpHook);
  // Deleted after every hook was removed, so a hook still listed would add an entry and break the
  // comparison below.
  delete new KUIElement(nullptr);
  std::vector<std::pair<int, KUIElement *>> expected;
  for (int i = 0; i < 10; i++) expected.push_back({i, lpElement});
  EXPECT_EQ(g_heard, expected);
}

// An element its maker holds (a game's scene container or sprite element)
// may move about the tree but never out of it, nor may what holds it; held
// in place, it keeps its parent. Every refusal is one line naming it.
TEST_F(TreeTest, WhatItsMakerHoldsStaysInTheTree) {
  KUIElement *lpRoot = KUIElement::getRootElement();
  // Names matter here, because the expected log lines quote them.
  auto named = [](KUIElement *lpParent, const char *lpszName) {
    KUIElement *lpElement = new KUIElement(lpParent);
    lpElement->setName(lpszName);
    return lpElement;
  };
  // Later counts are taken relative to this one, so elements already held do not disturb the test.
  int32_t nHeldBefore = KUIElement::getHeldElementsCount();
  KUIElement *lpScene = named(lpRoot, "scene"), *lpSprite = named(lpScene, "sprite");
  KUIElement *lpBox = named(lpRoot, "box"), *lpHolder = named(nullptr, "holder");
  KUIElement *lpOrphans = lpHolder->getParentElement();
  // With true the element is held in place and keeps its parent; without an argument, as for the
  // sprite, it may still change parents inside the tree.
  lpScene->holdInTree(true);
  lpSprite->holdInTree();
  EXPECT_EQ(KUIElement::getHeldElementsCount(), nHeldBefore + 2);

  struct Case {
    KUIElement *lpMoved, *lpTo;
    KUIElement *lpWantParent;
    const char *lpszLine;  // "" for none
  };
  // The cases build on each other, so their order counts. The third puts the sprite into the box,
  // which is why the box may not leave in the next two. The sixth puts the box into the scene, so
  // moving the scene into the box would also make a loop, yet the message expected is the one
  // about being held in place.
  const Case cases[] = {
      {lpSprite, nullptr, lpScene, "UI: element 'sprite' is held by its maker and stays in the tree, ignored"},
      {lpSprite, lpHolder, lpScene, "UI: element 'sprite' is held by its maker and stays in the tree, ignored"},
      {lpSprite, lpBox, lpBox, ""},
      {lpBox, nullptr, lpRoot, "UI: element 'box' holds 'sprite', held by its maker, and stays in the tree, ignored"},
      {lpBox, lpHolder, lpRoot, "UI: element 'box' holds 'sprite', held by its maker, and stays in the tree, ignored"},
      {lpBox, lpScene, lpScene, ""},
      {lpScene, lpBox, lpRoot, "UI: element 'scene' is held in place by its maker, ignored"},
      {lpScene, nullptr, lpRoot, "UI: element 'scene' is held in place by its maker, ignored"},
      {lpHolder, lpBox, lpBox, ""},  // what holds nothing held comes and goes
      {lpHolder, nullptr, lpOrphans, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.lpMoved->getName()) + " to " + (c.lpTo ? c.lpTo->getName() : "nil"));
    LogCapture log;
    c.lpMoved->setParentElement(c.lpTo);
    EXPECT_EQ(c.lpMoved->getParentElement(), c.lpWantParent);
    // The whole log is compared, so a permitted move must write nothing and a refused one exactly
    // its single line.
    EXPECT_EQ(log.entries(), c.lpszLine[0] ? std::vector<std::string>{c.lpszLine} : std::vector<std::string>{});
  }
  // Its place among its siblings is its own.
  lpScene->moveToHead();
  EXPECT_EQ(lpRoot->getFirstChildElement(), lpScene);

  // Let go, it is like any other element.
  lpSprite->letGo();
  lpScene->letGo();
  lpSprite->setParentElement(nullptr);
  lpScene->setParentElement(nullptr);
  EXPECT_EQ(lpSprite->getParentElement(), lpOrphans);
  EXPECT_EQ(lpScene->getParentElement(), lpOrphans);
  EXPECT_EQ(KUIElement::getHeldElementsCount(), nHeldBefore);
  // The box is still a child of the scene and goes with it. The sprite was moved to the orphans on
  // its own, so it is deleted on its own.
  delete lpScene;
  delete lpSprite;
  delete lpHolder;
}

TEST_F(TreeTest, CleaningTheOrphansPassesOverWhatIsHeld) {
  // Held where a constructor put it, its parent lying too deep: waiting with
  // the orphans, it outlives their clean-up, with whatever holds it.
  int32_t nHeldBefore = KUIElement::getHeldElementsCount();
  // lpHolder is not held itself; it survives because deleting it would take lpKept along.
  KUIElement *lpHolder = new KUIElement(nullptr), *lpKept = new KUIElement(lpHolder);
  new KUIElement(nullptr);  // loose: it goes
  KUIElement *lpAlone = new KUIElement(nullptr);
  lpHolder->setName("holder");
  lpKept->setName("kept");
  lpAlone->setName("alone");
  lpKept->holdInTree();
  lpAlone->holdInTree();
  KUIElement *lpOrphans = lpHolder->getParentElement();
  LogCapture log;
  KUIElement::cleanupOrphans();
  // One line for each orphan passed over: the holder's names the held element inside it, while the
  // loose orphan goes without a line.
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"UI: element 'holder' holds 'kept', held by its maker, and is not deleted",
                                                     "UI: element 'alone' is held by its maker and is not deleted"}));
  EXPECT_EQ(childrenOf(lpOrphans), (std::vector<KUIElement *>{lpHolder, lpAlone}));
  // Its maker deletes it, and nothing is held any more.
  delete lpAlone;
  // lpAlone was deleted without letGo(), and the final count shows that deletion ends a hold too.
  // Once lpKept is let go, the next clean-up takes the holder and lpKept with it.
  lpKept->letGo();
  KUIElement::cleanupOrphans();
  EXPECT_EQ(lpOrphans->getChildrenCount(), 0);
  EXPECT_EQ(KUIElement::getHeldElementsCount(), nHeldBefore);
}

}  // namespace

namespace {

// A chain of elements below the root, each the parent of the next, down to
// that level (the root is level 1).
std::vector<KUIElement *> chainDownTo(int32_t nLevel) {
  // chain[0] is the root, so chain[i] lies on level i + 1 and a chain of n entries ends on level
  // n.
  std::vector<KUIElement *> chain = {KUIElement::getRootElement()};
  while ((int32_t)chain.size() < nLevel) chain.push_back(new KUIElement(chain.back()));
  return chain;
}

}  // namespace

TEST_F(TreeTest, NoTreeGrowsDeeperThanTheLimit) {
  // The limit is 1024 levels, so the last entry is chain[1023]. Had its constructor been refused,
  // its parent would be the one for orphans and the assertion would stop the test.
  std::vector<KUIElement *> chain = chainDownTo(K_UIELEMENT_MAXDEPTH);
  KUIElement *lpDeepest = chain.back();
  ASSERT_EQ(lpDeepest->getParentElement(), chain[chain.size() - 2]) << "the limit itself is allowed";
  // The walks of the tree reach every level.
  KUIElement::moveAll();
  KUIElement::blitAll(0);

  LogCapture log;
  // This would be level 1025. A constructor cannot fail here, so the element is made all the same
  // but placed with the orphans, and the deepest element stays childless.
  KUIElement *lpTooDeep = new KUIElement(lpDeepest);
  EXPECT_EQ(log.count("deeper than 1024 levels, ignored"), 1);
  EXPECT_EQ(lpDeepest->getChildrenCount(), 0);
  KUIElement *lpOrphans = lpTooDeep->getParentElement();
  EXPECT_NE(lpOrphans, nullptr) << "it waits with the orphans";

  // A subtree of two levels fits one level higher up, not at the bottom.
  KUIElement *lpPair = new KUIElement(nullptr);
  lpPair->setName("pair");
  new KUIElement(lpPair);
  // Empties the log, so that the counts below begin with the pair and leave out the line from the
  // constructor.
  log.take();
  lpPair->setParentElement(lpDeepest);
  EXPECT_EQ(log.count("UI: element 'pair' would make the tree under '' deeper than 1024 levels, ignored"), 1);
  EXPECT_EQ(lpPair->getParentElement(), lpOrphans);
  // This parent is on level 1022, so the pair takes level 1023 and its child 1024, the last
  // allowed. One step lower, as tried next, the pair itself would fit on 1024 but its child would
  // need 1025, so the depth of the moved subtree has to be counted too.
  lpPair->setParentElement(chain[chain.size() - 3]);
  EXPECT_EQ(lpPair->getParentElement(), chain[chain.size() - 3]);
  // A top element with a child below the deepest: one past the limit.
  lpPair->setParentElement(chain[chain.size() - 2]);
  // A refused move leaves the element where it was, under its previous parent, and does not send
  // it to the orphans.
  EXPECT_EQ(lpPair->getParentElement(), chain[chain.size() - 3]);
  EXPECT_EQ(log.count("deeper than 1024 levels, ignored"), 2);

  // lpTooDeep waits with the orphans, outside the chain, so it needs its own delete.
  delete lpTooDeep;
  // Starts at chain[1] because chain[0] is the root, which belongs to the tree and not to this
  // test.
  delete chain[1];  // the whole chain, the pair with it
}
