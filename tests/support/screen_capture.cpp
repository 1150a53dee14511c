/*
 * Copies a screen rectangle into a memory bitmap of the requested size with StretchBlt, then
 * returns its pixels as a vector, which stays empty when the bitmap or the copy fails.
 */
#include "tests/support/screen_capture.h"

#ifdef _WIN32
#include <windows.h>

std::vector<uint32_t> readScreenArea(int32_t x, int32_t y, int32_t nWidth, int32_t nHeight, int32_t nOutWidth,
                                     int32_t nOutHeight) {
  std::vector<uint32_t> pixels;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = nOutWidth;
  info.bmiHeader.biHeight = -nOutHeight;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC hScreen = GetDC(nullptr);
  HDC hMemory = CreateCompatibleDC(hScreen);
  void *lpBits = nullptr;
  HBITMAP hBitmap = CreateDIBSection(hMemory, &info, DIB_RGB_COLORS, &lpBits, nullptr, 0);
  HGDIOBJ hOld = SelectObject(hMemory, hBitmap);
  if (lpBits && StretchBlt(hMemory, 0, 0, nOutWidth, nOutHeight, hScreen, x, y, nWidth, nHeight, SRCCOPY)) {
    const uint32_t *lpPixels = (const uint32_t *)lpBits;
    pixels.assign(lpPixels, lpPixels + (size_t)nOutWidth * nOutHeight);
    // The top byte of a 32-bit BI_RGB pixel is unused; clearing it lets equal colours compare
    // equal.
    for (uint32_t &nPixel : pixels) nPixel &= 0xffffff;  // 0xRRGGBB as the DIB stores it
  }
  // The bitmap must be deselected before it can be deleted.
  SelectObject(hMemory, hOld);
  DeleteObject(hBitmap);
  DeleteDC(hMemory);
  ReleaseDC(nullptr, hScreen);
  return pixels;
}
#endif
