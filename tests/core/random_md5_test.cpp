/*
 * Checks the MD5 digest code and the random generator against outside references: published
 * digests, md5sum output and the standard library's mt19937. The digest cases go through md5(),
 * which feeds a message in pieces and returns hex text, except for two that look into the context
 * directly. The generator keeps one sequence for the whole process, so each of its cases seeds it
 * first and then draws in step with a reference of the same seed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/KMD5.h"
#include "core/KRandom.h"

namespace {

// The high half of each byte comes first, as md5sum prints it: 0xd4 gives "d4".
std::string hex(const uint8_t digest[16]) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 16; i++) {
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 15];
  }
  return text;
}

// Feeds the bytes in pieces of the given size, so that blocks fill across calls.
std::string md5(const std::string &bytes, size_t nPiece) {
  MD5Context context;
  MD5Init(&context);
  // The last piece is cut to what remains: 80 bytes in pieces of 64 go in as 64 and 16. Empty
  // input makes no update call at all. nPiece must not be zero, or the loop would not advance.
  for (size_t i = 0; i < bytes.size(); i += nPiece)
    MD5Update(&context, bytes.data() + i, std::min(nPiece, bytes.size() - i));
  uint8_t digest[16];
  MD5Final(&context, digest);
  return hex(digest);
}

TEST(MD5, GivesTheDigestsOfTheStandardSuite) {
  struct Case {
    std::string input;
    const char *lpszDigest;  // RFC 1321, and md5sum for the padding boundaries
  };
  // Padding adds one 0x80 byte and an 8-byte length. 55 bytes just fit one block (55 + 1 + 8 = 64)
  // and 56 need a second; 119 and 120 are the same boundary one block later.
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(57, 'a'), "652b906d60af96844ebd21b674f35e93"},
      {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
      {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
      {std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613"},
      {std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537"},
      {std::string(128, 'a'), "e510683b3f5ffe4093d021808bc6ff70"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input.size());
    // 1 and 7 leave blocks partly filled between calls, 64 hands over exact blocks, and 1000
    // exceeds every input here, so the message arrives in a single call.
    for (size_t nPiece : {(size_t)1, (size_t)7, (size_t)64, (size_t)1000})
      EXPECT_EQ(md5(c.input, nPiece), c.lpszDigest);
  }
}

TEST(MD5, LargeBufferMatchesMd5sum) {
  // python3 -c "import sys; sys.stdout.buffer.write(bytes(((i*7+(i>>8))&0xff)
  //   for i in range(1000003)))" | md5sum
  std::string bytes(1000003, 0);
  // i * 7 alone would repeat every 256 bytes; adding i >> 8 shifts each run of 256 by one, so
  // swapped or skipped blocks change the digest.
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (char)((i * 7 + (i >> 8)) & 0xff);
  EXPECT_EQ(md5(bytes, bytes.size()), "c4cf1f03c71b3106e1e7af71b52b6cf3");
  // 4093 is 63 * 64 + 61, so the pieces after the first start in the middle of a block.
  EXPECT_EQ(md5(bytes, 4093), "c4cf1f03c71b3106e1e7af71b52b6cf3");
}

TEST(MD5, FinalClearsStateButKeepsTheBlockBytes) {
  MD5Context context;
  MD5Init(&context);
  MD5Update(&context, "abc", 3);
  uint8_t digest[16];
  MD5Final(&context, digest);
  for (uint32_t word : context.buf) EXPECT_EQ(word, 0u);
  EXPECT_EQ(context.bits[0], 0u);
  EXPECT_EQ(context.bits[1], 0u);
  // The last block holds the padded message: "abc", 0x80, zeros, 24 bits.
  EXPECT_EQ(std::string((const char *)context.in, 4), "abc\x80");
  // The bit count is stored little-endian in the last 8 bytes of the block: 3 bytes are 24 bits,
  // and the low byte lies at offset 56.
  EXPECT_EQ(context.in[56], 24);
}

TEST(MD5, TransformOfThePaddedEmptyMessageGivesItsDigest) {
  // The remaining bytes are zero, including the length, which makes this exactly the padded block
  // of an empty message.
  uint8_t block[64] = {0x80};
  MD5Context context;
  MD5Init(&context);
  MD5Transform(context.buf, block);
  EXPECT_EQ(context.buf[0], 0xd98c1dd4u);  // d41d8cd9 read little-endian
}

TEST(KRandom, FollowsTheReferenceSequenceOfItsSeed) {
  for (uint32_t nSeed : {5489u, 0u, 1u, 0xffffffffu, 20140608u}) {
    SCOPED_TRACE(nSeed);
    KRandom::seed(nSeed);
    std::mt19937 reference(nSeed);
    // The generator's state has 624 words, so 2000 draws make it renew the state several times.
    // The assert stops at the first difference.
    for (int i = 0; i < 2000; i++) ASSERT_EQ(KRandom::nextU32(), reference()) << "draw " << i;
  }
}

TEST(KRandom, FirstOutputsForTheDefaultSeed) {
  // Fixed numbers pin the sequence without relying on the library's generator.
  KRandom::seed(5489);
  EXPECT_EQ(KRandom::nextU32(), 3499211612u);
  EXPECT_EQ(KRandom::nextU32(), 581869302u);
  EXPECT_EQ(KRandom::nextU32(), 3890346734u);
}

TEST(KRandom, FloatsAndDoublesScaleTheSameSequence) {
  KRandom::seed(77);
  std::mt19937 reference(77);
  for (int i = 0; i < 1000; i++) {
    uint32_t n = reference();
    float f = KRandom::nextFloat();
    EXPECT_EQ(f, (float)n * (1.0f / 4294967296.0f));
    EXPECT_GE(f, 0.0f);
    // 1.0 is included because float rounds: 4294967295 becomes 4294967296 as a float, and the
    // scaled result is exactly 1.
    EXPECT_LE(f, 1.0f);
    n = reference();
    double d = KRandom::nextDouble();
    // The divisor is the largest 32-bit value, so the top draw gives exactly 1.0. Float and double
    // each use up one draw, which keeps both generators in step.
    EXPECT_EQ(d, n / 4294967295.0);
  }
}

TEST(KRandom, DrawsFromSeveralThreadsShareOneSequence) {
  const int kThreads = 4, kDraws = 5000;
  KRandom::seed(1234);
  std::vector<std::vector<uint32_t>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    // Each thread appends only to its own vector, and the outer one already has its full size, so
    // the test needs no lock. t is captured by value because the loop changes it.
    threads.emplace_back([&drawn, t] {
      for (int i = 0; i < kDraws; i++) drawn[t].push_back(KRandom::nextU32());
    });
  }
  for (std::thread &thread : threads) thread.join();

  std::vector<uint32_t> all, expected;
  for (const std::vector<uint32_t> &values : drawn) all.insert(all.end(), values.begin(), values.end());
  std::mt19937 reference(1234);
  for (int i = 0; i < kThreads * kDraws; i++) expected.push_back(reference());
  // Which thread gets which draw is left to chance, so only the sorted values can be compared. A
  // draw lost or handed out twice would still show among the 20000.
  std::sort(all.begin(), all.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(all, expected);
}

}  // namespace
