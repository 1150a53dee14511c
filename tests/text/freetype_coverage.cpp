/*
 * Renders a string glyph by glyph with FreeType into a picture of coverage values. The constructor
 * opens the library and then the face, and draw needs both, so callers check isOpen first.
 */
#include "tests/text/freetype_coverage.h"

#include <algorithm>

FreeTypeCoverage::FreeTypeCoverage(const char *lpszFont) {
  if (FT_Init_FreeType(&_lpLibrary)) return;
  if (FT_New_Face(_lpLibrary, lpszFont, 0, &_lpFace)) _lpFace = nullptr;
}

FreeTypeCoverage::~FreeTypeCoverage() {
  // The face belongs to the library, so it has to go first.
  if (_lpFace) FT_Done_Face(_lpFace);
  if (_lpLibrary) FT_Done_FreeType(_lpLibrary);
}

std::vector<int> FreeTypeCoverage::draw(const char *lpszText, int32_t nX, int32_t nBaseline, int32_t nPixels,
                                        int32_t nWidth, int32_t nHeight) {
  FT_Set_Pixel_Sizes(_lpFace, 0, (FT_UInt)nPixels);
  std::vector<int> picture((size_t)nWidth * nHeight, 0);
  int32_t nPen = nX;
  for (const char *p = lpszText; *p; p++) {
    FT_Load_Char(_lpFace, (FT_ULong)(unsigned char)*p, FT_LOAD_RENDER);
    FT_GlyphSlot g = _lpFace->glyph;
    for (unsigned y = 0; y < g->bitmap.rows; y++)
      for (unsigned x = 0; x < g->bitmap.width; x++) {
        int32_t px = nPen + g->bitmap_left + (int32_t)x, py = nBaseline - g->bitmap_top + (int32_t)y;
        // Pixels outside the picture are dropped, so text may cross its edges.
        if (px < 0 || py < 0 || px >= nWidth || py >= nHeight) continue;
        int &n = picture[(size_t)py * nWidth + px];
        n = std::max(n, (int)g->bitmap.buffer[y * g->bitmap.pitch + x]);
      }
    // Advances are in 64ths of a pixel: 640 moves the pen by 10.
    nPen += (int32_t)(g->advance.x / 64);
  }
  return picture;
}
