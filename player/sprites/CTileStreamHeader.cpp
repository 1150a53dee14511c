#include "player/sprites/CTileStreamHeader.h"

#include <stddef.h>
#include <stdint.h>

#include "core/KByteOrder.h"
#include "core/KQEL.h"
#include "core/KStringUtil.h"
#include "resource/KResource.h"

bool readTileStreamHeader(KResource *lpFile, const char *lpszPath, CTileStreamHeader *lpHeader) {
  int32_t nFileSize = -1;
  if (lpFile->seek(2, 0) != K_RES_OK || lpFile->tell(&nFileSize) != K_RES_OK || lpFile->seek(0, 0) != K_RES_OK)
    return false;
  uint8_t header[K_TILESTREAM_HEADERSIZE];
  if (nFileSize < K_TILESTREAM_HEADERSIZE || lpFile->read(header, sizeof(header)) != K_RES_OK) return false;
  if (readLE32(header) != K_TILESTREAM_MAGIC || readLE32(header + 4) != 0) return false;

  // The counts come from the file: the table of sizes they ask for must lie
  // within it before anything is allocated for them.
  uint32_t nColumns = readLE32(header + 24), nRows = readLE32(header + 28);
  uint64_t nTableRoom = (uint64_t)(nFileSize - K_TILESTREAM_HEADERSIZE) / 4;
  if (nColumns > INT32_MAX || nRows > INT32_MAX || (uint64_t)nColumns * nRows > nTableRoom) {
    KQEL::logMessage("Game: tile stream %s declares %u x %u tiles, more than its %d bytes hold, ERROR", lpszPath,
                     nColumns, nRows, (int)nFileSize);
    return false;
  }
  // On a 32-bit build a grid that fits in the file may still be more than
  // the arrays made for its tiles can count.
  if ((uint64_t)nColumns * nRows > SIZE_MAX / K_TILESTREAM_MAXTILEBYTES) {
    KQEL::logMessage("Game: tile stream %s declares %u x %u tiles, more than this program can hold, ERROR", lpszPath,
                     nColumns, nRows);
    return false;
  }
  lpHeader->nTileSize = (int32_t)readLE32(header + 12);
  lpHeader->nWidth = (int32_t)readLE32(header + 16);
  lpHeader->nHeight = (int32_t)readLE32(header + 20);
  lpHeader->nColumns = (int32_t)nColumns;
  lpHeader->nRows = (int32_t)nRows;
  lpHeader->nFileSize = nFileSize;
  return true;
}

bool makeTileNamePrefix(const char *lpszPath, char *lpszPrefix) {
  return KResource::getArchivePath(lpszPath, lpszPrefix) && strlcat(lpszPrefix, "_tile/", K_MAXPATH) < K_MAXPATH;
}
