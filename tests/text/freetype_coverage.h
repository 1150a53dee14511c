// FreeType's own rendering of a string: the independent reference that the
// fonts drawn on a real device are read back against.
#ifndef FREETYPE_COVERAGE_H
#define FREETYPE_COVERAGE_H

#include <stdint.h>

#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

class FreeTypeCoverage {
public:
  explicit FreeTypeCoverage(const char *lpszFont);
  ~FreeTypeCoverage();
  bool isOpen() const { return _lpFace != nullptr; }
  FT_Face face() const { return _lpFace; }
  // The coverage of the string drawn from the pen at (x, baseline y), the
  // larger where glyphs meet, as a picture of nWidth x nHeight.
  std::vector<int> draw(const char *lpszText, int32_t nX, int32_t nBaseline, int32_t nPixels, int32_t nWidth,
                        int32_t nHeight);

private:
  FT_Library _lpLibrary = nullptr;
  FT_Face _lpFace = nullptr;
};

#endif
