// Font tables from arbitrary bytes: parsed, installed and measured.
#include <stddef.h>
#include <stdint.h>

#include "text/KText.h"

// The text mixes a possible kerning pair, an ideograph, the highest code point and a space; its
// last zero ends it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  KTextTableFile table;
  if (!kParseFontTable(lpData, nSize, "fuzz.tbl", &table)) return 0;
  {
    // This block ends the font's life before the arrays it was given are freed.
    KText font;
    font.setFontTable(table.lpChars, table.lpPairs, table.nLineHeight);
    const int32_t text[] = {'A', 'V', 0x4E00, 0x10FFFF, ' ', 'a', 0};
    font.getStringWidth((const char *)text, 1, 1, 5, nullptr, true);
    font.getMultilineHeight((const char *)text, 0, 50, 0, 4, 0);
  }
  delete[] table.lpChars;
  delete[] table.lpPairs;
  return 0;
}
