/*
 * Checks the game's string table from file bytes to stored texts and back. Most tests write a
 * small table to a work file, read it through a game object and compare the entries, with UTF-16
 * texts turned into UTF-8 so that one list fits all encodings. Others cover writing, which gives
 * UTF-8 whatever was read, changing entries in memory, the hook and global encoding set by a read,
 * the built-in texts and a missing file. The hook and the global encoding outlive a game object,
 * so the test that sets the hook resets both.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "text/KCharacterSetHook.h"
#include "text/KTextEncoding.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"
#include "tests/ui/test_game.h"

namespace {

const std::string kUtf8Mark = "\xEF\xBB\xBF";

// The bytes of a text in UTF-16, little- or big-endian, with the mark first.
std::string utf16(const std::u16string &text, bool bBigEndian) {
  // Works unit by unit, so a character beyond U+FFFF goes out as its two surrogates. The braces
  // below build a string of exactly two bytes, which keeps the zero half of plain letters: A is 41
  // 00 in little-endian.
  std::string bytes = bBigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : text) {
    char lo = (char)(c & 0xFF), hi = (char)(c >> 8);
    bytes += bBigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return bytes;
}

// A stored UTF-16 text as the units it holds.
std::u16string wideText(const char *lpszText) {
  std::u16string text;
  // Only a unit with both bytes zero ends the text, since one zero byte may be half of a
  // character. The casts to uint8_t stop a byte such as AC from spreading its sign: AC 20 gives
  // 0x20AC.
  for (size_t i = 0; lpszText[i] || lpszText[i + 1]; i += 2)
    text.push_back((char16_t)((uint8_t)lpszText[i] | (uint8_t)lpszText[i + 1] << 8));
  return text;
}

typedef std::vector<std::pair<std::string, std::string>> Entries;

// Every entry, with UTF-16 texts turned into UTF-8 for comparing.
Entries entries(KGame &game) {
  Entries result;
  for (int32_t i = 0; i < game.getStringCount(); i++) {
    const char *lpszText = game.getStringByIndex(i);
    std::string text;
    if (game.getTextEncoding() == K_ENCODING_UTF16_LE) {
      int32_t nAt = 0;
      // decodeChar moves nAt past each character, and the zero character ends the loop.
      for (int32_t c; (c = decodeChar(K_ENCODING_UTF16_LE, lpszText, &nAt, true)) != 0;) {
        // UTF-8 takes at most four bytes for a character. There is no room for a closing zero, so
        // the append below goes by length.
        char szUnit[4];
        int32_t nLength = 0;
        encodeChar(szUnit, &nLength, c, K_ENCODING_UTF8);
        text.append(szUnit, (size_t)nLength);
      }
    } else {
      // Single-byte texts are taken as they stand, so an E9 from such a table does not equal the
      // C3 A9 of a UTF-8 one.
      text = lpszText;
    }
    result.push_back({game.getStringId(i), text});
  }
  return result;
}

bool readTable(KGame &game, const std::string &bytes, const std::string &name = "strings.txt") {
  std::string path = workFile(name);
  // EXPECT and not ASSERT, because a fatal check can only stand in a function returning void. The
  // default name means that a later call writes over the earlier file.
  EXPECT_TRUE(writeFile(path, bytes));
  return game.readStringTable(path.c_str());
}

TEST(StringTable, ReadsTheGrammarInEveryEncoding) {
  struct Case {
    const char *lpszName;
    std::string bytes;
    // 0 is single-byte text, 1 is UTF-8 and 3 is little-endian UTF-16, which big-endian files are
    // turned into as well.
    int32_t nEncoding;
    Entries expected;
  };
  // The line end after an identifier matters. CR LF closes the entry with an empty text, but a
  // lone LF or CR only separates, so the next line becomes the text with its leading blanks kept.
  // Inside quotes a doubled quote stands for one, and CR LF is stored as LF.
  const Case cases[] = {
      {"comment, empty line and a quoted text over two lines",
       kUtf8Mark + "# comment\r\n\r\nGREETING \"say \"\"hi\"\"\r\nthere\"\r\n", 1, {{"GREETING", "say \"hi\"\nthere"}}},
      {"blanks before the text go, blanks inside and after it stay", kUtf8Mark + "ID \t  hello  world  \r\nB\tx",
       1, {{"ID", "hello  world  "}, {"B", "x"}}},
      {"an identifier ending in CR LF has an empty text", "EMPTY\r\nNEXT line\r\n", 0,
       {{"EMPTY", ""}, {"NEXT", "line"}}},
      {"an identifier ending in a lone LF takes the next line", "ID\n  next line\nOTHER x\n", 0,
       {{"ID", "  next line"}, {"OTHER", "x"}}},
      {"a lone CR too", "ID\rtext\r", 0, {{"ID", "text"}}},
      {"after the closing quote the next entry starts", "A \"one\"B two\n", 0, {{"A", "one"}, {"B", "two"}}},
      {"a missing closing quote runs to the end", "A \"open\r\nstill\n", 0, {{"A", "open\nstill\n"}}},
      {"an identifier at the very end", "A x\nLAST", 0, {{"A", "x"}, {"LAST", ""}}},
      {"leading blanks and a comment after them", "  # note\n\t A  \"\"\n", 0, {{"A", ""}}},
      {"single-byte texts keep every byte", "K caf\xE9\n", 0, {{"K", "caf\xE9"}}},
      {"a mark alone is single-byte text", kUtf8Mark, 0, {{kUtf8Mark, ""}}},
      {"no entries", "\r\n\r\n# only a comment", 0, {}},
      {"an empty file", "", 0, {}},
      {"utf16 little-endian", utf16(u"A \"x\"\"y\"\r\nB \U0001F600\r\n", false), 3,
       {{"A", "x\"y"}, {"B", "\xF0\x9F\x98\x80"}}},
      {"utf16 big-endian reads as little-endian", utf16(u"A caf\u00E9\r\n", true), 3, {{"A", "caf\xC3\xA9"}}},
      {"an odd final byte of utf16 is ignored", utf16(u"A b", false) + "\x41", 3, {{"A", "b"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    TestGame game;
    ASSERT_TRUE(readTable(game, c.bytes));
    EXPECT_EQ(game.getTextEncoding(), c.nEncoding);
    EXPECT_EQ(entries(game), c.expected);
  }
}

TEST(StringTable, IdentifiersKeepOneBytePerCharacter) {
  TestGame game;
  ASSERT_TRUE(readTable(game, kUtf8Mark + "caf\xC3\xA9 a\n\xE2\x82\xAC b\n"));
  // U+00E9 fits in one byte and is kept as E9; the euro sign, U+20AC, does not and becomes a
  // question mark.
  EXPECT_STREQ(game.getStringId(0), "caf\xE9");
  EXPECT_STREQ(game.getStringId(1), "?");
  EXPECT_STREQ(game.getString("caf\xE9"), "a");
  // Lookups compare with the stored one-byte form, so the UTF-8 spelling from the file finds
  // nothing.
  EXPECT_EQ(game.getString("caf\xC3\xA9"), nullptr);
  EXPECT_EQ(game.getString("CAF\xE9"), nullptr);  // case counts

  // Written back, the identifier is UTF-8 again.
  std::string path = workFile("written.txt");
  ASSERT_TRUE(game.writeStringTable(path.c_str()));
  // E9 grows back to C3 A9, but the question mark stays one: the euro sign was already lost on
  // reading.
  EXPECT_EQ(readFile(path), kUtf8Mark + "caf\xC3\xA9\ta\r\n?\tb\r\n");
}

TEST(StringTable, StoredTextsAreInTheTablesEncoding) {
  TestGame game;
  // A stray byte in UTF-8 stands for its own code point and is stored as two bytes.
  ASSERT_TRUE(readTable(game, kUtf8Mark + "A x\x80y\n"));
  EXPECT_STREQ(game.getString("A"), "x\xC2\x80y");

  // A second read into the same game replaces the table and its encoding.
  ASSERT_TRUE(readTable(game, utf16(u"W \u20AC\U0001F600", false)));
  EXPECT_EQ(wideText(game.getString("W")), u"\u20AC\U0001F600");
  // A character cut by the end of the file reads no further.
  ASSERT_TRUE(readTable(game, kUtf8Mark + "C ab\xE2\x82"));
  EXPECT_STREQ(game.getString("C"), "ab");
}

TEST(StringTable, WritesUtf8WithQuotesWhereNeeded) {
  TestGame game;
  ASSERT_TRUE(readTable(game, "A x y \nQ \"\"\"quoted\"\" here\"\nM \"l1\nl2\r\nl3\"\nE\r\nS caf\xE9\n"));
  std::string path = workFile("written.txt");
  ASSERT_TRUE(game.writeStringTable(path.c_str()));
  // A text with quotes or line breaks is written in quotes, with inner quotes doubled and each
  // break as CR LF. The blank at the end of A needs none, since reading keeps it.
  const std::string expected = kUtf8Mark +
                               "A\tx y \r\n"
                               "Q\t\"\"\"quoted\"\" here\"\r\n"
                               "M\t\"l1\r\nl2\r\nl3\"\r\n"
                               "E\t\r\n"
                               "S\tcaf\xC3\xA9\r\n";
  EXPECT_EQ(readFile(path), expected);

  // Read back, the entries are the same (in UTF-8 now).
  TestGame again;
  ASSERT_TRUE(again.readStringTable(path.c_str()));
  EXPECT_EQ(again.getTextEncoding(), 1);
  Entries before = entries(game);
  // The fifth entry came from a single-byte table and holds E9, while the file read back holds the
  // same letter in UTF-8.
  before[4].second = "caf\xC3\xA9";
  EXPECT_EQ(entries(again), before);

  EXPECT_FALSE(game.writeStringTable(workFile("no/such/folder/t.txt").c_str()));
}

TEST(StringTable, Utf16TablesWriteAndReadBack) {
  TestGame game;
  ASSERT_TRUE(readTable(game, utf16(u"A \"one\r\ntwo\"\r\nB \U0001F600\r\n", true)));
  std::string path = workFile("written16.txt");
  ASSERT_TRUE(game.writeStringTable(path.c_str()));
  // The surrogate pair is written as one four-byte character, and the LF stored inside the quotes
  // becomes CR LF again.
  EXPECT_EQ(readFile(path), kUtf8Mark + "A\t\"one\r\ntwo\"\r\nB\t\xF0\x9F\x98\x80\r\n");
  TestGame again;
  ASSERT_TRUE(again.readStringTable(path.c_str()));
  EXPECT_EQ(entries(again), entries(game));
}

TEST(StringTable, SetAndRemoveOnFileEntries) {
  TestGame game;
  ASSERT_TRUE(readTable(game, "A one\nB two\nC three\n"));
  game.setString("B", "new two");
  game.setString("B", "newer two");  // frees the text set before
  game.setString("D", "four");
  // A replaced text keeps its entry's place, and a new identifier goes to the end.
  EXPECT_EQ(entries(game), (Entries{{"A", "one"}, {"B", "newer two"}, {"C", "three"}, {"D", "four"}}));
  // Removing file entries leaves the shared buffers alone; the others still read.
  game.removeString("A");
  game.removeString("B");
  game.removeString("missing");
  EXPECT_EQ(entries(game), (Entries{{"C", "three"}, {"D", "four"}}));
  game.removeString("D");
  game.setString("E", "five");
  // C came from the file and now gets a text of its own, so the table mixes both kinds when the
  // next read clears it.
  game.setString("C", "3");
  EXPECT_EQ(entries(game), (Entries{{"C", "3"}, {"E", "five"}}));
  // With two entries left, 2 is the first index past the end.
  EXPECT_EQ(game.getStringByIndex(2), nullptr);
  EXPECT_EQ(game.getStringByIndex(-1), nullptr);
  EXPECT_EQ(game.getStringId(2), nullptr);
  // Reading another table frees every owned text and identifier.
  ASSERT_TRUE(readTable(game, "Z last\n"));
  EXPECT_EQ(entries(game), (Entries{{"Z", "last"}}));
}

TEST(StringTable, SetStringCopiesUtf16UpToItsZeroUnit) {
  TestGame game;
  ASSERT_TRUE(readTable(game, utf16(u"A x", false)));
  // A byte-wise search for zero would stop at once, and one for two zero bytes in a row would stop
  // at the last byte of the second unit, which touches the closing zero. Only steps of whole units
  // find the right end.
  const char16_t text[] = u"\u0100\u0001";  // bytes 00 01 01 00: zero bytes inside the units
  game.setString("A", (const char *)text);
  EXPECT_EQ(wideText(game.getString("A")), u"\u0100\u0001");
}

TEST(StringTable, ReadingLogsAndSetsTheGlobalEncoding) {
  // Static, because the hook below captures nothing and can reach only variables of this kind.
  static int32_t s_nCount, s_nEncoding;
  static std::string s_first;
  setCharacterSetHook([](int32_t nCount, const char *const *lpTexts, int32_t nEncoding) {
    s_nCount = nCount;
    s_nEncoding = nEncoding;
    // Copies the first text while the hook runs, and does not touch the list when there are no
    // entries.
    s_first = nCount ? lpTexts[0] : "";
    return true;
  });
  struct Case {
    std::string bytes;
    const char *lpszLine;
    int32_t nEncoding;
  };
  const Case cases[] = {
      {kUtf8Mark + "A a\nB b\n", "Game: strings table read, 2 entries, utf8 encoding", 1},
      {utf16(u"A a", true), "Game: strings table read, 1 entries, utf16 encoding", 3},
      {"A a\nB b\nC c\n", "Game: strings table read, 3 entries, ansi encoding", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszLine);
    LogCapture log;
    TestGame game;
    ASSERT_TRUE(readTable(game, c.bytes));
    EXPECT_EQ(log.count(c.lpszLine), 1);
    EXPECT_EQ(getGlobalTextEncoding(), c.nEncoding);
    EXPECT_EQ(s_nCount, game.getStringCount());
    EXPECT_EQ(s_nEncoding, c.nEncoding);
    // One byte is enough for all three tables: the UTF-16 text starts with 61 00, so its copy ends
    // after the a.
    EXPECT_EQ(s_first.substr(0, 1), "a");
  }
  // Both settings are global and would carry over into later tests.
  setCharacterSetHook(nullptr);
  setGlobalTextEncoding(0);
}

// The conversions of a format, in order: "%08x (%s)" gives "xs".
std::string conversions(const char *lpszFormat) {
  std::string kinds;
  for (const char *p = lpszFormat; *p; p++) {
    if (*p != '%') continue;
    // Steps over flags, width, precision and length to the conversion letter: for "%08x" it skips
    // two characters and one more, landing on x. An asterisk is not in the set and would be
    // recorded as a conversion itself.
    p += strspn(p + 1, "-+ #0123456789.hlLqjzt") + 1;
    if (*p == '%') continue;
    // A percent sign at the very end leaves p on the closing zero; without the break, the loop's
    // own step would run past it.
    if (!*p) break;
    kinds += *p;
  }
  return kinds;
}

// Every built-in identifier has a text whose conversions take the arguments
// the engine formats it with; the words themselves are the game's to change.
TEST(StringTable, BuiltinTexts) {
  // The second column is the conversions in the order of the arguments. A text with "ds" where
  // "sd" is expected would print a number as a string pointer.
  const char *const texts[][2] = {
      {"BUILTIN_ERR_FILE", "s"},          {"BUILTIN_REPORT_CAPTION", ""}, {"BUILTIN_ASSERTION", "sd"},
      {"BUILTIN_CRASH", "xs"},            {"BUILTIN_CRASH_PARAM", "x"},   {"BUILTIN_REPORT_BODY", "ss"},
      {"BUILTIN_REPORT_SEND", ""},        {"BUILTIN_REPORT_QUIT", ""},    {"BUILTIN_REPORT_EMAIL_SUBJECT", "s"},
      {"BUILTIN_ERR_MEMORY", ""},
  };
  TestGame game;
  LogCapture log;
  for (const auto &text : texts) {
    const char *lpszText = game.getBuiltinString(text[0]);
    ASSERT_NE(lpszText, nullptr) << text[0];
    EXPECT_NE(lpszText[0], 0) << text[0];
    EXPECT_EQ(conversions(lpszText), text[1]) << text[0] << ": " << lpszText;
  }
  EXPECT_EQ(log.count("unknown built-in"), 0);
  // Built-in identifiers count case too: the lower-case one gives null and is logged once.
  EXPECT_EQ(game.getBuiltinString("builtin_err_file"), nullptr);
  EXPECT_EQ(log.count("Game: unknown built-in string ID 'builtin_err_file'"), 1);
}

// A game whose abortOnFile returns, as an override may.
class ReturningGame : public TestGame {
public:
  // Keeps the path and returns, so the test can look at what readStringTable does after the abort.
  void abortOnFile(const char *lpszPath) override { aborted.push_back(lpszPath); }
  std::vector<std::string> aborted;
};

TEST(StringTable, AMissingFileEndsTheGameWithItsFailureCode) {
  ReturningGame game;
  // Filled first, so that the failed read can be seen to empty the table and not leave the old
  // entries.
  ASSERT_TRUE(readTable(game, "A a\n"));
  std::string missing = workFile("missing.txt");
  EXPECT_FALSE(game.readStringTable(missing.c_str()));
  EXPECT_EQ(game.aborted, std::vector<std::string>{missing});
  EXPECT_EQ(game.getStringCount(), 0);
  EXPECT_EQ(game.getString("A"), nullptr);
}

#ifndef _WIN32
// Under Wine the child with its box is tested by the crash tests' program.
TEST(StringTableDeathTest, TheBaseAbortOnFileExitsWith100) {
  // In this style the child process runs the test program anew instead of going on from a bare
  // fork, which is more dependable when other threads exist.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  TestGame game;
  // The read runs in the child, so its exit does not end the test program.
  EXPECT_EXIT(game.readStringTable(workFile("missing.txt").c_str()), testing::ExitedWithCode(100), "");
}
#endif

}  // namespace
