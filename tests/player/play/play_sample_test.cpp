// The sample game the build makes, played end to end in the real game under
// Wine, once per renderer: the title's buttons and music-volume slider, the
// garden's drag and drop, a save and a load around a changed text, the
// cinema's clip, the mini-game's jukebox and a run, back to the title, and a
// clean end. The pictures the game's scripts save at the data's checkpoints
// are compared with those of Direct3D 9, which runs first: in this program
// when it runs every case, else in an entry of the run the others wait for.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "image/KImage.h"
#include "tests/player/play/play_harness.h"
#include "tests/player/play/sample_game.h"
#include "tests/support/build_paths.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace {

// The free setting that makes the data's checkpoints save pictures.
const char kCaptureValue[] = "capture";
// The one error line a run may hold: the system's music player under this
// Wine cannot open MP3 files, so every track the game starts logs it.

struct Renderer {
  const char *lpszName;      // its back end's log prefix, without ": "
  const char *lpszExe;       // null: orvane.exe; else a game built from the same player
  const char *lpszSetting;   // "renderer" in "settings.ini"
  std::vector<std::string> startLines;  // its back end's start-up lines
};

const Renderer kRenderers[] = {
    {"D3D9", nullptr, "dx9",
     {"D3D9: creating 768x1024 game window", "D3D9: device created successfully",
      "D3D9: game window successfully created, actual size is 768x1024"}},
    {"D3D8", nullptr, "dx8",
     {"D3D8: creating 768x1024 game window", "D3D8: device created successfully",
      "D3D8: game window successfully created, actual size is 768x1024"}},
    {"OpenGL", nullptr, "opengl",
     {"OpenGL: creating 768x1024 game window", "OpenGL: game window successfully created, actual size is 768x1024"}},
    {"D3D11", ORVANE_D3D11_EXE, "dx9",
     {"D3D11: creating 768x1024 game window", "D3D11: device created successfully",
      "D3D11: rendering resources created successfully"}},
};
const char kReference[] = "D3D9";

struct Region {
  int32_t x, y, w, h;
  bool contains(int32_t px, int32_t py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

// Under Wine the display keeps the pointer where it was when the game took
// it in full screen: every press places it for its own messages only, and
// the game draws its own pointer (a 64 x 64 arrow whose tip is the pointer)
// back at the display's place, which the back ends read as the middle of
// the screen or its left edge. Both places are left out of every compare,
// and so is the title's garden button, lit while the pointer rests on it.
const Region kPointerPlaces[] = {{380, 500, 80, 80}, {0, 500, 80, 80}, {264, 440, 240, 80}};

// A flat region of a picture of the data (tools/gamedata/probes.txt) where
// the scene draws it: the colour it was painted with.
struct Probe {
  const char *lpszWhat;
  Region region;
  uint32_t nColor;
};

// Probes per checkpoint, in game coordinates. The backgrounds are drawn
// whole at the origin; sprites at their anchor less their brush's pivot,
// the probe's place in the atlas cut taken from there. Each region is the
// painted one less a margin of 4 pixels that filtering may blend.
// The title's last probe is the music volume slider's thumb (48 x 48 on its
// 400 x 48 track at 184,826) at the saved volume, 70: the title's first, and
// after the mini-game, which sets the volumes to 70 again as it starts.
const std::vector<Probe> kTitleProbes = {{"title background, top left", {36, 36, 56, 56}, 0xC03030},
                                        {"title background, bottom right", {676, 932, 56, 40}, 0x30C030},
                                        {"music volume thumb at 70", {434, 830, 40, 40}, 0xE0E0E0}};
const std::vector<Probe> kCinemaProbes = {{"cinema background, top left", {36, 36, 56, 56}, 0x3030C0},
                                         {"cinema background, bottom right", {676, 932, 56, 40}, 0xC0C030}};
const std::map<std::string, std::vector<Probe>> kProbes = {
    {"title", kTitleProbes},
    {"title_again", kTitleProbes},
    {"garden",
     {{"ground tile", {300, 660, 200, 220}, 0x608040},
      {"apple", {188, 588, 24, 24}, 0xD02020},
      {"basket", {548, 588, 24, 24}, 0x906020},
      {"sign", {340, 368, 24, 24}, 0x2070D0}}},
    {"cinema_first", kCinemaProbes},
    {"cinema_last", kCinemaProbes},
};

// The clip (320 x 240 at 224,290): red for its first second, blue for its
// second, a white square moving along its bottom 32 rows.
const Region kClip = {240, 300, 288, 180};
const uint32_t kClipFirst = 0xC03020, kClipLast = 0x2040C0;

// Pixels of the region that match the colour within the tolerance.
int64_t countInRegion(const PlayPicture &picture, const Region &region, uint32_t nColor, int32_t nTolerance) {
  int64_t n = 0;
  for (int32_t y = region.y; y < region.y + region.h; y++)
    for (int32_t x = region.x; x < region.x + region.w; x++)
      if (picture.matches(x, y, nColor, nTolerance)) n++;
  return n;
}

bool regionIs(const PlayPicture &picture, const Region &region, uint32_t nColor, int32_t nTolerance) {
  return countInRegion(picture, region, nColor, nTolerance) == (int64_t)region.w * region.h;
}

// Pixels of the region whose channels differ from the other picture's by
// more than the tolerance.
int64_t differentInRegion(const PlayPicture &a, const PlayPicture &b, const Region &region, int32_t nTolerance) {
  int64_t n = 0;
  for (int32_t y = region.y; y < region.y + region.h; y++)
    for (int32_t x = region.x; x < region.x + region.w; x++)
      if (!b.matches(x, y, a.at(x, y), nTolerance)) n++;
  return n;
}

// The picture as a 24-bit BMP, top row first, each row as it is (the game's
// width needs no padding).
void writePicture(const PlayPicture &picture, const std::string &path) {
  int32_t nRow = picture.nWidth * 3;
  std::string bytes(54 + (size_t)nRow * picture.nHeight, '\0');
  auto put32 = [&bytes](size_t at, uint32_t n) {
    for (int i = 0; i < 4; i++) bytes[at + i] = (char)(n >> (8 * i));
  };
  bytes[0] = 'B', bytes[1] = 'M';
  put32(2, (uint32_t)bytes.size());
  put32(10, 54);
  put32(14, 40);
  put32(18, (uint32_t)picture.nWidth);
  put32(22, (uint32_t)-picture.nHeight);  // top row first
  put32(26, 1 | (24 << 16));
  for (int32_t y = 0; y < picture.nHeight; y++)
    for (int32_t x = 0; x < picture.nWidth; x++) {
      uint32_t n = picture.at(x, y);
      char *lpPixel = &bytes[54 + (size_t)y * nRow + x * 3];
      lpPixel[0] = (char)n, lpPixel[1] = (char)(n >> 8), lpPixel[2] = (char)(n >> 16);
    }
  EXPECT_TRUE(writeFile(path, bytes)) << path;
}

// A picture writePicture wrote; empty when there is none.
PlayPicture readPicture(const std::string &path) {
  PlayPicture picture;
  std::string bytes = readFile(path);
  if (bytes.size() < 54) return picture;
  auto get32 = [&bytes](size_t at) {
    uint32_t n = 0;
    for (int i = 0; i < 4; i++) n |= (uint32_t)(uint8_t)bytes[at + i] << (8 * i);
    return n;
  };
  int32_t nWidth = (int32_t)get32(18), nHeight = -(int32_t)get32(22);
  if (nWidth <= 0 || nHeight <= 0 || nWidth > 4096 || nHeight > 4096 ||
      bytes.size() != 54 + (size_t)nWidth * 3 * nHeight)
    return picture;
  picture.nWidth = nWidth;
  picture.nHeight = nHeight;
  picture.pixels.resize((size_t)nWidth * nHeight);
  for (size_t i = 0; i < picture.pixels.size(); i++) {
    const uint8_t *lpPixel = (const uint8_t *)&bytes[54 + i * 3];
    picture.pixels[i] = lpPixel[0] | (lpPixel[1] << 8) | (lpPixel[2] << 16);
  }
  return picture;
}

// The picture in the work folder, for a look after a failure.
void keepPicture(const PlayPicture &picture, const std::string &name) {
  writePicture(picture, workFile(name + ".bmp"));
}

// Direct3D 9's pictures, which the others are compared with, are kept in a
// folder beside the work folders: each renderer may run in a program of its
// own, after Direct3D 9's.
std::string referenceFile(const std::string &checkpoint) {
  return std::string(SAMPLE_REFERENCE) + "/" + checkpoint + ".bmp";
}
// Written last: the reference run got to its end.
std::string referenceDone() { return std::string(SAMPLE_REFERENCE) + "/done"; }

typedef std::map<std::string, PlayPicture> Pictures;

// The names on the generator's list of what the playthrough reaches.
std::vector<std::string> playthroughList() {
  std::vector<std::string> names;
  std::string text = readFile(PLAYTHROUGH_LIST);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, std::min(text.find('#', start), end) - start);
    line.erase(line.find_last_not_of(" \t\r") + 1);
    line.erase(0, line.find_first_not_of(" \t"));
    if (!line.empty()) names.push_back(line);
    start = end + 1;
  }
  return names;
}

// The log line that shows a file of the list was read. The log names no
// file read well, but a scene whose file, brushes, scripts, pictures, fonts
// or clip is missing ends the game through its error box, and an effect
// that cannot be read logs "Game: error loading": so a scene entered in a
// run without those lines has read all of its files. The first rule whose
// part is in the name holds; the last, the start, holds for the rest (the
// configuration, the string table, the brushes, the fonts, the title and
// the overlay, which loads before it).
const std::pair<const char *, const char *> kReadEvidence[] = {
    {"data/game/english.txt", "Game: strings table read"},
    {"data/scripts/shots.lua", "Game data: checkpoint "},
    {"data/scripts/button.lua", "Game data: pressed "},
    {"sfx_wav/drop.wav", "Game data: dropped Apple"},
    {"sfx_wav/wind.wav", "Game data: enter garden"},  // its ambient loop starts with the scene
    {"sfx_wav/", "Game data: enter gamescreen"},      // the mini-game loads its effects as it starts
    {"garden", "Game data: enter garden"},
    {"cinema", "Game data: enter cinema"},
    {"data/videos/", "Game data: enter cinema"},
    {"gamescreen", "Game data: enter gamescreen"},
    {"", "Game data: enter title"},
};

std::string readEvidence(const std::string &name) {
  for (const auto &rule : kReadEvidence)
    if (name.find(rule.first) != std::string::npos) return rule.second;
  return "";
}

// How much of a picture must match Direct3D 9's within ±8 per channel, the
// pointer left out, and what else is left out: the clip, whose frame at a
// checkpoint depends on the sound clock; the garden's bird and sparkles and
// the mini-game's clouds, which move (their share is lower). Direct3D 8 draws text without the
// text programs of the others (its glyph edges differ), so its share is
// looser where a picture has much text.
struct Likeness {
  const char *lpszCheckpoint;
  double fShare, fShareD3D8;
  std::vector<Region> moving;
};
const Likeness kLikeness[] = {
    {"title", 0.99, 0.97, {}},
    {"garden", 0.99, 0.97, {{60, 40, 660, 420}}},
    {"cinema_first", 0.99, 0.98, {{224, 290, 320, 240}}},
    {"cinema_last", 0.99, 0.98, {{224, 290, 320, 240}}},
    {"gamescreen", 0.85, 0.85, {}},  // its clouds come at random places and times
    {"title_again", 0.99, 0.97, {}},
};

class PlaySample : public testing::TestWithParam<Renderer> {
protected:
  void SetUp() override {
    const Renderer &renderer = GetParam();
    if (renderer.lpszName == std::string(kReference)) {
      // No picture of an earlier run is left for the others.
      CreateDirectoryW(wide(SAMPLE_REFERENCE).c_str(), nullptr);
      DeleteFileW(wide(referenceDone()).c_str());
      for (const Likeness &likeness : kLikeness) DeleteFileW(wide(referenceFile(likeness.lpszCheckpoint)).c_str());
    }
    preparePlayState(renderer.lpszSetting, false, kCaptureValue);
    folder = makePlayFolder(std::string("sample_") + renderer.lpszName, sampleArchive(),
                            renderer.lpszExe ? renderer.lpszExe : ORVANE_EXE);
  }

  // The picture on screen once its probes hold, or after a generous count
  // of frames; its probes checked.
  PlayPicture screenPicture(PlayGame &game, const std::string &name) {
    PlayPicture now = game.screenOnceItShows([&](const PlayPicture &p) { return probesHold(p, name); });
    expectProbes(now, name, "on screen");
    return now;
  }

  // The screen's picture, kept under the name for the compares: for a point
  // of the playthrough that has no checkpoint.
  PlayPicture picture(PlayGame &game, const std::string &name) {
    PlayPicture now = screenPicture(game, name);
    pictures[name] = now;
    return now;
  }

  // The checkpoint after its log line: its script saves the back buffer as
  // "shot_<name>.png" in the state folder right after the line. That picture
  // is kept under the name for the compares; the screen's a few frames on,
  // whose probes hold too, is returned for the playthrough's own compares
  // with later pictures on screen.
  PlayPicture checkpoint(PlayGame &game, const std::string &name) {
    EXPECT_TRUE(game.waitForLog("Game data: checkpoint " + name)) << game.log();
    std::string path = playStateFolder() + "\\shot_" + name + ".png";
    PlayPicture shot;
    for (int32_t i = 0; i < 60 && shot.pixels.empty(); i++) {
      shot = savedPicture(path);
      if (shot.pixels.empty()) game.waitPumps(1);
    }
    DeleteFileW(wide(path).c_str());
    EXPECT_FALSE(shot.pixels.empty()) << "no picture of 768 x 1024 in " << path;
    if (!shot.pixels.empty()) {
      EXPECT_LT(shot.countMatching(0x000000, 0), (int64_t)shot.nWidth * shot.nHeight) << path << " is all black";
      expectProbes(shot, name, "in shot_" + name + ".png");
      pictures[name] = shot;
    }
    return screenPicture(game, name);
  }

  static PlayPicture savedPicture(const std::string &path) {
    PlayPicture picture;
    std::string bytes = readFile(path);
    KImage image;
    if (bytes.empty() || !image.decode(K_IMAGE_PNG, (const unsigned char *)bytes.data(), bytes.size()) ||
        image._nWidth != 768 || image._nHeight != 1024 || !image._lpPixels)
      return picture;
    picture.nWidth = image._nWidth;
    picture.nHeight = image._nHeight;
    for (int32_t i = 0; i < image._nWidth * image._nHeight; i++) {
      uint32_t n = image._lpPixels[i];  // R, G, B, A from the lowest byte
      picture.pixels.push_back(((n & 0xff) << 16) | (n & 0xff00) | ((n >> 16) & 0xff));
    }
    return picture;
  }

  static bool probesHold(const PlayPicture &now, const std::string &name) {
    auto found = kProbes.find(name);
    if (found == kProbes.end()) return true;
    for (const Probe &probe : found->second)
      if (!regionIs(now, probe.region, probe.nColor, 8)) return false;
    return true;
  }

  // The checkpoint's probes within ±8 of the colour they were painted with.
  void expectProbes(const PlayPicture &now, const std::string &name, const std::string &where) {
    auto found = kProbes.find(name);
    if (found == kProbes.end()) return;
    for (const Probe &probe : found->second) {
      int64_t nAll = (int64_t)probe.region.w * probe.region.h;
      EXPECT_EQ(countInRegion(now, probe.region, probe.nColor, 8), nAll)
          << name << " " << where << ": " << probe.lpszWhat << " at " << probe.region.x << "," << probe.region.y
          << " is " << std::hex << now.at(probe.region.x, probe.region.y) << ", not " << probe.nColor;
    }
  }

  // Each picture against Direct3D 9's (saved picture against saved picture):
  // the probes within ±2 per channel, the rest by its likeness.
  void expectLikeReference() {
    if (readFile(referenceDone()).empty()) {
      // Its own case reports a failed run.
      printf("%s: no pictures of %s to compare with, its run failed or was left out\n", GetParam().lpszName,
             kReference);
      return;
    }
    bool bD3D8 = std::string(GetParam().lpszName) == "D3D8";
    for (const Likeness &likeness : kLikeness) {
      SCOPED_TRACE(likeness.lpszCheckpoint);
      auto mine = pictures.find(likeness.lpszCheckpoint);
      PlayPicture theirs = readPicture(referenceFile(likeness.lpszCheckpoint));
      if (mine == pictures.end() || theirs.pixels.empty()) {
        ADD_FAILURE() << "the checkpoint was not reached on both";
        continue;
      }
      const PlayPicture &a = mine->second, &b = theirs;
      auto probes = kProbes.find(likeness.lpszCheckpoint);
      if (probes != kProbes.end()) {
        for (const Probe &probe : probes->second)
          EXPECT_EQ(differentInRegion(a, b, probe.region, 2), 0) << probe.lpszWhat;
      }
      int64_t nCompared = 0, nAlike = 0;
      for (int32_t y = 0; y < a.nHeight; y++)
        for (int32_t x = 0; x < a.nWidth; x++) {
          bool bLeftOut = false;
          for (const Region &region : kPointerPlaces) bLeftOut = bLeftOut || region.contains(x, y);
          for (const Region &region : likeness.moving) bLeftOut = bLeftOut || region.contains(x, y);
          if (bLeftOut) continue;
          nCompared++;
          if (b.matches(x, y, a.at(x, y), 8)) nAlike++;
        }
      double fShare = nCompared ? (double)nAlike / (double)nCompared : 0;
      double fWanted = bD3D8 ? likeness.fShareD3D8 : likeness.fShare;
      printf("%s %s: %.4f of the pixels as on %s (wanted %.2f)\n", GetParam().lpszName, likeness.lpszCheckpoint,
             fShare, kReference, fWanted);
      EXPECT_GE(fShare, fWanted);
      if (fShare < fWanted) {
        keepPicture(a, std::string(GetParam().lpszName) + "_" + likeness.lpszCheckpoint);
        keepPicture(b, std::string(kReference) + "_" + likeness.lpszCheckpoint);
      }
    }
  }

  // Direct3D 9's pictures for the others, once its run got to the end.
  void keepAsReference() {
    for (const Likeness &likeness : kLikeness) {
      auto mine = pictures.find(likeness.lpszCheckpoint);
      if (mine != pictures.end()) writePicture(mine->second, referenceFile(likeness.lpszCheckpoint));
    }
    EXPECT_TRUE(writeFile(referenceDone(), "done\n"));
  }

  std::string folder;
  // What the compares take: each checkpoint's saved picture, and the screen's
  // for the title's return, which has no checkpoint.
  Pictures pictures;
};

TEST_P(PlaySample, PlaysThroughWithTheSameDrawingAsDirect3D9) {
  const Renderer &renderer = GetParam();
  PlayGame game(folder);
  ASSERT_TRUE(game.waitForWindow()) << game.log();
  ASSERT_TRUE(game.waitForLog("Game data: enter title")) << game.log();
  for (const std::string &line : renderer.startLines) EXPECT_EQ(game.countInLog(line), 1) << line << "\n" << game.log();
  // No other back end opened a window.
  for (const Renderer &other : kRenderers) {
    if (other.lpszName != renderer.lpszName) {
      EXPECT_EQ(game.countInLog(std::string(other.lpszName) + ": creating"), 0) << game.log();
    }
  }
  // The sound device started.
  EXPECT_EQ(game.countInLog("Sound: primary buffer started"), 1) << game.log();

  // The title: its picture, then the music volume slid up from the middle
  // to past the end of the slider's track, and the garden's button.
  checkpoint(game, "title");
  int64_t nVolumesBefore = game.countInLog("Game data: music volume");
  ASSERT_TRUE(game.dragUntilLogged({{384, 850}, {450, 852}, {620, 850}}, 8, "Game data: music volume 100"))
      << game.log();
  EXPECT_GT(game.countInLog("Game data: music volume") - nVolumesBefore, 2) << "the slider did not follow the pointer";
  ASSERT_TRUE(game.clickUntilLogged(384, 480, "Game data: pressed GardenButton")) << game.log();
  ASSERT_TRUE(game.waitForLog("Game data: enter garden")) << game.log();

  // The garden: the apple dragged into the basket through the pointer's
  // moves; a wheel turn zooms the garden out while wheel records come, the
  // note below the sign drawn smaller.
  const Region kNote = {34, 452, 700, 28};  // below the bird's path
  PlayPicture garden = checkpoint(game, "garden");
  ASSERT_TRUE(game.dragUntilLogged({{200, 600}, {300, 520}, {450, 560}, {560, 600}}, 8, "Game data: dropped Apple"))
      << game.log();
  // The turn (three notches) holds the garden at 0.8 of its size about the
  // wheel's point, 384,300, while records come: the ground's top edge, 640 in
  // the garden, is drawn at 572. Once the zoom ends the garden springs back
  // a frame at a time, its zoom and scroll easing to rest, the sky reaching
  // down past 642 on the way: the picture compared is one of the held zoom,
  // told by the ground's edge right of the compared band.
  const uint32_t kGround = 0x608040;
  const Region kSkyAtHeldZoom = {660, 556, 24, 12}, kGroundAtHeldZoom = {660, 576, 24, 12};
  auto isHeldZoom = [&](const PlayPicture &p) {
    return countInRegion(p, kSkyAtHeldZoom, kGround, 8) == 0 && regionIs(p, kGroundAtHeldZoom, kGround, 8);
  };
  PlayPicture zoomed = game.whileZoomed(
      384, 300, -360,
      [&](const PlayPicture &p) { return differentInRegion(garden, p, kNote, 8) > 1000 && isHeldZoom(p); },
      [&](const PlayPicture &p) { return differentInRegion(garden, p, kNote, 8) < 200; });
  EXPECT_GT(differentInRegion(garden, zoomed, kNote, 8), 1000) << "the wheel turn did not zoom the garden";
  EXPECT_TRUE(isHeldZoom(zoomed)) << "the ground's edge is not where the wheel turn's zoom draws it";
  // Zoomed out, the tiles of the ground are drawn scaled at fractions of a
  // pixel: the ground stays its one flat colour, without seams between them.
  // (With the scroll the turn gives it, the band is ground from the garden's
  // full size down to 0.7 of it.)
  const Region kZoomedGround = {120, 642, 528, 58};
  const int64_t nZoomedGround = countInRegion(zoomed, kZoomedGround, kGround, 8);
  EXPECT_EQ(nZoomedGround, (int64_t)kZoomedGround.w * kZoomedGround.h)
      << "the zoomed ground shows seams between its tiles";
  if (nZoomedGround != (int64_t)kZoomedGround.w * kZoomedGround.h)
    keepPicture(zoomed, std::string(GetParam().lpszName) + "_zoomed_ground");

  // Saved; the sign read changes the note; the load brings the note as it
  // was and the apple in the basket.
  std::string save = playSaveFile(1);
  ASSERT_TRUE(game.pressKeyUntil(VK_F9, [&] { return !readFile(save).empty(); })) << game.log();
  ASSERT_TRUE(game.clickUntilLogged(384, 380, "Game data: sign read")) << game.log();
  PlayPicture changed =
      game.screenOnceItShows([&](const PlayPicture &p) { return differentInRegion(garden, p, kNote, 8) > 1000; });
  EXPECT_GT(differentInRegion(garden, changed, kNote, 8), 1000) << "the sign changed no text";
  ASSERT_TRUE(game.pressKeyUntilLogged(VK_F10, "Game data: enter garden")) << game.log();
  const Region kBasket = {548, 572, 24, 24};
  PlayPicture loaded = game.screenOnceItShows([&](const PlayPicture &p) {
    return differentInRegion(garden, p, kNote, 8) < 200 && regionIs(p, kBasket, 0xD02020, 8);
  });
  EXPECT_LT(differentInRegion(garden, loaded, kNote, 8), 200) << "the load did not bring the note back";
  EXPECT_TRUE(regionIs(loaded, kBasket, 0xD02020, 8)) << "the apple is not in the basket after the load";
  EXPECT_TRUE(regionIs(loaded, {188, 588, 24, 24}, 0x608040, 8) || !regionIs(loaded, {188, 588, 24, 24}, 0xD02020, 8))
      << "the apple is back at its start after the load";

  ASSERT_TRUE(game.clickUntilLogged(140, 940, "Game data: pressed BackButton")) << game.log();
  ASSERT_TRUE(game.waitForLog("Game data: enter title", 2)) << game.log();

  // The cinema: the clip's first picture, then its last one, on screen. The
  // clip keeps its own clock, not the game's: the wall clock from the frame
  // that starts its sound, which is the first picture's. The scene fades in
  // over the first half of that second, so the first picture shows whole
  // for about half a second only: a loaded machine can hold this program
  // that long and miss it on screen. The game's own picture at its
  // checkpoint (0.8 s into the scene, the fade over) holds it whatever this
  // program was doing; the screen, read after each of the game's frames
  // until the last picture shows, is the other witness. A loaded machine
  // leaves the clip behind its clock: it shows the pictures it decoded
  // ahead, one a frame, then its last one, which may come after the game's
  // clock has reached the last checkpoint. So the last picture is waited for
  // on screen, and the game's picture at that checkpoint must show it only
  // when it was on screen before the checkpoint came.
  ASSERT_TRUE(game.clickUntilLogged(384, 680, "Game data: pressed CinemaButton")) << game.log();
  ASSERT_TRUE(game.waitForLog("Game data: enter cinema")) << game.log();
  const Region kWholeClip = {0, 0, kClip.w, kClip.h};
  bool bFirstOnScreen = false, bLast = false;
  for (int32_t i = 0; i < kPlayFramesToShow && !bLast; i++) {
    PlayPicture clip = game.screen(kClip.x, kClip.y, kClip.w, kClip.h);
    bFirstOnScreen = bFirstOnScreen || regionIs(clip, kWholeClip, kClipFirst, 24);
    bLast = regionIs(clip, kWholeClip, kClipLast, 24);
    if (!bLast) game.waitPumps(1);
  }
  EXPECT_TRUE(bLast) << "the clip's last picture was never on screen";
  bool bLastBeforeItsCheckpoint = bLast && game.countInLog("Game data: checkpoint cinema_last") == 0;
  checkpoint(game, "cinema_first");
  EXPECT_TRUE(bFirstOnScreen || regionIs(pictures["cinema_first"], kClip, kClipFirst, 24))
      << "the clip's first picture was never on screen";
  checkpoint(game, "cinema_last");
  if (bLastBeforeItsCheckpoint)
    EXPECT_TRUE(regionIs(pictures["cinema_last"], kClip, kClipLast, 24))
        << "the clip's last picture did not stay: the game's picture at its checkpoint shows another";
  game.waitPumps(6);
  EXPECT_TRUE(regionIs(game.screen(kClip.x, kClip.y, kClip.w, kClip.h), kWholeClip, kClipLast, 24))
      << "the clip's last picture did not stay on screen";
  ASSERT_TRUE(game.clickUntilLogged(140, 940, "Game data: pressed BackButton")) << game.log();
  ASSERT_TRUE(game.waitForLog("Game data: enter title", 3)) << game.log();

  // The mini-game: its jukebox opened, its rows where the scene places
  // them on its panel (104,272 to 664,752): the buttons' centres at y 340,
  // 430 and 520, every 80 across, the first row's four from x 264, the
  // others' six from x 184 to 584. A track of the second row chosen lights
  // its button. Then the jukebox closed, a run started by a tap.
  ASSERT_TRUE(game.clickUntilLogged(384, 580, "Game data: pressed GameButton")) << game.log();
  ASSERT_TRUE(game.waitForLog("Game data: enter gamescreen")) << game.log();
  checkpoint(game, "gamescreen");
  ASSERT_TRUE(game.clickUntilLogged(512, 588, "Game data: pressed jukeButton")) << game.log();
  const uint32_t kTrack = 0xC06020, kTrackLit = 0xF0A040;
  const Region kTrackCentres[] = {{260, 336, 8, 8}, {180, 426, 8, 8}, {580, 426, 8, 8}, {180, 516, 8, 8},
                                  {580, 516, 8, 8}};
  bool bRows = false;
  for (int32_t i = 0; i < 300 && !bRows; i++) {
    game.waitPumps(1);
    PlayPicture now = game.screen();
    bRows = true;
    for (const Region &centre : kTrackCentres) bRows = bRows && regionIs(now, centre, kTrack, 8);
  }
  EXPECT_TRUE(bRows) << "the jukebox's rows are not where the scene places them";
  // The pointer then leaves the button, above the rows on the panel: a
  // button under the pointer shows its hover look, not the lit one.
  ASSERT_TRUE(game.clickUntilLogged(264, 430, "music_mp3\\juke_")) << game.log();
  game.moveTo(384, 290);
  bool bLit = false;
  for (int32_t i = 0; i < 60 && !bLit; i++) {
    game.waitPumps(1);
    bLit = regionIs(game.screen(), {260, 426, 8, 8}, kTrackLit, 8);
  }
  EXPECT_TRUE(bLit) << "the chosen track's button is not lit";
  // A press beside the jukebox closes it: its button is back.
  const Region kJukeboxButton = {400, 556, 220, 60};
  bool bClosed = false;
  for (int32_t nTry = 0; nTry < 4 && !bClosed; nTry++) {
    game.click(40, 900);
    for (int32_t i = 0; i < 60 && !bClosed; i++) {
      game.waitPumps(1);
      bClosed = countInRegion(game.screen(), kJukeboxButton, 0x2050A0, 8) > 5000;
    }
  }
  EXPECT_TRUE(bClosed) << "the jukebox did not close";
  game.click(384, 700);
  bool bRunning = false;
  for (int32_t i = 0; i < 300 && !bRunning; i++) {
    bRunning = countInRegion(game.screen(), kJukeboxButton, 0x2050A0, 8) < 100;
    game.waitPumps(1);
  }
  EXPECT_TRUE(bRunning) << "the tap did not start a run: the jukebox button stays";
  ASSERT_TRUE(game.clickUntilLogged(130, 140, "Game data: pressed HudBackButton")) << game.log();
  ASSERT_TRUE(game.waitForLog("Game data: enter title", 4)) << game.log();
  // The title fades in again (its checkpoint comes only once): the picture is
  // taken once every probe is whole within the ±2 its compare with Direct3D
  // 9's allows, or after a generous count of pumps. The background alone is
  // not enough: the fade's last frame but one can leave it within 2 and the
  // brighter volume thumb 3 short.
  auto titleWhole = [](const PlayPicture &now) {
    for (const Probe &probe : kTitleProbes)
      if (countInRegion(now, probe.region, probe.nColor, 2) != (int64_t)probe.region.w * probe.region.h) return false;
    return true;
  };
  for (int32_t i = 0; i < 600 && !titleWhole(game.screen()); i++) game.waitPumps(1);
  picture(game, "title_again");

  EXPECT_EQ(game.close(), 0u);
  EXPECT_EQ(unexpectedErrors(game), std::vector<std::string>()) << game.log();
  EXPECT_EQ(game.countInLog("Game: error loading"), 0) << game.log();
  std::vector<std::string> names = playthroughList();
  EXPECT_GT(names.size(), 10u);
  for (const std::string &name : names)
    EXPECT_GT(game.countInLog(readEvidence(name)), 0) << name << " was not read: no \"" << readEvidence(name) << "\"";

  if (renderer.lpszName == std::string(kReference))
    keepAsReference();
  else
    expectLikeReference();
}

std::string rendererName(const testing::TestParamInfo<Renderer> &info) { return info.param.lpszName; }

INSTANTIATE_TEST_SUITE_P(EveryRenderer, PlaySample, testing::ValuesIn(kRenderers), rendererName);

}  // namespace
