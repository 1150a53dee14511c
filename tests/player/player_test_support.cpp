/*
 * Runs the player inside a test process on placeholder back ends, which record the window calls
 * and keep decoded pictures in memory. g_windowScript sets how the windows answer, and
 * g_windowCalls collects what was asked of them. A test runs SetUp, start, its own steps and
 * TearDown, which undoes the setup. BoxAnswerer deals with alert boxes: on Windows by clicking
 * them, elsewhere by reading them from the log.
 */
#include "tests/player/player_test_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>
#include <windows.h>
#endif

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>

#include "bindings/KBindingModule.h"
#include "core/KIniReader.h"
#include "core/KMiscTools.h"
#include "core/KSysThread.h"
#include "image/KImage.h"
#include "media/KSound.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CScript.h"
#include "player/sprites/CSprite.h"
#include "resource/KResource.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

WindowScript g_windowScript;
std::vector<std::string> g_windowCalls;

namespace {

void record(const char *lpszFormat, int a, int b = -1, int c = -1, int d = -1) {
  char szCall[128];
  snprintf(szCall, sizeof(szCall), lpszFormat, a, b, c, d);
  g_windowCalls.push_back(szCall);
}

// A batch whose buffer always exists, so the element tree can start.
class TestBatch : public KBatchPlaceholder {
public:
  bool allocateBuffer(int32_t nVertices, int32_t nKind) override {
    _nCapacity = nVertices;
    _nKind = nKind;
    return true;
  }
};

// Makes a folder of what stands before each slash: "a/b/c.txt" gives "a" and "a/b", so a path that
// is all folders needs a closing slash. Results are ignored, as a folder may exist already.
void makeFolders(const std::string &path) {
  for (size_t i = 1; i < path.size(); i++) {
    if (path[i] != '/') continue;
#ifdef _WIN32
    _mkdir(path.substr(0, i).c_str());
#else
    mkdir(path.substr(0, i).c_str(), 0777);
#endif
  }
}

}  // namespace

// The renderer factories of the player's tests: no back end is linked; the
// table is registered before main.
namespace {

KWindow *createTestWindow(Erenderer renderer, bool bDepthBuffer, bool bStencilBuffer) {
  record("createKWindow(%d, %d, %d)", renderer, bDepthBuffer, bStencilBuffer);
  if (renderer == K_SOFT) return nullptr;
  return new PlayerTestWindow(renderer, bDepthBuffer, bStencilBuffer);
}
KGraphic *createTestGraphic(Erenderer) { return new TestGraphic(); }
KBatch *createTestBatch(Erenderer) { return new TestBatch(); }
KPixelShader *createTestPixelShader(Erenderer) { return new KPixelShaderPlaceholder(); }

const KRendererTable g_testRenderers = {createTestWindow, createTestGraphic, createTestBatch, createTestPixelShader};
const bool g_bRegistered = (KQEL::registerRenderers(&g_testRenderers), true);

}  // namespace

void (*TestGraphic::lpOnDecode)(const char *lpszPath) = nullptr;
std::atomic<int> TestGraphic::nLive{0};

// Needs pixels decoded before and frees them once copied, so each upload takes a decode of its
// own. The mask is read by the picture's index and must therefore have its size, which
// loadPictureWithMaskFromPtr checks.
bool TestGraphic::upload(bool bSplice) {
  if (!_image._lpPixels) return false;
  uploaded.assign(_image._lpPixels, _image._lpPixels + (size_t)_image._nWidth * (size_t)_image._nHeight);
  // A picture pixel 0xff102030 with the mask pixel 0x00008000 becomes 0x80102030.
  if (_maskImage._lpPixels) {
    // The alpha file lends its green byte, as the devices' uploads take it.
    for (size_t i = 0; i < uploaded.size(); i++)
      uploaded[i] = (uploaded[i] & 0x00ffffffu) | ((_maskImage._lpPixels[i] >> 8 & 0xffu) << 24);
  }
  nUploads++;
  bUploadedLarge = bSplice;
  _image.freePixels();
  _maskImage.freePixels();
  return true;
}

// K_LOAD_DECODE stops with the pixels held in _image, and a later K_LOAD_UPLOAD call takes them
// from there without reading lpData; other modes do both in one call. lpOnDecode runs on the
// calling thread just before the decode.
bool TestGraphic::loadPictureFromPtr(const char *lpszPath, const unsigned char *lpData, size_t nSize,
                                     bool bTrueColor, bool bAlpha, bool bSplice, int32_t nMode,
                                     const SplicePiece *lpPieces) {
  if (nMode == K_LOAD_UPLOAD) return upload(bSplice);
  if (lpOnDecode) lpOnDecode(lpszPath);
  if (!_image.decode(KImage::detectFormat(lpszPath), lpData, nSize)) return false;
  _fWidth = (float)_image._nWidth;
  _fHeight = (float)_image._nHeight;
  return nMode == K_LOAD_DECODE || upload(bSplice);
}

bool TestGraphic::loadPictureWithMaskFromPtr(const char *lpszPath, const unsigned char *lpData, size_t nSize,
                                             const char *lpszMaskPath, const unsigned char *lpMaskData,
                                             size_t nMaskSize, bool bTrueColor, bool bSplice, int32_t nMode,
                                             const SplicePiece *lpPieces) {
  if (nMode == K_LOAD_UPLOAD) return upload(bSplice);
  if (lpOnDecode) lpOnDecode(lpszPath);
  // Tells which file failed: false while the picture is decoded, true while the mask is decoded
  // and its size compared, false again once both are in order.
  _bMaskAtFault = false;
  bool bDecoded = _image.decode(KImage::detectFormat(lpszPath), lpData, nSize);
  if (bDecoded) {
    _bMaskAtFault = true;
    bDecoded = _maskImage.decode(KImage::detectFormat(lpszMaskPath), lpMaskData, nMaskSize) &&
               _maskImage._nWidth == _image._nWidth && _maskImage._nHeight == _image._nHeight;
  }
  if (!bDecoded) {
    _image.freePixels();
    _maskImage.freePixels();
    return false;
  }
  _bMaskAtFault = false;
  _fWidth = (float)_image._nWidth;
  _fHeight = (float)_image._nHeight;
  return nMode == K_LOAD_DECODE || upload(bSplice);
}

PlayerTestWindow::PlayerTestWindow(Erenderer eRenderer, bool bDepthBuffer, bool bStencilBuffer)
    : KWindowPlaceholder(bDepthBuffer, bStencilBuffer, "Test: "), eRenderer(eRenderer) {}

bool PlayerTestWindow::createGameWindow(int32_t nWidth, int32_t nHeight, int32_t nDepth, bool bWindowed,
                                        const char *lpszTitle, int32_t nIgnored) {
  record("createGameWindow(%d, %d, %d, %d)", nWidth, nHeight, nDepth, bWindowed);
  // Full screen needs the script's bFullScreen, and bStretched too unless the aspect ratio is
  // fixed. Past that, a renderer missing from creates succeeds.
  if (!bWindowed && (!g_windowScript.bFullScreen || (!_bFixedAspectRatio && !g_windowScript.bStretched))) return false;
  auto found = g_windowScript.creates.find(eRenderer);
  return found == g_windowScript.creates.end() || found->second;
}

bool PlayerTestWindow::toggleFullScreen(bool bFullScreen) {
  record("toggleFullScreen(%d)", bFullScreen);
  if (bFullScreen && !_bFixedAspectRatio && !g_windowScript.bStretched) return false;
  return g_windowScript.bToggles;
}

void PlayerTestWindow::setFixedAspectRatio(bool bFixed) {
  record("setFixedAspectRatio(%d)", bFixed);
  KWindow::setFixedAspectRatio(bFixed);
}

void PlayerTestWindow::minimize() { record("minimize()", 0); }

// Takes the last part of the work folder's path, "w3" for "/tmp/w3", so programs with differently
// named work folders get different names here.
std::string programDeveloperFolder() {
  const std::string &folder = workFolder();
  size_t nSlash = folder.find_last_of("/\\");
  return "TarnwellTests " + folder.substr(nSlash == std::string::npos ? 0 : nSlash + 1);
}

std::string gameFile(const std::string &relative) {
  KMiscTools::initMiscTools();
  std::string folder = KMiscTools::getGameFolder();
  // makeFolders splits at forward slashes only.
  for (char &c : folder)
    if (c == '\\') c = '/';
  return folder + "/" + relative;
}

// The shards of a program share the game folder and write the same files.
void writeGameFile(const std::string &relative, const std::string &bytes) {
  std::string path = gameFile(relative);
  makeFolders(path);
  ASSERT_TRUE(writeFileWhole(path, bytes)) << path;
}

void PlayerTest::SetUp() {
#ifndef _WIN32
  // The native build keeps the state folder under HOME: the work folder stands for it.
  setenv("HOME", workFolder().c_str(), 1);
#endif
  log = new LogCapture();
  writeGameFile("data/game/game.ini", "[config]\nstartscene=hall\n");
  // The start scene: no pictures, nothing to show.
  writeGameFile("data/scenes/hall.ini", "[scene]\n");
  writeGameFile("data/brushes/objects.ini", "[brush1]\nid=10\n");
  writeGameFile("data/game/english.txt", "HELLO hello\n");
  g_windowScript = WindowScript();
  g_windowCalls.clear();
  KSound::cleanup();
  mixer = new KSoundScriptedMixer();
  KSound::setMixer(mixer);
}

// The order counts: the player stops while its mixer and log still exist, and KSound drops the
// mixer before it is deleted. The settings file goes too, so the next test does not read it.
void PlayerTest::TearDown() {
  stop();
  forgetSettings();
  KSound::cleanup();
  KSound::setMixer(nullptr);
  delete mixer;
  mixer = nullptr;
  delete log;
  log = nullptr;
}

// Repeats the shared steps instead of calling PlayerTest::SetUp, which would write loose game
// files; here the game comes from the archive. TearDown does call the base, and takes the module
// opener back only after the player has stopped.
void SampleGameTest::SetUp() {
#ifndef _WIN32
  setenv("HOME", workFolder().c_str(), 1);
#endif
  log = new LogCapture();
  // The game folder: where the build put "data.pak".
  KMiscTools::initMiscTools();
  g_windowScript = WindowScript();
  g_windowCalls.clear();
  KSound::cleanup();
  mixer = new KSoundScriptedMixer();
  KSound::setMixer(mixer);
  CScript::setModuleOpener(luaopen_engine);
}

void SampleGameTest::TearDown() {
  PlayerTest::TearDown();
  CScript::setModuleOpener(nullptr);
}

TestPlayer *PlayerTest::makePlayer() {
  // A player before this one cleaned the resource layer up, as the game does at its end.
  KResource::createDirectArchive();
  TestPlayer *lpPlayer = new TestPlayer();
  lpPlayer->szDeveloper = developer;
  return lpPlayer;
}

// On failure the player is deleted and null returned, so TearDown finds nothing to stop.
// stateFolder is set only after a successful start, and stateFile and savedSetting depend on it.
TestPlayer *PlayerTest::start() {
  player = makePlayer();
  bool bStarted = player->initialize();
  EXPECT_TRUE(bStarted);
  if (!bStarted) {
    delete player;
    player = nullptr;
    return nullptr;
  }
  stateFolder = player->getStateFolder();
  for (char &c : stateFolder)
    if (c == '\\') c = '/';
#ifndef _WIN32
  // The engine writes the state folder with '\\', so natively it made folders
  // of other names; the player's files go to the folder the name means.
  makeFolders(stateFolder + "/");
#endif
  return player;
}

void PlayerTest::stop() {
  if (!player) return;
  player->cleanup();
  delete player;
  player = nullptr;
}

// Polls up to 60000 times with a millisecond's sleep between. False means there is no loader
// thread or it is still running after that.
bool waitForLoader(const CScene *lpScene) {
  if (!lpScene->lpLoaderThread) return false;
  for (int i = 0; i < 60000 && !lpScene->lpLoaderThread->isDone(); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return lpScene->lpLoaderThread->isDone();
}

// Builds a new state at the old one's address, so pointers to it still lead to a live state,
// filled afresh from the sprite. It leaves the hash and the list first, since both still hold the
// object being destroyed. The key is set before hashInsert, which files the state under it.
void renewSpriteStateInPlace(CSprite *lpSprite) {
  CSceneState *lpSceneState = lpSprite->lpSceneState;
  CSpriteState *lpState = lpSprite->lpState;
  lpSceneState->spriteStateHash.hashRemove(lpState);
  lpSceneState->spriteStates.remove(lpState);
  lpState->~CSpriteState();
  new (lpState) CSpriteState();
  lpState->initFromSprite(lpSprite);
  lpState->setHashKey(lpSprite->nId);
  lpSceneState->spriteStates.addToTail(lpState);
  lpSceneState->spriteStateHash.hashInsert(lpState);
}

std::string PlayerTest::stateFile(const std::string &name) { return stateFolder + "/" + name; }

#ifdef _WIN32
struct BoxAnswerer::State {
  std::atomic<bool> bStop{false};
  std::mutex lock;
  std::vector<std::string> seen;
  std::thread thread;
};

namespace {

// One look over this process's windows. A box is kept before its click is
// posted: the click lets the box's caller go on and read what was kept at
// once, before this thread may have run again.
struct BoxLook {
  std::mutex *lpLock;
  std::vector<std::string> *lpSeen;
  std::vector<HWND> answered;
};

BOOL CALLBACK answerBox(HWND hWnd, LPARAM lParam) {
  DWORD nProcess = 0;
  GetWindowThreadProcessId(hWnd, &nProcess);
  // A box is a visible window of this process with a control 1000, whose text is read below;
  // others are passed over. TRUE keeps EnumWindows going.
  if (nProcess != GetCurrentProcessId() || !IsWindowVisible(hWnd) || !GetDlgItem(hWnd, 1000)) return TRUE;
  wchar_t szCaption[1024], szText[1024];
  GetWindowTextW(hWnd, szCaption, 1024);
  GetDlgItemTextW(hWnd, 1000, szText, 1024);
  BoxLook *lpLook = (BoxLook *)lParam;
  {
    std::lock_guard<std::mutex> hold(*lpLook->lpLock);
    lpLook->lpSeen->push_back(utf8(szCaption) + ": " + utf8(szText));
  }
  lpLook->answered.push_back(hWnd);
  // Posted rather than sent, so this thread does not wait for the box to handle it; the message is
  // what a click on button 1 sends to its parent.
  PostMessageW(hWnd, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), (LPARAM)GetDlgItem(hWnd, 1));
  return TRUE;
}

}  // namespace

BoxAnswerer::BoxAnswerer() : _lpState(new State()) {
  State *lpState = _lpState;
  lpState->thread = std::thread([lpState] {
    while (!lpState->bStop) {
      BoxLook look = {&lpState->lock, &lpState->seen, {}};
      EnumWindows(answerBox, (LPARAM)&look);
      // A box answered is looked for again only once it has taken the click
      // and gone, however long a loaded machine takes: else it would be
      // counted and answered twice.
      for (HWND hBox : look.answered) {
        // After 60 seconds, or once the destructor sets bStop, the wait ends; a box still visible
        // in the next round is recorded and clicked again.
        for (ULONGLONG nStart = GetTickCount64();
             !lpState->bStop && IsWindow(hBox) && IsWindowVisible(hBox) && GetTickCount64() - nStart < 60000;)
          Sleep(10);
      }
      Sleep(20);
    }
  });
}

BoxAnswerer::~BoxAnswerer() {
  // The thread uses State until it ends, so it is joined before the delete.
  _lpState->bStop = true;
  _lpState->thread.join();
  delete _lpState;
}

std::vector<std::string> BoxAnswerer::seen() {
  std::lock_guard<std::mutex> hold(_lpState->lock);
  return _lpState->seen;
}
#else
struct BoxAnswerer::State {
  LogCapture log;
};

BoxAnswerer::BoxAnswerer() : _lpState(new State()) {}
BoxAnswerer::~BoxAnswerer() { delete _lpState; }

// From "System: alert box 'Error': No file" this makes "Error: No file", the same shape as on
// Windows. Entries without the prefix or the closing "': " are skipped.
std::vector<std::string> BoxAnswerer::seen() {
  const std::string prefix = "System: alert box '";
  std::vector<std::string> seen;
  for (const std::string &entry : _lpState->log.entries()) {
    if (entry.rfind(prefix, 0) != 0) continue;
    std::string rest = entry.substr(prefix.size());
    size_t nQuote = rest.find("': ");
    if (nQuote != std::string::npos) seen.push_back(rest.substr(0, nQuote) + ": " + rest.substr(nQuote + 3));
  }
  return seen;
}
#endif

void PlayerTest::forgetSettings() {
  // Without a started player the folder is empty and the path would be "/settings.ini", at the
  // root.
  if (!stateFolder.empty()) KMiscTools::removeFile(stateFile("settings.ini").c_str());
}

// Reads the file on disk, not the player's own values. "(none)" stands both for a missing key and
// for settings that fail to load, so a test cannot tell them apart.
std::string PlayerTest::savedSetting(const char *lpszKey) {
  KIniReader ini;
  std::string bytes = readFile(stateFile("settings.ini"));
  char szValue[CPLAYER_NAMESIZE];
  if (!ini.loadMemory(bytes.data(), (int32_t)bytes.size(), "settings.ini") ||
      !ini.getString("settings", lpszKey, szValue, sizeof(szValue)))
    return "(none)";
  return szValue;
}
