/*
 * Gives each script test a clean folder, an include prefix pointing to it, and helpers that put
 * plain files or zip archives where the host can find them. SetUp empties and recreates the folder
 * and starts a new log capture before the test body runs; TearDown clears the prefix, which is
 * shared by all scripts. Paths derive from the running test's name, so the helpers work only while
 * a test is running.
 */
#include "tests/script/script_fixtures.h"

#include <stdio.h>

#include <filesystem>

#include "core/KMiscTools.h"
#include "core/KQEL.h"
#include "resource/KResource.h"
#include "script/KLuaScript.h"
#include "zip.h"

namespace {

std::string caseName() {
  const testing::TestInfo *lpInfo = testing::UnitTest::GetInstance()->current_test_info();
  return std::string(lpInfo->test_suite_name()) + "." + lpInfo->name();
}

// Creates each folder that is followed by a slash, parents first: "data/S.C/a.lua" makes "data"
// and "data/S.C" but not "a.lua". This is why SetUp appends a slash to the folder's name.
void makeFolders(const std::string &relativePath) {
  for (size_t nSlash = relativePath.find('/'); nSlash != std::string::npos;
       nSlash = relativePath.find('/', nSlash + 1))
    KMiscTools::createDirectory(KMiscTools::makeFilePath(relativePath.substr(0, nSlash).c_str()));
}

}  // namespace

void ScriptTest::SetUp() {
  KMiscTools::initMiscTools();
  _log = LogCapture();
  std::filesystem::remove_all(KMiscTools::makeFilePath(folder().c_str()));
  makeFolders(folder() + "/");
  KLuaScript::setPrefix(KMiscTools::makeFilePath(folder().c_str()));
}

void ScriptTest::TearDown() { KLuaScript::setPrefix(""); }

std::string ScriptTest::folder() const { return "data/" + caseName(); }

// A failed ASSERT leaves just this helper; the calling test goes on.
void ScriptTest::writeFile(const std::string &name, const std::string &bytes) const {
  std::string path = folder() + "/" + name;
  makeFolders(path);
  FILE *lpFile = KQEL::openFile(KMiscTools::makeFilePath(path.c_str()), "wb");
  ASSERT_NE(lpFile, nullptr) << path;
  ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), lpFile), bytes.size());
  fclose(lpFile);
}

void ScriptTest::addZip(const std::string &name, const std::vector<std::pair<std::string, std::string>> &entries) {
  std::string path = KMiscTools::makeFilePath((caseName() + "-" + name).c_str());
  zipFile lpZip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(lpZip, nullptr) << path;
  for (const auto &entry : entries) {
    zip_fileinfo info = {};
    ASSERT_EQ(zipOpenNewFileInZip(lpZip, entry.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(lpZip, entry.second.data(), (unsigned)entry.second.size()), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(lpZip), ZIP_OK);
  }
  // Closing writes the zip's central directory, so it must come before the archive is registered.
  ASSERT_EQ(zipClose(lpZip, nullptr), ZIP_OK);
  ASSERT_EQ(KResource::addArchive(path.c_str()), 0);
  takeLog();  // the layer's line about the new archive
}

std::vector<std::string> ScriptTest::takeLog() { return _log.take(); }
