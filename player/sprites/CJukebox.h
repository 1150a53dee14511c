#ifndef CJUKEBOX_H
#define CJUKEBOX_H

#include <stddef.h>
#include <stdint.h>

#include "player/sprites/CGameScreenState.h"

// One track of the mini-game's jukebox: the music file stem it plays, and
// the title and performer its texts show.
struct CJukeboxTrack {
  const char *lpszStem;
  const char *lpszTitle;  // may be empty: the performer alone is shown
  const char *lpszPerformer;
};

// The jukebox's tracks in the order of its buttons, and the names of those
// buttons in the mini-game's scene.
class CJukebox {
public:
  // The music played when no track is chosen.
  static const char *const kDefaultMusic;

  // The track of an index 0..15, or null.
  static const CJukeboxTrack *track(int32_t nTrack);
  // The music stem for a track index, the default music for any other.
  static const char *musicOf(int32_t nTrack);
  // The sprite name of button 0..15, or null.
  static const char *buttonName(int32_t nButton);
  // The button index of a sprite name (case-insensitive), or -1.
  static int32_t buttonOfName(const char *lpszName);
  // The two texts shown for a track: title and performer, the performer
  // alone when the title is empty, nothing without a track.
  static void texts(int32_t nTrack, const char *&lpszFirst, const char *&lpszSecond);
};

#endif
