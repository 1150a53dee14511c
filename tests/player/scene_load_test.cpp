// Scenes loaded on real loader threads: pictures made by ImageMagick (and an
// archive holding the same ones), a DejaVu font page, a Theora clip and Lua
// scripts; requests, the queue, cancelling and files that cannot be read.
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <utility>

#include "core/KMiscTools.h"
#include "core/KSysThread.h"
#include "media/KVideo.h"
#include "player/CScene.h"
#include "player/CSceneBudget.h"
#include "player/CSceneState.h"
#include "player/CScript.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "resource/KResource.h"
#include "text/KText.h"
#include "tests/player/player_test_support.h"
#include "tests/resource/memory_archive.h"
#include "tests/support/test_files.h"

namespace {

// Waits in real time, at most five seconds, for the condition.
template <class Condition> bool waitFor(Condition condition) {
  for (int i = 0; i < 5000; i++) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

class SceneLoadTest : public PlayerTest {
protected:
  void SetUp() override {
    PlayerTest::SetUp();
    lpPlayer = makePlayer();
    // The folders loadGame names, without a window.
    lpPlayer->getGraphics()->setBaseFolder(KMiscTools::makeFilePath("data/graphics"));
    lpPlayer->getVideos()->setBaseFolder(KMiscTools::makeFilePath("data/videos"));
    KLuaScript::setPrefix(KMiscTools::makeFilePath("data/scripts"));
  }
  void TearDown() override {
    // As the game's unloading does: no loader may run into a player whose
    // destruction has begun.
    lpPlayer->cancelLoads();
    delete lpPlayer;
    TestGraphic::lpOnDecode = nullptr;
    EXPECT_EQ(TestGraphic::nLive.load(), 0) << "a picture outlived its scenes";
    PlayerTest::TearDown();
  }

  // A scene file whose brushes lie in "<name>_brushes".
  void writeScene(const std::string &path, const std::string &sections, const std::string &brushes) {
    std::string name = path.substr(path.rfind('/') + 1);
    writeGameFile("data/scenes/" + path + ".ini", "[scene]\nbrushes=" + name + "_brushes\n" + sections);
    writeGameFile("data/brushes/" + name + "_brushes.ini", brushes);
  }
  CScene *load(const char *lpszName) {
    CScene *lpScene = lpPlayer->requestScene(lpszName);
    lpPlayer->finishSceneLoad(lpScene);
    return lpScene;
  }
  static TestGraphic *graphic(KGraphic *lpGraphic) { return static_cast<TestGraphic *>(lpGraphic); }

  TestPlayer *lpPlayer = nullptr;
};

const char kLobbySprites[] =
    "script1=lobby.lua\nscript2=nowhere.lua\n"
    "[sprite1]\nbrush=1\nid=1\natlas1index=0\n"
    "[sprite2]\nbrush=2\nid=2\natlas1index=1\natlas2index=2\nscript1=lamp.lua\n"
    "[sprite3]\nbrush=5\nid=3\n"
    "[sprite4]\nbrush=6\nid=4\nkey1time=250\n";
const char kLobbyBrushes[] =
    "[brush1]\nid=1\n"
    "[brush2]\nid=2\nframes=2\nscript1=door.lua\n"
    "[brush3]\nid=5\nfontheight=26\n"
    "[brush4]\nid=6\nvideo=1\nloopvideo=0\n";

TEST_F(SceneLoadTest, AFinishedSceneHasItsPicturesFontsVideosAndScripts) {
  writeScene("lobby", kLobbySprites, kLobbyBrushes);
  writeGameFile("data/scripts/lobby.lua", "_SavedState = { visits = 3 }\n");
  writeGameFile("data/scripts/door.lua", "opened = false\n");
  writeGameFile("data/scripts/lamp.lua", "lit = true\n");

  CScene *lpScene = lpPlayer->requestScene("lobby");
  ASSERT_NE(lpScene, nullptr);
  EXPECT_NE(lpScene->lpLoaderThread, nullptr);
  EXPECT_EQ(lpPlayer->scenes().runningLoads(), 1);
  EXPECT_EQ(lpPlayer->findScene("LOBBY"), lpScene);  // found while it loads
  lpPlayer->finishSceneLoad(lpScene);
  EXPECT_TRUE(lpPlayer->aborted.empty());
  ASSERT_EQ(lpScene->nLoadState.load(), CSCENE_FINISHED);
  EXPECT_EQ(lpScene->lpLoaderThread, nullptr);
  EXPECT_EQ(lpPlayer->scenes().runningLoads(), 0);

  // Pictures: decoded on the loader, uploaded here, once each.
  TestGraphic *lpBackground = graphic(lpScene->lpBackground);
  ASSERT_NE(lpBackground, nullptr);
  EXPECT_EQ(lpBackground->nUploads, 1);
  EXPECT_EQ(lpBackground->uploaded.size(), 64u * 48u);
  EXPECT_FALSE(lpBackground->bUploadedLarge);
  ASSERT_EQ(lpScene->nAtlases, 2);
  TestGraphic *lpBmp = graphic(lpScene->lpAtlases[0]), *lpJpeg = graphic(lpScene->lpAtlases[1]);
  ASSERT_NE(lpBmp, nullptr);
  ASSERT_NE(lpJpeg, nullptr);
  EXPECT_EQ(lpBmp->uploaded.size(), 32u * 32u);
  // The JPEG atlas takes its alpha from the JEM file: opaque on the left half only.
  ASSERT_EQ(lpJpeg->uploaded.size(), 32u * 16u);
  EXPECT_EQ(lpJpeg->uploaded[0] >> 24, 255u);
  EXPECT_EQ(lpJpeg->uploaded[31] >> 24, 0u);

  // The font brush has its DejaVu page, the video brush its clip, paused.
  CBrush *lpFont = &lpScene->lpBrushes[2], *lpVideo = &lpScene->lpBrushes[3];
  ASSERT_NE(lpFont->lpText, nullptr);
  EXPECT_EQ(lpFont->lpText->getHeight(), 26);
  EXPECT_TRUE(lpFont->lpText->hasCharacter('B'));
  ASSERT_NE(lpVideo->lpVideo, nullptr);
  EXPECT_TRUE(lpVideo->lpVideo->isPaused());
  EXPECT_EQ(lpVideo->fVideoStart, 250.0);

  // Scene scripts: the one found, with its snapshot; the missing one left out.
  ASSERT_NE(lpScene->lpScripts[0], nullptr);
  EXPECT_GT(lpScene->lpScripts[0]->_nBlobSize, 0u);
  EXPECT_EQ(lpScene->lpScripts[1], nullptr);
  // Brush scripts belong to each sprite of the brush; sprite scripts to the sprite.
  CSprite *lpLamp = lpScene->findSpriteById(2);
  ASSERT_NE(lpLamp->lpBrushScripts[0], nullptr);
  ASSERT_NE(lpLamp->lpSpriteScripts[0], nullptr);
  EXPECT_EQ(lpLamp->lpSpriteScripts[0]->_nBlobSize, 0u);  // no "_SavedState": nothing to restore

  // A finished scene is handed back as it is.
  EXPECT_EQ(lpPlayer->requestScene("Lobby"), lpScene);
  EXPECT_EQ(lpScene->lpLoaderThread, nullptr);
  EXPECT_EQ(lpPlayer->scenes().count(), 1);

  // Releasing gives the pictures, fonts, videos and scripts back; parsing stays.
  lpPlayer->releaseScene(lpScene);
  EXPECT_EQ(lpScene->nLoadState.load(), CSCENE_PARSED);
  EXPECT_EQ(lpScene->lpBackground, nullptr);
  EXPECT_EQ(lpPlayer->getGraphics()->getCount(), 0);
  EXPECT_EQ(lpPlayer->getVideos()->getCount(), 0);
  EXPECT_EQ(lpFont->lpText, nullptr);
  EXPECT_EQ(lpLamp->lpBrushScripts[0], nullptr);
  EXPECT_EQ(lpScene->lpScripts[0], nullptr);
  EXPECT_EQ(lpScene->findSpriteById(2), lpLamp);
}

TEST_F(SceneLoadTest, ASceneWithoutScriptsGetsOneForItsSavedState) {
  writeScene("bare", "script1=missing.lua\n[sprite1]\nbrush=10\nid=1\n", "[brush1]\nid=10\n");
  CScene *lpScene = load("bare");
  ASSERT_EQ(lpScene->nLoadState.load(), CSCENE_FINISHED);
  ASSERT_NE(lpScene->lpScripts[0], nullptr);
  EXPECT_GT(lpScene->lpScripts[0]->_nBlobSize, 0u);  // the snapshot of an empty "_SavedState"
  EXPECT_EQ(lpScene->lpBackground, nullptr);         // no brush 1: no background
}

TEST_F(SceneLoadTest, FilesTheSceneCannotDoWithoutEndTheGame) {
  // A font is its table and its pages: the file at fault is named.
  const std::string page = readFile(gameFile("data/graphics/font_5_1.jem"));
  ASSERT_FALSE(page.empty());
  writeGameFile("data/graphics/font_11.tbl", std::string(40, '\x7f'));
  writeGameFile("data/graphics/font_11_1.jem", page);
  writeGameFile("data/graphics/font_12.tbl", "%ktext 2 1 1 26\n65 0 2 18 28 16 26 0 1 1\n");
  writeGameFile("data/graphics/font_13.tbl", "%ktext 2 2 1 26\n65 0 2 18 28 16 26 0 1 1\n");
  writeGameFile("data/graphics/font_13_1.jem", page);
  struct Case {
    const char *lpszName;
    std::string sections, brushes;
    const char *lpszFailed;
    int32_t nState;
  };
  const Case cases[] = {
      {"absent", "", "", "data/scenes/absent.ini", CSCENE_NEW},
      {"nobrushes", "", "", "data/brushes/nobrushes_brushes.ini", CSCENE_NEW},
      {"noatlas", "[sprite1]\nbrush=2\nid=1\natlas1index=1\n", "[brush1]\nid=2\n", "scene_noatlas_atlas1.bmp",
       CSCENE_PARSED},
      {"noback", "[sprite1]\nbrush=1\nid=1\n", "[brush1]\nid=1\n", "scene_noback_background.jpg", CSCENE_PARSED},
      {"nofont", "[sprite1]\nbrush=7\nid=1\n", "[brush1]\nid=7\nfontheight=12\n", "data/graphics/font_7.tbl",
       CSCENE_PARSED},
      {"badtable", "[sprite1]\nbrush=11\nid=1\n", "[brush1]\nid=11\nfontheight=12\n", "data/graphics/font_11.tbl",
       CSCENE_PARSED},
      {"nopage", "[sprite1]\nbrush=12\nid=1\n", "[brush1]\nid=12\nfontheight=12\n", "data/graphics/font_12_1.jem",
       CSCENE_PARSED},
      {"nosecondpage", "[sprite1]\nbrush=13\nid=1\n", "[brush1]\nid=13\nfontheight=12\n",
       "data/graphics/font_13_2.jem", CSCENE_PARSED},
      {"novideo", "[sprite1]\nbrush=8\nid=1\n", "[brush1]\nid=8\nvideo=1\n", "video_8.ogv", CSCENE_PARSED},
      {"noscript", "[sprite1]\nbrush=9\nid=1\nscript1=gone.lua\n", "[brush1]\nid=9\n", "gone.lua", CSCENE_PARSED},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    if (strcmp(c.lpszName, "absent") != 0) {
      writeGameFile(std::string("data/scenes/") + c.lpszName + ".ini",
                    std::string("[scene]\nbrushes=") + c.lpszName + "_brushes\n" + c.sections);
      if (!c.brushes.empty()) writeGameFile(std::string("data/brushes/") + c.lpszName + "_brushes.ini", c.brushes);
    }
    lpPlayer->aborted.clear();
    CScene *lpScene = load(c.lpszName);
    ASSERT_EQ(lpPlayer->aborted.size(), 1u);
    EXPECT_EQ(lpPlayer->aborted[0], c.lpszFailed);
    EXPECT_EQ(lpScene->nLoadState.load(), c.nState);
    EXPECT_FALSE(lpPlayer->scenes().hasFailedFile());
    EXPECT_EQ(lpPlayer->getGraphics()->getCount(), 0);
    EXPECT_EQ(lpPlayer->scenes().runningLoads(), 0);
  }
}

// A picture made of a JPEG colour file and an alpha file names the file at
// fault, in the log and to the abort, not the picture's own name, which is
// in no folder.
TEST_F(SceneLoadTest, APictureWithAnAlphaFileNamesTheFileAtFault) {
  const std::string colour = readFile(gameFile("data/graphics/scene_lobby_atlas2.jpg"));
  const std::string alpha = readFile(gameFile("data/graphics/scene_lobby_atlas2_a.jem"));
  ASSERT_FALSE(colour.empty());
  ASSERT_FALSE(alpha.empty());
  struct Case {
    const char *lpszName;
    std::string colour, alpha;  // "" for no file
    const char *lpszFailed;
  };
  const Case cases[] = {
      {"badalpha", colour, std::string(alpha.size(), 'x'), "scene_badalpha_atlas1_a.jem"},
      {"cutalpha", colour, alpha.substr(0, alpha.size() / 2), "scene_cutalpha_atlas1_a.jem"},
      {"noalpha", colour, "", "scene_noalpha_atlas1_a.jem"},
      {"badcolour", "not a JPEG", alpha, "scene_badcolour_atlas1.jpg"},
      {"nocolour", "", alpha, "scene_nocolour_atlas1.bmp"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    const std::string stem = std::string("data/graphics/scene_") + c.lpszName + "_atlas1";
    if (!c.colour.empty()) writeGameFile(stem + ".jpg", c.colour);
    if (!c.alpha.empty()) writeGameFile(stem + "_a.jem", c.alpha);
    writeScene(c.lpszName, "[sprite1]\nbrush=2\nid=1\natlas1index=1\n", "[brush1]\nid=2\n");
    lpPlayer->aborted.clear();
    LogCapture log;
    CScene *lpScene = load(c.lpszName);
    ASSERT_EQ(lpPlayer->aborted.size(), 1u);
    EXPECT_EQ(lpPlayer->aborted[0], c.lpszFailed);
    EXPECT_EQ(log.count(std::string("Graphics: ") + c.lpszFailed + " could not be loaded, ERROR"), 1) << log.text();
    EXPECT_EQ(log.count(std::string("Game: error loading ") + c.lpszFailed), 1) << log.text();
    EXPECT_EQ(lpScene->nLoadState.load(), CSCENE_PARSED);
    EXPECT_EQ(lpPlayer->getGraphics()->getCount(), 0);
  }
}

// A video that cannot be played (not Ogg, cut after its headers) says so
// once, naming the file; the scene loads and its video shows nothing.
TEST_F(SceneLoadTest, AVideoThatCannotBePlayedLeavesTheSceneLoaded) {
  const std::string clip = readFile(gameFile("data/videos/video_6.ogv"));
  ASSERT_GT(clip.size(), 100u);
  // The clip's header pages carry granule position 0; the first data page does not.
  size_t nData = std::string::npos;
  for (size_t nAt = clip.find("OggS"); nAt != std::string::npos && nData == std::string::npos;
       nAt = clip.find("OggS", nAt + 4)) {
    int64_t nGranule = 0;
    memcpy(&nGranule, &clip[nAt + 6], 8);
    if (nGranule != 0 && nGranule != -1) nData = nAt;
  }
  ASSERT_NE(nData, std::string::npos);
  std::string random(5000, 0);
  for (size_t i = 0; i < random.size(); i++) random[i] = (char)(i * 131 + (i >> 3));
  struct Case {
    const char *lpszName;
    std::string file;
    const char *lpszLine;
  };
  const Case cases[] = {
      {"randomvideo", random, "not an Ogg file, no video stream found, WARNING"},
      {"cutvideo", clip.substr(0, nData), "the file ends after its codec headers, nothing to play, WARNING"},
  };
  int32_t nBrush = 20;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    nBrush++;
    const std::string name = "video_" + std::to_string(nBrush) + ".ogv";
    writeGameFile("data/videos/" + name, c.file);
    writeScene(c.lpszName, "[sprite1]\nbrush=" + std::to_string(nBrush) + "\nid=1\n",
               "[brush1]\nid=" + std::to_string(nBrush) + "\nvideo=1\n");
    lpPlayer->aborted.clear();
    LogCapture log;
    CScene *lpScene = load(c.lpszName);
    EXPECT_TRUE(lpPlayer->aborted.empty());
    EXPECT_EQ(lpScene->nLoadState.load(), CSCENE_FINISHED);
    std::vector<std::string> lines;
    for (const std::string &entry : log.entries())
      if (entry.rfind("KVideo: ", 0) == 0) lines.push_back(entry);
    ASSERT_EQ(lines.size(), 1u) << log.text();
    const std::string ending = name + ": " + c.lpszLine;
    EXPECT_EQ(lines[0].substr(lines[0].size() - std::min(lines[0].size(), ending.size())), ending);
    CSprite *lpSprite = lpScene->findSpriteById(1);
    ASSERT_NE(lpSprite, nullptr);
    KVideo *lpVideo = lpScene->lpBrushes[lpSprite->nBrushIndex].lpVideo;
    ASSERT_NE(lpVideo, nullptr);
    EXPECT_FALSE(lpVideo->isFrameAvailable());
    lpPlayer->releaseScene(lpScene);
  }
}

// A brush video is counted with the scene's pictures before it is opened,
// from its codec headers: its file, which it keeps whole, and its frames.
TEST_F(SceneLoadTest, ABrushVideoIsCountedFromItsHeaders) {
  const char kBrushes[] = "[brush1]\nid=10\n[brush2]\nid=6\nvideo=1\n";
  writeScene("still", "[sprite1]\nbrush=10\nid=1\n", kBrushes);
  writeScene("filmed", "[sprite1]\nbrush=10\nid=1\n[sprite2]\nbrush=6\nid=2\n", kBrushes);
  writeScene("twice", "[sprite1]\nbrush=10\nid=1\n[sprite2]\nbrush=6\nid=2\n[sprite3]\nbrush=6\nid=3\n", kBrushes);
  KVideoFacts facts;
  ASSERT_TRUE(KVideo::readFacts(gameFile("data/videos/video_6.ogv").c_str(), &facts));
  EXPECT_EQ(facts.nPictureWidth, 32u);
  EXPECT_EQ(facts.nPictureHeight, 32u);
  EXPECT_EQ(facts.nChannels, 0);
  EXPECT_EQ(facts.nFileBytes, (int64_t)readFile(gameFile("data/videos/video_6.ogv")).size());
  CScene *lpStill = load("still");
  CScene *lpFilmed = load("filmed");
  CScene *lpTwice = load("twice");
  ASSERT_EQ(lpFilmed->nLoadState.load(), CSCENE_FINISHED);
  EXPECT_GE(lpFilmed->nPictureBytes - lpStill->nPictureBytes, facts.nFileBytes + 32 * 32 * CSCENE_VIDEOPICTUREBYTES);
  // Two sprites showing it make it, and count it, once.
  EXPECT_EQ(lpTwice->nPictureBytes, lpFilmed->nPictureBytes);
  lpPlayer->releaseScene(lpFilmed);
  EXPECT_EQ(lpFilmed->nPictureBytes, 0);
}

// An archive asked before the game folder that has no file of its own and
// runs out of memory reading one of the folder's.
class StarvingArchive : public KResourceArchive {
public:
  explicit StarvingArchive(std::string starved) : _starved(std::move(starved)) {}
  int32_t open(const char *, int32_t, const char *) override { return K_RES_NOARCHIVE; }
  bool enumerate(const char *, enumProc, void *) override { return true; }
  bool getFileInfo(const char *, KResourceFileInfo *) override { return false; }
  KResourceFile *openFile(const char *lpszPath) override {
    starve(lpszPath);
    return nullptr;
  }
  bool loadFile(const char *lpszPath, unsigned char **, size_t *) override {
    starve(lpszPath);
    return false;
  }

private:
  void starve(const char *lpszPath) {
    if (_starved == lpszPath) throw std::bad_alloc();
  }
  std::string _starved;
};

void starveAtlas(const char *lpszPath) {
  if (strstr(lpszPath, "scene_starvedatlas_atlas1")) throw std::bad_alloc();
}

// Memory that runs out while a scene's picture (on the loader thread), a
// brush's font or a brush's video loads refuses that file by name, as an
// unreadable one is: the line, then the game's end through abortOnFile,
// with nothing of the scene's pictures or videos left. The sanitizers'
// allocator ends the process on a failed new instead of throwing: here the
// decode or the file's reading throws as the allocation would in the game.
TEST_F(SceneLoadTest, MemoryRunningOutWhileAFileLoadsRefusesThatFile) {
  writeGameFile("data/graphics/scene_starvedatlas_atlas1.bmp",
                readFile(gameFile("data/graphics/scene_lobby_atlas1.bmp")));
  struct Case {
    const char *lpszName;
    std::string sprites, brushes;
    const char *lpszStarved;  // the file the archive starves, as archives name it; null: the atlas's decode
    const char *lpszFailed;
  };
  const Case cases[] = {
      {"starvedatlas", "[sprite1]\nbrush=2\nid=1\natlas1index=1\n", "[brush1]\nid=2\n", nullptr,
       "scene_starvedatlas_atlas1.bmp"},
      {"starvedfont", "[sprite1]\nbrush=5\nid=1\n", "[brush1]\nid=5\nfontheight=26\n", "data/graphics/font_5.tbl",
       "data/graphics/font_5.tbl"},
      {"starvedpage", "[sprite1]\nbrush=5\nid=1\n", "[brush1]\nid=5\nfontheight=26\n",
       "data/graphics/font_5_1.jem", "data/graphics/font_5_1.jem"},
      {"starvedvideo", "[sprite1]\nbrush=6\nid=1\n", "[brush1]\nid=6\nvideo=1\n", "data/videos/video_6.ogv",
       "video_6.ogv"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    writeScene(c.lpszName, c.sprites, c.brushes);
    if (c.lpszStarved) KResource::linkArchive(new StarvingArchive(c.lpszStarved));
    TestGraphic::lpOnDecode = c.lpszStarved ? nullptr : starveAtlas;
    lpPlayer->aborted.clear();
    LogCapture log;
    CScene *lpScene = load(c.lpszName);
    TestGraphic::lpOnDecode = nullptr;
    KResource::cleanup();
    KResource::createDirectArchive();
    EXPECT_EQ(lpPlayer->aborted, std::vector<std::string>{c.lpszFailed});
    EXPECT_EQ(log.count(std::string("Game: cannot load ") + c.lpszFailed + ": out of memory"), 1) << log.text();
    EXPECT_EQ(log.count(std::string("Game: error loading ") + c.lpszFailed), 1) << log.text();
    EXPECT_EQ(lpScene->nLoadState.load(), CSCENE_PARSED);
    EXPECT_FALSE(lpPlayer->scenes().hasFailedFile());
    EXPECT_EQ(lpPlayer->scenes().runningLoads(), 0);
    EXPECT_EQ(lpPlayer->getGraphics()->getCount(), 0);
    EXPECT_EQ(lpPlayer->getVideos()->getCount(), 0);
  }
}

#ifndef _WIN32
// Under Wine the game's own abort, with its box, is tested by the entry tests.
TEST_F(SceneLoadTest, AMissingAtlasEndsTheProcessWithCode100) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  writeScene("lostatlas", "[sprite1]\nbrush=2\nid=1\natlas1index=3\n", "[brush1]\nid=2\n");
  lpPlayer->bAbortForReal = true;
  EXPECT_EXIT(load("lostatlas"), testing::ExitedWithCode(100), "");
}
#endif

TEST_F(SceneLoadTest, ANewerSceneFileIsLoadedAgain) {
  writeScene("vault", "[sprite1]\nbrush=10\nid=7\n", "[brush1]\nid=10\n");
  CScene *lpScene = load("vault");
  ASSERT_NE(lpScene->findSpriteById(7), nullptr);
  // The same time keeps the scene; a later one replaces it.
  EXPECT_EQ(lpPlayer->requestScene("vault"), lpScene);
  writeScene("vault", "[sprite1]\nbrush=10\nid=8\n", "[brush1]\nid=10\n");
  std::string path = gameFile("data/scenes/vault.ini");
  struct utimbuf times = {time(nullptr) + 100, time(nullptr) + 100};
  ASSERT_EQ(utime(path.c_str(), &times), 0);
  lpScene = load("vault");
  ASSERT_EQ(lpScene->nLoadState.load(), CSCENE_FINISHED);
  EXPECT_EQ(lpScene->findSpriteById(7), nullptr);
  EXPECT_NE(lpScene->findSpriteById(8), nullptr);
  EXPECT_EQ(lpPlayer->scenes().count(), 1);
}

TEST_F(SceneLoadTest, ASceneInAFolderFindsItsPicturesThere) {
  writeScene("rooms/cellar", "[sprite1]\nbrush=1\nid=1\n", "[brush1]\nid=1\n");
  CScene *lpScene = load("rooms/cellar");
  ASSERT_EQ(lpScene->nLoadState.load(), CSCENE_FINISHED);
  EXPECT_STREQ(lpScene->szName, "cellar");
  EXPECT_STREQ(lpScene->szFolder, "rooms/");
  ASSERT_NE(lpScene->lpBackground, nullptr);
  EXPECT_EQ(graphic(lpScene->lpBackground)->uploaded.size(), 40u * 30u);
  // Asked for with the other separator, or by its name alone, it is the same scene.
  EXPECT_EQ(lpPlayer->requestScene("rooms\\cellar"), lpScene);
  EXPECT_EQ(lpPlayer->findScene("Cellar"), lpScene);
}

TEST_F(SceneLoadTest, PicturesWiderThan1024AreUploadedInPieces) {
  writeScene("wide", "[sprite1]\nbrush=1\nid=1\n", "[brush1]\nid=1\n");
  CScene *lpScene = load("wide");
  ASSERT_NE(lpScene->lpBackground, nullptr);
  EXPECT_TRUE(graphic(lpScene->lpBackground)->bUploadedLarge);
}

TEST_F(SceneLoadTest, AnArchivedSceneUploadsTheSamePixelsAsTheFolder) {
  writeScene("lobby", "[sprite1]\nbrush=1\nid=1\natlas1index=1\n[sprite2]\nbrush=2\nid=2\natlas1index=2\n",
             "[brush1]\nid=1\n[brush2]\nid=2\n");
  ASSERT_EQ(KResource::addArchive(gameFile("pak/data.pak").c_str()), 0);
  CScene *lpFolder = load("lobby");
  CScene *lpArchived = load("crate");
  ASSERT_EQ(lpArchived->nLoadState.load(), CSCENE_FINISHED);
  EXPECT_TRUE(lpPlayer->aborted.empty());
  EXPECT_EQ(graphic(lpArchived->lpBackground)->uploaded, graphic(lpFolder->lpBackground)->uploaded);
  ASSERT_EQ(lpArchived->nAtlases, 2);
  for (int i = 0; i < 2; i++)
    EXPECT_EQ(graphic(lpArchived->lpAtlases[i])->uploaded, graphic(lpFolder->lpAtlases[i])->uploaded) << i;
  lpPlayer->releaseScene(lpArchived);
  KResource::cleanup();
  KResource::createDirectArchive();
}

TEST_F(SceneLoadTest, QueuedScenesLoadOneAtATime) {
  for (const char *lpszName : {"qa", "qb"}) writeScene(lpszName, "[sprite1]\nbrush=10\nid=1\n", "[brush1]\nid=10\n");
  lpPlayer->addSceneToLoadQueue("qa", -1);
  lpPlayer->addSceneToLoadQueue("qb", -1);
  lpPlayer->addSceneToLoadQueue("QA", -1);  // queued already
  EXPECT_EQ(lpPlayer->scenes().queuedLoadCount(), 2);

  lpPlayer->updateLoadQueue();
  CScene *lpFirst = lpPlayer->findScene("qa");
  ASSERT_NE(lpFirst, nullptr);
  EXPECT_EQ(lpPlayer->scenes().runningLoads(), 1);
  EXPECT_EQ(lpPlayer->findScene("qb"), nullptr);
  ASSERT_TRUE(waitFor([&] { return lpFirst->nLoadState.load() == CSCENE_PICTURES; }));
  ASSERT_TRUE(waitFor([&] { return lpFirst->lpLoaderThread->isDone(); }));
  // The next frame joins the first loader and starts the second.
  lpPlayer->updateLoadQueue();
  EXPECT_EQ(lpFirst->lpLoaderThread, nullptr);
  CScene *lpSecond = lpPlayer->findScene("qb");
  ASSERT_NE(lpSecond, nullptr);
  EXPECT_EQ(lpPlayer->scenes().runningLoads(), 1);
  EXPECT_EQ(lpPlayer->scenes().queuedLoadCount(), 0);
  lpPlayer->finishSceneLoad(lpSecond);

  // Queueing a scene already loaded appends nothing.
  lpPlayer->addSceneToLoadQueue("qa", 3);
  lpPlayer->addSceneToLoadQueue("qb", -1);
  EXPECT_EQ(lpPlayer->scenes().queuedLoadCount(), 0);
}

TEST_F(SceneLoadTest, AFinishedPreloadDoesNotHoldTheQueue) {
  for (const char *lpszName : {"early", "later"})
    writeScene(lpszName, "[sprite1]\nbrush=10\nid=1\n", "[brush1]\nid=10\n");
  lpPlayer->addSceneToLoadQueue("early", CSCENE_LAYER_PRELOAD);
  lpPlayer->updateLoadQueue();
  CScene *lpEarly = lpPlayer->findScene("early");
  ASSERT_NE(lpEarly, nullptr);
  ASSERT_TRUE(waitFor([&] { return lpEarly->lpLoaderThread->isDone(); }));
  lpPlayer->addSceneToLoadQueue("later", -1);
  lpPlayer->updateLoadQueue();
  EXPECT_NE(lpPlayer->findScene("later"), nullptr);
  // The preload waits, decoded, for whoever shows it.
  EXPECT_EQ(lpEarly->nLoadState.load(), CSCENE_PICTURES);
  EXPECT_EQ(lpEarly->nTargetLayer, CSCENE_LAYER_PRELOAD);
}

// A background load that cannot read a file ends the game once the frame
// joins its loader, which then no longer counts as running.
TEST_F(SceneLoadTest, AQueuedSceneMissingAFileEndsTheGameWhenJoined) {
  writeScene("broken", "[sprite1]\nbrush=2\nid=1\natlas1index=1\n", "[brush1]\nid=2\n");
  lpPlayer->addSceneToLoadQueue("broken", CSCENE_LAYER_PRELOAD);
  lpPlayer->updateLoadQueue();
  CScene *lpBroken = lpPlayer->findScene("broken");
  ASSERT_NE(lpBroken, nullptr);
  ASSERT_TRUE(waitFor([&] { return lpBroken->lpLoaderThread->isDone(); }));
  EXPECT_TRUE(lpPlayer->aborted.empty());
  lpPlayer->updateLoadQueue();
  ASSERT_EQ(lpPlayer->aborted.size(), 1u);
  EXPECT_EQ(lpPlayer->aborted[0], "scene_broken_atlas1.bmp");
  EXPECT_EQ(lpBroken->lpLoaderThread, nullptr);
  EXPECT_EQ(lpBroken->nLoadState.load(), CSCENE_PARSED);
  EXPECT_FALSE(lpPlayer->scenes().hasFailedFile());
  EXPECT_EQ(lpPlayer->scenes().runningLoads(), 0);
  EXPECT_EQ(lpPlayer->getGraphics()->getCount(), 0);
}

TEST_F(SceneLoadTest, ASceneLoadedForALayerIsShownThere) {
  writeScene("hud", "[sprite1]\nbrush=10\nid=1\n", "[brush1]\nid=10\n");
  lpPlayer->addSceneToLoadQueue("hud", 2);
  lpPlayer->updateLoadQueue();
  CScene *lpScene = lpPlayer->findScene("hud");
  ASSERT_NE(lpScene, nullptr);
  ASSERT_TRUE(waitFor([&] {
    lpPlayer->updateLoadQueue();
    return lpScene->nLoadState.load() >= CSCENE_FINISHED;
  }));
  EXPECT_STREQ(lpPlayer->persistentState().layerScene(2), "hud");
  EXPECT_EQ(lpScene->nTargetLayer, CSCENE_LAYER_ANY);
}

TEST_F(SceneLoadTest, ADirectRequestCancelsTheBackgroundLoads) {
  for (const char *lpszName : {"bg1", "bg2", "direct"})
    writeScene(lpszName, "[sprite1]\nbrush=10\nid=1\n", "[brush1]\nid=10\n");
  lpPlayer->addSceneToLoadQueue("bg1", -1);
  lpPlayer->addSceneToLoadQueue("bg2", -1);
  lpPlayer->updateLoadQueue();
  CScene *lpBackground = lpPlayer->findScene("bg1");
  ASSERT_NE(lpBackground, nullptr);
  CScene *lpDirect = lpPlayer->requestScene("direct");
  EXPECT_EQ(lpBackground->lpLoaderThread, nullptr);
  EXPECT_FALSE(lpBackground->bCancel.load());
  EXPECT_EQ(lpPlayer->scenes().queuedLoadCount(), 0);
  EXPECT_EQ(lpPlayer->scenes().runningLoads(), 1);
  lpPlayer->finishSceneLoad(lpDirect);
  EXPECT_EQ(lpDirect->nLoadState.load(), CSCENE_FINISHED);
}

// The loader stopped while it decodes the second of four atlases.
std::atomic<bool> g_bInSecondAtlas{false}, g_bReleaseSecondAtlas{false}, g_bThirdAtlasDecoded{false};
void holdSecondAtlas(const char *lpszPath) {
  if (strstr(lpszPath, "atlas3")) g_bThirdAtlasDecoded = true;
  if (!strstr(lpszPath, "atlas2")) return;
  g_bInSecondAtlas = true;
  while (!g_bReleaseSecondAtlas) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(SceneLoadTest, CancellingDuringAnAtlasGivesEveryPictureBack) {
  writeScene("stacked", "[sprite1]\nbrush=2\nid=1\natlas1index=4\n", "[brush1]\nid=2\n");
  g_bInSecondAtlas = g_bReleaseSecondAtlas = g_bThirdAtlasDecoded = false;
  TestGraphic::lpOnDecode = holdSecondAtlas;
  CScene *lpScene = lpPlayer->requestScene("stacked");
  ASSERT_TRUE(waitFor([] { return g_bInSecondAtlas.load(); }));
  // The atlas is let go only once the cancel is asked for: the loader must
  // then stop before the third.
  std::thread release([lpScene] {
    waitFor([lpScene] { return lpScene->bCancel.load(); });
    g_bReleaseSecondAtlas = true;
  });
  lpPlayer->cancelLoads();
  release.join();
  EXPECT_FALSE(g_bThirdAtlasDecoded);
  EXPECT_EQ(lpScene->nLoadState.load(), CSCENE_PARSED);
  EXPECT_FALSE(lpScene->bCancel.load());
  for (int i = 0; i < lpScene->nAtlases; i++) EXPECT_EQ(lpScene->lpAtlases[i], nullptr) << i;
  EXPECT_EQ(lpPlayer->getGraphics()->getCount(), 0);
  EXPECT_EQ(lpPlayer->scenes().runningLoads(), 0);

  // Asked for again, it loads from where parsing left it.
  TestGraphic::lpOnDecode = nullptr;
  load("stacked");
  EXPECT_EQ(lpScene->nLoadState.load(), CSCENE_FINISHED);
  EXPECT_EQ(lpPlayer->getGraphics()->getCount(), 4);
}

// A picture whose header walk takes thousands of short steps, each a read:
// past its first reads, each read waits until the load is cancelled.
struct WalkGate {
  static const int kFreeReads = 10;
  std::atomic<int> nReads{0};
  std::atomic<int> nReadsAtCancel{0};  // the read that first passed the gate
  std::atomic<const std::atomic<bool> *> lpCancel{nullptr};
  std::atomic<bool> bOpen{false};  // every read passes
};

class GatedFile : public MemoryFile {
public:
  GatedFile(const std::string &data, std::shared_ptr<WalkGate> gate) : MemoryFile(data), _gate(std::move(gate)) {}
  int32_t readPartial(void *lpBuffer, int32_t nLength) override {
    const int nRead = ++_gate->nReads;
    if (nRead > WalkGate::kFreeReads) {
      while (!_gate->bOpen && !(_gate->lpCancel.load() && _gate->lpCancel.load()->load()))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      int nNone = 0;
      _gate->nReadsAtCancel.compare_exchange_strong(nNone, nRead);
    }
    return MemoryFile::readPartial(lpBuffer, nLength);
  }

private:
  std::shared_ptr<WalkGate> _gate;
};

class GatedArchive : public MemoryArchive {
public:
  explicit GatedArchive(std::shared_ptr<WalkGate> gate) : _gate(std::move(gate)) {}
  KResourceFile *openFile(const char *lpszPath) override {
    auto it = files.find(lpszPath);
    return it == files.end() ? nullptr : new GatedFile(it->second, _gate);
  }

private:
  std::shared_ptr<WalkGate> _gate;
};

// Asking for a scene while another's loader walks a picture's header waits
// for no more of the walk: the walk stops at its next read once the load is
// cancelled, and the cancelled scene is left parsed, with no file refused.
TEST_F(SceneLoadTest, ACancelStopsAPictureHeaderWalkAtItsNextRead) {
  writeScene("longwalk", "[sprite1]\nbrush=1\nid=1\n", "[brush1]\nid=1\n");
  writeScene("next", "[sprite1]\nbrush=10\nid=1\n", "[brush1]\nid=10\n");
  auto gate = std::make_shared<WalkGate>();
  GatedArchive *lpArchive = new GatedArchive(gate);
  // Comments longer than what the walk reads at a time: a read each.
  std::string walk = "\xff\xd8";
  for (int n = 0; n < 100; n++) walk += std::string("\xff\xfe\x20\x00", 4) + std::string(0x2000 - 2, 'c');
  lpArchive->files["data/graphics/scene_longwalk_background.jpg"] =
      walk + std::string("\xff\xc0\x00\x11\x08\x00\x20\x00\x30\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xff\xd9", 21);
  KResource::linkArchive(lpArchive);
  struct GateOpener {
    WalkGate *lpGate;
    ~GateOpener() { lpGate->bOpen = true; }  // nothing waits past the test
  } opener{gate.get()};

  CScene *lpWalking = lpPlayer->requestScene("longwalk");
  ASSERT_NE(lpWalking, nullptr);
  gate->lpCancel = &lpWalking->bCancel;
  ASSERT_TRUE(waitFor([&] { return gate->nReads.load() > WalkGate::kFreeReads; }));
  LogCapture log;
  CScene *lpNext = lpPlayer->requestScene("next");
  EXPECT_EQ(lpWalking->lpLoaderThread, nullptr);
  EXPECT_EQ(gate->nReads.load(), gate->nReadsAtCancel.load());
  EXPECT_EQ(lpWalking->nLoadState.load(), CSCENE_PARSED);
  EXPECT_FALSE(lpWalking->bCancel.load());
  EXPECT_EQ(lpPlayer->getGraphics()->getCount(), 0);
  lpPlayer->finishSceneLoad(lpNext);
  EXPECT_EQ(lpNext->nLoadState.load(), CSCENE_FINISHED);
  EXPECT_TRUE(lpPlayer->aborted.empty());
  EXPECT_EQ(log.count("ERROR"), 0) << log.text();
  lpPlayer->cancelLoads();
  KResource::cleanup();
  KResource::createDirectArchive();
}

TEST_F(SceneLoadTest, UnloadingMarksTheStateForReplay) {
  writeScene("gallery", "[sprite1]\nbrush=10\nid=1\n", "[brush1]\nid=10\n");
  CScene *lpScene = load("gallery");
  CSceneState *lpState = new CSceneState("Gallery");
  lpPlayer->persistentState().addSceneState(lpState);
  lpPlayer->unloadScene(lpScene);
  EXPECT_EQ(lpState->bReplayPending, 1);
  EXPECT_EQ(lpScene->nLoadState.load(), CSCENE_NEW);
  EXPECT_EQ(lpScene->sprites.getCount(), 0);
  EXPECT_EQ(lpPlayer->findScene("gallery"), nullptr);
  delete lpScene;
}

}  // namespace
