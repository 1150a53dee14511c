#include "tests/script/script_fixtures.h"

#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/KMiscTools.h"
#include "core/KQEL.h"
#include "resource/KResource.h"
#include "script/KLuaScript.h"
#include "zip.h"

namespace {

std::string readHostFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string caseName() {
  const testing::TestInfo *lpInfo = testing::UnitTest::GetInstance()->current_test_info();
  return std::string(lpInfo->test_suite_name()) + "." + lpInfo->name();
}

void makeFolders(const std::string &relativePath) {
  for (size_t nSlash = relativePath.find('/'); nSlash != std::string::npos;
       nSlash = relativePath.find('/', nSlash + 1))
    KMiscTools::createDirectory(KMiscTools::makeFilePath(relativePath.substr(0, nSlash).c_str()));
}

}  // namespace

void ScriptTest::SetUp() {
  KMiscTools::initMiscTools();
  _logPath = std::string(ORVANE_TEST_WORK) + "/" + caseName() + ".log";
  KQEL::closeLog();
  KQEL::enableLog(_logPath.c_str(), "script tests", "0");
  takeLog();  // the start line
  std::filesystem::remove_all(KMiscTools::makeFilePath(folder().c_str()));
  makeFolders(folder() + "/");
  KLuaScript::setPrefix(KMiscTools::makeFilePath(folder().c_str()));
}

void ScriptTest::TearDown() {
  KLuaScript::setPrefix("");
  KQEL::closeLog();
}

std::string ScriptTest::folder() const { return "data/" + caseName(); }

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
  ASSERT_EQ(zipClose(lpZip, nullptr), ZIP_OK);
  ASSERT_EQ(KResource::addArchive(path.c_str()), 0);
  takeLog();  // the layer's line about the new archive
}

std::vector<std::string> ScriptTest::takeLog() {
  std::string text = readHostFile(_logPath);
  std::string added;
  for (size_t i = _nLogRead; i < text.size(); i++)
    if (text[i] != '\r') added += text[i];
  _nLogRead = text.size();

  // Every entry starts with its time at the start of a line.
  static const std::regex time("(^|\n)[0-2][0-9]:[0-5][0-9]:[0-5][0-9]: ");
  std::vector<std::string> lines;
  std::sregex_iterator it(added.begin(), added.end(), time), end;
  std::vector<std::pair<size_t, size_t>> starts;  // entry text start, match start
  for (; it != end; ++it) starts.push_back({(size_t)(it->position() + it->length()), (size_t)it->position()});
  for (size_t i = 0; i < starts.size(); i++) {
    size_t nEnd = i + 1 < starts.size() ? starts[i + 1].second : added.size();
    std::string line = added.substr(starts[i].first, nEnd - starts[i].first);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}
