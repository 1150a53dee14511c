// Every fixture cut at every length and with bytes flipped: the readers give
// false or a shorter sound, and never read or write out of bounds (the native
// build runs this under the address sanitizer).
#include <gtest/gtest.h>

#include "sound_test_util.h"

namespace {

class DamageTest : public testing::TestWithParam<std::string> {};

TEST_P(DamageTest, CutAtEveryLength) {
  const std::string &name = GetParam();
  const Bytes file = readFixture(name);
  ASSERT_FALSE(file.empty());
  const size_t nFull = decodeSound(name, file).pcm.size();
  LogCapture quiet;
  for (size_t nLength = 0; nLength < file.size(); nLength++) {
    // A copy of its own, so that the sanitizer sees a read past the cut.
    const Bytes cut(file.begin(), file.begin() + nLength);
    const Decoded decoded = decodeSound(name, cut);
    if (decoded.bOk) {
      ASSERT_LE(decoded.pcm.size(), nFull) << "cut at " << nLength;
    }
  }
}

TEST_P(DamageTest, FlippedBytes) {
  const std::string &name = GetParam();
  const Bytes file = readFixture(name);
  LogCapture quiet;
  // Every byte of the headers, then a sample of the rest.
  for (size_t nAt = 0; nAt < file.size(); nAt += nAt < 256 ? 1 : 61) {
    for (unsigned char nMask : {0xFF, 0x80, 0x01}) {
      Bytes damaged = file;
      damaged[nAt] ^= nMask;
      decodeSound(name, damaged);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sound, DamageTest, testing::ValuesIn(allFixtures()),
                         [](const testing::TestParamInfo<std::string> &info) {
                           std::string name = info.param;
                           for (char &c : name)
                             if (!isalnum((unsigned char)c)) c = '_';
                           return name;
                         });

}  // namespace
