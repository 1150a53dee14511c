// A folder, a pipe and a device given to every reader of whole files: each is
// refused with its log line and nothing is allocated for it (under the
// sanitizers a folder's "length" of 2^63 - 1 bytes would be a fatal
// allocation), and a pipe is never waited on.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/KIniReader.h"
#include "core/KWholeFile.h"
#include "resource/KResourceArchiveTar.h"
#include "tests/resource/resource_test_support.h"

namespace {

using IrregularFiles = ResourceTest;

const char *const kRefusal = "is a folder, a pipe or a device, not a file, ERROR";

struct Reader {
  const char *lpszName;
  std::function<bool(const char *)> read;  // true when the reader accepted the name
};

bool loadWhole(bool (*lpLoad)(const char *, unsigned char **, size_t *), const char *lpszPath) {
  unsigned char *lpData = nullptr;
  size_t nSize = 0;
  const bool bLoaded = lpLoad(lpszPath, &lpData, &nSize);
  delete[] lpData;
  return bLoaded;
}

const Reader kReaders[] = {
    {"kLoadFile", [](const char *lpszPath) { return loadWhole(kLoadFile, lpszPath); }},
    {"KResource::loadFile", [](const char *lpszPath) { return loadWhole(KResource::loadFile, lpszPath); }},
    {"KResource::open", [](const char *lpszPath) { KResource file; return file.open(lpszPath) == K_RES_OK; }},
    {"KIniReader::load", [](const char *lpszPath) { KIniReader ini; return ini.load(lpszPath); }},
    {"KResourceArchiveTar::open",
     [](const char *lpszPath) { KResourceArchiveTar tar; return tar.open(lpszPath, 0, nullptr) == K_RES_OK; }},
};

// Names of what is not a regular file, made for the test where needed.
std::vector<std::string> irregularNames() {
  std::vector<std::string> names;
  const std::string folder = workFile("folder");
#ifdef _WIN32
  EXPECT_EQ(_wmkdir(std::wstring(folder.begin(), folder.end()).c_str()), 0);
  names.push_back(folder);
  names.push_back("NUL");
#else
  EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
  names.push_back(folder);
  const std::string pipe = workFile("pipe");
  EXPECT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  names.push_back(pipe);
  names.push_back("/dev/zero");
#endif
  return names;
}

TEST_F(IrregularFiles, EveryWholeFileReaderRefusesThemWithALine) {
  for (const std::string &name : irregularNames()) {
    for (const Reader &reader : kReaders) {
      SCOPED_TRACE(std::string(reader.lpszName) + " on " + name);
      LogCapture log;
      EXPECT_FALSE(reader.read(name.c_str()));
      EXPECT_EQ(log.count(kRefusal), 1) << log.text();
    }
  }
}

}  // namespace
