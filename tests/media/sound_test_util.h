#ifndef SOUND_TEST_UTIL_H
#define SOUND_TEST_UTIL_H

#include <stdint.h>

#include <string>
#include <vector>

typedef std::vector<unsigned char> Bytes;

// Whole file, or empty when it cannot be read.
Bytes readFile(const std::string &path);
// A fixture made by make_fixtures.py, e.g. "wav/s16_stereo.wav".
Bytes readFixture(const std::string &name);
// The reference decoding of a fixture, by its name.
Bytes readReference(const std::string &name);
// Every fixture the tests decode (the benchmark's aside).
std::vector<std::string> allFixtures();

// What a reader made of a file.
struct Decoded {
  bool bOk;
  int32_t nChannels, nRate, nBits;
  Bytes pcm;
};

// Decodes a file image with the reader that the name's extension picks, as
// loading a sample does: WAV, Ogg Vorbis (open, decode, close), AIFF or CAF.
Decoded decodeSound(const std::string &name, const Bytes &file);

// A file split into its chunks, to be edited and joined again: RIFF (WAV) and
// IFF (AIFF) with their pad bytes, or CAF.
struct FileChunk {
  std::string id;
  Bytes body;
  int64_t nClaimedSize;  // written as the size when not -2; else the body's
};
struct ChunkedFile {
  Bytes header;  // 12 bytes for RIFF and IFF, 8 for CAF
  std::vector<FileChunk> chunks;
  // The chunk with that identifier; fails the test when there is none.
  FileChunk &operator[](const std::string &id);
  // Where that chunk is in the list.
  size_t indexOf(const std::string &id) const;
};
ChunkedFile splitChunks(const Bytes &file);
Bytes joinChunks(const ChunkedFile &file);

// Big-endian fields, as AIFF and CAF store them.
void putBE16(Bytes *lpBytes, size_t nAt, uint32_t nValue);
void putBE32(Bytes *lpBytes, size_t nAt, uint32_t nValue);
void putBE64(Bytes *lpBytes, size_t nAt, uint64_t nValue);

// Collects the log lines written while it lives.
class LogCapture {
public:
  LogCapture();
  // Everything logged since construction.
  std::string text() const;

private:
  long _nStart;
};

#endif
