#ifndef KMISCTOOLS_H
#define KMISCTOOLS_H

#include <stddef.h>
#include <stdint.h>

#include "core/KObjectBase.h"

// Called once per entry of a folder listing; returning false stops the listing.
typedef bool (*enumProc)(const char *lpszName, bool bIsFolder, void *lpUser);

// A local date and time.
struct KMiscToolsTime {
  int32_t nDay;     // 1-31
  int32_t nMonth;   // 1-12
  int32_t nYear;    // full year
  int32_t nHour;    // 0-23
  int32_t nMinute;
  int32_t nSecond;
};

// The engine's view of the machine: start-up information, the millisecond
// clock, the game folder and path building, the user's folders, and plain file
// and folder operations. All static; paths are UTF-8 and become UTF-16 at the
// system. The path results of makeFilePath, getUserFolder and
// getPreferencesFolder share one buffer that the next of these calls overwrites.
class KMiscTools : public KObjectBase {
public:
  // Runs initMiscTools (which does its work once per run). The engine's
  // teardown runs once when the program ends, not when an object goes.
  KMiscTools();

  // Reads the system description, starts the clock, finds the game folder and
  // the user name.
  static void initMiscTools();
  static void initMillisecond();
  // Milliseconds since initMillisecond, wrapping at 32 bits.
  static int32_t getMilliseconds();
  // The low 32 bits of the high-resolution counter: a seed for random generators.
  static uint32_t getSeedValue();
  static int32_t getYear();
  // Fills the record (when given) from the local time and returns the time.
  static KMiscToolsTime getLocalTime(KMiscToolsTime *lpTime = nullptr);
  // Busy-waits nMillis milliseconds. With bPumpEvents, a clock that goes back ends the wait.
  static void pause(int32_t nMillis, bool bPumpEvents = false);

  // Turns every '/' into '\\', in place.
  static void cleanPath(char *lpszPath);
  // The game-folder path of a relative path (an absolute one is kept), with
  // the system's separators.
  static char *makeFilePath(const char *lpszPath);
  // The same into the caller's buffer of nSize bytes, always terminated.
  static char *makeFilePathInBuffer(const char *lpszPath, char *lpszBuffer, size_t nSize);
  // The folder of the executable: all data paths are relative to it.
  static const char *getGameFolder();
  // The user's documents folder, created when missing.
  static char *getUserFolder();
  // The user's application-data folder, created when missing.
  static char *getPreferencesFolder();
  static const char *getUserName();
  static const char *getOSVersion();

  static bool createDirectory(const char *lpszPath);
  // True when there is any file or folder at the path.
  static bool fileExists(const char *lpszPath);
  static bool removeFile(const char *lpszPath);
  // Fails when the new path exists.
  static bool renameFile(const char *lpszOldPath, const char *lpszNewPath);
  // Removes an empty folder.
  static bool removeDirectory(const char *lpszPath);
  // Calls lpCallback for every entry of the folder, "." and ".." included.
  static void enumerateFolder(const char *lpszFolder, enumProc lpCallback, void *lpUser = nullptr);
  // Kept for callers; files always come from the resource layer.
  static void setFileSource(bool bFromArchive);

  // Between the little-endian order of the data files and the machine's order.
  static int16_t flipShort(int16_t nValue);
  static int32_t flipInt(int32_t nValue);
  static int32_t flipLong(int32_t nValue);
  static float flipFloat(float fValue);
  static double flipDouble(double fValue);

  // Blocking boxes (UTF-8). Both show a hidden pointer and take the game
  // window out of full screen first.
  // A warning message box on top of every window; returns when it is closed.
  static void messageBox(const char *lpszCaption, const char *lpszText);
  // The engine's alert box with one or two buttons: 0 for the first button or
  // closing, 1 for the second, -1 when the box could not be built.
  static int32_t alertBox(const char *lpszCaption, const char *lpszText, const char *lpszButton1,
                          const char *lpszButton2 = nullptr);
  // The system's exclamation sound.
  static void signalUser();
  // Opens a file or address with the system's default handler; returns at once.
  static void launchFile(const char *lpszPath, bool bMaximized = false);
  static void launchURL(const char *lpszURL, bool bMaximized = false);

  // One piece of MP3 background music at a time; volumes are percentages.
  // Playing stops the music before. The fourth flag is kept for callers and has no effect.
  static void playBackgroundMusic(const char *lpszPath, int32_t nVolume, bool bLoop, bool bIgnored = false);
  static void setBackgroundMusicVolume(int32_t nVolume);
  static void stopBackgroundMusic();
  static bool isBackgroundMusicPlaying();

  // Web requests that do not block. Each ends in one K_EVENT_HTTP_REQUEST
  // event with its id, sent to the game window's handler on the main thread:
  // at once when the request cannot start, else during the window's event
  // processing after it finished. The body is kept in memory for the event,
  // or written to the output file when one is named.
  static void doHttpGet(int32_t nRequestId, const char *lpszURL, const char *lpszOutputFile = nullptr);
  static void doHttpPost(int32_t nRequestId, const char *lpszURL, const void *lpBody, size_t nBodySize,
                         const char *lpszOutputFile = nullptr);
  static void doHttpDelete(int32_t nRequestId, const char *lpszURL, const char *lpszOutputFile = nullptr);
  // The body (copied; null for none) goes with "Content-Type: application/x-www-form-urlencoded".
  static void doHttpRequest(int32_t nRequestId, const char *lpszURL, const char *lpszVerb, const void *lpBody,
                            size_t nBodySize, const char *lpszOutputFile);
  // Reports the finished requests, in the order they were started; the game
  // window calls it at the end of each pass over its events.
  static void processHttpRequests();
  // How many finished requests the next processHttpRequests reports: lets a
  // caller wait for completions without reporting them.
  static int32_t countFinishedHttpRequests();
  // The system's notification about a request (service handle, request
  // context, status, details); runs on the system's threads.
  static void httpStatusCallback(void *hInternet, uintptr_t nContext, uint32_t nStatus, void *lpInfo,
                                 uint32_t nInfoLength);
};

#endif
