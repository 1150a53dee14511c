// Particle bursts and their element: spawning from the seeded generator,
// fixed steps, the registry's cap, culling, and the quads drawn through the
// shared batch or by a graphic that draws itself.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <functional>
#include <limits>

#include "core/KRandom.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CEmitter.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CSpriteHooks.h"
#include "player/sprites/CUIEmitter.h"
#include "tests/support/log_capture.h"
#include "tests/ui/image_test_support.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Defined only where the compiler offers __has_feature and reports address sanitizer. It compiles
// out the 2^31 - 1 particle case further down, because the sanitizer's allocator by default stops
// the program on such a request instead of failing it.
#define EMITTER_TEST_ASAN 1
#endif
#endif

namespace {

// Settings whose ranges all differ, so a value drawn for the wrong field shows.
CEmitterSettings distinctSettings() {
  // Zeroing first matters: the fields not assigned below, the accelerations among them, stay 0
  // instead of holding stack garbage.
  CEmitterSettings s;
  memset(&s, 0, sizeof(s));
  const float blend[5] = {0, 1, 0.5f, 0.25f, 0};
  memcpy(s.fBlend, blend, sizeof(blend));
  s.fAgeStepMin = 0.01f, s.fAgeStepMax = 0.02f;
  s.fVelocityMinX = -1, s.fVelocityMaxX = 1;
  s.fVelocityMinY = -3, s.fVelocityMaxY = -2;
  s.fAngleMin = 10, s.fAngleMax = 20;
  s.fAngleSpeedMin = 100, s.fAngleSpeedMax = 200;
  s.fScaleMin = 1, s.fScaleMax = 2;
  s.fScaleSpeedMin = -0.5f, s.fScaleSpeedMax = -0.25f;
  // The spawn test repeats these eight colour bounds as literals, so the two places have to change
  // together.
  const float lo[4] = {0.1f, 0.2f, 0.3f, 0.4f}, hi[4] = {0.5f, 0.7f, 0.9f, 1.0f};
  memcpy(s.fColorMin, lo, sizeof(lo));
  memcpy(s.fColorMax, hi, sizeof(hi));
  return s;
}

// Settings of still particles: no ageing, no motion, full opacity.
CEmitterSettings stillSettings() {
  // With an age step of 0 a particle stays alive however often it is stepped, so a burst of these
  // goes only when it is retired, cleared or destroyed.
  CEmitterSettings s;
  memset(&s, 0, sizeof(s));
  // Five equal keys interpolate to 1 between any two of them, so a quad's alpha differs from 1
  // only where a test edits a key.
  for (float &f : s.fBlend) f = 1;
  s.fScaleMin = s.fScaleMax = 1;
  for (int i = 0; i < 4; i++) s.fColorMin[i] = s.fColorMax[i] = 1;
  return s;
}

// The caller owns the burst until it is handed to an element or a list. Tests that keep it to
// themselves delete it, since TearDown expects no live burst to remain.
CEmitter *burst(int32_t nCapacity, const CEmitterSettings &settings, KGraphic *lpTexture = nullptr) {
  return new CEmitter(nCapacity, lpTexture, 0, 0, 8, 4, K_ALPHAOP_SRCALPHA, K_ALPHAOP_ONE, settings, 0, 0);
}

// Maps one 32-bit number to [0, 1): 0x80000000 gives 0.5. The division is done in double because a
// float would round 0xffffffff up to 1. Each call uses up one number, so the order of calls is
// part of what the spawn test checks.
double unit() { return (double)KRandom::nextU32() / 4294967296.0; }
// The product and the sum are carried in double and rounded to float once, at the end. The spawn
// test compares with EXPECT_EQ, so another order of operations could miss by the last bit.
float lerp(float a, float b, double u) { return (float)(a + (b - a) * u); }

// The cap and the count of live bursts are static and outlast a test, so this fixture puts the cap
// back and checks that the count has returned to 0.
class Emitters : public ImageTree {
protected:
  void TearDown() override {
    CEmitter::setCap(0);
    ImageTree::TearDown();
    // Checked after the base's TearDown because several tests leave their elements in the tree,
    // and those hold their bursts until the tree is torn down.
    EXPECT_EQ(CEmitter::getLiveCount(), 0);
  }
  CUIEmitter *emitter() { return new CUIEmitter(KUIElement::getRootElement()); }
};

// Spawns from a known seed, then seeds again and recomputes each field from the same numbers. A
// draw that is added, dropped or moved shifts every value after it, so this pins the order as well
// as the ranges.
TEST_F(Emitters, SpawnDrawsEachValueInOrder) {
  const CEmitterSettings s = distinctSettings();
  // Room for five while three and three are asked for: the rectangle takes slots 0 to 2 and the
  // ring is cut to slots 3 and 4.
  CEmitter *lpBurst = burst(5, s);
  KRandom::seed(1234);
  lpBurst->spawnInRectangle(3, 20, 10, 60, 30);
  lpBurst->spawnInRing(3, 10, 5, 20, 15, 0.5f, 1.5f);
  ASSERT_EQ(lpBurst->_nSpawned, 5);  // the ring got the two that fit

  KRandom::seed(1234);
  for (int32_t i = 0; i < 5; i++) {
    const CParticle &p = lpBurst->_lpParticles[i];
    SCOPED_TRACE(i);
    EXPECT_TRUE(p.bAlive);
    EXPECT_EQ(p.fAge, 0.0f);
    EXPECT_EQ(p.fAgeStep, lerp(s.fAgeStepMin, s.fAgeStepMax, unit()));
    EXPECT_EQ(p.fVelocityX, lerp(s.fVelocityMinX, s.fVelocityMaxX, unit()));
    EXPECT_EQ(p.fVelocityY, lerp(s.fVelocityMinY, s.fVelocityMaxY, unit()));
    EXPECT_EQ(p.fAngle, lerp(s.fAngleMin, s.fAngleMax, unit()));
    EXPECT_EQ(p.fAngleSpeed, lerp(s.fAngleSpeedMin, s.fAngleSpeedMax, unit()));
    EXPECT_EQ(p.fScale, lerp(s.fScaleMin, s.fScaleMax, unit()));
    EXPECT_EQ(p.fScaleSpeed, lerp(s.fScaleSpeedMin, s.fScaleSpeedMax, unit()));
    // One number serves all four channels, so a colour lies on the line between the two end
    // colours. At 0.5 it is red 0.3, green 0.45, blue 0.6, alpha 0.7.
    double c = unit();
    EXPECT_EQ(p.fRed, lerp(0.1f, 0.5f, c));
    EXPECT_EQ(p.fGreen, lerp(0.2f, 0.7f, c));
    EXPECT_EQ(p.fBlue, lerp(0.3f, 0.9f, c));
    EXPECT_EQ(p.fAlpha, lerp(0.4f, 1.0f, c));
    if (i < 3) {
      // 40 and 20 are the outer size less the inner one (60 - 20, 30 - 10). The offset is then
      // pushed away from the centre by half the inner size: a draw of 0.75 gives x = 10, moved out
      // to 20. The x number is drawn before the y number.
      float x = (float)((unit() - 0.5) * 40), y = (float)((unit() - 0.5) * 20);
      EXPECT_EQ(p.fX, x >= 0 ? x + 10 : x - 10);
      EXPECT_EQ(p.fY, y >= 0 ? y + 5 : y - 5);
    } else {
      // The angle is drawn first, then a separate radius for each axis: 10 to 20 across and 5 to
      // 15 down.
      float t = lerp(0.5f, 1.5f, unit());
      float rx = lerp(10, 20, unit()), ry = lerp(5, 15, unit());
      EXPECT_EQ(p.fX, rx * cosf(t));
      EXPECT_EQ(p.fY, ry * sinf(t));
    }
  }
  // Full: nothing more is spawned.
  lpBurst->spawnInRing(1, 1, 1, 1, 1, 0, 1);
  EXPECT_EQ(lpBurst->_nSpawned, 5);
  delete lpBurst;
}

TEST_F(Emitters, BandAndRingKeepTheirBounds) {
  KRandom::seed(7);
  CEmitter *lpBand = burst(2000, stillSettings());
  lpBand->spawnInRectangle(2000, 20, 10, 60, 30);
  CEmitter *lpRing = burst(2000, stillSettings());
  lpRing->spawnInRing(2000, 10, 5, 20, 15, 0, 3.14159265f / 2);
  for (int32_t i = 0; i < 2000; i++) {
    const CParticle &b = lpBand->_lpParticles[i];
    // Both axes keep clear of their inner half size at once, so the particles fill four corner
    // blocks and not a whole frame around the inner rectangle.
    ASSERT_GE(fabsf(b.fX), 10.0f);
    ASSERT_LE(fabsf(b.fX), 30.0f);
    ASSERT_GE(fabsf(b.fY), 5.0f);
    ASSERT_LE(fabsf(b.fY), 15.0f);
    const CParticle &r = lpRing->_lpParticles[i];
    // A quarter turn from 0 keeps both coordinates non-negative. The small tolerance is for the
    // cosine near a right angle, which may round to just below 0.
    ASSERT_GE(r.fX, -1e-4f);
    ASSERT_GE(r.fY, -1e-4f);
    // 400 and 225 are the outer radii squared, 100 and 25 below the inner ones. Although the two
    // radii are drawn separately, each term stays within the bounds set by the squared cosine or
    // sine, so the sum keeps between the two ellipses.
    ASSERT_LE(r.fX * r.fX / 400 + r.fY * r.fY / 225, 1.0001f);
    ASSERT_GE(r.fX * r.fX / 100 + r.fY * r.fY / 25, 0.9999f);
  }
  delete lpBand;
  delete lpRing;
}

TEST_F(Emitters, TheCapRetiresTheOldestBurstAtItsNextStep) {
  capParticleBursts(500);
  EXPECT_EQ(CEmitter::getCap(), 500);
  CUIEmitter *lpElement = emitter();
  std::vector<CEmitter *> bursts;
  // The 501st burst passes the cap of 500 and retires the first.
  for (int i = 0; i < 501; i++) {
    CEmitter *lpBurst = burst(1, stillSettings());
    lpBurst->spawnInRectangle(1, 0, 0, 0, 0);
    lpElement->addEmitter(lpBurst);
    bursts.push_back(lpBurst);
  }
  // A retired burst leaves the live count at once but stays in its element's list until the next
  // step, hence 500 here against 501 in the list. The step takes it out, so bursts[0] is read only
  // before advance.
  EXPECT_EQ(CEmitter::getLiveCount(), 500);
  EXPECT_TRUE(bursts[0]->_bRetired);
  EXPECT_FALSE(bursts[1]->_bRetired);
  EXPECT_EQ(lpElement->_emitters._bursts.getCount(), 501);
  lpElement->advance(10);
  EXPECT_EQ(lpElement->_emitters._bursts.getCount(), 500);
  EXPECT_EQ(lpElement->_emitters._bursts.getHead(), bursts[1]);

  // Destroying the element empties the registry; without a cap nothing retires.
  delete lpElement;
  EXPECT_EQ(CEmitter::getLiveCount(), 0);
  capParticleBursts(0);
  lpElement = emitter();
  // These bursts have spawned nothing, yet they count as live from the moment they exist.
  for (int i = 0; i < 600; i++) lpElement->addEmitter(burst(1, stillSettings()));
  EXPECT_EQ(CEmitter::getLiveCount(), 600);
}

TEST_F(Emitters, StepsAreTenMillisecondsAtMostTwentyAFrame) {
  CEmitterSettings s = stillSettings();
  s.fVelocityMinX = s.fVelocityMaxX = 1;  // x counts the steps
  // From scale 1 the steps give 0.7, 0.4 and 0.1, and the fourth would go below 0. That is why the
  // scale is checked only for cases of four steps or more.
  s.fScaleSpeedMin = s.fScaleSpeedMax = -0.3f;
  struct Case {
    float fTimeScale;
    std::vector<double> frames;
    float fSteps;
  };
  // Frame times are in milliseconds. The first case owes 35 steps and gets 20; in the third, 15 ms
  // gives one step and leaves 5, which the next 5 ms completes to a second.
  const Case cases[] = {
      {1, {350}, 20},           // a long frame is not caught up
      {2, {10}, 2},             // twice the time scale, twice the steps
      {1, {15, 5}, 2},          // the rest carries to the next frame
      {1, {9}, 0},
      {-1, {100, 100}, 0},      // a negative scale owes nothing
      {std::numeric_limits<float>::quiet_NaN(), {10}, 0},
  };
  for (const Case &c : cases) {
    CUIEmitter *lpElement = emitter();
    lpElement->_fTimeScale = c.fTimeScale;
    CEmitter *lpBurst = burst(1, s);
    lpBurst->spawnInRectangle(1, 0, 0, 0, 0);
    lpElement->addEmitter(lpBurst);
    for (double dFrame : c.frames) lpElement->advance(dFrame);
    EXPECT_EQ(lpBurst->_lpParticles[0].fX, c.fSteps) << c.fTimeScale << " " << c.frames[0];
    // A NaN that reached the budget would survive every later sum and the element would not step
    // again, so the NaN scale has to be kept out of it.
    EXPECT_TRUE(std::isfinite(lpElement->_dTimeBudget));
    if (c.fSteps >= 4) {
      EXPECT_EQ(lpBurst->_lpParticles[0].fScale, 0.0f);  // shrinks to 0 and stays
    }
    delete lpElement;
  }
}

TEST_F(Emitters, TheTreesFramePassStepsOnTheFrameTime) {
  CEmitterSettings s = stillSettings();
  s.fVelocityMinX = s.fVelocityMaxX = 1;
  CUIEmitter *lpElement = emitter();
  CEmitter *lpBurst = burst(1, s);
  lpBurst->spawnInRectangle(1, 0, 0, 0, 0);
  lpElement->addEmitter(lpBurst);
  window->dFrameTime = 35;  // no game runs here: the window's frame time
  // 35 ms gives three steps and leaves 5 ms; the second frame then has 40 ms and gives four, seven
  // in all.
  runFrames(2);
  EXPECT_EQ(lpBurst->_lpParticles[0].fX, 7.0f);
}

TEST_F(Emitters, AStepAgesParticlesOutAndABurstDiesAfterItsLast) {
  CEmitterSettings s = stillSettings();
  s.fAgeStepMin = s.fAgeStepMax = 0.5f;
  s.fVelocityMinY = s.fVelocityMaxY = 2;
  s.fVelocityAccelY = 1;
  s.fScaleSpeedMin = s.fScaleSpeedMax = 0.25f;
  s.fScaleAccel = 0.5f;
  // The list is used without an element, so no frame time or culling comes in: one call is one
  // step.
  CEmitterList list;
  CEmitter *lpBurst = burst(1, s);
  lpBurst->spawnInRectangle(1, 0, 0, 0, 0);
  list.add(lpBurst);
  list.step();
  // The reference points into the burst's own particles, so it may be read only while the list
  // still holds the burst, that is, before the third step.
  const CParticle &p = lpBurst->_lpParticles[0];
  EXPECT_EQ(p.fAge, 0.5f);
  // Position and scale move by the old speed, and only then does the speed gain its acceleration:
  // y goes 0 to 2 and the velocity 2 to 3, the scale 1 to 1.25 and its speed 0.25 to 0.75.
  EXPECT_EQ(p.fY, 2.0f);
  EXPECT_EQ(p.fVelocityY, 3.0f);
  EXPECT_EQ(p.fScale, 1.25f);
  EXPECT_EQ(p.fScaleSpeed, 0.75f);
  list.step();  // ages out: age 1, not moved
  EXPECT_FALSE(p.bAlive);
  EXPECT_EQ(p.fAge, 1.0f);
  EXPECT_EQ(p.fY, 2.0f);
  EXPECT_TRUE(list.holdsBursts());
  list.step();  // no particle alive: the burst goes
  EXPECT_FALSE(list.holdsBursts());
  EXPECT_EQ(CEmitter::getLiveCount(), 0);
}

TEST_F(Emitters, OpacityFollowsTheFiveKeys) {
  CEmitter *lpBurst = burst(1, distinctSettings());  // keys 0, 1, 0.5, 0.25, 0
  // The keys stand at ages 0, 0.25, 0.5, 0.75 and 1 with straight lines between. Age 0.875 is
  // halfway from 0.25 to 0, hence 0.125.
  const struct {
    float fAge, fOpacity;
  } cases[] = {{0, 0}, {0.125f, 0.5f}, {0.5f, 0.5f}, {0.875f, 0.125f}, {1, 0},
               {-0.3f, 0}, {-5, 0}, {0.25f, 1}, {2, 0}};
  for (const auto &c : cases) EXPECT_FLOAT_EQ(lpBurst->opacityAt(c.fAge), c.fOpacity) << c.fAge;
  // With a first key of 0, clamping to that key and returning 0 would look alike, so the key is
  // raised to tell them apart.
  lpBurst->_settings.fBlend[0] = 0.75f;
  EXPECT_EQ(lpBurst->opacityAt(-0.3f), 0.75f);  // a negative age reads the first key, not before it
  // A NaN fails every ordered comparison and has no defined conversion to an integer, so it must
  // be caught before an age can choose a key.
  EXPECT_EQ(lpBurst->opacityAt(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  EXPECT_EQ(lpBurst->opacityAt(std::numeric_limits<float>::infinity()), 0.0f);
  delete lpBurst;
}

TEST_F(Emitters, ABurstThatCannotBeAllocatedIsEmpty) {
  CEmitter *lpNone = burst(0, stillSettings());
  CEmitter *lpNegative = burst(-5, stillSettings());
  for (CEmitter *lpBurst : {lpNone, lpNegative}) {
    lpBurst->spawnInRectangle(10, 0, 0, 1, 1);
    EXPECT_EQ(lpBurst->_nSpawned, 0);
    EXPECT_EQ(lpBurst->_nCapacity, 0);
    EXPECT_FALSE(lpBurst->step());
    delete lpBurst;
  }
#ifndef EMITTER_TEST_ASAN
  // 2^31 - 1 particles: the size passes 32 bits on i686 and memory elsewhere.
  LogCapture log;
  CEmitter *lpHuge = burst(0x7fffffff, stillSettings());
  // Where memory is promised before it is used, this allocation can succeed, so the failure is
  // checked only if it happened.
  if (!lpHuge->_lpParticles) {
    EXPECT_EQ(lpHuge->_nCapacity, 0);
    EXPECT_EQ(log.count("Game: no room for a burst of 2147483647 particles, ERROR"), 1);
    lpHuge->spawnInRing(100, 0, 0, 1, 1, 0, 1);
    EXPECT_EQ(lpHuge->_nSpawned, 0);
  }
  delete lpHuge;
#endif
}

// A burst of still particles of an 8 x 4 source placed by hand.
CEmitter *stillBurst(KGraphic *lpTexture, std::initializer_list<std::pair<float, float>> positions) {
  CEmitter *lpBurst = burst((int32_t)positions.size(), stillSettings(), lpTexture);
  // Spawning makes the particles alive and gives them scale and colour; a rectangle of no size
  // puts them at 0, and the loop then sets the wanted positions.
  lpBurst->spawnInRectangle((int32_t)positions.size(), 0, 0, 0, 0);
  int32_t i = 0;
  for (const auto &at : positions) {
    lpBurst->_lpParticles[i].fX = at.first;
    lpBurst->_lpParticles[i].fY = at.second;
    i++;
  }
  return lpBurst;
}

struct Centre {
  float x, y;
};
// The mean of the four corners does not change when a quad is turned or scaled about its centre,
// so it can be compared without undoing either.
Centre centreOf(const DrawnQuad &quad) {
  return {(quad.dst[0] + quad.dst[2] + quad.dst[4] + quad.dst[6]) / 4,
          (quad.dst[1] + quad.dst[3] + quad.dst[5] + quad.dst[7]) / 4};
}

TEST_F(Emitters, QuadsAreTintedByParticleAndElementOnBothPaths) {
  for (bool bSpliced : {false, true}) {
    SCOPED_TRACE(bSpliced ? "spliced" : "batched");
    g_quads.clear();
    QuadGraphic graphic(8, 4, bSpliced);
    // A colour unlike anything drawn below, so that the check at the end can tell whether drawing
    // put it back.
    graphic.setBlitColor(0.25f, 0.25f, 0.25f, 0.25f);
    CUIEmitter *lpElement = emitter();
    lpElement->setPosition(100, 50);
    lpElement->setColor(0.5f, 1, 1, 0.8f);
    lpElement->setLightness(0.5f);
    CEmitter *lpBurst = stillBurst(&graphic, {{10, 20}, {0, 0}, {30, 0}, {40, 0}});
    lpBurst->_fOriginX = 1;
    lpBurst->_fOriginY = 2;
    CParticle *p = lpBurst->_lpParticles;
    p[0].fRed = 0.5f, p[0].fGreen = 1, p[0].fBlue = 0.25f, p[0].fAlpha = 1;
    p[0].fAge = 0.125f;  // between keys 1 and 0.5 below: 0.75
    p[0].fScale = 2;
    p[0].fAngle = 30;
    lpBurst->_settings.fBlend[1] = 0.5f;
    p[1].bAlive = 0;                                        // dead
    p[2].fAge = std::numeric_limits<float>::quiet_NaN();    // not a number: not drawn
    p[3].fAge = -0.5f;                                      // before the first key: drawn as age 0
    lpElement->addEmitter(lpBurst);
    ImageTree::draw(lpElement, 0.5f);

    ASSERT_EQ(g_quads.size(), 2u);
    const DrawnQuad &q = g_quads[0];
    EXPECT_EQ(q.bBatched, !bSpliced);
    EXPECT_EQ(q.lpGraphic, &graphic);
    // Opacity by age travels as the quad's own alpha, apart from the tint: 0.75 here, while the
    // tint's alpha is 1 x 0.8 x 0.5 = 0.4.
    EXPECT_FLOAT_EQ(q.fAlpha, 0.75f);
    // Particle colour x element colour x lightness, alpha x the drawn blend.
    EXPECT_FLOAT_EQ(q.color[0], 0.5f * 0.5f * 0.5f);
    EXPECT_FLOAT_EQ(q.color[1], 1 * 0.5f);
    EXPECT_FLOAT_EQ(q.color[2], 0.25f * 0.5f);
    EXPECT_FLOAT_EQ(q.color[3], 0.8f * 0.5f);
    EXPECT_EQ(q.ops[0], K_ALPHAOP_SRCALPHA);
    EXPECT_EQ(q.ops[1], K_ALPHAOP_ONE);
    // Centred on the particle and the origin, turned and scaled about it.
    Centre c = centreOf(q);
    // Element position, particle position and burst origin add up: 100 + 10 + 1 across and 50 + 20
    // + 2 down.
    EXPECT_NEAR(c.x, 111, 1e-3);
    EXPECT_NEAR(c.y, 72, 1e-3);
    float fSide = hypotf(q.dst[2] - q.dst[0], q.dst[3] - q.dst[1]);
    EXPECT_NEAR(fSide, 16, 1e-3);  // 8 wide at scale 2
    EXPECT_NEAR(fabsf(atan2f(q.dst[3] - q.dst[1], q.dst[2] - q.dst[0])) * 180 / 3.14159265f, 30, 1e-2);
    EXPECT_FLOAT_EQ(g_quads[1].fAlpha, 1);  // key 0 of the still settings
    // The graphic has its own colour and blending back.
    float color[4];
    graphic.getBlitColor(color);
    EXPECT_EQ(color[0], 0.25f);
    EXPECT_EQ(color[3], 0.25f);
    if (bSpliced) {
      EXPECT_EQ(graphic.getDstAlphaOp(), K_ALPHAOP_INVSRCALPHA);
    }
    delete lpElement;
  }
}

TEST_F(Emitters, ABurstStaysWhereItWasEmittedWhenItsElementMoves) {
  QuadGraphic graphic(8, 4);
  KUIElement *lpParent = new KUIElement(KUIElement::getRootElement());
  lpParent->setPosition(5, 7);
  CUIEmitter *lpElement = new CUIEmitter(lpParent);
  lpElement->setPosition(100, 50);
  // The burst learns its element only in addEmitter, so its place is fixed there: 5 + 100 across
  // and 7 + 50 down. The later setPosition affects just the second burst.
  lpElement->addEmitter(stillBurst(&graphic, {{0, 0}}));
  lpElement->setPosition(300, 60);
  lpElement->addEmitter(stillBurst(&graphic, {{0, 0}}));
  ImageTree::draw(lpElement);
  ASSERT_EQ(g_quads.size(), 2u);
  EXPECT_NEAR(centreOf(g_quads[0]).x, 105, 1e-3);
  EXPECT_NEAR(centreOf(g_quads[0]).y, 57, 1e-3);
  EXPECT_NEAR(centreOf(g_quads[1]).x, 305, 1e-3);
  EXPECT_NEAR(centreOf(g_quads[1]).y, 67, 1e-3);
  // The parent carries both along.
  lpParent->setPosition(0, 0);
  g_quads.clear();
  ImageTree::draw(lpElement);
  EXPECT_NEAR(centreOf(g_quads[0]).x, 100, 1e-3);
  EXPECT_NEAR(centreOf(g_quads[1]).x, 300, 1e-3);
}

// A scene of one particle brush whose origin is (4, 2), and its sprite.
struct ParticleScene {
  ParticleScene() {
    scene.nBrushes = 1;
    scene.lpBrushes = new CBrush[1];
    CBrush &brush = scene.lpBrushes[0];
    brush.nParticles = 10;
    // The origin is the pivot less the corner of the source rectangle: 20 - 16 = 4 and 10 - 8 = 2.
    brush.fTexSrcX1 = 16, brush.fPivotX = 20;
    brush.fTexSrcY1 = 8, brush.fPivotY = 10;
    sprite.lpScene = &scene;
    sprite.nBrushIndex = 0;
  }
  // The marked elements stay in the tree until TearDown, after this sprite is gone, so their link
  // to it has to be dropped here.
  ~ParticleScene() { CPlayer::forgetSpriteElements(&sprite); }
  CScene scene;
  CSprite sprite;
};

TEST_F(Emitters, AnEmitterFarOffScreenRests) {
  ParticleScene particles;
  QuadGraphic graphic(8, 4);
  CEmitterSettings s = stillSettings();
  s.fVelocityMinX = s.fVelocityMaxX = 1;
  CUIEmitter *lpMarked = emitter();
  // This link is what lets the element find its sprite, and through it the scene and the brush
  // whose origin decides whether it rests.
  CPlayer::markElementSprite(lpMarked, &particles.sprite);
  // User data alone is not a sprite: this one never rests.
  CUIEmitter *lpUnmarked = emitter();
  lpUnmarked->setUserData(&particles.sprite);
  for (CUIEmitter *lpElement : {lpMarked, lpUnmarked}) {
    lpElement->_fClipMargin = 10;
    lpElement->setPosition(-15, 100);  // the origin at x = -11
    CEmitter *lpBurst = burst(1, s, &graphic);
    lpBurst->spawnInRectangle(1, 0, 0, 0, 0);
    lpElement->addEmitter(lpBurst);
  }
  const CParticle &marked = lpMarked->_emitters._bursts.getHead()->_lpParticles[0];
  const CParticle &unmarked = lpUnmarked->_emitters._bursts.getHead()->_lpParticles[0];

  lpMarked->advance(30);
  lpUnmarked->advance(30);
  EXPECT_FALSE(lpMarked->isActive());
  EXPECT_EQ(marked.fX, 0.0f);
  EXPECT_TRUE(lpUnmarked->isActive());
  EXPECT_EQ(unmarked.fX, 3.0f);
  ImageTree::draw(lpMarked);
  EXPECT_TRUE(g_quads.empty());

  lpMarked->setPosition(-14, 100);  // the origin at x = -10: back within the margin
  lpMarked->advance(30);
  EXPECT_TRUE(lpMarked->isActive());
  // Three steps and not six: the 30 ms that passed at rest are not owed afterwards.
  EXPECT_EQ(marked.fX, 3.0f);
  ImageTree::draw(lpMarked);
  EXPECT_EQ(g_quads.size(), 1u);

  // Below and to the right alike.
  lpMarked->setPosition(700, 620);
  lpMarked->advance(10);
  EXPECT_FALSE(lpMarked->isActive());

  // With nothing to judge by, the element stays as it was, at rest or not,
  // wherever it stands.
  const struct {
    const char *lpszWhat;
    std::function<void()> lose;
  } losses[] = {
      {"a brush that no longer emits", [&] { particles.scene.lpBrushes[0].nParticles = 0; }},
      {"a brush out of the scene's range", [&] { particles.sprite.nBrushIndex = 1; }},
      {"no scene", [&] { particles.sprite.lpScene = nullptr; }},
  };
  // The losses pile up, as none is undone before the next. Each one alone must already be enough
  // to leave the element unjudged.
  for (const auto &loss : losses) {
    SCOPED_TRACE(loss.lpszWhat);
    loss.lose();
    for (uint8_t bActive : {0, 1}) {
      lpMarked->_bActive = bActive;
      // Each position contradicts the state: a resting element stands in view and an active one
      // far outside, so a judgement would show as a change.
      lpMarked->setPosition(bActive ? -500 : 100, 100);  // where a judgement would turn it over
      lpMarked->advance(10);
      EXPECT_EQ(lpMarked->_bActive, bActive);
    }
  }
  lpUnmarked->_bActive = 0;
  lpUnmarked->advance(10);
  EXPECT_FALSE(lpUnmarked->isActive());
}

TEST_F(Emitters, ClearingAndTheResetHook) {
  CUIEmitter *lpElement = emitter();
  EXPECT_FALSE(lpElement->holdsEmitters());
  lpElement->addEmitter(burst(1, stillSettings()));
  // A null burst is ignored, and the count below stays at 1.
  lpElement->addEmitter(nullptr);
  EXPECT_TRUE(lpElement->holdsEmitters());
  EXPECT_EQ(CEmitter::getLiveCount(), 1);
  // The hook leaves other images alone and empties an emitter.
  KUIImage *lpImage = new KUIImage(KUIElement::getRootElement());
  clearSpriteParticles(lpImage);
  clearSpriteParticles(nullptr);
  EXPECT_TRUE(lpElement->holdsEmitters());
  clearSpriteParticles(lpElement);
  EXPECT_FALSE(lpElement->holdsEmitters());
  EXPECT_EQ(CEmitter::getLiveCount(), 0);
}

TEST_F(Emitters, AResetSceneClearsTheBurstsOfItsParticleSprites) {
  CPlayer *lpPlayer = new CPlayer();
  CScene *lpScene = new CScene();
  strcpy(lpScene->szName, "forge");
  lpScene->nBrushes = 1;
  lpScene->lpBrushes = new CBrush[1];
  // A particle count above 0 is what makes this a particle brush, and so its sprite one whose
  // bursts a reset clears.
  lpScene->lpBrushes[0].nParticles = 4;
  CSprite *lpSprite = new CSprite();
  lpSprite->nId = 1;
  lpSprite->nBrushIndex = 0;
  lpScene->addSprite(lpSprite);
  lpScene->nLoadState = CSCENE_PARSED;
  lpPlayer->scenes().add(lpScene);
  CSceneState *lpState = lpPlayer->getSceneState("forge");
  ASSERT_NE(lpState, nullptr);

  // Attached by hand, as the element builder would.
  CUIEmitter *lpElement = emitter();
  // The reset reaches the element through this pointer.
  lpSprite->lpImage = lpElement;
  lpElement->addEmitter(burst(4, stillSettings()));
  lpPlayer->resetScene(lpScene, lpState);
  EXPECT_FALSE(lpElement->holdsEmitters());
  delete lpPlayer;
}

}  // namespace
