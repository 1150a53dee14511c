#ifndef D3D9_HARNESS_H
#define D3D9_HARNESS_H

#include <windows.h>

#include <string>
#include <vector>

#include "render/d3d9/KWindowD3D9.h"
#include "tests/render/renderer_harness.h"

// The back buffer as the device holds it now, read with our own calls (a
// system-memory copy): the pixel suite's read-back of Direct3D 9.
BackBuffer readBackBuffer(KWindowD3D9 *lpWindow);
// The largest difference of one channel between two 0xRRGGBB colours.
int channelDistance(uint32_t a, uint32_t b);

// The records received so far, one line each as the input tests describe
// them (fling times left out); the log is emptied.
std::vector<std::string> takeEvents();

// A fresh windowed 800 x 600 window with the recorder installed.
KWindowD3D9 *openWindow(int32_t nWidth = 800, int32_t nHeight = 600, bool bStencil = false);

// Moves the system pointer over a client point of the window.
void placePointer(HWND hWnd, int32_t x, int32_t y);
// The system pointer's display count: shown at 0 or more.
int pointerDisplayCount();

// Pointer messages that the tests post carry this second parameter. The
// native hook below lets only those through, so that the moves the system
// makes for the real pointer do not mix with them; events take their position
// from the real pointer, which the tests place first.
const LPARAM kPostedMark = MAKELPARAM(7, 9);
bool onlyPostedPointerMessages(K_WNDHANDLE hWnd, unsigned int nMessage, uintptr_t wParam, intptr_t lParam);

// The desktop composition calls the window makes, recorded: the program
// exports the three functions it looks up, and a window pointed at the
// program's own module calls them in place of the system's.
struct CompositionBitmap {
  int32_t nWidth = 0;
  int32_t nHeight = 0;           // negative for a top-down bitmap
  std::vector<uint32_t> pixels;  // as the bitmap holds them: 0xAARRGGBB words
  uint32_t at(int32_t x, int32_t y) const { return pixels[(size_t)y * nWidth + x] & 0xffffff; }
};
struct CompositionLog {
  std::vector<std::pair<uint32_t, BOOL>> attributes;  // attribute, value
  std::vector<CompositionBitmap> thumbnails;
  std::vector<CompositionBitmap> livePreviews;
};
extern CompositionLog g_composition;
// Points the window's composition library at the recorder, emptying the log;
// the second call puts the real library back.
void recordComposition(KWindowD3D9 *lpWindow);
void endCompositionRecording(KWindowD3D9 *lpWindow);

#endif
