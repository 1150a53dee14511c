#ifndef KRESOURCEARCHIVEZIP_H
#define KRESOURCEARCHIVEZIP_H

#include "resource/KResource.h"
#include "resource/KResourceEntryFile.h"
#include "resource/KResourceEntryIndex.h"

struct unz_file_info_s;

// One central-directory entry of a zip archive. Its inflated bytes are shared
// by every open file of it and live while at least one is open.
class KResourceArchiveZipEntry : public KObjectListable {
public:
  KResourceArchiveZipEntry();
  ~KResourceArchiveZipEntry() override;

  char *_lpszName;          // as stored in the archive, at most 259 bytes
  int32_t _nNameLength;
  bool _bIsFolder;          // the name ends with '/'
  int32_t _nRefCount;       // open files of this entry
  unsigned char *_lpData;   // the inflated bytes while _nRefCount > 0
  uint32_t _nSize;          // uncompressed size
  uint32_t _nDosDateTime;   // time in the low 16 bits, date in the high 16 bits
  uint32_t _nDirOffset;     // the zip library's position of the entry in the directory
  uint32_t _nDirIndex;
  bool _bOrphaned;          // its archive closed while files were open: the last file frees it
};

// A zip archive, read through the resource layer (so it may lie inside another
// archive). The entry list is read once at open and never changes after.
class KResourceArchiveZip : public KResourceArchive {
public:
  KResourceArchiveZip();
  ~KResourceArchiveZip() override;

  // 0, or 1004 when the zip library cannot open the file.
  int32_t open(const char *lpszPath, int32_t nReserved, const char *lpszPassword) override;
  bool enumerate(const char *lpszFolder, enumProc lpCallback, void *lpUser) override;
  bool getFileInfo(const char *lpszPath, KResourceFileInfo *lpInfo) override;
  // Inflates the entry at its first open; later opens share the bytes.
  KResourceFile *openFile(const char *lpszPath) override;
  // Reads the entry from the archive file as it is read, never whole: its
  // shared bytes when they are there, else a stream of its own.
  KResourceFile *openStream(const char *lpszPath) override;
  // Inflates a private copy; the shared bytes are neither used nor filled.
  bool loadFile(const char *lpszPath, unsigned char **lpData, size_t *lpSize) override;
  void close();

  const KList<KResourceArchiveZipEntry> &getEntries() const { return _entries; }
  // Set by the I/O callbacks while the library opens the archive file.
  void setArchiveSize(int64_t nSize) { _nArchiveSize = nSize; }

private:
  KResourceArchiveZipEntry *findEntry(const char *lpszPath, bool bFilesOnly);
  // The library's current entry made the entry's, with its directory
  // record; false after a line when it cannot be found. The caller holds
  // the zip lock.
  bool goToEntry(KResourceArchiveZipEntry *lpEntry, unz_file_info_s *lpInfo);
  // A new buffer with the whole entry, or null; the caller holds the zip lock.
  unsigned char *inflateEntry(KResourceArchiveZipEntry *lpEntry);

  void *_hZip;                             // the zip library's handle, null when closed
  char _szPassword[256];                   // empty when none
  KList<KResourceArchiveZipEntry> _entries;
  KResourceEntryIndex _index;              // the entries by name
  int64_t _nArchiveSize;                   // bytes of the archive file
};

class KResourceArchiveManagerZip : public KResourceArchiveManager {
public:
  KResourceArchive *createArchive() override { return new KResourceArchiveZip(); }
};

// An open entry of a zip archive: reads are memory copies. Reads past either
// end succeed with zeros in the missing part.
class KResourceFileZip : public KResourceEntryFile {
public:
  explicit KResourceFileZip(KResourceArchiveZipEntry *lpEntry);
  ~KResourceFileZip() override;

  // 1002 only when the read starts at or past the end (and asks for bytes).
  int32_t read(void *lpBuffer, int32_t nLength) override;
  // The number of bytes copied from the data, zeros not counted.
  int32_t readPartial(void *lpBuffer, int32_t nLength) override;

private:
  // Fills the whole buffer and moves the position past it; returns the bytes
  // copied from the data. *lpPastEnd: bytes were asked at or past the end.
  int32_t fill(void *lpBuffer, int32_t nLength, bool *lpPastEnd);

  KResourceArchiveZipEntry *_lpEntry;
};

#endif
