// Decoding files made by sox, ffmpeg and oggenc, compared with those tools'
// own decoding.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>

#include "sound_test_util.h"

namespace {

enum Compare {
  kSame,        // byte for byte
  kHigh16Of24,  // the reference holds 24-bit samples: their two high bytes
  kHigh16Of32,  // the reference holds 32-bit samples: their two high bytes
  kNear,        // 16-bit samples within one step (another compiler's float maths)
};

struct FixtureCase {
  const char *lpszName;
  int32_t nChannels, nRate, nBits;
  Compare eCompare;
};

const FixtureCase kCases[] = {
    {"wav/u8_mono.wav", 1, 8000, 8, kSame},
    {"wav/s16_stereo.wav", 2, 22050, 16, kSame},
    {"wav/s16_3ch.wav", 3, 11025, 16, kSame},
    {"aiffcaf/s8_mono.aiff", 1, 11025, 8, kSame},
    {"aiffcaf/s16_stereo.aiff", 2, 44100, 16, kSame},
    {"aiffcaf/s24_mono.aiff", 1, 11025, 16, kHigh16Of24},
    {"aiffcaf/s32_stereo.aiff", 2, 22050, 16, kHigh16Of32},
    {"aiffcaf/s16be_stereo.caf", 2, 22050, 16, kSame},
    {"aiffcaf/s16le_stereo.caf", 2, 22050, 16, kSame},
    {"aiffcaf/s24_mono.caf", 1, 11025, 16, kHigh16Of24},
    {"aiffcaf/s8_mono.caf", 1, 11025, 8, kSame},
    {"aiffcaf/ima4_mono.caf", 1, 11025, 16, kSame},
    {"aiffcaf/ima4_stereo.caf", 2, 22050, 16, kSame},
    // The second packet's header is far from where the first ended: restart.
    {"aiffcaf/ima4_reset.caf", 1, 11025, 16, kSame},
    {"ogg/mono.ogg", 1, 11025, 16, kNear},
    {"ogg/stereo.ogg", 2, 22050, 16, kNear},
    {"ogg/3ch.ogg", 3, 22050, 16, kNear},
};

void PrintTo(const FixtureCase &c, std::ostream *lpOut) { *lpOut << c.lpszName; }

// The reference as the reader should give it.
Bytes expectedPcm(const Bytes &reference, Compare eCompare) {
  const size_t nSampleBytes = eCompare == kHigh16Of24 ? 3 : eCompare == kHigh16Of32 ? 4 : 0;
  if (!nSampleBytes) return reference;
  Bytes out;
  for (size_t i = 0; i + nSampleBytes <= reference.size(); i += nSampleBytes) {
    out.push_back(reference[i + nSampleBytes - 2]);
    out.push_back(reference[i + nSampleBytes - 1]);
  }
  return out;
}

class FixtureTest : public testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureTest, DecodesLikeTheToolThatMadeIt) {
  const FixtureCase &c = GetParam();
  const Bytes file = readFixture(c.lpszName), reference = readReference(c.lpszName);
  ASSERT_FALSE(file.empty());
  ASSERT_FALSE(reference.empty());
  const Decoded decoded = decodeSound(c.lpszName, file);
  ASSERT_TRUE(decoded.bOk);
  EXPECT_EQ(decoded.nChannels, c.nChannels);
  EXPECT_EQ(decoded.nRate, c.nRate);
  EXPECT_EQ(decoded.nBits, c.nBits);

  const Bytes expected = expectedPcm(reference, c.eCompare);
  ASSERT_EQ(decoded.pcm.size(), expected.size());
  if (c.eCompare != kNear) {
    const auto difference = std::mismatch(expected.begin(), expected.end(), decoded.pcm.begin());
    EXPECT_TRUE(difference.first == expected.end()) << "first differing byte: " << difference.first - expected.begin();
    return;
  }
  size_t nFar = 0, nFirstFar = 0;
  for (size_t i = 0; i + 1 < expected.size(); i += 2) {
    const int nOurs = (int16_t)(decoded.pcm[i] | decoded.pcm[i + 1] << 8);
    const int nTheirs = (int16_t)(expected[i] | expected[i + 1] << 8);
    if (abs(nOurs - nTheirs) > 1 && nFar++ == 0) nFirstFar = i / 2;
  }
  EXPECT_EQ(nFar, 0u) << "first sample more than one step away: " << nFirstFar;
}

INSTANTIATE_TEST_SUITE_P(Sound, FixtureTest, testing::ValuesIn(kCases));

}  // namespace
