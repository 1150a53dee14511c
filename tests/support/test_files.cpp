#include "tests/support/test_files.h"

#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <direct.h>
#include <process.h>
#define getcwd _getcwd
#define processId _getpid
#else
#include <unistd.h>
#define processId getpid
#endif

namespace {

// The build folders are plain ASCII, so the narrow form of the name serves.
std::string currentFolder() {
  char szFolder[4096];
  if (!getcwd(szFolder, sizeof(szFolder))) return ".";
  std::string folder = szFolder;
  for (char &c : folder)
    if (c == '\\') c = '/';
  return folder;
}

}  // namespace

const std::string &workFolder() {
  static const std::string folder = currentFolder();
  return folder;
}

std::string workFile(const std::string &name) { return workFolder() + "/" + name; }

std::string scratchFile(const std::string &name) { return workFile(std::to_string((long)processId()) + "_" + name); }

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool writeFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), (std::streamsize)bytes.size());
  return out.good();
}
