// Scene and brush files listing a million sprites or brushes: refused with
// their line before anything of them is made, on the loader thread and the
// main one, while the heap holds little more than the file's own bytes.
#include <stdint.h>

#include <string>
#include <vector>

#include "player/CScene.h"
#include "player/sprites/CBrush.h"
#include "tests/player/player_test_support.h"
#include "tests/support/heap_meter.h"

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

class OversizedFiles : public PlayerTest {
protected:
  // Loads the scene "crowded", which holds or names the file of the text, as
  // the start scene (the main thread waits for its loader) or in the
  // background; the heap's peak growth goes to lpPeak.
  void load(const OversizedFile &file, const std::string &text, bool bAtStart, int64_t *lpPeak) {
    writeGameFile("data/game/game.ini", std::string("[config]\nstartscene=") + (bAtStart ? "crowded" : "hall") + "\n");
    writeGameFile("data/scenes/crowded.ini", "[scene]\n[sprite1]\nbrush=10\n");
    writeGameFile("data/brushes/objects.ini", "[brush1]\nid=10\n");
    if (!bAtStart) {
      ASSERT_TRUE(start());
    }
    writeGameFile(file.lpszPath, text);
    log->take();

    HeapMeter meter;
    if (bAtStart) {
      ASSERT_TRUE(start());
    } else {
      player->addSceneToLoadQueue("crowded", 1);
      player->updateLoadQueue();
      CScene *lpScene = player->findScene("crowded");
      ASSERT_NE(lpScene, nullptr);
      ASSERT_TRUE(waitForLoader(lpScene));
      player->updateLoadQueue();
    }
    *lpPeak = meter.peakGrowth();
  }
};

// Read whole, such a file cost some 460 bytes a section in the 32-bit game,
// twenty times its size; now the sections past the limit are never built.
TEST_F(OversizedFiles, AMillionSectionsAreRefusedAtTheCostOfTheFile) {
  for (const OversizedFile &file : kFiles) {
    const std::string text = file.lpMakeText();
    for (bool bAtStart : {true, false}) {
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
      EXPECT_LT(nPeak, 2 * (int64_t)text.size()) << text.size() << " bytes of file";
      stop();
    }
  }
}

}  // namespace
