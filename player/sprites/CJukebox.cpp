/*
 * Looks up the mini-game's tracks, and the scene buttons that stand for them, in two constant
 * tables that share one index, and keeps no changing state.
 */
#include "player/sprites/CJukebox.h"

#include "core/KAsciiText.h"

namespace {

// A track's place here is its index, which buttonName() and buttonOfName() share, so moving an
// entry means moving its button name as well.
const CJukeboxTrack kTracks[CGAME_TRACKS] = {
    {"juke_morning_vine", "Morning Vine", "The Greenhouse Four"},
    {"juke_cloud_step", "Cloud Step", "Mara Lindqvist"},
    {"juke_high_leaves", "High Leaves", "Orchard Lane"},
    {"juke_copper_rain", "Copper Rain", "Tomas Arde"},
    {"juke_tendril", "Tendril", "The Greenhouse Four"},
    {"juke_updraft", "Updraft", "Kestrel Radio"},
    {"juke_seed_song", "Seed Song", "Ilse Moran"},
    {"juke_canopy", "Canopy", "Orchard Lane"},
    {"juke_sunroof", "Sunroof", "Kestrel Radio"},
    {"juke_long_climb", "The Long Climb", "Mara Lindqvist"},
    {"juke_dew", "Dew", "Tomas Arde"},
    {"juke_improvisation", "", "Ilse Moran and friends"},
    {"juke_gale", "Gale", "The Greenhouse Four"},
    {"juke_blossom_drift", "Blossom Drift", "Orchard Lane"},
    {"juke_night_garden", "Night Garden", "Kestrel Radio"},
    {"juke_summit", "Summit", "Mara Lindqvist"},
};

// The rows hold 4, 6 and 6 names, so row b starts at index 4 and row c at 10: "jukebox_b3" is
// index 6.
const char *const kButtonNames[CGAME_TRACKS] = {
    "jukebox_a1", "jukebox_a2", "jukebox_a3", "jukebox_a4", "jukebox_b1", "jukebox_b2",
    "jukebox_b3", "jukebox_b4", "jukebox_b5", "jukebox_b6", "jukebox_c1", "jukebox_c2",
    "jukebox_c3", "jukebox_c4", "jukebox_c5", "jukebox_c6",
};

}  // namespace

const char *const CJukebox::kDefaultMusic = "ingame";

const CJukeboxTrack *CJukebox::track(int32_t nTrack) {
  return nTrack >= 0 && nTrack < CGAME_TRACKS ? &kTracks[nTrack] : nullptr;
}

const char *CJukebox::musicOf(int32_t nTrack) {
  // An index out of range, such as the -1 that buttonOfName() returns for an unknown name, ends up
  // as the default music.
  const CJukeboxTrack *lpTrack = track(nTrack);
  return lpTrack ? lpTrack->lpszStem : kDefaultMusic;
}

const char *CJukebox::buttonName(int32_t nButton) {
  return nButton >= 0 && nButton < CGAME_TRACKS ? kButtonNames[nButton] : nullptr;
}

int32_t CJukebox::buttonOfName(const char *lpszName) {
  if (!lpszName) return -1;
  for (int32_t i = 0; i < CGAME_TRACKS; i++)
    if (kAsciiEqualNoCase(kButtonNames[i], lpszName)) return i;
  return -1;
}

void CJukebox::texts(int32_t nTrack, const char *&lpszFirst, const char *&lpszSecond) {
  const CJukeboxTrack *lpTrack = track(nTrack);
  if (!lpTrack) {
    lpszFirst = lpszSecond = "";
  } else if (!lpTrack->lpszTitle[0]) {
    // With no title the performer moves up into the first text, as for track 11, and the second
    // stays empty.
    lpszFirst = lpTrack->lpszPerformer;
    lpszSecond = "";
  } else {
    lpszFirst = lpTrack->lpszTitle;
    lpszSecond = lpTrack->lpszPerformer;
  }
}
