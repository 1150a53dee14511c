/*
 * Checks the binary form of INI files from both sides: what KIniReader writes is compared byte for
 * byte with files built here by hand, and hand-built files, intact or damaged, are given to it to
 * load. The builders stack up: le32 makes words, entry makes one hashed value, and plainFile and
 * compressedFile put a header before a payload of entries. The expected salts come from a separate
 * std::mt19937, so a test that predicts bytes must seed KRandom just before the write it predicts.
 * Damage is judged by the reader's state and by the log lines that a LogCapture, set up before the
 * load, has counted.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/KDeflateLimit.h"
#include "core/KIniReader.h"
#include "core/KRandom.h"
#include "ini_test_support.h"
#include "tests/support/heap_meter.h"
#include "tests/support/largest_allocation.h"

namespace {

using namespace std::string_literals;

// The braced list of chars keeps zero bytes, which a C string literal would end at: le32(5) is the
// four bytes 05 00 00 00.
std::string le32(uint32_t v) {
  return std::string{(char)(v & 0xff), (char)((v >> 8) & 0xff), (char)((v >> 16) & 0xff), (char)(v >> 24)};
}

// Each byte passes through uint8_t because char may be signed: a byte 0xF0 would otherwise widen
// to 0xFFFFFFF0 and overwrite the other bytes in the OR. The top byte is widened to uint32_t
// before its shift, so nothing is shifted into the sign of an int. The caller must make sure that
// four bytes exist at nOffset.
uint32_t readLE32(const std::string &bytes, size_t nOffset) {
  return (uint8_t)bytes[nOffset] | (uint8_t)bytes[nOffset + 1] << 8 | (uint8_t)bytes[nOffset + 2] << 16 |
         (uint32_t)(uint8_t)bytes[nOffset + 3] << 24;
}

// The salted hash worked out step by step, independently of the reader.
uint32_t hash(uint32_t nSalt, const std::string &section, const std::string &key) {
  // The arithmetic wraps modulo 2^32. The section is folded in with factor 31, the constant is
  // XORed in between, then the key follows with factor 53. Characters are sign-extended, so "\xFF"
  // adds 0xFFFFFFFF, that is minus 1, and not 255.
  uint32_t h = nSalt;
  for (char c : section) h = h * 31 + (uint32_t)(int)(signed char)c;
  h ^= 0xAAAAAAAAu;
  for (char c : key) h = h * 53 + (uint32_t)(int)(signed char)c;
  return h;
}

// An entry is the hash, one length byte and the value without a terminator. The single length byte
// limits a value to 255 bytes; 256 would be stored as length 0.
std::string entry(uint32_t nHash, const std::string &value) { return le32(nHash) + (char)value.size() + value; }

// The header takes 12 bytes: tag at 0, salt at 4, count at 8. The count is passed separately from
// the payload so that a test can claim a number of entries the payload does not hold.
std::string plainFile(uint32_t nSalt, int32_t nCount, const std::string &payload) {
  return le32(K_INI_BINARY_PLAIN) + le32(nSalt) + le32((uint32_t)nCount) + payload;
}

// nPacked goes into compress as the room available and comes back as the length used, so the
// buffer is trimmed afterwards. Comparing the result with a written file holds only while the
// reader compresses at zlib's default level too.
std::string deflate(const std::string &payload) {
  uLongf nPacked = compressBound((uLong)payload.size());
  std::string packed(nPacked, 0);
  EXPECT_EQ(compress((Bytef *)&packed[0], &nPacked, (const Bytef *)payload.data(), (uLong)payload.size()), Z_OK);
  packed.resize(nPacked);
  return packed;
}

// The header takes 20 bytes: tag at 0, salt at 4, count at 8, inflated size at 12, stored size at
// 16, and the zlib stream follows. The tests that patch or cut files rely on these offsets.
std::string compressedFile(uint32_t nSalt, int32_t nCount, const std::string &payload) {
  std::string packed = deflate(payload);
  return le32(K_INI_BINARY_COMPRESSED) + le32(nSalt) + le32((uint32_t)nCount) + le32((uint32_t)payload.size()) +
         le32((uint32_t)packed.size()) + packed;
}

// The salt the generator gives as its draw number nDraw after the seed.
uint32_t drawAfterSeed(uint32_t nSeed, int nDraw) {
  // Draws count from zero: nDraw 0 runs the loop once and gives the first output after seeding,
  // nDraw 1 gives the second.
  std::mt19937 reference(nSeed);
  uint32_t n = 0;
  for (int i = 0; i <= nDraw; i++) n = reference();
  return n;
}

// A game's settings, with the edge values: empty, long, UTF-8, blanks.
std::map<std::pair<std::string, std::string>, std::string> sampleSettings() {
  // The map sorts by section and then key, so the settings are added in that order and not as
  // listed; the nameless section comes first. The value of 255 characters is the longest the
  // length byte can express.
  return {
      {{"settings", "renderer"}, "dx9"},
      {{"settings", "fullscreen"}, "0"},
      {{"settings", "musicvolume"}, "55"},
      {{"settings", "empty"}, ""},
      {{"settings", "long"}, std::string(255, 'L')},
      {{"settings", " spaced key "}, " spaced value "},
      {{"other", "renderer"}, "gl"},
      {{"\xC3\xA9t\xC3\xA9", "\xE6\x97\xA5"}, "\xE2\x82\xAC"},
      {{"", "nameless"}, "section"},
  };
}

void fill(KIniReader &reader) {
  for (const auto &setting : sampleSettings())
    reader.setValue(setting.first.first.c_str(), setting.first.second.c_str(), setting.second.c_str());
}

// The two lookups at the end differ from stored names in case alone. They must miss, since the
// hash is taken over the exact bytes.
void expectSettings(KIniReader &reader) {
  for (const auto &setting : sampleSettings())
    EXPECT_EQ(valueOf(reader, setting.first.first.c_str(), setting.first.second.c_str()), setting.second)
        << setting.first.first << ":" << setting.first.second;
  EXPECT_EQ(valueOf(reader, "settings", "RENDERER"), "<missing>");
  EXPECT_EQ(valueOf(reader, "Settings", "renderer"), "<missing>");
}

// Returns the bytes of the file just written. The check is an EXPECT because gtest's ASSERT macros
// return without a value and cannot stand in a function that returns a string.
std::string writeAndRead(KIniReader &reader, const std::string &name, int32_t nKind) {
  std::string path = workFile(name);
  EXPECT_TRUE(reader.writeFile(path.c_str(), nKind));
  return readFile(path);
}

TEST(KIniReaderBinary, EmptyReaderWritesABareHeader) {
  KIniReader reader;
  // 3499211612 is the first output of std::mt19937 seeded with 5489, so the salt can be written
  // out as a literal.
  KRandom::seed(5489);
  std::string plain = writeAndRead(reader, "empty0.ini", 0);
  EXPECT_EQ(plain, le32(K_INI_BINARY_PLAIN) + le32(3499211612u) + le32(0));

  // The first write has drawn a salt, so the generator is seeded again to get the same one.
  KRandom::seed(5489);
  std::string packed = writeAndRead(reader, "empty2.ini", 2);
  // Stops the test before the reads at offsets 16 and 20 could run past the end. Even an empty
  // payload deflates to a few bytes, so the file is longer than its header.
  ASSERT_GT(packed.size(), 20u);
  EXPECT_EQ(packed.substr(0, 16), le32(K_INI_BINARY_COMPRESSED) + le32(3499211612u) + le32(0) + le32(0));
  EXPECT_EQ(readLE32(packed, 16), packed.size() - 20);
  EXPECT_EQ(packed.substr(20), deflate(""));
}

// Section "b" is added first, then "a", then "b" again. The payload must keep sections in order of
// first use with their keys together: b/y, b/z, a/x.
TEST(KIniReaderBinary, LayoutHoldsHashesAndValuesInOrder) {
  KIniReader reader;
  reader.setValue("b", "y", "second section");
  reader.setValue("a", "x", "xyz");
  reader.setValue("b", "z", "");
  KRandom::seed(7);
  uint32_t nSalt = drawAfterSeed(7, 0);
  std::string payload = entry(hash(nSalt, "b", "y"), "second section") + entry(hash(nSalt, "b", "z"), "") +
                        entry(hash(nSalt, "a", "x"), "xyz");

  EXPECT_EQ(writeAndRead(reader, "layout1.ini", 1), plainFile(nSalt, 3, payload));
  KRandom::seed(7);
  EXPECT_EQ(writeAndRead(reader, "layout3.ini", 3), compressedFile(nSalt, 3, payload));
  // The hash by hand: salt 0, section "a", key "b".
  EXPECT_EQ(KIniReader::hashOf(0, "a", "b"), ((97u ^ 0xAAAAAAAAu) * 53u) + 98u);
  EXPECT_EQ(KIniReader::hashOf(0, "\xFF", ""), 0xFFFFFFFFu ^ 0xAAAAAAAAu);  // bytes count as signed
}

TEST(KIniReaderBinary, WrittenFilesLoadBackInEveryKind) {
  // Kinds 2 and 3 give the compressed form; the others tried, the negative one included, give the
  // plain form.
  for (int32_t nKind : {0, 1, 2, 3, -5}) {
    SCOPED_TRACE(nKind);
    KIniReader reader;
    fill(reader);
    // Adding 10 keeps a minus sign out of the file name: kind -5 becomes kind5.ini.
    std::string path = workFile("kind" + std::to_string(nKind + 10) + ".ini");
    ASSERT_TRUE(reader.writeFile(path.c_str(), nKind));
    std::string bytes = readFile(path);
    EXPECT_EQ(readLE32(bytes, 0), nKind == 2 || nKind == 3 ? K_INI_BINARY_COMPRESSED : K_INI_BINARY_PLAIN);

    KIniReader loaded;
    ASSERT_TRUE(loadBytes(loaded, bytes));
    EXPECT_TRUE(loaded._bBinaryMode);
    EXPECT_EQ(loaded._nSalt, readLE32(bytes, 4));
    expectSettings(loaded);
    EXPECT_EQ(loaded.getIntValue("settings", "musicvolume", -1), 55);
    EXPECT_EQ(loaded.getIntValue("settings", "missing", -1), -1);

    // A binary file holds hashes in place of names, so a reader loaded from one refuses to be
    // changed or written out again.
    EXPECT_FALSE(loaded.setValue("settings", "renderer", "gl"));
    EXPECT_FALSE(loaded.writeFile(workFile("never.ini").c_str(), 2));
  }
}

// The text mixes awkward cases: a key before any section, a repeated key, a line without '=', a
// line starting with ';', a section opened twice, and a last line of 300-character key and value
// with no line end. Going through the binary form must not change what a lookup finds.
TEST(KIniReaderBinary, TextLoadedWrittenAndLoadedKeepsEveryValue) {
  std::string text =
      "\r\nloose=1\n[settings]\nrenderer=dx9\r\nfullscreen=0\nfullscreen=1\n"
      "x\n[other]\n;c=comment?\n[settings]\nstretch=0\n" +
      std::string(300, 'k') + "=" + std::string(300, 'v');
  KIniReader fromText;
  ASSERT_TRUE(loadBytes(fromText, text));
  KIniReader fromBinary;
  ASSERT_TRUE(loadBytes(fromBinary, writeAndRead(fromText, "text-to-binary.ini", 2)));
  ASSERT_TRUE(fromBinary._bBinaryMode);
  // Every key is asked for in every section, so a value that turned up under the wrong section, or
  // a miss that became a hit, would show as well.
  for (const char *lpszKey : {"loose", "renderer", "fullscreen", "x", ";c", "stretch", "missing"}) {
    for (const char *lpszSection : {"", "settings", "other"}) {
      EXPECT_EQ(valueOf(fromBinary, lpszSection, lpszKey), valueOf(fromText, lpszSection, lpszKey))
          << lpszSection << ":" << lpszKey;
    }
  }
  // Key and value were cut from 300 to 255 characters when the text was loaded, so the lookup uses
  // the cut key.
  std::string longKey(255, 'k');
  EXPECT_EQ(valueOf(fromBinary, "settings", longKey.c_str()), std::string(255, 'v'));
  // Loading text lets the later of two equal keys win, here 1 over 0. KIniReader::compress, tested
  // further down, keeps the first.
  EXPECT_EQ(valueOf(fromBinary, "settings", "fullscreen"), "1");
}

TEST(KIniReaderBinary, FilesDifferingOnlyInTheSaltLoadTheSame) {
  KIniReader reader;
  fill(reader);
  // Seeded once for two writes, so the files take the first and the second draw as their salts.
  KRandom::seed(1);
  std::string first = writeAndRead(reader, "salt-a.ini", 2);
  std::string second = writeAndRead(reader, "salt-b.ini", 2);
  EXPECT_NE(readLE32(first, 4), readLE32(second, 4));
  EXPECT_NE(first.substr(20), second.substr(20));  // every hash differs

  for (const std::string &bytes : {first, second}) {
    KIniReader loaded;
    ASSERT_TRUE(loadBytes(loaded, bytes));
    expectSettings(loaded);
  }
}

TEST(KIniReaderBinary, LongValueIsReadWholeOrCut) {
  KIniReader reader;
  std::string value(255, 'a');
  // A distinct last character shows that the end of the value survived, which a run of equal
  // letters would not.
  value[254] = 'z';
  reader.setValue("s", "k", value.c_str());
  KRandom::seed(3);
  std::string bytes = writeAndRead(reader, "long.ini", 0);
  // The length byte of the first entry follows the 12-byte header and the 4-byte hash. Without the
  // cast a signed char would read as -1.
  EXPECT_EQ((uint8_t)bytes[12 + 4], 255);

  KIniReader loaded;
  ASSERT_TRUE(loadBytes(loaded, bytes));
  // 256 bytes hold the 255 characters and the terminator. The buffer of 10 gets nine characters
  // and its terminator, and getString still reports success.
  char szWhole[256], szCut[10];
  EXPECT_TRUE(loaded.getString("s", "k", szWhole, sizeof(szWhole)));
  EXPECT_EQ(std::string(szWhole), value);
  EXPECT_TRUE(loaded.getString("s", "k", szCut, sizeof(szCut)));
  EXPECT_EQ(std::string(szCut), "aaaaaaaaa");
}

TEST(KIniReaderBinary, MissingKeyLeavesTheBufferUntouched) {
  KIniReader loaded;
  ASSERT_TRUE(loadBytes(loaded, plainFile(9, 1, entry(hash(9, "s", "k"), "v"))));
  char szBuffer[16] = "untouched";
  EXPECT_FALSE(loaded.getString("s", "other", szBuffer, sizeof(szBuffer)));
  EXPECT_STREQ(szBuffer, "untouched");
  EXPECT_TRUE(loaded.getString("s", "k", szBuffer, sizeof(szBuffer)));
  EXPECT_STREQ(szBuffer, "v");
}

TEST(KIniReaderBinary, LaterEntryOfOneHashWins) {
  // Each entry goes to the front of its bucket.
  KIniReader loaded;
  std::string payload = entry(hash(0, "s", "k"), "first") + entry(hash(0, "s", "k"), "second");
  ASSERT_TRUE(loadBytes(loaded, plainFile(0, 2, payload)));
  EXPECT_EQ(valueOf(loaded, "s", "k"), "second");
}

TEST(KIniReaderBinary, DuplicatesKeepTheFirstValueAndAreLogged) {
  LogCapture mark;
  KIniReader reader;
  std::string path = workFile("duplicate.ini");
  // The text goes straight to compress, without a load first; the second x is dropped with a
  // warning and the keys after it are still written.
  ASSERT_TRUE(reader.compress("[a]\nx=1\nx=2\ny=3\n", path.c_str(), 2));
  EXPECT_EQ(mark.count("KIniReader compress: " + path +
                       ": warning: duplicate value for section [a], key 'x', duplicate value will be ignored"),
            1);
  KIniReader loaded;
  ASSERT_TRUE(loadBytes(loaded, readFile(path)));
  EXPECT_EQ(valueOf(loaded, "a", "x"), "1");
  EXPECT_EQ(valueOf(loaded, "a", "y"), "3");
}

// Two keys of section "s" that collide under the salt: "a", and a key of six
// letters from '@' whose base-53 digits make up the difference of the hashes.
std::pair<std::string, std::string> collidingKeys(uint32_t nSalt) {
  // h is the hash state before the key. Key "a" ends at h*53 + 'a', and a six-letter key at h*53^6
  // + '@'*(1 + 53 + ... + 53^5) + D, where D is the number its letters spell in base 53 counted
  // from '@'. After the loop nLetterSum is that bracket and nPower is 53^6, both modulo 2^32.
  uint32_t h = hash(nSalt, "s", ""), nPower = 1, nLetterSum = 0;
  for (int i = 0; i < 6; i++) {
    nLetterSum += nPower;
    nPower *= 53;
  }
  // Solves for D modulo 2^32. Six digits suffice for any result, because 53^6 is about 22 billion
  // and 2^32 about 4.3 billion; five would not.
  uint32_t nDigits = h * 53 + 'a' - h * nPower - '@' * nLetterSum;
  std::string key(6, '@');
  // The last letter has weight 1, so digits are filled in from the right. For D = 55 the digits
  // are 1 and 2, giving "@@@@AB". The letters run from '@' to 't'.
  for (int i = 5; i >= 0; i--, nDigits /= 53) key[i] = (char)('@' + nDigits % 53);
  return {"a", key};
}

TEST(KIniReaderBinary, CollisionDrawsANewSalt) {
  const uint32_t nSeed = 99;
  uint32_t nFirst = drawAfterSeed(nSeed, 0), nSecond = drawAfterSeed(nSeed, 1);
  std::pair<std::string, std::string> keys = collidingKeys(nFirst);
  // Both conditions are needed for the test to mean anything: the keys must collide under the
  // first salt and must not under the second, so that exactly one retry follows.
  ASSERT_EQ(hash(nFirst, "s", keys.first), hash(nFirst, "s", keys.second));
  ASSERT_NE(hash(nSecond, "s", keys.first), hash(nSecond, "s", keys.second));

  LogCapture mark;
  KIniReader reader;
  reader.setValue("s", keys.first.c_str(), "one");
  reader.setValue("s", keys.second.c_str(), "two");
  // Seeding comes right before the write, so that the writer draws nFirst and then nSecond.
  KRandom::seed(nSeed);
  std::string path = workFile("collide-once.ini");
  ASSERT_TRUE(reader.writeFile(path.c_str(), 2));

  char szLine[512];
  // The entry reported as colliding is the one added second; the one already placed is named in
  // the brackets.
  snprintf(szLine, sizeof(szLine),
           "KIniReader compress: %s: collision for salt %08x on %08x for s:%s value two (colliding entry is s:%s value "
           "one)",
           path.c_str(), (unsigned)nFirst, (unsigned)hash(nFirst, "s", keys.first), keys.second.c_str(),
           keys.first.c_str());
  EXPECT_EQ(mark.count(szLine), 1) << mark.text();
  EXPECT_EQ(mark.count("collision"), 1);

  std::string bytes = readFile(path);
  EXPECT_EQ(readLE32(bytes, 4), nSecond);
  KIniReader loaded;
  ASSERT_TRUE(loadBytes(loaded, bytes));
  EXPECT_EQ(valueOf(loaded, "s", keys.first.c_str()), "one");
  EXPECT_EQ(valueOf(loaded, "s", keys.second.c_str()), "two");
}

TEST(KIniReaderBinary, DamagedFilesAreRefusedWithALogLine) {
  // The entries take 6 and 7 bytes, a 5-byte entry header plus the value, 13 in all. The cases
  // below cut and patch with these sizes in mind.
  const std::string good = entry(hash(5, "s", "a"), "1") + entry(hash(5, "s", "b"), "22");
  const std::string packed = compressedFile(5, 2, good);
  // Takes the bytes by value, so the patched copy leaves the original untouched for the next case.
  auto withWord = [](std::string bytes, size_t nOffset, uint32_t nValue) {
    return bytes.replace(nOffset, 4, le32(nValue));
  };
  std::string cutStream = packed.substr(0, packed.size() - 3);
  // The stored size is corrected to the shortened stream. Otherwise the file would be refused as
  // cut short and the inflating would not be reached.
  cutStream = withWord(cutStream, 16, (uint32_t)cutStream.size() - 20);
  std::string garbage = packed;
  // Offset 22 is the first byte after the 20-byte file header and the 2-byte zlib header, so the
  // compressed data itself is damaged.
  garbage[22] ^= 0x55;

  struct Case {
    const char *lpszName;
    std::string bytes;
    const char *lpszLogged;  // part of the one expected log line; null for none
    std::string found;       // the keys of section "s" that are still read
  };
  // Some sizes sit right at a limit. An entry takes at most 5 + 255 = 260 bytes, so two entries
  // allow 520 and a claim of 521 is refused. Raising the count along with the size gets past that
  // limit and must be refused all the same. The first 9 bytes of the payload hold one whole entry
  // and 3 bytes of the next header. In the last two cases the claims disagree with the data, yet
  // the file loads without a log line.
  const Case cases[] = {
      {"tag alone", le32(K_INI_BINARY_PLAIN), "cut short at 4 bytes", ""},
      {"header cut", plainFile(5, 2, "").substr(0, 11), "cut short at 11 bytes", ""},
      {"compressed header cut", packed.substr(0, 19), "cut short at 19 bytes", ""},
      {"unknown tag of the range", le32(0x494E4210) + le32(5) + le32(0), "unknown binary form 494e4210", ""},
      {"last tag of the range", le32(0x494E421F) + good, "unknown binary form 494e421f", ""},
      {"enciphered", le32(K_INI_BINARY_ENCIPHERED) + packed.substr(4), "enciphered", ""},
      {"negative count", plainFile(5, -1, good), "holds -1 entries", ""},
      {"count larger than the data", plainFile(5, 1000, good), "only 2 of 1000 entries", "ab"},
      {"count near the limit", plainFile(5, 0x7fffffff, good), "only 2 of 2147483647 entries", "ab"},
      {"value past the end", plainFile(5, 2, good.substr(0, good.size() - 1)), "only 1 of 2 entries", "a"},
      {"entry header past the end", plainFile(5, 2, good.substr(0, 9)), "only 1 of 2 entries", "a"},
      {"uncompressed size 0xFFFFFFFF", withWord(packed, 12, 0xffffffffu), "uncompressed size 4294967295", ""},
      {"uncompressed size above the entries", withWord(packed, 12, 2 * 260 + 1), "uncompressed size 521", ""},
      {"huge count and size", withWord(withWord(packed, 8, 0x7fffffff), 12, 0x7fffffff), "uncompressed size", ""},
      {"stored size past the end", withWord(packed, 16, (uint32_t)packed.size() - 19), "is cut short", ""},
      {"truncated stream", cutStream, "compressed payload is damaged", ""},
      {"damaged stream", garbage, "compressed payload is damaged", ""},
      {"uncompressed size too small", withWord(packed, 12, 3), "compressed payload is damaged", ""},
      {"fewer bytes than claimed", withWord(packed, 12, (uint32_t)good.size() + 50), nullptr, "ab"},
      {"count smaller than the data", plainFile(5, 1, good), nullptr, "a"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    LogCapture mark;
    KIniReader loaded;
    // A damaged file still counts as loaded: the reader is in binary mode, refuses changes, and
    // keeps the entries read before the damage.
    EXPECT_TRUE(loadBytes(loaded, c.bytes));
    EXPECT_TRUE(loaded._bBinaryMode);
    EXPECT_FALSE(loaded.setValue("s", "a", "x"));
    EXPECT_EQ(mark.count("KIniReader: test.ini: "), c.lpszLogged ? 1 : 0) << mark.text();
    if (c.lpszLogged) {
      EXPECT_EQ(mark.count(c.lpszLogged), 1) << mark.text();
    }
    for (const char *lpszKey : {"a", "b"}) {
      // The found string serves as a set of one-letter keys: "ab" expects both, "a" the first
      // alone, and an empty one neither.
      bool bFound = c.found.find(lpszKey) != std::string::npos;
      EXPECT_EQ(valueOf(loaded, "s", lpszKey) != "<missing>", bFound) << lpszKey;
    }
  }
}

// A caller that reads at most so many settings bounds the entries of a
// binary file, which no filter thins: a file of more is refused, before its
// payload is inflated, and leaves the reader empty; a file of as many loads.
TEST(KIniReaderBinary, AFileOfMoreEntriesThanItsReaderTakesIsRefused) {
  const std::string three =
      entry(hash(5, "s", "a"), "1") + entry(hash(5, "s", "b"), "2") + entry(hash(5, "s", "c"), "3");
  for (bool bCompressed : {false, true}) {
    SCOPED_TRACE(bCompressed ? "compressed" : "plain");
    const std::string bytes = bCompressed ? compressedFile(5, 3, three) : plainFile(5, 3, three);
    LogCapture mark;
    KIniReader loaded;
    EXPECT_FALSE(
        loaded.loadMemory(bytes.data(), (int32_t)bytes.size(), "test.ini", nullptr, nullptr, KIniBinaryBound{2}));
    EXPECT_EQ(mark.count("KIniReader: test.ini: binary form holds 3 entries, more than the 2 its reader takes, ERROR"),
              1)
        << mark.text();
    // Unlike a damaged file, a refused one makes the load return false and does not switch the
    // reader to binary mode. The same reader then takes the file under a bound of 3.
    EXPECT_FALSE(loaded._bBinaryMode);
    EXPECT_EQ(valueOf(loaded, "s", "a"), "<missing>");
    EXPECT_TRUE(
        loaded.loadMemory(bytes.data(), (int32_t)bytes.size(), "test.ini", nullptr, nullptr, KIniBinaryBound{3}));
    EXPECT_EQ(valueOf(loaded, "s", "c"), "3");
  }
}

// The caller's bound on bytes holds a compressed file too: one claiming
// more inflated bytes than its reader takes is refused before any of it is
// inflated, at the cost of its stored bytes; one claiming as many loads.
TEST(KIniReaderBinary, AFileClaimingMoreBytesThanItsReaderTakesIsRefusedBeforeInflating) {
  const int32_t nEntries = 4096;
  std::string payload;
  for (int32_t i = 0; i < nEntries; i++)
    payload += entry(hash(5, "s", "k" + std::to_string(i)), std::string(K_INI_MAXTEXT - 1, 'v'));
  const std::string bytes = compressedFile(5, nEntries, payload);
  const int64_t nPayload = (int64_t)payload.size();
  // The heap check below means something only if the stored bytes are few beside the inflated
  // ones. Here they are under a sixteenth, while the limit is a quarter.
  ASSERT_LT((int64_t)bytes.size() * 16, nPayload);

  LogCapture mark;
  KIniReader loaded;
  // Set up after the test's own strings are built, so that the growth it measures comes from the
  // load.
  HeapMeter meter;
  // The bound on entries is met exactly and the one on bytes is missed by one, so the refusal can
  // come only from the bytes.
  EXPECT_FALSE(loaded.loadMemory(bytes.data(), (int32_t)bytes.size(), "test.ini", nullptr, nullptr,
                                 KIniBinaryBound{nEntries, nPayload - 1}));
  EXPECT_LT(meter.peakGrowth(), nPayload / 4);
  EXPECT_EQ(mark.count("KIniReader: test.ini: uncompressed size " + std::to_string(nPayload) +
                       " is more than the " + std::to_string(nPayload - 1) + " bytes its reader takes, ERROR"),
            1)
      << mark.text();
  EXPECT_FALSE(loaded._bBinaryMode);

  EXPECT_TRUE(loaded.loadMemory(bytes.data(), (int32_t)bytes.size(), "test.ini", nullptr, nullptr,
                                KIniBinaryBound{nEntries, nPayload}));
  EXPECT_EQ(valueOf(loaded, "s", "k4095"), std::string(K_INI_MAXTEXT - 1, 'v'));
}

#ifndef _WIN32
// A payload that cannot be given memory refuses its file, read from a file or
// from memory, as one past its reader's bound is: read as a file without
// entries, a scene of it would load empty. A byte less is given memory, and
// these stored bytes, no zlib stream, then read as a damaged file does.
TEST(KIniReaderBinary, AFileWhosePayloadCannotBeGivenMemoryIsRefused) {
  // Entries and stored bytes are chosen just large enough that the claimed size is plausible, both
  // for so many entries of the greatest length and for deflate's greatest ratio. The request for
  // memory is then what decides. The added 1 makes up for the rounding down of the division.
  const int32_t nEntries = (int32_t)(kLargestAllocation / (K_INI_BINARY_ENTRYHEADER + K_INI_MAXTEXT - 1)) + 1;
  const uint32_t nStored = (uint32_t)(kLargestAllocation / K_DEFLATE_MAX_RATIO) + 1;
  const std::string path = workFile("starved.ini");
  const struct Case {
    uint32_t nClaimed;  // the payload's inflated size; its buffer takes a byte more
    bool bLoads;
    std::string logged;
  } cases[] = {{(uint32_t)kLargestAllocation - 1, true, "compressed payload is damaged (zlib error -3)"},
               {(uint32_t)kLargestAllocation, false, "no memory for " + std::to_string(kLargestAllocation) + " bytes"}};
  for (const Case &c : cases) {
    const std::string bytes = le32(K_INI_BINARY_COMPRESSED) + le32(5) + le32((uint32_t)nEntries) + le32(c.nClaimed) +
                              le32(nStored) + std::string(nStored, '\0');
    ASSERT_TRUE(writeFile(path, bytes));
    for (bool bFromFile : {true, false}) {
      SCOPED_TRACE(std::to_string(c.nClaimed) + (bFromFile ? " bytes, from a file" : " bytes, from memory"));
      const std::string name = bFromFile ? path : "test.ini";
      LogCapture mark;
      KIniReader loaded;
      EXPECT_EQ(bFromFile ? loaded.load(path.c_str()) : loadBytes(loaded, bytes), c.bLoads);
      EXPECT_EQ(mark.count("KIniReader: " + name + ": " + c.logged + ", ERROR"), 1) << mark.text();
      // Counts every line of the reader, so neither outcome may log a second message beside the
      // expected one.
      EXPECT_EQ(mark.count("KIniReader: "), 1) << mark.text();
      EXPECT_EQ(loaded._bBinaryMode, c.bLoads);
    }
  }
}
#endif

// The table holds one entry a hash: a file repeating an entry a million
// times holds one, whose value is the last.
TEST(KIniReaderBinary, RepeatedEntriesTakeOneEntryOfTheTable) {
  std::string payload;
  // The first 1,048,575 copies carry "1" and the last carries "2". The entry for "b" behind them
  // shows that reading goes on after the repeats.
  for (int i = 0; i < 1 << 20; i++) payload += entry(hash(5, "s", "a"), i + 1 < 1 << 20 ? "1" : "2");
  payload += entry(hash(5, "s", "b"), "3");
  KIniReader loaded;
  ASSERT_TRUE(loadBytes(loaded, compressedFile(5, (1 << 20) + 1, payload)));
  EXPECT_EQ(loaded._entryTable.getCount(), 2u);
  EXPECT_EQ(valueOf(loaded, "s", "a"), "2");
  EXPECT_EQ(valueOf(loaded, "s", "b"), "3");
}

// Guards the damage tests from the other side: neither loading a sound compressed file nor a
// successful lookup may write to the log.
TEST(KIniReaderBinary, IntactFileLogsNothing) {
  LogCapture mark;
  KIniReader loaded;
  ASSERT_TRUE(loadBytes(loaded, compressedFile(5, 1, entry(hash(5, "s", "a"), "1"))));
  EXPECT_EQ(valueOf(loaded, "s", "a"), "1");
  EXPECT_EQ(mark.text(), "");
}

}  // namespace
