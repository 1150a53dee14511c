/*
 * Checks where UI elements land on screen as position, size, pivot, scale, shear, rotation, user
 * matrix and parent change, and how tweens drive those properties over frames. Tests on the tree
 * build elements with newElement and call setters, then either ask getAbsPosition, which answers
 * without a frame in between, or call runFrames and read the cached fields the frame pass
 * refreshes. Those fields can lag behind the setters, so the two ways of reading are not
 * interchangeable. The Counter tests step the easing clock by hand, while the tween tests advance
 * it through the window's frame time.
 */
#include <gtest/gtest.h>
#include <math.h>

#include "tests/ui/ui_test_support.h"

namespace {

typedef UITree GeometryTest;

// A null parent stands for the root element, so a test passes nullptr for a top-level element.
// Position is relative to the parent.
KUIElement *newElement(KUIElement *lpParent, float fX, float fY, float fWidth, float fHeight) {
  KUIElement *lpElement = new KUIElement(lpParent ? lpParent : KUIElement::getRootElement());
  lpElement->setPosition(fX, fY);
  lpElement->setSize(fWidth, fHeight);
  return lpElement;
}

TEST_F(GeometryTest, TheDefaultPivotIsTheCentreAndStaysPutWhenTurning) {
  KUIElement *lpElement = newElement(nullptr, 10, 20, 100, 50);
  // The pivot is half the size, local (50, 25), which sits at (10 + 50, 20 + 25) = (60, 45) on
  // screen. A turn leaves just that point in place, so the check would miss a wrong angle but not
  // a wrong pivot.
  lpElement->setZAngle(90);
  float fX, fY;
  lpElement->getAbsPosition(50, 25, fX, fY);
  EXPECT_NEAR(fX, 60, 1e-4);
  EXPECT_NEAR(fY, 45, 1e-4);
  EXPECT_EQ(lpElement->getAnchorX(), 50);
  EXPECT_EQ(lpElement->getAnchorY(), 25);
}

// One element of 100 x 50 at (10, 20), changed by each case, and where two
// of its local points land on screen.
struct PointCase {
  const char *lpszName;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*change)(KUIElement *);
  // The local point to map, then the screen point it must reach.
  float fX, fY, fScreenX, fScreenY;
};

// Expected points come from taking the local point relative to the pivot, changing it, then adding
// the pivot's screen place. Scale 2 takes (0, 0), which is (-50, -25) from the pivot, to (-100,
// -50), and (60, 45) brings that to (-40, -5). The centre adds to the anchor: (50 + 5, 25 + 7)
// makes the pivot (55, 32). The position offset is subtracted, 10 - 3 = 7, and a user matrix's y
// counts upwards, so -200 moves the element down by 200.
const PointCase kPointCases[] = {
    {"plain", [](KUIElement *) {}, 0, 0, 10, 20},
    // Clockwise on screen: the right middle goes down, the top left to the top right.
    {"rotation, right middle", [](KUIElement *e) { e->setZAngle(90); }, 100, 25, 60, 95},
    {"rotation, top left", [](KUIElement *e) { e->setZAngle(90); }, 0, 0, 85, -5},
    {"scale about the pivot", [](KUIElement *e) { e->setScale(2); }, 0, 0, -40, -5},
    {"scale x and y", [](KUIElement *e) { e->setScaleXY(0.5f, 2); }, 100, 50, 85, 95},
    {"shear x", [](KUIElement *e) { e->setShear(1, 0); }, 50, 35, 50, 55},
    {"shear y", [](KUIElement *e) { e->setShear(0, 1); }, 60, 25, 70, 35},
    {"anchor", [](KUIElement *e) { e->setAnchor(0, 0); e->setZAngle(90); }, 10, 0, 10, 30},
    {"normalized anchor", [](KUIElement *e) { e->setNormalizedAnchor(1, 1); e->setScale(2); }, 100, 50, 110, 70},
    {"centre alone changes nothing", [](KUIElement *e) { e->setCenter(5, 7); }, 0, 0, 10, 20},
    {"centre moves the pivot", [](KUIElement *e) { e->setCenter(5, 7); e->setZAngle(90); }, 0, 0, 97, -3},
    {"offset moves it back", [](KUIElement *e) { e->setPositionOffset(3, 4); }, 0, 0, 7, 16},
    {"user matrix", [](KUIElement *e) { KMatrix m; m.setTranslation(100, -200, 0); e->setMatrix(&m); }, 0, 0, 110, 220},
    // Scale (2, 1) after a quarter turn stretches the screen's x axis...
    {"scale after rotation", [](KUIElement *e) { e->setScaleXY(2, 1); e->setZAngle(90); }, 100, 25, 60, 95},
    // ...before it, the element's own x axis, which then points down.
    {"rotation before scale", [](KUIElement *e) { e->setScaleXY(2, 1); e->setZAngle(90); e->applyRotationBeforeScale(true); },
     100, 25, 60, 145},
};

TEST_F(GeometryTest, LocalPointsReachTheScreenThroughEachSetting) {
  for (const PointCase &c : kPointCases) {
    SCOPED_TRACE(c.lpszName);
    // Each row gets a new element, so settings from one case cannot leak into the next.
    KUIElement *lpElement = newElement(nullptr, 10, 20, 100, 50);
    c.change(lpElement);
    float fX, fY;
    lpElement->getAbsPosition(c.fX, c.fY, fX, fY);
    EXPECT_NEAR(fX, c.fScreenX, 1e-3);
    EXPECT_NEAR(fY, c.fScreenY, 1e-3);
    delete lpElement;
  }
}

// The identity user matrix is not read; every way of changing it counts.
TEST_F(GeometryTest, TheUserMatrixCountsHoweverItWasChanged) {
  KUIElement *lpElement = newElement(nullptr, 10, 20, 100, 50);
  EXPECT_TRUE(lpElement->_bUserMatrixIdentity);
  // Writes through the returned pointer, with no setMatrix call to tell the element. The
  // setPosition after it is the only setter called before the point is read, and the result must
  // hold both: 11 + 100 = 111 and 20 + 200 = 220.
  lpElement->getMatrix()->setTranslation(100, -200, 0);
  lpElement->setPosition(11, 20);
  float fX, fY;
  lpElement->getAbsPosition(0, 0, fX, fY);
  EXPECT_EQ(fX, 111);
  EXPECT_EQ(fY, 220);

  KMatrix identity;
  lpElement->setMatrix(&identity);
  EXPECT_TRUE(lpElement->_bUserMatrixIdentity);
  lpElement->getAbsPosition(0, 0, fX, fY);
  EXPECT_EQ(fX, 11);
  EXPECT_EQ(fY, 20);

  // Equal to the identity, but not bit for bit.
  KMatrix negativeZero;
  // Negative zero compares equal to zero but has its sign bit set, so a flag computed with a float
  // comparison would come out true here.
  negativeZero.m[4] = -0.0f;
  lpElement->setMatrix(&negativeZero);
  EXPECT_FALSE(lpElement->_bUserMatrixIdentity);
  lpElement->getMatrix()->m[4] = 0;
  // Hands the element its own matrix, so setMatrix has to work when source and destination are the
  // same object, and still work out the identity flag again.
  lpElement->setMatrix(lpElement->getMatrix());
  EXPECT_TRUE(lpElement->_bUserMatrixIdentity);
}

TEST_F(GeometryTest, ChildrenFollowTheParentButNotItsOffset) {
  KUIElement *lpParent = newElement(nullptr, 100, 100, 200, 200);
  KUIElement *lpChild = newElement(lpParent, 10, 10, 20, 20);
  float fX, fY;
  lpChild->getAbsPosition(0, 0, fX, fY);
  EXPECT_NEAR(fX, 110, 1e-4);
  EXPECT_NEAR(fY, 110, 1e-4);
  // The parent's offset shifts the parent's own picture; without a turn the child stays at 100 +
  // 10 = 110.
  lpParent->setPositionOffset(50, 50);
  lpChild->getAbsPosition(0, 0, fX, fY);
  EXPECT_NEAR(fX, 110, 1e-4);
  EXPECT_NEAR(fY, 110, 1e-4);
  lpParent->setZAngle(180);  // turns about its centre (200, 200) on screen
  // The half turn takes (110, 110) to (190, 190), whose midpoint is (150, 150): the parent's
  // centre (200, 200) less its offset (50, 50). With the parent turned, the offset therefore does
  // show in where the child lands.
  lpChild->getAbsPosition(0, 0, fX, fY);
  EXPECT_NEAR(fX, 190, 1e-3);
  EXPECT_NEAR(fY, 190, 1e-3);
  KRectangle tree = lpParent->getAbsTreeBoundingRect();
  // The parent's own left edge is 100 - 50 = 50, so the tree's rectangle must reach at least that
  // far left.
  EXPECT_LE(tree.x1, 50);
}

TEST_F(GeometryTest, ABlendZeroSubtreeStaysStaleUntilShown) {
  KUIElement *lpParent = newElement(nullptr, 0, 0, 100, 100);
  KUIElement *lpChild = newElement(lpParent, 10, 10, 10, 10);
  runFrames(1);
  // Establishes a clean starting state; otherwise the dirty flags below would prove nothing.
  EXPECT_FALSE(lpChild->_bMatrixDirty);
  lpParent->setBlend(0);
  lpParent->setPosition(200, 0);
  lpChild->setPosition(20, 20);
  runFrames(2);
  EXPECT_TRUE(lpParent->_bMatrixDirty);
  EXPECT_TRUE(lpChild->_bMatrixDirty);
  // Reads the cached rectangle directly: it still holds the place from before the parent was
  // hidden.
  EXPECT_EQ(lpChild->_rcAbsBoundingRect.x1, 10);
  lpParent->setBlend(1);
  runFrames(1);
  EXPECT_FALSE(lpChild->_bMatrixDirty);
  // Both moves made while hidden arrive together: 200 + 20 = 220.
  EXPECT_EQ(lpChild->_rcAbsBoundingRect.x1, 220);
  EXPECT_EQ(lpChild->_rcAbsBoundingRect.y1, 20);
}

TEST_F(GeometryTest, SetterRules) {
  KUIElement *lpElement = newElement(nullptr, 0, 0, 400, 100);
  lpElement->setBlend(2);
  EXPECT_EQ(lpElement->getBlend(), 1);
  lpElement->setBlend(-1);
  EXPECT_EQ(lpElement->getBlend(), 0);
  lpElement->setScaleToMaxDimension(200);
  EXPECT_EQ(lpElement->getScaleX(), 0.5f);
  EXPECT_EQ(lpElement->getScaleY(), 0.5f);
  // Scales are worked out from the unscaled size, not from the 0.5 already set: 800 / 400 = 2 and
  // 50 / 100 = 0.5.
  lpElement->setScaleToDimensions(800, 50);
  EXPECT_EQ(lpElement->getScaleX(), 2);
  EXPECT_EQ(lpElement->getScaleY(), 0.5f);
  lpElement->setNormalizedCenter(0.5f, 1);
  lpElement->setNormalizedAnchor(0.25f, 0);
  // Normalized values are kept as fractions and follow the new size: 0.5 x 40 = 20, 1 x 10 = 10
  // and 0.25 x 40 = 10.
  lpElement->setSize(40, 10);
  EXPECT_EQ(lpElement->getCenterX(), 20);
  EXPECT_EQ(lpElement->getCenterY(), 10);
  EXPECT_EQ(lpElement->getAnchorX(), 10);
  KUIElement *lpEmpty = newElement(nullptr, 0, 0, 0, 10);
  lpEmpty->setScaleToMaxDimension(10);
  // The larger side is 10, which alone would give 10 / 10 = 1, but a zero width yields a scale of
  // 0.
  EXPECT_EQ(lpEmpty->getScaleX(), 0);
}

TEST_F(GeometryTest, CopyFromTemplateTakesShapeButNotPlace) {
  KUIElement *lpTemplate = newElement(nullptr, 5, 6, 30, 40);
  lpTemplate->setNormalizedCenter(0.5f, 0.5f);
  lpTemplate->setAnchor(1, 2);
  lpTemplate->setZAngle(45);
  lpTemplate->setScaleXY(2, 3);
  lpTemplate->setShear(0.5f, 0);
  lpTemplate->setTouchMargin(4);
  lpTemplate->setName("template");
  KUIElement *lpCopy = newElement(nullptr, 70, 80, 1, 1);
  lpCopy->copyFromTemplate(lpTemplate);
  EXPECT_EQ(lpCopy->getWidth(), 30);
  // The normalized centre resolves against the copied width: 0.5 x 30 = 15.
  EXPECT_EQ(lpCopy->getCenterX(), 15);
  EXPECT_EQ(lpCopy->getAnchorX(), 1);
  EXPECT_EQ(lpCopy->getZAngle(), 45);
  EXPECT_EQ(lpCopy->getScaleY(), 3);
  EXPECT_EQ(lpCopy->getShearX(), 0.5f);
  EXPECT_EQ(lpCopy->getTouchMargin(), 4);
  EXPECT_EQ(lpCopy->getPositionX(), 70);
  EXPECT_STREQ(lpCopy->getName(), "");
}

TEST(Counter, EachEasingAtQuarters) {
  struct EasingCase {
    KCounterFunction nFunction;
    // Values expected after 250, 500 and 750 of the 1000 time units.
    float fAt[3];
  };
  const EasingCase cases[] = {
      {K_COUNTER_LINEAR, {25, 50, 75}},
      {K_COUNTER_EASEIN, {7.612047f, 29.289322f, 61.731657f}},
      {K_COUNTER_EASEOUT, {38.268343f, 70.710678f, 92.387953f}},
      {K_COUNTER_EASEINOUT, {14.644661f, 50, 85.355339f}},
  };
  for (const EasingCase &c : cases) {
    SCOPED_TRACE(c.nFunction);
    KCounter counter;
    counter.start(0, 100, 0, 1000, c.nFunction);
    for (int i = 0; i < 3; i++) {
      // Takes the time passed since the last call, not the total. For the ease-in curve, 1 -
      // cos(22.5 degrees) gives 7.612 at the first quarter.
      counter.advance(250);
      EXPECT_NEAR(counter.fCurrent, c.fAt[i], 1e-3);
    }
    counter.advance(250);
    // Compared exactly, since the end must be the target itself and not a rounded easing result.
    EXPECT_EQ(counter.fCurrent, 100);
    EXPECT_TRUE(counter.bDone);
  }
}

TEST(Counter, ZeroDurationAndNegativeFrameTime) {
  KCounter counter;
  counter.start(3, 9, 0, 0, K_COUNTER_LINEAR);
  // With no delay and no duration, even a negative step finishes the counter on its target.
  counter.advance(-16);
  EXPECT_EQ(counter.fCurrent, 9);
  EXPECT_TRUE(counter.bDone);
  counter.start(0, 10, 100, 100, K_COUNTER_LINEAR);
  counter.advance(-50);
  // Neither a negative step nor NaN may touch the delay; a NaN subtracted from it would stay there
  // for good.
  counter.advance(NAN);
  EXPECT_EQ(counter.dDelay, 100);
  EXPECT_EQ(counter.fCurrent, 0);
  EXPECT_FALSE(counter.bDone);
}

int g_nDoneMessages = 0;
void countDone(KUIMessage *lpMessage) {
  if (lpMessage->nMessage == K_UIELEMENT_MSGDONEANIMATING) g_nDoneMessages++;
}

TEST_F(GeometryTest, ADelayedTweenEndsExactlyOnItsTargetOnce) {
  window->dFrameTime = 16.7;
  HookedElement *lpElement = new HookedElement(KUIElement::getRootElement());
  lpElement->setSize(10, 10);
  lpElement->setPosition(3, 4);
  lpElement->setMessageCallBack(countDone);
  // The count is global and outlives a test, so it is cleared before the tween starts.
  g_nDoneMessages = 0;
  lpElement->animatePositionTo(503.3f, -96.1f, 500, 1000, K_COUNTER_EASEINOUT);
  EXPECT_TRUE(lpElement->isAnimating());
  double dTime = 0;
  bool bMovedEarly = false;
  // Runs the 29 frames that stay inside the delay: 29 x 16.7 = 484.3, and one more would pass 500.
  while (dTime + 16.7 < 500) {
    runFrames(1);
    dTime += 16.7;
    if (lpElement->getPositionX() != 3) bMovedEarly = true;
  }
  EXPECT_FALSE(bMovedEarly);
  int nFrames = 0;
  // The frame limit keeps a tween that never ends from hanging the test.
  while (lpElement->isAnimating() && nFrames < 200) {
    runFrames(1);
    nFrames++;
  }
  // 1000 / 16.7 is just under 60. Had the frame ending the delay passed on only its 1.0 left over,
  // 61 frames would be needed.
  EXPECT_EQ(nFrames, 60);  // the frame that ends the delay counts whole
  EXPECT_EQ(lpElement->getPositionX(), 503.3f);
  EXPECT_EQ(lpElement->getPositionY(), -96.1f);
  // Further frames must not report the end a second time.
  runFrames(5);
  EXPECT_EQ(lpElement->nDoneCalls, 1);
  EXPECT_EQ(g_nDoneMessages, 1);
}

TEST_F(GeometryTest, EveryPropertyTweensThroughItsSetter) {
  KUIElement *lpElement = newElement(nullptr, 0, 0, 10, 10);
  lpElement->animateBlend(0, 0.5f, 0, 0);
  lpElement->animateScaleTo(3, 0, 0);
  lpElement->animateZAngleTo(30, 0, 0);
  lpElement->animateShearTo(0.25f, 0.5f, 0, 0);
  // Each running property holds its own bit, so tweens of different properties run side by side.
  EXPECT_EQ(lpElement->_nAnimationFlags, K_UIELEMENT_ANIM_BLEND | K_UIELEMENT_ANIM_SCALE | K_UIELEMENT_ANIM_ZANGLE |
                                             K_UIELEMENT_ANIM_SHEAR);
  runFrames(1);
  EXPECT_FALSE(lpElement->isAnimating());
  EXPECT_EQ(lpElement->getBlend(), 0.5f);
  EXPECT_EQ(lpElement->getScaleX(), 3);
  EXPECT_EQ(lpElement->getScaleY(), 3);
  EXPECT_EQ(lpElement->getZAngle(), 30);
  EXPECT_EQ(lpElement->getShearY(), 0.5f);
  window->dFrameTime = -20;  // a clock that went back holds the tween
  lpElement->animatePositionTo(100, 0, 0, 100);
  runFrames(3);
  EXPECT_EQ(lpElement->getPositionX(), 0);
  EXPECT_TRUE(lpElement->isAnimating());
}

// Frames over a still tree skip its clean parts; what changes afterwards
// must still reach every element below the change.
TEST_F(GeometryTest, ChangesAfterStillFramesReachTheWholeSubtree) {
  KUIElement *lpGrand = newElement(nullptr, 0, 0, 100, 100);
  KUIElement *lpParent = newElement(lpGrand, 10, 10, 50, 50);
  KUIElement *lpChild = newElement(lpParent, 5, 5, 10, 10);
  KUIElement *lpPoint = newElement(nullptr, 0, 0, 0, 0);  // no area, not a container
  KUIElement *lpBelowPoint = newElement(lpPoint, 0, 0, 10, 10);
  runFrames(3);
  // Positions add up down the tree: 0 + 10 + 5 = 15.
  EXPECT_EQ(lpChild->_rcAbsBoundingRect.x1, 15);

  lpGrand->setPosition(100, 0);
  runFrames(1);
  EXPECT_EQ(lpChild->_rcAbsBoundingRect.x1, 115);
  EXPECT_EQ(lpChild->_rcAbsBoundingRect.y1, 15);

  lpGrand->setBlend(0.5f);
  lpParent->setBlend(0.5f);
  runFrames(2);
  // Blend multiplies down the tree, 0.5 x 0.5 = 0.25, with the child's own blend left at its
  // default.
  EXPECT_EQ(lpChild->_fAbsBlend, 0.25f);
  lpGrand->setBlend(1);
  runFrames(1);
  EXPECT_EQ(lpChild->_fAbsBlend, 0.5f);

  // The element without area keeps its subtree stale until it counts as a container.
  lpPoint->setPosition(300, 0);
  runFrames(2);
  EXPECT_EQ(lpBelowPoint->_rcAbsBoundingRect.x1, 0);
  lpPoint->setAsContainer(true);
  runFrames(1);
  EXPECT_EQ(lpBelowPoint->_rcAbsBoundingRect.x1, 300);
}

TEST_F(GeometryTest, FrozenSubtreesSkipTheFramePass) {
  KUIElement *lpFrozen = newElement(nullptr, 0, 0, 10, 10);
  KUIElement *lpChild = newElement(lpFrozen, 0, 0, 10, 10);
  lpFrozen->freeze(true);
  // Even a tween without delay or duration needs a frame pass to apply, so the freeze holds it
  // back until the thaw.
  lpChild->animatePositionTo(50, 0, 0, 0);
  runFrames(1);
  EXPECT_EQ(lpChild->getPositionX(), 0);
  lpFrozen->freeze(false);
  runFrames(1);
  EXPECT_EQ(lpChild->getPositionX(), 50);
  EXPECT_EQ(KUIElement::getUpdatedElementsCount(), 4);  // root, orphans and the two
}

}  // namespace
