#ifndef KGAME_H
#define KGAME_H

#include <stddef.h>
#include <stdint.h>

#include "core/KObjectBase.h"
#include "core/KQEL.h"
#include "ui/KManagedEmptyLists.h"
#include "ui/KManagedFontList.h"
#include "ui/KManagedGraphicList.h"
#include "ui/KManagedVideoList.h"

class KWindow;

// The one application object. A game derives its class from KGame and makes
// exactly one instance: it owns the game window, the per-user state folder,
// the string table, the frame timing that turns real time into 10 ms ticks,
// and the crash-report address. Slots are in their fixed order.
class KGame : public KObjectBase {
public:
  KGame();
  ~KGame() override;                                           // 0 deletes a window still present
  virtual const char *getGameName() = 0;                       // 1 display title; caption of error boxes
  virtual const char *getSafeGameName() = 0;                   // 2 the game's folder name
  virtual const char *getSafeDeveloperName() = 0;              // 3 the developer's folder name
  virtual const char *getGameVersion() = 0;                    // 4
  virtual KWindow *createGameWindow() = 0;                     // 5 opens the window, null on failure
  virtual bool loadGame();                                     // 6 base: true; false aborts start-up
  virtual void run() = 0;                                      // 7 renderFrame until the window quits
  virtual void renderFrame();                                  // 8 base: nothing
  virtual void unloadGame();                                   // 9 base: nothing
  virtual void destroyGameWindow(KWindow *lpKWindow) = 0;      // 10 shuts the window down and deletes it
  virtual const char *getString(const char *lpszId);           // 11 table text, or null
  virtual const char *getStringByIndex(int32_t nIndex);        // 12 table text, or null
  virtual const char *getBuiltinString(const char *lpszId);    // 13 the engine's own texts
  virtual void onEndFrame();                                   // 14 base: nothing; just before the flip
  virtual void abortOnFile(const char *lpszPath);              // 15 error box, then exit 100

  // Ends the game on what its data asks for beyond the memory the game may
  // give it (a scene past the room the game keeps for scenes, say): the
  // out-of-memory alert naming it, since no file is at fault, then the file
  // error's exit code. Does not return.
  void abortOnMemory(const char *lpszWhat);

  // Start-up: the state folder, then the window and loadGame. True when a
  // window exists at its end.
  bool initialize();
  // initialize, run, then the cleanup steps.
  void main();
  // With a window: unloadGame, clear the string table, destroyGameWindow.
  void cleanup();

  // Frame timing: beginFrame pumps events and turns the scaled frame time
  // into whole 10 ms ticks; endFrame resets the world view, calls onEndFrame
  // and flips.
  void beginFrame();
  void endFrame(bool bWaitForFocus = false);
  void resetFrameLoop();
  double getTimeScale() const { return _fTimeScale; }
  void setTimeScale(double fTimeScale) { _fTimeScale = fTimeScale; }
  double getElapsedTime() const { return _fElapsedTime; }  // milliseconds
  int32_t getTickCount() const { return _nTickCount; }

  KWindow *getKWindow() const { return _lpKWindow; }
  const char *getStateFolder() const { return _szStateFolder; }
  static KGame *getGame();

  // Whether the game is inside a frame, a load, its teardown, an event
  // handler or a script of its own (KGameBusy): a script cannot start the
  // game's life cycle then, since a nested frame would free what the outer
  // one holds.
  bool isBusy() const { return _nBusyDepth > 0; }

  // The shared caches, pictures first.
  KManagedGraphicList *getGraphics() { return &_graphics; }
  KManagedFontList *getFonts() { return &_fonts; }
  KManagedBitmapFontList *getBitmapFonts() { return &_bitmapFonts; }
  KManagedSampleList *getSamples() { return &_samples; }
  KManagedVideoList *getVideos() { return &_videos; }
  KManagedShaderList *getShaders() { return &_shaders; }
  KManagedModelList *getModels() { return &_models; }

  // Joins a folder and a relative path into lpszOut (nSize bytes with the
  // terminator), with '\\' separators; a path with a drive is kept alone.
  static void composePath(const char *lpszBase, const char *lpszRelative, char *lpszOut, int32_t nSize);

  // String table: identifiers mapped to texts kept in the table's encoding.
  bool readStringTable(const char *lpszPath);
  bool writeStringTable(const char *lpszPath);
  int32_t getStringCount() const { return _nStringCount; }
  const char *getStringId(int32_t nIndex) const;
  int32_t getTextEncoding() const { return _nStringEncoding; }
  // Adds or replaces one entry; the text is in the table's encoding.
  void setString(const char *lpszId, const char *lpszText);
  void removeString(const char *lpszId);
  void clearStringTable();

  // Crash reporting: an unhandled processor exception shows a report that the
  // player can mail to lpszAddress.
  void enableCrashReporter(bool bEnable, const char *lpszAddress);
  // Logs the report, shows it, offers the mail link and ends the process with
  // the exception's code. Called by the exception filter; does not return.
  static void reportCrash(bool bAssertion, uint32_t nCode, const char *lpszName, bool bHasParam, uint64_t nParam,
                          const char *lpszFile, int32_t nLine, int32_t nFrames, const uint64_t *lpFrames,
                          const char *const *lpszModules);
  // The report text of reportCrash, at most nSize - 1 bytes.
  void formatCrashReport(char *lpszOut, size_t nSize, bool bAssertion, uint32_t nCode, const char *lpszName,
                         bool bHasParam, uint64_t nParam, const char *lpszFile, int32_t nLine, int32_t nFrames,
                         const uint64_t *lpFrames, const char *const *lpszModules);
  // The escaped mail link of a report, at most nSize - 1 bytes.
  void formatCrashLink(char *lpszOut, size_t nSize, const char *lpszReport);

  // Ends the game for memory that ran out, on any thread: with the file the
  // thread is loading (KLoadingFile), "Game: cannot load %s: out of memory"
  // and abortOnFile, as an unreadable file; else "Game: out of memory" and
  // the alert. A std::bad_alloc that nothing catches comes here while a game
  // exists. Does not return.
  [[noreturn]] static void endOutOfMemory();

  // The codes the game ends with: a file it cannot do without, memory run out.
  static const uint32_t kExitFileError = 100;
  static const uint32_t kExitOutOfMemory = 101;

  KWindow *_lpKWindow;  // the game window; null before createGameWindow and after shutdown

private:
  friend class KGameBusy;
  // A built-in text that a game's override may have left out.
  const char *builtin(const char *lpszId);
  // Creates one level of the state folder; failures are not reported.
  static void createStateFolder(const char *lpszPath);
  // The process's ending for memory run out, from the first game made to
  // the last one gone.
  static void installOutOfMemoryEnding();
  static void removeOutOfMemoryEnding();

  char _szStateFolder[K_MAXPATH];  // '\\' separators, no trailing separator

  // String table. Entries below _nStringLoaded have identifiers inside
  // _lpIdBuffer; later ones own theirs.
  int32_t _nStringEncoding;    // 0 single byte, 1 UTF-8, 3 UTF-16
  int32_t _nStringCount;
  int32_t _nStringLoaded;
  char **_lpStringIds;
  char **_lpStringTexts;
  uint8_t *_lpStringOwned;     // 1 where setString allocated the text
  char *_lpIdBuffer;
  char *_lpTextBuffer;

  double _fTickAccumulator;  // milliseconds owed to the ticks, negative while owed
  double _fTimeScale;
  double _fElapsedTime;
  int32_t _nTickCount;
  char _szReportAddress[256];
  int32_t _nBusyDepth;  // KGameBusy scopes alive

  // The shared caches, made in this order and destroyed in the reverse one;
  // the game empties them when it unloads.
  KManagedGraphicList _graphics;
  KManagedFontList _fonts;
  KManagedBitmapFontList _bitmapFonts;
  KManagedSampleList _samples;
  KManagedVideoList _videos;
  KManagedShaderList _shaders;
  KManagedModelList _models;
};

// Marks the game busy for as long as it lives; scopes nest. No game: nothing.
class KGameBusy {
public:
  explicit KGameBusy(KGame *lpGame) : _lpGame(lpGame) {
    if (_lpGame) _lpGame->_nBusyDepth++;
  }
  ~KGameBusy() {
    if (_lpGame) _lpGame->_nBusyDepth--;
  }
  KGameBusy(const KGameBusy &) = delete;
  KGameBusy &operator=(const KGameBusy &) = delete;

private:
  KGame *_lpGame;
};

#endif
