/*
 * Pins down how KIniReader parses text held in memory, how its getters and setters behave at their
 * edges, and which bytes it writes as text. Tests fill a reader from bytes or with setValue and
 * look values up through valueOf, whose "<missing>" keeps an absent key apart from an empty value.
 * Two tests pick keys that collide under every salt, because that makes writeFile fall back to the
 * text form, whose bytes can then be compared exactly.
 */
#include <gtest/gtest.h>
#include <limits.h>

#include <locale>
#include <string>
#include <vector>

#include "core/KIniReader.h"
#include "core/KRandom.h"
#include "ini_test_support.h"

namespace {

using namespace std::string_literals;

struct Lookup {
  std::string section;
  std::string key;
  std::string expected;  // "<missing>" when the key must not be found
};

TEST(KIniReaderText, ParsesLinesAsTheFormSays) {
  // All three are longer than the 255 bytes kept. The rest of a long line is dropped, not read as
  // another setting, which the "next=1" row confirms.
  const std::string k300(300, 'k'), v1000(1000, 'v'), s300(300, 's');
  struct Case {
    const char *lpszName;
    std::string text;
    std::vector<Lookup> lookups;
  };
  // A line splits at its first equals sign, so "x=b=c" gives x the value "b=c", and a line without
  // one becomes a key with an empty value. A section name runs to the closing bracket or the line
  // end, and what follows the bracket is read as a setting: "[c][d]=2" sets "[d]" in section c. A
  // byte-order mark hides the bracket, so "[a]" turns into a key of the unnamed section and x
  // lands there as well.
  const Case cases[] = {
      {"section and key", "[a]\nx=1", {{"a", "x", "1"}, {"A", "x", "<missing>"}, {"a", "X", "<missing>"}}},
      {"no equals sign", "[a]\nx\n", {{"a", "x", ""}}},
      {"blanks are kept", "[a]\n y = 2 \n", {{"a", " y ", " 2 "}, {"a", "y", "<missing>"}}},
      {"no comments", "[a]\n;c=3\n#d=4", {{"a", ";c", "3"}, {"a", "#d", "4"}}},
      {"the final value wins", "[a]\nx=1\nx=2\n", {{"a", "x", "2"}}},
      {"value holds equals signs", "[a]\nx=b=c", {{"a", "x", "b=c"}}},
      {"empty key", "[a]\n=v", {{"a", "", "v"}}},
      {"CR, LF and their mixes",
       "[a]\r\nx=1\r\r\ny=2\n\rz=3\rw=4\n\n\n",
       {{"a", "x", "1"}, {"a", "y", "2"}, {"a", "z", "3"}, {"a", "w", "4"}}},
      {"no line end at the end", "[a]\nx=1\ny=22", {{"a", "y", "22"}}},
      {"settings before any section", "x=1\n[a]\ny=2", {{"", "x", "1"}, {"a", "y", "2"}, {"a", "x", "<missing>"}}},
      {"text after the bracket is a setting",
       "[a]x=1\n[b] \n[c][d]=2",
       {{"a", "x", "1"}, {"b", " ", ""}, {"c", "[d]", "2"}}},
      {"unclosed section name", "[ab\nx=1", {{"ab", "x", "1"}}},
      {"empty section name", "[]\nx=1", {{"", "x", "1"}}},
      {"a section met twice", "[a]\nx=1\n[b]\nx=2\n[a]\ny=3", {{"a", "x", "1"}, {"a", "y", "3"}, {"b", "x", "2"}}},
      {"reading stops at a zero byte", "[a]\nx=1\0y=2"s, {{"a", "x", "1"}, {"a", "y", "<missing>"}}},
      {"a byte-order mark is part of the first line",
       "\xEF\xBB\xBF[a]\nx=1",
       {{"", "\xEF\xBB\xBF[a]", ""}, {"", "x", "1"}, {"a", "x", "<missing>"}}},
      {"UTF-8 names",
       "[\xC3\xA9t\xC3\xA9]\n\xE6\x97\xA5=\xE2\x82\xAC",
       {{"\xC3\xA9t\xC3\xA9", "\xE6\x97\xA5", "\xE2\x82\xAC"}}},
      {"long key and value keep 255 bytes",
       "[a]\n" + k300 + "=" + v1000 + "\nnext=1",
       {{"a", k300.substr(0, 255), v1000.substr(0, 255)}, {"a", "next", "1"}}},
      {"long section name keeps 255 bytes", "[" + s300 + "]\nx=1", {{s300.substr(0, 255), "x", "1"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    KIniReader reader;
    ASSERT_TRUE(loadBytes(reader, c.text));
    EXPECT_FALSE(reader._bBinaryMode);
    EXPECT_EQ(reader._lpRawData, nullptr);  // parsed and freed
    for (const Lookup &lookup : c.lookups)
      EXPECT_EQ(valueOf(reader, lookup.section.c_str(), lookup.key.c_str()), lookup.expected) << lookup.key;
  }
}

// Looks at the first letter alone, so "kept" and "kept2" both pass. For an empty name it reads the
// closing zero and answers false.
bool isKept(const char *lpszSection) { return lpszSection[0] == 'k'; }

// A filter keeps the sections it names, met anywhere and as often; the
// others, and settings before any section, are not read.
TEST(KIniReaderText, AFilterReadsOnlyTheSectionsItKeeps) {
  KIniReader reader;
  // The second [kept] continues the first, which makes two sections in all: kept with x=1 and y=5,
  // and kept2 with x=4. The y=3 under [gone] must not leak into kept.
  const std::string text = "x=0\n[kept]\nx=1\n[gone]\nx=2\ny=3\n[kept2]x=4\n[kept]\ny=5\n[gone]\nz=6";
  ASSERT_TRUE(reader.loadMemory(text.data(), (int32_t)text.size(), "test.ini", isKept));
  EXPECT_EQ(reader._sections.getCount(), 2);
  EXPECT_EQ(valueOf(reader, "kept", "x"), "1");
  EXPECT_EQ(valueOf(reader, "kept", "y"), "5");
  EXPECT_EQ(valueOf(reader, "kept2", "x"), "4");
  EXPECT_EQ(valueOf(reader, "gone", "x"), "<missing>");
  EXPECT_EQ(valueOf(reader, "", "x"), "<missing>");

  // A file of no kept section loads, empty.
  ASSERT_TRUE(reader.loadMemory("[gone]\nx=1", 11, "test.ini", isKept));
  // Loading replaces earlier content, so the two sections from above are gone as well. The 11
  // bytes passed are the 10 characters of the text and its closing zero, where reading stops.
  EXPECT_EQ(reader._sections.getCount(), 0);
}

TEST(KIniReaderText, EmptyDataIsNotLoaded) {
  KIniReader reader;
  // Set first to show that a refused load still empties the reader.
  reader.setValue("a", "x", "1");
  EXPECT_FALSE(reader.loadMemory("", 0, "empty.ini"));
  EXPECT_EQ(valueOf(reader, "a", "x"), "<missing>");
  EXPECT_EQ(reader._sections.getCount(), 0);
}

TEST(KIniReaderText, GetStringCutsAndEmptiesTheBuffer) {
  KIniReader reader;
  reader.setValue("a", "x", "hello");
  char szBuffer[8] = "garbage";
  // The size counts the closing zero: 3 leaves room for "he", and 1 for nothing but the zero. A
  // cut value still counts as found, so the result stays true.
  EXPECT_TRUE(reader.getString("a", "x", szBuffer, 3));
  EXPECT_STREQ(szBuffer, "he");
  EXPECT_TRUE(reader.getString("a", "x", szBuffer, 1));
  EXPECT_STREQ(szBuffer, "");
  // Refilled so that the empty string checked below must come from the failed lookup and not from
  // the call before it.
  strcpy(szBuffer, "garbage");
  EXPECT_FALSE(reader.getString("a", "missing", szBuffer, sizeof(szBuffer)));
  EXPECT_STREQ(szBuffer, "");
  strcpy(szBuffer, "garbage");
  EXPECT_FALSE(reader.getString("nosection", "x", szBuffer, sizeof(szBuffer)));
  EXPECT_STREQ(szBuffer, "");
  // The key exists, but a size of 0 has no room even for the closing zero, so the call reports
  // failure.
  EXPECT_FALSE(reader.getString("a", "x", szBuffer, 0));
}

TEST(KIniReaderText, IntValuesReadTheLeadingNumber) {
  struct Case {
    const char *lpszValue;  // null: key missing
    int32_t nExpected;
  };
  // Reading skips leading blanks, takes a sign and decimal digits, and stops at the first other
  // character: "0x10" gives 0, and "055" is 55, not octal 45. The default of 42 is for a missing
  // key; a key whose text is no number gives 0. Numbers out of range stop at the int32_t limits
  // instead of wrapping.
  const Case cases[] = {
      {"12abc", 12},
      {"  -7", -7},
      {"+5", 5},
      {"abc", 0},
      {"", 0},
      {"0x10", 0},
      {"055", 55},
      {"3.9", 3},
      {nullptr, 42},
      {"2147483647", INT32_MAX},
      {"99999999999", INT32_MAX},
      {"-99999999999", INT32_MIN},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszValue ? c.lpszValue : "(missing)");
    KIniReader reader;
    if (c.lpszValue) reader.setValue("s", "k", c.lpszValue);
    EXPECT_EQ(reader.getIntValue("s", "k", 42), c.nExpected);
  }
}

TEST(KIniReaderText, SetValueCreatesAndReplaces) {
  KIniReader reader;
  EXPECT_FALSE(reader.setValue(nullptr, "k", "v"));
  EXPECT_FALSE(reader.setValue("s", nullptr, "v"));
  // A refused call must not leave an empty section "s" behind.
  EXPECT_EQ(reader._sections.getCount(), 0);

  // A null value is stored as empty text, so the key exists afterwards, unlike a null section or
  // key, which is refused.
  EXPECT_TRUE(reader.setValue("s", "k", nullptr));
  EXPECT_EQ(valueOf(reader, "s", "k"), "");
  EXPECT_TRUE(reader.setValue("s", "k", "v"));
  EXPECT_TRUE(reader.setValue("S", "k", "other section"));
  EXPECT_EQ(valueOf(reader, "s", "k"), "v");
  EXPECT_EQ(valueOf(reader, "S", "k"), "other section");
  EXPECT_EQ(reader._sections.getCount(), 2);
  // "s" was made first and so heads the list. Its key was set twice but is held once, since the
  // second call replaced the value.
  EXPECT_EQ(reader._sections.getHead()->_settings.getCount(), 1);
}

TEST(KIniReaderText, ClearForgetsEverything) {
  KIniReader reader;
  reader.setValue("s", "k", "v");
  reader.clear();
  EXPECT_EQ(valueOf(reader, "s", "k"), "<missing>");
  EXPECT_EQ(reader._sections.getCount(), 0);
  EXPECT_FALSE(reader._bBinaryMode);
  EXPECT_EQ(reader._nSalt, 0u);
  // A cleared reader can be filled again like a new one.
  EXPECT_TRUE(reader.setValue("s", "k", "again"));
  EXPECT_EQ(valueOf(reader, "s", "k"), "again");
}

TEST(KIniReaderText, StringToDoubleIgnoresTheLocale) {
  struct Case {
    const char *lpszText;
    double fExpected;
  };
  const Case cases[] = {{"1.5", 1.5}, {"  -2.25xyz", -2.25}, {"3", 3.0},  {"1e3", 1000.0}, {".5", 0.5}, {"abc", 0.0},
                        {"", 0.0},    {nullptr, 0.0},        {"1,5", 1.0}};
  // A user locale that writes one and a half as "1,5".
  struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // The new locale takes ownership of the facet, so there is no delete. With it in force, a parser
  // that followed the locale would read "1,5" as 1.5 and stop "1.5" at the point; the table
  // expects the reverse.
  std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszText ? c.lpszText : "(null)");
    EXPECT_DOUBLE_EQ(KIniReader::stringToDouble(c.lpszText), c.fExpected);
  }
  // The global locale belongs to the whole program. The checks above do not leave the test on
  // failure, so this line is reached and later tests get the old locale back.
  std::locale::global(previous);
}

// Keys whose hashes are equal under every salt: 'B' * 53 + '!' == 'A' * 53 + 'V'.
TEST(KIniReaderText, WrittenInTextWhenTheKeysCollideUnderEverySalt) {
  LogCapture mark;
  KIniReader reader;
  // The two sums are 66 * 53 + 33 and 65 * 53 + 86, both 3531. The keys also have the same length,
  // so no salt tells them apart.
  reader.setValue("s", "B!", "1");
  reader.setValue("s", "AV", "2");
  std::string path = workFile("collide-always.ini");
  ASSERT_TRUE(reader.writeFile(path.c_str(), 2));

  EXPECT_EQ(readFile(path), "[s]\nB!=1\nAV=2\n\n\0"s);  // two line feeds and a zero byte end it
  // One line for each salt tried: writeFile gives up after 1000 and writes text. AV is the key
  // reported because B! was set first and already holds the place.
  EXPECT_EQ(mark.count("KIniReader compress: " + path + ": collision for salt "), 1000);
  EXPECT_EQ(mark.count("for s:AV value 2 (colliding entry is s:B! value 1)"), 1000);

  KIniReader loaded;
  // Both temporary strings live until the call returns, so the pointer is valid throughout the
  // load.
  ASSERT_TRUE(loaded.loadMemory(readFile(path).data(), (int32_t)readFile(path).size(), path.c_str()));
  EXPECT_FALSE(loaded._bBinaryMode);
  EXPECT_EQ(valueOf(loaded, "s", "B!"), "1");
  EXPECT_EQ(valueOf(loaded, "s", "AV"), "2");
}

TEST(KIniReaderText, WrittenFormListsSectionsAndSettingsInOrder) {
  KIniReader reader;
  reader.setValue("b", "B!", "1");  // the collision forces the text form
  reader.setValue("b", "AV", "2");
  reader.setValue("a", "x", "");
  // Replaces the value in place: B! keeps its position before AV in the file.
  reader.setValue("b", "B!", "3");
  reader.setValue("", "top", "t");
  std::string path = workFile("order.ini");
  ASSERT_TRUE(reader.writeFile(path.c_str(), 0));
  // Sections come in the order they were first set, not sorted. The unnamed section is written as
  // "[]", which the parser reads back as the same empty name.
  EXPECT_EQ(readFile(path), "[b]\nB!=3\nAV=2\n\n[a]\nx=\n\n[]\ntop=t\n\n\0"s);
}

TEST(KIniReaderText, WriteFailsWhereNoFileCanBeMade) {
  KIniReader reader;
  reader.setValue("s", "k", "v");
  // Writing does not create missing parent folders; it fails and returns false.
  EXPECT_FALSE(reader.writeFile(workFile("no/such/folder/x.ini").c_str(), 2));
  EXPECT_FALSE(reader.writeFile(nullptr, 2));
}

}  // namespace
