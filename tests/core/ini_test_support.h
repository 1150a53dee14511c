// Helpers of the INI tests.
#ifndef INI_TEST_SUPPORT_H
#define INI_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "core/KIniReader.h"
#include "core/KQEL.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"

// The size comes from the string, so a zero byte inside the data reaches the parser instead of
// ending the input here.
inline bool loadBytes(KIniReader &reader, const std::string &bytes) {
  return reader.loadMemory(bytes.data(), (int32_t)bytes.size(), "test.ini");
}

// The value of a key, or "<missing>".
inline std::string valueOf(KIniReader &reader, const char *lpszSection, const char *lpszKey) {
  // Larger than K_INI_MAXTEXT, so a value stored too long would show up instead of being cut by
  // this buffer.
  char szValue[K_INI_MAXTEXT + 8];
  return reader.getString(lpszSection, lpszKey, szValue, sizeof(szValue)) ? std::string(szValue) : "<missing>";
}

#endif
