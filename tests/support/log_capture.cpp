/*
 * Reads the engine's log back from disk by byte offset. A capture makes sure the shared log is
 * open, remembers the file's size as its start, and later reads the file again and takes what lies
 * past that offset. The text is then put on Unix line ends and cut into entries wherever a line
 * begins with a time.
 */
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include "core/KQEL.h"
#include "tests/support/test_files.h"

namespace {

const size_t kTimeLength = 10;  // "HH:MM:SS: "

// Compared with KQEL's current handle to tell this log from one that a test opened itself.
FILE *g_lpProgramLog = nullptr;
std::string g_programLogPath;

// The program's log, opened under a fresh name when no log is open (a test
// may have closed an earlier one, and reopening truncates).
const std::string &programLog() {
  if (!KQEL::_fLog) {
    static int nOpened = 0;
    g_programLogPath = workFile("log-" + std::to_string(++nOpened) + ".txt");
    KQEL::enableLog(g_programLogPath.c_str(), "tests", "0");
    g_lpProgramLog = KQEL::_fLog;
    if (!g_lpProgramLog) ADD_FAILURE() << "cannot open the log " << g_programLogPath;
  } else if (KQEL::_fLog != g_lpProgramLog) {
    ADD_FAILURE() << "a log of the test's own is open: close it before capturing";
  }
  return g_programLogPath;
}

size_t fileSize(const std::string &path) {
  FILE *lpFile = fopen(path.c_str(), "rb");
  if (!lpFile) return 0;
  fseek(lpFile, 0, SEEK_END);
  long nSize = ftell(lpFile);
  fclose(lpFile);
  return nSize < 0 ? 0 : (size_t)nSize;
}

bool isLineStart(const std::string &text, size_t nAt) { return nAt == 0 || text[nAt - 1] == '\n'; }

}  // namespace

// Members initialise in declared order, _path first, so the log is open before its size is taken.
LogCapture::LogCapture() : _path(programLog()), _nStart(fileSize(_path)) {}

std::string LogCapture::text() const {
  std::string bytes = readFile(_path);
  return withUnixLineEnds(_nStart < bytes.size() ? bytes.substr(_nStart) : std::string());
}

std::vector<std::string> LogCapture::entries() const { return splitLogEntries(text()); }

std::vector<std::string> LogCapture::take() {
  std::string bytes = readFile(_path);
  std::string added = _nStart < bytes.size() ? bytes.substr(_nStart) : std::string();
  // Advances by raw bytes, before the line ends shrink: "ab\r\n" moves the start by 4 though its
  // text becomes 3 long.
  _nStart += added.size();
  return splitLogEntries(withUnixLineEnds(added));
}

int LogCapture::count(const std::string &part) const {
  int n = 0;
  for (const std::string &entry : entries()) n += entry.find(part) != std::string::npos;
  return n;
}

bool isLogTime(const std::string &text, size_t nAt) {
  // Each digit is capped by its own place alone, so "29:00:00: " passes though no such hour
  // exists.
  static const char kLargest[] = "29:59:59: ";  // the largest character at each place
  if (nAt + kTimeLength > text.size()) return false;
  for (size_t i = 0; i < kTimeLength; i++) {
    char c = text[nAt + i], largest = kLargest[i];
    bool bDigit = largest >= '0' && largest <= '9';
    if (bDigit ? (c < '0' || c > largest) : c != largest) return false;
  }
  return true;
}

std::vector<std::string> splitLogEntries(const std::string &text) {
  std::vector<size_t> starts;  // where each entry's time begins
  for (size_t nLine = 0; nLine < text.size();) {
    // A line without a time starts nothing and stays part of the entry above it.
    if (isLogTime(text, nLine)) starts.push_back(nLine);
    size_t nBreak = text.find('\n', nLine);
    nLine = nBreak == std::string::npos ? text.size() : nBreak + 1;
  }
  std::vector<std::string> entries;
  for (size_t n = 0; n < starts.size(); n++) {
    size_t nBegin = starts[n] + kTimeLength;
    size_t nEnd = n + 1 < starts.size() ? starts[n + 1] : text.size();
    std::string entry = text.substr(nBegin, nEnd - nBegin);
    // Drops the one break that ends the entry; further blank lines stay.
    if (!entry.empty() && entry.back() == '\n') entry.pop_back();
    entries.push_back(entry);
  }
  return entries;
}

std::string withoutLogTimes(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    // "12:34:56: hi" becomes "TT: hi"; a time in mid-line is kept.
    if (isLineStart(text, i) && isLogTime(text, i)) {
      out += "TT: ";
      i += kTimeLength;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string withUnixLineEnds(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] != '\r' || i + 1 >= text.size() || text[i + 1] != '\n') out += text[i];
  return out;
}
