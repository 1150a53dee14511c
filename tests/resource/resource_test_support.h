#ifndef RESOURCE_TEST_SUPPORT_H
#define RESOURCE_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resource/KResource.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"

// Archives made by make_fixtures.py, and the plain data folder beside the test program.
std::string fixture(const std::string &name);

// The whole file through KResource::open and read; "<none>" when it cannot be opened.
std::string readThroughLayer(const char *lpszPath);
// The whole file through KResource::loadFile; "<none>" on failure.
std::string loadThroughLayer(const char *lpszPath);

// Every test starts and ends with an empty resource layer that has its
// file-system fallback.
class ResourceTest : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
};

// What an archive's enumerate reported.
struct Listed {
  std::string name;
  bool bIsFolder;
  bool operator==(const Listed &other) const { return name == other.name && bIsFolder == other.bIsFolder; }
};
std::vector<Listed> listFolder(KResourceArchive *lpArchive, const char *lpszFolder, bool *lpResult = nullptr);
void PrintTo(const Listed &listed, std::ostream *lpOut);

#endif
