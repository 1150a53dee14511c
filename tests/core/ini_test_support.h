// Helpers of the INI tests: files in the scratch folder and the log.
#ifndef INI_TEST_SUPPORT_H
#define INI_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "core/KIniReader.h"
#include "core/KQEL.h"
#include "test_files.h"

inline bool loadBytes(KIniReader &reader, const std::string &bytes) {
  return reader.loadMemory(bytes.data(), (int32_t)bytes.size(), "test.ini");
}

// The value of a key, or "<missing>".
inline std::string valueOf(KIniReader &reader, const char *lpszSection, const char *lpszKey) {
  char szValue[K_INI_MAXTEXT + 8];
  return reader.getString(lpszSection, lpszKey, szValue, sizeof(szValue)) ? std::string(szValue) : "<missing>";
}

// The log of a test program goes to a file named after the first test that
// asks, so that test processes running side by side keep apart.
inline const std::string &logPath() {
  static const std::string path = [] {
    const testing::TestInfo *lpInfo = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = workFile(std::string("log-") + lpInfo->test_suite_name() + "-" + lpInfo->name() + ".txt");
    KQEL::enableLog(name.c_str(), "formats", "test");
    return name;
  }();
  return path;
}

// What the log gained since the mark was made.
class LogMark {
public:
  LogMark() : _nStart(readFile(logPath()).size()) {}
  std::string added() const { return readFile(logPath()).substr(_nStart); }
  int count(const std::string &text) const {
    std::string log = added();
    int n = 0;
    for (size_t i = log.find(text); i != std::string::npos; i = log.find(text, i + 1)) n++;
    return n;
  }

private:
  size_t _nStart;
};

#endif
