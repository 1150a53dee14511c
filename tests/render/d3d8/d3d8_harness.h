#ifndef D3D8_HARNESS_H
#define D3D8_HARNESS_H

#include <stdint.h>

#include <vector>

#include "render/d3d8/KD3D8.h"

// The back buffer as the device holds it now, read with our own calls (the
// back buffer is lockable), as 0x00RRGGBB words, row after row.
struct BackBuffer {
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int32_t x, int32_t y) const { return pixels[(size_t)y * nWidth + x] & 0xffffff; }
  // The pixels of the rectangle [x1, x2) x [y1, y2) that differ from nColor.
  int32_t countOther(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t nColor) const;
};
BackBuffer readBackBuffer(KWindowD3D *lpWindow);

// Handles every message of this thread for a while.
void pumpD3D8Messages(int nMillis = 50);

// A fresh windowed window, brought to the front.
KWindowD3D *openD3D8Window(int32_t nWidth = 320, int32_t nHeight = 240, bool bStencil = false);

// The back buffer of the next flip, read just before it is presented.
BackBuffer flipAndRead(KWindowD3D *lpWindow);

#endif
