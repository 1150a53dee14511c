/*
 * Drives the game's life cycle and its frame clock. main goes on to run and cleanup only when
 * initialize leaves a window; initialize makes the state folder before the window and loadGame, so
 * both can already use its path. _lpKWindow tells the other steps whether the game is up, and
 * cleanup does nothing without it. Between frames the unspent time is carried in
 * _fTickAccumulator, which beginFrame turns into ticks and resetFrameLoop drops. The abort methods
 * log, show a box and end the process.
 */
#include "ui/KGame.h"

#include <stdio.h>
#include <string.h>

#include "core/KMiscTools.h"
#include "core/KStringUtil.h"
#include "render/KWindow.h"
#include "ui/KGamePlatform.h"

namespace {

KGame *g_lpGame = nullptr;

// One frame never owes more than this, so a long pause gives at most 20 ticks.
const double kMostOwed = -200.0;
const double kTickLength = 10.0;

void toBackslashes(char *lpszPath) {
  for (char *p = lpszPath; *p; p++) {
    if (*p == '/') *p = '\\';
  }
}

}  // namespace

KGame::KGame()
    : _lpKWindow(nullptr),
      _nStringEncoding(0),
      _nStringCount(0),
      _nStringLoaded(0),
      _lpStringIds(nullptr),
      _lpStringTexts(nullptr),
      _lpStringOwned(nullptr),
      _lpIdBuffer(nullptr),
      _lpTextBuffer(nullptr),
      _fTickAccumulator(0),
      _fTimeScale(1.0),
      _fElapsedTime(0),
      _nTickCount(0),
      _nBusyDepth(0) {
  memset(_szStateFolder, 0, sizeof(_szStateFolder));
  memset(_szReportAddress, 0, sizeof(_szReportAddress));
  g_lpGame = this;
  installOutOfMemoryEnding();
}

KGame::~KGame() {
  delete _lpKWindow;
  _lpKWindow = nullptr;
  clearStringTable();
  // When a later instance has taken over g_lpGame, this one must leave the pointer and the
  // out-of-memory ending to it.
  if (g_lpGame != this) return;
  g_lpGame = nullptr;
  removeOutOfMemoryEnding();
}

KGame *KGame::getGame() { return g_lpGame; }

bool KGame::loadGame() { return true; }
void KGame::renderFrame() {}
void KGame::unloadGame() {}
void KGame::onEndFrame() {}

void KGame::createStateFolder(const char *lpszPath) { KMiscTools::createDirectory(lpszPath); }

bool KGame::initialize() {
  delete _lpKWindow;
  _lpKWindow = nullptr;

  // Room for the longest system path in UTF-8: a folder that is cut would
  // name another one, so a base that does not fit is no base.
  char szBase[K_MAXPATH_UTF8];
  if (!gameReadAppDataFolder(szBase, K_MAXPATH - 1)) kCopyText(szBase, sizeof(szBase), KMiscTools::makeFilePath(""));

  snprintf(_szStateFolder, K_MAXPATH - 1, "%s/%s", szBase, getSafeDeveloperName());
  toBackslashes(_szStateFolder);
  // One level is made per call, so the developer's folder has to exist before the game's folder
  // inside it.
  createStateFolder(_szStateFolder);
  strlcat(_szStateFolder, "/", sizeof(_szStateFolder));
  strlcat(_szStateFolder, getSafeGameName(), sizeof(_szStateFolder));
  toBackslashes(_szStateFolder);
  createStateFolder(_szStateFolder);
  KQEL::logMessage("Game: state path is %s", _szStateFolder);

  _lpKWindow = createGameWindow();
  // loadGame may have read strings before it refused, so they go too; unloadGame is not called for
  // a load that failed.
  if (_lpKWindow && !loadGame()) {
    clearStringTable();
    destroyGameWindow(_lpKWindow);
    _lpKWindow = nullptr;
  }
  return _lpKWindow != nullptr;
}

void KGame::main() {
  if (!initialize()) return;
  run();
  cleanup();
}

void KGame::cleanup() {
  if (!_lpKWindow) return;
  unloadGame();
  clearStringTable();
  destroyGameWindow(_lpKWindow);
  _lpKWindow = nullptr;
}

void KGame::beginFrame() {
  if (!_lpKWindow) return;
  _lpKWindow->processEvents();
  _fElapsedTime = _lpKWindow->getFrameTime() * _fTimeScale;
  // Owed time is negative. From 0, a frame of 25 ms gives -25, so 2 ticks, and -5 stays for the
  // next frame; 16 ms more gives -21, again 2 ticks, and -1 stays. The cast rounds toward zero, so
  // a part of a tick is kept and not lost. The limit cuts only the ticks: _fElapsedTime keeps the
  // full frame.
  _fTickAccumulator -= _fElapsedTime;
  if (_fTickAccumulator < kMostOwed) _fTickAccumulator = kMostOwed;
  if (_fTickAccumulator < 0) {
    _nTickCount = (int32_t)(_fTickAccumulator / -kTickLength);
    _fTickAccumulator += _nTickCount * kTickLength;
  } else {
    _nTickCount = 0;
  }
}

void KGame::endFrame(bool bWaitForFocus) {
  if (_lpKWindow) _lpKWindow->setWorldView(0, 0, 0, 1.0f, false);
  onEndFrame();
  gameYield();
  if (_lpKWindow) _lpKWindow->flipBackBuffer(bWaitForFocus, true);
}

void KGame::resetFrameLoop() {
  if (_lpKWindow) _lpKWindow->resetFrameTime();
  _nTickCount = 0;
  _fTickAccumulator = 0;
  _fElapsedTime = 0;
}

void KGame::abortOnFile(const char *lpszPath) {
  char szMessage[1024];
  // The text is the format here, so a game's own version must take exactly one string.
  snprintf(szMessage, sizeof(szMessage), builtin("BUILTIN_ERR_FILE"), lpszPath);
  KQEL::logMessage("Game: error opening file: %s", lpszPath);
  gameAlertBox(getGameName(), szMessage, builtin("BUILTIN_REPORT_QUIT"), nullptr);
  gameExit(kExitFileError);
}

void KGame::abortOnMemory(const char *lpszWhat) {
  char szMessage[1024];
  snprintf(szMessage, sizeof(szMessage), "%s: %s", builtin("BUILTIN_ERR_MEMORY"), lpszWhat);
  KQEL::logMessage("Game: out of memory for %s", lpszWhat);
  gameAlertBox(getGameName(), szMessage, builtin("BUILTIN_REPORT_QUIT"), nullptr);
  gameExit(kExitFileError);
}

// Base "C:/save" and relative "/slot.dat" give "C:\save\slot.dat". Just one leading separator is
// dropped, and before the drive test, so "/D:/x" counts as a path with a drive. lpszRelative must
// not lie in lpszOut, which is emptied before it is read.
void KGame::composePath(const char *lpszBase, const char *lpszRelative, char *lpszOut, int32_t nSize) {
  if (nSize <= 0) return;
  if (*lpszRelative == '/' || *lpszRelative == ':' || *lpszRelative == '\\') lpszRelative++;
  lpszOut[0] = 0;
  if (lpszRelative[0] && lpszRelative[1] == ':') {
    kCopyText(lpszOut, (size_t)nSize, lpszRelative);
  } else {
    kCopyText(lpszOut, (size_t)nSize, lpszBase);
    size_t nBase = strlen(lpszOut);
    if (nBase && lpszOut[nBase - 1] != '/' && lpszOut[nBase - 1] != '\\') strlcat(lpszOut, "/", (size_t)nSize);
    strlcat(lpszOut, lpszRelative, (size_t)nSize);
  }
  toBackslashes(lpszOut);
}
