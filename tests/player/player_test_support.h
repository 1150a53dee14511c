// The player on a window without a device: renderer factories that hand out a
// window whose answers the test chooses and that records what the player asks
// of it, a player whose folders belong to the test, and the game's data
// written into the game folder by each test.
#ifndef PLAYER_TEST_SUPPORT_H
#define PLAYER_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "media/KSoundScriptedMixer.h"
#include "player/CPlayer.h"
#include "render/KPlaceholders.h"
#include "tests/support/log_capture.h"

// What the next windows answer.
struct WindowScript {
  std::map<int, bool> creates;  // renderer type -> createGameWindow's result (default true)
  bool bFullScreen = true;      // the display shows the game in full screen
  bool bStretched = true;       // ... also stretched, in a mode of the game's own size
  bool bFitsWindowed = true;    // checkWindowedMode
  bool bToggles = true;         // toggleFullScreen
  int32_t nWidth = 768;         // getWindowWidth
  int32_t nHeight = 1024;       // getWindowHeight
  double dFrameTime = 1000.0 / 60.0;  // getFrameTime, milliseconds
};
extern WindowScript g_windowScript;
// Every factory and window call, in order: "createKWindow(3, 0, 1)",
// "createGameWindow(768, 1024, 32, 1)", "toggleFullScreen(1)", "setFixedAspectRatio(0)",
// "minimize()".
extern std::vector<std::string> g_windowCalls;

class PlayerTestWindow : public KWindowPlaceholder {
public:
  PlayerTestWindow(Erenderer eRenderer, bool bDepthBuffer, bool bStencilBuffer);
  bool createGameWindow(int32_t nWidth, int32_t nHeight, int32_t nDepth, bool bWindowed, const char *lpszTitle,
                        int32_t nIgnored) override;
  bool toggleFullScreen(bool bFullScreen) override;
  void setFixedAspectRatio(bool bFixed) override;
  bool checkWindowedMode(int32_t nWidth, int32_t nHeight) override { return g_windowScript.bFitsWindowed; }
  int32_t getWindowWidth() override { return g_windowScript.nWidth; }
  int32_t getWindowHeight() override { return g_windowScript.nHeight; }
  double getFrameTime() override { return g_windowScript.dFrameTime; }
  void minimize() override;
  void displayMouse(bool bDisplay) override { nMouseDisplayed = bDisplay ? 1 : 0; }
  void setGamma(float fGamma) override { gammas.push_back(fGamma); }

  Erenderer eRenderer;
  int nMouseDisplayed = -1;  // the last displayMouse, -1 before any
  std::vector<float> gammas;  // every setGamma, in order
};

// A graphic that decodes pictures for real (on any thread) and keeps the
// pixels of each upload, alpha file applied, for the tests to read.
class TestGraphic : public KGraphicPlaceholder {
public:
  TestGraphic() { nLive++; }
  ~TestGraphic() override { nLive--; }
  bool loadPictureFromPtr(const char *lpszPath, const unsigned char *lpData, size_t nSize, bool bTrueColor,
                          bool bAlpha, bool bSplice, int32_t nMode, const SplicePiece *lpPieces) override;
  bool loadPictureWithMaskFromPtr(const char *lpszPath, const unsigned char *lpData, size_t nSize,
                                  const char *lpszMaskPath, const unsigned char *lpMaskData, size_t nMaskSize,
                                  bool bTrueColor, bool bSplice, int32_t nMode, const SplicePiece *lpPieces) override;

  std::vector<uint32_t> uploaded;  // the pixels of the last upload
  int nUploads = 0;
  bool bUploadedLarge = false;     // the last upload asked for pieces
  // Called on the decoding thread with each picture's path before it is decoded.
  static void (*lpOnDecode)(const char *lpszPath);
  static std::atomic<int> nLive;

private:
  bool upload(bool bSplice);
};

// The player with a developer folder of the tests' own, so no test touches
// the game's real state folder. A file the game cannot do without, or a
// scene it has no room for ("out of memory: <scene>"), is recorded instead
// of ending the process, unless bAbortForReal.
class TestPlayer : public CPlayer {
public:
  const char *getSafeDeveloperName() override { return szDeveloper.c_str(); }
  void abortOnFile(const char *lpszPath) override {
    if (bAbortForReal) CPlayer::abortOnFile(lpszPath);
    aborted.push_back(lpszPath);
  }
  void abortOnRoom(const char *lpszScene) override {
    if (bAbortForReal) CPlayer::abortOnRoom(lpszScene);
    aborted.push_back(std::string("out of memory: ") + lpszScene);
  }
  void renderFrame() override {
    nFrames++;
    CPlayer::renderFrame();
  }
  std::string szDeveloper = "TarnwellTests";
  int nFrames = 0;
  bool bAbortForReal = false;
  std::vector<std::string> aborted;
};

// Answers the alert boxes this process shows while it lives (their first
// button) and keeps "caption: text" of each, before answering it: once the
// call that showed a box has returned, seen() holds the box. The native
// build has no boxes: there they are read from the log lines that stand for
// them.
class BoxAnswerer {
public:
  BoxAnswerer();
  ~BoxAnswerer();
  std::vector<std::string> seen();

private:
  struct State;
  State *_lpState;
};

// "TarnwellTests <program>": test programs run side by side and, under Wine,
// share one user profile, so each keeps its state in a folder of its own.
std::string programDeveloperFolder();
// A file of the game folder (where the player finds "data/..." and "sfx_wav/...").
std::string gameFile(const std::string &relative);
// Writes a file of the game folder, making its folders.
void writeGameFile(const std::string &relative, const std::string &bytes);

// Waits, a minute at most, for the end of the scene's loader thread; false
// when it has none or it runs on.
bool waitForLoader(const CScene *lpScene);

// Gives the sprite a new state made where its old one stood, as the heap may
// place a state made after one freed: the old one is gone, its address stays.
void renewSpriteStateInPlace(CSprite *lpSprite);

// Each test: a state folder of its own, the game's configuration and string
// table, a scripted sound device, and a recording window.
class PlayerTest : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A new player, not started.
  TestPlayer *makePlayer();
  // Starts the player as the entry does; fails the test when start-up fails.
  TestPlayer *start();
  // Takes it down as the entry does.
  void stop();
  // A file in the state folder of the last player started.
  std::string stateFile(const std::string &name);
  // Removes the settings file, so that the next start has the defaults.
  void forgetSettings();
  // A value of the settings file as the game saved it, or "(none)".
  std::string savedSetting(const char *lpszKey);

  TestPlayer *player = nullptr;
  std::string developer = programDeveloperFolder();  // the developer folder of the next start
  std::string stateFolder;  // with '/' separators
  KSoundScriptedMixer *mixer = nullptr;
  LogCapture *log = nullptr;  // opened first, so the player's log is the test's
};

// The player on the sample game as the build makes it ("data.pak" in the
// program's game folder): nothing of the game's data is written, unlike the
// other player tests, and the scripts reach the engine as the game's do.
class SampleGameTest : public PlayerTest {
protected:
  void SetUp() override;
  void TearDown() override;
};

#endif
