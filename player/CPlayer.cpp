/*
 * Starts, runs and takes down the single player object, and holds its small services: touch mode,
 * the display-handler registry, the action log and paths in the state folder. startGame creates
 * the player, whose constructor records it in _lpPlayer; static code and stopGame reach it there
 * until the destructor clears the pointer. Settings and the override file both get their paths
 * from statePath, and neither is touched when a path does not fit.
 */
#include "player/CPlayer.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "core/KAsciiText.h"
#include "core/KMiscTools.h"
#include "core/KStringUtil.h"
#include "media/KVideo.h"
#include "player/CScript.h"
#include "player/sprites/CSpriteHooks.h"
#include "render/KInput.h"
#include "render/KWindow.h"

CPlayer *CPlayer::_lpPlayer = nullptr;

namespace {

// The process's exit code when another instance runs or start-up failed.
const int kExitStartFailed = 100;

}  // namespace

CAvailableDisplayHandler::CAvailableDisplayHandler(const char *lpszName, CDisplayHandlerFactory lpFactory)
    : lpFactory(lpFactory) {
  kCopyText(szName, sizeof(szName), lpszName);
}

CPlayer::CPlayer()
    : _eRenderer(K_DIRECTX9),
      _fGameWidth(768.0f),
      _fGameHeight(1024.0f),
      _lpLetterboxGraphic(nullptr),
      _lpWhiteTexture(nullptr),
      _lpSound(nullptr),
      _bCtrlEnterDown(false),
      _lpGlobalScript(nullptr),
      _lpBatch(nullptr),
      _bGameLoaded(false),
      _bReloadRequested(false),
      _bMouseOverBounds(false),
      _bActionLog(false),
      _nResultValue(0),
      _bFirstTickInputBlock(false),
      _nTicks(1),
      _bTouchMode(false),
      _deferred(*this),
      _settings(*this),
      _pointer(*this),
      _playerSounds(*this),
      _userEventGroup(*this) {
  memset(_szLanguage, 0, sizeof(_szLanguage));
  memset(_szFontSuffix, 0, sizeof(_szFontSuffix));
  memset(_szScratchPath, 0, sizeof(_szScratchPath));
  // Set only after the members are built, so a member's constructor cannot reach this player
  // through getPlayer().
  _lpPlayer = this;
  KVideo::useYuvShader = true;
}

// Scenes go first, and the sprites still waiting in the deferred list are freed after them, so
// those a scene leaves there are included. The pointer is cleared at the end: code run by the
// steps above still finds the player.
CPlayer::~CPlayer() {
  freeAllScenes();
  _userEventGroup.freeUserEvents();
  freeLeftSprites();
  _playerSounds.freeAll();
  freeGlobalVariables();
  while (CAvailableDisplayHandler *lpEntry = _displayHandlers.getHead()) {
    _displayHandlers.remove(lpEntry);
    delete lpEntry;
  }
  if (_lpPlayer == this) _lpPlayer = nullptr;
}

const char *CPlayer::getGameName() { return "Orvane"; }
const char *CPlayer::getSafeGameName() { return "Orvane"; }
const char *CPlayer::getSafeDeveloperName() { return "Tarnwell"; }
const char *CPlayer::getGameVersion() { return "1.0.0"; }
const char *CPlayer::getString(const char *lpszId) { return KGame::getString(lpszId); }
void CPlayer::onEndFrame() {}

// Without a window the loop ends after one frame.
void CPlayer::run() {
  // Every turn renders a frame, so a window that quits at once still gets one.
  KWindow *lpWindow = _lpKWindow;
  do {
    renderFrame();
  } while (lpWindow && !lpWindow->isQuit());
}

// The instance check comes before anything is created, so a second instance has nothing to undo.
// The new player is not returned; after a failed start it is deleted here, which leaves nothing
// for stopGame to do.
int CPlayer::startGame(const char *lpszInstanceId) {
#ifdef _WIN32
  if (KQEL::checkGameInstance(lpszInstanceId)) return kExitStartFailed;
#else
  (void)lpszInstanceId;
#endif
  KMiscTools::initMiscTools();
  CPlayer *lpPlayer = new CPlayer();
  if (!lpPlayer->initialize()) {
    delete lpPlayer;
    return kExitStartFailed;
  }
  return 0;
}

void CPlayer::stopGame() {
  CPlayer *lpPlayer = _lpPlayer;
  if (!lpPlayer) return;
  lpPlayer->cleanup();
  delete lpPlayer;
}

// Asking for the mode already on does nothing, so the cursor sprites are let go only on a real
// change. The flag and the KInput pointer switch even when there is no window.
void CPlayer::setTouchMode(bool bOn) {
  if (bOn == _bTouchMode) return;
  KWindow *lpWindow = _lpKWindow;
  if (bOn) {
    setCursor(nullptr);
    setSecondCursor(nullptr);
    _bTouchMode = true;
    if (lpWindow) lpWindow->simulateTouchscreen(true);
    KInput::showPointer();
    if (lpWindow) lpWindow->displayMouse(false);
  } else {
    _pointer.markFlagsDirty();
    _bTouchMode = false;
    if (lpWindow) lpWindow->simulateTouchscreen(false);
    KInput::hidePointer();
    if (lpWindow) lpWindow->displayMouse(true);
  }
}

void CPlayer::registerDisplayHandlers() {
  _displayHandlers.addToTail(new CAvailableDisplayHandler("display_gamescreen", createGameScreen));
}

// The walk does not stop at a match, so a handler registered later under the same name replaces an
// earlier one.
CDisplayHandlerFactory CPlayer::findDisplayHandler(const char *lpszName) {
  CDisplayHandlerFactory lpFound = nullptr;
  for (CAvailableDisplayHandler *lpEntry = _displayHandlers.getHead(); lpEntry;
       lpEntry = KList<CAvailableDisplayHandler>::next(lpEntry)) {
    if (kAsciiEqualNoCase(lpEntry->szName, lpszName)) lpFound = lpEntry->lpFactory;
  }
  return lpFound;
}

void CPlayer::logAction(const char *lpszFormat, ...) {
  if (!_bActionLog) return;
  char szLine[2048];
  va_list args;
  va_start(args, lpszFormat);
  vsnprintf(szLine, sizeof(szLine), lpszFormat, args);
  va_end(args);
  // The finished line is passed as an argument, not as the format, so a percent sign in a sprite
  // or scene name is printed as it stands. Lines are cut to 2047 characters.
  KQEL::logMessage("%s", szLine);
}

bool CPlayer::statePath(const char *lpszRelative, char *lpszOut, size_t nSize) {
  int nLength = snprintf(lpszOut, nSize, "%s/%s", getStateFolder(), lpszRelative);
  // snprintf returns the length it wanted, without the terminator: with nSize 10 a path of 9
  // characters fits and one of 10 does not. The output is then emptied, so nSize must be at least
  // 1.
  if (nLength < 0 || (size_t)nLength >= nSize) {
    KQEL::logMessage("Game: the path of '%s' does not fit, ERROR", lpszRelative);
    lpszOut[0] = 0;
    return false;
  }
  // The state folder is written with '\\', which only Windows reads.
  for (char *p = lpszOut; *p; p++) {
#ifdef _WIN32
    if (*p == '/') *p = '\\';
#else
    if (*p == '\\') *p = '/';
#endif
  }
  return true;
}

void CPlayer::saveSettings() {
  char szPath[K_MAXPATH_UTF8];
  if (statePath("settings.ini", szPath, sizeof(szPath))) _settings.saveSettings(szPath);
}

void CPlayer::readGameConfig() {
  if (!_config.readGameConfig(KMiscTools::makeFilePath("data/game/game.ini"), _szLanguage)) abortOnFile("game.ini");
}

void CPlayer::checkOverrideFile() {
  // In the editor's folder beside the game's own.
  char szRelative[64];
  snprintf(szRelative, sizeof(szRelative), "../%s/override.ini", "MudoEdit");
  char szPath[K_MAXPATH_UTF8];
  if (!statePath(szRelative, szPath, sizeof(szPath))) return;
  // The flag is only raised here: a check that finds nothing leaves an earlier reload request
  // standing.
  if (_config.checkOverrideFile(szPath)) _bReloadRequested = true;
}
