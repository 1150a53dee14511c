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
};

#endif
