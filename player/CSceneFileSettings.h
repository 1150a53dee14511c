#ifndef CSCENEFILESETTINGS_H
#define CSCENEFILESETTINGS_H

#include <stdint.h>

#include "core/KIniReader.h"

// The settings the readers of scene and brush files ask for, by name: what
// the whole read of a text file keeps, and so the most entries and bytes a
// file of either kind within every limit can need, which bound a binary
// file before its payload is inflated.
class CSceneFileSettings {
public:
  // A setting of the section "scene".
  static bool isSceneSetting(const char *lpszKey);
  // A setting of a sprite section whose first nKeys keys are read, and the
  // atlas fields of nFrames frames.
  static bool isSpriteSetting(const char *lpszKey, int32_t nKeys, int32_t nFrames);
  // A setting of a brush section of nFrames frames.
  static bool isBrushSetting(const char *lpszKey, int32_t nFrames);

  static int32_t mostSceneFileSettings();
  static int32_t mostBrushFileSettings();
  // Of a binary file's entries, each value as long as its reader uses.
  static int64_t mostSceneFileBytes();
  static int64_t mostBrushFileBytes();
  static KIniBinaryBound sceneFileBound();
  static KIniBinaryBound brushFileBound();
};

#endif
