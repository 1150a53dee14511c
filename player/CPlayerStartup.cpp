// Opening the game window from the settings, loading the game's shared
// objects and first scenes, and the teardown in the reverse order.
#include <stdio.h>
#include <string.h>

#include "core/KMiscTools.h"
#include "core/KStringUtil.h"
#include "image/KImage.h"
#include "media/KSound.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CScript.h"
#include "player/sprites/CSpriteHooks.h"
#include "render/KGraphic.h"
#include "render/KInput.h"
#include "render/KWindow.h"
#include "resource/KResource.h"
#include "text/KTrueText.h"
#include "ui/KUIElement.h"

namespace {

const int32_t kGameWidth = 768, kGameHeight = 1024;
const int32_t kWhiteSize = 64;

bool isZero(const char *lpszValue) { return !strcmp(lpszValue, "0"); }

// How the game window is shown.
struct WindowForm {
  bool bFullScreen;
  bool bStretch;  // full screen without the aspect ratio kept
};

const char *formName(const WindowForm &form) {
  if (!form.bFullScreen) return "a window";
  return form.bStretch ? "stretched full screen" : "full screen with the aspect ratio kept";
}

const char *rendererName(Erenderer eRenderer) {
  switch (eRenderer) {
    case K_DIRECTX9: return "Direct3D 9";
    case K_DIRECTX: return "Direct3D 8";
    case K_DIRECTX11: return "Direct3D 11";
    case K_OPENGL: return "OpenGL";
    default: return "no renderer";
  }
}

// A renderer to try, with or without a stencil buffer.
struct RendererChoice {
  Erenderer eRenderer;
  bool bStencil;
};

// The ways to open the window, simplest last: the settings' own renderer
// (with Direct3D 8 behind Direct3D 9), then, for another renderer the
// settings chose, Direct3D 9 and 8; each in the settings' form, then full
// screen with the aspect ratio kept, then a window. Direct3D 8 behind
// another renderer goes without a stencil buffer.
struct WindowAttempts {
  WindowForm forms[3];
  int32_t nForms = 0;
  RendererChoice renderers[2][2];
  int32_t nRenderers[2] = {0, 0};

  WindowAttempts(const WindowForm &asked, Erenderer eChosen, bool bStencil, bool bRendererFixed) {
    forms[nForms++] = asked;
    if (asked.bFullScreen && asked.bStretch) forms[nForms++] = {true, false};
    if (asked.bFullScreen) forms[nForms++] = {false, false};
    renderers[0][nRenderers[0]++] = {eChosen, bStencil};
    if (eChosen == K_DIRECTX9) renderers[0][nRenderers[0]++] = {K_DIRECTX, false};
    if (bRendererFixed || eChosen == K_DIRECTX9) return;
    renderers[1][nRenderers[1]++] = {K_DIRECTX9, bStencil};
    if (eChosen != K_DIRECTX || bStencil) renderers[1][nRenderers[1]++] = {K_DIRECTX, false};
  }
};

}  // namespace

bool CPlayer::_bRendererFixed = false;
Erenderer CPlayer::_eFixedRenderer = K_DIRECTX9;

void CPlayer::fixRenderer(Erenderer eRenderer) {
  _bRendererFixed = true;
  _eFixedRenderer = eRenderer;
}

void CPlayer::clearFixedRenderer() { _bRendererFixed = false; }

bool CPlayer::openGameWindow(KWindow *lpWindow, bool bFullScreen, bool bStretch) {
  _lpKWindow = lpWindow;
  if (lpWindow) {
    lpWindow->setFixedAspectRatio(!bStretch);
    if (lpWindow->createGameWindow(kGameWidth, kGameHeight, 32, !bFullScreen, getGameName(), 0)) return true;
  }
  delete lpWindow;
  _lpKWindow = nullptr;
  return false;
}

namespace {

// The renderer the settings ask for (exact case: "DX9" is not Direct3D 9),
// unless a program fixed one.
Erenderer chooseRenderer(const char *lpszSetting, bool bFixed, Erenderer eFixed) {
  if (bFixed) return eFixed;
  if (!strcmp(lpszSetting, "dx9")) return K_DIRECTX9;
  if (!strcmp(lpszSetting, "dx8")) return K_DIRECTX;
  return K_OPENGL;
}

// The last attempt made and whether it opened the window.
struct WindowOutcome {
  bool bOpened;
  Erenderer eLast;
  WindowForm lastForm;
};

// Each attempt in turn until one opens, each failure logged. The first
// attempt uses the window object made already, when there is one; open(form,
// renderer, window) opens the window object, deleting it when that fails.
template <class Open>
WindowOutcome tryWindowAttempts(const WindowAttempts &attempts, KWindow *lpFirst, Erenderer eChosen,
                                const WindowForm &asked, Open open) {
  WindowOutcome outcome = {false, eChosen, asked};
  bool bTried = false;
  for (int32_t nPhase = 0; nPhase < 2 && !outcome.bOpened; nPhase++) {
    for (int32_t nForm = 0; nForm < attempts.nForms && !outcome.bOpened; nForm++) {
      const WindowForm &form = attempts.forms[nForm];
      for (int32_t i = 0; i < attempts.nRenderers[nPhase] && !outcome.bOpened; i++) {
        const RendererChoice &choice = attempts.renderers[nPhase][i];
        const Erenderer eRenderer = choice.eRenderer;
        if (bTried)
          KQEL::logMessage("Game: couldn't create the game window with %s in %s, trying %s in %s",
                           rendererName(outcome.eLast), formName(outcome.lastForm), rendererName(eRenderer),
                           formName(form));
        KWindow *lpWindow = lpFirst;
        lpFirst = nullptr;
        if (!lpWindow) lpWindow = KQEL::createKWindow(eRenderer, false, choice.bStencil);
        bTried = true;
        outcome.eLast = eRenderer;
        outcome.lastForm = form;
        outcome.bOpened = open(form, eRenderer, lpWindow);
      }
    }
  }
  return outcome;
}

// The pointer shown or touch simulated, and the window's frame settings.
void prepareGameWindow(KWindow *lpWindow, bool bTouchMode) {
  if (bTouchMode) {
    lpWindow->simulateTouchscreen(true);
  } else {
    KInput::hidePointer();
    lpWindow->displayMouse(true);
  }
  lpWindow->setGamma(1.0f);
  lpWindow->setQELCallBack(CPlayer::onPlayerMessage);
  lpWindow->setMaxFrameRate(0);
  lpWindow->enableMultiTouch(true);
}

}  // namespace

KWindow *CPlayer::createGameWindow() {
  KGameBusy busy(this);
  if (statePath("log.txt", _szScratchPath, sizeof(_szScratchPath)))
    KQEL::enableLog(_szScratchPath, getGameName(), getGameVersion(), false);
  _szLanguage[0] = 0;
  _settings.resetSettings();
  if (statePath("settings.ini", _szScratchPath, sizeof(_szScratchPath))) _settings.loadSettings(_szScratchPath);

  Erenderer eChosen = chooseRenderer(_settings.value(CPLAYER_SETTING_RENDERER), _bRendererFixed, _eFixedRenderer);
  _fGameWidth = (float)kGameWidth;
  _fGameHeight = (float)kGameHeight;

  const bool bStencil = !strcmp(_settings.value(CPLAYER_SETTING_STENCIL), "1");
  KWindow *lpFirst = KQEL::createKWindow(eChosen, false, bStencil);
  // A desktop that cannot hold the window gets the game in full screen.
  if (lpFirst && isZero(_settings.value(CPLAYER_SETTING_FULLSCREEN)) &&
      !lpFirst->checkWindowedMode(kGameWidth, kGameHeight))
    _settings.storeValue(CPLAYER_SETTING_FULLSCREEN, "1");

  // A setting the display or the system cannot honour never keeps the game
  // from starting: simpler forms and renderers follow, each logged.
  const WindowForm asked = {!isZero(_settings.value(CPLAYER_SETTING_FULLSCREEN)),
                            !isZero(_settings.value(CPLAYER_SETTING_STRETCH))};
  const WindowAttempts attempts(asked, eChosen, bStencil, _bRendererFixed);
  auto open = [this](const WindowForm &form, Erenderer eRenderer, KWindow *lpWindow) {
    _eRenderer = eRenderer;
    return openGameWindow(lpWindow, form.bFullScreen, form.bStretch);
  };
  const WindowOutcome outcome = tryWindowAttempts(attempts, lpFirst, eChosen, asked, open);
  if (!outcome.bOpened) {
    KQEL::logMessage("Game: couldn't create the game window with any renderer, full screen or window, ERROR");
    KMiscTools::alertBox(getGameName(), "Couldn't create game window", "Ok", nullptr);
    return nullptr;
  }

  // What opened holds for this run alone: the settings keep what the player
  // chose, since a failure may pass (a driver, a remote session) and the game
  // offers no way to choose the renderer again.
  _settings.noteShownForm(outcome.lastForm.bFullScreen, outcome.lastForm.bFullScreen && outcome.lastForm.bStretch);

  _bFirstTickInputBlock = true;
  prepareGameWindow(_lpKWindow, _bTouchMode);
  return _lpKWindow;
}

namespace {

void setMediaFolders(KGame *lpGame) {
  lpGame->getGraphics()->setBaseFolder(KMiscTools::makeFilePath("data/graphics"));
  lpGame->getFonts()->setBaseFolder(KMiscTools::makeFilePath("data/fonts"));
  lpGame->getSamples()->setBaseFolder(KMiscTools::makeFilePath("data/sfx"));
  lpGame->getVideos()->setBaseFolder(KMiscTools::makeFilePath("data/videos"));
  KLuaScript::setPrefix(KMiscTools::makeFilePath("data/scripts"));
}

// The start scene and the overlays, each loaded and inserted in its layer:
// higher layers first, each loaded to the end before the next.
void loadStartLayers(CPlayer *lpPlayer) {
  lpPlayer->persistentState().setLayerScene(0, lpPlayer->config().startScene());
  for (int32_t nLayer = 1; nLayer < CPLAYER_LAYERS; nLayer++) {
    if (nLayer <= lpPlayer->config().overlayCount())
      lpPlayer->persistentState().setLayerScene(nLayer, lpPlayer->config().overlay(nLayer - 1));
    else
      lpPlayer->persistentState().clearLayerScene(nLayer);
  }
  for (int32_t nLayer = CPLAYER_LAYERS - 1; nLayer >= 0; nLayer--) {
    if (!lpPlayer->persistentState().layerScene(nLayer)[0]) continue;
    CScene *lpScene = lpPlayer->requestScene(lpPlayer->persistentState().layerScene(nLayer));
    if (!lpScene) continue;
    lpPlayer->finishSceneLoad(lpScene);
    lpPlayer->insertScene(lpScene, nLayer, true);
  }
}

}  // namespace

void CPlayer::createSharedGraphics() {
  _lpLetterboxGraphic = KQEL::createKGraphic();
  if (_lpLetterboxGraphic) _lpLetterboxGraphic->setTextureQuality(true);
  uint32_t *lpPixels = _lpWhitePixels = new uint32_t[kWhiteSize * kWhiteSize];
  memset(lpPixels, 0xFF, sizeof(uint32_t) * kWhiteSize * kWhiteSize);
  KGraphic *lpWhite = _lpWhiteTexture = KQEL::createKGraphic();
  if (lpWhite) lpWhite->makePictureFromArray(lpPixels, kWhiteSize, kWhiteSize, true, true, false, nullptr);
  _lpBatch = KUIElement::getBatch();
}

bool CPlayer::loadGame() {
  KGameBusy busy(this);
  KWindow *lpWindow = _lpKWindow;
  _persistentState.clear();
  _playerSounds.rememberAmbient("");
  _playerSounds.rememberMusic("", 100);
  _pointer.setDragPending(false);

  KUIElement::enableTouchMargin();
  KResource::addArchive(KMiscTools::makeFilePath("data.pak"));
  capParticleBursts(500);
  KUIElement::setBatchVertexCount(1000);
  KUIElement::initialize(lpWindow);
  _layers.openCursorContainer((float)lpWindow->getWindowWidth(), (float)lpWindow->getWindowHeight());
  createSharedGraphics();

  _lpGlobalScript = new CScript();
  _lpGlobalScript->loadString("global", "_Global = {}");
  _lpGlobalScript->snapshotTable("_Global");

  readGameConfig();
  if (!_szLanguage[0]) kCopyText(_szLanguage, sizeof(_szLanguage), "english");
  readLanguageStringTable();
  setMediaFolders(this);

  _lpSound = new KSound();
  checkOverrideFile();
  _bReloadRequested = false;
  _layers.setContainerBaseIndex(KUIElement::getRootElement()->getChildrenCount());
  KSound::setGlobalVolumes();
  registerDisplayHandlers();
  loadStartLayers(this);
  // Inserted from the top down, each container was placed among fewer
  // siblings than its index counts.
  _layers.sortContainers();

  resetFrameLoop();
  _bGameLoaded = true;
  return true;
}

void CPlayer::readLanguageStringTable() {
  char szTable[K_MAXPATH];
  snprintf(szTable, sizeof(szTable), "data/game/%s.txt", _szLanguage);
  KResourceFileInfo info;
  if (!KResource::getFileInfo(KMiscTools::makeFilePath(szTable), &info)) {
    KQEL::logMessage("Game: string table for '%s' not found, using english", _szLanguage);
    kCopyText(szTable, sizeof(szTable), "data/game/english.txt");
  }
  readStringTable(KMiscTools::makeFilePath(szTable));
}

void CPlayer::unloadGame() {
  KGameBusy busy(this);
  _bGameLoaded = false;
  // The shown scenes leave as in play: their scripts see them go.
  for (int32_t nLayer = 0; nLayer < CPLAYER_LAYERS; nLayer++) {
    CScene *lpScene = _persistentState.layerScene(nLayer)[0] ? findScene(_persistentState.layerScene(nLayer)) : nullptr;
    if (!lpScene) continue;
    onFlagsGoing(lpScene);
    removeScene(lpScene);
    releaseScene(lpScene);
  }
  // No loader may outlive the caches it fills.
  freeAllScenes();
  resetGameState();
  purgeSounds(true);
  purgeAmbientSounds(true);
  while (CAvailableDisplayHandler *lpEntry = _displayHandlers.getHead()) {
    _displayHandlers.remove(lpEntry);
    delete lpEntry;
  }

  getGraphics()->clear();
  getFonts()->clear();
  // Streamed effects hold sounds too: none may outlive the sound object.
  _playerSounds.joinStreamLoader();
  stopStreamedSounds(-1);
  delete _lpSound;
  _lpSound = nullptr;
  _layers.closeGestureAreas();
  delete _lpGlobalScript;
  _lpGlobalScript = nullptr;
  _lpBatch = nullptr;
  delete _lpWhiteTexture;
  _lpWhiteTexture = nullptr;
  delete[] _lpWhitePixels;
  _lpWhitePixels = nullptr;
  _layers.closeCursorContainer();
  delete _lpLetterboxGraphic;
  _lpLetterboxGraphic = nullptr;
  KUIElement::cleanup();
}

void CPlayer::destroyGameWindow(KWindow *lpKWindow) {
  KGameBusy busy(this);
  delete lpKWindow;
  if (_lpKWindow == lpKWindow) _lpKWindow = nullptr;
  saveSettings();
  // The loader may still hold a sound file, and no streamed sound may outlive
  // the sound system.
  _playerSounds.joinStreamLoader();
  stopStreamedSounds(-1);
  KSound::cleanup();
  KTrueText::cleanup();
  KResource::cleanup();
  KImage::unregisterHandlers();
}
