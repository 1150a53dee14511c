#ifndef RENDERER_HARNESS_H
#define RENDERER_HARNESS_H

// What the renderer tests share across back ends: the back buffer as a back
// end's own read-back gives it, the message pump and the event log of the
// window, the test pattern and its comparison, and the pictures made by
// ImageMagick at build time.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "render/KEvent.h"
#include "render/KGraphic.h"
#include "render/KWindow.h"
#include "tests/render/reference_raster.h"

// The back buffer as the device holds it now, read with the back end's own
// calls (never the engine's capture), as 0xAARRGGBB words, row after row.
struct BackBuffer {
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int32_t x, int32_t y) const { return pixels[(size_t)y * nWidth + x] & 0xffffff; }
  // The pixels of the rectangle [x1, x2) x [y1, y2) that differ from nColor.
  int32_t countOther(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t nColor) const;
};

// Makes the window's game window. A window that cannot be made fails the
// result with the lines its creation logged: the reason the game's log would
// carry then shows in the test's output.
testing::AssertionResult madeGameWindow(KWindow *lpWindow, int32_t nWidth, int32_t nHeight, bool bWindowed = true,
                                        const char *lpszTitle = _VAXEL_DEFAULT_TITLE);

// Handles every message of this thread for a while.
void pumpMessages(int nMillis = 50);

// Every record the event handler received, and what it answers.
struct EventLog {
  std::vector<KEvent> events;
  bool bAnswer = true;
  int32_t nRefuseType = -1;  // records of this type are refused
  std::vector<int32_t> types() const;
  int count(int32_t nType) const;
};
extern EventLog g_events;
bool recordEvent(KEvent *lpEvent);

// A picture of w x h pixels whose every pixel differs, with the given alpha.
RefPicture patternPicture(int32_t w, int32_t h, uint32_t nAlpha = 255);
// A 16 x 16 picture whose every texel differs, as 0xAARRGGBB words.
std::vector<uint32_t> texelGrid();
// Makes the graphic a w x h render target filled with one opaque colour
// (0xRRGGBB); gives the graphic back.
template <class Graphic> Graphic *filledTarget(Graphic *lpTarget, int32_t w, int32_t h, uint32_t nRGB) {
  fillTarget(lpTarget, w, h, nRGB);
  return lpTarget;
}
void fillTarget(KGraphic *lpTarget, int32_t w, int32_t h, uint32_t nRGB);
// Pixels of the back buffer in (x1, y1)-(x2, y2) that differ from the
// reference by more than the tolerance; the first few are reported.
int countDifferences(const BackBuffer &b, const RefTarget &ref, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     int32_t nTolerance = 2);
// A picture made by ImageMagick at build time: its path, and its bytes.
std::string pictureFile(const std::string &name);
std::vector<unsigned char> pictureBytes(const std::string &name);

#endif
