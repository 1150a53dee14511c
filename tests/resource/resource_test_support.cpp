/*
 * Gives the resource tests a common start and simple helpers. A global environment prepares the
 * tool layer once before the first test, and the fixture empties and rebuilds the static KResource
 * layer around each test. The helpers turn a read, a load or a listing into a plain value, so a
 * test can compare it in one expression.
 */
#include "tests/resource/resource_test_support.h"

#include "core/KMiscTools.h"
#include "tests/support/build_paths.h"

namespace {

// The system tools find the game folder and make the file-system archive.
class ResourceEnvironment : public testing::Environment {
public:
  void SetUp() override { KMiscTools::initMiscTools(); }
};

// Registered during static initialisation, before main runs the tests; googletest owns the object
// and deletes it.
testing::Environment *const g_lpEnvironment = testing::AddGlobalTestEnvironment(new ResourceEnvironment());

}  // namespace

std::string fixture(const std::string &name) { return std::string(RESOURCE_FIXTURES) + "/" + name; }

std::string readThroughLayer(const char *lpszPath) {
  KResource file;
  if (file.open(lpszPath) != K_RES_OK) return "<none>";
  int32_t nSize = 0;
  // The size is the position at the end, so the file must be wound back before the read.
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
  // loadFile hands its buffer to the caller, who frees it with delete[].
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

// googletest finds this overload by its name and prints a folder as "sub/" in failure messages.
void PrintTo(const Listed &listed, std::ostream *lpOut) { *lpOut << listed.name << (listed.bIsFolder ? "/" : ""); }
