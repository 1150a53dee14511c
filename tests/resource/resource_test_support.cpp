#include "tests/resource/resource_test_support.h"

#include <stdio.h>

#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <process.h>
#define processId _getpid
#else
#include <unistd.h>
#define processId getpid
#endif

#include "core/KMiscTools.h"
#include "core/KQEL.h"

namespace {

// ctest runs each test case as its own process, several at once: every
// process has its own scratch names.
std::string processTag() { return std::to_string((long)processId()); }

}  // namespace

std::string workFile(const std::string &name) { return std::string(ORVANE_TEST_WORK) + "/" + name; }

std::string scratchFile(const std::string &name) { return workFile(processTag() + "_" + name); }

namespace {

std::string logPath() { return workFile("resource_log_" + processTag() + ".txt"); }

// The system tools find the game folder and make the file-system archive;
// the log goes to a file that the tests read back.
class ResourceEnvironment : public testing::Environment {
public:
  void SetUp() override {
    KMiscTools::initMiscTools();
    KQEL::enableLog(logPath().c_str(), "resource tests", "0");
  }
  void TearDown() override {
    KQEL::closeLog();
    remove(logPath().c_str());
  }
};

testing::Environment *const g_lpEnvironment = testing::AddGlobalTestEnvironment(new ResourceEnvironment());

}  // namespace

std::string fixture(const std::string &name) { return std::string(RESOURCE_FIXTURES) + "/" + name; }

std::string readHostFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeHostFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), (std::streamsize)bytes.size());
}

LogWatch::LogWatch() : _nStart(readHostFile(logPath()).size()) {}

std::string LogWatch::added() const {
  std::string text = readHostFile(logPath()).substr(_nStart);
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

int LogWatch::count(const std::string &text) const {
  std::istringstream lines(added());
  int n = 0;
  for (std::string line; std::getline(lines, line);) n += line.find(text) != std::string::npos;
  return n;
}

std::string readThroughLayer(const char *lpszPath) {
  KResource file;
  if (file.open(lpszPath) != K_RES_OK) return "<none>";
  int32_t nSize = 0;
  EXPECT_EQ(file.seek(2, 0), K_RES_OK);
  EXPECT_EQ(file.tell(&nSize), K_RES_OK);
  EXPECT_EQ(file.seek(0, 0), K_RES_OK);
  std::string data((size_t)nSize, '\0');
  EXPECT_EQ(file.read(&data[0], nSize), K_RES_OK);
  EXPECT_FALSE(file._bError);
  return data;
}

std::string loadThroughLayer(const char *lpszPath) {
  unsigned char *lpData = nullptr;
  size_t nSize = 0;
  if (!KResource::loadFile(lpszPath, &lpData, &nSize)) return "<none>";
  std::string data(reinterpret_cast<char *>(lpData), nSize);
  delete[] lpData;
  return data;
}

void ResourceTest::SetUp() {
  KResource::cleanup();
  KResource::createDirectArchive();
}

void ResourceTest::TearDown() { KResource::cleanup(); }

std::vector<Listed> listFolder(KResourceArchive *lpArchive, const char *lpszFolder, bool *lpResult) {
  std::vector<Listed> listed;
  bool bResult = lpArchive->enumerate(
      lpszFolder,
      [](const char *lpszName, bool bIsFolder, void *lpUser) {
        static_cast<std::vector<Listed> *>(lpUser)->push_back({lpszName, bIsFolder});
        return true;
      },
      &listed);
  if (lpResult) *lpResult = bResult;
  return listed;
}

void PrintTo(const Listed &listed, std::ostream *lpOut) { *lpOut << listed.name << (listed.bIsFolder ? "/" : ""); }
