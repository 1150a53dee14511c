/*
 * Checks KMiscTools on the running system: start-up, path building, clock and date, file
 * operations, folder listing and the limits on long paths. initMiscTools finds the game folder
 * that relative paths are joined to, so the MiscTools fixture calls it before each test; calling
 * it again must not repeat the start-up. Path functions without a buffer argument return one
 * shared buffer, so results are copied into a std::string before the next such call. Tests that
 * create files remove them again, contents before folders.
 */
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/KMiscTools.h"
#include "core/KQEL.h"
#include "resource/KResource.h"
#include "tests/support/test_files.h"

#ifdef _WIN32
#include "core/win32/KWideText.h"
const char SEP = '\\';
// This test program's own file, which the start-up test looks for in the game folder; it has to
// match the name the build gives the program.
const char *const EXE_NAME = "misc_tools_tests.exe";
#else
const char SEP = '/';
const char *const EXE_NAME = "misc_tools_tests";
#endif

namespace {

// Moves on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa".
int countOf(const std::string &text, const std::string &part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

class MiscTools : public testing::Test {
protected:
  void SetUp() override { KMiscTools::initMiscTools(); }
};

TEST(MiscToolsStartUp, LogsTheSystemAndFindsTheGameFolderOnce) {
  std::string logPath = scratchFile("startup_log.txt");
  KQEL::enableLog(logPath.c_str(), "misc tests", "0");
  KMiscTools tools;  // constructing one starts the tools
  KMiscTools::initMiscTools();
  // Closed before reading so that the lines are complete in the file.
  KQEL::closeLog();
  std::string log = readFile(logPath);
  remove(logPath.c_str());

  std::string folder = KMiscTools::getGameFolder();
  ASSERT_FALSE(folder.empty());
  // Kept without a closing separator, because joining a path adds one.
  EXPECT_NE(folder.back(), SEP);
  EXPECT_TRUE(KMiscTools::fileExists((folder + SEP + EXE_NAME).c_str())) << folder;
  // The tools were started twice above, yet each start-up line may appear once.
  EXPECT_EQ(countOf(log, "System: running on " + std::string(KMiscTools::getOSVersion())), 1) << log;
  EXPECT_EQ(countOf(log, "System: using high-performance counter"), 1) << log;
  EXPECT_EQ(countOf(log, "System: data path is " + folder), 1) << log;

  std::string version = KMiscTools::getOSVersion();
  // The pointer size of this build decides which of the two names is expected.
  EXPECT_NE(version.find(sizeof(void *) == 8 ? " 64-bit" : " 32-bit"), std::string::npos) << version;
#ifdef _WIN32
  // Searching backwards from position 0 can match nowhere else, so this tests that the text starts
  // with "Windows ".
  EXPECT_EQ(version.rfind("Windows ", 0), 0u) << version;
  EXPECT_NE(version.find(" build "), std::string::npos) << version;
  EXPECT_STRNE(KMiscTools::getUserName(), "");
#endif

  // The resource layer makes its own file-system fallback on first use.
  KResource file;
  EXPECT_EQ(file.open((folder + SEP + EXE_NAME).c_str()), K_RES_OK);
}

TEST_F(MiscTools, MakeFilePathJoinsRelativePathsToTheGameFolder) {
  std::string game = KMiscTools::getGameFolder();
  struct Case {
    const char *lpszPath;
    std::string expected;
  };
#ifdef _WIN32
  // One leading slash, backslash or colon is dropped before joining, and slashes become
  // backslashes. If a drive follows, the path is complete and the game folder is left out:
  // "/D:/x.txt" gives "D:\x.txt". An empty path gives the folder with a separator at its end.
  const Case cases[] = {
      {"data/game/game.ini", game + "\\data\\game\\game.ini"},
      {"/data/x", game + "\\data\\x"},
      {"\\data\\x", game + "\\data\\x"},
      {":x", game + "\\x"},
      {"D:/x.txt", "D:\\x.txt"},
      {"/D:/x.txt", "D:\\x.txt"},
      {"", game + "\\"},
  };
#else
  // Here a leading slash means a complete path, which comes back unchanged; other paths are joined
  // to the game folder.
  const Case cases[] = {
      {"data/game/game.ini", game + "/data/game/game.ini"},
      {"/tmp/x.txt", "/tmp/x.txt"},
      {"", game + "/"},
  };
#endif
  for (const Case &c : cases) {
    EXPECT_EQ(std::string(KMiscTools::makeFilePath(c.lpszPath)), c.expected) << c.lpszPath;
    char szBuffer[K_MAXPATH];
    EXPECT_EQ(std::string(KMiscTools::makeFilePathInBuffer(c.lpszPath, szBuffer, sizeof(szBuffer))), c.expected);
  }
  // One shared buffer: the next call overwrites the result.
  char *lpszFirst = KMiscTools::makeFilePath("first");
  KMiscTools::makeFilePath("second");
  EXPECT_NE(std::string(lpszFirst).find("second"), std::string::npos);
}

TEST_F(MiscTools, MakeFilePathInBufferStaysInsideTheBuffer) {
  std::string whole = KMiscTools::makeFilePath("data/some/long/name.txt");
  // Sizes count the closing zero: 0 must write nothing, 1 has room for the zero alone, and 10
  // keeps nine characters. All are shorter than the full path, so each one cuts.
  for (size_t nSize : {0, 1, 2, 10, 17}) {
    SCOPED_TRACE(nSize);
    char buffer[32];
    // The fill marks bytes that were not written, so the loop below can see a single byte beyond
    // nSize.
    memset(buffer, '#', sizeof(buffer));
    KMiscTools::makeFilePathInBuffer("data/some/long/name.txt", buffer, nSize);
    if (nSize) {
      EXPECT_EQ(buffer[nSize - 1], 0);
      EXPECT_EQ(std::string(buffer), whole.substr(0, nSize - 1));
    }
    for (size_t i = nSize; i < sizeof(buffer); i++) EXPECT_EQ(buffer[i], '#') << i;
  }
}

TEST(MiscToolsText, CleanPathTurnsSlashesIntoBackslashes) {
  char szPath[] = "a/b\\c//d";
  KMiscTools::cleanPath(szPath);
  // Characters are replaced one for one in place: the double slash stays double and the length
  // does not change.
  EXPECT_STREQ(szPath, "a\\b\\c\\\\d");
}

TEST(MiscToolsText, FlipsKeepValuesOnLittleEndianMachines) {
  EXPECT_EQ(KMiscTools::flipInt(1), 1);
  EXPECT_EQ(KMiscTools::flipLong(0x12345678), 0x12345678);
  EXPECT_EQ(KMiscTools::flipShort(-2), -2);
  EXPECT_EQ(KMiscTools::flipFloat(1.5f), 1.5f);
  EXPECT_EQ(KMiscTools::flipDouble(-0.25), -0.25);
}

TEST_F(MiscTools, ClockStartsNearZeroAndNeverGoesBack) {
  int32_t nFirst = KMiscTools::getMilliseconds();
  EXPECT_GE(nFirst, 0);
  int32_t nPrevious = nFirst;
  for (int i = 0; i < 1000; i++) {
    int32_t nNow = KMiscTools::getMilliseconds();
    // Equal is allowed, since many calls fall within the same millisecond.
    EXPECT_GE(nNow, nPrevious);
    nPrevious = nNow;
  }
  // Both ways of waiting must last at least the time asked. There is no upper bound, because a
  // busy machine may wake the program late.
  for (bool bPump : {false, true}) {
    int32_t nStart = KMiscTools::getMilliseconds();
    KMiscTools::pause(15, bPump);
    EXPECT_GE(KMiscTools::getMilliseconds() - nStart, 15);
  }
}

TEST(MiscToolsTime, LocalTimeFieldsAreInRange) {
  KMiscToolsTime filled = {};
  KMiscToolsTime returned = KMiscTools::getLocalTime(&filled);
  // The time is both stored through the pointer and returned, and the two must agree.
  EXPECT_EQ(memcmp(&filled, &returned, sizeof(filled)), 0);
  EXPECT_GE(returned.nDay, 1);
  EXPECT_LE(returned.nDay, 31);
  EXPECT_GE(returned.nMonth, 1);
  EXPECT_LE(returned.nMonth, 12);
  EXPECT_GE(returned.nYear, 2024);
  EXPECT_LE(returned.nHour, 23);
  EXPECT_LE(returned.nMinute, 59);
  // 60 leaves room for a leap second.
  EXPECT_LE(returned.nSecond, 60);
  int32_t nYear = KMiscTools::getYear();
  EXPECT_TRUE(nYear == returned.nYear || nYear == returned.nYear + 1);  // a new year may have begun
}

TEST_F(MiscTools, FileAndFolderOperationsWithWideNames) {
  // The literal is split because a hex escape takes as many hex digits as follow: unsplit, the
  // "de" would be read as part of the escape.
  std::string folder = scratchFile("w\xC3\xAF" "de \xE6\x97\xA5\xE6\x9C\xAC");  // "wïde 日本"
  std::string file = folder + "/\xC3\xA9t\xC3\xA9.txt";                      // "été.txt"
  std::string renamed = folder + "/r\xC3\xA9nam\xC3\xA9.txt";
  std::string other = folder + "/other.txt";

  ASSERT_TRUE(KMiscTools::createDirectory(folder.c_str()));
  EXPECT_FALSE(KMiscTools::createDirectory(folder.c_str()));  // exists
  EXPECT_TRUE(KMiscTools::fileExists(folder.c_str()));
  for (const std::string &path : {file, other}) {
    FILE *lpFile = KQEL::openFile(path.c_str(), "wb");
    ASSERT_NE(lpFile, nullptr);
    // Closed at once, as Windows by default refuses to rename or remove a file that is still open.
    fclose(lpFile);
  }
  EXPECT_TRUE(KMiscTools::fileExists(file.c_str()));
  EXPECT_TRUE(KMiscTools::renameFile(file.c_str(), renamed.c_str()));
  EXPECT_FALSE(KMiscTools::fileExists(file.c_str()));
  // Renaming onto an existing name fails instead of replacing it, and the file keeps its old name.
  EXPECT_FALSE(KMiscTools::renameFile(other.c_str(), renamed.c_str()));  // the new name exists
  EXPECT_TRUE(KMiscTools::fileExists(other.c_str()));
  EXPECT_FALSE(KMiscTools::removeDirectory(folder.c_str()));  // not empty
  EXPECT_FALSE(KMiscTools::removeFile(folder.c_str()));       // a folder is no file
  EXPECT_TRUE(KMiscTools::removeFile(renamed.c_str()));
  EXPECT_TRUE(KMiscTools::removeFile(other.c_str()));
  EXPECT_FALSE(KMiscTools::removeFile(other.c_str()));
  EXPECT_TRUE(KMiscTools::removeDirectory(folder.c_str()));
  EXPECT_FALSE(KMiscTools::fileExists(folder.c_str()));
}

// Collects what enumerateFolder reports; nStopAfter sets how many entries are taken before the
// callback asks to stop.
struct Seen {
  std::vector<std::string> names;
  std::set<std::string> folders;
  size_t nStopAfter;
};

bool remember(const char *lpszName, bool bIsFolder, void *lpUser) {
  Seen *lpSeen = static_cast<Seen *>(lpUser);
  lpSeen->names.push_back(lpszName);
  if (bIsFolder) lpSeen->folders.insert(lpszName);
  // True asks for the next entry. The current one is already counted, so nStopAfter = 1 gives 1 <
  // 1, false, and the listing ends after one name.
  return lpSeen->names.size() < lpSeen->nStopAfter;
}

TEST_F(MiscTools, EnumerateFolderReportsEveryEntryWithDotsAsFolders) {
  std::string folder = scratchFile("listing");
  ASSERT_TRUE(KMiscTools::createDirectory(folder.c_str()));
  ASSERT_TRUE(KMiscTools::createDirectory((folder + "/sub").c_str()));
  std::string file = folder + "/\xC3\xA9t\xC3\xA9.txt";
  fclose(KQEL::openFile(file.c_str(), "wb"));

  Seen all = {{}, {}, 100};
  KMiscTools::enumerateFolder(folder.c_str(), remember, &all);
  std::vector<std::string> sorted = all.names;
  // The system lists entries in no promised order. Strings compare bytes as unsigned, which puts
  // the accented name last.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{".", "..", "sub", "\xC3\xA9t\xC3\xA9.txt"}));
  EXPECT_EQ(all.folders, (std::set<std::string>{".", "..", "sub"}));

  Seen first = {{}, {}, 1};
  KMiscTools::enumerateFolder(folder.c_str(), remember, &first);
  EXPECT_EQ(first.names.size(), 1u);

  Seen none = {{}, {}, 100};
  // A null folder, a null callback and a folder that does not exist must all end without reporting
  // an entry.
  KMiscTools::enumerateFolder(nullptr, remember, &none);
  KMiscTools::enumerateFolder(folder.c_str(), nullptr, &none);
  KMiscTools::enumerateFolder((folder + "/missing").c_str(), remember, &none);
  EXPECT_TRUE(none.names.empty());

  KMiscTools::removeFile(file.c_str());
  KMiscTools::removeDirectory((folder + "/sub").c_str());
  KMiscTools::removeDirectory(folder.c_str());
}

TEST_F(MiscTools, UserFoldersExistAndShareThePathBuffer) {
  std::string documents = KMiscTools::getUserFolder();
  std::string preferences = KMiscTools::getPreferencesFolder();
  EXPECT_TRUE(KMiscTools::fileExists(documents.c_str())) << documents;
  EXPECT_TRUE(KMiscTools::fileExists(preferences.c_str())) << preferences;
  EXPECT_NE(documents, preferences);
  char *lpszBuffer = KMiscTools::getPreferencesFolder();
  KMiscTools::makeFilePath("x");
  // The pointer obtained before now shows the path of "x": a returned folder is good until the
  // next call that uses the shared buffer.
  EXPECT_STREQ(lpszBuffer, KMiscTools::makeFilePath("x"));
}

#ifdef _WIN32
// The game folder holds any folder the system can reach, however many UTF-8
// bytes its characters take; a folder beyond the system's path limit is
// refused, never cut to name another folder.
TEST(MiscToolsGameFolder, HeldWholeOrRefused) {
  std::wstring deep = L"C:";
  while (deep.size() < K_MAXPATH - 3) deep += L"\\\u65e5\u672c";  // 3 UTF-8 bytes per character
  // Trims what the loop added too much, since it grows by three characters at a time. K_MAXPATH -
  // 3 is the longest folder accepted; one more character is refused below.
  deep.resize(K_MAXPATH - 3);
  char szFolder[K_MAXPATH_UTF8];
  ASSERT_TRUE(miscGameFolderFromModule(deep.c_str(), szFolder, sizeof(szFolder)));
  // The UTF-8 form takes more bytes than K_MAXPATH although the folder has fewer characters, so
  // the limit has to be checked on characters and the buffer sized for bytes.
  EXPECT_GT(strlen(szFolder), (size_t)K_MAXPATH);
  wchar_t szBack[K_MAXPATH];
  // Converting back and comparing shows that no character was lost or cut.
  ASSERT_TRUE(utf8ToWide(szFolder, szBack, K_MAXPATH));
  EXPECT_EQ(std::wstring(szBack), deep);

  EXPECT_FALSE(miscGameFolderFromModule((deep + L"x").c_str(), szFolder, sizeof(szFolder)));
  char szSmall[K_MAXPATH];
  // The folder itself is acceptable, but its UTF-8 form does not fit this smaller buffer, so the
  // call fails and does not shorten it.
  EXPECT_FALSE(miscGameFolderFromModule(deep.c_str(), szSmall, sizeof(szSmall)));
}

TEST(MiscToolsGameFolder, PathsTooLongForTheSystemAreRefusedWithALogLine) {
  std::string logPath = scratchFile("long_path_log.txt");
  KQEL::enableLog(logPath.c_str(), "misc tests", "0");
  // The name alone has K_MAXPATH characters, so the path is too long wherever the work folder
  // lies.
  std::string tooLong = workFile(std::string(K_MAXPATH, 'x'));
  EXPECT_EQ(KQEL::openFile(tooLong.c_str(), "wb"), nullptr);
  EXPECT_FALSE(KMiscTools::createDirectory(tooLong.c_str()));
  KQEL::closeLog();
  // One line from openFile and one from createDirectory.
  EXPECT_EQ(countOf(readFile(logPath), "is too long for the system (259 units), ERROR"), 2);
  remove(logPath.c_str());
}
#endif

}  // namespace
