/*
 * Checks the string helpers against worked examples. Counting is tested in characters and in code
 * units, which differ once a character takes several units. Colour parsing is tested on forms of
 * different digit counts, with channels compared as fractions of 255.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "text/KTextEncoding.h"
#include "text/KTextStrings.h"

namespace {

TEST(TextStrings, CountsAndLengthsPerEncoding) {
  const char *lpszUtf8 = "a\xC3\xA9\xE4\xB8\x80\xF0\x9F\x98\x80";  // a, U+00E9, U+4E00, U+1F600
  // The characters take 1 + 2 + 3 + 4 = 10 bytes; read as ANSI, each byte is a character.
  EXPECT_EQ(countChars(lpszUtf8, K_ENCODING_UTF8), 4);
  EXPECT_EQ(getStringLength(K_ENCODING_UTF8, lpszUtf8), 10);
  EXPECT_EQ(countChars(lpszUtf8, K_ENCODING_ANSI), 10);

  const uint16_t utf16[] = {'a', 0xD83D, 0xDE00, 0xDC00, 'b', 0};  // a, a pair, a lone low surrogate, b
  // The pair counts once and the lone surrogate counts by itself: four characters in five units.
  EXPECT_EQ(countChars(utf16, K_ENCODING_UTF16), 4);
  EXPECT_EQ(countChars(utf16, K_ENCODING_UTF16_LE), 4);
  EXPECT_EQ(getStringLength(K_ENCODING_UTF16, utf16), 5);
  // The bytes of 'a', 0xD83D and 0xDE00 exchanged.
  const uint16_t swapped[] = {0x6100, 0x3DD8, 0x00DE, 0};
  EXPECT_EQ(countChars(swapped, K_ENCODING_UTF16_SWAP), 2);
  EXPECT_EQ(getStringLength(K_ENCODING_UTF16_SWAP, swapped), 3);

  const int32_t utf32[] = {0x1F600, 'x', 0};
  EXPECT_EQ(countChars(utf32, K_ENCODING_UTF32), 2);
  EXPECT_EQ(getStringLength(K_ENCODING_UTF32, utf32), 2);
  EXPECT_EQ(countChars(nullptr, K_ENCODING_UTF8), 0);
  // An encoding number outside the known ones counts nothing.
  EXPECT_EQ(countChars("abc", 6), 0);
}

TEST(TextStrings, UnalignedUnitsAreRead) {
  unsigned char bytes[12] = {0};
  const uint16_t units[] = {'h', 'i', 0};
  memcpy(bytes + 1, units, sizeof(units));
  EXPECT_EQ(countChars(bytes + 1, K_ENCODING_UTF16), 2);
}

struct ColorCase {
  const char *lpszText;
  unsigned r, g, b, a;
};

TEST(TextStrings, ParsesColourForms) {
  // In the short forms a digit fills the high half of its channel, so F gives 0xF0, not 0xFF. Four
  // digits put alpha first; five are read as RRGGBB with a leading zero.
  const ColorCase cases[] = {
      {"#F80", 0xF0, 0x80, 0x00, 0xFF},      {"#80FF0000", 0xFF, 0x00, 0x00, 0x80},
      {"  \t##112233", 0x11, 0x22, 0x33, 0xFF}, {"8F00", 0xF0, 0x00, 0x00, 0x80},
      {"#12345", 0x01, 0x23, 0x45, 0xFF},     {"#FFF", 0xF0, 0xF0, 0xF0, 0xFF},
      {"#zz", 0, 0, 0, 0xFF},                 {"", 0, 0, 0, 0xFF},
      // One or two digits: the value in the RGB form.
      {"#F", 0, 0, 0xF0, 0xFF},               {"#1F", 0, 0x10, 0xF0, 0xFF},
      // Nine or more: the low 32 bits in the AARRGGBB form.
      {"#1AABBCCDD", 0xBB, 0xCC, 0xDD, 0xAA}, {"#FFFFFFFF11223344", 0x22, 0x33, 0x44, 0x11},
  };
  for (const ColorCase &c : cases) {
    float rgba[4];
    parseColor(c.lpszText, rgba);
    EXPECT_FLOAT_EQ(rgba[0], c.r / 255.0f) << c.lpszText;
    EXPECT_FLOAT_EQ(rgba[1], c.g / 255.0f) << c.lpszText;
    EXPECT_FLOAT_EQ(rgba[2], c.b / 255.0f) << c.lpszText;
    EXPECT_FLOAT_EQ(rgba[3], c.a / 255.0f) << c.lpszText;
  }
  float rgba[4] = {0, 0, 0, 0};
  // Null gives opaque white, unlike the empty string, which gives opaque black.
  parseColor(nullptr, rgba);
  for (float f : rgba) EXPECT_EQ(f, 1.0f);
}

}  // namespace
