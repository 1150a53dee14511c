/*
 * Checks text encoding and decoding on hand-made byte sequences, from byte order marks to a round
 * trip over the whole code point range. The encodings are numbers: 0 single bytes, 1 UTF-8, 2 and
 * 3 UTF-16 in machine order, 4 UTF-16 with swapped bytes, 5 UTF-32. units16 and units32 build such
 * texts, while encoded and decodeAll wrap encodeChar and decodeChar so that tables of cases can
 * compare whole results. Positions count units of the encoding, not bytes.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "text/KTextEncoding.h"

namespace {

// Takes int because a value such as 0xFF in braces would be refused as a narrowing to a signed
// char.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back((char)v);
  return s;
}

// The bytes a text of 16-bit units occupies in machine order.
std::string units16(std::initializer_list<uint16_t> values) {
  std::string s;
  for (uint16_t v : values) s.append((const char *)&v, 2);
  return s;
}

std::string units32(std::initializer_list<uint32_t> values) {
  std::string s;
  for (uint32_t v : values) s.append((const char *)&v, 4);
  return s;
}

std::string encoded(int32_t nCodePoint, int32_t nEncoding) {
  uint8_t buffer[16] = {};
  int32_t nPosition = 0;
  encodeChar(buffer, &nPosition, nCodePoint, nEncoding);
  // encodeChar moves the position by units, so the byte count needs the unit size: a surrogate
  // pair gives 2 units and 4 bytes. For an unknown encoding nothing is written and the size does
  // not matter.
  int32_t nUnit = nEncoding == 0 || nEncoding == 1 ? 1 : nEncoding == 5 ? 4 : 2;
  return std::string((const char *)buffer, (size_t)(nPosition * nUnit));
}

// Every code point of the text decoded forward, up to the first 0.
std::vector<int32_t> decodeAll(int32_t nEncoding, const std::string &text, int32_t *lpEnd = nullptr) {
  // The zeros end the loop below, and they give a character cut off at the end of the text
  // something to be read from. Eight bytes make two UTF-32 units.
  std::string padded = text + std::string(8, '\0');
  std::vector<int32_t> result;
  int32_t nPosition = 0;
  // The call that returns 0 has normally stepped over the zero as well, so the end position is one
  // unit past the text.
  for (int32_t c; (c = decodeChar(nEncoding, padded.data(), &nPosition, true)) != 0;) result.push_back(c);
  if (lpEnd) *lpEnd = nPosition;
  return result;
}

TEST(TextEncoding, DetectsTheByteOrderMark) {
  struct Case {
    std::string input;
    int32_t nExpected;
  };
  const Case cases[] = {
      {bytes({0xFF, 0xFE}), 0},                // a mark needs a following byte
      {bytes({0xFF, 0xFE, 0x41}), 3},
      {bytes({0xFE, 0xFF, 0x00}), 4},
      {bytes({0xEF, 0xBB, 0xBF}), 0},          // and this one two more
      {bytes({0xEF, 0xBB, 0xBF, 0x41}), 1},
      {bytes({0xEF, 0xBB, 0x41, 0x41}), 0},
      {bytes({0xFE, 0xFE, 0x41}), 0},
      {"plain", 0},
      {"A", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    // 99 is no encoding, so a 0 afterwards was really written: a text without a mark is reported
    // as single bytes, with the result true.
    int32_t nEncoding = 99;
    EXPECT_TRUE(detectEncoding(c.input.data(), (int32_t)c.input.size(), &nEncoding));
    EXPECT_EQ(nEncoding, c.nExpected);
  }
  int32_t nEncoding = 99;
  EXPECT_FALSE(detectEncoding(nullptr, 4, &nEncoding));
  EXPECT_FALSE(detectEncoding("abc", 0, &nEncoding));
  EXPECT_FALSE(detectEncoding("abc", -1, &nEncoding));
  // The three refused calls, with no text, length 0 and a negative length, must leave the caller's
  // value alone.
  EXPECT_EQ(nEncoding, 99);
}

TEST(TextEncoding, EncodesEveryRangeBoundary) {
  struct Case {
    int32_t nCodePoint;
    int32_t nEncoding;
    std::string expected;
  };
  // A code point outside the encoding's range becomes '?' in that encoding's own units, 0x3F00
  // when swapped. For 0x1F600 the pair comes from 0xF600: the upper ten bits 0x3D give 0xD83D, the
  // lower ten 0x200 give 0xDE00. UTF-32 has no upper limit here, and an unknown encoding writes
  // nothing.
  const Case cases[] = {
      {0x41, 0, "A"},
      {0xFF, 0, bytes({0xFF})},
      {0x100, 0, "?"},
      {0x7F, 1, bytes({0x7F})},
      {0x80, 1, bytes({0xC2, 0x80})},
      {0x7FF, 1, bytes({0xDF, 0xBF})},
      {0x800, 1, bytes({0xE0, 0xA0, 0x80})},
      {0xD800, 1, bytes({0xED, 0xA0, 0x80})},  // no range is excluded
      {0xFFFF, 1, bytes({0xEF, 0xBF, 0xBF})},
      {0x10000, 1, bytes({0xF0, 0x90, 0x80, 0x80})},
      {0x10FFFF, 1, bytes({0xF4, 0x8F, 0xBF, 0xBF})},
      {0x110000, 1, "?"},
      {-1, 1, "?"},
      {0xFFFF, 2, units16({0xFFFF})},
      {0x10000, 3, units16({0xD800, 0xDC00})},
      {0x10FFFF, 3, units16({0xDBFF, 0xDFFF})},
      {0x1F600, 2, units16({0xD83D, 0xDE00})},
      {0x110000, 3, units16({'?'})},
      {0x41, 4, units16({0x4100})},
      {0x1F600, 4, units16({0x3DD8, 0x00DE})},
      {0x110000, 4, units16({0x3F00})},
      {0x10FFFF, 5, units32({0x10FFFF})},
      {0x7FFFFFFF, 5, units32({0x7FFFFFFF})},
      {0x41, 6, ""},
      {0x41, -1, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << c.nCodePoint << " in " << c.nEncoding);
    EXPECT_EQ(encoded(c.nCodePoint, c.nEncoding), c.expected);
  }
}

TEST(TextEncoding, DecodesForward) {
  struct Case {
    const char *lpszName;
    int32_t nEncoding;
    std::string text;
    std::vector<int32_t> expected;
    int32_t nEnd;  // position after the decoding that gave 0, in units
  };
  // The UTF-8 case takes 1 + 2 + 3 + 4 = 10 bytes and the ending zero, so it ends at 11. In C3 41
  // the second byte gives its lower six bits unchecked: 0xC0 + 0x01 = 0xC1. After a cut character
  // the position stays on the zero, not behind it: 41 E2 82 ends at 3, where a whole text of three
  // bytes would end at 4.
  const Case cases[] = {
      {"single byte", 0, bytes({0x41, 0xE9, 0xFF}), {0x41, 0xE9, 0xFF}, 4},
      {"utf8 of every length", 1, bytes({0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}),
       {0x41, 0xE9, 0x20AC, 0x1F600}, 11},
      {"stray continuation and 0xF8 stand for themselves", 1, bytes({0x80, 0xF8, 0xFF, 0x41}),
       {0x80, 0xF8, 0xFF, 0x41}, 5},
      {"continuation bytes are not checked", 1, bytes({0xC3, 0x41}), {0xC1}, 3},
      {"cut inside a character: the position stays on the end", 1, bytes({0x41, 0xE2, 0x82}), {0x41}, 3},
      {"cut after the lead byte", 1, bytes({0xF0}), {}, 1},
      {"utf16 pair and lone surrogates", 3, units16({0x41, 0xD83D, 0xDE00, 0xDC00, 0xD800, 0x42}),
       {0x41, 0x1F600, 0xDC00, 0xD800, 0x42}, 7},
      {"utf16 machine order", 2, units16({0x20AC}), {0x20AC}, 2},
      {"utf16 swapped", 4, units16({0x4100, 0x3DD8, 0x00DE}), {0x41, 0x1F600}, 4},
      {"utf32", 5, units32({0x41, 0x10FFFF}), {0x41, 0x10FFFF}, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    int32_t nEnd = -1;
    EXPECT_EQ(decodeAll(c.nEncoding, c.text, &nEnd), c.expected);
    EXPECT_EQ(nEnd, c.nEnd);
  }
}

TEST(TextEncoding, DecodesBackwardToTheSameCharacters) {
  struct Case {
    int32_t nEncoding;
    std::string text;
    int32_t nUnits;
  };
  // nUnits is the length in units: the four bytes of the first swapped pair and the two before it
  // count as 3.
  const Case cases[] = {
      {0, bytes({0x41, 0xE9}), 2},
      {1, bytes({0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 0x42}), 11},
      {3, units16({0x41, 0xD83D, 0xDE00, 0xDC00, 0x42}), 5},
      {4, units16({0x4100, 0x3DD8, 0x00DE}), 3},
      {5, units32({0x41, 0x1F600}), 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.nEncoding);
    // The forward result is the reference, so this test relies on DecodesForward for the values
    // themselves.
    std::vector<int32_t> forward = decodeAll(c.nEncoding, c.text);
    std::vector<int32_t> backward;
    // Backward decoding starts behind the last unit and moves the position to the start of the
    // character it returns.
    int32_t nPosition = c.nUnits;
    while (nPosition > 0) backward.insert(backward.begin(), decodeChar(c.nEncoding, c.text.data(), &nPosition, false));
    EXPECT_EQ(backward, forward);
    // Stepping back from the start reads nothing before the text.
    EXPECT_EQ(decodeChar(c.nEncoding, c.text.data(), &nPosition, false), 0);
    EXPECT_EQ(nPosition, 0);
  }
  // A low surrogate at the start has no pair before it.
  std::string lone = units16({0xDC00, 0x41});
  // Position 1 is just behind the surrogate, so the step back reaches the start of the text and
  // returns the surrogate itself.
  int32_t nPosition = 1;
  EXPECT_EQ(decodeChar(3, lone.data(), &nPosition, false), 0xDC00);
  EXPECT_EQ(nPosition, 0);
}

TEST(TextEncoding, UnknownEncodingsDecodeToNothing) {
  int32_t nPosition = 0;
  EXPECT_EQ(decodeChar(6, "AB", &nPosition, true), 0);
  EXPECT_EQ(decodeChar(-1, "AB", &nPosition, true), 0);
  // The position stays where it was, so a loop that waits for the position to move would not end
  // on an unknown encoding.
  EXPECT_EQ(nPosition, 0);
}

TEST(TextEncoding, EveryCodePointRoundTripsInEveryEncoding) {
  // Starts at 1 because single bytes hold nothing above 0xFF.
  for (int32_t nEncoding = 1; nEncoding <= 5; nEncoding++) {
    SCOPED_TRACE(nEncoding);
    // Faults are counted and checked once per encoding; an expectation for each of the 1114111
    // code points could flood the output.
    int32_t nFaults = 0;
    // 0 is left out, as decodeChar returns it for the end of a text.
    for (int32_t c = 1; c <= 0x10FFFF; c++) {
      // Surrogate code points pair up with their neighbours in UTF-16.
      if (nEncoding >= 2 && nEncoding <= 4 && c >= 0xD800 && c <= 0xDFFF) continue;
      uint8_t buffer[16] = {};
      int32_t nWritten = 0, nRead = 0;
      encodeChar(buffer, &nWritten, c, nEncoding);
      // The positions are compared too: a right value read from too few or too many units also
      // counts as a fault.
      if (decodeChar(nEncoding, buffer, &nRead, true) != c || nRead != nWritten) nFaults++;
    }
    EXPECT_EQ(nFaults, 0);
  }
}

TEST(TextEncoding, GlobalEncodingStartsAtSingleByte) {
  // Holds only while nothing earlier in the same process has changed the setting.
  EXPECT_EQ(getGlobalTextEncoding(), 0);
  setGlobalTextEncoding(1);
  EXPECT_EQ(getGlobalTextEncoding(), 1);
  // The setting is global, so it is put back for the tests that run after this one.
  setGlobalTextEncoding(0);
}

}  // namespace
