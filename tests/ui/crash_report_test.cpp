/*
 * Checks the text of crash reports, the mailto link that carries one and the lookup of exception
 * names. The fixture passes made-up codes, frames and modules to the game's formatter, so that
 * nearly the whole expected text can be written out by hand. The report's renderer line follows
 * the global in KQEL, which the tests overwrite and the fixture restores. Size limits are tested
 * with a byte just past the allowed size that must stay unchanged. The test of the full crash path
 * ends its process, so it runs in a child.
 */
#include <gtest/gtest.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <string>
#include <utility>
#include <vector>

#include "core/KMiscTools.h"
#include "core/KQEL.h"
#include "core/Erenderer.h"
#include "tests/ui/test_game.h"
#include "ui/KExceptionNames.h"
#include "ui/KMailLink.h"

namespace {

// The escaped link back to its bytes.
std::string unescape(const std::string &link) {
  std::string text;
  for (size_t i = 0; i < link.size(); i++) {
    // A percent sign counts as an escape only when two more characters follow; otherwise it is
    // copied as it stands. In "a%0ab" the sign is at 1, "0a" gives byte 10, i moves to 3 and the
    // loop's own step goes on to the b at 4.
    if (link[i] == '%' && i + 2 < link.size()) {
      text += (char)std::stoi(link.substr(i + 1, 2), nullptr, 16);
      i += 2;
    } else {
      text += link[i];
    }
  }
  return text;
}

class CrashReportTest : public testing::Test {
protected:
  void SetUp() override {
    KMiscTools::initMiscTools();
    // The renderer is global to the process, so a value set by one test would otherwise carry over
    // into the tests that run after it.
    _eRenderer = KQEL::_renderer;
  }
  void TearDown() override { KQEL::_renderer = _eRenderer; }

  // Formats into a buffer one byte longer than the size it passes on; that last byte must still be
  // 'x' afterwards, which shows that the formatter kept to nSize. The file and line are fixed at
  // file.cpp:42. The frame count comes from frames alone, so modules needs an entry for each
  // frame.
  std::string report(bool bAssertion, uint32_t nCode, const char *lpszName, bool bHasParam, uint64_t nParam,
                     const std::vector<uint64_t> &frames, const std::vector<const char *> &modules,
                     size_t nSize = 1024) {
    std::vector<char> out(nSize + 1, 'x');
    game.formatCrashReport(out.data(), nSize, bAssertion, nCode, lpszName, bHasParam, nParam, "file.cpp", 42,
                           (int32_t)frames.size(), frames.data(), modules.data());
    EXPECT_EQ(out[nSize], 'x');
    return out.data();
  }

  TestGame game;
  Erenderer _eRenderer;
};

TEST_F(CrashReportTest, AnAccessViolationReportsItsAddressAndFrames) {
  // The parameter is 0 and its line is still expected: the flag decides whether it is printed, not
  // the value. Addresses are padded to eight digits but may be longer, as the second frame's
  // twelve digits show. The OS text is asked for at run time because it differs between machines.
  KQEL::_renderer = K_DIRECTX9;
  std::string text = report(false, 0xC0000005, "EXCEPTION_ACCESS_VIOLATION", true, 0, {0x401000, 0x7FF612345678},
                            {"game.exe", "ntdll.dll"});
  std::string expected = std::string("Exception 0xc0000005 (EXCEPTION_ACCESS_VIOLATION)\n"
                                     "Exception data: 0x00000000\n"
                                     "OS: ") +
                         KMiscTools::getOSVersion() +
                         "\nRenderer: DirectX9\n\nStack trace:\n"
                         "0: 0x00401000 (game.exe)\n"
                         "1: 0x7ff612345678 (ntdll.dll)\n";
  EXPECT_EQ(text, expected);
}

TEST_F(CrashReportTest, EveryDigitOfAHighAddressIsKept) {
  // A value narrowed to 32 bits on its way to the text would come out as 0x12345678 and fail here.
  std::string text = report(false, 0xC0000005, "EXCEPTION_ACCESS_VIOLATION", true, 0xFFFF800012345678ull, {}, {});
  EXPECT_NE(text.find("\nException data: 0xffff800012345678\n"), std::string::npos) << text;
}

TEST_F(CrashReportTest, FirstLinesOfEachKind) {
  struct Case {
    bool bAssertion;
    uint32_t nCode;
    bool bHasParam;
    Erenderer eRenderer;
    const char *lpszStart;
  };
  // The assertion case sets bHasParam and still expects the OS line straight after the first one,
  // so an assertion prints neither a code nor a data line. The last case has a code without a
  // known name.
  const Case cases[] = {
      {true, 0, true, K_OPENGL, "Assertion failed at file.cpp:42\nOS: "},
      {false, 0xC0000094, false, K_DIRECTX, "Exception 0xc0000094 (EXCEPTION_INT_DIVIDE_BY_ZERO)\nOS: "},
      {false, 0xE06D7363, false, K_DIRECTX11, "Exception 0xe06d7363 (UNKNOWN)\nOS: "},
  };
  // Indexed by the numeric value of Erenderer, so the order here has to follow the enum's.
  const char *lpszRenderer[] = {"DirectX8", "OpenGL", "Unknown", "DirectX9", "Unknown"};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszStart);
    KQEL::_renderer = c.eRenderer;
    std::string text = report(c.bAssertion, c.nCode, getExceptionName(c.nCode), c.bHasParam, 16, {}, {});
    // Just the start is compared, since the OS text that follows depends on the machine.
    EXPECT_EQ(text.substr(0, strlen(c.lpszStart)), c.lpszStart);
    EXPECT_NE(text.find(std::string("\nRenderer: ") + lpszRenderer[c.eRenderer] + "\n\nStack trace:\n"),
              std::string::npos);
  }
}

TEST_F(CrashReportTest, ALongReportIsCutAt1023Bytes) {
  // Forty frames with 200-character module names need over 8,000 bytes, far more than the 1,024
  // allowed. One byte goes to the terminator, which leaves 1,023 of text; in the same way a size
  // of 10 leaves the nine letters of "Exception".
  std::vector<uint64_t> frames(40, 0x401000);
  std::string longName(200, 'm');
  std::vector<const char *> modules(40, longName.c_str());
  std::string text = report(false, 0xC00000FD, "EXCEPTION_STACK_OVERFLOW", false, 0, frames, modules);
  EXPECT_EQ(text.size(), 1023u);
  EXPECT_EQ(text.substr(0, 48), "Exception 0xc00000fd (EXCEPTION_STACK_OVERFLOW)\n");
  EXPECT_EQ(report(false, 5, "UNKNOWN", false, 0, frames, modules, 10), "Exception");
}

TEST_F(CrashReportTest, ATranslationWithoutATextStillReports) {
  // A game's override that knows no built-in text gets the engine's own.
  class SilentGame : public TestGame {
    const char *getBuiltinString(const char *) override { return nullptr; }
  } silent;
  char szOut[1024];
  // The file, frames and modules are null here, with a line and a frame count of 0.
  silent.formatCrashReport(szOut, sizeof(szOut), false, 0xC0000005, "EXCEPTION_ACCESS_VIOLATION", true, 8, nullptr, 0,
                           0, nullptr, nullptr);
  EXPECT_EQ(std::string(szOut).substr(0, 80),
            "Exception 0xc0000005 (EXCEPTION_ACCESS_VIOLATION)\nException data: 0x00000008\nOS:");
}

TEST(MailLink, EscapesControlAndHighBytesAndFieldSeparators) {
  struct Case {
    const char *lpszPart;
    bool bField;
    size_t nSize;
    const char *lpszExpected;
  };
  // Control bytes and bytes from 0x80 up become lower-case hex escapes, while 0x7F stays. With
  // bField set, &, % and # are escaped too, but the space, ? and = are not. The sizes include the
  // terminator: "abc%0a" is six characters and needs 7.
  const Case cases[] = {
      {"a b&c", false, 64, "a b&c"},
      {"line\nnext\r\n", false, 64, "line%0anext%0d%0a"},
      {"caf\xC3\xA9\x7F", false, 64, "caf%c3%a9\x7F"},
      {"a&b%c#d e?f=g", true, 64, "a%26b%25c%23d e?f=g"},
      {"\t\x01", true, 64, "%09%01"},
      {"abc\ndef", false, 6, "abc"},   // the escape does not fit whole: nothing of it
      {"abc\ndef", false, 7, "abc%0a"},
      {"abcdef", false, 4, "abc"},
      {"abc", false, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszPart);
    // Larger than the biggest nSize, 64, so that the byte checked at c.nSize always lies inside
    // the array.
    char szLink[80];
    memset(szLink, 'x', sizeof(szLink));
    // Appending starts from a terminated string. A size of 0 has no room even for the terminator,
    // so the buffer is left all 'x' and the last check proves that nothing was written.
    if (c.nSize) szLink[0] = 0;
    appendMailLinkPart(szLink, c.nSize, c.lpszPart, c.bField);
    if (c.nSize) {
      EXPECT_STREQ(szLink, c.lpszExpected);
    }
    EXPECT_EQ(szLink[c.nSize], 'x');
  }
  // Text already in the buffer is kept and the part goes after it: 7 + 5 characters and the
  // terminator fit into 16.
  char szLink[16] = "mailto:";
  appendMailLinkPart(szLink, sizeof(szLink), "a@b.c", false);
  EXPECT_STREQ(szLink, "mailto:a@b.c");
}

TEST_F(CrashReportTest, TheMailLinkDecodesBackToTheReport) {
  // The name holds both & and #, which would end the subject early if they were not escaped.
  game.szGameName = "Tom & Jerry #2";
  game.enableCrashReporter(true, "bugs@example.com");
  const char *lpszReport = "Exception 0xc0000005 (EXCEPTION_ACCESS_VIOLATION)\nOS: 100% fine\r\n";
  char szLink[1024];
  game.formatCrashLink(szLink, sizeof(szLink), lpszReport);
  std::string link = szLink;
  const std::string start = "mailto:bugs@example.com?subject=Tom %26 Jerry %232 crash report&body=";
  ASSERT_EQ(link.substr(0, start.size()), start);
  std::string body = link.substr(start.size());
  EXPECT_EQ(body.find_first_of("\n\r&#"), std::string::npos);
  // The report's own percent sign has to be escaped as %25, or decoding could not tell it from the
  // start of an escape.
  EXPECT_EQ(unescape(body), lpszReport);
  EXPECT_NE(body.find("%0aOS: 100%25 fine%0d%0a"), std::string::npos);

  // A long report is cut at 1023 bytes of link, never inside an escape.
  std::string longReport;
  // Each "ab\n" takes five bytes once escaped, so the body alone would need 2,000.
  for (int i = 0; i < 400; i++) longReport += "ab\n";
  game.formatCrashLink(szLink, sizeof(szLink), longReport.c_str());
  link = szLink;
  // An escape is three bytes long and is dropped whole when it does not fit, so up to two of the
  // 1,023 bytes can stay unused.
  EXPECT_GE(link.size(), 1021u);
  EXPECT_LE(link.size(), 1023u);
  // How much of the report fits depends on the length of the link's start, so the decoded body is
  // compared with a prefix of its own length.
  EXPECT_EQ(unescape(link.substr(start.size())), longReport.substr(0, unescape(link.substr(start.size())).size()));
  size_t nLastEscape = link.rfind('%');
  EXPECT_LE(nLastEscape + 3, link.size());

  game.enableCrashReporter(false, nullptr);
  // With no address the link is still built, with an empty recipient.
  game.formatCrashLink(szLink, sizeof(szLink), "r");
  EXPECT_EQ(std::string(szLink).substr(0, 16), "mailto:?subject=");
}

#ifndef _WIN32
// Under Wine the crash tests' program runs the whole report in a child.
TEST(CrashReportDeathTest, TheReportClearsTheCallbacksFirstAndExitsWithTheCode) {
  // This style runs the test program again for the child instead of carrying on from a bare fork.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  auto crash = []() {
    TestGame game;
    game.initialize();
    game.enableCrashReporter(true, "a@b.c");
    const uint64_t frames[] = {0x1000};
    const char *const modules[] = {"game"};
    // A static call that is given no game; the lines above create one, initialise it and enable
    // its reporter in the child.
    KGame::reportCrash(false, 0x55, "UNKNOWN", false, 0, nullptr, 0, 1, frames, modules);
  };
  // The text is a regular expression matched against the child's stderr, hence the escaped
  // parentheses. Its order is the point: both callbacks are cleared before the report appears. The
  // code 0x55 fits in the eight bits that a POSIX exit status keeps.
  EXPECT_EXIT(crash(), testing::ExitedWithCode(0x55),
              "window callback cleared\nevent callback cleared\nCrash report\nException 0x00000055 \\(UNKNOWN\\)");
}
#endif

// A code outside the table gives "UNKNOWN" and not null, so callers can print the result directly.
TEST(ExceptionNames, KnownCodesAndTheRest) {
  EXPECT_STREQ(getExceptionName(0xC0000005), "EXCEPTION_ACCESS_VIOLATION");
  EXPECT_STREQ(getExceptionName(0xC00000FD), "EXCEPTION_STACK_OVERFLOW");
  EXPECT_STREQ(getExceptionName(0x80000003), "EXCEPTION_BREAKPOINT");
  EXPECT_STREQ(getExceptionName(0), "UNKNOWN");
  EXPECT_STREQ(getExceptionName(0xC0000409), "UNKNOWN");
#ifdef _WIN32
  // The table's codes are the system's.
  const std::pair<DWORD, const char *> system[] = {
      {EXCEPTION_ACCESS_VIOLATION, "EXCEPTION_ACCESS_VIOLATION"},
      {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
      {EXCEPTION_BREAKPOINT, "EXCEPTION_BREAKPOINT"},
      {EXCEPTION_DATATYPE_MISALIGNMENT, "EXCEPTION_DATATYPE_MISALIGNMENT"},
      {EXCEPTION_FLT_DENORMAL_OPERAND, "EXCEPTION_FLT_DENORMAL_OPERAND"},
      {EXCEPTION_FLT_DIVIDE_BY_ZERO, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
      {EXCEPTION_FLT_INEXACT_RESULT, "EXCEPTION_FLT_INEXACT_RESULT"},
      {EXCEPTION_FLT_INVALID_OPERATION, "EXCEPTION_FLT_INVALID_OPERATION"},
      {EXCEPTION_FLT_OVERFLOW, "EXCEPTION_FLT_OVERFLOW"},
      {EXCEPTION_FLT_STACK_CHECK, "EXCEPTION_FLT_STACK_CHECK"},
      {EXCEPTION_FLT_UNDERFLOW, "EXCEPTION_FLT_UNDERFLOW"},
      {EXCEPTION_ILLEGAL_INSTRUCTION, "EXCEPTION_ILLEGAL_INSTRUCTION"},
      {EXCEPTION_IN_PAGE_ERROR, "EXCEPTION_IN_PAGE_ERROR"},
      {EXCEPTION_INT_DIVIDE_BY_ZERO, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
      {EXCEPTION_INT_OVERFLOW, "EXCEPTION_INT_OVERFLOW"},
      {EXCEPTION_INVALID_DISPOSITION, "EXCEPTION_INVALID_DISPOSITION"},
      {EXCEPTION_NONCONTINUABLE_EXCEPTION, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
      {EXCEPTION_PRIV_INSTRUCTION, "EXCEPTION_PRIV_INSTRUCTION"},
      {EXCEPTION_SINGLE_STEP, "EXCEPTION_SINGLE_STEP"},
      {EXCEPTION_STACK_OVERFLOW, "EXCEPTION_STACK_OVERFLOW"},
  };
  for (const auto &entry : system) EXPECT_STREQ(getExceptionName(entry.first), entry.second);
#endif
}

}  // namespace
