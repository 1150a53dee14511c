// Save files as bytes, for the save-file tests: read and written whole, and
// their little-endian words read and changed in place.
#ifndef SAVE_TEST_BYTES_H
#define SAVE_TEST_BYTES_H

#include <stddef.h>
#include <stdint.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

using Bytes = std::vector<uint8_t>;

inline Bytes readBytes(const std::string &path) {
  std::string bytes = readFile(path);
  return Bytes(bytes.begin(), bytes.end());
}

inline void writeBytes(const std::string &path, const Bytes &bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

inline int32_t intAt(const Bytes &bytes, size_t nAt) {
  return (int32_t)((uint32_t)bytes.at(nAt) | (uint32_t)bytes.at(nAt + 1) << 8 | (uint32_t)bytes.at(nAt + 2) << 16 |
                   (uint32_t)bytes.at(nAt + 3) << 24);
}

inline void putIntAt(Bytes &bytes, size_t nAt, int32_t n) {
  for (int i = 0; i < 4; i++) bytes.at(nAt + i) = (uint8_t)((uint32_t)n >> (8 * i));
}

#endif
