// The display as the user sees it, for the Windows tests that check what a
// window put on the screen rather than in its back buffer.
#ifndef SCREEN_CAPTURE_H
#define SCREEN_CAPTURE_H

#ifdef _WIN32
#include <stdint.h>

#include <vector>

// The nWidth x nHeight area of the screen at (x, y), scaled to nOutWidth x
// nOutHeight: 0xRRGGBB words, top row first. Empty when the screen cannot be read.
std::vector<uint32_t> readScreenArea(int32_t x, int32_t y, int32_t nWidth, int32_t nHeight, int32_t nOutWidth,
                                     int32_t nOutHeight);
#endif

#endif
