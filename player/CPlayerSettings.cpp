// The fifteen settings: defaults, the file in the state folder, and writing
// one with its side effects.
#include "player/CPlayerSettings.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "core/KAsciiText.h"
#include "core/KIniReader.h"
#include "core/KMiscTools.h"
#include "core/KStringUtil.h"
#include "player/CPlayer.h"
#include "player/CPlayerSounds.h"
#include "render/KWindow.h"

const char *const CPlayerSettings::kSettingKeys[CPLAYER_SETTINGS] = {
    "renderer",  "stencilbuffer", "fullscreen", "stretch",   "musicvolume", "sfxvolume", "ambientvolume", "gamedata",
    "gamedata2", "gamedata3",     "gamedata4",  "gamedata5", "gamedata6",   "gamedata7", "gamedata8",
};

const char *const CPlayerSettings::kSettingDefaults[CPLAYER_SETTINGS] = {
    "dx9", "1", "0", "0", "70", "70", "70", "0", "0", "0", "0", "0", "0", "0", "0",
};

namespace {

const char kSection[] = "settings";

// The leading decimal number of a text as the system's atol reads it on
// Windows, whatever the platform: blanks and a sign first, and a value beyond
// 32 bits saturated, so every build stores the same text.
int32_t readLong32(const char *lpszText) {
  const char *p = lpszText;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  bool bNegative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  int64_t nValue = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    nValue = nValue * 10 + (*p - '0');
    if (nValue > (int64_t)INT32_MAX + 1) break;
  }
  if (bNegative) nValue = -nValue;
  if (nValue > INT32_MAX) return INT32_MAX;
  if (nValue < INT32_MIN) return INT32_MIN;
  return (int32_t)nValue;
}

int32_t clampPercent(int32_t nValue) { return nValue < 0 ? 0 : (nValue > 100 ? 100 : nValue); }

}  // namespace

CPlayerSettings::CPlayerSettings(CPlayer &player) : _player(player) {
  memset(_szSettings, 0, sizeof(_szSettings));
  resetSettings();
}

int32_t CPlayerSettings::findSetting(const char *lpszKey) {
  if (!lpszKey) return -1;
  for (int32_t i = 0; i < CPLAYER_SETTINGS; i++)
    if (kAsciiEqualNoCase(kSettingKeys[i], lpszKey)) return i;
  return -1;
}

void CPlayerSettings::resetSettings() {
  for (int32_t i = 0; i < CPLAYER_SETTINGS; i++) kCopyText(_szSettings[i], CPLAYER_NAMESIZE, kSettingDefaults[i]);
}

void CPlayerSettings::loadSettings(const char *lpszPath) {
  KIniReader ini;
  if (!ini.load(lpszPath)) return;
  for (int32_t i = 0; i < CPLAYER_SETTINGS; i++) {
    char szValue[CPLAYER_NAMESIZE];
    if (ini.getString(kSection, kSettingKeys[i], szValue, sizeof(szValue)) && szValue[0])
      kCopyText(_szSettings[i], CPLAYER_NAMESIZE, szValue);
  }
}

const char *CPlayerSettings::readSetting(const char *lpszKey) const {
  int32_t nIndex = findSetting(lpszKey);
  return nIndex < 0 ? "0" : _szSettings[nIndex];
}

int32_t CPlayerSettings::getVolumeSetting(int32_t nIndex) const {
  return clampPercent(readLong32(_szSettings[nIndex]));
}

void CPlayerSettings::storeValue(int32_t nIndex, const char *lpszValue) {
  kCopyText(_szSettings[nIndex], CPLAYER_NAMESIZE, lpszValue);
}

void CPlayerSettings::writeSetting(const char *lpszKey, const char *lpszValue) {
  if (!lpszKey) return;
  if (!lpszValue) lpszValue = "";
  _player.logAction("Game: write setting %s=%s", lpszKey, lpszValue);
  int32_t nIndex = findSetting(lpszKey);
  if (nIndex < 0) return;

  char szValue[CPLAYER_NAMESIZE];
  if (nIndex >= CPLAYER_SETTING_MUSICVOLUME && nIndex <= CPLAYER_SETTING_AMBIENTVOLUME)
    snprintf(szValue, sizeof(szValue), "%ld", (long)readLong32(lpszValue));
  else
    kCopyText(szValue, sizeof(szValue), lpszValue);

  if (strcmp(szValue, _szSettings[nIndex]) != 0) {
    KWindow *lpWindow = _player.getKWindow();
    bool bStore = true;
    if (nIndex == CPLAYER_SETTING_FULLSCREEN && lpWindow) {
      bStore = showFullScreen(lpWindow, strcmp(szValue, "0") != 0);
    } else if (nIndex == CPLAYER_SETTING_STRETCH && lpWindow) {
      bStore = showStretched(lpWindow, szValue);
    } else if (nIndex == CPLAYER_SETTING_MUSICVOLUME) {
      KMiscTools::setBackgroundMusicVolume(clampPercent(readLong32(szValue)) * _player.sounds().musicPercent() / 100);
    }
    if (bStore) {
      kCopyText(_szSettings[nIndex], CPLAYER_NAMESIZE, szValue);
      char szEvent[CPLAYER_NAMESIZE + 16];
      snprintf(szEvent, sizeof(szEvent), "setting:%s", kSettingKeys[nIndex]);
      _player.broadcastUserEvent(szEvent);
    }
  }
  _player.sounds().applyVolumes(nIndex);
}

void CPlayerSettings::noteShownForm(bool bFullScreen, bool bStretched) {
  _bShownFullScreen = bFullScreen;
  _bShownStretched = bFullScreen && bStretched;
}

bool CPlayerSettings::showFullScreen(KWindow *lpWindow, bool bFullScreen) {
  if (!bFullScreen) {
    if (!lpWindow->toggleFullScreen(false)) return false;
    noteShownForm(false, false);
    return true;
  }
  bool bStretch = strcmp(_szSettings[CPLAYER_SETTING_STRETCH], "0") != 0;
  lpWindow->setFixedAspectRatio(!bStretch);
  if (!lpWindow->toggleFullScreen(true)) {
    if (!bStretch) return false;
    // The display has no mode of the game's own size: full screen with the
    // ratio kept, for this run; the stretch setting stays the player's.
    KQEL::logMessage("Game: stretched full screen cannot be shown, trying it with the aspect ratio kept");
    bStretch = false;
    lpWindow->setFixedAspectRatio(true);
    if (!lpWindow->toggleFullScreen(true)) return false;
  }
  noteShownForm(true, bStretch);
  return true;
}

bool CPlayerSettings::showStretched(KWindow *lpWindow, const char *lpszValue) {
  // In a window the setting waits for the next full screen.
  if (!_bShownFullScreen) return true;
  const bool bStretch = strcmp(lpszValue, "0") != 0;
  lpWindow->setFixedAspectRatio(!bStretch);
  lpWindow->toggleFullScreen(false);
  if (lpWindow->toggleFullScreen(true)) {
    noteShownForm(true, bStretch);
    return true;
  }
  // A form the display cannot show: the one it showed comes back, and the
  // setting keeps its value, as a refused full screen does.
  KQEL::logMessage("Game: full screen with stretch=%s cannot be shown, stretch stays %s", lpszValue,
                   _szSettings[CPLAYER_SETTING_STRETCH]);
  lpWindow->setFixedAspectRatio(!_bShownStretched);
  noteShownForm(lpWindow->toggleFullScreen(true), _bShownStretched);
  return false;
}

void CPlayerSettings::writeSettingInt(const char *lpszKey, int32_t nValue) {
  char szValue[32];
  snprintf(szValue, sizeof(szValue), "%ld", (long)nValue);
  writeSetting(lpszKey, szValue);
}

void CPlayerSettings::saveSettings(const char *lpszPath) {
  KIniReader ini;
  for (int32_t i = 0; i < CPLAYER_SETTINGS; i++) ini.setValue(kSection, kSettingKeys[i], _szSettings[i]);
  // A failure is logged by the safe save, which keeps the previous file.
  ini.writeFile(lpszPath, 2);
}
