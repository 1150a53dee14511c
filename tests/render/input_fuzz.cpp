// Drives the gesture recogniser, the gesture areas and the touch simulation
// with arbitrary window records, frame ticks and clock jumps, the way the
// window procedure and the frame flip do. Every field may hold any value: the
// work must stay bounded, nothing may be read or written out of range, and
// the areas must keep finite positions and a positive zoom.
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "render/KGestureArea.h"
#include "render/KGestureRecogniser.h"
#include "render/KInput.h"
#include "render/KTouchSimulation.h"

namespace {

int32_t g_nNow = 0;
int32_t readClock() { return g_nNow; }

struct Reader {
  const uint8_t *lpData;
  size_t nLeft;

  uint8_t byte() {
    if (!nLeft) return 0;
    nLeft--;
    return *lpData++;
  }
  // Mostly small values, sometimes any 32-bit value.
  int32_t value() {
    uint8_t nFirst = byte();
    if (!(nFirst & 0x80)) return (int32_t)nFirst * 8 - 256;
    uint32_t nValue = 0;
    for (int i = 0; i < 4; i++) nValue = nValue << 8 | byte();
    return (int32_t)nValue;
  }
};

const int32_t g_types[] = {K_EVENT_MOUSEMOVE, K_EVENT_MOUSEUP,    K_EVENT_MOUSEDOWN, K_EVENT_DBLCLICK,
                           K_EVENT_WHEEL,     K_EVENT_TOUCH,      K_EVENT_DEACTIVATED, K_EVENT_KEYDOWN};

void check(bool bCondition) {
  if (!bCondition) abort();
}

bool handle(KEvent *lpEvent) {
  if (lpEvent->type == K_EVENT_GESTURE_FLING) check(lpEvent->flingAngle >= 0.0f && lpEvent->flingAngle < 360.0f);
  if (lpEvent->type == K_EVENT_GESTURE_ZOOM) check(!isnan(lpEvent->zoomFactor));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  KInput::setClock(readClock);
  g_nNow = 0;
  Reader reader = {lpData, nSize};

  // The game's areas, and degenerate ones: no content, equal zoom limits, a
  // minimum zoom of 0.
  KGestureArea areas[] = {
      {1536, 2048, 0, 0, 768, 1024, 1.0f, 0.1f, 2.5f, 20.0f},
      {0, 0, 100, 100, 300, 300, 1.0f, 0.1f, 2.5f, 20.0f},
      {800, 600, 0, 0, 400, 300, 1.0f, 1.0f, 1.0f, 1.0f},
      {800, 600, -50, -50, 400, 300, 0.0f, 0.0f, 3.0f, 3.0f},
  };
  areas[2]._bElastic = false;
  KGestureRecogniser recogniser;
  recogniser.setScreenSize(768, 1024);
  KTouchSimulation simulation;

  while (reader.nLeft) {
    uint8_t nOperation = reader.byte();
    switch (nOperation % 5) {
    case 0: {
      KEvent event;
      KInput::clearEvent(&event, g_types[reader.byte() % 8]);
      event.mouseX = reader.value();
      event.mouseY = reader.value();
      event.buttonIndex = reader.byte() % 4;
      event.wheel = (int16_t)reader.value();
      event.touchType = reader.value();
      event.touchCurrent = reader.value();
      event.touchIndex = reader.value();
      event.touchCount = reader.value();
      event.touchX = reader.value();
      event.touchY = reader.value();
      bool bSimulate = nOperation & 8;
      if (bSimulate) simulation.convertMouseToTouch(&event, handle);
      if (event.type == K_EVENT_NULL) break;
      KEvent copy = event;
      recogniser.processInputEvent(&copy, handle, (nOperation & 16) != 0);
      handle(&event);
      if (bSimulate) simulation.sendTouchMouseEvents(&event, handle);
      break;
    }
    case 1:
      g_nNow = (int32_t)((uint32_t)g_nNow + (uint32_t)(int16_t)reader.value());
      recogniser.tick(handle);
      break;
    case 2:
      simulation.tick(reader.value(), handle);
      break;
    case 3:
      g_nNow = (int32_t)((uint32_t)g_nNow + (uint32_t)reader.value());  // anywhere, wrapping
      break;
    case 4: {
      int32_t nWidth = reader.value();
      recogniser.setScreenSize(nWidth, reader.value());
      break;
    }
    }
  }

  for (const KGestureArea &area : areas) {
    check(area._fZoom > 0.0f && isfinite(area._fZoom));
    check(isfinite(area._fScrollX) && isfinite(area._fScrollY));
  }
  return 0;
}
