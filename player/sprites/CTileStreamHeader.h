#ifndef CTILESTREAMHEADER_H
#define CTILESTREAMHEADER_H

#include <stdint.h>

class KResource;

// A tile-stream file holds a large picture as a grid of square JPEG tiles:
// a 32-byte little-endian header, the byte size of every tile (row-major),
// then the tiles' files back to back.
#define K_TILESTREAM_MAGIC 0xEB6273F4u
#define K_TILESTREAM_HEADERSIZE 32
// Bytes of memory the readers of a stream may spend on each tile's records.
#define K_TILESTREAM_MAXTILEBYTES 64

// What the header of a tile-stream file says, checked against the file.
struct CTileStreamHeader {
  int32_t nTileSize;   // pixels; tiles are square
  int32_t nWidth;      // of the whole picture, pixels
  int32_t nHeight;
  int32_t nColumns;    // at most what the size table can describe in the file
  int32_t nRows;
  int32_t nFileSize;   // bytes of the whole file
};

// Reads the header of the file open in lpFile (from its start). False without
// a word when the file is not a tile stream (it may be an archive of another
// kind); false with an error line naming lpszPath when its tile count cannot
// fit in the file.
bool readTileStreamHeader(KResource *lpFile, const char *lpszPath, CTileStreamHeader *lpHeader);

// The start of the names of a stream's tiles, "<path>_tile/", the path as the
// resource layer asks archives for it, into lpszPrefix (K_MAXPATH bytes).
// False when tile names would be longer than any path the layer looks up.
bool makeTileNamePrefix(const char *lpszPath, char *lpszPrefix);

#endif
