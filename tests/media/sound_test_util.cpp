/*
 * Reads sound fixtures, decodes them with KSound's readers, and takes sound files apart so that
 * tests can damage and rebuild them. Decoding picks its reader by the name's extension, while
 * splitting and joining go by the first four bytes of the data. Joining works out sizes and
 * padding afresh from the edited bodies, except where a chunk claims a size of its own. Log
 * capture remembers where the log ended at construction and later reads the file from there.
 */
#include "sound_test_util.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/KQEL.h"
#include "media/KSound.h"
#include "tests/support/build_paths.h"

Bytes readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes readFixture(const std::string &name) { return readFile(std::string(SOUND_FIXTURES) + "/" + name); }

Bytes readReference(const std::string &name) {
  // Only the part after the last slash counts: "ogg/stereo.ogg" reads "ref/stereo.ogg.raw".
  // Fixtures in different folders therefore need different file names.
  return readFixture("ref/" + name.substr(name.rfind('/') + 1) + ".raw");
}

std::vector<std::string> allFixtures() {
  return {"wav/u8_mono.wav",           "wav/s16_stereo.wav",        "wav/s16_3ch.wav",
          "wav/float.wav",             "aiffcaf/s8_mono.aiff",      "aiffcaf/s16_stereo.aiff",
          "aiffcaf/s24_mono.aiff",     "aiffcaf/s32_stereo.aiff",   "aiffcaf/s16be_stereo.caf",
          "aiffcaf/s16le_stereo.caf",  "aiffcaf/s24_mono.caf",      "aiffcaf/s8_mono.caf",
          "aiffcaf/ima4_mono.caf",     "aiffcaf/ima4_stereo.caf",   "aiffcaf/ima4_reset.caf",
          "ogg/mono.ogg",              "ogg/stereo.ogg",            "ogg/3ch.ogg"};
}

Decoded decodeSound(const std::string &name, const Bytes &file) {
  Decoded result = {false, 0, 0, 0, Bytes()};
  KSoundPcmBuffer pcm;
  KSoundPcmFormat format = {};
  KSoundSampleFormat sample = {};
  const uint32_t nSize = (uint32_t)file.size();
  switch (KSound::getFileType(name.c_str())) {
    case 0:
      result.bOk = KSound::parseWave(file.data(), nSize, &format, &pcm);
      break;
    case 1: {
      // The source takes a pointer to writable data and the file is const, so it works on a copy,
      // which must outlive the source.
      Bytes kept = file;
      KSoundFileSource source;
      source._lpKeptData = kept.data();
      source._nKeptSize = nSize;
      result.bOk = KSound::openOggVorbis(&source, &format) && KSound::decodeOggVorbis(&source, &pcm);
      if (result.bOk) KSound::closeOggVorbis(&source);
      // Checked after failures too: when opening or decoding fails nothing is closed here, so
      // those calls must have put the position back themselves.
      EXPECT_EQ(source._nReadPos, 0u) << "the decoder is closed and the position back at the start";
      break;
    }
    case 2:
      result.bOk = KSound::parseAiffCaf(file.data(), nSize, &sample, &pcm);
      if (result.bOk) setPcmFormat(&format, sample);
      break;
    default:
      ADD_FAILURE() << "no reader for " << name;
  }
  if (result.bOk) {
    result.nChannels = format.nChannels;
    result.nRate = (int32_t)format.nSamplesPerSec;
    result.nBits = format.wBitsPerSample;
    EXPECT_EQ(format.wFormatTag, 1);
    // For 16-bit stereo at 44100 Hz this is 2 * 16 / 8 = 4 bytes a frame, and 176400 bytes a
    // second below.
    EXPECT_EQ(format.nBlockAlign, format.nChannels * format.wBitsPerSample / 8);
    EXPECT_EQ(format.nAvgBytesPerSec, format.nBlockAlign * format.nSamplesPerSec);
  }
  // Kept even when the reader failed, so a test can see PCM left behind by a failure.
  if (pcm._nUsed) result.pcm.assign(pcm._lpData, pcm._lpData + pcm._nUsed);
  return result;
}

namespace {

// The layouts differ in their size fields: 32-bit little-endian, 32-bit big-endian and 64-bit
// big-endian.
enum class Layout { kRiff, kIff, kCaf };

Layout layoutOf(const Bytes &file) {
  if (file.size() >= 4 && memcmp(file.data(), "RIFF", 4) == 0) return Layout::kRiff;
  if (file.size() >= 4 && memcmp(file.data(), "FORM", 4) == 0) return Layout::kIff;
  // Anything else counts as CAF, data shorter than four bytes included.
  return Layout::kCaf;
}

uint64_t getSize(const Bytes &file, size_t nAt, Layout eLayout) {
  uint64_t nValue = 0;
  if (eLayout == Layout::kRiff) {
    // Goes from the last byte to the first, as the lowest comes first in the file: 10 02 00 00 in
    // hex gives 0x210.
    for (int i = 3; i >= 0; i--) nValue = nValue << 8 | file[nAt + i];
  } else {
    for (int i = 0; i < (eLayout == Layout::kCaf ? 8 : 4); i++) nValue = nValue << 8 | file[nAt + i];
  }
  return nValue;
}

// Overwrites bytes in place and never grows the file, so the field must already exist.
void putSize(Bytes *lpFile, size_t nAt, uint64_t nValue, Layout eLayout) {
  if (eLayout == Layout::kRiff) {
    for (int i = 0; i < 4; i++) (*lpFile)[nAt + i] = (unsigned char)(nValue >> (8 * i));
  } else if (eLayout == Layout::kIff) {
    putBE32(lpFile, nAt, (uint32_t)nValue);
  } else {
    putBE64(lpFile, nAt, nValue);
  }
}

}  // namespace

FileChunk &ChunkedFile::operator[](const std::string &id) { return chunks[indexOf(id)]; }

// With duplicate identifiers the first chunk wins.
size_t ChunkedFile::indexOf(const std::string &id) const {
  for (size_t i = 0; i < chunks.size(); i++)
    if (chunks[i].id == id) return i;
  ADD_FAILURE() << "no chunk " << id;
  return 0;
}

// Expects at least a full file header. Fewer trailing bytes than a chunk header are dropped.
ChunkedFile splitChunks(const Bytes &file) {
  const Layout eLayout = layoutOf(file);
  const size_t nHeader = eLayout == Layout::kCaf ? 8 : 12, nChunkHeader = eLayout == Layout::kCaf ? 12 : 8;
  ChunkedFile result;
  result.header.assign(file.begin(), file.begin() + nHeader);
  for (size_t nAt = nHeader; nAt + nChunkHeader <= file.size();) {
    const uint64_t nSize = getSize(file, nAt + 4, eLayout);
    // A size beyond the end is cut to what is left: 1000 claimed with 100 bytes remaining gives
    // 100. The comparison is done in 64 bits, so a huge CAF size is cut before it is narrowed.
    const size_t nBody = (size_t)std::min<uint64_t>(nSize, file.size() - nAt - nChunkHeader);
    const unsigned char *lpBody = file.data() + nAt + nChunkHeader;
    // -2 has the size recomputed on joining. It is not -1, because CAF uses that as a real value
    // for a data chunk of unknown length.
    result.chunks.push_back({std::string(file.begin() + nAt, file.begin() + nAt + 4), Bytes(lpBody, lpBody + nBody), -2});
    // RIFF and IFF chunks start at even offsets: a 5-byte body takes 8 + 5 + 1 = 14 bytes. CAF has
    // no padding.
    nAt += nChunkHeader + nBody + (eLayout == Layout::kCaf ? 0 : nBody & 1);
  }
  return result;
}

Bytes joinChunks(const ChunkedFile &file) {
  const Layout eLayout = layoutOf(file.header);
  const size_t nChunkHeader = eLayout == Layout::kCaf ? 12 : 8;
  Bytes out = file.header;
  for (const FileChunk &chunk : file.chunks) {
    const size_t nAt = out.size();
    out.insert(out.end(), chunk.id.begin(), chunk.id.end());
    out.resize(nAt + nChunkHeader);
    // A claimed -1 is written as all one bits, in whichever width the layout has.
    putSize(&out, nAt + 4, chunk.nClaimedSize == -2 ? chunk.body.size() : (uint64_t)chunk.nClaimedSize, eLayout);
    out.insert(out.end(), chunk.body.begin(), chunk.body.end());
    // The pad follows the real body length, not the claimed one, and is not counted in the chunk's
    // size.
    if (eLayout != Layout::kCaf && chunk.body.size() % 2) out.push_back(0);
  }
  // The total leaves out the first 8 bytes: one 5-byte chunk makes 12 + 14 = 26 bytes, so 18 is
  // written. In CAF these bytes are not a size and stay as they were.
  if (eLayout != Layout::kCaf) putSize(&out, 4, out.size() - 8, eLayout);
  return out;
}

void putBE16(Bytes *lpBytes, size_t nAt, uint32_t nValue) {
  (*lpBytes)[nAt] = (unsigned char)(nValue >> 8);
  (*lpBytes)[nAt + 1] = (unsigned char)nValue;
}

void putBE32(Bytes *lpBytes, size_t nAt, uint32_t nValue) {
  putBE16(lpBytes, nAt, nValue >> 16);
  // putBE16 stores only the low 16 bits, so the upper half needs no masking.
  putBE16(lpBytes, nAt + 2, nValue);
}

void putBE64(Bytes *lpBytes, size_t nAt, uint64_t nValue) {
  putBE32(lpBytes, nAt, (uint32_t)(nValue >> 32));
  putBE32(lpBytes, nAt + 4, (uint32_t)nValue);
}

namespace {
// ctest runs each test in its own process, several at once: one file per test.
const std::string &logPath() {
  // Worked out once, on the first call, and then fixed for the process.
  static const std::string path = [] {
    const testing::TestInfo *lpTest = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = lpTest ? std::string(lpTest->test_suite_name()) + "." + lpTest->name() : "sound";
    // Names of parameterized tests contain slashes, which would make the path point into folders.
    for (char &c : name)
      if (c == '/') c = '_';
    return "log-" + name + ".txt";  // in the work folder the program starts in
  }();
  return path;
}
}  // namespace

LogCapture::LogCapture() {
  if (!KQEL::_fLog) KQEL::enableLog(logPath().c_str(), "sound tests", "1");
  _nStart = KQEL::_fLog ? ftell(KQEL::_fLog) : 0;
}

// Opens the file a second time, so it sees only what the logger has already flushed.
std::string LogCapture::text() const {
  std::ifstream in(logPath(), std::ios::binary);
  in.seekg(_nStart);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
