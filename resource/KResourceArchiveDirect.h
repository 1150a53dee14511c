#ifndef KRESOURCEARCHIVEDIRECT_H
#define KRESOURCEARCHIVEDIRECT_H

#include <stdio.h>

#include "resource/KResource.h"

// The file system as the resource layer's last archive: every request maps
// onto the system's files (UTF-8 paths).
class KResourceArchiveDirect : public KResourceArchive {
public:
  // The file system is not an archive file: always 1000.
  int32_t open(const char *lpszPath, int32_t nReserved, const char *lpszPassword) override;
  // Reports nothing (folders are listed by KMiscTools::enumerateFolder).
  bool enumerate(const char *lpszFolder, enumProc lpCallback, void *lpUser) override;
  bool getFileInfo(const char *lpszPath, KResourceFileInfo *lpInfo) override;
  KResourceFile *openFile(const char *lpszPath) override;
  // Creates or truncates the file.
  KResourceFile *openFileForWriting(const char *lpszPath) override;
  bool loadFile(const char *lpszPath, unsigned char **lpData, size_t *lpSize) override;
};

// One plain file, owned.
class KResourceFileDirect : public KResourceFile {
public:
  explicit KResourceFileDirect(FILE *lpFile) : _lpFile(lpFile) {}
  ~KResourceFileDirect() override;

  int32_t seek(int32_t nWhence, int32_t nOffset) override;
  int32_t tell(int32_t *lpPosition) override;
  // 0 only when exactly nLength bytes moved; a short read leaves what came in the buffer.
  int32_t read(void *lpBuffer, int32_t nLength) override;
  int32_t write(const void *lpBuffer, int32_t nLength) override;
  int32_t readPartial(void *lpBuffer, int32_t nLength) override;
  int32_t writePartial(const void *lpBuffer, int32_t nLength) override;

private:
  FILE *_lpFile;
};

// The status of a file or folder of the file system; false when it has none.
bool resourceFileStatus(const char *lpszPath, KResourceFileInfo *lpInfo);

#endif
