/*
 * Gives the tests a folder to write into, and whole-file reads and writes. workFile builds its
 * paths on the folder that workFolder keeps, and scratchFile puts the process id before the name.
 * writeGameFolderFile makes the folders on the way and then hands over to writeFileWhole, which
 * uses writeFile both for the copy aside and for its fallback.
 */
#include "tests/support/test_files.h"

#include <fstream>
#include <sstream>

#include "core/KMiscTools.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#include <direct.h>
#include <process.h>
#define getcwd _getcwd
#define processId _getpid
#define makeFolder(path) _mkdir(path)
#else
#include <sys/stat.h>
#include <unistd.h>
#define processId getpid
#define makeFolder(path) mkdir(path, 0777)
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
  // Asked for once, at the first call: a later change of the current directory does not move the
  // work folder.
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

bool writeFileWhole(const std::string &path, const std::string &bytes) {
  // The process id keeps two programs that write the same file from sharing one copy aside.
  std::string aside = path + "." + std::to_string((long)processId()) + ".part";
  if (writeFile(aside, bytes)) {
#ifdef _WIN32
    if (MoveFileExA(aside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
#else
    if (std::rename(aside.c_str(), path.c_str()) == 0) return true;
#endif
  }
  // A file another process holds open may refuse the rename on Windows.
  std::remove(aside.c_str());
  return writeFile(path, bytes);
}

bool writeGameFolderFile(const std::string &relative, const std::string &bytes) {
  KMiscTools::initMiscTools();
  std::string path = std::string(KMiscTools::getGameFolder()) + "/" + relative;
  for (char &c : path)
    if (c == '\\') c = '/';
  // The search starts at 1, so a leading '/' gives no empty name: "/a/b/c.txt" makes "/a", then
  // "/a/b". Results are ignored, since a folder that already exists also makes the call fail.
  for (size_t i = path.find('/', 1); i != std::string::npos; i = path.find('/', i + 1))
    makeFolder(path.substr(0, i).c_str());
  return writeFileWhole(path, bytes);
}
