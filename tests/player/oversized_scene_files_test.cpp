// Scene and brush files listing a million sprites or brushes, or asking
// within those for more frames or keys than a scene holds: refused with
// their line before anything of them is made, on the loader thread and the
// main one, while the heap holds little more than the file's own bytes.
// Binary files whose encoding asks for more than the limits, text files of
// settings no reader asks for and files changed between their two reads
// cost no more than the limits allow. Scenes visited one after another,
// held within the scenes' budget with the states they leave, and pictures
// refused from their headers before any is decoded.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/KDeflateLimit.h"
#include "core/KIniReader.h"
#include "core/KMiscTools.h"
#include "player/CScene.h"
#include "player/CSceneBudget.h"
#include "player/CSceneFileSettings.h"
#include "player/CSceneMedia.h"
#include "player/CSceneState.h"
#include "player/CSpriteStatePool.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "render/KInput.h"
#include "resource/KResource.h"
#include "text/KText.h"
#include "tests/player/player_test_support.h"
#include "tests/render/input_test_support.h"
#include "tests/support/heap_meter.h"
#include "tests/support/test_files.h"

namespace {

const int32_t kMillion = 1000000;

// Sections prefix1 to prefixN, each with the one key that counts them.
std::string numberedSections(const char *lpszPrefix, const char *lpszKey, int32_t nCount) {
  std::string text;
  text.reserve((size_t)nCount * 26);
  for (int32_t n = 1; n <= nCount; n++)
    text.append("[").append(lpszPrefix).append(std::to_string(n)).append("]\n").append(lpszKey).append("=10\n");
  return text;
}

struct OversizedFile {
  const char *lpszWhat;  // what it lists too many of, as its line says
  const char *lpszPath;  // the file at fault, as the player names it
  std::string (*lpMakeText)();
  int32_t nLimit;
};

std::string millionSprites() { return "[scene]\n" + numberedSections("sprite", "brush", kMillion); }
std::string millionBrushes() { return numberedSections("brush", "id", kMillion); }

const OversizedFile kFiles[] = {
    {"sprites", "data/scenes/crowded.ini", millionSprites, CSCENE_MAXSPRITES},
    {"brushes", "data/brushes/objects.ini", millionBrushes, CBRUSH_MAXFILEBRUSHES},
};

// Sixteen brushes of the most frames, ids 10 to 1f: each would take some
// 11 MB in its shapes.
std::string brushesOfTheMostFrames() {
  std::string text;
  for (int32_t n = 1; n <= 16; n++) {
    char szSection[64];
    snprintf(szSection, sizeof(szSection), "[brush%d]\nid=%x\nframes=99999\n", (int)n, (unsigned)(15 + n));
    text += szSection;
  }
  return text;
}

// The scene's own brush of the most frames (id 20), and n sprites showing it.
std::string spritesShowing(int32_t nSprites) {
  std::string text = "[scene]\n[brush1]\nid=20\nframes=99999\n";
  for (int32_t n = 1; n <= nSprites; n++) text += "[sprite" + std::to_string(n) + "]\nbrush=20\n";
  return text;
}
std::string sixteenSpritesOfTheMostFrames() { return spritesShowing(16); }

// 245 sprites holding the times of 4,096 keys each, a million settings; each
// declares the keys given.
std::string spritesOfKeyTimes(const char *lpszKeys) {
  std::string text = "[scene]\n";
  text.reserve(15 << 20);
  for (int32_t n = 1; n <= 245; n++) {
    text.append("[sprite").append(std::to_string(n)).append("]\nbrush=10\nkeys=").append(lpszKeys).append("\n");
    for (int32_t k = 1; k <= CSPRITE_MAXKEYS; k++) text.append("key").append(std::to_string(k)).append("time=0\n");
  }
  return text;
}
std::string aMillionKeys() { return spritesOfKeyTimes("4096"); }
std::string aMillionKeysOfWhichOneIsRead() { return spritesOfKeyTimes("1"); }

// Files within the section limits that ask for more than a scene holds.
const OversizedFile kGreedyFiles[] = {
    {"brush frames", "data/brushes/objects.ini", brushesOfTheMostFrames, CBRUSH_MAXFILEFRAMES},
    {"sprite frames", "data/scenes/crowded.ini", sixteenSpritesOfTheMostFrames, CSCENE_MAXSPRITEFRAMES},
    {"keys", "data/scenes/crowded.ini", aMillionKeys, CSCENE_MAXKEYS},
};

std::string le32(uint32_t nValue) {
  return std::string{(char)(nValue & 0xff), (char)((nValue >> 8) & 0xff), (char)((nValue >> 16) & 0xff),
                     (char)(nValue >> 24)};
}

// A compressed binary INI file of the payload, whose header gives the
// entries and inflated size it claims.
std::string compressedIniFile(const std::string &payload, int32_t nEntries, uint32_t nInflated) {
  uLongf nPacked = compressBound((uLong)payload.size());
  std::string packed(nPacked, 0);
  EXPECT_EQ(compress((Bytef *)&packed[0], &nPacked, (const Bytef *)payload.data(), (uLong)payload.size()), Z_OK);
  packed.resize(nPacked);
  return le32(K_INI_BINARY_COMPRESSED) + le32(0) + le32((uint32_t)nEntries) + le32(nInflated) +
         le32((uint32_t)packed.size()) + packed;
}

// A compressed binary INI file of one 5-byte entry (a hash no reader asks
// for and an empty value) repeated: it inflates to some 680 times its size.
std::string repeatedEntryFile(int32_t nEntries) {
  std::string payload;
  payload.reserve((size_t)nEntries * 5);
  for (int32_t i = 0; i < nEntries; i++) payload += le32(0x5eed5eedu) + '\0';
  return compressedIniFile(payload, nEntries, (uint32_t)payload.size());
}

// A compressed binary INI file of the most entries a reader takes, claiming
// nInflated bytes: its stream holds distinct entries of 255 random bytes,
// enough stored bytes for the claim to pass what they can expand to.
std::string longEntriesFile(int32_t nMostEntries, uint32_t nInflated) {
  std::mt19937 random(7);
  std::string payload;
  while (payload.size() * K_DEFLATE_MAX_RATIO < (uint64_t)nInflated + (64 << 20)) {
    payload += le32(random()) + (char)255;
    for (int i = 0; i < 255; i++) payload += (char)random();
  }
  return compressedIniFile(payload, nMostEntries, nInflated);
}

// 400,000 settings no reader asks for, 3.5 MB, in the section given.
std::string junkSettings(const char *lpszSection) {
  std::string text = std::string("[") + lpszSection + "]\n";
  text.reserve(4 << 20);
  for (int32_t n = 1; n <= 400000; n++) text.append("junk").append(std::to_string(n)).append("=1\n");
  return text;
}

class OversizedFiles : public PlayerTest {
protected:
  // Frames, a save (F9) and its restore (F10), which loads the scenes again.
  void playSaveAndRestore() {
    const int32_t kF9 = 0x78, kF10 = 0x79;
    for (int i = 0; i < 3; i++) player->renderFrame();
    for (int32_t nKey : {kF9, kF10}) pressFunctionKey(nKey);
    EXPECT_TRUE(KMiscTools::fileExists(stateFile("game01.sav").c_str()));
  }
  // The key pressed and let go, and a frame.
  void pressFunctionKey(int32_t nKey) {
    TestPointer pointer;
    KInput::setPointer(&pointer);
    pointer.keysDown = {nKey};
    player->handleFunctionKeys();
    pointer.keysDown.clear();
    player->handleFunctionKeys();
    player->renderFrame();
    KInput::setPointer(nullptr);
  }

  // Loads the scene "crowded", which holds or names the file of the text, as
  // the start scene (the main thread waits for its loader) or in the
  // background; the heap's peak growth goes to lpPeak. With lpBrushText, the
  // brush file "objects" it names holds that text.
  void load(const OversizedFile &file, const std::string &text, bool bAtStart, int64_t *lpPeak,
            const std::string *lpBrushText = nullptr) {
    writeGameFile("data/game/game.ini", std::string("[config]\nstartscene=") + (bAtStart ? "crowded" : "hall") + "\n");
    writeGameFile("data/scenes/crowded.ini", "[scene]\n[sprite1]\nbrush=10\n");
    writeGameFile("data/brushes/objects.ini", "[brush1]\nid=10\n");
    if (!bAtStart) {
      ASSERT_TRUE(start());
    }
    writeGameFile(file.lpszPath, text);
    if (lpBrushText) writeGameFile("data/brushes/objects.ini", *lpBrushText);
    log->take();

    HeapMeter meter;
    if (bAtStart) {
      ASSERT_TRUE(start());
    } else {
      ASSERT_NO_FATAL_FAILURE(loadInBackground());
    }
    *lpPeak = meter.peakGrowth();
  }

  // Queues the scene "crowded" for layer 1 and waits for the end of its load:
  // the frame's queue step has joined its loader (or, had the system no
  // thread to give, loaded it there and then) and dealt with what it read.
  void loadInBackground() {
    player->addSceneToLoadQueue("crowded", 1);
    // A load the queue started before may hold it a while yet, and a loaded
    // machine may take its time: the bound is generous.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    const CScene *lpScene = nullptr;
    for (;;) {
      player->updateLoadQueue();
      lpScene = player->findScene("crowded");
      if ((lpScene && !lpScene->lpLoaderThread) || std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(lpScene, nullptr);
    ASSERT_EQ(lpScene->lpLoaderThread, nullptr) << "the load did not end";
  }

  // The peak growth of a load as above of the scene and brush file it writes.
  int64_t loadCost(bool bAtStart) {
    const OversizedFile file = {"", "data/scenes/crowded.ini", nullptr, 0};
    int64_t nPeak = 0;
    load(file, "[scene]\n[sprite1]\nbrush=10\n", bAtStart, &nPeak);
    stop();
    return nPeak;
  }

  // The cost of a small load varies by some kilobytes with the system and
  // the loader thread's timing; what a file too large for the limits would
  // build is megabytes.
  static constexpr int64_t kLoadCostSpread = 64 * 1024;

  // Loads the file both ways: each time it is refused, and ends the game,
  // with its line before anything of the scene is made, at a peak under
  // twice its size above what the load of a small scene costs, with
  // bAboveLoad (the game's start, for a start scene).
  void expectRefusedAtTheCostOfTheFile(const OversizedFile &file, bool bAboveLoad) {
    const std::string text = file.lpMakeText();
    for (bool bAtStart : {true, false}) {
      const int64_t nAllowed =
          2 * (int64_t)text.size() + (bAboveLoad ? loadCost(bAtStart) + kLoadCostSpread : 0);
      const std::string name = std::string(file.lpszWhat) + (bAtStart ? ", start scene" : ", background load");
      SCOPED_TRACE(name);
      int64_t nPeak = 0;
      ASSERT_NO_FATAL_FAILURE(load(file, text, bAtStart, &nPeak));
      RecordProperty(name + ": peak bytes of a file of " + std::to_string(text.size()), std::to_string(nPeak));
      EXPECT_EQ(player->aborted, std::vector<std::string>{file.lpszPath});
      EXPECT_EQ(log->count(std::string("Game: cannot load ") + file.lpszPath + ": more than " +
                           std::to_string(file.nLimit) + " " + file.lpszWhat),
                1);
      CScene *lpScene = player->findScene("crowded");
      ASSERT_NE(lpScene, nullptr);
      EXPECT_EQ(lpScene->sprites.getCount(), 0);
      EXPECT_EQ(lpScene->nBrushes, 0);
      EXPECT_LT(nPeak, nAllowed) << text.size() << " bytes of file";
      stop();
    }
  }
};

// Read whole, such a file cost some 460 bytes a section in the 32-bit game,
// twenty times its size; now the sections past the limit are never built.
TEST_F(OversizedFiles, AMillionSectionsAreRefusedAtTheCostOfTheFile) {
  for (const OversizedFile &file : kFiles) expectRefusedAtTheCostOfTheFile(file, false);
}

// Brushes of 99,999 frames cost 1.6 KB a frame in the 32-bit game, each of
// the sprites showing one 0.5 KB a frame more; a million key times read
// whole took 8.5 times the file before its keys were counted.
TEST_F(OversizedFiles, FilesAskingForMoreFramesOrKeysThanASceneHoldsAreRefusedAtTheCostOfTheFile) {
  for (const OversizedFile &file : kGreedyFiles) expectRefusedAtTheCostOfTheFile(file, true);
}

// The key times past those each sprite reads are never kept: a million of
// them cost little more than the file, and the scene plays, saves and
// restores.
TEST_F(OversizedFiles, KeysPastThoseASpriteReadsAreNotKept) {
  const OversizedFile file = {"keys", "data/scenes/crowded.ini", aMillionKeysOfWhichOneIsRead, CSCENE_MAXKEYS};
  const std::string text = file.lpMakeText();
  for (bool bAtStart : {true, false}) {
    SCOPED_TRACE(bAtStart ? "start scene" : "background load");
    int64_t nPeak = 0;
    ASSERT_NO_FATAL_FAILURE(load(file, text, bAtStart, &nPeak));
    EXPECT_TRUE(player->aborted.empty());
    CScene *lpScene = player->findScene("crowded");
    ASSERT_NE(lpScene, nullptr);
    ASSERT_EQ(lpScene->sprites.getCount(), 245);
    for (CSprite *lpSprite = lpScene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite))
      EXPECT_EQ(lpSprite->nKeys, 1);
    EXPECT_LT(nPeak, 2 * (int64_t)text.size()) << text.size() << " bytes of file";
    playSaveAndRestore();
    EXPECT_TRUE(player->aborted.empty());
    stop();
  }
}

// A brush of the most frames is shown by two sprites; a copy of one, or a
// third sprite taking their brush, would pass the frames a scene's sprites
// show together and is refused with its line.
TEST_F(OversizedFiles, CopiesAndBrushChangesStayWithinTheSpriteFrames) {
  static_assert(3 * CBRUSH_MAXFRAMES > CSCENE_MAXSPRITEFRAMES && 2 * CBRUSH_MAXFRAMES < CSCENE_MAXSPRITEFRAMES,
                "two sprites of the most frames fit a scene, three do not");
  writeGameFile("data/game/game.ini", "[config]\nstartscene=crowded\n");
  writeGameFile("data/scenes/crowded.ini", spritesShowing(2) + "[sprite3]\nbrush=10\nid=3\n");
  writeGameFile("data/brushes/objects.ini", "[brush1]\nid=10\n");
  ASSERT_TRUE(start());
  CScene *lpScene = player->findScene("crowded");
  ASSERT_NE(lpScene, nullptr);
  ASSERT_EQ(lpScene->sprites.getCount(), 3);
  CSprite *lpLarge = lpScene->sprites.getHead();
  CSprite *lpSmall = KList<CSprite>::next(KList<CSprite>::next(lpLarge));
  ASSERT_EQ(lpLarge->nAtlasFrames, CBRUSH_MAXFRAMES);
  const std::string limit = "more than " + std::to_string(CSCENE_MAXSPRITEFRAMES) + " sprite frames";
  EXPECT_EQ(player->copySprite(lpLarge, nullptr, false, 0x99, "copy", 0, nullptr), nullptr);
  EXPECT_EQ(log->count("Game: sprite 00000000 cannot be copied in scene crowded: " + limit), 1);
  player->takeBrushFrom(lpSmall, lpLarge);
  EXPECT_EQ(lpSmall->nAtlasFrames, 1);
  EXPECT_EQ(log->count("Game: sprite 00000003 cannot take 6553 frames in scene crowded: " + limit), 1);
  // A sprite of one frame is copied still.
  EXPECT_NE(player->copySprite(lpSmall, nullptr, false, 0x98, "copy", 0, nullptr), nullptr);
  playSaveAndRestore();
  EXPECT_TRUE(player->aborted.empty());
  stop();
}

// A player whose reading of one scene file runs out of memory.
class StarvedPlayer : public TestPlayer {
public:
  KIniReader *loadSceneIni(const char *lpszPath, KIniSettingFilter lpKeep, void *lpUser,
                           const KIniBinaryBound &bound) override {
    if (starved == lpszPath) throw std::bad_alloc();
    return TestPlayer::loadSceneIni(lpszPath, lpKeep, lpUser, bound);
  }
  std::string starved;
};

// Memory that runs out while a scene's files are read refuses the file being
// read as an unreadable one is, on the loader thread and the main one;
// nothing of the scene stays. The sanitizers' allocator ends the process on
// a failed new instead of throwing: here the file's reading throws as the
// allocation of its bytes would in the game.
TEST_F(OversizedFiles, MemoryRunningOutRefusesTheFileBeingRead) {
  for (bool bAtStart : {true, false}) {
    SCOPED_TRACE(bAtStart ? "start scene" : "background load");
    log->take();
    writeGameFile("data/game/game.ini", std::string("[config]\nstartscene=") + (bAtStart ? "crowded" : "hall") + "\n");
    writeGameFile("data/scenes/crowded.ini", "[scene]\n[sprite1]\nbrush=10\n[brush1]\nid=20\n");
    writeGameFile("data/brushes/objects.ini", "[brush1]\nid=10\n");
    KResource::createDirectArchive();
    StarvedPlayer *lpPlayer = new StarvedPlayer();
    lpPlayer->szDeveloper = developer;
    lpPlayer->starved = "data/brushes/objects.ini";
    player = lpPlayer;
    if (bAtStart) {
      ASSERT_TRUE(player->initialize());
    } else {
      lpPlayer->starved.clear();
      ASSERT_TRUE(player->initialize());
      lpPlayer->starved = "data/brushes/objects.ini";
      ASSERT_NO_FATAL_FAILURE(loadInBackground());
    }
    EXPECT_EQ(player->aborted, std::vector<std::string>{"data/brushes/objects.ini"});
    EXPECT_EQ(log->count("Game: cannot load data/brushes/objects.ini: out of memory"), 1);
    CScene *lpScene = player->findScene("crowded");
    ASSERT_NE(lpScene, nullptr);
    EXPECT_EQ(lpScene->sprites.getCount(), 0);
    EXPECT_EQ(lpScene->nBrushes, 0);
    stop();
  }
}

// A one-colour grey JPEG of the size: one Huffman code of one bit for "no
// change of the block's value" and one for "end of block", so each 8 x 8
// block takes two bits and an 8192 x 8192 picture some 256 KB.
std::string greyJpeg(int nWidth, int nHeight) {
  std::string jpeg("\xff\xd8\xff\xdb\x00\x43\x00", 7);
  jpeg.append(64, '\x01');
  const char frame[] = {'\xff', '\xc0', 0, 11, 8, (char)(nHeight >> 8), (char)nHeight, (char)(nWidth >> 8),
                        (char)nWidth, 1, 1, 0x11, 0};
  jpeg.append(frame, sizeof(frame));
  for (char nClass : {'\x00', '\x10'}) {
    const char table[] = {'\xff', '\xc4', 0, 20, nClass, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    jpeg.append(table, sizeof(table));
  }
  const char scan[] = {'\xff', '\xda', 0, 8, 1, 1, 0, 0, 63, 0};
  jpeg.append(scan, sizeof(scan));
  jpeg.append((size_t)nWidth * nHeight / 64 / 4, '\x00');
  return jpeg.append("\xff\xd9", 2);
}

// The header of an alpha file of one pixel in the game's own format: all of
// it that is read before its scene is refused.
std::string onePixelJemHeader() {
  const char header[] = {'J', 'E', 'M', 1, 5, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x5d, 0, 0, 1, 0};
  return std::string(header, sizeof(header));
}

class SceneBudget : public OversizedFiles {
protected:
  // Scenes "heavy1", "heavy2", ...: two sprites showing a brush of 2,000
  // frames from the brush file "heavy", some 15 MB each in the 32-bit game.
  static const int32_t kHeavyFrames = 2000;
  static int64_t heavySceneBytes() {
    return 2 * CSCENE_SPRITEBYTES + 2 * CSCENE_KEYBYTES + CSCENE_BRUSHBYTES +
           (int64_t)kHeavyFrames * (CSCENE_BRUSHFRAMEBYTES + 2 * CSCENE_SPRITEFRAMEBYTES);
  }
  void writeHeavyScenes(int32_t nScenes) {
    writeGameFile("data/brushes/heavy.ini", "[brush1]\nid=10\nframes=" + std::to_string(kHeavyFrames) + "\n");
    for (int32_t n = 1; n <= nScenes; n++)
      writeGameFile("data/scenes/heavy" + std::to_string(n) + ".ini",
                    "[scene]\nbrushes=heavy\n[sprite1]\nbrush=10\nid=1\n[sprite2]\nbrush=10\nid=2\n");
  }
  void startAtHall() {
    writeGameFile("data/game/game.ini", "[config]\nstartscene=hall\n");
    writeGameFile("data/scenes/hall.ini", "[scene]\n[sprite1]\nbrush=10\nid=5\n");
    writeGameFile("data/brushes/objects.ini", "[brush1]\nid=10\n");
    ASSERT_TRUE(start());
  }
  // Starts the game at the scene (game.ini names it), which is refused, as
  // one whose pictures pass their bytes, before any picture is decoded; the
  // heap's peak growth in the start.
  int64_t startRefusedForPictures(const std::string &name) {
    static std::atomic<int> nDecodes{0};
    writeGameFile("data/game/game.ini", "[config]\nstartscene=" + name + "\n");
    nDecodes = 0;
    TestGraphic::lpOnDecode = [](const char *) { nDecodes++; };
    HeapMeter meter;
    EXPECT_TRUE(start());
    const int64_t nPeak = meter.peakGrowth();
    TestGraphic::lpOnDecode = nullptr;
    const std::string path = "data/scenes/" + name + ".ini";
    EXPECT_EQ(nDecodes.load(), 0);
    EXPECT_EQ(player->aborted, std::vector<std::string>{path});
    EXPECT_EQ(log->count("Game: cannot load " + path + ": more than 268435456 bytes of pictures"), 1) << log->text();
    return nPeak;
  }
  // Queues the scene for layer 1 and plays frames until it shows there, or
  // its load ended the game.
  void visit(const std::string &name) {
    player->addSceneToLoadQueue(name.c_str(), 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    for (;;) {
      player->renderFrame();
      const CScene *lpScene = player->findScene(name.c_str());
      if ((lpScene && lpScene->nLoadState.load() == CSCENE_INSERTED) || !player->aborted.empty()) return;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << name << " did not show";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

// Twelve distinct scenes visited in turn on an overlay, each left parsed as
// it leaves: once they fill the budget, the scene asked for longest ago
// makes room, and the heap stops growing. Without the budget each scene kept
// its own copy of the brush file for the session.
TEST_F(SceneBudget, ScenesVisitedInTurnStayWithinTheBudget) {
  const int32_t kScenes = 12;
  writeHeavyScenes(kScenes);
  ASSERT_NO_FATAL_FAILURE(startAtHall());
  const int64_t nBudget = 3 * heavySceneBytes() + heavySceneBytes() / 2;
  player->scenes().setBudget(nBudget);
  HeapMeter meter;
  std::vector<int64_t> peaks;
  for (int32_t n = 1; n <= kScenes; n++) {
    ASSERT_NO_FATAL_FAILURE(visit("heavy" + std::to_string(n)));
    ASSERT_TRUE(player->aborted.empty());
    EXPECT_LE(player->scenes().heldBytes(), nBudget);
    peaks.push_back(meter.peakGrowth());
  }
  RecordProperty("peak bytes after 1, 4, 6 and 12 scenes", std::to_string(peaks[0]) + ", " + std::to_string(peaks[3]) +
                                                            ", " + std::to_string(peaks[5]) + ", " +
                                                            std::to_string(peaks[11]));
  EXPECT_EQ(player->findScene("heavy1"), nullptr);
  EXPECT_NE(player->findScene("heavy11"), nullptr);
  // The last six add nothing to the peak the first four and their loads
  // reached, but for the small records each visit keeps (its scene state).
  EXPECT_LT(peaks[11] - peaks[5], (peaks[3] - peaks[0]) / 4)
      << peaks[0] << " " << peaks[3] << " " << peaks[5] << " " << peaks[11];
  stop();
}

// A scene unloaded to make room, here for a scene the main thread waits
// for, comes back as it left: its copy, kept in its state's log, is made
// again when it shows again (in the room that scene, released, makes for a
// load in the background).
TEST_F(SceneBudget, AnUnloadedSceneComesBackAsItLeft) {
  writeHeavyScenes(3);
  ASSERT_NO_FATAL_FAILURE(startAtHall());
  player->scenes().setBudget(2 * heavySceneBytes() + heavySceneBytes() / 2);
  ASSERT_NO_FATAL_FAILURE(visit("heavy1"));
  CScene *lpScene = player->findScene("heavy1");
  ASSERT_NE(lpScene, nullptr);
  ASSERT_NE(player->copySpriteWithNewId(lpScene->sprites.getHead(), nullptr, true, "copy", 0, nullptr), nullptr);
  ASSERT_NO_FATAL_FAILURE(visit("heavy2"));
  CScene *lpLoaded = player->requestScene("heavy3");
  ASSERT_NE(lpLoaded, nullptr);
  player->finishSceneLoad(lpLoaded);
  EXPECT_EQ(lpLoaded->nLoadState.load(), CSCENE_FINISHED);
  EXPECT_LE(player->scenes().heldBytes(), player->scenes().budget());
  ASSERT_EQ(player->findScene("heavy1"), nullptr) << "heavy1 was not unloaded";
  player->releaseScene(lpLoaded);
  ASSERT_NO_FATAL_FAILURE(visit("heavy1"));
  EXPECT_EQ(player->findScene("heavy3"), nullptr) << "heavy3 was not unloaded";
  EXPECT_TRUE(player->aborted.empty());
  lpScene = player->findScene("heavy1");
  ASSERT_NE(lpScene, nullptr);
  EXPECT_EQ(lpScene->sprites.getCount(), 3);
  EXPECT_NE(CScene::findSpriteByName(lpScene, "copy"), nullptr);
  stop();
}

// A scene that asks for nothing more loads also when what is held passes
// the budget (a restore's states are counted whatever the budget): here
// heavy1, released and shown again, whose definition and state are counted
// already and which has no pictures.
TEST_F(SceneBudget, ASceneAskingForNothingMoreLoadsPastTheBudget) {
  writeHeavyScenes(2);
  ASSERT_NO_FATAL_FAILURE(startAtHall());
  ASSERT_NO_FATAL_FAILURE(visit("heavy1"));
  ASSERT_NO_FATAL_FAILURE(visit("heavy2"));
  CScene *lpScene = player->findScene("heavy1");
  ASSERT_NE(lpScene, nullptr);
  ASSERT_EQ(lpScene->nLoadState.load(), CSCENE_PARSED);
  player->scenes().setBudget(player->scenes().heldBytes() - 1);
  lpScene = player->requestScene("heavy1");
  ASSERT_NE(lpScene, nullptr);
  player->finishSceneLoad(lpScene);
  EXPECT_EQ(lpScene->nLoadState.load(), CSCENE_FINISHED);
  EXPECT_TRUE(player->aborted.empty());
  player->scenes().setBudget(CSCENE_BUDGET);
  stop();
}

// A scene that cannot fit is refused with its line and ends the game for
// lack of room, not on its file, which is sound: alone past the budget (the
// loader's refusal), or beside the scenes in use (the start scene in layer
// 0, the first heavy scene in layer 1; the main thread's). The game's own
// ending shows the out-of-memory alert with the scene's name, where it said
// the scene file could not be opened.
TEST_F(SceneBudget, ASceneThatCannotFitIsRefused) {
  struct Case {
    const char *lpszWhat;
    int64_t nBudget;
    std::string line;
  };
  const int64_t nScene = heavySceneBytes();
  const std::string path = "data/scenes/heavy2.ini";
  const Case cases[] = {
      {"alone", nScene - 1, "Game: cannot load " + path + ": " + std::to_string(nScene) + " bytes, more than the " +
                                std::to_string(nScene - 1) + " scenes may hold"},
      {"beside the scenes in use", nScene + nScene / 2,
       "Game: cannot load " + path + ": " + std::to_string(nScene) + " bytes more do not fit beside the "},
  };
  auto refuse = [this, nScene](const Case &test, bool bForReal) {
    writeHeavyScenes(2);
    ASSERT_NO_FATAL_FAILURE(startAtHall());
    player->bAbortForReal = bForReal;
    player->scenes().setBudget(test.nBudget);
    if (test.nBudget > nScene) {
      ASSERT_NO_FATAL_FAILURE(visit("heavy1"));
      ASSERT_TRUE(player->aborted.empty());
      player->addSceneToLoadQueue("heavy2", 2);
      ASSERT_NO_FATAL_FAILURE(visit("heavy2"));
    } else {
      ASSERT_NO_FATAL_FAILURE(visit("heavy2"));
    }
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.lpszWhat);
    ASSERT_NO_FATAL_FAILURE(refuse(test, false));
    EXPECT_EQ(player->aborted, std::vector<std::string>{"out of memory: heavy2"});
    EXPECT_EQ(log->count(test.line), 1) << log->text();
    EXPECT_EQ(log->count("Game: error loading"), 0) << log->text();
    stop();
#ifndef _WIN32
    // Natively the alert box is its caption and text on the error stream.
    // Under Wine the box waits for a click: the entry tests answer those.
    // The ending runs in a fork of this process, which writes on in the
    // program's log: a child started anew would open the log afresh,
    // cutting short what later cases read of it.
    const std::string style = testing::FLAGS_gtest_death_test_style;
    testing::FLAGS_gtest_death_test_style = "fast";
    EXPECT_EXIT(refuse(test, true), testing::ExitedWithCode(KGame::kExitFileError), "Out of memory: heavy2");
    testing::FLAGS_gtest_death_test_style = style;
#endif
  }
}

// Scenes loaded ahead give way as parsed ones do: a shown sprite's
// show-scene actions preload their targets, decoded and counted, which no
// layer shows. A later scene that fits only once both are gone unloads them,
// least recently used first, and the game goes on. They were never
// unloaded, and the later scene ended the game.
TEST_F(SceneBudget, ScenesLoadedAheadGiveWayToASceneThatFitsOnceTheyGo) {
  writeHeavyScenes(2);
  std::string shelf = "[scene]\n";
  for (int32_t n = 1; n <= 2; n++)
    shelf += "[sprite" + std::to_string(n) + "]\nbrush=10\nid=" + std::to_string(n) +
             "\nusereventname=never\neventaction5type=15\neventaction5param=heavy" + std::to_string(n) + "\n";
  writeGameFile("data/scenes/shelf.ini", shelf);
  // Four sprites of the heavy brush: some twice a heavy scene.
  writeGameFile("data/scenes/big.ini",
                "[scene]\nbrushes=heavy\n[sprite1]\nbrush=10\nid=1\n[sprite2]\nbrush=10\nid=2\n"
                "[sprite3]\nbrush=10\nid=3\n[sprite4]\nbrush=10\nid=4\n");
  ASSERT_NO_FATAL_FAILURE(startAtHall());
  player->_bActionLog = true;
  ASSERT_NO_FATAL_FAILURE(visit("shelf"));
  auto preloaded = [this](const char *lpszName) {
    const CScene *lpScene = player->findScene(lpszName);
    return lpScene && !lpScene->lpLoaderThread && lpScene->nLoadState.load() == CSCENE_PICTURES;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!(preloaded("heavy1") && preloaded("heavy2")) && player->aborted.empty()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the scenes were not loaded ahead";
    player->renderFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(player->aborted.empty());
  const int64_t nHeavy = heavySceneBytes();
  const int64_t nBudget = player->scenes().heldBytes() + nHeavy / 2;
  player->scenes().setBudget(nBudget);

  ASSERT_NO_FATAL_FAILURE(visit("big"));
  EXPECT_TRUE(player->aborted.empty());
  const CScene *lpBig = player->findScene("big");
  ASSERT_NE(lpBig, nullptr);
  EXPECT_GT(lpBig->nDefinitionBytes, nHeavy + nHeavy / 2) << "big fits beside one of them";
  EXPECT_EQ(player->findScene("heavy1"), nullptr);
  EXPECT_EQ(player->findScene("heavy2"), nullptr);
  EXPECT_LE(player->scenes().heldBytes(), nBudget);
  EXPECT_EQ(log->count("Game: heavy1 unloaded to make room for big"), 1) << log->text();
  EXPECT_EQ(log->count("Game: heavy2 unloaded to make room for big"), 1) << log->text();
  const std::string text = log->text();
  EXPECT_LT(text.find("Game: heavy1 unloaded"), text.find("Game: heavy2 unloaded")) << "least recently used first";
  // The game goes on: frames, a save and its restore.
  playSaveAndRestore();
  EXPECT_TRUE(player->aborted.empty());
  lpBig = player->findScene("big");
  ASSERT_NE(lpBig, nullptr);
  EXPECT_EQ(lpBig->nLoadState.load(), CSCENE_INSERTED);
  stop();
}

// The reload after a changed file takes the scenes out of their layers,
// loads the start scene again and puts them back; those it took out are no
// candidates to make room for its load. Here the start scene's file grew by
// some heavy scene: another idle scene, used more recently than the overlay,
// makes room and the overlay goes back in layer 1; with none, the reload is
// refused for lack of room with its line and the out-of-memory alert. The
// overlay was unloaded, least recently used, and layer 1 left empty while
// the layers still named it.
TEST_F(SceneBudget, TheReloadPutsBackTheScenesItTookOut) {
  for (bool bOtherIdle : {true, false}) {
    SCOPED_TRACE(bOtherIdle ? "another idle scene" : "no other idle scene");
    writeHeavyScenes(2);
    ASSERT_NO_FATAL_FAILURE(startAtHall());
    player->_bActionLog = true;
    ASSERT_NO_FATAL_FAILURE(visit("heavy1"));
    if (bOtherIdle) {
      CScene *lpIdle = player->requestScene("heavy2");
      ASSERT_NE(lpIdle, nullptr);
      player->finishSceneLoad(lpIdle);
      player->releaseScene(lpIdle);
      ASSERT_EQ(lpIdle->nLoadState.load(), CSCENE_PARSED);
    }
    writeGameFile("data/scenes/hall.ini",
                  "[scene]\nbrushes=heavy\n[sprite1]\nbrush=10\nid=1\n[sprite2]\nbrush=10\nid=2\n");
    player->findScene("hall")->nFileTime -= 10;  // as if the file had been written since
    const int64_t nBudget = player->scenes().heldBytes() + heavySceneBytes() / 2;
    player->scenes().setBudget(nBudget);
    log->take();

    player->_bReloadRequested = true;
    player->renderFrame();
    const CScene *lpOverlay = player->findScene("heavy1");
    ASSERT_NE(lpOverlay, nullptr) << log->text();
    EXPECT_EQ(lpOverlay->nLoadState.load(), CSCENE_INSERTED);
    EXPECT_EQ(lpOverlay->nLayer, 1);
    EXPECT_STREQ(player->persistentState().layerScene(1), "heavy1");
    EXPECT_EQ(log->count("Game: heavy1 unloaded"), 0) << log->text();
    EXPECT_LE(player->scenes().heldBytes(), nBudget);
    const CScene *lpHall = player->findScene("hall");
    if (bOtherIdle) {
      EXPECT_TRUE(player->aborted.empty());
      EXPECT_EQ(log->count("Game: heavy2 unloaded to make room for hall"), 1) << log->text();
      EXPECT_EQ(player->findScene("heavy2"), nullptr);
      ASSERT_NE(lpHall, nullptr);
      EXPECT_EQ(lpHall->nLoadState.load(), CSCENE_INSERTED);
      EXPECT_EQ(lpHall->nLayer, 0);
      // The game goes on: frames, a save and its restore.
      playSaveAndRestore();
      EXPECT_TRUE(player->aborted.empty());
    } else {
      EXPECT_EQ(player->aborted, std::vector<std::string>{"out of memory: hall"});
      EXPECT_EQ(log->count("Game: cannot load data/scenes/hall.ini: "), 1) << log->text();
      EXPECT_EQ(log->count("bytes more do not fit beside the"), 1) << log->text();
    }
    stop();
  }
}

class SceneStateBudget : public SceneBudget {
protected:
  // Scenes "crowd1", "crowd2", ...: kSprites sprites of a one-frame brush,
  // whose states stay for the session.
  static const int32_t kSprites = 64;
  void writeCrowdScenes(int32_t nScenes) {
    std::string text = "[scene]\n";
    for (int32_t n = 1; n <= kSprites; n++)
      text += "[sprite" + std::to_string(n) + "]\nbrush=10\nid=" + std::to_string(n) + "\n";
    for (int32_t n = 1; n <= nScenes; n++) writeGameFile("data/scenes/crowd" + std::to_string(n) + ".ini", text);
  }
  // What the states the player holds count, each by the name of its scene.
  int64_t countedStates() {
    int64_t nBytes = 0;
    for (const char *lpszName : {"hall", "crowd1", "crowd2", "crowd3"}) nBytes += player->scenes().stateBytes(lpszName);
    return nBytes;
  }
  // Scenes "keep1", "keep2", ...: kSprites sprites, and a script whose
  // saved table holds a text of nBytes, captured into the scene's state as
  // the scene is left.
  void writeKeepingScenes(int32_t nScenes, int32_t nBytes) {
    writeGameFile("data/scripts/keep.lua",
                  "_SavedState = { text = string.rep('x', " + std::to_string(nBytes) + ") }\n");
    std::string text = "[scene]\nscript1=keep.lua\n";
    for (int32_t n = 1; n <= kSprites; n++)
      text += "[sprite" + std::to_string(n) + "]\nbrush=10\nid=" + std::to_string(n) + "\n";
    for (int32_t n = 1; n <= nScenes; n++) writeGameFile("data/scenes/keep" + std::to_string(n) + ".ini", text);
  }
  // Runs the line in the script of the scene shown.
  bool inScene(const char *lpszName, const std::string &line) {
    CScene *lpScene = player->findScene(lpszName);
    return lpScene && lpScene->lpScripts[0] && lpScene->lpScripts[0]->execute(line.c_str());
  }
  std::string refusedForRoom(const std::string &name, int64_t nBudget) {
    return "Game: the saved state of scene " + name + " is not captured: its snapshots have no room in the " +
           std::to_string(nBudget) + " bytes scenes may hold; the previous one is kept";
  }
  // What the snapshots those states keep take, as they stand.
  int64_t keptSnapshots() {
    int64_t nBytes = 0;
    for (const char *lpszName : {"hall", "crowd1", "crowd2", "crowd3"}) {
      if (const CSceneState *lpState = player->findSceneState(lpszName)) nBytes += lpState->snapshotBytes();
    }
    return nBytes;
  }
};

// Distinct scenes visited in turn leave their states behind, counted in the
// budget: once the states fill what the unloaded scenes gave back, the next
// new scene is refused with its line and ends the game for lack of room.
// Uncounted, the states grew past the budget unseen.
TEST_F(SceneStateBudget, StatesFillingTheBudgetRefuseTheNextNewScene) {
  const int32_t kScenes = 12;
  writeCrowdScenes(kScenes);
  ASSERT_NO_FATAL_FAILURE(startAtHall());
  ASSERT_NO_FATAL_FAILURE(visit("crowd1"));
  // Room for the scene shown, the one coming and six states beside the hall.
  const CScene *lpFirst = player->findScene("crowd1");
  ASSERT_NE(lpFirst, nullptr);
  const int64_t nScene = lpFirst->nDefinitionBytes, nState = player->scenes().stateBytes("crowd1");
  EXPECT_GE(nState, CSCENE_STATEBYTES + kSprites * (int64_t)CSCENE_SPRITESTATEBYTES);
  const int64_t nBudget = player->scenes().heldBytes() + nScene + 5 * nState + nState / 2;
  player->scenes().setBudget(nBudget);
  int32_t nVisited = 1;
  for (int32_t n = 2; n <= kScenes && player->aborted.empty(); n++) {
    ASSERT_NO_FATAL_FAILURE(visit("crowd" + std::to_string(n)));
    EXPECT_LE(player->scenes().heldBytes(), nBudget);
    if (player->aborted.empty()) nVisited = n;
  }
  EXPECT_EQ(nVisited, 6);
  EXPECT_GE(player->scenes().heldStateBytes(), 6 * nState);
  EXPECT_EQ(player->aborted, std::vector<std::string>{"out of memory: crowd7"});
  EXPECT_EQ(log->count("Game: cannot load data/scenes/crowd7.ini: " + std::to_string(nState) +
                       " bytes more do not fit beside the "),
            1)
      << log->text();
  stop();
}

// Saves restored (F10) and restarts (F11) free the states and make them
// again: what they count stays what they hold, however often; a state that
// goes with its scene gives its bytes back, and one a save brings back
// without its scene counts them again.
TEST_F(SceneStateBudget, RestoresAndRestartsKeepTheCountOfStates) {
  const int32_t kF9 = 0x78, kF10 = 0x79, kF11 = 0x7a;
  writeCrowdScenes(3);
  ASSERT_NO_FATAL_FAILURE(startAtHall());
  for (int32_t n = 1; n <= 3; n++) ASSERT_NO_FATAL_FAILURE(visit("crowd" + std::to_string(n)));
  // The snapshots the scenes' scripts left, and those the save captures,
  // come and go with the states that keep them: counted as they stand.
  EXPECT_EQ(player->scenes().heldStateBytes(), countedStates());
  const int64_t nStates = player->scenes().heldStateBytes() - keptSnapshots();
  EXPECT_GE(nStates, 3 * (CSCENE_STATEBYTES + kSprites * (int64_t)CSCENE_SPRITESTATEBYTES));
  pressFunctionKey(kF9);
  ASSERT_TRUE(KMiscTools::fileExists(stateFile("game01.sav").c_str()));
  const int64_t nHeld = player->scenes().heldBytes() - keptSnapshots();
  for (int32_t i = 0; i < 8; i++) {
    pressFunctionKey(i % 2 ? kF11 : kF10);
    EXPECT_EQ(player->scenes().heldStateBytes() - keptSnapshots(), nStates) << "round " << i;
    EXPECT_EQ(player->scenes().heldBytes() - keptSnapshots(), nHeld) << "round " << i;
    EXPECT_EQ(countedStates(), player->scenes().heldStateBytes()) << "round " << i;
  }
  // Unloaded and its state let go by a restart: nothing of it counts.
  pressFunctionKey(kF10);
  const int64_t nFirst = player->scenes().stateBytes("crowd1") - player->findSceneState("crowd1")->snapshotBytes();
  EXPECT_GE(nFirst, CSCENE_STATEBYTES + kSprites * (int64_t)CSCENE_SPRITESTATEBYTES);
  CScene *lpFirst = player->findScene("crowd1");
  ASSERT_NE(lpFirst, nullptr);
  ASSERT_LT(lpFirst->nLayer, 0);
  player->unloadScene(lpFirst);
  delete lpFirst;
  EXPECT_EQ(player->scenes().heldStateBytes() - keptSnapshots(), nStates) << "its state stays";
  pressFunctionKey(kF11);
  EXPECT_EQ(player->scenes().stateBytes("crowd1"), 0);
  EXPECT_EQ(player->scenes().heldStateBytes() - keptSnapshots(), nStates - nFirst);
  // Brought back by the save, without its scene: counted as it is held.
  pressFunctionKey(kF10);
  EXPECT_EQ(player->scenes().stateBytes("crowd1") - player->findSceneState("crowd1")->snapshotBytes(), nFirst);
  EXPECT_EQ(player->scenes().heldStateBytes() - keptSnapshots(), nStates);
  EXPECT_TRUE(player->aborted.empty());
  stop();
}

// The states' counted sizes are the 32-bit game's, measured here in its
// run with its heap's 8-byte block headers: a state of the most sprites
// holds no more than it counts, in the native build's word size too.
TEST_F(SceneStateBudget, AStateHoldsNoMoreThanItCounts) {
  const int32_t kStates = CSCENE_MAXSPRITES;
  std::unique_ptr<CSprite> sprite(new CSprite());
  HeapMeter meter;
  std::unique_ptr<CSceneState> state(new CSceneState("crowd"));
  for (int32_t n = 1; n <= kStates; n++) {
    sprite->nId = (uint32_t)n;
    ASSERT_NE(state->getSpriteState(sprite.get()), nullptr);
  }
  // A block each for the state, its index's buckets and each sprite's first
  // anchor, and for each block of sprite states and its entry in the pool.
  const int64_t nPoolBlocks = 2 * ((kStates + CSpriteStatePool::kStatesPerBlock - 1) / CSpriteStatePool::kStatesPerBlock);
  const int64_t nHeld = meter.peakGrowth() + 8 * (2 + (int64_t)kStates + nPoolBlocks);
  const int64_t nCounted = CSCENE_STATEBYTES + kStates * (int64_t)(CSCENE_SPRITESTATEBYTES + CSCENE_ANCHORBYTES);
  RecordProperty("bytes held by a state of " + std::to_string(kStates) + " sprites, and counted",
                 std::to_string(nHeld) + ", " + std::to_string(nCounted));
  EXPECT_LE(nHeld, nCounted);
  EXPECT_GT(nHeld, kStates * (int64_t)sizeof(CSpriteState));
}

// A state's sprite states share heap blocks: a state of the most sprites
// holds a block for each sprite's first anchor, as it did, and a few for
// the sprite states themselves. Made each in a small block of its own,
// scenes of thousands of sprites kept for a session cut the heap's free
// lists up around them, and under Wine each scene's cut cost more than the
// one before.
TEST_F(SceneStateBudget, SpriteStatesShareHeapBlocks) {
  const int32_t kStates = CSCENE_MAXSPRITES;
  std::unique_ptr<CSprite> sprite(new CSprite());
  std::unique_ptr<CSceneState> state(new CSceneState("crowd"));
  HeapMeter meter;
  for (int32_t n = 1; n <= kStates; n++) {
    sprite->nId = (uint32_t)n;
    ASSERT_NE(state->getSpriteState(sprite.get()), nullptr);
  }
  const int64_t nBlocks = meter.blockGrowth();
  state.reset();
  const int64_t nLeft = meter.blockGrowth();
  RecordProperty("heap blocks held by the sprite states of a state of " + std::to_string(kStates) + " sprites",
                 std::to_string(nBlocks));
  EXPECT_LE(nBlocks, kStates + kStates / 16);
  // Freed, the states give their blocks back, but one kept for the next.
  EXPECT_LE(nLeft, 2);
}

// Scenes whose scripts keep large saved tables leave them in their states
// as they are left, counted in the budget: idle scenes make room, and once
// none is left a capture is refused with its line, the state keeping what it
// had, which comes back when its scene is shown again. Uncounted, the
// snapshots grew past the budget unseen. The scenes are visited once first,
// so that their states are there before the snapshots fill the room.
TEST_F(SceneStateBudget, SnapshotsKeptInStatesAreCountedOrRefused) {
  const int32_t kScenes = 8, kBytes = 64 << 10;
  writeKeepingScenes(kScenes, 0);
  ASSERT_NO_FATAL_FAILURE(startAtHall());
  for (int32_t n = 1; n <= kScenes; n++) ASSERT_NO_FATAL_FAILURE(visit("keep" + std::to_string(n)));
  const CScene *lpLast = player->findScene("keep8");
  ASSERT_NE(lpLast, nullptr);
  const int64_t nScene = lpLast->nDefinitionBytes + lpLast->nPictureBytes;
  for (int32_t n = 1; n < kScenes; n++) {
    CScene *lpScene = player->findScene(("keep" + std::to_string(n)).c_str());
    ASSERT_NE(lpScene, nullptr);
    ASSERT_LT(lpScene->nLayer, 0);
    player->unloadScene(lpScene);
    delete lpScene;
  }
  // Room for the scene coming and three snapshots and a half; a sixteenth
  // of it, what one state may keep, holds two.
  const int64_t nBudget = player->scenes().heldBytes() + nScene + 3 * kBytes + kBytes / 2;
  ASSERT_GT(nBudget / 16, 2 * kBytes + 4096);
  player->scenes().setBudget(nBudget);
  const std::string grow = "_SavedState.text = string.rep('x', " + std::to_string(kBytes) + ")";
  for (int32_t n = 1; n <= kScenes; n++) {
    const std::string name = "keep" + std::to_string(n);
    ASSERT_NO_FATAL_FAILURE(visit(name));
    ASSERT_TRUE(player->aborted.empty()) << name;
    ASSERT_TRUE(inScene(name.c_str(), grow));
    EXPECT_LE(player->scenes().heldBytes(), nBudget);
  }
  ASSERT_NO_FATAL_FAILURE(visit("keep1"));
  ASSERT_TRUE(player->aborted.empty());
  int32_t nKept = 0;
  for (int32_t n = 1; n <= kScenes; n++) {
    const std::string name = "keep" + std::to_string(n);
    const CSceneState *lpState = player->findSceneState(name.c_str());
    ASSERT_NE(lpState, nullptr) << name;
    EXPECT_EQ(player->scenes().stateSnapshotBytes(name.c_str()), lpState->snapshotBytes()) << name;
    const bool bKept = lpState->snapshotBytes() > kBytes;
    nKept += bKept;
    EXPECT_EQ(log->count(refusedForRoom(name, nBudget)), bKept ? 0 : 1) << name;
  }
  EXPECT_EQ(nKept, 3) << log->text();

  // The first scene, shown again with its table back, grows it: no room for
  // it, and the table it left before comes back.
  const std::string kept = "assert(_SavedState.text == string.rep('x', " + std::to_string(kBytes) + "))";
  ASSERT_TRUE(inScene("keep1", kept));
  log->take();
  ASSERT_TRUE(inScene("keep1", "_SavedState.text = string.rep('y', " + std::to_string(2 * kBytes) + ")"));
  ASSERT_NO_FATAL_FAILURE(visit("keep2"));
  EXPECT_EQ(log->count(refusedForRoom("keep1", nBudget)), 1) << log->text();
  ASSERT_NO_FATAL_FAILURE(visit("keep1"));
  EXPECT_TRUE(inScene("keep1", kept));
  EXPECT_LE(player->scenes().heldBytes(), nBudget);
  EXPECT_TRUE(player->aborted.empty());
  stop();
}

// One state keeps no more snapshots than a save file may hold, nor more
// than a sixteenth of the budget: here, under a budget of 16 MB, 1 MB. A
// capture within it is kept; one past it is refused with its line, and the
// state keeps what it had, whatever the room.
TEST_F(SceneStateBudget, ACaptureBeyondWhatOneStateMayKeepIsRefused) {
  const int64_t nMost = 1 << 20;
  writeKeepingScenes(2, 16);
  ASSERT_NO_FATAL_FAILURE(startAtHall());
  player->scenes().setBudget(16 * nMost);
  const std::string past = "Game: the saved state of scene keep1 is not captured: its snapshots would pass the " +
                           std::to_string(nMost) + " bytes one state may keep; the previous one is kept";
  struct Case {
    int64_t nBytes;
    bool bKept;
  };
  const Case cases[] = {{nMost / 2, true}, {nMost + 1, false}, {nMost - 4096, true}};
  int64_t nKept = 0;
  for (const Case &test : cases) {
    SCOPED_TRACE(test.nBytes);
    log->take();
    ASSERT_NO_FATAL_FAILURE(visit("keep1"));
    ASSERT_TRUE(inScene("keep1", "_SavedState.text = string.rep('z', " + std::to_string(test.nBytes) + ")"));
    ASSERT_NO_FATAL_FAILURE(visit("keep2"));
    const int64_t nHeld = player->findSceneState("keep1")->snapshotBytes();
    EXPECT_EQ(player->scenes().stateSnapshotBytes("keep1"), nHeld);
    EXPECT_EQ(log->count(past), test.bKept ? 0 : 1) << log->text();
    if (test.bKept) {
      EXPECT_GT(nHeld, test.nBytes);
      EXPECT_LE(nHeld, nMost);
      nKept = nHeld;
    } else {
      EXPECT_EQ(nHeld, nKept);
    }
  }
  // A table far past it is not even taken whole: its snapshot stops at the
  // limit, before the memory for the rest is spent.
  ASSERT_NO_FATAL_FAILURE(visit("keep1"));
  ASSERT_TRUE(inScene("keep1", "_SavedState.text = string.rep('z', " + std::to_string(8 * nMost) + ")"));
  log->take();
  HeapMeter meter;
  player->captureSavedState(player->findScene("keep1"));
  EXPECT_LT(meter.peakGrowth(), 3 * nMost);
  EXPECT_EQ(log->count(past), 1);
  EXPECT_EQ(player->findSceneState("keep1")->snapshotBytes(), nKept);
  EXPECT_TRUE(player->aborted.empty());
  stop();
}

// A capture stops once the tables it took pass what one state may keep
// together: the table that passes it stops there, and no table after it is
// serialised, however many sprites' scripts are left. Each table's root has
// a __persist function, which its serialisation runs first: a count of the
// scripts whose table was serialised. The line says so once.
TEST_F(SceneStateBudget, ACaptureStopsOnceItsTablesTogetherPassWhatOneStateMayKeep) {
  const int64_t nMost = 1 << 20;
  const int32_t kHooked = 8;
  // The rebuild function makes the table again with its __persist.
  writeGameFile("data/scripts/hooked.lua",
                "local hook = {}\n"
                "hook.__persist = function(t)\n"
                "  persisted = persisted + 1\n"
                "  local text = t.text\n"
                "  return function() return setmetatable({text = text}, hook) end\n"
                "end\n"
                "_SavedState = setmetatable({}, hook)\n"
                "persisted = 0\n");
  std::string hooks = "[scene]\n";
  for (int32_t n = 1; n <= kHooked; n++)
    hooks += "[sprite" + std::to_string(n) + "]\nbrush=10\nid=" + std::to_string(n) + "\nscript1=hooked.lua\n";
  writeGameFile("data/scenes/hooks.ini", hooks);
  ASSERT_NO_FATAL_FAILURE(startAtHall());
  player->scenes().setBudget(16 * nMost);
  ASSERT_EQ(player->scenes().stateSnapshotLimit(), nMost);
  ASSERT_NO_FATAL_FAILURE(visit("hooks"));
  CScene *lpScene = player->findScene("hooks");
  ASSERT_NE(lpScene, nullptr);
  // Two tables and their blocks fit in what one state may keep, three do not.
  const std::string fill = "persisted = 0 _SavedState.text = string.rep('h', " + std::to_string(2 * nMost / 5) + ")";
  auto script = [&](int32_t n) { return lpScene->findSpriteById((uint32_t)n)->lpSpriteScripts[0]; };
  for (int32_t n = 1; n <= kHooked; n++) ASSERT_TRUE(script(n)->execute(fill.c_str()));
  log->take();
  player->captureSavedState(lpScene);
  std::vector<int32_t> serialised;
  for (int32_t n = 1; n <= kHooked; n++) serialised.push_back(script(n)->getIntValue("persisted"));
  EXPECT_EQ(serialised, (std::vector<int32_t>{1, 1, 1, 0, 0, 0, 0, 0})) << log->text();
  EXPECT_EQ(log->count("Game: the saved state of scene hooks is not captured: its snapshots would pass the " +
                       std::to_string(nMost) + " bytes one state may keep; the previous one is kept"),
            1)
      << log->text();
  const CSceneState *lpState = player->findSceneState("hooks");
  ASSERT_NE(lpState, nullptr);
  EXPECT_LE(lpState->snapshotBytes(), nMost);
  EXPECT_EQ(player->scenes().stateSnapshotBytes("hooks"), lpState->snapshotBytes());
  EXPECT_TRUE(player->aborted.empty());
  stop();
}

// What a shown scene's state gains is counted too, and refused with its line
// when no room is left: a copy (a sprite's state more) is not made, and a
// change whose record the full action log would grow for is not kept. With
// room, each counts what it adds.
TEST_F(SceneStateBudget, ACopyOrAChangeWithoutRoomInTheStateIsRefused) {
  ASSERT_NO_FATAL_FAILURE(startAtHall());
  CScene *lpHall = player->findScene("hall");
  ASSERT_NE(lpHall, nullptr);
  CSprite *lpSprite = lpHall->sprites.getHead();
  ASSERT_NE(lpSprite, nullptr);
  const int64_t nState = player->scenes().stateBytes("hall");
  player->scenes().setBudget(player->scenes().heldBytes());
  EXPECT_EQ(player->copySpriteWithNewId(lpSprite, nullptr, true, "copy", 0, nullptr), nullptr);
  EXPECT_EQ(log->count("Game: sprite 00000005 cannot be copied in scene hall: its state has no room in the "), 1)
      << log->text();
  player->moveToFront(lpSprite, false);
  EXPECT_EQ(log->count("Game: a change of scene hall is not kept: its action log has no room in the "), 1);
  EXPECT_EQ(player->getSceneState("hall")->nActions, 0);
  EXPECT_EQ(lpHall->sprites.getCount(), 1);
  EXPECT_EQ(player->scenes().stateBytes("hall"), nState);

  player->scenes().setBudget(CSCENE_BUDGET);
  player->moveToFront(lpSprite, false);
  EXPECT_EQ(player->getSceneState("hall")->nActions, 1);
  EXPECT_EQ(player->scenes().stateBytes("hall"), nState + (int64_t)sizeof(CSceneAction));
  ASSERT_NE(player->copySpriteWithNewId(lpSprite, nullptr, true, "copy", 0, nullptr), nullptr);
  EXPECT_GE(player->scenes().stateBytes("hall"), nState + CSCENE_SPRITESTATEBYTES + 2 * (int64_t)sizeof(CSceneAction));
  EXPECT_EQ(player->scenes().heldStateBytes(), player->scenes().stateBytes("hall"));
  EXPECT_TRUE(player->aborted.empty());
  stop();
}

// A copy made while a scene plays counts its sprite, keys and frames in the
// budget before it is made, and is refused with its line when they have no
// room. A copy deleted gives its bytes back by the next copy; all of them
// go with their scene's unload and come again with its replay, so a scene
// left, unloaded or not, and shown again holds the same figure each time.
TEST_F(SceneStateBudget, CopiesCountTheirBytesUntilTheirSceneGoes) {
  const int64_t nCopy = CSCENE_SPRITEBYTES + CSCENE_KEYBYTES + (int64_t)kHeavyFrames * CSCENE_SPRITEFRAMEBYTES;
  writeHeavyScenes(2);
  ASSERT_NO_FATAL_FAILURE(startAtHall());
  ASSERT_NO_FATAL_FAILURE(visit("heavy1"));
  CScene *lpScene = player->findScene("heavy1");
  ASSERT_NE(lpScene, nullptr);
  const uint32_t nSourceId = lpScene->sprites.getHead()->nId;
  auto copy = [&](const char *lpszName) {
    CSprite *lpSource = lpScene->findSpriteById(nSourceId);
    return lpSource ? player->copySpriteWithNewId(lpSource, nullptr, true, lpszName, 0, nullptr) : nullptr;
  };
  int64_t nHeld = player->scenes().heldBytes(), nState = player->scenes().stateBytes("heavy1");
  CSprite *lpDeleted = copy("deleted");
  ASSERT_NE(lpDeleted, nullptr);
  EXPECT_EQ(lpScene->nCopyBytes, nCopy);
  EXPECT_EQ(player->scenes().heldBytes() - nHeld, nCopy + player->scenes().stateBytes("heavy1") - nState);
  player->deleteSprite(lpDeleted);
  player->renderFrame();
  ASSERT_EQ(CScene::findSpriteByName(lpScene, "deleted"), nullptr);
  ASSERT_NE(copy("kept"), nullptr);
  EXPECT_EQ(lpScene->nCopyBytes, nCopy);

  nHeld = player->scenes().heldBytes();
  player->scenes().setBudget(nHeld + nCopy - 1);
  EXPECT_EQ(copy("refused"), nullptr);
  EXPECT_EQ(log->count("Game: sprite 00000001 cannot be copied in scene heavy1: its bytes have no room in the " +
                       std::to_string(nHeld + nCopy - 1) + " bytes scenes may hold"),
            1)
      << log->text();
  EXPECT_EQ(CScene::findSpriteByName(lpScene, "refused"), nullptr);
  EXPECT_EQ(lpScene->nCopyBytes, nCopy);
  EXPECT_LE(player->scenes().heldBytes(), player->scenes().budget());

  player->scenes().setBudget(CSCENE_BUDGET);
  std::vector<int64_t> held;
  for (int32_t nRound = 0; nRound < 6; nRound++) {
    ASSERT_NO_FATAL_FAILURE(visit("heavy2"));
    if (nRound % 2) {
      lpScene = player->findScene("heavy1");
      ASSERT_NE(lpScene, nullptr);
      ASSERT_LT(lpScene->nLayer, 0);
      player->unloadScene(lpScene);
      delete lpScene;
    }
    ASSERT_NO_FATAL_FAILURE(visit("heavy1"));
    lpScene = player->findScene("heavy1");
    ASSERT_NE(lpScene, nullptr);
    ASSERT_NE(CScene::findSpriteByName(lpScene, "kept"), nullptr) << "round " << nRound;
    EXPECT_EQ(lpScene->nCopyBytes, nCopy) << "round " << nRound;
    held.push_back(player->scenes().heldBytes());
  }
  EXPECT_EQ(held, std::vector<int64_t>(held.size(), held[0]));
  EXPECT_TRUE(player->aborted.empty());
  stop();
}

// Sprite states that cost what they keep: scenes at the most sprites and keys
// leave states of some 1.2 MB, not the 5.7 MB of twenty empty snapshot
// blocks a sprite, so that a game of 150 such scenes plays to the end and
// back within the budget. Here four, in a budget scaled to them: what the
// game's budget leaves for each of 150 states beside three such scenes.
class StateCostBudget : public SceneBudget {};

TEST_F(StateCostBudget, ScenesAtTheMostSpritesVisitedInTurnAllComeBack) {
  const int32_t kScenes = 4, kKeys = CSCENE_MAXKEYS / CSCENE_MAXSPRITES;
  std::string text = "[scene]\n";
  for (int32_t n = 1; n <= CSCENE_MAXSPRITES; n++)
    text += "[sprite" + std::to_string(n) + "]\nbrush=10\nid=" + std::to_string(n) + "\nkeys=" + std::to_string(kKeys) +
            "\n";
  for (int32_t n = 1; n <= kScenes; n++) writeGameFile("data/scenes/full" + std::to_string(n) + ".ini", text);
  ASSERT_NO_FATAL_FAILURE(startAtHall());
  ASSERT_NO_FATAL_FAILURE(visit("full1"));
  const CScene *lpFirst = player->findScene("full1");
  ASSERT_NE(lpFirst, nullptr);
  ASSERT_EQ(lpFirst->sprites.getCount(), CSCENE_MAXSPRITES);
  ASSERT_EQ(lpFirst->heldKeys(), CSCENE_MAXKEYS);
  const int64_t nScene = lpFirst->nDefinitionBytes + lpFirst->nPictureBytes;
  const int64_t nPerState = (CSCENE_BUDGET - 3 * nScene) / 150;
  const int64_t nBudget = player->scenes().heldBytes() + nScene + (kScenes - 1) * nPerState;
  player->scenes().setBudget(nBudget);
  for (int32_t n = 2; n <= kScenes; n++) {
    ASSERT_NO_FATAL_FAILURE(visit("full" + std::to_string(n)));
    ASSERT_TRUE(player->aborted.empty()) << "full" << n;
  }
  ASSERT_NO_FATAL_FAILURE(visit("full1"));
  EXPECT_TRUE(player->aborted.empty());
  EXPECT_LE(player->scenes().heldBytes(), nBudget);
  RecordProperty("bytes a state counts, and of room for each",
                 std::to_string(player->scenes().stateBytes("full2")) + ", " + std::to_string(nPerState));
  stop();
}

// A restore (F10) of a save made before the copy, and a restart (F11),
// remove the copies of a shown scene, and give their bytes back at once.
// They stayed counted until the scene's next copy.
TEST_F(SceneStateBudget, ARestoreOrARestartGivesBackTheBytesOfTheCopiesItRemoves) {
  const int32_t kF9 = 0x78, kF10 = 0x79, kF11 = 0x7a;
  const int64_t nCopy = CSCENE_SPRITEBYTES + CSCENE_KEYBYTES + (int64_t)kHeavyFrames * CSCENE_SPRITEFRAMEBYTES;
  writeHeavyScenes(1);
  ASSERT_NO_FATAL_FAILURE(startAtHall());
  ASSERT_NO_FATAL_FAILURE(visit("heavy1"));
  pressFunctionKey(kF9);
  ASSERT_TRUE(KMiscTools::fileExists(stateFile("game01.sav").c_str()));
  for (int32_t nKey : {kF10, kF11}) {
    SCOPED_TRACE(nKey == kF10 ? "F10" : "F11");
    CScene *lpScene = player->findScene("heavy1");
    ASSERT_NE(lpScene, nullptr);
    ASSERT_NE(player->copySpriteWithNewId(lpScene->sprites.getHead(), nullptr, true, "copy", 0, nullptr), nullptr);
    ASSERT_EQ(lpScene->nCopyBytes, nCopy);
    const int64_t nHeld = player->scenes().heldBytes();
    pressFunctionKey(nKey);
    EXPECT_EQ(player->findScene("heavy1"), lpScene) << "the scene stays loaded";
    EXPECT_EQ(CScene::findSpriteByName(lpScene, "copy"), nullptr);
    EXPECT_EQ(lpScene->nCopyBytes, 0);
    EXPECT_LE(player->scenes().heldBytes(), nHeld - nCopy);
  }
  EXPECT_TRUE(player->aborted.empty());
  stop();
}

// Three pictures at the pixel limit, 768 MB decoded, are refused from their
// headers before any is decoded.
TEST_F(SceneBudget, PicturesPastTheirBytesAreRefusedBeforeAnyIsDecoded) {
  writeGameFile("data/scenes/gallery.ini",
                "[scene]\n[sprite1]\nbrush=1\n[sprite2]\nbrush=10\natlas1index=1\natlas2index=2\n");
  writeGameFile("data/brushes/objects.ini", "[brush1]\nid=1\n[brush2]\nid=10\nframes=2\n");
  const std::string picture = greyJpeg(8192, 8192), alpha = onePixelJemHeader();
  writeGameFile("data/graphics/scene_gallery_background.jpg", picture);
  for (const char *lpszAtlas : {"atlas1", "atlas2"}) {
    // The atlases come as JPEG pairs: a bitmap of an earlier case would be read first.
    remove(gameFile(std::string("data/graphics/scene_gallery_") + lpszAtlas + ".bmp").c_str());
    writeGameFile(std::string("data/graphics/scene_gallery_") + lpszAtlas + ".jpg", picture);
    writeGameFile(std::string("data/graphics/scene_gallery_") + lpszAtlas + "_a.jem", alpha);
  }
  EXPECT_LT(startRefusedForPictures("gallery"), 64 << 20);
  stop();
}

// A bitmap's header of 24-bit pixels with the sides given.
std::string bitmapHeader(uint32_t nWidth, uint32_t nHeight) {
  const uint64_t nPixelBytes = (uint64_t)nWidth * 3 * nHeight;
  std::string bitmap("BM", 2);
  bitmap += le32((uint32_t)(54 + nPixelBytes)) + le32(0) + le32(54) + le32(40) + le32(nWidth) + le32(nHeight);
  bitmap += std::string("\x01\x00\x18\x00", 4) + le32(0) + le32((uint32_t)nPixelBytes);
  return bitmap.append(16, '\0');
}

// A scene's picture or a font's page whose header cannot be read, or whose
// sides pass the pixel limit, is refused as its decoder refuses it, and one
// whose header reads but whose decode fails is refused by its decode, all
// one way: the decoder's line, the line of a picture that could not be
// loaded, and the picture or page (or the file of a pair at fault) as the
// failed file, not the scene file for a sum of pictures it never reached.
// Each scene has a small background beside it. A missing picture or page
// stays a failed decode.
TEST_F(SceneBudget, ADamagedPictureOrFontPageIsRefusedNamingIt) {
  std::string random(23 * 1024, '\0');
  std::mt19937 bytes(11);
  for (char &c : random) c = (char)bytes();
  random[0] = 'B';
  random[1] = 'X';  // not "BM": no bitmap header
  std::string randomPage = random;
  randomPage.replace(0, 3, "XYZ");  // not "JEM"
  std::string negative = bitmapHeader(16, 16);
  negative.replace(18, 4, le32(0xfffffff0u));  // a width of -16
  negative.append(16 * 16 * 3, '\0');
  std::string widest = bitmapHeader(0x7fffffffu, 0x7fffffffu);
  std::string widestJpeg = greyJpeg(8, 8);
  widestJpeg.replace(76, 4, "\xfd\xe8\xfd\xe8", 4);  // 65,000 pixels each way
  std::string badAlpha = onePixelJemHeader();
  badAlpha.replace(8, 4, le32(0xffffffffu));  // a width of -1
  std::string cutPage = onePixelJemHeader();
  cutPage.replace(8, 8, le32(16) + le32(16));  // no pixels for its sides
  struct Case {
    const char *lpszWhat;
    const char *lpszFile;  // written under data/graphics; a page is named with its folder
    std::string bytes;
    const char *lpszLine;  // the decoder's
  };
  const char *const lpszPage = "font_40_1.jem";
  const Case cases[] = {
      {"random bytes", "scene_gallery_atlas1.bmp", random, "BMP: not a bitmap file"},
      {"a negative width", "scene_gallery_atlas1.bmp", negative, "BMP: invalid size, -16 x 16"},
      {"the widest sides", "scene_gallery_atlas1.bmp", widest, "BMP: file is too short"},
      {"sides past the limit", "scene_gallery_atlas1.jpg", widestJpeg,
       "Jpeg: image of 65000 x 65000 pixels is too large"},
      {"an alpha file of a negative width", "scene_gallery_atlas1_a.jem", badAlpha, "JEM: invalid size, -1 x 1"},
      {"a picture without its pixels", "scene_gallery_atlas1.bmp", bitmapHeader(16, 16), "BMP: file is too short"},
      {"a missing picture", "scene_gallery_atlas1.bmp", "", nullptr},
      {"a page of random bytes", lpszPage, randomPage, "JEM: invalid signature 0x58 0x59 0x5a"},
      {"a page of a negative width", lpszPage, badAlpha, "JEM: invalid size, -1 x 1"},
      {"a page without its pixels", lpszPage, cutPage, "JEM: image data too short for 16 x 16 pixels"},
      {"a missing page", lpszPage, "", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszWhat);
    const bool bPage = c.lpszFile == lpszPage;
    const std::string failed = bPage ? std::string("data/graphics/") + c.lpszFile : std::string(c.lpszFile);
    writeGameFile("data/game/game.ini", "[config]\nstartscene=gallery\n");
    writeGameFile("data/scenes/gallery.ini", bPage ? "[scene]\n[sprite1]\nbrush=1\n[sprite2]\nbrush=40\n"
                                                   : "[scene]\n[sprite1]\nbrush=1\n[sprite2]\nbrush=10\natlas1index=1\n");
    writeGameFile("data/brushes/objects.ini", "[brush1]\nid=1\n[brush2]\nid=10\n[brush3]\nid=40\nfontheight=26\n");
    writeGameFile("data/graphics/scene_gallery_background.jpg", greyJpeg(64, 64));
    writeGameFile("data/graphics/font_40.tbl", "%ktext 2 1 1 26\n65 0 2 18 28 16 26 0 1 1\n");
    for (const char *lpszOld :
         {"scene_gallery_atlas1.bmp", "scene_gallery_atlas1.jpg", "scene_gallery_atlas1_a.jem", lpszPage})
      remove(gameFile(std::string("data/graphics/") + lpszOld).c_str());
    // A JPEG comes with its alpha file.
    if (!strcmp(c.lpszFile, "scene_gallery_atlas1_a.jem"))
      writeGameFile("data/graphics/scene_gallery_atlas1.jpg", greyJpeg(16, 16));
    if (!strcmp(c.lpszFile, "scene_gallery_atlas1.jpg"))
      writeGameFile("data/graphics/scene_gallery_atlas1_a.jem", onePixelJemHeader());
    if (!c.bytes.empty()) writeGameFile(std::string("data/graphics/") + c.lpszFile, c.bytes);
    log->take();
    ASSERT_TRUE(start());
    EXPECT_EQ(player->aborted, std::vector<std::string>{failed});
    if (c.lpszLine) {
      EXPECT_EQ(log->count(c.lpszLine), 1) << log->text();
    }
    EXPECT_EQ(log->count("Graphics: " + failed + " could not be loaded, ERROR"), 1) << log->text();
    EXPECT_EQ(log->count("Game: error loading " + failed), 1) << log->text();
    EXPECT_EQ(log->count("bytes of pictures"), 0) << log->text();
    stop();
  }
}

// JPEG pictures their decoder reads with a warning, junk bytes before a
// marker (common in pictures from the wild), load as a background, counted
// at their decoded sides: with the header walk stopped at the junk, each was
// refused as "too large", a picture of 16 x 16 pixels.
TEST_F(SceneBudget, APictureReadPastJunkIsCountedAtItsSides) {
  std::string junk = greyJpeg(16, 16);
  junk.insert(junk.find("\xff\xc0"), "\x14", 1);
  struct Case {
    const char *lpszWhat;
    std::string bytes;
    int32_t nWidth, nHeight;
  };
  const Case cases[] = {
      {"one junk byte before the frame", junk, 16, 16},
      {"the seed of a Huffman code past its bits",
       readFile(std::string(IMAGE_SEEDS) + "/jpg/huffman-peeks-past-its-bits.jpg"), 37, 23},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszWhat);
    ASSERT_FALSE(c.bytes.empty());
    writeGameFile("data/game/game.ini", "[config]\nstartscene=gallery\n");
    writeGameFile("data/scenes/gallery.ini", "[scene]\n[sprite1]\nbrush=1\n");
    writeGameFile("data/brushes/objects.ini", "[brush1]\nid=1\n");
    writeGameFile("data/graphics/scene_gallery_background.jpg", c.bytes);
    log->take();
    ASSERT_TRUE(start());
    EXPECT_TRUE(player->aborted.empty()) << log->text();
    CScene *lpScene = player->findScene("gallery");
    ASSERT_NE(lpScene, nullptr);
    ASSERT_NE(lpScene->lpBackground, nullptr);
    EXPECT_EQ(lpScene->lpBackground->getImage()->_nWidth, c.nWidth);
    EXPECT_EQ(lpScene->lpBackground->getImage()->_nHeight, c.nHeight);
    EXPECT_EQ(lpScene->nPictureBytes, (int64_t)c.nWidth * c.nHeight * 4);
    EXPECT_EQ(log->count("too large"), 0) << log->text();
    stop();
  }
}

// Zip writing for the archived pictures: little-endian fields.
std::string le16(uint16_t nValue) { return std::string{(char)(nValue & 0xff), (char)(nValue >> 8)}; }

// A zip entry deflated from a stream of bytes that is never held whole.
struct ZipEntry {
  std::string name, packed;
  uint32_t nCrc = 0, nSize = 0;
};

// The head, then nZeros zero bytes, deflated a megabyte at a time.
ZipEntry deflatedZeros(const std::string &name, const std::string &head, uint32_t nZeros) {
  ZipEntry entry;
  entry.name = name;
  entry.nSize = (uint32_t)head.size() + nZeros;
  z_stream stream;
  memset(&stream, 0, sizeof(stream));
  EXPECT_EQ(deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
  const std::vector<unsigned char> zeros(1 << 20, 0);
  unsigned char out[1 << 16];
  entry.nCrc = (uint32_t)crc32(0, (const Bytef *)head.data(), (uInt)head.size());
  stream.next_in = (Bytef *)head.data();
  stream.avail_in = (uInt)head.size();
  uint32_t nLeft = nZeros;
  for (int nFlush = Z_NO_FLUSH; nFlush != Z_FINISH;) {
    if (!stream.avail_in && nLeft) {
      uint32_t nPiece = nLeft < zeros.size() ? nLeft : (uint32_t)zeros.size();
      entry.nCrc = (uint32_t)crc32(entry.nCrc, zeros.data(), nPiece);
      stream.next_in = (Bytef *)zeros.data();
      stream.avail_in = nPiece;
      nLeft -= nPiece;
    }
    if (!stream.avail_in && !nLeft) nFlush = Z_FINISH;
    int nResult;
    do {
      stream.next_out = out;
      stream.avail_out = sizeof(out);
      nResult = deflate(&stream, nFlush);
      entry.packed.append((const char *)out, sizeof(out) - stream.avail_out);
    } while (stream.avail_out == 0 || (nFlush == Z_FINISH && nResult != Z_STREAM_END));
  }
  deflateEnd(&stream);
  return entry;
}

// A zip archive of the entries, deflated.
std::string zipOf(const std::vector<ZipEntry> &entries) {
  std::string zip, directory;
  for (const ZipEntry &e : entries) {
    const std::string fields = le16(20) + le16(0) + le16(8) + le16(0) + le16(0x21) + le32(e.nCrc) +
                               le32((uint32_t)e.packed.size()) + le32(e.nSize) + le16((uint16_t)e.name.size()) +
                               le16(0);
    directory += le32(0x02014b50) + le16(20) + fields + le16(0) + le16(0) + le16(0) + le32(0) +
                 le32((uint32_t)zip.size()) + e.name;
    zip += le32(0x04034b50) + fields + e.name + e.packed;
  }
  const uint32_t nDirectory = (uint32_t)zip.size();
  zip += directory;
  return zip + le32(0x06054b50) + le16(0) + le16(0) + le16((uint16_t)entries.size()) +
         le16((uint16_t)entries.size()) + le32((uint32_t)directory.size()) + le32(nDirectory) + le16(0);
}

// Kept out of the 32-bit run: its archive's bitmaps are deflated from 576 MB,
// which takes seconds.
class ArchivedSceneBudget : public SceneBudget {};

// Three bitmaps at the pixel limit in an archive, 192 MB each inflated and
// under a megabyte deflated, are sized from the first bytes of their entries:
// refused before any is decoded at a peak far under one entry, where each
// was inflated whole under the archive's lock to read its header.
TEST_F(ArchivedSceneBudget, PicturesAreSizedFromTheFirstBytesOfTheirEntries) {
  writeGameFile("data/game/game.ini", "[config]\nstartscene=gallery\n");
  writeGameFile("data/brushes/objects.ini", "[brush1]\nid=1\n[brush2]\nid=10\nframes=3\n");
  const ZipEntry atlas = deflatedZeros("", bitmapHeader(8192, 8192), 8192u * 8192u * 3u);
  std::vector<ZipEntry> entries;
  for (int n = 1; n <= 3; n++) {
    entries.push_back(atlas);
    entries.back().name = "data/graphics/scene_gallery_atlas" + std::to_string(n) + ".bmp";
  }
  ZipEntry scene;
  scene.name = "data/scenes/gallery.ini";
  const std::string text = "[scene]\n[sprite1]\nbrush=10\natlas1index=1\natlas2index=2\natlas3index=3\n";
  scene = deflatedZeros(scene.name, text, 0);
  entries.push_back(scene);
  // The archive the game opens at its start, beside the program.
  writeGameFile("data.pak", zipOf(entries));
  const int64_t nPeak = startRefusedForPictures("gallery");
  EXPECT_EQ(log->count("Resource: added archive"), 1) << log->text();
  RecordProperty("peak bytes", std::to_string(nPeak));
  EXPECT_LT(nPeak, 16 << 20);
  stop();
  // Once the game has let the archive go: no other case may find it.
  EXPECT_EQ(remove(gameFile("data.pak").c_str()), 0);
}

// A font of eight pages of 4,096 x 4,096 pixels, 512 MB decoded, is
// counted with the scene's pictures from its table's header and its pages'
// headers: refused before any page (or picture) is decoded.
TEST_F(SceneBudget, FontPagesPastTheBytesOfPicturesAreRefusedBeforeAnyIsDecoded) {
  writeGameFile("data/scenes/letters.ini", "[scene]\n[sprite1]\nbrush=30\n");
  writeGameFile("data/brushes/objects.ini", "[brush1]\nid=30\nfontheight=26\n");
  writeGameFile("data/graphics/font_30.tbl", "%ktext 2 8 1 26\n65 0 2 18 28 16 26 0 1 1\n");
  std::string page = onePixelJemHeader();
  page.replace(8, 8, le32(4096) + le32(4096));
  for (int n = 1; n <= 8; n++) writeGameFile("data/graphics/font_30_" + std::to_string(n) + ".jem", page);
  EXPECT_LT(startRefusedForPictures("letters"), 16 << 20);
  stop();
}

// A font's table holds no more than it counts, measured in the 32-bit game
// with its heap's 8-byte block headers: a table of characters spread over
// many of the lookup's blocks and of kerning pairs. The native build records
// what it holds.
TEST_F(SceneBudget, AFontTableHoldsNoMoreThanItCounts) {
  const int32_t kChars = 1500, kPairs = 500;
  std::string table = "%ktext 3 1 " + std::to_string(kChars) + " 26 " + std::to_string(kPairs) + "\n";
  for (int32_t n = 1; n <= kChars; n++) table += std::to_string(n * 600) + " 0 0 9 9 9 9 0 0 0\n";
  for (int32_t n = 0; n < kPairs; n++) table += std::to_string(n) + " " + std::to_string(n + 1) + " -1\n";
  writeGameFile("data/graphics/font_31.tbl", table);
  KTextTableHeader header;
  ASSERT_TRUE(kReadFontTableHeader((const unsigned char *)table.data(), table.size(), &header));
  const int64_t nCounted = brushFontTableBytes((int64_t)table.size(), header);
  KResource::createDirectArchive();  // the layer a game that stopped left without one
  HeapMeter meter;
  std::unique_ptr<KText> lpText(new KText());
  int32_t nPages = 0;
  ASSERT_TRUE(lpText->loadFontTable(gameFile("data/graphics/font_31.tbl").c_str(), &nPages, nullptr));
  // A block each for the table's file, its copy, records, pairs, lookup and
  // kerning arrays, and each of the lookup's blocks.
  const int64_t nBlocks = (int64_t)kChars * 600 / 2048 + 1;
  const int64_t nHeld = meter.peakGrowth() + 8 * (12 + nBlocks);
  RecordProperty("bytes a table of " + std::to_string(table.size()) + " held and counted",
                 std::to_string(nHeld) + ", " + std::to_string(nCounted));
  if (sizeof(void *) == 4) {
    EXPECT_LE(nHeld, nCounted);
  }
  EXPECT_GT(nHeld, kChars * (int64_t)sizeof(KTextCharacter));
}

// A compressed binary file inflates to up to 1,032 times its stored bytes
// and names no settings, so no filter thins it: its entries are bounded,
// before it is inflated, by the settings a file within every limit can
// hold, and each of its hashes takes one entry of one reader. Files of one
// entry repeated a million and four million times (7.7 and 30.6 KB) load at
// little more than their payload (they took 149 and 596 MB); a file of more
// entries than a file within the limits holds is refused at the cost of its
// bytes.
TEST_F(OversizedFiles, BinaryFilesCostWhatTheLimitsAllow) {
  struct Case {
    const char *lpszPath;
    int32_t nEntries;
    bool bRefused;
  };
  const int32_t nMostInScene = CSceneFileSettings::mostSceneFileSettings();
  const int32_t nMostInBrushFile = CSceneFileSettings::mostBrushFileSettings();
  const Case cases[] = {
      {"data/scenes/crowded.ini", 1 << 20, false},
      {"data/scenes/crowded.ini", 1 << 22, false},
      {"data/brushes/objects.ini", 1 << 22, false},
      {"data/scenes/crowded.ini", nMostInScene + 1, true},
      {"data/brushes/objects.ini", nMostInBrushFile + 1, true},
  };
  for (const Case &c : cases) {
    const std::string bytes = repeatedEntryFile(c.nEntries);
    const int64_t nPayload = (int64_t)c.nEntries * 5;
    for (bool bAtStart : {true, false}) {
      const std::string name = std::string(c.lpszPath) + " of " + std::to_string(c.nEntries) + " entries" +
                               (bAtStart ? ", start scene" : ", background load");
      SCOPED_TRACE(name);
      const OversizedFile file = {"", c.lpszPath, nullptr, 0};
      const int64_t nRefusedAllowed =
          c.bRefused ? 2 * (int64_t)bytes.size() + loadCost(bAtStart) + kLoadCostSpread : 0;
      int64_t nPeak = 0;
      ASSERT_NO_FATAL_FAILURE(load(file, bytes, bAtStart, &nPeak));
      RecordProperty(name + ": peak bytes of a file of " + std::to_string(bytes.size()), std::to_string(nPeak));
      CScene *lpScene = player->findScene("crowded");
      ASSERT_NE(lpScene, nullptr);
      if (c.bRefused) {
        EXPECT_EQ(player->aborted, std::vector<std::string>{c.lpszPath});
        EXPECT_EQ(log->count("binary form holds " + std::to_string(c.nEntries) + " entries, more than the"), 1);
        EXPECT_EQ(lpScene->sprites.getCount(), 0);
        EXPECT_LT(nPeak, nRefusedAllowed);
      } else {
        EXPECT_TRUE(player->aborted.empty());
        EXPECT_LT(nPeak, nPayload + nPayload / 2 + (1 << 20));
      }
      stop();
    }
  }
}

// A scene file and the brush file it names, both binary and large: the
// scene file's reader is let go while the brush file is read, so the load
// holds one payload at a time, not both.
TEST_F(OversizedFiles, AScenesBinaryReaderIsLetGoWhileItsBrushFileIsRead) {
  const int32_t kEntries = 1 << 22;
  const std::string scene = repeatedEntryFile(kEntries), brushes = repeatedEntryFile(kEntries);
  const int64_t nPayload = (int64_t)kEntries * 5;
  const OversizedFile file = {"", "data/scenes/crowded.ini", nullptr, 0};
  for (bool bAtStart : {true, false}) {
    SCOPED_TRACE(bAtStart ? "start scene" : "background load");
    int64_t nPeak = 0;
    ASSERT_NO_FATAL_FAILURE(load(file, scene, bAtStart, &nPeak, &brushes));
    RecordProperty(std::string("peak bytes of two binary files of ") + std::to_string(nPayload) + " bytes each" +
                       (bAtStart ? ", start scene" : ", background load"),
                   std::to_string(nPeak));
    EXPECT_TRUE(player->aborted.empty());
    EXPECT_LT(nPeak, nPayload + nPayload / 2 + (1 << 20));
    stop();
  }
}

// A compressed file's inflated size is bounded too, before it is inflated,
// by what a file within every limit needs, each value as long as its reader
// uses: a file of the most entries claiming a byte more is refused at the
// cost of its stored bytes (it took the claim, some 250 MB, in one block).
TEST_F(OversizedFiles, BinaryFilesClaimingMoreBytesThanTheLimitsNeedAreRefused) {
  struct Case {
    const char *lpszPath;
    KIniBinaryBound bound;
  };
  const Case cases[] = {
      {"data/scenes/crowded.ini", CSceneFileSettings::sceneFileBound()},
      {"data/brushes/objects.ini", CSceneFileSettings::brushFileBound()},
  };
  for (const Case &c : cases) {
    ASSERT_LT(c.bound.nMostBytes, (int64_t)UINT32_MAX);
    const uint32_t nClaimed = (uint32_t)c.bound.nMostBytes + 1;
    const std::string bytes = longEntriesFile(c.bound.nMostEntries, nClaimed);
    for (bool bAtStart : {true, false}) {
      const std::string name = std::string(c.lpszPath) + " claiming " + std::to_string(nClaimed) + " bytes" +
                               (bAtStart ? ", start scene" : ", background load");
      SCOPED_TRACE(name);
      const OversizedFile file = {"", c.lpszPath, nullptr, 0};
      const int64_t nAllowed = 2 * (int64_t)bytes.size() + loadCost(bAtStart) + kLoadCostSpread;
      int64_t nPeak = 0;
      ASSERT_NO_FATAL_FAILURE(load(file, bytes, bAtStart, &nPeak));
      RecordProperty(name + ": peak bytes of a file of " + std::to_string(bytes.size()), std::to_string(nPeak));
      EXPECT_EQ(player->aborted, std::vector<std::string>{c.lpszPath});
      EXPECT_EQ(log->count("uncompressed size " + std::to_string(nClaimed) + " is more than the " +
                           std::to_string(c.bound.nMostBytes) + " bytes its reader takes, ERROR"),
                1)
          << log->text();
      CScene *lpScene = player->findScene("crowded");
      ASSERT_NE(lpScene, nullptr);
      EXPECT_EQ(lpScene->sprites.getCount(), 0);
      EXPECT_LT(nPeak, nAllowed);
      stop();
    }
  }
}

// The whole read of a text file keeps only the settings its reader asks
// for: 400,000 others in the scene section, a sprite's or a brush's, cost
// little more than the file (the scene section's took 15.5 times it).
TEST_F(OversizedFiles, SettingsNoReaderAsksForAreNotKept) {
  const std::string sprite = "[sprite1]\nbrush=10\nkeys=2\nkey2time=5\n";
  const OversizedFile files[] = {
      {"the scene section", "data/scenes/crowded.ini", nullptr, 0},
      {"a sprite", "data/scenes/crowded.ini", nullptr, 0},
      {"a brush of the scene file", "data/scenes/crowded.ini", nullptr, 0},
      {"a brush of the brush file", "data/brushes/objects.ini", nullptr, 0},
  };
  const std::string texts[] = {
      junkSettings("scene") + "width=640\n" + sprite,
      "[scene]\nwidth=640\n" + sprite + junkSettings("sprite1").substr(10),
      "[scene]\nwidth=640\n" + sprite + junkSettings("brush1") + "id=30\nframes=2\nframe2col1rectx1=7\n",
      junkSettings("brush1") + "id=10\nframes=2\nframe2col1rectx1=7\n",
  };
  for (size_t i = 0; i < std::size(files); i++) {
    for (bool bAtStart : {true, false}) {
      SCOPED_TRACE(std::string(files[i].lpszWhat) + (bAtStart ? ", start scene" : ", background load"));
      int64_t nPeak = 0;
      ASSERT_NO_FATAL_FAILURE(load(files[i], texts[i], bAtStart, &nPeak));
      RecordProperty(std::string(files[i].lpszWhat) + ": peak bytes of a file of " + std::to_string(texts[i].size()),
                     std::to_string(nPeak));
      EXPECT_TRUE(player->aborted.empty());
      CScene *lpScene = player->findScene("crowded");
      ASSERT_NE(lpScene, nullptr);
      ASSERT_EQ(lpScene->sprites.getCount(), 1);
      const bool bSceneFile = i < 3;
      if (bSceneFile) {
        EXPECT_EQ(lpScene->fWidth, 640);
        ASSERT_EQ(lpScene->sprites.getHead()->nKeys, 2);
        EXPECT_EQ(lpScene->sprites.getHead()->lpKeys[1].fTime, 5);
      }
      if (i >= 2) {
        ASSERT_EQ(lpScene->nBrushes, bSceneFile ? 2 : 1);
        const CBrush &brush = lpScene->lpBrushes[bSceneFile ? 1 : 0];
        ASSERT_EQ(brush.nFrames, 2);
        EXPECT_EQ(brush.getShape(1, 0)->fRectX1, 7);
      }
      EXPECT_LT(nPeak, 2 * (int64_t)texts[i].size()) << texts[i].size() << " bytes of file";
      stop();
    }
  }
}

// A player whose scene or brush file is replaced by another between the
// pre-pass and the whole read, as a file replaced while a scene loads is.
class ChangingFilePlayer : public TestPlayer {
public:
  KIniReader *loadSceneIni(const char *lpszPath, KIniSettingFilter lpKeep, void *lpUser,
                           const KIniBinaryBound &bound) override {
    if (changed == lpszPath && ++nReads == 2) writeGameFile(lpszPath, replacement);
    return TestPlayer::loadSceneIni(lpszPath, lpKeep, lpUser, bound);
  }
  std::string changed, replacement;
  int nReads = 0;
};

// Sixteen sprites of brush 10 (one frame) and one key each, and a brush 20
// of one frame; the file the whole read meets gives each sprite brush 20 and
// 4,096 keys, and every brush the most frames: 104,848 sprite frames and
// 65,536 keys, past the limits, were made of it. What allocates is made as
// the pre-pass counted, so the scene loads within them; a file gone by its
// whole read is refused as an unreadable one is, and nothing of it stays.
TEST_F(OversizedFiles, AFileChangedBetweenItsTwoReadsStaysWithinTheLimits) {
  auto sceneFile = [](const char *lpszSpriteBrush, const char *lpszKeys) {
    std::string text = "[scene]\n[brush1]\nid=20\nframes=1\n";
    for (int32_t n = 1; n <= 16; n++)
      text += "[sprite" + std::to_string(n) + "]\nbrush=" + lpszSpriteBrush + "\nkeys=" + lpszKeys + "\n";
    return text;
  };
  struct Case {
    const char *lpszPath;
    std::string replacement;
    bool bRefused;
  };
  const Case cases[] = {
      {"data/scenes/crowded.ini", sceneFile("20", "4096") + "[brush1]\nid=20\nframes=6553\n", false},
      {"data/brushes/objects.ini", "[brush1]\nid=10\nframes=6553\n", false},
      {"data/scenes/crowded.ini", "", true},
      {"data/brushes/objects.ini", "", true},
  };
  for (const Case &c : cases) {
    for (bool bAtStart : {true, false}) {
      SCOPED_TRACE(std::string(c.lpszPath) + (c.bRefused ? " emptied" : " grown") +
                   (bAtStart ? ", start scene" : ", background load"));
      writeGameFile("data/game/game.ini",
                    std::string("[config]\nstartscene=") + (bAtStart ? "crowded" : "hall") + "\n");
      writeGameFile("data/scenes/crowded.ini", sceneFile("10", "1"));
      writeGameFile("data/brushes/objects.ini", "[brush1]\nid=10\n");
      KResource::createDirectArchive();
      ChangingFilePlayer *lpPlayer = new ChangingFilePlayer();
      lpPlayer->szDeveloper = developer;
      player = lpPlayer;
      if (!bAtStart) {
        ASSERT_TRUE(player->initialize());
      }
      lpPlayer->changed = c.lpszPath;
      lpPlayer->replacement = c.replacement;
      if (bAtStart) {
        ASSERT_TRUE(player->initialize());
      } else {
        ASSERT_NO_FATAL_FAILURE(loadInBackground());
      }
      EXPECT_EQ(lpPlayer->nReads, 2);
      CScene *lpScene = player->findScene("crowded");
      ASSERT_NE(lpScene, nullptr);
      if (c.bRefused) {
        EXPECT_EQ(player->aborted, std::vector<std::string>{c.lpszPath});
        EXPECT_EQ(lpScene->sprites.getCount(), 0);
        EXPECT_EQ(lpScene->nBrushes, 0);
        stop();
        continue;
      }
      EXPECT_TRUE(player->aborted.empty());
      ASSERT_EQ(lpScene->sprites.getCount(), 16);
      int64_t nKeys = 0, nFrames = 0;
      for (CSprite *lpSprite = lpScene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite)) {
        EXPECT_EQ(lpSprite->nBrushId, 0x10u);
        nKeys += lpSprite->nKeys;
        nFrames += lpSprite->nAtlasFrames;
      }
      EXPECT_EQ(nKeys, 16);
      EXPECT_EQ(nFrames, 16);
      for (int32_t i = 0; i < lpScene->nBrushes; i++) EXPECT_EQ(lpScene->lpBrushes[i].nFrames, 1);
      stop();
    }
  }
}

}  // namespace
