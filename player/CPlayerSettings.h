#ifndef CPLAYERSETTINGS_H
#define CPLAYERSETTINGS_H

#include <stdint.h>

#include "player/CPlayerLimits.h"

class CPlayer;
class KWindow;

// The fifteen stored settings, texts kept by key in a fixed order and
// written to "<state>/settings.ini". Writing one applies it: the window's
// form, the music's volume, the sounds that follow a volume, and the
// "setting:<key>" event.
class CPlayerSettings {
public:
  explicit CPlayerSettings(CPlayer &player);
  CPlayerSettings(const CPlayerSettings &) = delete;
  CPlayerSettings &operator=(const CPlayerSettings &) = delete;

  static const char *const kSettingKeys[CPLAYER_SETTINGS];
  static const char *const kSettingDefaults[CPLAYER_SETTINGS];
  // The index of a key (case-insensitive), or -1.
  static int32_t findSetting(const char *lpszKey);

  // Every setting back to its default.
  void resetSettings();
  // Reads the file over the current values: a key with a value replaces it.
  void loadSettings(const char *lpszPath);
  // Writes every setting to the file (a failure keeps the previous one).
  void saveSettings(const char *lpszPath);
  // The stored text of a key, "0" for an unknown key.
  const char *readSetting(const char *lpszKey) const;
  // The stored text of a setting by index.
  const char *value(int32_t nIndex) const { return _szSettings[nIndex]; }
  // Stores a text as it is, applying nothing.
  void storeValue(int32_t nIndex, const char *lpszValue);
  // A stored volume setting read as a number and clamped to 0..100.
  int32_t getVolumeSetting(int32_t nIndex) const;
  // Stores one setting, applies it and announces the change.
  void writeSetting(const char *lpszKey, const char *lpszValue);
  void writeSettingInt(const char *lpszKey, int32_t nValue);
  // The form the window shows. A window that fell back to a simpler form
  // than the settings ask keeps it for this run; the settings stay.
  void noteShownForm(bool bFullScreen, bool bStretched);

private:
  // The window switched to full screen (with the stretch setting, else with
  // the aspect ratio kept) or to a window; false when the display refuses.
  bool showFullScreen(KWindow *lpWindow, bool bFullScreen);
  // Full screen shown again, stretched or not; false when the display
  // refuses, with the form it showed brought back.
  bool showStretched(KWindow *lpWindow, const char *lpszValue);

  CPlayer &_player;
  char _szSettings[CPLAYER_SETTINGS][CPLAYER_NAMESIZE];
  bool _bShownFullScreen = false;
  bool _bShownStretched = false;
};

#endif
