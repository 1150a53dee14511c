// The readers' small parts: file types, big-endian fields, the PCM buffer and
// the Ogg memory callbacks.
#include <gtest/gtest.h>
#include <math.h>

#include "media/KSound.h"
#include "sound_test_util.h"

namespace {

// The text after the last dot decides, whatever its case, and it must match a whole extension. In
// "dir.ogg/file" that text is "ogg/file", so the answer is -1, as it is for a path with no dot or
// with nothing after it.
TEST(SoundFieldsTest, FileTypeComesFromTheLastDot) {
  const struct {
    const char *lpszPath;
    int32_t nType;
  } kCases[] = {
      {"data/sfx/SOUND.WAV", 0}, {"a.b.ogg", 1},    {"x.AIFF", 2},       {"x.aif", 2},  {"music.Caf", 2},
      {"noextension", -1},       {"dir.ogg/file", -1}, {"x.mp3", -1},    {"x.", -1},    {"x.oggg", -1},
      {"x.wavextra", -1},
  };
  for (const auto &c : kCases) EXPECT_EQ(KSound::getFileType(c.lpszPath), c.nType) << c.lpszPath;
}

TEST(SoundFieldsTest, Extended80) {
  const struct {
    // Sign bit, 15-bit exponent biased by 16383, then a 64-bit mantissa with its integer bit
    // written out. For 40 0E AC 44 the exponent is 0x400E - 16383 = 15, and 0xAC44 / 2^15 * 2^15
    // gives 44100.
    unsigned char bytes[10];
    double fValue;
  } kCases[] = {
      {{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 44100.0},
      {{0x40, 0x0B, 0xFA, 0x00, 0, 0, 0, 0, 0, 0}, 8000.0},
      {{0xC0, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, -22050.0},
      {{0x3F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0x00}, 1.5},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0},
      // The low mantissa word counts too.
      {{0x3F, 0xFF, 0x80, 0, 0, 0, 0x80, 0, 0, 0}, 1.0 + ldexp(1.0, -32)},
      // Far below the smallest double.
      {{0x00, 0x00, 0x40, 0, 0, 0, 0, 0, 0, 0}, 0.0},
  };
  // Compared exactly, without a tolerance, because a double can hold each expected value, even 1 +
  // 2^-32.
  for (const auto &c : kCases) EXPECT_EQ(KSound::readExtended80(c.bytes), c.fValue) << c.fValue;
  // An exponent of all ones with only the integer bit set is infinity.
  const unsigned char infinity[10] = {0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(isinf(KSound::readExtended80(infinity)));
}

TEST(SoundFieldsTest, BigEndianReadsMoveTheCursor) {
  // Four bytes of integer, then the double 0x40E5888000000000: exponent 0x40E - 1023 = 15, which
  // makes 44100.
  const unsigned char bytes[12] = {0x12, 0x34, 0x56, 0x78, 0x40, 0xE5, 0x88, 0x80, 0, 0, 0, 0};
  const unsigned char *p = bytes;
  EXPECT_EQ(KSound::readU32BE(&p), 0x12345678u);
  EXPECT_EQ(p, bytes + 4);
  EXPECT_EQ(KSound::readF64BE(&p), 44100.0);
  EXPECT_EQ(p, bytes + 12);
}

TEST(SoundPcmBufferTest, AppendsAndGrows) {
  KSoundPcmBuffer pcm;
  Bytes expected;
  unsigned char chunk[1000];
  for (int i = 0; i < 300; i++) {
    for (size_t j = 0; j < sizeof(chunk); j++) chunk[j] = (unsigned char)(i + j);
    // Chunks shrink from 1000 to 701 bytes, 255150 in all, so the buffer has to grow at uneven
    // fill levels. The pattern shifts by one each round, which shows up a chunk that is lost or
    // misplaced.
    ASSERT_TRUE(pcm.append(chunk, chunk + sizeof(chunk) - i));
    expected.insert(expected.end(), chunk, chunk + sizeof(chunk) - i);
  }
  EXPECT_TRUE(pcm.append(chunk, chunk));  // nothing to add
  ASSERT_EQ(pcm._nUsed, expected.size());
  EXPECT_TRUE(Bytes(pcm._lpData, pcm._lpData + pcm._nUsed) == expected);
  // The unused tail may not outgrow the data, which bounds what growing ahead can waste.
  EXPECT_LE(pcm._nSpare, pcm._nUsed);
  pcm.free();
  EXPECT_EQ(pcm._lpData, nullptr);
  EXPECT_EQ(pcm._nUsed + pcm._nSpare, 0u);
}

TEST(SoundPcmBufferTest, NeverPassesTheDeviceLimit) {
  KSoundPcmBuffer pcm;
  const unsigned char bytes[4] = {1, 2, 3, 4};
  ASSERT_TRUE(pcm.append(bytes, bytes + 4));
  LogCapture log;
  EXPECT_FALSE(pcm.reserve(K_SOUND_MAX_PCM_BYTES));
  // Cut to 32 bits this request would be 0 and seem to fit, so the size has to be checked in 64
  // bits.
  EXPECT_FALSE(pcm.reserve((uint64_t)1 << 40));
  EXPECT_NE(log.text().find("Sound: decoded sound is larger than 0x0FFFFFFF bytes"), std::string::npos);
  // A refused reserve leaves the earlier bytes and their count as they were.
  ASSERT_EQ(pcm._nUsed, 4u);
  EXPECT_EQ(memcmp(pcm._lpData, bytes, 4), 0);
}

TEST(OggCallbacksTest, ReadClampsAtTheEnd) {
  unsigned char data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  KSoundFileSource source;
  unsigned char out[16] = {0};
  EXPECT_EQ(KSound::oggRead(out, 1, 4, &source), 0u) << "no kept data";
  source._lpKeptData = data;
  source._nKeptSize = sizeof(data);
  EXPECT_EQ(KSound::oggRead(out, 1, 4, &source), 4u);
  EXPECT_EQ(KSound::oggTell(&source), 4);
  // The result counts bytes, not items as fread does: 16 are asked for, 6 are left, and 6 is
  // returned rather than 3.
  EXPECT_EQ(KSound::oggRead(out, 2, 8, &source), 6u);
  EXPECT_EQ(out[5], 9);
  EXPECT_EQ(KSound::oggRead(out, 1, 4, &source), 0u);
  EXPECT_EQ(KSound::oggRead(out, (size_t)-1, 3, &source), 0u);
  source._nReadPos = 8;
  EXPECT_EQ(KSound::oggRead(out, SIZE_MAX / 2, 4, &source), 2u) << "a product that overflows";
  // Closing also rewinds: the position was 10 after the last read and is 0 now.
  EXPECT_EQ(KSound::oggClose(&source), 0);
  EXPECT_EQ(KSound::oggTell(&source), 0);
}

TEST(OggCallbacksTest, SeekClampsAtBothEnds) {
  unsigned char data[100] = {0};
  const struct {
    uint32_t nFrom;
    // The extreme offsets would overflow if simply added to the position, yet must still land on 0
    // or 100.
    int64_t nOffset;
    int nOrigin;
    uint32_t nTo;
  } kCases[] = {
      {50, 10, SEEK_SET, 10},          {50, 150, SEEK_SET, 100},      {50, -1, SEEK_SET, 0},
      {50, 20, SEEK_CUR, 70},          {50, -20, SEEK_CUR, 30},       {50, 60, SEEK_CUR, 100},
      {50, -60, SEEK_CUR, 0},          {50, INT64_MAX, SEEK_CUR, 100}, {50, INT64_MIN, SEEK_CUR, 0},
      {50, -10, SEEK_END, 90},         {50, 5, SEEK_END, 100},        {50, -200, SEEK_END, 0},
      {50, INT64_MIN, SEEK_END, 0},    {50, 10, 7, 50},
  };
  KSoundFileSource source;
  source._lpKeptData = data;
  source._nKeptSize = sizeof(data);
  for (const auto &c : kCases) {
    source._nReadPos = c.nFrom;
    // The result is 0 even for a target outside the data, which is clamped, and for the unknown
    // origin 7, which leaves the position at 50.
    EXPECT_EQ(KSound::oggSeek(&source, c.nOffset, c.nOrigin), 0);
    EXPECT_EQ(source._nReadPos, c.nTo) << c.nOffset << " from origin " << c.nOrigin;
  }
}

}  // namespace
