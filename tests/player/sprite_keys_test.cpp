// The key maths of sprites on records made in memory: interpolation on the
// four path shapes with easing and looping, the brush frame, the current key
// search, playback, the geometry queries, and sprites without keys.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "tests/player/sprite_test_records.h"

namespace {

using SpriteKeys = SpriteRecords;

// Two straight keys with different numbers for each blended value, read at u = 500 / 1000 = 0.5,
// so the expected results are plain averages. The flags and the brush frame limit are the
// exception: they must come over whole from the first key.
TEST_F(SpriteKeys, TwoLinearKeysLerpEveryValueAtTheMidpoint) {
  CSpriteKey a = makeKey(0, 100, 200), b = makeKey(1000, 300, 100);
  // Half widths of 10 here and 20 on the second key average to 15, which around the anchor at 200
  // gives 185 to 215.
  a.fRectX1 = 90, a.fRectY1 = 190, a.fRectX2 = 110, a.fRectY2 = 210;
  b.fRectX1 = 280, b.fRectY1 = 80, b.fRectX2 = 320, b.fRectY2 = 120;
  a.fAngle = 0, b.fAngle = 90;
  a.fRed = 1, a.fGreen = 0, a.fAlpha = 1, b.fRed = 0, b.fGreen = 1, b.fAlpha = 0.5f;
  a.fLightness = 1, b.fLightness = 2;
  a.fQuadOffset[2][0] = 4, b.fQuadOffset[2][0] = 8;
  // The flags 3 and 4 have no bit in common, so taking the second key's flags or mixing the two
  // sets would fail the check for 3.
  a.nFlags = 3, b.nFlags = 4, a.nMaxBrushFrame = 7;
  setKeys({a, b});
  state.fClock = 500;
  CSpriteKey key = sprite.interpolateKey();
  EXPECT_EQ(key.nIndex, 0);
  EXPECT_FLOAT_EQ(key.fAnchorX, 200);
  EXPECT_FLOAT_EQ(key.fAnchorY, 150);
  // The rectangle keeps its place around the anchor: 10 then 20 pixels around it.
  EXPECT_FLOAT_EQ(key.fRectX1, 185);
  EXPECT_FLOAT_EQ(key.fRectX2, 215);
  EXPECT_FLOAT_EQ(key.fAngle, 45);
  EXPECT_FLOAT_EQ(key.fRed, 0.5f);
  EXPECT_FLOAT_EQ(key.fGreen, 0.5f);
  EXPECT_FLOAT_EQ(key.fAlpha, 0.75f);
  EXPECT_FLOAT_EQ(key.fLightness, 1.5f);
  EXPECT_FLOAT_EQ(key.fQuadOffset[2][0], 6);
  EXPECT_EQ(key.nFlags, 3u);  // copied from the key whose span holds the time
  EXPECT_EQ(key.nMaxBrushFrame, 7);
}

// An index of -1 goes with alpha 0 but still with the first key's anchor, so a hidden sprite has a
// defined place. Past the end without looping, the final key holds with its alpha unchanged.
TEST_F(SpriteKeys, BeforeTheFirstKeyStoppedAndAfterTheEnd) {
  struct Case {
    const char *lpszWhat;
    double fClock;
    int32_t nPlayMode;
    bool bLoop;
    int32_t nIndex;
    float fAnchorX, fAlpha;
  } cases[] = {
      {"before the first key: invisible", 50, 1, false, -1, 10, 0},
      {"stopped: the first key, invisible", 700, 0, false, -1, 10, 0},
      {"after the final key: the final key", 5000, 1, false, 1, 30, 1},
      {"looping: the time wraps", 1100 + 600, 1, true, 0, 20, 1},
  };
  // The loop length is the final key's time, 1100, and not the 1000 ms between the keys. A clock
  // of 1700 wraps to 600, which is (600 - 100) / 1000 = 0.5 of the span and gives anchor 10 + 0.5
  // x 20 = 20. Wrapping by 1000 would give 700 and an anchor of 22.
  setKeys({makeKey(100, 10, 0), makeKey(1100, 30, 0)});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszWhat);
    state.fClock = c.fClock;
    // The state and the sprite outlive a case, so clock, play mode and looping are written afresh
    // in every round.
    state.nPlayMode = c.nPlayMode;
    sprite.bOptions[CSPRITE_OPT_LOOPKEYS] = c.bLoop;
    CSpriteKey key = sprite.interpolateKey();
    EXPECT_EQ(key.nIndex, c.nIndex);
    EXPECT_FLOAT_EQ(key.fAnchorX, c.fAnchorX);
    EXPECT_FLOAT_EQ(key.fAlpha, c.fAlpha);
  }
}

// With one key there is no span to divide by: the sprite is hidden before the key's time and shows
// that key from exactly that time on, however large the clock.
TEST_F(SpriteKeys, ASingleKeyAndLoopingOverAFinalKeyAtTimeZero) {
  setKeys({makeKey(200, 5, 6)});
  state.fClock = 100;
  EXPECT_FLOAT_EQ(sprite.interpolateKey().fAlpha, 0);
  for (double fClock : {200.0, 250.0, 1e9}) {
    state.fClock = fClock;
    CSpriteKey key = sprite.interpolateKey();
    EXPECT_EQ(key.nIndex, 0);
    EXPECT_FLOAT_EQ(key.fAlpha, 1);
  }
  // "loopkeys" with the final key at 0 keeps the time at 0.
  setKeys({makeKey(0, 5, 6)});
  // The loop length is 0 here, and a remainder by 0 is not a number. Both the interpolation and
  // the current key search have to settle on key 0 instead.
  sprite.bOptions[CSPRITE_OPT_LOOPKEYS] = 1;
  state.fClock = 12345;
  EXPECT_EQ(sprite.interpolateKey().nIndex, 0);
  EXPECT_EQ(sprite.getCurrentKey(&sprite), 0);
}

// A looping clock many loops on, at and beside a multiple of the loop, or
// past the range where a quotient of floats is whole to the unit, reads the
// keys exactly as its remainder does: place, current key and brush frame.
TEST_F(SpriteKeys, ALoopingClockReadsTheKeysAsItsRemainderDoes) {
  // Most multiples of 750.3 have to be rounded to fit a float, so clocks near a loop's end fall
  // just before or just after the true boundary.
  const float T = 750.3f;
  // The last key's anchor is at 7 and the first one's at 0, so a clock at the boundary that is
  // read from the wrong end of the loop shows as a different place.
  CSpriteKey a = makeKey(0, 0, 0), b = makeKey(T / 3, 100, 40), c = makeKey(T, 7, 0);
  a.nMaxBrushFrame = 3, b.nMaxBrushFrame = 5;
  setKeys({a, b, c});
  brush().fAnimRate = 10;
  sprite.bOptions[CSPRITE_OPT_LOOPKEYS] = 1;
  sprite.bOptions[CSPRITE_OPT_WRAPANIM] = 1;
  // 1e30 is about 1.3e27 loops, more than a 64-bit integer can count, so the wrap can't go through
  // an integer loop count.
  std::vector<float> clocks = {T / 2, 3e11f, 1e30f};
  for (double fLoops : {1.0, 2.0, 3.0, 7.0, 1000.0, 123457.0, 3e6, 2e8}) {
    float fMultiple = (float)(fLoops * T);
    // Four clocks per loop count: the multiple rounded to float, the next float below it, the next
    // one above it, and the middle of the following loop.
    clocks.insert(clocks.end(), {fMultiple, nextafterf(fMultiple, 0), nextafterf(fMultiple, INFINITY),
                                 (float)((fLoops + 0.5) * T)});
  }
  for (float fClock : clocks) {
    SCOPED_TRACE(fClock);
    state.fClock = fClock;
    CSpriteKey looped = sprite.interpolateKey();
    int32_t nLoopedKey = CSprite::getCurrentKey(&sprite);
    float fLoopedFrame = sprite.computeBrushFrame(nLoopedKey);
    // fmodf gives its remainder without rounding, so the readings before and after this line can
    // be compared for exact equality and need no tolerance.
    state.fClock = fmodf(fClock, T);
    CSpriteKey key = sprite.interpolateKey();
    EXPECT_EQ(looped.nIndex, key.nIndex);
    EXPECT_EQ(looped.fAnchorX, key.fAnchorX);
    EXPECT_EQ(looped.fAnchorY, key.fAnchorY);
    EXPECT_EQ(nLoopedKey, CSprite::getCurrentKey(&sprite));
    // The same key index goes into both calls, so a difference here could come only from how the
    // brush frame reads the clock.
    EXPECT_EQ(fLoopedFrame, sprite.computeBrushFrame(nLoopedKey));
  }
}

// The curves are first checked alone through easeKeyTime, then inside a looping interpolation. At
// u = 0.5 easing in gives about 0.293 and easing out about 0.707; with both, u = 0.25 gives about
// 0.146.
TEST_F(SpriteKeys, EasingCurvesAndTheEasedLoopHalves) {
  struct Case {
    bool bIn, bOut;
    float fU, fExpected;
  } cases[] = {
      {false, false, 0.25f, 0.25f},
      {true, false, 0.5f, 1 - sinf(0.5f * 3.1415927f / 2)},
      {false, true, 0.5f, sinf(0.5f * 3.1415927f / 2)},
      {true, true, 0.25f, (1 - cosf(3.1415927f * 0.25f)) / 2},
      {true, true, 1, 1},
  };
  for (const Case &c : cases) {
    sprite.bOptions[CSPRITE_OPT_EASEIN] = c.bIn;
    sprite.bOptions[CSPRITE_OPT_EASEOUT] = c.bOut;
    EXPECT_FLOAT_EQ(sprite.easeKeyTime(c.fU), c.fExpected) << c.bIn << c.bOut << " u " << c.fU;
  }
  // With "loopkeys", u = 0.5 is exactly half the loop.
  setKeys({makeKey(0, 0, 0), makeKey(1000, 1000, 0)});
  // One ease-in curve over the whole loop would put the anchor at about 293 at half time. The
  // expected 500 shows that the loop is eased in two halves that meet in the middle.
  sprite.bOptions[CSPRITE_OPT_LOOPKEYS] = 1;
  sprite.bOptions[CSPRITE_OPT_EASEIN] = 1;
  // The last case above leaves easing out switched on, so it has to be cleared before easing in is
  // looked at alone.
  sprite.bOptions[CSPRITE_OPT_EASEOUT] = 0;
  state.fClock = 500;
  EXPECT_FLOAT_EQ(sprite.interpolateKey().fAnchorX, 500);
  state.fClock = 250;  // eased: slower at the start of each half
  EXPECT_LT(sprite.interpolateKey().fAnchorX, 250);
}

// Shape and key order together decide the way round: shape 4 turns towards smaller angles and
// shape 3 towards larger ones. From 90 to 0, shape 3 goes on through 360, so its midpoint is 90 +
// 270 / 2 = 225.
TEST_F(SpriteKeys, CirclesTurnTheShortOrTheLongWay) {
  // Centre (0, 0); the point on the circle at 90 or 0 degrees (y down).
  auto circleKey = [](float fTime, float fDegrees) {
    // On circle shapes the key's anchor is the centre and the first control point lies on the
    // circle, here at radius 100.
    CSpriteKey key = makeKey(fTime, 0, 0);
    key.fCtrl1X = 100 * cosf(fDegrees * 3.1415927f / 180);
    key.fCtrl1Y = 100 * sinf(fDegrees * 3.1415927f / 180);
    return key;
  };
  struct Case {
    const char *lpszWhat;
    int32_t nShape;
    float fFrom, fTo;
    // -135 and 225 degrees are the same point, the middle of the long way, while 45 is the middle
    // of the short way.
    float fMidDegrees;  // where the midpoint lies
  } cases[] = {
      {"ccwcircle 90 to 0 runs 90 back", 4, 90, 0, 45},
      {"ccwcircle 0 to 90 runs 270 back", 4, 0, 90, -135},
      {"circle 90 to 0 runs 270 on", 3, 90, 0, 225},
      {"circle 0 to 90 runs 90 on", 3, 0, 90, 45},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszWhat);
    sprite.nAnchorPathType = c.nShape;
    setKeys({circleKey(0, c.fFrom), circleKey(1000, c.fTo)});
    state.fClock = 500;
    CSpriteKey key = sprite.interpolateKey();
    EXPECT_NEAR(key.fAnchorX, 100 * cosf(c.fMidDegrees * 3.1415927f / 180), 0.01f);
    EXPECT_NEAR(key.fAnchorY, 100 * sinf(c.fMidDegrees * 3.1415927f / 180), 0.01f);
    // Outside the keys the anchor is the point on the circle.
    state.fClock = 2000;
    // In the cases that end at 90 degrees the expected y is 100 while the centre's is 0, so
    // returning the key's raw anchor would fail.
    EXPECT_NEAR(sprite.interpolateKey().fAnchorY, 100 * sinf(c.fTo * 3.1415927f / 180), 0.01f);
  }
}

TEST_F(SpriteKeys, BezierTurnsWithThePathAndBezierFlatDoesNot) {
  // A straight path along y: its tangent has a fixed angle.
  CSpriteKey a = makeKey(0, 0, 0), b = makeKey(1000, 0, 300);
  // Control points at thirds of the line make the curve run evenly, so half the time falls at y =
  // 150 and the tangent points along y throughout.
  a.fCtrl1X = 0, a.fCtrl1Y = 100, a.fCtrl2X = 0, a.fCtrl2Y = 200;
  a.fAngle = 10, b.fAngle = 10;
  setKeys({a, b});
  // Indexed directly by path shape, 1 and 2; entry 0 is not used.
  float fAngle[3];
  for (int32_t nShape : {1, 2}) {
    sprite.nAnchorPathType = nShape;
    // The shape has just changed, so the path is built again before it is read.
    buildPath();
    state.fClock = 500;
    CSpriteKey key = sprite.interpolateKey();
    EXPECT_NEAR(key.fAnchorX, 0, 0.01f);
    EXPECT_NEAR(key.fAnchorY, 150, 0.5f);
    fAngle[nShape] = key.fAngle;
  }
  EXPECT_FLOAT_EQ(fAngle[2], 10);
  // The tangent along y adds a quarter turn to the key's own angle of 10. The check accepts either
  // sense of rotation.
  EXPECT_NEAR(fabsf(fAngle[1] - 10), 90, 0.01f);
}

TEST_F(SpriteKeys, AnchorOffsetsAreCarriedOnceOnEveryShape) {
  CSpriteKey a = makeKey(0, 0, 0), b = makeKey(1000, 100, 0);
  a.fRectX1 = -10, a.fRectX2 = 10, b.fRectX1 = 90, b.fRectX2 = 110;
  // The control points serve two shapes: the curve's handles for shape 1, and for shape 3 the
  // first one is the point on the circle around the key's anchor.
  a.fCtrl1X = 0, a.fCtrl1Y = 50, a.fCtrl2X = 100, a.fCtrl2Y = 50;
  b.fCtrl1X = 110, b.fCtrl1Y = 0;
  setKeys({a, b});
  sprite.setAnchorOffset(0, 20, 0);
  sprite.setAnchorOffset(1, 40, 0);
  for (int32_t nShape : {0, 1, 3}) {
    SCOPED_TRACE(nShape);
    sprite.nAnchorPathType = nShape;
    buildPath();
    state.fClock = 1000 * 0.5;
    CSpriteKey withOffsets = sprite.interpolateKey();
    // Reading the same moment without offsets and subtracting takes the path's own shape out of
    // the result. What remains is the blend of 20 and 40, which is 30; an offset applied twice
    // would leave 60.
    sprite.setAnchorOffset(0, 0, 0);
    sprite.setAnchorOffset(1, 0, 0);
    CSpriteKey without = sprite.interpolateKey();
    // Put back for the next shape and for the check after the loop, which expects 100 + 40 = 140.
    sprite.setAnchorOffset(0, 20, 0);
    sprite.setAnchorOffset(1, 40, 0);
    EXPECT_NEAR(withOffsets.fAnchorX - without.fAnchorX, 30, 0.01f);
    EXPECT_NEAR(withOffsets.fRectX1 - without.fRectX1, 30, 0.01f);
    // The rectangle moves along with the anchor, so its distance from the anchor must not change.
    EXPECT_NEAR(withOffsets.fRectX2 - withOffsets.fAnchorX, without.fRectX2 - without.fAnchorX, 0.01f);
  }
  // Before the first key and after the final one, the key's own offset, once.
  sprite.nAnchorPathType = 0;
  state.fClock = 5000;
  CSpriteKey after = sprite.interpolateKey();
  EXPECT_FLOAT_EQ(after.fAnchorX, 140);
  EXPECT_FLOAT_EQ(after.fRectX1, 130);
}

TEST_F(SpriteKeys, BrushFramesForwardBackwardPingPongAndCarried) {
  // At 10 frames per second, 250 ms are 2.5 frames and 650 ms are 6.5, which wraps over four
  // frames to 2.5. A negative result marks backward movement: 3.999 - 2.5 = 1.499, returned as
  // -1.499. On the ping-pong's return, 4.5 - 3 = 1.5 frames are taken off the top, from 3.999
  // unblended and from 3 blended.
  struct Case {
    const char *lpszWhat;
    // A start of -1 means no start frame of its own; a start of 2 adds to the elapsed frames, 2 +
    // 1.5 = 3.5.
    int32_t nMode, nMin, nMax, nStart;
    double fClock;
    bool bBlend;
    float fExpected;
  } cases[] = {
      {"forward 0..3 at 10 fps, 250 ms", 0, 0, 3, -1, 250, false, 2.5f},
      {"forward wraps", 0, 0, 3, -1, 650, false, 2.5f},
      {"backward from the start", 1, 0, 3, -1, 250, false, -1.499f},
      {"forward from start frame 2", 0, 0, 3, 2, 150, false, 3.5f},
      {"ping-pong on the way back", 2, 0, 3, -1, 450, false, -(3.999f - 1.5f)},
      {"ping-pong blended on the way back", 2, 0, 3, -1, 450, true, -1.5f},
      {"maximum below minimum: the minimum", 0, 5, 2, -1, 250, false, 5},
      {"backward, reversed range: the minimum", 1, 5, 2, -1, 250, false, -5},
      {"ping-pong over one frame: the minimum", 2, 4, 4, -1, 250, false, 4},
  };
  brush().fAnimRate = 10;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszWhat);
    CSpriteKey key = makeKey(0, 0, 0);
    key.nBrushAnimMode = c.nMode;
    key.nMinBrushFrame = c.nMin, key.nMaxBrushFrame = c.nMax, key.nStartBrushFrame = c.nStart;
    setKeys({key});
    sprite.bOptions[CSPRITE_OPT_BLENDFRAMES] = c.bBlend;
    state.fClock = c.fClock;
    EXPECT_NEAR(sprite.computeBrushFrame(0), c.fExpected, 1e-3f);
  }
  // The second key carries the first key's phase: 0..3 forward for 200 ms
  // (2 frames), then 4 frames on in a range 0..9.
  CSpriteKey a = makeKey(0, 0, 0), b = makeKey(200, 0, 0);
  a.nMaxBrushFrame = 3, b.nMaxBrushFrame = 9;
  setKeys({a, b});
  state.fClock = 600;
  // Without the first key's phase, the 400 ms since the second key would give frame 4 rather than
  // 6.
  EXPECT_NEAR(sprite.computeBrushFrame(1), 6, 1e-3f);
  // An index past the final key counts as the final key; no brush gives 0.
  EXPECT_NEAR(sprite.computeBrushFrame(7), 6, 1e-3f);
  EXPECT_EQ(sprite.computeBrushFrame(-1), 0);
  sprite.nBrushIndex = -1;
  EXPECT_EQ(sprite.computeBrushFrame(1), 0);
}

TEST_F(SpriteKeys, NonFiniteTimesAndRatesGiveFiniteFrames) {
  brush().fAnimRate = INFINITY;
  CSpriteKey a = makeKey(0, 0, 0), b = makeKey(NAN, 0, 0);
  a.nMaxBrushFrame = 3, b.nMaxBrushFrame = 3, b.fBrushAnimRate = NAN;
  setKeys({a, b});
  // Clock 0 matters as much as the extreme values: no elapsed time multiplied by an infinite rate
  // is already not a number.
  for (double fClock : {0.0, 100.0, (double)INFINITY, (double)NAN, -1e30}) {
    state.fClock = fClock;
    EXPECT_TRUE(isfinite(sprite.computeBrushFrame(1))) << fClock;
    EXPECT_TRUE(isfinite(sprite.computeBrushFrame(0))) << fClock;
    // The result is not looked at; the call has to return for such clocks and key times.
    sprite.interpolateKey();
  }
}

// Forward play takes the last key at or before the time, backward play the first key at or after
// it: 299.5 gives key 2 forward and key 3 backward, while exactly 300 gives key 3 both ways. A
// time of -5 still finds the key at 0.
TEST_F(SpriteKeys, TheCurrentKeyDependsOnTheDirection) {
  setKeys({makeKey(0, 0, 0), makeKey(100, 0, 0), makeKey(200, 0, 0), makeKey(300, 0, 0), makeKey(400, 0, 0)});
  struct Case {
    double fTime;
    bool bBackward;
    int32_t nExpected;
  } cases[] = {
      {300, false, 3}, {300, true, 3}, {299.5, false, 2}, {299.5, true, 3}, {450, false, 4}, {-5, false, 0},
  };
  for (const Case &c : cases) {
    state.fClock = 1000;
    // Direction is not stored but follows from the target: 0 lies behind the clock's 1000 and so
    // means backward, and -1 means no target, which counts as forward.
    state.fTargetTime = c.bBackward ? 0 : -1;
    EXPECT_EQ(sprite.getKeyAtTime(c.fTime), c.nExpected) << c.fTime << " backward " << c.bBackward;
  }
  // A time before the first key reports none.
  setKeys({makeKey(100, 0, 0), makeKey(200, 0, 0)});
  state.fTargetTime = -1;
  EXPECT_EQ(sprite.getKeyAtTime(50), -1);
  state.fClock = 50;
  EXPECT_EQ(CSprite::getCurrentKey(&sprite), -1);
  // A null sprite, and below it one given neither state nor keys, report key 0, unlike the -1 for
  // a clock before the first key.
  EXPECT_EQ(CSprite::getCurrentKey(nullptr), 0);
  CSprite bare;
  EXPECT_EQ(CSprite::getCurrentKey(&bare), 0);
}

// The offset is added to both ends before clamping: from 2 + 3 = 5, at 500 ms, to 5 + 3 = 8, cut
// to the final key 6 at 600 ms. A start of -1 leaves the clock alone and an end of -1 sets no
// target.
TEST_F(SpriteKeys, PlayKeyRangeOffsetsClampsAndStartKinds) {
  std::vector<CSpriteKey> keys;
  for (int i = 0; i < 7; i++) keys.push_back(makeKey(i * 100.0f, 0, 0));
  setKeys(keys);
  struct Case {
    const char *lpszWhat;
    int32_t nOffset, nFrom, nTo, nKind;
    double fClockBefore;
    double fClock, fTarget;
    int32_t nCurrentKey;
  } cases[] = {
      {"(2, 5) with offset 3: key 5 to the final key", 3, 2, 5, 0, 50, 500, 600, 9},
      {"(-1, 4) keeps the clock", 0, -1, 4, 0, 250, 250, 400, 9},
      {"(0, -1) restarts and plays freely", 0, 0, -1, 0, 250, 0, -1, 9},
      {"start kind 1 makes the key current", 0, 3, 5, 1, 0, 300, 500, 3},
      {"start kind 2 makes no key current", 0, 3, 5, 2, 0, 300, 500, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszWhat);
    state.nKeyOffset = c.nOffset;
    state.fClock = c.fClockBefore;
    // No key has index 9, so finding it afterwards proves that start kind 0 leaves the current key
    // untouched.
    state.nCurrentKey = 9;
    state.nPlayMode = 0;
    player()->playKeyRange(&sprite, c.nFrom, c.nTo, c.nKind);
    EXPECT_EQ(state.fClock, c.fClock);
    EXPECT_EQ(state.fTargetTime, c.fTarget);
    EXPECT_EQ(state.nCurrentKey, c.nCurrentKey);
    EXPECT_EQ(state.nPlayMode, 1);
  }
}

TEST_F(SpriteKeys, GeometryQueriesAndParams) {
  CSpriteKey a = makeKey(0, 100, 50), b = makeKey(1000, 300, 50);
  setKeys({a, b});
  state.fOffsetX = 5, state.fOffsetY = 7;
  // Mode 0: the brush's frame around its pivot.
  brush().fTexSrcX1 = 10, brush().fTexSrcY1 = 20, brush().fTexSrcX2 = 50, brush().fTexSrcY2 = 40;
  // The pivot is in page coordinates like the source rectangle, so it lies 30 - 10 = 20 and 30 -
  // 20 = 10 inside the 40 x 20 frame. Key 1's anchor with the sprite's offset is (305, 57), which
  // puts the rectangle's corner at (285, 47).
  brush().fPivotX = 30, brush().fPivotY = 30;
  float x1, y1, x2, y2;
  sprite.getKeyBoundingRect(1, x1, y1, x2, y2);
  EXPECT_EQ(std::vector<float>({x1, y1, x2, y2}), std::vector<float>({285, 47, 325, 67}));
  sprite.getKeyBoundingRect(2, x1, y1, x2, y2);
  EXPECT_EQ(std::vector<float>({x1, y1, x2, y2}), std::vector<float>({0, 0, 0, 0}));
  sprite.nBrushIndex = -1;
  sprite.getKeyBoundingRect(0, x1, y1, x2, y2);
  // Without a brush the rectangle reaches 20 pixels each way from the offset anchor (105, 57).
  EXPECT_EQ(std::vector<float>({x1, y1, x2, y2}), std::vector<float>({85, 37, 125, 77}));

  float fX, fY;
  sprite.setAnchorOffset(3, 1, 2);  // grows the array with (0, 0) pairs
  EXPECT_EQ(state.nAnchorOffsets, 4);
  sprite.getAnchorOffset(2, fX, fY);
  EXPECT_EQ(fX, 0);
  sprite.getAnchorOffset(3, fX, fY);
  EXPECT_EQ(fY, 2);
  // fX holds 1 from the call before, so a 0 here shows that an index past the array writes a zero
  // instead of leaving the output alone.
  sprite.getAnchorOffset(40, fX, fY);
  EXPECT_EQ(fX, 0);
  sprite.setAnchorOffset(1, 10, 0);
  sprite.getAnchor(1, false, fX, fY);
  // Key, sprite offset and the key's own anchor offset add up: 300 + 5 + 10.
  EXPECT_EQ(fX, 315);
  EXPECT_EQ(fY, 57);
  // A clock unlike the time asked for below, to show that the query leaves playback where it was.
  state.fClock = 123;
  sprite.getPositionAtTime(500, fX, fY);
  EXPECT_FLOAT_EQ(fX, 200 + 5 + 5);  // the offset of key 1 is half carried
  EXPECT_EQ(state.fClock, 123);

  sprite.setParam(2, 77);
  // Index 5 is out of range: the write is dropped and reading it gives 0.
  sprite.setParam(5, 9);
  EXPECT_EQ(sprite.getParam(2), 77);
  EXPECT_EQ(sprite.getParam(0), 0);
  EXPECT_EQ(sprite.getParam(5), 0);
}

TEST_F(SpriteKeys, ASpriteWithoutKeysReadsOneConstantKey) {
  setKeys({});
  for (double fClock : {0.0, 500.0}) {
    state.fClock = fClock;
    CSpriteKey key = sprite.interpolateKey();
    EXPECT_EQ(key.nIndex, -1);
    EXPECT_EQ(key.fAlpha, 0);
    EXPECT_EQ(key.bClickable, 0);
    EXPECT_EQ(key.bEmitParticles, 0);
    EXPECT_EQ(key.fScaleX, 1);
  }
  EXPECT_EQ(sprite.getKey(0).nIndex, -1);
  EXPECT_EQ(sprite.getKey(5).fLightness, 1);
  EXPECT_EQ(sprite.getFinalKeyTime(), 0);
  EXPECT_EQ(sprite.getKeyAtTime(0), -1);
  EXPECT_EQ(sprite.computeBrushFrame(0), 0);
  state.fClock = 30;
  // With no key to start from, the clock stays at 30, and no key becomes current although start
  // kind 1 asks for one.
  player()->playKeyRange(&sprite, 0, 3, 1);
  EXPECT_EQ(state.fClock, 30);
  EXPECT_EQ(state.nCurrentKey, -1);
}

// A copy takes the definition whole with blocks of its own: it outlives its
// source, and copying over a definition frees what that one held (the
// address checker sees a block freed twice or kept).
TEST_F(SpriteKeys, ACopiedDefinitionOwnsItsKeysStringsFramesAndPath) {
  CSpriteKey a = makeKey(0, 0, 0), b = makeKey(1000, 0, 300);
  a.action[0] = {7, strdup("jump")};
  b.action[1] = {8, strdup("land")};
  setKeys({a, b});
  // The sprite's keys must hold their own copies of the strings by now, since "jump" and "land"
  // are read back later.
  free(a.action[0].lpszParam);
  free(b.action[1].lpszParam);
  sprite.nLoadedKeys = sprite.nKeys;
  // A second array of its own: if both pointers named one block, it would be freed twice.
  sprite.lpLoadedKeys = CSprite::copyKeys(sprite.lpKeys, sprite.nKeys);
  sprite.nAnchorPathType = 1;
  buildPath();
  sprite.nAtlasFrames = 2;
  sprite.lpAtlasFrames = new CSpriteAtlasFrame[2]{{0, 1, 2, 3, 4, 0, 0}, {0, 5, 6, 7, 8, 0, 0}};
  sprite.events[3] = {5, dupString("wave")};
  sprite.lpszUserEventNames[2] = dupString("setting:music");
  sprite.lpszUserEventConditions[2] = dupString("ready");
  strcpy(sprite.szName, "source");

  // Going through a heap object that is deleted before the checks makes a pointer shared with the
  // source show up as a read of freed memory.
  CSprite *lpSource = new CSprite();
  CSprite::copyDefinition(lpSource, &sprite);
  CSprite copy;
  copy.nId = 99;
  CSprite::copyDefinition(&copy, lpSource);
  delete lpSource;
  EXPECT_STREQ(copy.szName, "source");
  EXPECT_EQ(copy.nId, 99u);  // not part of the definition
  ASSERT_EQ(copy.nKeys, 2);
  EXPECT_NE(copy.lpKeys, sprite.lpKeys);
  EXPECT_STREQ(copy.lpKeys[0].action[0].lpszParam, "jump");
  EXPECT_STREQ(copy.lpLoadedKeys[1].action[1].lpszParam, "land");
  ASSERT_EQ(copy.nAtlasFrames, 2);
  EXPECT_EQ(copy.lpAtlasFrames[1].fSrcX2, 7);
  EXPECT_STREQ(copy.events[3].lpszParam, "wave");
  EXPECT_STREQ(copy.lpszUserEventNames[2], "setting:music");
  EXPECT_STREQ(copy.lpszUserEventConditions[2], "ready");
  EXPECT_EQ(copy.anchorPath.getSegmentCount(), 1);
  EXPECT_NE(copy.anchorPath._lpTable, sprite.anchorPath._lpTable);
  // The test supplies state and scene to the copy itself. Sharing one state gives both sprites the
  // same clock, so equal anchors mean equal keys and paths.
  copy.lpState = &state;
  copy.lpScene = lpScene;
  state.fClock = 500;
  EXPECT_FLOAT_EQ(copy.interpolateKey().fAnchorY, sprite.interpolateKey().fAnchorY);

  // Copied over by a bare definition, and onto itself: nothing is left of
  // the old blocks, and nothing of itself is lost.
  CSprite bare;
  CSprite::copyDefinition(&copy, &bare);
  EXPECT_EQ(copy.nKeys, 0);
  EXPECT_EQ(copy.lpKeys, nullptr);
  EXPECT_EQ(copy.events[3].lpszParam, nullptr);
  EXPECT_EQ(copy.anchorPath.getSegmentCount(), 0);
  // Freeing the target's blocks first would destroy the source here, since they are the same
  // object.
  CSprite::copyDefinition(&sprite, &sprite);
  EXPECT_STREQ(sprite.lpKeys[0].action[0].lpszParam, "jump");
}

// Splitting the search into readKeyClock and findKeyAtClock must give the same key as
// findKeyAtTime for ordinary, rounded and non-finite clocks, with looping on or off and in both
// directions.
TEST_F(SpriteKeys, AStepsReadingOfTheClockFindsTheKeyTheClockDoes) {
  const std::vector<std::vector<CSpriteKey>> keySets = {
      {makeKey(100, 0, 0), makeKey(400, 0, 0), makeKey(700, 0, 0), makeKey(1000, 0, 0)},
      {makeKey(0, 0, 0), makeKey(600, 0, 0), makeKey(300, 0, 0), makeKey(900, 0, 0)},  // unsorted
      {makeKey(250, 0, 0)},
      {makeKey(0, 0, 0)},
  };
  // Chosen for what happens when a double becomes a float: 1e-50 vanishes to 0, 2.5e-45 is among
  // the smallest values left, 3e39 is beyond the range, and 16777217 and 268435457 are one more
  // than a power of two and lose that one.
  const double clocks[] = {-5,   -0.0, 0,        1e-50,     50,      350,    999.9,    1000,     1e7 + 3.3, 1e12,
                           3e39, NAN,  INFINITY, -INFINITY, 2.5e-45, 4096.5, 16777217, 268435457};
  for (const std::vector<CSpriteKey> &keys : keySets) {
    setKeys(keys);
    for (bool bLoop : {false, true}) {
      sprite.bOptions[CSPRITE_OPT_LOOPKEYS] = bLoop;
      // A target of 200 makes clocks above it play backward and those below it forward; -1 sets no
      // target.
      for (double fTarget : {-1.0, 200.0}) {
        state.fTargetTime = fTarget;
        for (double fClock : clocks) {
          SCOPED_TRACE(testing::Message() << keys.size() << " keys, loop " << bLoop << ", target " << fTarget
                                          << ", clock " << fClock);
          state.fClock = fClock;
          EXPECT_EQ(sprite.findKeyAtClock(sprite.readKeyClock()), sprite.findKeyAtTime(fClock, false));
        }
      }
    }
  }
}

}  // namespace
