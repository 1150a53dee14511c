#ifndef CPLAYERCONFIG_H
#define CPLAYERCONFIG_H

#include <stdint.h>

#include "player/CPlayerLimits.h"

// The game's configuration from "data/game/game.ini": the start scene, the
// overlays of layers 1 to 8 and the debug jump targets of F5 to F8; and the
// scene editor's override file, which restarts the game from another scene.
class CPlayerConfig {
public:
  CPlayerConfig();

  // Reads the configuration file; false when it cannot be read. A language
  // it names is copied to lpszLanguage (CPLAYER_NAMESIZE), which is left
  // alone otherwise.
  bool readGameConfig(const char *lpszPath, char *lpszLanguage);
  // Reads the override file when it changed since the last look (by its
  // time; a missing file counts as time 0) and removes it: true when it was
  // read, its start scene (when it names one) then replacing the configured one.
  bool checkOverrideFile(const char *lpszPath);

  const char *startScene() const { return _szStartScene; }
  int32_t overlayCount() const { return _nOverlayCount; }
  // Overlay 0 to 7 (layers 1 to 8), and the jump target of F5 + n (empty: none).
  const char *overlay(int32_t n) const { return _szOverlays[n]; }
  const char *jumpTo(int32_t n) const { return _szJumpTo[n]; }
  void setJumpTo(int32_t n, const char *lpszScene);
  // The modification time of the override file at the last look.
  int64_t overrideTime() const { return _nOverrideTime; }
  void setOverrideTime(int64_t nTime) { _nOverrideTime = nTime; }

private:
  char _szStartScene[CPLAYER_NAMESIZE];
  int32_t _nOverlayCount;
  char _szOverlays[CPLAYER_OVERLAYS][CPLAYER_NAMESIZE];
  char _szJumpTo[CPLAYER_JUMPTOS][CPLAYER_NAMESIZE];
  int64_t _nOverrideTime;
};

#endif
