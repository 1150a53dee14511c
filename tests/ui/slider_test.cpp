// The slider on a recording renderer: thumb placement and size, dragging,
// paging and its repeats, the latches and notices, and bad numbers.
#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "render/KInput.h"
#include "ui/KUIButton.h"
#include "ui/KUIImage.h"
#include "ui/KUISlider.h"
#include "tests/ui/widget_test_support.h"

namespace {

// A 400 x 40 horizontal slider at the root's origin with a 20 x 40 thumb
// that stretches along the track in every state.
class SliderTest : public UITree {
protected:
  void SetUp() override {
    UITree::SetUp();
    g_messages.clear();
    KUIElement::getRootElement()->setMessageCallBack(recordMessage);
    slider = new KUISlider(KUIElement::getRootElement());
    slider->setSize(400, 40);
    // Every state gets the same 20 x 40 picture, so the thumb keeps its size when its state
    // changes and the expected positions hold for a pressed thumb as for an enabled one.
    for (int32_t nState = 0; nState < K_UIELEMENT_STATES; nState++) {
      slider->setButtonGraphic((KUIElementState)nState, &thumbPicture, 0, 0, 20, 40);
      // Only x stretches. A scrollbar fraction can therefore resize a horizontal thumb, while a
      // vertical slider keeps the picture's 40 pixels until a test turns on stretching along y.
      slider->setButtonStretching((KUIElementState)nState, true, 5, 15, false, 0, 0);
    }
    KInput::initialize(window);
    // Simulation holds the pointer at a chosen point between events. TearDown switches it off
    // again before the input is cleaned up.
    KInput::setTouchSimulation(true);
  }
  void TearDown() override {
    KInput::setTouchSimulation(false);
    KInput::cleanup();
    UITree::TearDown();
  }
  KUIButton *thumb() { return slider->getSliderButton(); }
  // Dispatches a press at a screen point with the pointer held there.
  void pressAt(int32_t x, int32_t y) {
    // The pointer is set as well as the event sent: a held press goes on paging over later frames,
    // where no event arrives and the pointer's place decides.
    KInput::setSimulatedTouch((short)x, (short)y);
    KInput::setSimulatedTouchDown(true);
    KEvent press = mouseEvent(K_EVENT_MOUSEDOWN, x, y);
    KUIElement::dispatchEvent(&press);
  }
  // Counts since g_messages was last cleared, so a test that wants the effect of one call clears
  // the list just before it.
  int valueChanges() {
    int n = 0;
    for (int32_t nMessage : g_messages) n += nMessage == K_UISLIDER_MSGVALUECHANGED;
    return n;
  }

  SizedGraphic thumbPicture{64, 64};
  KUISlider *slider = nullptr;
};

TEST(SliderMessages, CarryTheSliderTag) {
  // The numbers are written out so that renumbering the constants fails here.
  EXPECT_EQ(K_UISLIDER_MSGVALUECHANGED, 1802726401);
  EXPECT_EQ(K_UISLIDER_MSGFIRSTDOWN, 1802726402);
}

TEST_F(SliderTest, SetValuePlacesTheThumbOnWholePixels) {
  struct Case {
    // The thumb's room is 400 - 20 = 380 pixels, so 0.5 gives x = 190, and a third gives 126.67,
    // cut down to 126. Values outside 0 to 1 are clamped, infinity included, while NAN leaves the
    // third stored before it.
    float fValue, fStored, fThumbX;
    int nChanges;
  } cases[] = {
      {0.5f, 0.5f, 190, 1}, {0.5f, 0.5f, 190, 0},   {1.5f, 1, 380, 1}, {1.5f, 1, 380, 0}, {1, 1, 380, 0},
      {-3, 0, 0, 1},        {1.0f / 3, 1.0f / 3, 126, 1}, {NAN, 1.0f / 3, 126, 0}, {INFINITY, 1, 380, 1},
  };
  // The cases run in order on one slider, and nChanges depends on the value the case before left:
  // the second 0.5 sends nothing, and neither does 1.5 once 1 is stored.
  for (const Case &c : cases) {
    g_messages.clear();
    slider->setValue(c.fValue);
    EXPECT_EQ(slider->getValue(), c.fStored) << c.fValue;
    EXPECT_EQ(thumb()->getPositionX(), c.fThumbX) << c.fValue;
    EXPECT_EQ(valueChanges(), c.nChanges) << c.fValue;
    // Reading the latch clears it, so the second read is false even after a change.
    EXPECT_EQ(slider->hasValueChanged(), c.nChanges > 0) << c.fValue;
    EXPECT_FALSE(slider->hasValueChanged());
  }
  // Vertical, inside an active rectangle clipped to the element.
  slider->setSize(40, 400);
  slider->setSliderType(K_UISLIDER_VERTICAL);
  // The rectangle reaches beyond the 40 x 400 element on three sides; clipping leaves x 0 to 40
  // and y 100 to 400, a track 300 long.
  slider->setActiveRect(true, -10, 100, 50, 900);
  KRectangle track = slider->getRcDraw();
  EXPECT_EQ(track.x1, 0);
  EXPECT_EQ(track.y1, 100);
  EXPECT_EQ(track.x2, 40);
  EXPECT_EQ(track.y2, 400);
  slider->setValue(0.5f);
  EXPECT_EQ(thumb()->getPositionX(), 0);
  EXPECT_EQ(thumb()->getPositionY(), 230);  // 100 + (300 - 40) / 2
}

TEST_F(SliderTest, TheThumbIsSizedForTheScrollbarFraction) {
  // The thumb's length is the fraction of the 400 pixel track: 0.25 gives 100, and 0.01 gives 4,
  // below the picture's own width. A fraction of 7 is held to the full 400, and 0 keeps the
  // picture's 20.
  struct Case {
    KUISliderType nType;
    float fFraction;
    bool bStretchAcross;
    float fWidth, fHeight;
  } cases[] = {
      {K_UISLIDER_HORIZONTAL, 0, false, 20, 40},    {K_UISLIDER_HORIZONTAL, 0.25f, false, 100, 40},
      {K_UISLIDER_HORIZONTAL, 0.01f, false, 4, 40}, {K_UISLIDER_HORIZONTAL, 7, false, 400, 40},
      {K_UISLIDER_VERTICAL, 0.25f, false, 20, 40},  // stretches along x only
  };
  for (const Case &c : cases) {
    // Going back to no scrollbar first keeps one case's thumb size out of the next.
    slider->setScrollbar(0);
    slider->setSliderType(c.nType);
    slider->setScrollbar(c.fFraction);
    EXPECT_FLOAT_EQ(slider->getButtonWidth(), c.fWidth) << c.fFraction;
    EXPECT_FLOAT_EQ(slider->getButtonHeight(), c.fHeight) << c.fFraction;
  }
  // Vertical, stretching along y and across: at least the pictures' height.
  slider->setSize(40, 400);
  for (int32_t nState = 0; nState < K_UIELEMENT_STATES; nState++)
    slider->setButtonStretching((KUIElementState)nState, true, 5, 15, true, 5, 15);
  // The thumb now also stretches across the track, so its width becomes that of the active
  // rectangle, 35 - 5 = 30, while its height is 0.5 * 400 = 200.
  slider->setActiveRect(true, 5, 0, 35, 400);
  slider->setScrollbar(0.5f);
  EXPECT_EQ(slider->getButtonWidth(), 30);
  EXPECT_EQ(slider->getButtonHeight(), 200);
  // 0.05 * 400 would be 20, less than the picture's 40, so the picture's height wins.
  slider->setScrollbar(0.05f);
  EXPECT_EQ(slider->getButtonHeight(), 40);
}

TEST_F(SliderTest, APressOnTheTrackCentresTheThumbAndDrags) {
  // With no scrollbar set, a press beside the thumb moves it there instead of paging. Half the
  // thumb's width is taken off so that its centre lands on the pointer: (200 - 10) / 380 = 0.5.
  pressAt(200, 20);
  EXPECT_FLOAT_EQ(slider->getValue(), (200 - 10) / 380.0f);
  EXPECT_TRUE(slider->_bDragging);
  EXPECT_EQ(thumb()->getState(), K_UIELEMENT_DOWN);
  EXPECT_TRUE(slider->isFirstDown());
  EXPECT_FALSE(slider->isFirstDown());
  // The index must be known to be non-negative first, since a negative one would pass the
  // comparison below without any message having been sent.
  ASSERT_GE(firstIndexOf(K_UISLIDER_MSGFIRSTDOWN), 0);
  EXPECT_LT(firstIndexOf(K_UISLIDER_MSGFIRSTDOWN), firstIndexOf(K_UISLIDER_MSGVALUECHANGED));

  // The drag follows the pointer and clamps; a release beyond the element
  // ends the capture.
  KEvent move = mouseEvent(K_EVENT_MOUSEMOVE, 395, 20);
  KUIElement::dispatchEvent(&move);
  EXPECT_EQ(slider->getValue(), 1);
  // x = 700 is outside the 400 pixel slider; the release still reaches it because the press
  // captured the pointer.
  KEvent release = mouseEvent(K_EVENT_MOUSEUP, 700, 20);
  KUIElement::dispatchEvent(&release);
  EXPECT_FALSE(slider->_bDragging);
  EXPECT_EQ(thumb()->getState(), K_UIELEMENT_ENABLED);
  // Were the drag still on, this move would set the value to 90 / 380.
  move = mouseEvent(K_EVENT_MOUSEMOVE, 100, 20);
  KUIElement::dispatchEvent(&move);
  EXPECT_EQ(slider->getValue(), 1);
}

// Events in the slider's local coordinates, as the pointer dispatch hands them.
TEST_F(SliderTest, LeavingTheTrackShowsTheThumbByOrientation) {
  // Each press lands on the thumb at the start of the track, and the move then leaves the slider
  // sideways, to 90 where it is 40 across. The drag goes on in both orientations; only the look
  // differs, as a horizontal thumb goes back to enabled and a vertical one stays down.
  struct Case {
    KUISliderType nType;
    KEvent down, outside;
    KUIElementState nThumbState;
  } cases[] = {
      {K_UISLIDER_HORIZONTAL, mouseEvent(K_EVENT_MOUSEDOWN, 10, 20), mouseEvent(K_EVENT_MOUSEMOVE, 200, 90),
       K_UIELEMENT_ENABLED},
      {K_UISLIDER_VERTICAL, mouseEvent(K_EVENT_MOUSEDOWN, 10, 10), mouseEvent(K_EVENT_MOUSEMOVE, 90, 200),
       K_UIELEMENT_DOWN},
      {K_UISLIDER_HORIZONTAL, touchEvent(K_TOUCHBEGINS, 10, 20), touchEvent(K_TOUCHCONTINUES, 200, 90),
       K_UIELEMENT_ENABLED},
      {K_UISLIDER_VERTICAL, touchEvent(K_TOUCHBEGINS, 10, 10), touchEvent(K_TOUCHCONTINUES, 90, 200),
       K_UIELEMENT_DOWN},
  };
  for (Case &c : cases) {
    slider->setSliderType(c.nType);
    slider->setSize(c.nType == K_UISLIDER_VERTICAL ? 40 : 400, c.nType == K_UISLIDER_VERTICAL ? 400 : 40);
    // The presses at 10 count on the thumb standing at the start, wherever the last case left it.
    slider->setValue(0);
    slider->handleEvent(&c.down);
    ASSERT_TRUE(slider->_bDragging);
    slider->handleEvent(&c.outside);
    EXPECT_EQ(thumb()->getState(), c.nThumbState) << c.nType;
    // The value still follows the pointer outside the track: (200 - 10) / 380 across, or (200 -
    // 20) / 360 down, both 0.5.
    EXPECT_GT(slider->getValue(), 0.4f);
    // The release has to be of the same kind as the press, touch for touch and mouse for mouse.
    KEvent up = c.down.type == K_EVENT_TOUCH ? touchEvent(K_TOUCHENDS, 0, 0) : mouseEvent(K_EVENT_MOUSEUP, 0, 0);
    slider->handleEvent(&up);
    EXPECT_FALSE(slider->_bDragging);
    EXPECT_EQ(thumb()->getState(), K_UIELEMENT_ENABLED);
  }
}

// A touch counts as on the thumb within the touch margin; a mouse pointer not.
TEST_F(SliderTest, TouchesReachTheThumbWithinTheMargin) {
  slider->setScrollbar(0.25f);  // thumb 0..100
  slider->setTouchMargin(8);
  // 106 is 6 pixels past the thumb's right edge, inside the margin of 8, so the touch takes hold
  // of the thumb and no paging starts.
  KEvent touch = touchEvent(K_TOUCHBEGINS, 106, 20);
  slider->handleEvent(&touch);
  EXPECT_TRUE(slider->_bDragging);
  EXPECT_EQ(slider->_nPagingDirection, 0);
  KEvent end = touchEvent(K_TOUCHENDS, 106, 20);
  slider->handleEvent(&end);
  // Puts the thumb back at 0 to 100, so the mouse press meets the same layout as the touch did.
  slider->setValue(0);
  KEvent press = mouseEvent(K_EVENT_MOUSEDOWN, 106, 20);
  slider->handleEvent(&press);
  EXPECT_FALSE(slider->_bDragging);
  // Without the margin the same point lies on the track right of the thumb, which pages towards
  // the end.
  EXPECT_EQ(slider->_nPagingDirection, 1);
}

// Fraction 0.25: three pages. Held right of the thumb, the value pages at
// once, after 500 ms, then every 125 ms while the thumb's left edge stays
// left of the pointer.
TEST_F(SliderTest, AHeldPressPagesThenRepeats) {
  // The thumb is 100 wide with 300 pixels of room, and (1 - 0.25) / 0.25 = 3 pages make each step
  // a third.
  slider->setScrollbar(0.25f);
  // 62.5 ms is exact in binary and divides both delays evenly: 8 frames make 500 ms and 2 make 125
  // ms.
  window->dFrameTime = 62.5;
  pressAt(250, 20);
  EXPECT_FLOAT_EQ(slider->getValue(), 1.0f / 3);
  struct Step {
    int nFrames;
    float fValue;
  } timeline[] = {{7, 1.0f / 3}, {1, 2.0f / 3}, {1, 2.0f / 3}, {1, 1}, {2, 1}, {8, 1}};
  // Seven frames are 437.5 ms, still too early; the eighth pages to 2/3 and the tenth to 1. At 2/3
  // the thumb covers 200 to 300 and so already lies under the pointer at 250, yet it pages once
  // more, since only its left edge counts. At 1 that edge is at 300 and the paging ends.
  for (const Step &step : timeline) {
    runFrames(step.nFrames);
    EXPECT_FLOAT_EQ(slider->getValue(), step.fValue);
  }
  EXPECT_LE(slider->_dPagingCountdown, 0);  // the thumb passed the pointer
  EXPECT_EQ(valueChanges(), 3);
}

TEST_F(SliderTest, PagingStopsWhenThePointerLeavesTheSlider) {
  slider->setScrollbar(0.25f);
  window->dFrameTime = 100;
  pressAt(350, 20);
  // Only the simulated pointer moves, with no event sent. The ten frames last a second, well past
  // the first delay, so a repeat that missed the pointer leaving would show in the value.
  KInput::setSimulatedTouch(350, 300);
  runFrames(10);
  EXPECT_FLOAT_EQ(slider->getValue(), 1.0f / 3);
}

TEST_F(SliderTest, PagesFollowTheFraction) {
  // The pages are (1 - fraction) / fraction, rounded down: 0.3 gives 2.33, so two steps of a half,
  // while 0.6 gives 0.67, no whole page, and the press goes straight to the end on its side.
  struct Case {
    float fFraction, fStart;
    int32_t x;
    float fPaged;
  } cases[] = {
      {0.3f, 0, 300, 0.5f},     // two pages
      {0.6f, 0, 300, 1},        // no whole page: straight to the end
      {0.6f, 1, 10, 0},
      {0.25f, 1, 10, 2.0f / 3},
      {1e-30f, 0, 300, 0},      // a page too small to move the value
  };
  for (const Case &c : cases) {
    slider->setScrollbar(0);
    slider->setValue(c.fStart);
    slider->setScrollbar(c.fFraction);
    // Set again under the new thumb size, so each press starts from fStart with the thumb where
    // that value puts it.
    slider->setValue(c.fStart);
    KEvent press = mouseEvent(K_EVENT_MOUSEDOWN, c.x, 20);
    slider->handleEvent(&press);
    EXPECT_NEAR(slider->getValue(), c.fPaged, 1e-6) << c.fFraction;
    // Ends the press, so that the next case begins a new one.
    KEvent release = mouseEvent(K_EVENT_MOUSEUP, c.x, 20);
    slider->handleEvent(&release);
  }
}

// A thumb as long as the track leaves no room: the value stays a number.
TEST_F(SliderTest, AThumbFillingTheTrackKeepsTheValue) {
  // The wide thumb leaves 400 - 400 = 0 pixels of room, and turning a pointer position into a
  // value would divide by that zero. Neither the press nor the move may change the 0.5.
  slider->setValue(0.5f);
  slider->setButtonGraphic(K_UIELEMENT_ENABLED, &thumbPicture, 0, 0, 400, 40);
  for (int32_t x : {0, 200, 399}) {
    KEvent press = mouseEvent(K_EVENT_MOUSEDOWN, x, 20);
    slider->handleEvent(&press);
    EXPECT_EQ(slider->getValue(), 0.5f);
    KEvent move = mouseEvent(K_EVENT_MOUSEMOVE, x + 1, 20);
    slider->handleEvent(&move);
    EXPECT_EQ(slider->getValue(), 0.5f);
  }
}

TEST_F(SliderTest, StatesOutsideTheFiveAreIgnored) {
  SizedGraphic graphic(8, 8);
  // These lie just below and just above the valid states and far off on both sides; used as an
  // index, each would reach outside a table of five.
  for (int32_t nState : {-1, 5, 77, INT32_MIN}) {
    KUIElementState nBad = (KUIElementState)nState;
    slider->setBackgroundGraphic(nBad, &graphic, 0, 0, 8, 8);
    slider->setBackgroundColor(nBad, 0, 0, 0, 0);
    slider->setBackgroundLightness(nBad, 0);
    slider->setBackgroundStretching(nBad, true, 1, 2, true, 1, 2);
    slider->setBackgroundOffset(nBad, 9, 9);
    // The size is far from the real thumb's, so a picture stored for any bad state could show in
    // the width checked after the loop.
    slider->setButtonGraphic(nBad, &graphic, 0, 0, 800, 800);
    slider->setButtonColor(nBad, 0, 0, 0, 0);
    slider->setButtonLightness(nBad, 0);
    slider->setButtonStretching(nBad, false, 0, 0, false, 0, 0);
    slider->setState(nBad);
    EXPECT_EQ(slider->getState(), K_UIELEMENT_ENABLED);
  }
  EXPECT_FALSE(slider->_bBackgroundColorSet);
  EXPECT_EQ(slider->getButtonWidth(), 20);
  EXPECT_EQ(slider->getBackground()->getPositionX(), 0);
}

TEST_F(SliderTest, StatesShowTheirBackground) {
  SizedGraphic normal(8, 8), pressed(8, 8);
  slider->setBackgroundGraphic(K_UIELEMENT_ENABLED, &normal, 0, 0, 8, 8);
  slider->setBackgroundGraphic(K_UIELEMENT_DOWN, &pressed, 0, 0, 8, 8);
  slider->setBackgroundOffset(K_UIELEMENT_DOWN, 3, 4);
  // A lightness of 7 is stored as 1, the upper limit, as the check below shows.
  slider->setBackgroundLightness(K_UIELEMENT_DOWN, 7);
  KUIImageFrame frame;
  slider->setState(K_UIELEMENT_DOWN);
  ASSERT_TRUE(slider->getBackground()->getFrameData(0, &frame));
  EXPECT_EQ(frame.lpGraphic, &pressed);
  EXPECT_EQ(slider->getBackground()->getPositionX(), 3);
  EXPECT_EQ(slider->getBackground()->getLightness(), 1);
  EXPECT_EQ(thumb()->getState(), K_UIELEMENT_ENABLED);  // the pointer is not over it
  slider->setState(K_UIELEMENT_DISABLED);
  EXPECT_EQ(thumb()->getState(), K_UIELEMENT_DISABLED);
  // The disabled state was given no picture, and it shows none instead of falling back to the
  // enabled one.
  ASSERT_TRUE(slider->getBackground()->getFrameData(0, &frame));
  EXPECT_EQ(frame.lpGraphic, nullptr);
}

TEST_F(SliderTest, OnlyASliderTemplateGivesItsSettings) {
  KUISlider *lpTemplate = new KUISlider(KUIElement::getRootElement());
  lpTemplate->setSize(300, 30);
  lpTemplate->setSliderType(K_UISLIDER_VERTICAL);
  lpTemplate->setValue(0.75f);
  lpTemplate->setButtonGraphic(K_UIELEMENT_ENABLED, &thumbPicture, 0, 0, 10, 12);
  lpTemplate->setBackgroundColor(K_UIELEMENT_ENABLED, 0.5f, 0.5f, 0.5f, 1);
  lpTemplate->setScrollbar(0.5f);
  // The template's own setValue may have sent a message too; clearing here leaves only what the
  // copy sends.
  g_messages.clear();
  slider->copyFromTemplate(lpTemplate);
  EXPECT_EQ(slider->_nSliderType, K_UISLIDER_VERTICAL);
  EXPECT_EQ(slider->getValue(), 0.75f);
  EXPECT_EQ(valueChanges(), 1);
  EXPECT_EQ(slider->_fScrollbar, 0.5f);
  EXPECT_TRUE(slider->_bBackgroundColorSet);
  EXPECT_EQ(slider->getWidth(), 300);

  KUIElement *lpPlain = new KUIElement(KUIElement::getRootElement());
  lpPlain->setSize(50, 60);
  KUISlider *lpOther = new KUISlider(KUIElement::getRootElement());
  // A template that is no slider still hands over what every element has, such as its size, and
  // the slider's own value and fraction stay at 0.
  lpOther->copyFromTemplate(lpPlain);
  EXPECT_EQ(lpOther->getWidth(), 50);
  EXPECT_EQ(lpOther->getValue(), 0);
  EXPECT_EQ(lpOther->_fScrollbar, 0);
  EXPECT_EQ(KUISlider::isSlider(lpOther), lpOther);
  EXPECT_EQ(KUISlider::isSlider(lpPlain), nullptr);
  lpPlain->addClass("KUISlider");  // a script's tag does not make a slider
  EXPECT_EQ(KUISlider::isSlider(lpPlain), nullptr);
  EXPECT_EQ(KUISlider::isSlider(nullptr), nullptr);
}

TEST_F(SliderTest, TheThumbTakesNoInputAndSendsNoMessages) {
  EXPECT_FALSE(thumb()->isElementInputEnabled());
  EXPECT_TRUE(slider->isElementInputEnabled());
  slider->setLayer(3);
  EXPECT_EQ(thumb()->getLayer(), 3);
  EXPECT_EQ(slider->getBackground()->getLayer(), 3);
  // Cleared so that only senders of this press are looked at.
  g_senders.clear();
  // The press lands on the thumb, at 0 to 20, but the slider becomes the down element, as the
  // thumb takes no input. The thumb is shown pressed all the same, without sending anything
  // itself.
  pressAt(10, 20);
  EXPECT_EQ(KUIElement::getDownElement(), slider);
  EXPECT_EQ(thumb()->getState(), K_UIELEMENT_DOWN);
  for (KUIElement *lpSender : g_senders) EXPECT_NE(lpSender, thumb());
}

}  // namespace
