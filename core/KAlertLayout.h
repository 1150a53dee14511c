#ifndef KALERTLAYOUT_H
#define KALERTLAYOUT_H

// The layout of the engine's alert box, in dialog units, from pixel measures
// taken with the box's font. Pure arithmetic: the box itself is built by the
// platform code.
#include <stdint.h>

// Item identifiers of the alert box.
enum {
  K_ALERT_ID_BUTTON1 = 1,
  K_ALERT_ID_BUTTON2 = 2,
  K_ALERT_ID_MESSAGE = 1000,
  K_ALERT_ID_FOOTER = 1001,
};

// Characters of one line that count for its width.
#define K_ALERT_MEASURED_LINE 255
// Characters the message may hold, line breaks included.
#define K_ALERT_MAX_TEXT 4096

// Pixel measures of the box's content in its font.
struct KAlertMeasures {
  int32_t nAverageWidth;   // average character width: (width of the alphabet / 26 + 1) / 2
  int32_t nButton1Width;   // label of the first button
  int32_t nButton2Width;   // label of the second button; negative when there is none
  int32_t nWidestLine;     // widest line of the message
  int32_t nLines;          // lines of the message, at least 1
};

struct KAlertRect {
  int32_t x, y, w, h;
};

struct KAlertLayout {
  bool bTwoButtons;
  int32_t nTextWidth;    // W
  int32_t nTextHeight;   // H: 8 per line
  int32_t nShift;        // S: the message moves down to sit level with the icon
  int32_t nAreaHeight;   // M: the message area, at least 25
  int32_t nWidth, nHeight;  // the whole box
  KAlertRect footer, button1, button2, message;
};

// Horizontal pixels to dialog units as the system's dialogs convert them: a
// multiply and divide rounded to nearest.
int32_t kDialogUnitsX(int32_t nPixels, int32_t nAverageWidth);

KAlertLayout kLayoutAlert(const KAlertMeasures &measures);

#endif
