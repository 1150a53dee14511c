#ifndef SCRIPT_FIXTURES_H
#define SCRIPT_FIXTURES_H

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/log_capture.h"

// Every script test case keeps its files under a folder of its own,
// "data/<suite>.<case>", in the game folder (the folder of the test program),
// emptied when the case starts. The include prefix is that folder.
class ScriptTest : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The case's folder relative to the game folder, "data/<suite>.<case>".
  std::string folder() const;
  // Writes a file under the case's folder, making the folders on the way.
  void writeFile(const std::string &name, const std::string &bytes) const;
  // Writes a zip archive in the game folder whose entries are named as given
  // (relative to the game folder) and registers it with the resource layer.
  void addZip(const std::string &name, const std::vector<std::pair<std::string, std::string>> &entries);

  // Log lines written since the last call (or the start), without their
  // times. A line may hold line breaks of its own.
  std::vector<std::string> takeLog();

private:
  LogCapture _log;
};

#endif
