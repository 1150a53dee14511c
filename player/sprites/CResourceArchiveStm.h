#ifndef CRESOURCEARCHIVESTM_H
#define CRESOURCEARCHIVESTM_H

#include <stdint.h>

#include "resource/KResource.h"

class CTileSource;

// A tile-stream file opened as a read-only archive: its tiles are the members
// "<path>_tile/<n>.jpg", the path made relative to the game folder with '/'.
// The file is read through the resource layer, so it may itself lie inside
// another archive. Tiles are read from any thread; opening and closing
// happen on the main thread.
class CResourceArchiveStm : public KResourceArchive {
public:
  CResourceArchiveStm();
  ~CResourceArchiveStm() override;

  // 0; 1003 when the file cannot be opened; 1004 when it is not a tile
  // stream (silently: every archive registered asks this kind first) or is
  // damaged (with an error line).
  int32_t open(const char *lpszPath, int32_t nReserved, const char *lpszPassword) override;
  // Lists "<n>.jpg" for every tile when the folder is the member prefix.
  bool enumerate(const char *lpszFolder, enumProc lpCallback, void *lpUser) override;
  bool getFileInfo(const char *lpszPath, KResourceFileInfo *lpInfo) override;
  KResourceFile *openFile(const char *lpszPath) override;
  // False for a tile whose bytes the file does not hold.
  bool loadFile(const char *lpszPath, unsigned char **lpData, size_t *lpSize) override;
  void close();

  const char *getMemberPrefix() const { return _szPrefix; }
  int32_t getTileCount() const { return _nCount; }

private:
  // The tile a member name stands for, or -1.
  int32_t findTile(const char *lpszPath) const;
  // Whether the file holds all the bytes of the tile.
  bool holdsTile(int32_t nTile) const;

  CTileSource *_lpSource;   // the open file, shared with the open tiles
  char _szPrefix[K_MAXPATH];  // "<path>_tile/"
  int32_t _nPrefixLength;
  int32_t _nCount;          // columns x rows
  int64_t *_lpOffsets;      // of each tile's data in the file
  uint32_t *_lpSizes;       // of each tile, as the file says
  int32_t _nFileSize;       // bytes of the tile file
};

// The archive kind of tile streams, tried before the others once inserted.
class CResourceArchiveManagerStm : public KResourceArchiveManager {
public:
  KResourceArchive *createArchive() override { return new CResourceArchiveStm(); }
  // Puts one at the head of the resource layer's kinds unless one is there.
  static void insertIfMissing();
};

// One tile open for reading. It may outlive its archive: its reads then
// give 1000, as once the archive has closed its file.
class CResourceFileStm : public KResourceFile {
public:
  // nStart and nSize place the tile in the file; bReadable: the file holds them.
  CResourceFileStm(CTileSource *lpSource, int64_t nStart, uint32_t nSize, bool bReadable);
  ~CResourceFileStm() override;

  // Whence 1 from the position, 2 from the end, anything else from the start.
  int32_t seek(int32_t nWhence, int32_t nOffset) override;
  int32_t tell(int32_t *lpPosition) override;
  // 0 when all nLength bytes came from the tile; 1000 once the archive closed.
  // Bytes asked before the start are zeros and do not count as read.
  int32_t read(void *lpBuffer, int32_t nLength) override;
  // The number of bytes read from the tile.
  int32_t readPartial(void *lpBuffer, int32_t nLength) override;

private:
  // Reads what the tile has of the request and moves the position past the
  // whole request; the count read from the tile, or -1 once the archive closed.
  int32_t fill(void *lpBuffer, int32_t nLength);

  CTileSource *_lpSource;  // shared with the archive
  int64_t _nStart;
  uint32_t _nSize;
  bool _bReadable;
  int32_t _nPosition;      // from the start of the tile
};

#endif
