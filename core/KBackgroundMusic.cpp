// One piece of MP3 background music through the system's media commands.
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "core/KMiscTools.h"
#include "core/KMiscToolsPlatform.h"
#include "core/KMusicCommands.h"
#include "core/KQEL.h"

namespace {

KMusicCommandSender g_lpSender = nullptr;
char g_szAlias[K_MAXPATH_UTF8];  // names the open music's device; empty when none
bool g_bOpen = false;
char g_szCommand[1024];

bool sendCommand(char *lpszAnswer = nullptr, size_t nAnswerSize = 0, char *lpszError = nullptr, size_t nErrorSize = 0) {
  KMusicCommandSender lpSend = g_lpSender ? g_lpSender : miscSendMusicCommand;
  return lpSend(g_szCommand, lpszAnswer, nAnswerSize, lpszError, nErrorSize);
}

bool equalsIgnoringCase(const char *lpszText, const char *lpszWord) {
  for (; *lpszText && *lpszWord; lpszText++, lpszWord++)
    if (tolower((unsigned char)*lpszText) != tolower((unsigned char)*lpszWord)) return false;
  return *lpszText == *lpszWord;
}

// Opens the music's device: false, with the system's reason logged, when it
// cannot. A command splits at blanks: a path with a blank is quoted, and its
// alias has none.
bool openMusic(const char *lpszPath, const char *lpszShortPath, char *lpszAlias, size_t nAliasSize) {
  snprintf(lpszAlias, nAliasSize, "%s", lpszShortPath);
  for (char *lpszBlank = strchr(lpszAlias, ' '); lpszBlank; lpszBlank = strchr(lpszBlank, ' ')) *lpszBlank = '_';
  const char *lpszFormat =
      strchr(lpszShortPath, ' ') ? "open \"%s\" type mp3audio alias %s" : "open %s type mp3audio alias %s";
  int nLength = snprintf(g_szCommand, sizeof(g_szCommand), lpszFormat, lpszShortPath, lpszAlias);
  if (nLength < 0 || (size_t)nLength >= sizeof(g_szCommand)) {
    KQEL::logMessage("Music: the path of '%s' is too long for a command, ERROR", lpszPath);
    return false;
  }
  char szError[256] = "";
  if (sendCommand(nullptr, 0, szError, sizeof(szError))) return true;
  KQEL::logMessage("Music: cannot open '%s': %s, ERROR", lpszPath, szError);
  return false;
}

}  // namespace

void kSetMusicCommandSender(KMusicCommandSender lpSender) { g_lpSender = lpSender; }

void KMiscTools::playBackgroundMusic(const char *lpszPath, int32_t nVolume, bool bLoop, bool) {
  stopBackgroundMusic();
  char szShortPath[K_MAXPATH_UTF8];
  if (!lpszPath || !miscShortPath(lpszPath, szShortPath, sizeof(szShortPath))) {
    KQEL::logMessage("Music: cannot find '%s', ERROR", lpszPath ? lpszPath : "");
    return;
  }
  if (!openMusic(lpszPath, szShortPath, g_szAlias, sizeof(g_szAlias))) {
    g_szAlias[0] = 0;
    return;
  }
  g_bOpen = true;
  snprintf(g_szCommand, sizeof(g_szCommand), bLoop ? "play %s repeat from 0" : "play %s", g_szAlias);
  sendCommand();
  setBackgroundMusicVolume(nVolume);
}

void KMiscTools::setBackgroundMusicVolume(int32_t nVolume) {
  if (!g_bOpen) return;
  snprintf(g_szCommand, sizeof(g_szCommand), "setaudio %s volume to %d", g_szAlias, nVolume * 10);
  sendCommand();
}

void KMiscTools::stopBackgroundMusic() {
  if (!g_bOpen) return;
  snprintf(g_szCommand, sizeof(g_szCommand), "stop %s", g_szAlias);
  sendCommand();
  snprintf(g_szCommand, sizeof(g_szCommand), "unload %s", g_szAlias);
  sendCommand();
  // Not every device knows "unload": "close" frees the device, so that the
  // same file can be opened again.
  snprintf(g_szCommand, sizeof(g_szCommand), "close %s", g_szAlias);
  sendCommand();
  g_szAlias[0] = 0;
  g_bOpen = false;
}

bool KMiscTools::isBackgroundMusicPlaying() {
  if (!g_bOpen) return false;
  snprintf(g_szCommand, sizeof(g_szCommand), "status %s mode", g_szAlias);
  char szMode[256] = "";
  return sendCommand(szMode, sizeof(szMode)) && equalsIgnoringCase(szMode, "playing");
}
