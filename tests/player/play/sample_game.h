// The sample game of data/ as the play tests drive it: its archive made for
// this build, the regions of known colour its pictures carry, and the one
// error line this Wine is known to cause.
#ifndef SAMPLE_GAME_H
#define SAMPLE_GAME_H
#include <stdint.h>

#include <string>
#include <vector>

#include "tests/player/play/play_harness.h"

// The game's archive beside orvane.exe (its music folder beside it), or a
// damaged copy the test build made (by its file name).
std::string sampleArchive();
std::string sampleTestArchive(const std::string &name);

// A region of one colour on screen, in game coordinates.
struct SampleRegion {
  const char *lpszWhat;
  int32_t x, y, nWidth, nHeight;
  uint32_t nColor;
};
// The title's background: its probe region at the top left (the data
// generator paints it into the picture; JPEG keeps its inside flat).
extern const SampleRegion kTitleProbe;
// Every pixel of the region, but a border of 4 left for JPEG's and the
// filter's edges, matches the colour within the tolerance.
void expectRegion(const PlayPicture &picture, const SampleRegion &region, int32_t nTolerance = 8);

// Waits for the window and for the title's checkpoint, 1.5 s of game time
// after the title entered, by which its fade is over; returns the count of
// that line seen.
void waitForTitle(PlayGame &game, int32_t nCount = 1);

// Lines ending ", ERROR" other than the music's: MP3 through the system's
// music player cannot open under this Wine.
std::vector<std::string> unexpectedErrors(const PlayGame &game);

#endif
