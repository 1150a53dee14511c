// The alert box's layout in dialog units, from pixel measures.
#include <gtest/gtest.h>

#include "core/KAlertLayout.h"

namespace {

bool operator==(const KAlertRect &a, const KAlertRect &b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

struct LayoutCase {
  const char *lpszName;
  KAlertMeasures measures;  // average width, button 1, button 2 (-1: none), widest line, lines
  int32_t W, H, S, M;
  KAlertRect button1, button2;
};

// Average width 6: 100 pixels are 67 units, a 15-pixel label 27 (then 50).
const LayoutCase g_cases[] = {
    {"one line, one button", {6, 15, -1, 40, 1}, 70, 8, 3, 25, {57, 43, 50, 14}, {0, 0, 0, 0}},
    {"two short labels", {6, 15, 20, 40, 1}, 106, 8, 3, 25, {37, 43, 50, 14}, {93, 43, 50, 14}},
    {"two lines: no shift", {6, 15, -1, 40, 2}, 70, 16, 0, 25, {57, 43, 50, 14}, {0, 0, 0, 0}},
    {"long labels widen the text", {6, 200, 100, 40, 1}, 241, 8, 3, 25, {37, 43, 151, 14}, {194, 43, 84, 14}},
    {"a long label alone", {6, 200, -1, 40, 1}, 151, 8, 3, 25, {37, 43, 151, 14}, {0, 0, 0, 0}},
    {"many lines", {6, 15, 20, 600, 5}, 403, 40, 0, 40, {37, 58, 50, 14}, {390, 58, 50, 14}},
    // The measures become units before the minimums: a 60-pixel label is
    // 43 units, so 50; an 80-pixel line counts as 100 pixels, 50 units.
    {"minimums after conversion", {8, 60, -1, 80, 1}, 53, 8, 3, 25, {40, 43, 50, 14}, {0, 0, 0, 0}},
    // Rounded to nearest: 103 pixels at width 6 are 68.67 units, 69.
    {"rounding", {6, 15, -1, 103, 1}, 72, 8, 3, 25, {59, 43, 50, 14}, {0, 0, 0, 0}},
    {"no lines counts as one", {6, 15, -1, 0, 0}, 70, 8, 3, 25, {57, 43, 50, 14}, {0, 0, 0, 0}},
};

TEST(AlertLayout, TableOfCases) {
  for (const LayoutCase &c : g_cases) {
    SCOPED_TRACE(c.lpszName);
    KAlertLayout layout = kLayoutAlert(c.measures);
    EXPECT_EQ(c.W, layout.nTextWidth);
    EXPECT_EQ(c.H, layout.nTextHeight);
    EXPECT_EQ(c.S, layout.nShift);
    EXPECT_EQ(c.M, layout.nAreaHeight);
    EXPECT_EQ(c.W + 44, layout.nWidth);
    EXPECT_EQ(c.M + 39, layout.nHeight);
    EXPECT_TRUE(layout.button1 == c.button1);
    EXPECT_EQ(c.measures.nButton2Width >= 0, layout.bTwoButtons);
    if (layout.bTwoButtons) {
      EXPECT_TRUE(layout.button2 == c.button2);
    }
    EXPECT_TRUE(layout.footer == (KAlertRect{0, c.M + 8, c.W + 44, c.M + 39}));
    EXPECT_TRUE(layout.message == (KAlertRect{37, c.S + 7, c.W + 1, c.M - c.S}));
  }
}

TEST(AlertLayout, TwoButtonsNeverOverlap) {
  for (int32_t nLabel1 = 0; nLabel1 < 400; nLabel1 += 37) {
    for (int32_t nLabel2 = 0; nLabel2 < 400; nLabel2 += 41) {
      KAlertLayout layout = kLayoutAlert({7, nLabel1, nLabel2, 10, 1});
      EXPECT_GE(layout.button2.x - (layout.button1.x + layout.button1.w), 6) << nLabel1 << " " << nLabel2;
      EXPECT_LE(layout.button2.x + layout.button2.w, layout.message.x + layout.message.w);
    }
  }
}

TEST(AlertLayout, DialogUnitsRoundToNearest) {
  EXPECT_EQ(0, kDialogUnitsX(0, 6));
  EXPECT_EQ(2, kDialogUnitsX(3, 6));   // 2.0
  EXPECT_EQ(3, kDialogUnitsX(4, 6));   // 2.67
  EXPECT_EQ(1, kDialogUnitsX(1, 3));   // 1.33
  EXPECT_EQ(2, kDialogUnitsX(3, 8));   // 1.5 rounds up
  EXPECT_EQ(0, kDialogUnitsX(10, 0));  // no font measure
}

}  // namespace
