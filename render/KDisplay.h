#ifndef KDISPLAY_H
#define KDISPLAY_H

#include <stdint.h>

// One display mode reported by KWindow::enumerateDisplays.
struct KDisplay {
  int32_t width;      // pixels
  int32_t height;     // pixels
  int32_t depth;      // bits per pixel
  int32_t frequency;  // refresh rate in Hz
};

// Called once per mode; returning false ends the enumeration.
typedef bool (*qelEnumDisplayCallBack)(KDisplay *lpDisplay);

#endif
