#include "image_test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/KQEL.h"

Bytes readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string fixturePath(const std::string &name) { return std::string(IMAGE_FIXTURES) + "/" + name; }

bool decodeBytes(int32_t nFormat, const Bytes &data, KImage *lpImage) {
  return lpImage->decode(nFormat, data.data(), data.size());
}

Bytes encodeImage(int32_t nFormat, KImage *lpImage) {
  unsigned char *lpData = nullptr;
  size_t nSize = 0;
  if (!lpImage->encode(nFormat, &lpData, &nSize)) return Bytes();
  Bytes result(lpData, lpData + nSize);
  delete[] lpData;
  return result;
}

void setPixels(KImage *lpImage, int32_t nWidth, int32_t nHeight, const std::vector<uint32_t> &pixels, bool bHasAlpha,
               bool bGreyscale) {
  lpImage->freePixels();
  lpImage->_nWidth = nWidth;
  lpImage->_nHeight = nHeight;
  lpImage->_bHasAlpha = bHasAlpha;
  lpImage->_bGreyscale = bGreyscale;
  lpImage->_lpPixels = new uint32_t[pixels.size()];
  std::copy(pixels.begin(), pixels.end(), lpImage->_lpPixels);
}

std::vector<uint32_t> pixelsOf(const KImage &image) {
  if (!image._lpPixels) return std::vector<uint32_t>();
  return std::vector<uint32_t>(image._lpPixels, image._lpPixels + (size_t)image._nWidth * image._nHeight);
}

namespace {
// ctest runs each test in its own process, several at once: one file per test.
const std::string &logPath() {
  static const std::string path = [] {
    const testing::TestInfo *lpTest = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = lpTest ? std::string(lpTest->test_suite_name()) + "." + lpTest->name() : "image";
    for (char &c : name)
      if (c == '/') c = '_';
    return std::string(ORVANE_TEST_WORK) + "/log-" + name + ".txt";
  }();
  return path;
}
}  // namespace

LogCapture::LogCapture() {
  if (!KQEL::_fLog) KQEL::enableLog(logPath().c_str(), "image tests", "1");
  _nStart = KQEL::_fLog ? ftell(KQEL::_fLog) : 0;
}

std::string LogCapture::text() const {
  std::ifstream in(logPath(), std::ios::binary);
  in.seekg(_nStart);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
