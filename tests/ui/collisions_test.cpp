/*
 * Checks how elements are sorted into a grid of cells by their screen rectangle, and how
 * collisions between them are found and reported. An element starts in the unplaced cell and gets
 * a real one when its absolute matrix is computed, either by updateAbsMatrix or by a frame run
 * through runFrames. During a frame, elements with collisions enabled are told what they touch,
 * and HookedElement collects this in its collisions list. The last tests ask collidesWithElement
 * directly, where custom bounds replace the plain rectangle.
 */
#include <gtest/gtest.h>
#include <math.h>

#include <map>
#include <vector>

#include "tests/ui/ui_test_support.h"

namespace {

typedef UITree CollisionTest;

HookedElement *newHooked(float fX, float fY, float fWidth, float fHeight) {
  HookedElement *lpElement = new HookedElement(KUIElement::getRootElement());
  lpElement->setPosition(fX, fY);
  lpElement->setSize(fWidth, fHeight);
  return lpElement;
}

// Cells are numbered level by level: 32 x 32 cells of 64 pixels from 0, 16 x 16 of 128 from 1024,
// 8 x 8 of 256 from 1280, 4 x 4 of 512 from 1344 and 2 x 2 of 1024 from 1360. Number 1364 takes
// what fits none. For example, x 70 and y 130 give column 1 and row 2, so cell 65.
TEST_F(CollisionTest, ElementsLandInTheFinestCellTheyFit) {
  struct CellCase {
    float fX, fY, fWidth, fHeight;
    int32_t nCell;
  };
  const CellCase cases[] = {
      {10, 10, 20, 20, 0},                   // level 0, row 0, column 0
      {70, 130, 50, 50, 2 * 32 + 1},         // level 0, row 2, column 1
      {60, 0, 100, 10, 1280},                // not 64 nor 128 (columns 0 and 1): a 256 cell
      {130, 0, 100, 10, 1024 + 1},           // 130..229 in one 128 column
      {0, 0, 800, 600, 1360},                // the full screen: a 1024 cell
      {0, 0, 1366, 768, 1364},               // wider than any cell
      {2048 + 10, 10, 20, 20, 0},            // the grid wraps around
      {-50, -50, 20, 20, 0},                 // truncated toward zero
  };
  for (const CellCase &c : cases) {
    SCOPED_TRACE(c.fX);
    HookedElement *lpElement = newHooked(c.fX, c.fY, c.fWidth, c.fHeight);
    EXPECT_EQ(lpElement->_nSpatialCell, K_UIELEMENT_CELL_UNPLACED);
    lpElement->updateAbsMatrix();
    EXPECT_EQ(lpElement->_nSpatialCell, c.nCell);
    delete lpElement;
  }
}

// None of these values fits a 32-bit integer, whose largest is 2147483647, and converting such a
// float is undefined in C++. They therefore need a cell that is not computed from the coordinate.
TEST_F(CollisionTest, UnrepresentableCoordinatesGoToTheLargeCell) {
  for (float fBad : {NAN, INFINITY, 3e9f, -1e30f}) {
    HookedElement *lpElement = newHooked(fBad, 0, 10, 10);
    lpElement->enableCollisions(true);
    lpElement->updateAbsMatrix();
    EXPECT_EQ(lpElement->_nSpatialCell, K_UIELEMENT_CELL_TOOLARGE);
    // A whole frame with collisions enabled shows that the search copes with such an element too.
    runFrames(1);
    delete lpElement;
  }
}

TEST_F(CollisionTest, BothElementsOfAPairAreToldOncePerFrame) {
  HookedElement *lpA = newHooked(100, 100, 50, 50);
  HookedElement *lpB = newHooked(120, 120, 50, 50);
  HookedElement *lpAway = newHooked(400, 100, 50, 50);
  lpA->enableCollisions(true);
  lpB->enableCollisions(true);
  lpAway->enableCollisions(true);
  // Static because the callback is a lambda without captures, which can reach only variables of
  // static storage. It is cleared in case the test runs again in the same process.
  static std::vector<KUIMessage> messages;
  messages.clear();
  lpA->setMessageCallBack([](KUIMessage *lpMessage) { messages.push_back(*lpMessage); });
  runFrames(1);
  // The root covers everything and is reported too; keep the two.
  auto others = [](HookedElement *lpElement) {
    std::vector<KUIElement *> found;
    for (KUIElement *lpOther : lpElement->collisions)
      if (lpOther != KUIElement::getRootElement()) found.push_back(lpOther);
    return found;
  };
  EXPECT_EQ(others(lpA), std::vector<KUIElement *>{lpB});
  EXPECT_EQ(others(lpB), std::vector<KUIElement *>{lpA});
  EXPECT_TRUE(others(lpAway).empty());
  int nMessages = 0;
  for (const KUIMessage &message : messages)
    if (message.nMessage == K_UIELEMENT_MSGCOLLISIONWITH && message.lpParam5 == lpB) nMessages++;
  // A hears of B once, although the pair could be met from either side.
  EXPECT_EQ(nMessages, 1);
  runFrames(1);
  // The list is not emptied between frames, so the second frame adds B again.
  EXPECT_EQ(others(lpA).size(), 2u);
}

// The wide element runs from x -2000 to 3000, more than the grid's 2048 pixels before it wraps, so
// a search could meet the same pair through several cells.
TEST_F(CollisionTest, AWideElementIsReportedOnce) {
  HookedElement *lpWide = newHooked(-2000, 300, 5000, 20);
  HookedElement *lpProbe = newHooked(100, 290, 30, 30);
  lpProbe->enableCollisions(true);
  lpWide->enableCollisions(true);
  runFrames(1);
  std::map<KUIElement *, int> seen;
  for (KUIElement *lpOther : lpProbe->collisions) seen[lpOther]++;
  // A pair that was never reported fails here too, since the map yields 0 for a missing key.
  EXPECT_EQ(seen[lpWide], 1);
  seen.clear();
  for (KUIElement *lpOther : lpWide->collisions) seen[lpOther]++;
  EXPECT_EQ(seen[lpProbe], 1);
  for (auto &entry : seen) EXPECT_EQ(entry.second, 1);
}

TEST_F(CollisionTest, UnplacedAndHiddenElementsNeverCollide) {
  HookedElement *lpProbe = newHooked(100, 100, 50, 50);
  lpProbe->enableCollisions(true);
  // Its matrices were never computed: it waits in the unplaced cell.
  HookedElement *lpUnplaced = new HookedElement(nullptr);
  // Same place and size as the probe, so only its missing placement keeps it out. It has no
  // parent, and running the tree's frames does not reach it.
  lpUnplaced->setPosition(100, 100);
  lpUnplaced->setSize(50, 50);
  HookedElement *lpHidden = newHooked(110, 110, 10, 10);
  lpHidden->setVisibility(false);
  runFrames(1);
  EXPECT_EQ(lpUnplaced->_nSpatialCell, K_UIELEMENT_CELL_UNPLACED);
  for (KUIElement *lpOther : lpProbe->collisions) {
    EXPECT_NE(lpOther, lpUnplaced);
    EXPECT_NE(lpOther, lpHidden);
  }
}

TEST_F(CollisionTest, CustomBoundsDecide) {
  HookedElement *lpA = newHooked(0, 0, 100, 100);
  HookedElement *lpB = newHooked(90, 90, 100, 100);
  EXPECT_TRUE(lpA->collidesWithElement(lpB));
  EXPECT_FALSE(lpA->collidesWithElement(nullptr));
  KUIBounds *lpCircle = new KUIBounds;
  lpCircle->_shape.setCircle(50, 50, 50);  // the corner near B is cut away
  lpA->setBounds(lpCircle);
  // B's corner at (90, 90) is about 57 pixels from the circle's centre at (50, 50), outside the
  // radius of 50. Moved to (60, 60) it is about 14 away and inside.
  EXPECT_FALSE(lpA->collidesWithElement(lpB));
  EXPECT_FALSE(lpB->collidesWithElement(lpA));
  lpB->setPosition(60, 60);
  EXPECT_TRUE(lpA->collidesWithElement(lpB));
  KUIBounds *lpEverything = new KUIBounds;
  lpEverything->_shape.setEverything();
  lpA->setBounds(lpEverything);
  lpA->updateAbsMatrix();
  // A shape without limits still yields a finite rectangle, ending at the right edge of the 800
  // pixel wide screen.
  EXPECT_EQ(lpA->_rcAbsBoundingRect.x2, 800);
}

// Bounds kept by two elements are moved by the matrix of the one that asks.
TEST_F(CollisionTest, SharedBoundsMoveWithEachElement) {
  HookedElement *lpA = newHooked(0, 0, 100, 100);
  HookedElement *lpB = newHooked(300, 0, 100, 100);
  HookedElement *lpProbe = newHooked(20, 20, 10, 10);
  KUIBounds *lpShared = new KUIBounds;
  lpShared->_shape.setCircle(50, 50, 50);
  // With true as the second argument the element does not take ownership: both use one object, and
  // the test deletes it.
  lpA->setBounds(lpShared, true);
  lpB->setBounds(lpShared, true);
  // The questions alternate between A and B, and the second round returns to A after B. A position
  // left in the shared shape by the last asker would give a wrong answer.
  for (int i = 0; i < 2; i++) {
    EXPECT_TRUE(lpA->collidesWithElement(lpProbe));
    EXPECT_FALSE(lpB->collidesWithElement(lpProbe));
    lpProbe->setPosition(320, 20);
    EXPECT_FALSE(lpA->collidesWithElement(lpProbe));
    EXPECT_TRUE(lpB->collidesWithElement(lpProbe));
    lpProbe->setPosition(20, 20);
  }
  // Both elements let go of the bounds before they are deleted, so neither is left with a dangling
  // pointer.
  lpA->setBounds(nullptr, true);
  lpB->setBounds(nullptr, true);
  delete lpShared;
}

}  // namespace
