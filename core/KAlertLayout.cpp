/*
 * Turns the pixel measures of an alert box's text and labels into positions and sizes in dialog
 * units. Widths go through one rounding conversion, minimums are applied, and the rectangles then
 * follow from the text width W and the area height M.
 */
#include "core/KAlertLayout.h"

namespace {

// The system's MulDiv for the non-negative values of a layout; 0 for a zero divisor.
int32_t mulDiv(int32_t nValue, int32_t nMultiplier, int32_t nDivisor) {
  if (nDivisor <= 0) return 0;
  // The 64-bit product cannot overflow, and adding half the divisor rounds to nearest: 66 pixels
  // at an average width of 6 give (264 + 3) / 6 = 44.
  int64_t nProduct = (int64_t)nValue * nMultiplier;
  return (int32_t)((nProduct + nDivisor / 2) / nDivisor);
}

int32_t atLeast(int32_t nValue, int32_t nMinimum) { return nValue < nMinimum ? nMinimum : nValue; }

}  // namespace

int32_t kDialogUnitsX(int32_t nPixels, int32_t nAverageWidth) { return mulDiv(nPixels, 4, nAverageWidth); }

KAlertLayout kLayoutAlert(const KAlertMeasures &measures) {
  KAlertLayout layout;
  layout.bTwoButtons = measures.nButton2Width >= 0;
  // The pixel measures become dialog units first; the minimums apply after.
  int32_t nButton1 = atLeast(kDialogUnitsX(measures.nButton1Width + 26, measures.nAverageWidth), 50);
  int32_t nButton2 =
      layout.bTwoButtons ? atLeast(kDialogUnitsX(measures.nButton2Width + 26, measures.nAverageWidth), 50) : 0;

  int32_t W = kDialogUnitsX(atLeast(measures.nWidestLine, 100), measures.nAverageWidth) + 3;
  int32_t H = 8 * atLeast(measures.nLines, 1);
  // Two buttons of 50 need 50 + 50 + 6 = 106; button2 then starts at 93, 6 past the end of
  // button1.
  W = atLeast(W, layout.bTwoButtons ? nButton1 + nButton2 + 6 : nButton1);
  // One line has H = 8, so S = 3; from two lines on S is 0.
  int32_t S = H < 14 ? (14 - H) / 2 : 0;
  int32_t M = atLeast(H, 25);

  layout.nTextWidth = W;
  layout.nTextHeight = H;
  layout.nShift = S;
  layout.nAreaHeight = M;
  layout.nWidth = W + 44;
  layout.nHeight = M + 39;
  layout.footer = {0, M + 8, W + 44, M + 39};
  if (layout.bTwoButtons) {
    layout.button1 = {37, M + 18, nButton1, 14};
    layout.button2 = {W - nButton2 + 37, M + 18, nButton2, 14};
  } else {
    layout.button1 = {W - nButton1 + 37, M + 18, nButton1, 14};
    layout.button2 = {0, 0, 0, 0};
  }
  layout.message = {37, S + 7, W + 1, M - S};
  return layout;
}
