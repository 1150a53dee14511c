/*
 * Carries the mini-game's state block through reset, saving and restore, and links the game to the
 * player's settings, sounds and two web pages. Achievements and the sound switch are read from the
 * settings each time they are asked for, so resetting the block leaves them alone, and a change to
 * either is saved at once. Methods that need the player do nothing, or answer false, while there
 * is none.
 */
#include "player/sprites/CUIGameScreen.h"

#include <stdio.h>
#include <stdlib.h>

#include "core/KMiscTools.h"
#include "core/KQEL.h"
#include "core/KRandom.h"
#include "player/CPlayer.h"
#include "player/sprites/CGameRules.h"
#include "player/sprites/CJukebox.h"

const char *const CUIGameScreen::kListenedEvents[] = {
    "popup_blanket_up", "gameover_close_up", "gameover_continue_up", "gameover_share_up",
    "show_achievements_up", "show_scores_up", "volumetoggle_down", "showjukebox_up",
    "jukebox_next_up", "jukebox_prev_up", "splash_website", nullptr,
};

// loadSounds and stop both walk this list up to the null, so a sound added here is loaded and
// unloaded without further code.
const char *const CUIGameScreen::kSounds[] = {
    "tap", "click", "hit_obstacle_2", "catch_coin", "catch_chest", "catch_heart", "death", nullptr,
};

const char *const CUIGameScreen::kAchievementsPageUrl = "https://www.tarnwell.example/orvane/achievements";
const char *const CUIGameScreen::kSharePageUrl = "https://www.tarnwell.example/orvane/share";

namespace {
// Bounds n before it is used as a shift count, so 1ul << n always fits an unsigned long.
const int32_t kAchievements = 10;
}  // namespace

CUIGameScreen::CUIGameScreen(KUIElement *lpParentElement)
    : CUIDisplayHandler(lpParentElement), _dTickAccumulator(0) {
  addClass("CUIGameScreen");
  CGameRules::initState(_state);
}

void CUIGameScreen::blit(float fBlend, KMatrix *lpMatrix) { KUIImage::blit(fBlend, lpMatrix); }

const char *const *CUIGameScreen::listenedEvents() { return kListenedEvents; }

void CUIGameScreen::reset() { CGameRules::resetState(_state); }

void CUIGameScreen::stop() {
  if (!_lpPlayer) return;
  for (int32_t i = 0; kSounds[i]; i++) _lpPlayer->unloadSound(kSounds[i], false);
  // Without music there is nothing to stop, and the music percent stays.
  if (_lpPlayer->sounds().currentMusic()[0]) _lpPlayer->stopMusic();
}

// A restore writes this size rounded up to a multiple of 4, so the block's size must stay such a
// multiple or the write could run past its end. Changing the block's fields also changes what an
// existing save file is read into.
int32_t CUIGameScreen::savedStateSize() { return (int32_t)sizeof(_state); }

void *CUIGameScreen::savedStateData() { return &_state; }

void CUIGameScreen::afterRestore() {
  int32_t nMended = CGameRules::mendRestoredState(_state);
  if (nMended) KQEL::logMessage("Game: saved mini-game state had %ld bad fields, mended", (long)nMended);
}

bool CUIGameScreen::isAchievementUnlocked(int32_t n) {
  if (n < 0 || n >= kAchievements || !_lpPlayer) return false;
  // The setting is hexadecimal text with one bit per achievement: "5" has bits 0 and 2 set, so
  // achievement 2 is unlocked and achievement 1 is not. Text with no hex digits reads as 0,
  // nothing unlocked.
  unsigned long nBits = strtoul(_lpPlayer->readSetting("gamedata2"), nullptr, 16);
  return (nBits >> n) & 1;
}

void CUIGameScreen::unlockAchievement(int32_t n) {
  if (n < 0 || n >= kAchievements || !_lpPlayer || isAchievementUnlocked(n)) return;
  // The bits already set are kept: "5" with n = 3 becomes 5 | 8 = 13, written back as "d".
  unsigned long nBits = strtoul(_lpPlayer->readSetting("gamedata2"), nullptr, 16) | (1ul << n);
  char szBits[32];
  snprintf(szBits, sizeof(szBits), "%lx", nBits);
  _lpPlayer->writeSetting("gamedata2", szBits);
  _lpPlayer->saveSettings();
  _lpPlayer->logAction("System: unlock achievement #%ld", (long)n);
}

void CUIGameScreen::unlockReachedAchievements(int32_t nMeters) {
  // Tests every threshold instead of stopping at the first miss, so one call can unlock several
  // achievements and the thresholds need no particular order.
  for (int32_t n = 0; n < kAchievements; n++)
    if (nMeters >= CGameRules::achievementThreshold(n) && !isAchievementUnlocked(n)) unlockAchievement(n);
}

int32_t CUIGameScreen::drawFromBag() { return CGameRules::drawFromBag(_state); }

int32_t CUIGameScreen::pickFromBag() { return CGameRules::pickFromBag(_state, KRandom::nextFloat()); }

void CUIGameScreen::openAchievementsPage() {
  KMiscTools::launchURL(kAchievementsPageUrl, true);
  if (_lpPlayer) _lpPlayer->resetFrameLoop();
}

void CUIGameScreen::openSharePage() {
  KMiscTools::launchURL(kSharePageUrl, true);
  if (_lpPlayer) _lpPlayer->resetFrameLoop();
}

bool CUIGameScreen::isSoundOff() {
  return _lpPlayer && strtol(_lpPlayer->readSetting("gamedata6"), nullptr, 10) != 0;
}

void CUIGameScreen::writeSoundVolumes(bool bOff) {
  if (!_lpPlayer) return;
  const char *lpszVolume = bOff ? "0" : "70";
  _lpPlayer->writeSetting("musicvolume", lpszVolume);
  _lpPlayer->writeSetting("sfxvolume", lpszVolume);
  _lpPlayer->writeSetting("ambientvolume", lpszVolume);
}

bool CUIGameScreen::toggleSound() {
  if (!_lpPlayer) return false;
  // The new value comes from the stored setting, not from a copy in the screen, so the two cannot
  // drift apart.
  bool bOff = !isSoundOff();
  _lpPlayer->writeSettingInt("gamedata6", bOff ? 1 : 0);
  _lpPlayer->saveSettings();
  writeSoundVolumes(bOff);
  return bOff;
}

void CUIGameScreen::playTrackMusic() {
  if (_lpPlayer) _lpPlayer->playMusic(CJukebox::musicOf(_state.nTrack), 100);
}

void CUIGameScreen::loadSounds() {
  if (!_lpPlayer) return;
  for (int32_t i = 0; kSounds[i]; i++) _lpPlayer->loadSound(kSounds[i], false);
}
