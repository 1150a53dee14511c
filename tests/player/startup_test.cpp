// Opening the window from the settings, and the game configuration with the
// editor's override file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bindings/KBindingModule.h"
#include "core/KIniReader.h"
#include "core/KMiscTools.h"
#include "lauxlib.h"
#include "lua.h"
#include "player/CPlayer.h"
#include "player/CScript.h"
#include "player/sprites/CEmitter.h"
#include "resource/KResource.h"
#include "tests/player/player_test_support.h"
#include "tests/support/test_files.h"

namespace {

using Startup = PlayerTest;

// What the log says of the alert box: that the player asked for it, and why
// it could not show or was hidden.
std::string alertBoxEntries(const LogCapture &capture) {
  std::string text;
  for (const std::string &entry : capture.entries())
    if (entry.find("alert box") != std::string::npos || entry.find("with any renderer") != std::string::npos)
      text += entry + "\n";
  return text.empty() ? "nothing logged of the alert box" : "the log of the alert box:\n" + text;
}

TEST_F(Startup, TheRendererFollowsTheSettingByExactCase) {
  // The map creates names the renderers whose window must fail to open; one that is absent from it
  // opens. The renderer in eChosen is the last one tried, so it is checked for a failed start too.
  struct Case {
    const char *lpszSettings;
    std::map<int, bool> creates;
    bool bStarts;
    std::vector<std::string> calls;
    Erenderer eChosen;
    bool bFixedD3D11 = false;  // the seam of the Direct3D 11 test program
  };
  // The first argument of createKWindow is the renderer: 3 is Direct3D 9, 0 Direct3D 8, 1 OpenGL
  // and 4 Direct3D 11. "DX9" in capitals does not match "dx9" and opens OpenGL. The last argument
  // is 1 unless stencilbuffer=0, except that a fall-back to Direct3D 8 asks with 0, while
  // renderer=dx8 itself asks with 1. A failed renderer still logs its createGameWindow before the
  // next one is tried.
  const Case cases[] = {
      {"renderer=dx9", {}, true, {"createKWindow(3, 0, 1)", "createGameWindow(768, 1024, 32, 1)"}, K_DIRECTX9},
      {"renderer=dx8\nstencilbuffer=0", {}, true, {"createKWindow(0, 0, 0)", "createGameWindow(768, 1024, 32, 1)"},
       K_DIRECTX},
      {"renderer=DX9", {}, true, {"createKWindow(1, 0, 1)", "createGameWindow(768, 1024, 32, 1)"}, K_OPENGL},
      {"renderer=dx9",
       {{K_DIRECTX9, false}},
       true,
       {"createKWindow(3, 0, 1)", "createGameWindow(768, 1024, 32, 1)", "createKWindow(0, 0, 0)",
        "createGameWindow(768, 1024, 32, 1)"},
       K_DIRECTX},
      // Another renderer that cannot open falls back to Direct3D 9, then 8,
      // for this run: the setting stays.
      {"renderer=DX9",
       {{K_OPENGL, false}},
       true,
       {"createKWindow(1, 0, 1)", "createGameWindow(768, 1024, 32, 1)", "createKWindow(3, 0, 1)",
        "createGameWindow(768, 1024, 32, 1)"},
       K_DIRECTX9},
      {"renderer=opengl",
       {{K_OPENGL, false}, {K_DIRECTX9, false}},
       true,
       {"createKWindow(1, 0, 1)", "createGameWindow(768, 1024, 32, 1)", "createKWindow(3, 0, 1)",
        "createGameWindow(768, 1024, 32, 1)", "createKWindow(0, 0, 0)", "createGameWindow(768, 1024, 32, 1)"},
       K_DIRECTX},
      {"renderer=dx8",
       {{K_DIRECTX, false}},
       true,
       {"createKWindow(0, 0, 1)", "createGameWindow(768, 1024, 32, 1)", "createKWindow(3, 0, 1)",
        "createGameWindow(768, 1024, 32, 1)"},
       K_DIRECTX9},
      {"renderer=DX9",
       {{K_OPENGL, false}, {K_DIRECTX9, false}, {K_DIRECTX, false}},
       false,
       {"createKWindow(1, 0, 1)", "createGameWindow(768, 1024, 32, 1)", "createKWindow(3, 0, 1)",
        "createGameWindow(768, 1024, 32, 1)", "createKWindow(0, 0, 0)", "createGameWindow(768, 1024, 32, 1)"},
       K_DIRECTX},
      {"renderer=dx9",
       {{K_DIRECTX9, false}, {K_DIRECTX, false}},
       false,
       {"createKWindow(3, 0, 1)", "createGameWindow(768, 1024, 32, 1)", "createKWindow(0, 0, 0)",
        "createGameWindow(768, 1024, 32, 1)"},
       K_DIRECTX},
      {"renderer=dx9", {}, true, {"createKWindow(4, 0, 1)", "createGameWindow(768, 1024, 32, 1)"}, K_DIRECTX11, true},
      {"renderer=dx9\nstencilbuffer=0", {{K_DIRECTX11, false}}, false,
       {"createKWindow(4, 0, 0)", "createGameWindow(768, 1024, 32, 1)"}, K_DIRECTX11, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.lpszSettings) + (c.bFixedD3D11 ? ", fixed on Direct3D 11" : ""));
    // Stopping saves the settings, so a whole start and stop comes before the case's file is
    // written; otherwise that save would replace it.
    ASSERT_TRUE(start());
    stop();
    ASSERT_TRUE(writeFile(stateFile("settings.ini"), std::string("[settings]\n") + c.lpszSettings + "\n"));
    g_windowScript.creates = c.creates;
    g_windowCalls.clear();
    // The player is made and initialised by hand, because some cases expect initialize to return
    // false and one setting has to be made between the two steps.
    TestPlayer *lpPlayer = makePlayer();
    BoxAnswerer boxes;
    LogCapture capture;
    if (c.bFixedD3D11) CPlayer::fixRenderer(K_DIRECTX11);
    EXPECT_EQ(lpPlayer->initialize(), c.bStarts);
    // The fixed renderer is set through static functions and not on this player, so it would carry
    // over to the next case if it were not cleared here.
    CPlayer::clearFixedRenderer();
    std::vector<std::string> expectedBoxes;
    // A failed start shows one box, however many renderers were tried before it gave up.
    if (!c.bStarts) expectedBoxes.push_back("Orvane: Couldn't create game window");
    EXPECT_EQ(boxes.seen(), expectedBoxes) << alertBoxEntries(capture);
    // Only the calls that create something are compared; whatever else the window logged on the
    // way does not matter here.
    std::vector<std::string> calls;
    for (const std::string &call : g_windowCalls)
      if (call.rfind("create", 0) == 0) calls.push_back(call);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(lpPlayer->_eRenderer, c.eChosen);
    std::string settings = c.lpszSettings;
    // Takes the value after the 9 characters of "renderer=" up to the end of its line:
    // "renderer=dx8\nstencilbuffer=0" gives "dx8". Without a line break find returns npos and the
    // whole rest is kept.
    std::string asked = settings.substr(settings.find("renderer=") + 9);
    asked = asked.substr(0, asked.find('\n'));
    EXPECT_EQ(lpPlayer->readSetting("renderer"), asked) << "the renderer that opened holds for this run alone";
    // A started player is handed to the fixture, whose stop ends it and saves the settings. One
    // that failed to start is never handed over, so it is deleted here.
    if (c.bStarts) {
      player = lpPlayer;
      stop();
      EXPECT_EQ(savedSetting("renderer"), asked) << "saved as the player wrote it";
    } else {
      EXPECT_EQ(lpPlayer->getKWindow(), nullptr);
      delete lpPlayer;
    }
    // The next case begins with a plain start, which must not meet the refusals of this one.
    g_windowScript.creates.clear();
  }
}

// Each form the display cannot show gives way to the next simpler one
// (stretched full screen, full screen with the aspect ratio kept, a window),
// each renderer tried in it. What opened holds for this run alone: the
// settings keep what the player wrote, so the next start tries the same way.
TEST_F(Startup, AWindowTheDisplayCannotShowFallsBackToASimplerForm) {
  // nFallbacks counts the failed attempts, so it is one less than the number of createKWindow
  // calls: the first case makes three and falls back twice.
  struct Case {
    const char *lpszName;
    const char *lpszSettings;
    WindowScript script;
    std::vector<std::string> calls;  // the factory, aspect and window calls
    const char *lpszFullScreen, *lpszStretch, *lpszRenderer;  // the settings, kept and saved
    int nFallbacks;
  };
  const std::string stretched = "setFixedAspectRatio(0)", kept = "setFixedAspectRatio(1)";
  // The last argument of createGameWindow is 1 for a window and 0 for full screen. The aspect call
  // before it tells the two full-screen forms apart.
  const std::string full = "createGameWindow(768, 1024, 32, 0)", window = "createGameWindow(768, 1024, 32, 1)";
  const std::string d3d9 = "createKWindow(3, 0, 1)", d3d8 = "createKWindow(0, 0, 0)", gl = "createKWindow(1, 0, 1)";
  // noFullScreen leaves bStretched alone, yet the stretched form fails with it as well, since that
  // form is also full screen; the fourth case relies on this.
  WindowScript noStretch, small, noFullScreen, glNoStretch;
  noStretch.bStretched = false;
  small.bStretched = false;
  small.bFitsWindowed = false;
  noFullScreen.bFullScreen = false;
  glNoStretch.bStretched = false;
  glNoStretch.creates = {{K_OPENGL, false}};
  // The Direct3D renderers are both tried in one form before the next simpler form begins, and
  // each new form starts with Direct3D 9 again. OpenGL differs: the last case takes it through all
  // three forms first, and only then does Direct3D 9 start over from the stretched one. That makes
  // six attempts and five fall-backs.
  const Case cases[] = {
      {"stretched full screen without the mode", "fullscreen=1\nstretch=1", noStretch,
       {d3d9, stretched, full, d3d8, stretched, full, d3d9, kept, full}, "1", "1", "dx9", 2},
      // The desktop's own rule (full screen for a window it cannot hold) is
      // a setting, saved as such.
      {"stretch on a desktop smaller than the window", "stretch=1", small,
       {d3d9, stretched, full, d3d8, stretched, full, d3d9, kept, full}, "1", "1", "dx9", 2},
      {"no full screen at all", "fullscreen=1", noFullScreen,
       {d3d9, kept, full, d3d8, kept, full, d3d9, kept, window}, "1", "0", "dx9", 2},
      {"stretched and no full screen at all", "fullscreen=1\nstretch=1", noFullScreen,
       {d3d9, stretched, full, d3d8, stretched, full, d3d9, kept, full, d3d8, kept, full, d3d9, kept, window}, "1",
       "1", "dx9", 4},
      {"another renderer that cannot open, stretched", "renderer=opengl\nfullscreen=1\nstretch=1", glNoStretch,
       {gl, stretched, full, gl, kept, full, gl, kept, window, d3d9, stretched, full, d3d8, stretched, full, d3d9,
        kept, full},
       "1", "1", "opengl", 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    ASSERT_TRUE(start());
    stop();
    ASSERT_TRUE(writeFile(stateFile("settings.ini"), std::string("[settings]\n") + c.lpszSettings + "\n"));
    // The settings file is not written again for the second pass, which reads what the first
    // pass's stop saved. Had the fall-back leaked into the settings, the second start would begin
    // with the simpler form and its calls would differ.
    for (bool bAgain : {false, true}) {
      SCOPED_TRACE(bAgain ? "the next start" : "the first start");
      // Set only now, so that it replaces any script still in place from an earlier case.
      g_windowScript = c.script;
      g_windowCalls.clear();
      LogCapture capture;
      ASSERT_TRUE(start());
      std::vector<std::string> calls;
      for (const std::string &call : g_windowCalls)
        if (call.rfind("create", 0) == 0 || call.rfind("setFixedAspectRatio", 0) == 0) calls.push_back(call);
      EXPECT_EQ(calls, c.calls);
      EXPECT_EQ(capture.count("Game: couldn't create the game window"), c.nFallbacks) << capture.text();
      EXPECT_STREQ(player->readSetting("fullscreen"), c.lpszFullScreen);
      EXPECT_STREQ(player->readSetting("stretch"), c.lpszStretch);
      EXPECT_STREQ(player->readSetting("renderer"), c.lpszRenderer);
      stop();
      EXPECT_EQ(savedSetting("fullscreen"), c.lpszFullScreen);
      EXPECT_EQ(savedSetting("stretch"), c.lpszStretch);
      EXPECT_EQ(savedSetting("renderer"), c.lpszRenderer);
    }
  }
}

// After a fall-back the window shows a simpler form than the settings ask:
// writing a setting acts on the form it shows, and stores what the player
// chose.
TEST_F(Startup, SettingsWrittenAfterAFallBackActOnTheFormShown) {
  struct Case {
    const char *lpszName;
    const char *lpszSettings;
    WindowScript script;
    const char *lpszKey, *lpszValue;
    std::vector<std::string> calls;  // the window calls of the write
    const char *lpszFullScreen, *lpszStretch;  // the settings afterwards, saved
  };
  WindowScript noStretch, noFullScreen;
  noStretch.bStretched = false;
  noFullScreen.bFullScreen = false;
  // In the first case the fall-back has left a window, where stretching changes nothing, so no
  // call is expected. In the last one the picture already has its kept ratio, but the write still
  // sets it and leaves and re-enters full screen.
  const Case cases[] = {
      {"in a window, stretch is only stored", "fullscreen=1", noFullScreen, "stretch", "1", {}, "1", "1"},
      {"back to a window from the window shown", "fullscreen=1", noFullScreen, "fullscreen", "0",
       {"toggleFullScreen(0)"}, "0", "0"},
      {"the kept ratio shown, stretching off switches to it", "fullscreen=1\nstretch=1", noStretch, "stretch", "0",
       {"setFixedAspectRatio(1)", "toggleFullScreen(0)", "toggleFullScreen(1)"}, "1", "0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    ASSERT_TRUE(start());
    stop();
    ASSERT_TRUE(writeFile(stateFile("settings.ini"), std::string("[settings]\n") + c.lpszSettings + "\n"));
    g_windowScript = c.script;
    ASSERT_TRUE(start());
    // Drops the calls of the start and its fall-backs, so that the list compared below holds those
    // of writeSetting alone.
    g_windowCalls.clear();
    player->writeSetting(c.lpszKey, c.lpszValue);
    EXPECT_EQ(g_windowCalls, c.calls);
    EXPECT_STREQ(player->readSetting("fullscreen"), c.lpszFullScreen);
    EXPECT_STREQ(player->readSetting("stretch"), c.lpszStretch);
    stop();
    EXPECT_EQ(savedSetting("fullscreen"), c.lpszFullScreen);
    EXPECT_EQ(savedSetting("stretch"), c.lpszStretch);
    // Back to a display that can show everything, for the plain start that opens the next case.
    g_windowScript = WindowScript();
  }
}

TEST_F(Startup, ADesktopTooSmallForTheWindowGoesFullScreenAndSavesIt) {
  // No fullscreen setting is written here, so the "1" read below comes from the desktop rule.
  // Unlike a fall-back, that rule changes the setting itself, and the change is saved.
  g_windowScript.bFitsWindowed = false;
  ASSERT_TRUE(start());
  EXPECT_STREQ(player->readSetting("fullscreen"), "1");
  EXPECT_NE(std::find(g_windowCalls.begin(), g_windowCalls.end(), "createGameWindow(768, 1024, 32, 0)"),
            g_windowCalls.end());
  stop();
  // The saved file is parsed afresh, so the check sees the bytes on disk and not a value still
  // held by the player.
  KIniReader ini;
  std::string bytes = readFile(stateFile("settings.ini"));
  ASSERT_TRUE(ini.loadMemory(bytes.data(), (int32_t)bytes.size(), "settings.ini"));
  char szValue[100];
  ASSERT_TRUE(ini.getString("settings", "fullscreen", szValue, sizeof(szValue)));
  EXPECT_STREQ(szValue, "1");
}

TEST_F(Startup, TheConfigurationNamesTheFirstScenes) {
  // The overlay count is the length of the unbroken run from overlay1 on: overlay1 and overlay3
  // without overlay2 give 1. Layer 0 holds the start scene, and the overlays follow it from layer
  // 1.
  struct Case {
    const char *lpszName;
    std::string ini;
    std::string start;
    int32_t nOverlays;
    std::vector<std::string> layers;  // 0 to 2
    const char *lpszJumpTo2;
  };
  const Case cases[] = {
      {"overlays stop at the first missing one", "[config]\nstartscene=hall\noverlay1=hud\noverlay3=menu\n", "hall", 1,
       {"hall", "hud", ""}, ""},
      {"no start scene", "[config]\nlanguage=english\n[debug]\njumpto2=cellar\n", "test_scene", 0,
       {"test_scene", "", ""}, "cellar"},
      {"two overlays in layers 1 and 2", "[config]\nstartscene=a\noverlay1=b\noverlay2=c\n", "a", 2, {"a", "b", "c"},
       ""},
      {"an empty overlay ends the list", "[config]\nstartscene=a\noverlay1=\noverlay2=c\n", "a", 0, {"a", "", ""}, ""},
      {"names are cut to 99 characters", "[config]\nstartscene=" + std::string(120, 's') + "\n",
       std::string(99, 's'), 0, {std::string(99, 's'), "", ""}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    // Written before each start, since that is when the configuration is read.
    writeGameFile("data/game/game.ini", c.ini);
    ASSERT_TRUE(start());
    EXPECT_EQ(player->config().startScene(), c.start);
    EXPECT_EQ(player->config().overlayCount(), c.nOverlays);
    for (int i = 0; i < 3; i++) EXPECT_EQ(std::string(player->persistentState().layerScene(i)), c.layers[i]) << "layer " << i;
    // jumpTo counts from 0, so index 1 is the key jumpto2; a missing key reads as an empty string.
    EXPECT_STREQ(player->config().jumpTo(1), c.lpszJumpTo2);
    EXPECT_STREQ(player->_szLanguage, "english");
    stop();
  }
}

TEST_F(Startup, AMissingStringTableFallsBackToEnglish) {
  // No table exists for this language, so the start has to succeed without it, log the replacement
  // once and still find the text of HELLO.
  writeGameFile("data/game/game.ini", "[config]\nlanguage=klingon\n");
  ASSERT_TRUE(start());
  EXPECT_EQ(log->count("Game: string table for 'klingon' not found, using english"), 1);
  EXPECT_STREQ(player->getString("HELLO"), "hello");
}

// The editor's file lies in "MudoEdit" beside the game's state folder.
std::string overridePath(const std::string &stateFolder) {
  // Replaces the last part of the path: "x/state" gives "x/MudoEdit/override.ini". The folder must
  // not end in a slash, or only the slash would be cut off and the result would lie inside the
  // state folder.
  return stateFolder.substr(0, stateFolder.rfind('/')) + "/MudoEdit/override.ini";
}

TEST_F(Startup, TheOverrideFileIsReadOnceAndDeleted) {
  // bReload and bDeleted go together: a file that is read asks for a reload and is deleted, even
  // when it names no start scene. One whose time was seen before is left alone.
  struct Case {
    const char *lpszName;
    std::string text;
    bool bSeenBefore;
    const char *lpszStart;
    bool bReload, bDeleted;
  };
  const Case cases[] = {
      {"a start scene", "[config]\nstartscene=kitchen\n", false, "kitchen", true, true},
      {"no start scene keeps the scene", "[config]\nother=1\n", false, "hall", true, true},
      {"a time seen before is not read again", "[config]\nstartscene=kitchen\n", true, "hall", false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    ASSERT_TRUE(start());
    std::string path = overridePath(stateFolder);
    KMiscTools::createDirectory(path.substr(0, path.rfind('/')).c_str());
    ASSERT_TRUE(writeFile(path, c.text));
    // The file's time is fetched before the check, because the check may delete the file.
    KResourceFileInfo info;
    ASSERT_TRUE(KResource::getFileInfo(path.c_str(), &info));
    // With the file's own time stored, the check takes the file as already read; 0 differs from it
    // and makes the file count as new. Either way the stored time equals the file's afterwards.
    player->config().setOverrideTime(c.bSeenBefore ? info.nModTime : 0);
    player->checkOverrideFile();
    EXPECT_STREQ(player->config().startScene(), c.lpszStart);
    EXPECT_EQ(player->_bReloadRequested, c.bReload);
    EXPECT_EQ(!KMiscTools::fileExists(path.c_str()), c.bDeleted);
    EXPECT_EQ(player->config().overrideTime(), info.nModTime);
    // Needed for the case that keeps its file; in the others it is already gone.
    KMiscTools::removeFile(path.c_str());
    stop();
  }
}

TEST_F(Startup, TheOverrideIsDeletedUnderANonAsciiFolder) {
  // Holds a two-byte and a three-byte UTF-8 character. It must be set before start, since the
  // state folder's path is built with it, as the check below confirms.
  developer = "Tarnw\xC3\xA9ll \xE6\x97\xA5";
  ASSERT_TRUE(start());
  EXPECT_NE(stateFolder.find(developer), std::string::npos);
  std::string path = overridePath(stateFolder);
  KMiscTools::createDirectory(path.substr(0, path.rfind('/')).c_str());
  FILE *f = KQEL::openFile(path.c_str(), "wb");  // the path is UTF-8 on every system
  ASSERT_NE(f, nullptr);
  fputs("[config]\nstartscene=cellar\n", f);
  fclose(f);
  ASSERT_TRUE(KMiscTools::fileExists(path.c_str()));
  player->checkOverrideFile();
  EXPECT_STREQ(player->config().startScene(), "cellar");
  EXPECT_FALSE(KMiscTools::fileExists(path.c_str()));
}

TEST_F(Startup, AnOverrideAtStartChangesTheSceneOnly) {
  // This first run provides the state folder from which the override's path is made. The file then
  // lies there before the second start, which reads it while starting.
  ASSERT_TRUE(start());
  stop();
  std::string path = overridePath(stateFolder);
  KMiscTools::createDirectory(path.substr(0, path.rfind('/')).c_str());
  ASSERT_TRUE(writeFile(path, "[config]\nstartscene=kitchen\n"));
  ASSERT_TRUE(start());
  EXPECT_STREQ(player->persistentState().layerScene(0), "kitchen");
  // The scene named by the file is already in layer 0 when the start ends, so there is nothing to
  // reload.
  EXPECT_FALSE(player->_bReloadRequested);
  EXPECT_FALSE(KMiscTools::fileExists(path.c_str()));
}

TEST_F(Startup, TheFirstFrameRunsEvenWhenTheWindowQuitsAtOnce) {
  ASSERT_TRUE(start());
  // Quit is set before run is entered, so the count of 1 shows that a whole frame, with the game's
  // loading, comes before the flag ends the loop.
  player->getKWindow()->setQuit(true);
  player->run();
  EXPECT_EQ(player->nFrames, 1);
  EXPECT_TRUE(player->_bGameLoaded);
  EXPECT_NE(player->_lpGlobalScript, nullptr);
  EXPECT_GT(player->_lpGlobalScript->_nBlobSize, 0u);  // the snapshot of "_Global"
}

TEST_F(Startup, TouchModeChangesOnlyWhenItDiffers) {
  ASSERT_TRUE(start());
  player->pointer().noteUnderPointer(nullptr, 0);  // the first scene's entry set it; the first tick takes it
  // The mode is already false, so this call must leave the flag clear. The two calls after it are
  // real changes, and the flag they set is still there once the mode is back to false.
  player->setTouchMode(false);
  EXPECT_FALSE(player->pointer().flagsDirty());
  player->setTouchMode(true);
  EXPECT_TRUE(player->isTouchMode());
  player->setTouchMode(false);
  EXPECT_TRUE(player->pointer().flagsDirty());
  EXPECT_FALSE(player->isTouchMode());
}

TEST_F(Startup, TheRegistryHoldsTheGameScreen) {
  ASSERT_TRUE(start());
  EXPECT_EQ(player->_displayHandlers.getCount(), 1);
  EXPECT_NE(player->findDisplayHandler("DISPLAY_GAMESCREEN"), nullptr);
  EXPECT_EQ(player->findDisplayHandler("display_other"), nullptr);
}

TEST_F(Startup, StartUpCapsTheLiveParticleBurstsAt500) {
  // Starting from 0 shows that the 500 read below was set by the start and not left by an earlier
  // test.
  CEmitter::setCap(0);
  ASSERT_TRUE(start());
  EXPECT_EQ(CEmitter::getCap(), 500);
  std::vector<CEmitter *> bursts;
  CEmitterSettings settings = {};
  // One burst more than the cap: making the 501st retires the oldest, bursts[0], and the live
  // count stays at 500.
  for (int i = 0; i < 501; i++)
    bursts.push_back(new CEmitter(1, nullptr, 0, 0, 1, 1, K_ALPHAOP_SRCALPHA, K_ALPHAOP_ONE, settings, 0, 0));
  EXPECT_TRUE(bursts[0]->_bRetired);
  EXPECT_EQ(CEmitter::getLiveCount(), 500);
  // A retired burst is no longer counted but still exists, so all 501 are deleted here. The count
  // must end at 0, which also shows that deleting the retired one does not lower it a second time.
  for (CEmitter *lpBurst : bursts) delete lpBurst;
  EXPECT_EQ(CEmitter::getLiveCount(), 0);
  // The cap is static and would otherwise stay in force for the tests that follow.
  CEmitter::setCap(0);
}

}  // namespace

namespace {

int openTestModule(lua_State *L) {
  // Keeps the name the opener was called with in a global, where the test can read it after the
  // script has been made.
  lua_pushstring(L, lua_tostring(L, 1));  // the module's name
  lua_setglobal(L, "opened_module");
  return 0;
}

// luaL_error does not return; the return statement only satisfies the function's type.
int failToOpen(lua_State *L) { return luaL_error(L, "no module today"); }

TEST(CScriptModule, EveryScriptOpensTheModuleHandedIn) {
  LogCapture log;
  // The opener is called while a script is being made, so each one is set before the CScript it is
  // meant for.
  CScript::setModuleOpener(openTestModule);
  CScript *lpScript = new CScript();
  EXPECT_STREQ(lpScript->getStringValue("opened_module"), "engine");
  delete lpScript;

  CScript::setModuleOpener(failToOpen);
  lpScript = new CScript();
  // A failing opener costs the script its module and one line in the log, but the script still
  // runs plain Lua.
  EXPECT_TRUE(lpScript->execute("x = 1"));
  EXPECT_EQ(log.count("Lua ERROR: engine: no module today"), 1);
  delete lpScript;

  CScript::setModuleOpener(nullptr);
  lpScript = new CScript();
  // Without an opener the global was never set, so the default given here comes back.
  EXPECT_STREQ(lpScript->getStringValue("opened_module", "none"), "none");
  delete lpScript;
}

// The opener the program entry hands in: the game's scripts see the module.
TEST(CScriptModule, TheEngineModuleIsThereInEveryGameScript) {
  LogCapture log;
  CScript::setModuleOpener(luaopen_engine);
  // Two scripts in turn, so that the module is seen to open again in a second Lua state and not
  // just in the first.
  for (int i = 0; i < 2; i++) {
    CScript *lpScript = new CScript();
    // Lua's "and 1 or 0" turns the truth value into a number that getIntValue can read.
    EXPECT_TRUE(lpScript->execute("has_engine = (type(engine) == 'table' and type(swig_type) == 'function') and 1 or 0"));
    EXPECT_EQ(lpScript->getIntValue("has_engine"), 1);
    delete lpScript;
  }
  // The opener is shared by all scripts, so it is taken out again for the tests that follow.
  CScript::setModuleOpener(nullptr);
  EXPECT_EQ(log.count("Lua ERROR"), 0);
}

}  // namespace
