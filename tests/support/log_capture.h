// What the engine logs while a test runs. The program's log goes to a file in
// the work folder, opened by the first capture that finds no log open; a test
// that opens a log of its own closes it before captures are made again.
#ifndef LOG_CAPTURE_H
#define LOG_CAPTURE_H

#include <stddef.h>

#include <string>
#include <vector>

class LogCapture {
public:
  // Starts at the end of what was logged so far.
  LogCapture();
  // The text logged since the start, with "\n" line ends.
  std::string text() const;
  // The entries logged since the start, without their times; an entry may hold line breaks.
  std::vector<std::string> entries() const;
  // The entries logged since the last take (or the start); the start moves past them.
  std::vector<std::string> take();
  // How many entries logged since the start contain the text.
  int count(const std::string &part) const;

private:
  std::string _path;
  size_t _nStart;
};

// Every log entry begins a line with its time, "HH:MM:SS: ".
bool isLogTime(const std::string &text, size_t nAt);
// The entries of a log text, without their times; text before the first entry is skipped.
std::vector<std::string> splitLogEntries(const std::string &text);
// The text with the time of every entry replaced by "TT: ".
std::string withoutLogTimes(const std::string &text);
// The text with the "\r\n" line ends of a log written on Windows made "\n".
std::string withUnixLineEnds(const std::string &text);

#endif
