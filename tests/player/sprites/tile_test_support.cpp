/*
 * Gives the tile tests their input and a known starting state: paths of fixture files, tile
 * streams built word by word, whole-member loads and a reset of the resource layer. The streams
 * are not checked for consistency, so a test can describe a damaged one.
 */
#include "tests/player/sprites/tile_test_support.h"

#include "core/KByteOrder.h"
#include "core/KMiscTools.h"

std::string tileFixture(const std::string &name) {
  KMiscTools::initMiscTools();
  return std::string(KMiscTools::getGameFolder()) + "/" + name;
}

std::string tileStream(uint32_t nColumns, uint32_t nRows, const std::vector<uint32_t> &sizes, const std::string &data,
                       uint32_t nMagic, uint32_t nSecondWord) {
  // Eight words make the 32-byte header. The picture size follows from the counts: 3 columns give
  // a width of 48.
  const uint32_t words[8] = {nMagic, nSecondWord, 0, 16, 16 * nColumns, 16 * nRows, nColumns, nRows};
  std::string stream;
  uint8_t bytes[4];
  for (uint32_t nWord : words) {
    writeLE32(bytes, nWord);
    stream.append(reinterpret_cast<char *>(bytes), 4);
  }
  // Written as given, even when there are fewer sizes than tiles.
  for (uint32_t nSize : sizes) {
    writeLE32(bytes, nSize);
    stream.append(reinterpret_cast<char *>(bytes), 4);
  }
  return stream + data;
}

std::string loadMember(const std::string &path) {
  unsigned char *lpData = nullptr;
  size_t nSize = 0;
  if (!KResource::loadFile(path.c_str(), &lpData, &nSize)) return "<none>";
  // Built with the length, so zero bytes inside a tile survive.
  std::string data(reinterpret_cast<char *>(lpData), nSize);
  delete[] lpData;
  return data;
}

void resetResourceLayer() {
  KMiscTools::initMiscTools();
  // Has to come before createDirectArchive, or it would remove the fallback again.
  KResource::cleanup();
  KResource::createDirectArchive();
}
