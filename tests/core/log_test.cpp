/*
 * Checks the KQEL log from early lines to the closed file. Messages logged while no file is open
 * wait in a memory buffer of limited size; enableLog opens the file and writes a start line
 * followed by the waiting ones, and closeLog adds the end line. This state is static, hence shared
 * by the tests, so the fixture drains and closes the log around each of its own. Files are read
 * after closeLog, with times and line ends evened out where whole lines are compared. The last
 * test opens files with UTF-8 names and leaves the log alone.
 */
#include <gtest/gtest.h>
#include <stdio.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/KQEL.h"
#include "core/KSysThread.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"

namespace {

// Starts each test with the log closed and nothing waiting in memory.
class LogTest : public testing::Test {
protected:
  // The first close ends a log left open, enabling a throwaway file moves waiting lines out of
  // memory, and the second close ends that file. Without the middle step, a message logged after
  // an earlier test closed its log would appear in the next test's file.
  void SetUp() override {
    KQEL::closeLog();
    KQEL::enableLog(workFile("drain.txt").c_str(), "t", "0");
    KQEL::closeLog();
  }
  void TearDown() override { KQEL::closeLog(); }
};

TEST_F(LogTest, FileHoldsMarkStartLineEarlyLinesAndEnd) {
  KQEL::logMessage("Game: early %d", 1);
  KQEL::logMessage("Resource: early %s", "two");
  std::string path = workFile("log.txt");
  KQEL::enableLog(path.c_str(), "Orvane", "1.2");
  KQEL::logMessage("UI: after %.1f", 2.5);
  KQEL::closeLog();
  // Logged while closed, so it goes to memory; the full comparison below would show it if it
  // reached the file.
  KQEL::logMessage("not in the file");

  std::string bytes = readFile(path);
  ASSERT_GE(bytes.size(), 3u);
  // The file begins with the UTF-8 byte-order mark, which is why the comparison below starts at
  // the fourth byte.
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
#ifdef _WIN32
  EXPECT_NE(bytes.find("Orvane 1.2\r\n"), std::string::npos);
#endif
  // Every line starts with a time, which the scanner turns into "TT: ".
  EXPECT_EQ(withoutLogTimes(withUnixLineEnds(bytes.substr(3))),
            "TT: Start log: Orvane 1.2\n"
            "TT: Game: early 1\n"
            "TT: Resource: early two\n"
            "TT: UI: after 2.5\n"
            "TT: End log\n")
      << bytes;
}

TEST_F(LogTest, EarlyBufferKeepsExactlyTheFirstBytes) {
  std::string logged;
  // Close to 10,000 characters before times are added. The total has to exceed K_MAXLOGBUFFER, or
  // nothing is cut and the size check below fails. The number and the changing letter make each
  // line distinct, so a lost or moved line shows.
  for (int i = 0; i < 100; i++) {
    std::string message = "line " + std::to_string(i) + " " + std::string(90, 'a' + i % 26);
    KQEL::logMessage("%s", message.c_str());
    logged += "TT: " + message + "\n";
  }
  std::string path = workFile("early.txt");
  KQEL::enableLog(path.c_str(), "Orvane", "1");
  KQEL::closeLog();

  std::string text = withUnixLineEnds(readFile(path)).substr(3);
  // Skips the start line, which enableLog writes itself and which takes no room in the early
  // buffer.
  size_t nStart = text.find('\n') + 1;
  size_t nEnd = text.rfind("End log\n");
  ASSERT_NE(nEnd, std::string::npos);
  nEnd -= 10;  // the timestamp of "End log"
  std::string early = text.substr(nStart, nEnd - nStart);
  // The buffer limit counts times and line feeds too, so the size is measured before the times are
  // replaced.
  EXPECT_EQ(early.size(), (size_t)K_MAXLOGBUFFER);
  // Timestamps all have one width, so the cut falls at the same place.
  EXPECT_EQ(withoutLogTimes(early), logged.substr(0, withoutLogTimes(early).size()));
  EXPECT_EQ(early.back() == '\n', false);  // the last line is cut in the middle
}

TEST_F(LogTest, LongMessagesAreCut) {
  std::string path = workFile("long.txt");
  KQEL::enableLog(path.c_str(), "Orvane", "1");
  KQEL::logMessage("%s", std::string(5000, 'x').c_str());
  KQEL::closeLog();
  std::string text = withUnixLineEnds(readFile(path));
  // Neither the start line nor the end line holds an 'x', so the first and last ones found mark
  // the ends of the message.
  size_t nFirst = text.find('x');
  size_t nLast = text.rfind('x');
  ASSERT_NE(nFirst, std::string::npos);
  // Of 5000 characters 2047 are kept, and the line feed still follows the cut, so the next message
  // starts on its own line.
  EXPECT_EQ(nLast - nFirst + 1, 2047u);
  EXPECT_EQ(text[nLast + 1], '\n');
}

TEST_F(LogTest, SecondEnableKeepsTheFirstFile) {
  std::string first = workFile("first.txt"), second = workFile("second.txt");
  // A file left by an earlier run would make the check that it was never created fail.
  remove(second.c_str());
  KQEL::enableLog(first.c_str(), "Orvane", "1");
  // Ignored because a log is already open: no second file is made and later lines stay with the
  // first.
  KQEL::enableLog(second.c_str(), "Other", "2");
  KQEL::logMessage("still here");
  KQEL::closeLog();
  EXPECT_NE(readFile(first).find("still here"), std::string::npos);
  FILE *f = fopen(second.c_str(), "rb");
  EXPECT_EQ(f, nullptr);
  if (f) fclose(f);
}

TEST_F(LogTest, UnwritablePathKeepsLinesForLater) {
  KQEL::logMessage("kept");
  KQEL::enableLog(workFile("no/such/folder/log.txt").c_str(), "Orvane", "1");
  // A failed open leaves the log closed and the waiting lines in memory, so the next enableLog
  // that succeeds still writes them.
  EXPECT_EQ(KQEL::_fLog, nullptr);
  std::string path = workFile("later.txt");
  KQEL::enableLog(path.c_str(), "Orvane", "1");
  KQEL::closeLog();
  EXPECT_NE(readFile(path).find("kept"), std::string::npos);
}

// What one thread is given: its number, which also picks its letter. The thread holds a pointer to
// it, so it must outlive the thread.
struct LoggingThread {
  int nThread;
  static void run(void *lpUser, int32_t nLines) {
    const LoggingThread *lpSelf = static_cast<const LoggingThread *>(lpUser);
    for (int32_t i = 0; i < nLines; i++)
      KQEL::logMessage("thread %d line %d %s", lpSelf->nThread, (int)i, std::string(100, (char)('a' + lpSelf->nThread)).c_str());
  }
};

TEST_F(LogTest, LinesFromFourThreadsAtOnceComeOutWhole) {
  const int kThreads = 4, kLines = 500;
  std::string path = workFile("threads.txt");
  KQEL::enableLog(path.c_str(), "Orvane", "1");
  LoggingThread workers[kThreads];
  KSysThread *threads[kThreads];
  for (int t = 0; t < kThreads; t++) {
    workers[t].nThread = t;
    threads[t] = new KSysThread(LoggingThread::run, &workers[t], kLines);
  }
  // Deleting a thread has to wait for it to finish: the log is closed next, and the count at the
  // end expects the lines of all four.
  for (KSysThread *lpThread : threads) delete lpThread;
  KQEL::closeLog();

  std::istringstream lines(withoutLogTimes(withUnixLineEnds(readFile(path).substr(3))));
  std::vector<int> next(kThreads, 0);
  int nWorkerLines = 0;
  for (std::string text; std::getline(lines, text);) {
    if (text.find("Start log") != std::string::npos || text.find("End log") != std::string::npos) continue;
    // "TT: thread T line N" and T's own letter 100 times: whole, and in its own order.
    int nThread = -1, nLine = -1, nUsed = 0;
    // The %n stores how many characters were read and is not counted in the result, hence 2. The
    // blank before it skips the space, so nUsed is the index of the first letter.
    ASSERT_EQ(sscanf(text.c_str(), "TT: thread %d line %d %n", &nThread, &nLine, &nUsed), 2) << text;
    ASSERT_TRUE(nThread >= 0 && nThread < kThreads) << text;
    // Threads may interleave freely, but each one's lines must appear in the order it logged them,
    // so the expected number is kept per thread.
    EXPECT_EQ(nLine, next[nThread]++);
    EXPECT_EQ(text.substr(nUsed), std::string(100, (char)('a' + nThread))) << text;
    nWorkerLines++;
  }
  // 4 * 500 = 2000 lines: none lost and none written twice.
  EXPECT_EQ(nWorkerLines, kThreads * kLines);
}

TEST(KQELOpenFile, OpensUtf8Names) {
  std::string path = workFile("\xC3\xA9t\xC3\xA9 \xE6\x97\xA5.txt");  // "été 日"
  FILE *f = KQEL::openFile(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("x", f);
  fclose(f);
  f = KQEL::openFile(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fgetc(f), 'x');
  fclose(f);
  EXPECT_EQ(KQEL::openFile(workFile("missing.txt").c_str(), "rb"), nullptr);
}

}  // namespace
