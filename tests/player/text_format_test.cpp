// The formatter of string-table texts: only text arguments, whatever the
// format asks for.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "player/sprites/CTextFormat.h"

namespace {

// The buffer starts full of '#', so the zero expected at out[n] must come from the formatter. The
// returned n has to be the length kept after cutting, as it indexes the buffer.
std::string format(const char *lpszFormat, std::initializer_list<const char *> args, size_t nSize = 2048) {
  std::vector<const char *> list(args);
  std::string out(nSize, '#');
  size_t n = formatWithTexts(nSize ? &out[0] : nullptr, nSize, lpszFormat, list.data(), (int32_t)list.size());
  if (nSize == 0) return "";
  EXPECT_EQ(out[n], 0);
  return out.substr(0, n);
}

TEST(TextFormat, EveryTextConversionTakesTheNextArgumentAndTheRestStaysText) {
  struct Case {
    const char *lpszFormat;
    std::initializer_list<const char *> args;
    const char *lpszWant;
  };
  // A conversion that stays as text uses up no argument: in "%d and %s" the single "x" goes to %s.
  // Precision cuts before width pads, so "%-6.1s" turns "pq" into "p" and five spaces.
  const Case cases[] = {
      {"%s%s%s%n", {"a", "b"}, "ab%n"},
      {"%5s|%-3s|", {"ab", "c"}, "   ab|c  |"},
      {"%*s", {"a"}, "%*s"},
      {"%d and %s", {"x"}, "%d and x"},
      {"100%%", {}, "100%"},
      {"%.2s/%8.3s/%-6.1s/", {"abcdef", "xyzw", "pq"}, "ab/     xyz/p     /"},
      {"%+ #0s", {"v"}, "v"},
      {"%-0-3s|%0-3s|", {"v", "w"}, "v  |w  |"},
      {"%", {"a"}, "%"},
      {"%ls %s", {"a"}, "%ls a"},
      {nullptr, {"a"}, ""},
      {"Score: %s of %s", {"3", nullptr}, "Score: 3 of "},
  };
  for (const Case &c : cases) EXPECT_EQ(format(c.lpszFormat, c.args), c.lpszWant) << (c.lpszFormat ? c.lpszFormat : "null");
}

TEST(TextFormat, ValidFormatsPrintAsPrintfDoes) {
  // Only text conversions and %% belong here, at most two per format, because snprintf gets
  // exactly two strings.
  const char *kFormats[] = {"%s, %s!", "[%10s][%-10s]", "%.1s%%%3.2s", "%05s"};
  for (const char *lpszFormat : kFormats) {
    char szWant[64];
    snprintf(szWant, sizeof(szWant), lpszFormat, "hello", "world");
    EXPECT_EQ(format(lpszFormat, {"hello", "world"}), szWant) << lpszFormat;
  }
}

TEST(TextFormat, TheOutputIsCutToItsSize) {
  // The width is beyond 32 bits; seven padding spaces and the terminator fill the 8 bytes before
  // "a" is reached.
  EXPECT_EQ(format("%999999999999s", {"a"}, 8), "       ");
  EXPECT_EQ(format("abcdef", {}, 4), "abc");
  EXPECT_EQ(format("%s", {"abcdef"}, 1), "");
  // Size 0 passes a null buffer, and the helper returns "" whatever n is.
  EXPECT_EQ(format("%s", {"abc"}, 0), "");
  std::string wide(3000, 'w');
  EXPECT_EQ(format("%s", {wide.c_str()}).size(), 2047u);
}

}  // namespace
