#ifndef KRESOURCEARCHIVETAR_H
#define KRESOURCEARCHIVETAR_H

#include "resource/KResource.h"
#include "resource/KResourceEntryFile.h"
#include "resource/KResourceEntryIndex.h"

class KTarStream;

// One file or folder header of a tar archive. The name comes last, so that a
// lookup finds the fields beside the name's first bytes.
class KTarEntry : public KObjectListable {
public:
  int32_t _nOffset;     // file offset of the first data byte; 0 for folders
  uint32_t _nSize;      // 0 for folders
  int64_t _nModTime;    // seconds since 1970
  bool _bIsFolder;      // type flag '5'
  char _szName[256];    // at most 255 characters
};

// A tar archive, read straight from the file system (it cannot lie inside
// another archive). Its headers are read once at open; entries are served
// straight from the file.
class KResourceArchiveTar : public KResourceArchive {
public:
  KResourceArchiveTar();
  ~KResourceArchiveTar() override;

  // 0, or 1003 when the file cannot be opened. Any readable file opens.
  int32_t open(const char *lpszPath, int32_t nReserved, const char *lpszPassword) override;
  bool enumerate(const char *lpszFolder, enumProc lpCallback, void *lpUser) override;
  bool getFileInfo(const char *lpszPath, KResourceFileInfo *lpInfo) override;
  KResourceFile *openFile(const char *lpszPath) override;
  bool loadFile(const char *lpszPath, unsigned char **lpData, size_t *lpSize) override;
  void close();

  const KList<KTarEntry> &getEntries() const { return _entries; }
  // True when the 512 bytes are a tar header whose checksum is right.
  static bool isHeader(const unsigned char *lpBlock);

private:
  KTarEntry *findEntry(const char *lpszPath, bool bFilesOnly);
  void listEntries(const char *lpszPath, int64_t nFileLength);

  KTarStream *_lpStream;  // the open file, shared with the archive's open files
  KList<KTarEntry> _entries;
  KResourceEntryIndex _index;  // the entries by name
};

class KResourceArchiveManagerTar : public KResourceArchiveManager {
public:
  KResourceArchive *createArchive() override { return new KResourceArchiveTar(); }
};

// An open entry of a tar archive. Reads that run past either end fail;
// bytes past the end are left untouched.
class KResourceFileTar : public KResourceEntryFile {
public:
  KResourceFileTar(KTarStream *lpStream, int32_t nOffset, uint32_t nSize);
  ~KResourceFileTar() override;

  // 0 when all nLength bytes came from the entry; 1000 once the archive closed.
  int32_t read(void *lpBuffer, int32_t nLength) override;
  // The number of bytes read from the entry.
  int32_t readPartial(void *lpBuffer, int32_t nLength) override;

private:
  // Reads what the entry has of the request and moves the position past the
  // request; the count read, or -1 once the archive closed. *lpBeforeStart:
  // the whole request lay before the data (the buffer is untouched).
  int32_t fill(void *lpBuffer, int32_t nLength, bool *lpBeforeStart);

  KTarStream *_lpStream;
  int32_t _nOffset;  // of the entry's data in the file; positions count from it
};

#endif
