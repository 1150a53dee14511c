// Files the tests edit from the fixtures: chunk orders and sizes the readers
// must take, and damage they must refuse with a clear line.
#include <gtest/gtest.h>
#include <math.h>

#include <functional>
#include <limits>

#include "sound_test_util.h"

namespace {

// COMM body: channels, frames, bits, rate (80-bit). CAF desc body: rate
// (64-bit float), format, flags, bytes per packet, frames per packet, channels
// per frame, bits per channel.
const size_t kCommBits = 6, kCommRate = 8;
const size_t kDescRate = 0, kDescFormat = 8, kDescFlags = 12, kDescFramesPerPacket = 20, kDescChannels = 24,
             kDescBits = 28;
// The second IMA4 packet of a mono file: edit count, then 34-byte packets.
const size_t kSecondIma4Header = 4 + 34;

typedef std::function<void(ChunkedFile *)> Edit;

struct EditCase {
  const char *lpszLabel;
  const char *lpszFixture;
  Edit edit;
  const char *lpszLine;  // the log line a refused file gives; null when it is read
};

void PrintTo(const EditCase &c, std::ostream *lpOut) { *lpOut << c.lpszLabel; }

void moveChunk(ChunkedFile *lpFile, const std::string &id, size_t nTo) {
  FileChunk chunk = (*lpFile)[id];
  lpFile->chunks.erase(lpFile->chunks.begin() + lpFile->indexOf(id));
  lpFile->chunks.insert(lpFile->chunks.begin() + nTo, chunk);
}

void insertBefore(ChunkedFile *lpFile, const std::string &before, const FileChunk &chunk) {
  lpFile->chunks.insert(lpFile->chunks.begin() + lpFile->indexOf(before), chunk);
}

void setDoubleBE(Bytes *lpBytes, size_t nAt, double fValue) {
  uint64_t nBits;
  memcpy(&nBits, &fValue, sizeof(nBits));
  putBE64(lpBytes, nAt, nBits);
}

// An 80-bit extended float: sign and exponent, then a 64-bit mantissa.
void setExtended80(Bytes *lpBytes, size_t nAt, uint32_t nSignExponent, uint64_t nMantissa) {
  putBE16(lpBytes, nAt, nSignExponent);
  putBE64(lpBytes, nAt + 2, nMantissa);
}

Edit aiffRate(uint32_t nSignExponent, uint64_t nMantissa) {
  return [=](ChunkedFile *f) { setExtended80(&(*f)["COMM"].body, kCommRate, nSignExponent, nMantissa); };
}

Edit cafRate(double fRate) {
  return [=](ChunkedFile *f) { setDoubleBE(&(*f)["desc"].body, kDescRate, fRate); };
}

Edit cafDesc(size_t nAt, uint32_t nValue) {
  return [=](ChunkedFile *f) { putBE32(&(*f)["desc"].body, nAt, nValue); };
}

const char *const kWav = "wav/s16_stereo.wav", *const kAiff = "aiffcaf/s16_stereo.aiff",
                  *const kAiff24 = "aiffcaf/s24_mono.aiff", *const kCaf = "aiffcaf/s16be_stereo.caf",
                  *const kIma4 = "aiffcaf/ima4_mono.caf";
const double kNaN = std::numeric_limits<double>::quiet_NaN(), kInfinity = std::numeric_limits<double>::infinity();

// Edited files that read exactly as the fixture they were made from.
const EditCase kSameSound[] = {
    {"WavDataBeforeFmt", kWav, [](ChunkedFile *f) { moveChunk(f, "data", 0); }, nullptr},
    {"WavOddChunkBeforeData", kWav, [](ChunkedFile *f) { insertBefore(f, "data", {"junk", {1, 2, 3}, -2}); },
     nullptr},
    {"AiffOddChunkBeforeSsnd", kAiff,
     [](ChunkedFile *f) { insertBefore(f, "SSND", {"APPL", {1, 2, 3, 4, 5}, -2}); }, nullptr},
    // A 32-bit cursor would wrap around to the chunk itself.
    {"AiffHugeChunkAtTheEnd", kAiff, [](ChunkedFile *f) { f->chunks.push_back({"APPL", {}, 0xFFFFFFF8}); },
     nullptr},
    {"AiffSsndBeforeComm", kAiff24, [](ChunkedFile *f) { moveChunk(f, "SSND", 0); }, nullptr},
    {"CafDataSizeOpen", kCaf, [](ChunkedFile *f) { (*f)["data"].nClaimedSize = -1; }, nullptr},
    {"CafDataSizePastTheEnd", kCaf, [](ChunkedFile *f) { (*f)["data"].nClaimedSize = (int64_t)1 << 40; },
     nullptr},
    // Headers within 127 of the running predictor keep the state, index and
    // all: the first one (against 0) and a later one.
    {"Ima4FirstHeaderIndexIgnored", kIma4, [](ChunkedFile *f) { (*f)["data"].body[4 + 1] |= 0x35; }, nullptr},
    {"Ima4NearHeaderIndexIgnored", kIma4,
     [](ChunkedFile *f) { (*f)["data"].body[kSecondIma4Header + 1] ^= 0x2A; }, nullptr},
};

class SameSoundTest : public testing::TestWithParam<EditCase> {};

TEST_P(SameSoundTest, ReadsAsTheOriginal) {
  const EditCase &c = GetParam();
  const Bytes original = readFixture(c.lpszFixture);
  ChunkedFile file = splitChunks(original);
  c.edit(&file);
  const Bytes edited = joinChunks(file);
  ASSERT_NE(edited, original);
  const Decoded expected = decodeSound(c.lpszFixture, original), decoded = decodeSound(c.lpszFixture, edited);
  ASSERT_TRUE(expected.bOk);
  ASSERT_TRUE(decoded.bOk);
  EXPECT_EQ(decoded.nChannels, expected.nChannels);
  EXPECT_EQ(decoded.nRate, expected.nRate);
  EXPECT_EQ(decoded.nBits, expected.nBits);
  EXPECT_TRUE(decoded.pcm == expected.pcm);
}

INSTANTIATE_TEST_SUITE_P(Sound, SameSoundTest, testing::ValuesIn(kSameSound),
                         [](const testing::TestParamInfo<EditCase> &info) { return info.param.lpszLabel; });

// Edited files that are refused, each with its line.
const EditCase kRefused[] = {
    {"WavFloat", "wav/float.wav", [](ChunkedFile *) {},
     "WAV: unsupported format tag 0x0003, sound data cannot be read, WARNING"},
    {"WavFmtShort", kWav, [](ChunkedFile *f) { (*f)["fmt "].body.resize(14); },
     "WAV: fmt chunk is too short, sound data cannot be read, WARNING"},
    {"WavFmtCutByTheEnd", kWav,
     [](ChunkedFile *f) {
       moveChunk(f, "fmt ", f->chunks.size() - 1);
       (*f)["fmt "].body.resize(6);
       (*f)["fmt "].nClaimedSize = 16;
     },
     "WAV: fmt chunk is too short, sound data cannot be read, WARNING"},
    {"WavNoChannels", kWav, [](ChunkedFile *f) { (*f)["fmt "].body[2] = (*f)["fmt "].body[3] = 0; },
     "WAV: unsupported format (0 channels, 22050 samples/s, 16 bits/sample), sound data cannot be read, WARNING"},
    {"WavNoFmt", kWav, [](ChunkedFile *f) { (*f)["fmt "].id = "fmtx"; },
     "WAV: no fmt chunk, sound data cannot be read, WARNING"},
    {"AiffCommShort", kAiff, [](ChunkedFile *f) { (*f)["COMM"].body.resize(17); },
     "AIFF: comm chunk is too short, sound data cannot be read, WARNING"},
    {"AiffNoComm", kAiff, [](ChunkedFile *f) { (*f)["COMM"].id = "COMX"; },
     "AIFF: no comm chunk, sound data cannot be read, WARNING"},
    {"AiffBits0", kAiff, [](ChunkedFile *f) { putBE16(&(*f)["COMM"].body, kCommBits, 0); },
     "AIFF: unsupported format (0 bits/sample), sound data cannot be read, WARNING"},
    {"AiffSsndOffsetPastTheFile", kAiff, [](ChunkedFile *f) { putBE32(&(*f)["SSND"].body, 0, 0xFFFFFF00); },
     "AIFF: ssnd chunk out of bounds, comment size is 0xffffff00"},
    {"AiffSsndOffsetPastItsChunk", kAiff,
     [](ChunkedFile *f) {
       FileChunk &ssnd = (*f)["SSND"];
       putBE32(&ssnd.body, 0, (uint32_t)ssnd.body.size() - 7);
       f->chunks.push_back({"APPL", Bytes(64, 0), -2});  // so that the start stays inside the file
     },
     "AIFF: ssnd chunk out of bounds"},
    {"AiffRateNaN", kAiff, aiffRate(0x7FFF, 0xC000000000000000ull), "AIFF: unsupported sample rate inf"},
    {"AiffRateInfinite", kAiff, aiffRate(0x7FFF, 0x8000000000000000ull), "AIFF: unsupported sample rate inf"},
    {"AiffRateZero", kAiff, aiffRate(0, 0), "AIFF: unsupported sample rate 0,"},
    {"AiffRateNegative", kAiff, aiffRate(0xC00E, 0xAC44000000000000ull), "AIFF: unsupported sample rate -44100"},
    {"AiffRateHalf", kAiff, aiffRate(0x3FFE, 0x8000000000000000ull), "AIFF: unsupported sample rate 0.5"},
    {"AiffRate2MHz", kAiff, aiffRate(0x4013, 0xF424000000000000ull), "AIFF: unsupported sample rate 2e+06"},
    {"CafDataBeforeDesc", kCaf, [](ChunkedFile *f) { moveChunk(f, "data", 0); },
     "CAF: data chunk appears before desc chunk, sound data cannot be read, WARNING"},
    {"CafFloat", kCaf, cafDesc(kDescFlags, 1),
     "CAF: unsupported floating point samples, sound data cannot be read, WARNING"},
    {"CafUnknownFormat", kCaf, cafDesc(kDescFormat, 0x61616320),
     "CAF: unknown sound format 0x61616320, sound data cannot be read, WARNING"},
    {"CafBits12", kCaf, cafDesc(kDescBits, 12),
     "CAF: unsupported number of bits per channel (12), sound data cannot be read, WARNING"},
    {"CafDescShort", kCaf, [](ChunkedFile *f) { (*f)["desc"].body.resize(31); },
     "CAF: desc chunk is too short, sound data cannot be read, WARNING"},
    {"CafNoDesc", kCaf,
     [](ChunkedFile *f) {
       (*f)["desc"].id = "desx";
       (*f)["data"].id = "datx";
     },
     "CAF: no desc chunk, sound data cannot be read, WARNING"},
    {"CafDataShorterThanEditCount", kCaf,
     [](ChunkedFile *f) {
       (*f)["data"].body.resize(2);
       f->chunks.push_back({"free", Bytes(16, 0), -2});
     },
     "CAF: data chunk is shorter than its edit count, sound data cannot be read, WARNING"},
    {"CafChunkSizeNegative", kCaf, [](ChunkedFile *f) { f->chunks[0].nClaimedSize = -12; },
     "CAF: chunk size out of bounds, sound data cannot be read, WARNING"},
    {"CafRateNaN", kCaf, cafRate(kNaN), "CAF: unsupported sample rate nan"},
    {"CafRateInfinite", kCaf, cafRate(kInfinity), "CAF: unsupported sample rate inf"},
    {"CafRateZero", kCaf, cafRate(0), "CAF: unsupported sample rate 0,"},
    {"CafRateNegative", kCaf, cafRate(-22050), "CAF: unsupported sample rate -22050"},
    {"CafRate2MHz", kCaf, cafRate(2e6), "CAF: unsupported sample rate 2e+06"},
    {"Ima4NoChannels", kIma4, cafDesc(kDescChannels, 0),
     "CAF: unsupported format (0 channels, 11025 samples/s, 16 bits/sample), sound data cannot be read, WARNING"},
    {"Ima4OddFramesPerPacket", kIma4, cafDesc(kDescFramesPerPacket, 63),
     "CAF: unsupported ima4 packet of 63 frames, sound data cannot be read, WARNING"},
    {"Ima4NoFramesPerPacket", kIma4, cafDesc(kDescFramesPerPacket, 0),
     "CAF: unsupported ima4 packet of 0 frames, sound data cannot be read, WARNING"},
};

class RefusedTest : public testing::TestWithParam<EditCase> {};

TEST_P(RefusedTest, FailsWithItsLine) {
  const EditCase &c = GetParam();
  ChunkedFile file = splitChunks(readFixture(c.lpszFixture));
  c.edit(&file);
  LogCapture log;
  EXPECT_FALSE(decodeSound(c.lpszFixture, joinChunks(file)).bOk);
  EXPECT_NE(log.text().find(c.lpszLine), std::string::npos) << log.text();
}

INSTANTIATE_TEST_SUITE_P(Sound, RefusedTest, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<EditCase> &info) { return info.param.lpszLabel; });

// Sample sizes other than 16, 24 and 32 bits draw a warning and are read by
// their container: whole bytes.
TEST(AiffTest, OtherSizesAreReadByTheirContainer) {
  const struct {
    const char *lpszFixture;
    uint32_t nBits;
    const char *lpszWarning;
  } kCases[] = {
      {kAiff, 12, "AIFF: warning, unsupported 12 bits/sample"},
      {kAiff24, 20, "AIFF: warning, unsupported 20 bits/sample"},
      {"aiffcaf/s8_mono.aiff", 8, "AIFF: warning, unsupported 8 bits/sample"},
  };
  for (const auto &c : kCases) {
    ChunkedFile file = splitChunks(readFixture(c.lpszFixture));
    putBE16(&file["COMM"].body, kCommBits, c.nBits);
    LogCapture log;
    const Decoded decoded = decodeSound(c.lpszFixture, joinChunks(file));
    EXPECT_NE(log.text().find(c.lpszWarning), std::string::npos) << log.text();
    ASSERT_TRUE(decoded.bOk) << c.lpszWarning;
    EXPECT_TRUE(decoded.pcm == decodeSound(c.lpszFixture, readFixture(c.lpszFixture)).pcm) << c.lpszWarning;
  }
}

TEST(CafTest, DescWithoutDataIsFourBytesOfSilence) {
  ChunkedFile file = splitChunks(readFixture(kCaf));
  file.chunks.erase(file.chunks.begin() + file.indexOf("data"));
  const Decoded decoded = decodeSound(kCaf, joinChunks(file));
  ASSERT_TRUE(decoded.bOk);
  EXPECT_EQ(decoded.pcm, Bytes(4, 0));
  EXPECT_EQ(decoded.nChannels, 2);
  EXPECT_EQ(decoded.nRate, 22050);
  EXPECT_EQ(decoded.nBits, 16);
}

// IMA4 sizes come from the file: a packet larger than the data allocates
// nothing and decodes nothing, however many frames or channels it claims.
TEST(CafTest, Ima4PacketsLargerThanTheDataGiveSilence) {
  for (uint32_t nFrames : {0x7FFFFFFEu, 0xFFFFFFFEu, 2400u}) {
    for (uint32_t nChannels : {1u, 16000u}) {
      ChunkedFile file = splitChunks(readFixture(kIma4));
      putBE32(&file["desc"].body, kDescFramesPerPacket, nFrames);
      putBE32(&file["desc"].body, kDescChannels, nChannels);
      const Decoded decoded = decodeSound(kIma4, joinChunks(file));
      ASSERT_TRUE(decoded.bOk) << nFrames << " frames, " << nChannels << " channels";
      EXPECT_EQ(decoded.pcm, Bytes(4, 0));
    }
  }
}

}  // namespace

namespace {

// The CRC of an Ogg page, computed with its own CRC field zeroed.
uint32_t oggPageCrc(const unsigned char *lpPage, size_t nSize) {
  uint32_t nCrc = 0;
  for (size_t i = 0; i < nSize; i++) {
    nCrc ^= (uint32_t)(i >= 22 && i < 26 ? 0 : lpPage[i]) << 24;
    for (int nBit = 0; nBit < 8; nBit++) nCrc = nCrc & 0x80000000u ? nCrc << 1 ^ 0x04C11DB7u : nCrc << 1;
  }
  return nCrc;
}

// A small Vorbis file can decode to more than the device takes: the reader
// learns the size from the last page's position and refuses the file at once.
// (The file needs more than one page of sound: the first one's position
// tells where the sound starts.)
TEST(OggTest, DecodedSizeBeyondTheDeviceIsRefused) {
  Bytes file = readFixture("bench/minute.ogg");
  size_t nLast = 0;
  for (size_t nAt = 0; nAt + 27 <= file.size(); nAt++)
    if (memcmp(&file[nAt], "OggS", 4) == 0) nLast = nAt;
  size_t nPageSize = 27 + file[nLast + 26];
  for (int i = 0; i < file[nLast + 26]; i++) nPageSize += file[nLast + 27 + i];
  ASSERT_EQ(nLast + nPageSize, file.size());
  const uint64_t nGranule = (uint64_t)1 << 40;  // frames: terabytes of PCM
  for (int i = 0; i < 8; i++) file[nLast + 6 + i] = (unsigned char)(nGranule >> (8 * i));
  const uint32_t nCrc = oggPageCrc(&file[nLast], nPageSize);
  for (int i = 0; i < 4; i++) file[nLast + 22 + i] = (unsigned char)(nCrc >> (8 * i));

  LogCapture log;
  EXPECT_FALSE(decodeSound("minute.ogg", file).bOk);
  EXPECT_NE(log.text().find("Sound: decoded sound is larger than 0x0FFFFFFF bytes"), std::string::npos)
      << log.text();
}

}  // namespace
