#ifndef CSCENEFILECOUNTS_H
#define CSCENEFILECOUNTS_H

#include <stddef.h>
#include <stdint.h>

#include <utility>
#include <vector>

class KIniReader;

// The pre-pass over a scene's two files: their sections counted and what
// they ask for summed against the scene's limits before anything of them is
// made. Each file is read for the pre-pass alone first (its counting
// settings), and whole only once it passes, so that a file asking for too
// much is refused at little more than the cost of its bytes. What allocates
// in the whole read (sprites, brushes, keys, frames) is made to the counts
// found here, so a file that changes between the two reads cannot pass the
// limits.
class CSceneFileCounts {
public:
  // The settings a scene or brush file is read for in the pre-pass.
  static bool isCountedSetting(void *lpUnused, const char *lpszSection, const char *lpszKey);
  // The settings a counted file is read for whole (lpCounts: its counts):
  // those its reader asks for of the scene section and of the sprites and
  // brushes counted, their keys and frames as counted.
  static bool isReadSceneSetting(void *lpCounts, const char *lpszSection, const char *lpszKey);
  static bool isReadBrushFileSetting(void *lpCounts, const char *lpszSection, const char *lpszKey);

  // The keys a sprite section declares, and how many of them are read: none
  // below 0, at most CSPRITE_MAXKEYS.
  static int32_t declaredKeys(KIniReader *lpIni, const char *lpszSection);
  static int32_t keysRead(int32_t nDeclared);

  // Counts the scene file read with isCountedSetting; false, with a line,
  // when the file asks for more than a scene holds.
  bool countSceneFile(KIniReader *lpCounted, const char *lpszPath);
  // The same for the brush file.
  bool countBrushFile(KIniReader *lpIni, const char *lpszPath);
  // Once both are counted: the frames the scene's sprites show; false, with
  // a line, past CSCENE_MAXSPRITEFRAMES.
  bool countSpriteFrames(const char *lpszScenePath);

  typedef std::vector<std::pair<uint32_t, int32_t>> BrushFrames;  // the id and frames of each brush read
  // A sprite as counted: the brush it shows, its keys read and the frames
  // of its brush (once both files are counted).
  struct Sprite {
    uint32_t nBrushId;
    int32_t nKeys;
    int32_t nFrames;
  };
  const Sprite &sprite(long n) const { return _sprites[(size_t)n - 1]; }  // n from 1 to nSprites
  const BrushFrames &sceneBrushFrames() const { return _sceneBrushFrames; }
  const BrushFrames &fileBrushFrames() const { return _fileBrushFrames; }

  // Once all three pass: what the scene's definition takes, in bytes of
  // the 32-bit game (CSceneBudget.h).
  int64_t definitionBytes() const;

  int32_t nSprites = 0;
  int32_t nSceneBrushes = 0;  // the scene file's own
  int32_t nFileBrushes = 0;   // the brush file's
  int32_t nKeys = 0;          // the keys its sprites read
  int32_t nSpriteFrames = 0;  // the frames its sprites show

private:
  std::vector<Sprite> _sprites;
  BrushFrames _sceneBrushFrames, _fileBrushFrames;
};

#endif
