#ifndef KRESOURCE_H
#define KRESOURCE_H

#include <stddef.h>
#include <stdint.h>

#include "core/KList.h"
#include "core/KMiscTools.h"
#include "core/KQEL.h"

// Result codes of the resource layer, also used by other code that reads files.
enum {
  K_RES_OK = 0,
  K_RES_NOTOPEN = 1000,      // no file is open (or: the file system is not an archive file)
  K_RES_IOERROR = 1002,      // read, write, seek or tell failed
  K_RES_OPENFAILED = 1003,   // opening the file failed
  K_RES_NOARCHIVE = 1004,    // the archive is missing or unreadable
};

// What an archive or the file system knows about one path.
struct KResourceFileInfo {
  bool bIsFolder;
  bool bInArchive;
  int64_t nModTime;  // seconds since 1970-01-01 00:00 UTC
  int32_t nSize;     // bytes
};

// One open file of an archive.
class KResourceFile : public KObjectListable {
public:
  // Whence 0 from the start, 1 from the current position, 2 from the end.
  virtual int32_t seek(int32_t nWhence, int32_t nOffset) = 0;
  virtual int32_t tell(int32_t *lpPosition) = 0;
  // 0 when exactly nLength bytes were delivered, else 1002.
  virtual int32_t read(void *lpBuffer, int32_t nLength) = 0;
  // Files are read-only unless their kind says otherwise.
  virtual int32_t write(const void *lpBuffer, int32_t nLength) { return K_RES_IOERROR; }
  // Number of bytes delivered.
  virtual int32_t readPartial(void *lpBuffer, int32_t nLength) = 0;
  // Number of bytes written.
  virtual int32_t writePartial(const void *lpBuffer, int32_t nLength) { return 0; }
};

// One archive: answers lookups of paths relative to the game folder, written with '/'.
class KResourceArchive : public KObjectListable {
public:
  KResourceArchive() { _szName[0] = 0; }

  // Opens the archive file; nReserved is not read, lpszPassword may be null. 0 or an error code.
  virtual int32_t open(const char *lpszPath, int32_t nReserved, const char *lpszPassword) = 0;
  // Reports the direct children of a folder; false as soon as the callback returns false.
  virtual bool enumerate(const char *lpszFolder, enumProc lpCallback, void *lpUser) = 0;
  virtual bool getFileInfo(const char *lpszPath, KResourceFileInfo *lpInfo) = 0;
  // A new file, or null when the archive has no such file.
  virtual KResourceFile *openFile(const char *lpszPath) = 0;
  // A file read from its start forward, for a few of its first bytes: what
  // openFile gives, unless the kind can read a file without holding it whole.
  virtual KResourceFile *openStream(const char *lpszPath) { return openFile(lpszPath); }
  // Archives are read-only unless their kind says otherwise.
  virtual KResourceFile *openFileForWriting(const char *lpszPath) { return nullptr; }
  // The whole file in a new[] buffer of exactly its size (not terminated), freed by the caller.
  virtual bool loadFile(const char *lpszPath, unsigned char **lpData, size_t *lpSize) = 0;

  char _szName[K_MAXPATH];  // the path the archive was registered with
};

// Makes archives of one kind.
class KResourceArchiveManager : public KObjectListable {
public:
  // A new, unopened archive.
  virtual KResourceArchive *createArchive() = 0;
};

// A file read through the resource layer: the registered archives first, in
// registration order, then the file system.
class KResource : public KObjectBase {
public:
  KResource();
  ~KResource() override;

  // Closes the open file, then looks the path up. 0, or 1003 when nothing has it.
  int32_t open(const char *lpszPath);
  // The same for reading a few of the file's first bytes, forward: an
  // archive entry is inflated as far as it is read, not whole.
  int32_t openStream(const char *lpszPath);
  void close();
  // Each gives 1000 without an open file, else the file's result; a failure sets the error flag.
  int32_t read(void *lpBuffer, int32_t nLength);
  int32_t seek(int32_t nWhence, int32_t nOffset);
  int32_t tell(int32_t *lpPosition);

  // Loads a whole file into a new[] buffer that the caller frees with delete[].
  static bool loadFile(const char *lpszPath, unsigned char **lpData, size_t *lpSize);
  static bool getFileInfo(const char *lpszPath, KResourceFileInfo *lpInfo);

  // Registers an archive file (zip, tar, or a kind whose manager was inserted). 0 or 1004.
  static int32_t addArchive(const char *lpszPath);
  // Adds an archive kind that is tried before all others (the layer owns the manager).
  static void insertArchiveManager(KResourceArchiveManager *lpManager);
  // Whether the list of archive kinds holds one for which the test is true.
  // The list is emptied by cleanup, so a kind inserted once may be gone.
  static bool hasArchiveManager(bool (*lpIsKind)(KResourceArchiveManager *lpManager));
  // The name archives are asked for a path by: relative to the game folder,
  // with '/'. lpszOut holds K_MAXPATH bytes; false when the name does not fit.
  static bool getArchivePath(const char *lpszPath, char *lpszOut);
  // Appends an opened archive to the registered ones (the layer owns it).
  static void linkArchive(KResourceArchive *lpArchive);
  // Creates the file-system archive, the fallback after every registered archive.
  static KResourceArchive *createDirectArchive();
  // Writes the settings store when it has changed; there is none yet.
  static void flushSettings();
  // Deletes every archive, every manager and the file-system archive.
  static void cleanup();

  KResourceFile *_lpFile;  // the open file, null when none
  bool _bError;            // set by every failed read, seek or tell; never cleared

private:
  int32_t openWith(const char *lpszPath, KResourceFile *(KResourceArchive::*lpOpen)(const char *));
};

#endif
