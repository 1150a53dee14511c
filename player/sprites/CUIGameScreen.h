#ifndef CUIGAMESCREEN_H
#define CUIGAMESCREEN_H

#include <stdint.h>

#include "player/sprites/CGameScreenState.h"
#include "player/sprites/CUIDisplayHandler.h"

class CSprite;
class CSpriteState;

// The mini-game: a climbing runner played in a scene of its own, whose
// sprites it finds by name and drives. It keeps the game's state in one
// block that goes into save files as it is, reads and writes the best
// distance, the achievements and the sound switch in the settings, and plays
// the jukebox's music. Made by the "display_gamescreen" factory. Main thread.
class CUIGameScreen : public CUIDisplayHandler {
public:
  explicit CUIGameScreen(KUIElement *lpParentElement);

  // The screen draws as a plain image.
  void blit(float fBlend, KMatrix *lpMatrix) override;

  const char *const *listenedEvents() override;
  void reset() override;
  void stop() override;
  int32_t savedStateSize() override;
  void *savedStateData() override;
  // A block read back from a save file is brought within what the game runs.
  void afterRestore() override;

  // Achievement n (0..9) from the "gamedata2" bits.
  bool isAchievementUnlocked(int32_t n);
  // Sets achievement n in the settings and saves them; nothing when it is set.
  void unlockAchievement(int32_t n);
  // Unlocks every achievement whose distance the meters reach.
  void unlockReachedAchievements(int32_t nMeters);
  // The item bag: the next entry, refilled when empty.
  int32_t drawFromBag();
  int32_t pickFromBag();

  // The two external pages, opened maximised by the system's handler; the
  // time spent outside the game is then dropped from the frame timing.
  void openAchievementsPage();
  void openSharePage();

  // The sound switch: "gamedata6" not 0 while the sound is off.
  bool isSoundOff();
  // Writes the three volumes for the switch: "0" off, "70" on.
  void writeSoundVolumes(bool bOff);
  // Flips the switch, saves it and writes the volumes; true when now off.
  bool toggleSound();

  // The music of the chosen jukebox track, or the default music.
  void playTrackMusic();
  // Loads the game's seven sounds without looping.
  void loadSounds();

  // ---- Start, user events and input ----
  // Lays the scene out for the window, sets the buttons and the sound
  // switch, plays the music and loads the sounds.
  void start() override;
  void onUserEvent(const char *lpszEventName) override;
  bool onInputEvent(KEvent *lpEvent) override;
  void onSpriteDown(CSprite *lpSprite) override;

  // Sprites of the screen's scene by exact name, and their states; null
  // when missing (a missing sprite is skipped).
  CSprite *sceneSprite(const char *lpszName);
  CSpriteState *sceneSpriteState(const char *lpszName);
  // The named sprite jumps to a key and plays toward another, its key
  // actions not run on arrival.
  void playSpriteKeys(const char *lpszName, int32_t nFromKey, int32_t nToKey);
  // Offsets and corner adjustments that fit the 1024 x 768 layout to the window.
  void layOutForWindow(int32_t nWidth, int32_t nHeight);
  // Every jukebox button shown and pressable, its highlighted twin hidden;
  // the chosen one (-1: none) hidden behind its shown twin, neither pressable.
  void markJukeboxButtons(int32_t nChosen);
  // A track chosen in the jukebox: marked, and its music played.
  void chooseTrack(int32_t nTrack);
  // The game-over popup, its blanket and the bottom buttons slide away.
  void hideGameOverPopup();
  // The jukebox cover and its blanket close: back to the title.
  void closeJukebox();
  // Spends 100 coins on going on with the run from the game-over popup.
  void continueRun();
  // A tap of the mouse (bMouse) or of a touch at a window point.
  void tapAt(float fX, float fY, bool bMouse);
  bool isPointInSprite(const char *lpszName, float fX, float fY);

  // Runs a part of a step that runs game code (a copy made or deleted, an
  // item caught): true while this screen outlives it. When that code took
  // the screen, the step stops there and touches nothing of it.
  template <class Part> bool survives(Part &&part) {
    const KUIElement *lpSelf = this;
    part();
    return !isGone(lpSelf);
  }

  CGameScreenState _state;
  double _dTickAccumulator;  // milliseconds, -10 .. 0 between frames

  // The user events the screen listens to, in order, null-terminated.
  static const char *const kListenedEvents[];
  static const char *const kAchievementsPageUrl;
  static const char *const kSharePageUrl;
  // The sounds the screen plays.
  static const char *const kSounds[];

  // The frame (CUIGameScreenMove.cpp and the files named below).
  void move() override;
  // One frame of dElapsed milliseconds of game time.
  void moveFrame(double dElapsed);

  // The title: its message, the jukebox cover and the bottom buttons come in.
  void showTitle();
  // The character, its keys and its pixels when it can be moved and tested.
  CSprite *findCharacter();
  // The HUD's coins and meters, and the achievements the meters reach.
  void updateScore();
  // The character left the screen: the best distance, the popup and its button.
  void gameOver();
  void markContinueButton();
  // The closing fade ended: a new game on the title.
  void finishClosing();

  // Scenery (CUIGameScreenScenery.cpp): the pulse of the continue button,
  // the character's bobbing and glow, the tiled background and plant, the
  // jukebox texts.
  void pulseContinueButton(double dElapsed);
  void showJukeboxTexts();
  void placeCharacter(int32_t nWindowHeight);
  void tileBackground();

  // Copies the game makes (CUIGameScreenItems.cpp): clouds in every mode,
  // items and leaves while a run goes on.
  void launchClouds(double dElapsed, int32_t nWindowWidth, int32_t nWindowHeight);
  void dropItems(double dElapsed);
  void growLeaves(double dElapsed);
  // Deletes the game's copies: drops, and with bAll leaves and clouds too.
  void deleteCopies(bool bAll);

  // One tick of the character and the copies (CUIGameScreenPhysics.cpp);
  // true when the character has fallen off the screen.
  bool runPhysicsTick(CSprite *lpCharacter, int32_t nWindowHeight);
  // What a caught item of a kind does.
  void catchItem(CSprite *lpItem, int32_t nKind);
};

#endif
