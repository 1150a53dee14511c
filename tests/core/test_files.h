// Files of the core tests: scratch names in the work folder, whole reads and writes.
#ifndef TEST_FILES_H
#define TEST_FILES_H

#include <fstream>
#include <sstream>
#include <string>

inline std::string workFile(const std::string &name) { return std::string(ORVANE_TEST_WORK) + "/" + name; }

inline std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void writeFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

#endif
