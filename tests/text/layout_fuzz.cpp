// Arbitrary bytes in every encoding through the layout engine, in the modes
// that measure and search (height, character rectangle, hit test, width).
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "text/KText.h"
#include "text/KTextFaceSpan.h"

namespace {

// A bitmap font of fixed metrics for the printable ASCII range and a few ideographs.
KText &font() {
  static KText *lpFont = nullptr;
  static std::vector<KTextCharacter> table;
  if (!lpFont) {
    for (int32_t c = 0x20; c < 0x7F; c++) table.push_back({c, 0, 0, 7, 15, 10, 20, 0, 1, 2});
    for (int32_t c = 0x4E00; c < 0x4E10; c++) table.push_back({c, 0, 0, 19, 15, 20, 20, 0, 0, 2});
    table.push_back({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    lpFont = new KText();
    lpFont->setFontTable(table.data(), nullptr, 0);
  }
  return *lpFont;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  if (nSize < 3) return 0;
  static const int32_t modes[] = {K_TEXTLAYOUT_HEIGHT, K_TEXTLAYOUT_CHAR_RECT, K_TEXTLAYOUT_HIT, K_TEXTLAYOUT_WIDTH};
  int32_t nEncoding = lpData[0] % 6, nMode = modes[(lpData[0] / 6) % 4], nFlow = lpData[1] % 6;
  float fWidth = (float)(lpData[2] % 120);
  // Whole 32-bit units and then one zero unit: a terminator in every encoding.
  std::vector<uint8_t> text(lpData + 3, lpData + nSize);
  text.resize((text.size() + 3) / 4 * 4 + 4, 0);
  int32_t nInOut = lpData[1] / 6, nLines = 0;
  float out[4] = {(float)(lpData[2] % 50), (float)(lpData[1] % 70), 0, 0};
  float widths[4];
  bool bFound = false;
  layoutString(&font(), nEncoding, 0, (const char *)text.data(), 0, fWidth, 100, nFlow, 0, 0, 0, -1, 2, nMode, &nInOut,
               nullptr, nullptr, out, &bFound, 3, &nLines, 4, widths);
  return 0;
}
