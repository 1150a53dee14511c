// Drives the real game, orvane.exe, under Wine as a player would: in a game
// folder of the test's making, with the settings the test writes, through
// real pointer and key input to its window. It waits on the game's log lines
// and on message pumps of its window, never on the clock, with one generous
// limit against hangs.
//
// Checkpoints: while the setting kPlayShotsSetting holds kPlayShotsValue, a
// press on the overlay's camera bar makes the game's scripts save the back
// buffer a second of game time later as "checkpoint_<scene in layer 0>.png"
// in the game folder and log "play: checkpoint <file>"; the harness then
// reads the game's picture from the screen (see checkpoint()).
#ifndef PLAY_HARNESS_H
#define PLAY_HARNESS_H
#include <windows.h>

#include <stdint.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

extern const char kPlayShotsSetting[];
extern const char kPlayShotsValue[];
// Only against hangs: what the game draws next shows within a few frames.
extern const int32_t kPlayFramesToShow;

// A picture the game saved, as 0xRRGGBB values.
struct PlayPicture {
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  std::vector<uint32_t> pixels;

  uint32_t at(int32_t x, int32_t y) const;
  // Every channel within the tolerance of the colour.
  bool matches(int32_t x, int32_t y, uint32_t nColor, int32_t nTolerance = 8) const;
  // Pixels matching the colour as matches() does.
  int64_t countMatching(uint32_t nColor, int32_t nTolerance = 8) const;
  // Pixels whose channels differ from the other picture's by more than the tolerance.
  int64_t countDifferent(const PlayPicture &other, int32_t nTolerance) const;
};

// The game's state folder in the test's prefix (settings, log, saves).
std::string playStateFolder();
// "game01.sav" and the other slots' files.
std::string playSaveFile(int32_t nSlot);
// Writes the settings file (text form, section "settings") with the
// renderer, windowed, not stretched and the checkpoint value (kPlayShotsValue
// unless another is given), and removes the log and, unless kept, every save
// file.
void preparePlayState(const std::string &renderer, bool bKeepSaves = false,
                      const std::string &shotsValue = kPlayShotsValue);
// A folder of the work folder with a copy of orvane.exe and the archive as
// "data.pak"; the game's music folder "music_mp3" is copied too when the
// archive has one beside it.
std::string makePlayFolder(const std::string &name, const std::string &archive);
// The same with another build of the game (the path of its program) started
// as orvane.exe.
std::string makePlayFolder(const std::string &name, const std::string &archive, const std::string &program);

// A save file damaged two ways, each named: cut in half, and one more scene
// state counted than it holds (its digest made again). Empty when the good
// file cannot be read as a save.
struct DamagedSave {
  const char *lpszWhat;
  std::string bytes;
};
std::vector<DamagedSave> damagedSaves(const std::string &good);

class PlayGame {
public:
  // Starts the game in the folder: orvane.exe, or the named executable there.
  explicit PlayGame(const std::string &folder);
  // A game still running is ended.
  ~PlayGame();
  PlayGame(const PlayGame &) = delete;
  PlayGame &operator=(const PlayGame &) = delete;

  // Waits for the game window and brings it to the front; false when it
  // never came.
  bool waitForWindow();
  // Waits until the log holds the line at least nCount times; false when the
  // game ended or the limit ran out first.
  bool waitForLog(const std::string &line, int32_t nCount = 1);
  std::string log() const;
  int32_t countInLog(const std::string &part) const;
  // Lines ending ", ERROR".
  std::vector<std::string> errorLines() const;

  // Pointer input at game coordinates (768 x 1024), mapped onto the screen
  // as the game reads the pointer. Each message is delivered to the window
  // procedure before the call returns.
  void moveTo(float x, float y);
  void click(float x, float y);
  // A click without pumps of the window before, between or after its
  // messages: the game may take it and the messages sent next in one frame.
  void clickAtOnce(float x, float y);
  // Press at the first point, moves through every point, release at the last.
  void drag(const std::vector<std::pair<float, float>> &points, int32_t nStepsBetween);
  void wheel(float x, float y, int32_t nDelta);
  // A click or a drag made again until the log holds one more of the line
  // (the game's action log must be on for the lines of actions); false when
  // it never came.
  bool clickUntilLogged(float x, float y, const std::string &line);
  bool dragUntilLogged(const std::vector<std::pair<float, float>> &points, int32_t nStepsBetween,
                       const std::string &line);
  // A key pressed and released through the system's input (the game polls
  // function keys), with message pumps between.
  void pressKey(WORD nKey);
  // A key pressed again until the condition holds or the log holds one more
  // of the line; false when it never did.
  bool pressKeyUntil(WORD nKey, const std::function<bool()> &done);
  bool pressKeyUntilLogged(WORD nKey, const std::string &line);
  // Returns after at least n pumps of the window's message queue.
  void waitPumps(int32_t n);

  // Presses the camera, waits for the checkpoint's line and reads the
  // game's picture from the screen a few frames on; the picture the script
  // saved is removed.
  PlayPicture checkpoint(const std::string &scene);

  // A wheel turn of nDelta at x, y, and the screen's picture once isZoomed
  // holds of it. The wheel's zoom lasts while its records come: the first
  // frame of the game that ends a quarter second or more after the last
  // record ends it, and the room springs back a step a frame. On a loaded
  // machine one frame alone can take longer, so every pump of the game's
  // queue, one a frame, must find a record waiting, which no wait of this
  // program between two records can promise: from before the turn until the
  // picture is read, records without movement come one after the other from
  // a thread of their own. The screen is read after each frame (a count only against
  // hangs). Should the hold slip all the same (that thread kept from running
  // a frame and a quarter second), the room springs back: the turn is made
  // again once the screen shows isAtRest (a turn while the room still
  // springs back would add to what is left of the last one), a few times at
  // most. The last picture read is returned.
  PlayPicture whileZoomed(float x, float y, int32_t nDelta, const std::function<bool(const PlayPicture &)> &isZoomed,
                          const std::function<bool(const PlayPicture &)> &isAtRest);

  // The screen's picture as soon as it shows what the condition asks, read
  // after each of the game's frames; the last one read when it never did
  // within nFrames.
  PlayPicture screenOnceItShows(const std::function<bool(const PlayPicture &)> &shows,
                                int32_t nFrames = kPlayFramesToShow);

  // The game's picture as the screen shows it, at game size; empty, with a
  // failure, while the window has no client area (minimised).
  PlayPicture screen() const;
  // The part of it at (x, y), nWidth x nHeight in the game's coordinates:
  // read faster than the whole, for a picture shown only briefly.
  PlayPicture screen(int32_t x, int32_t y, int32_t nWidth, int32_t nHeight) const;

  // Closes the window and waits for the exit code (99 when the game had to
  // be ended).
  DWORD close();
  DWORD waitForExit();
  // The game's modal alert box: caption, text, first button; the button is
  // pressed.
  struct Alert {
    std::string caption, text, button;
  };
  bool answerAlert(Alert &alert);
  // Whether the game runs, and its top-level windows: for failure messages.
  std::string windows() const;

  HWND hWindow = nullptr;

private:
  // The game window (by its class) or its alert box (a box with a text
  // item), waited for; null when the game ended or the limit ran out.
  HWND searchWindow(bool bAlert) const;
  POINT toScreen(float x, float y) const;
  // Acts until the condition holds, at most kPointerTries times.
  bool repeatUntil(const std::function<void()> &act, const std::function<bool()> &done);
  // True once the log holds one more of the line than now.
  std::function<bool()> oneMoreLine(const std::string &line) const;
  // Places the pointer, delivers the message, waits the pumps.
  void pointerMessage(UINT nMessage, WPARAM wParam, float x, float y, int32_t nPumps);
  void deliver(UINT nMessage, WPARAM wParam, LPARAM lParam);
  bool running() const;

  PROCESS_INFORMATION _process = {};
  bool _bStarted = false;
  std::string _folder;
};

// The game ended on a file it cannot do without: its alert box (the game's
// caption, the file named) answered, exit code 100, the log's line.
void expectEndedOnMissingFile(PlayGame &game, const std::string &file);

#endif
