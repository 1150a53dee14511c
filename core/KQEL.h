#ifndef KQEL_H
#define KQEL_H

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#include "core/KObjectBase.h"

#define K_MAXLOGBUFFER 8192  // bytes of log text kept until the log file opens
#define K_MAXPATH 260  // a system path: 259 UTF-16 units and a terminator
// The UTF-8 bytes that any system path can take, and a terminator.
#define K_MAXPATH_UTF8 (3 * (K_MAXPATH - 1) + 1)

// The global clean-up runs the teardown of each layer above the core in this
// order; a layer fills its step when it first starts.
enum KCleanupStep {
  K_CLEANUP_FONTS = 0,
  K_CLEANUP_ARCHIVES,
  K_CLEANUP_IMAGES,
  K_CLEANUP_RENDERER,
  K_CLEANUP_STEPS
};
typedef void (*KCleanupProc)();

class KWindow;
class KGraphic;
class KBatch;
class KPixelShader;
class KSoundBase;
class KVideoBase;
enum Erenderer : int32_t;  // the renderer types (core/Erenderer.h)

// One renderer table: each entry makes an object of the given renderer type,
// or null for a type the table has no back end for.
struct KRendererTable {
  KWindow *(*lpCreateWindow)(Erenderer renderer, bool bDepthBuffer, bool bStencilBuffer);
  KGraphic *(*lpCreateGraphic)(Erenderer renderer);
  KBatch *(*lpCreateBatch)(Erenderer renderer);
  KPixelShader *(*lpCreatePixelShader)(Erenderer renderer);
};

// Global engine services: the log, the single-instance check, the UTF-8 file
// opener and the global clean-up. All static.
class KQEL : public KObjectBase {
public:
  // Opens the log file once per run (later calls only switch the console echo),
  // writes the byte-order mark, "Start log: title version" and the lines logged
  // before. When the file cannot be created, lines keep collecting in memory.
  static void enableLog(const char *lpszPath, const char *lpszTitle, const char *lpszVersion, bool bConsole = false);
  // Writes one timestamped line; safe from any thread.
  static void logMessage(const char *lpszFormat, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 1, 2)))
#endif
      ;
  static void vlogMessage(const char *lpszFormat, va_list args);
  // Logs "End log" and closes the file, when it is open; also runs at exit.
  static void closeLog();
  // Makes another open file the log (null: none), without closing the one
  // before; lines being written from other threads finish first.
  static void setLogFile(FILE *lpFile);
  // Opens a file by its UTF-8 name and fopen mode; null on failure.
  static FILE *openFile(const char *lpszPath, const char *lpszMode);
  // Opens a file to read ("rb") when it is a regular file: null when it is
  // missing, or when it is a folder, a pipe or a device (*lpbIrregular is
  // then true). A pipe is never waited on.
  static FILE *openRegularFile(const char *lpszPath, bool *lpbIrregular);
  // Global teardown of the engine's shared state: every filled step, in
  // order. Safe to run again (the game runs it, then the exit handler).
  static void cleanup();
  // Fills one step of the clean-up (null empties it).
  static void setCleanup(KCleanupStep eStep, KCleanupProc lpProc);

#ifdef _WIN32
  // True when another instance of the game runs (and brings it to the front).
  static bool checkGameInstance(const char *lpszName);
  // Window-class name for the game window (UTF-16).
  static const wchar_t *getWindowClassName();
#endif

  // The renderer factories. The render layer's table (kRegisterRenderers in
  // render/KRendererFactory.h) or a test's own renderer registers them, so the
  // foundation neither includes nor links any renderer; without a table every
  // factory gives null.
  static void registerRenderers(const KRendererTable *lpTable);
  // A window of the type (null for K_SOFT and types without a back end, which
  // leave _renderer and the game window as they were), recorded as the game
  // window.
  static KWindow *createKWindow(Erenderer renderer, bool bDepthBuffer = false, bool bStencilBuffer = false);
  // A graphic, batch or pixel shader of _renderer's back end, or null.
  static KGraphic *createKGraphic();
  static KBatch *createKBatch();
  static KPixelShader *createKPixelShader();
  // The sound factory: the game registers one (null clears it), engine code
  // makes every sound through createKSound, which gives null without one.
  static void registerNewKSound(KSoundBase *(*lpFactory)());
  static KSoundBase *createKSound();
  // The video factory, likewise: createKVideo gives null without one.
  static void registerNewKVideo(KVideoBase *(*lpFactory)());
  static KVideoBase *createKVideo();
  // The window of the last createKWindow call; null once that window is deleted.
  static KWindow *getGameWindow();
  // Called by every window as it is deleted: the game window no longer names it.
  static void forgetGameWindow(KWindow *lpWindow);
  // The type of the last window request that named a back end.
  static Erenderer _renderer;

  static FILE *_fLog;                     // the log file, null while closed
  static char _szFileNameBuf[K_MAXPATH];  // scratch buffer for one file name
};

#endif
