#include "player/sprites/CResourceArchiveStm.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "core/KAsciiText.h"
#include "core/KByteOrder.h"
#include "core/KMadeOnFirstUse.h"
#include "core/KNewArray.h"
#include "core/KStringUtil.h"
#include "core/KSysLock.h"
#include "player/sprites/CTileStreamHeader.h"
#include "resource/KResourceHelpers.h"

namespace {

// The one lock of every tile read of every archive: a seek of a tile file and
// its read are one step, so the main thread and loader threads may read tiles
// of one file. It lives for the whole run, as a tile may be read after its
// archive is gone.
struct TileLock : KSysLock {};
KSysLock &tileLock() { return kMadeOnFirstUse<TileLock>(); }

const char TILE_EXTENSION[] = ".jpg";

}  // namespace

// The open tile file, shared by an archive and its open tiles; the last one
// to let go deletes it. Once the archive has closed it, reads fail.
class CTileSource {
public:
  void retain() {
    KSysLockScope scope(&tileLock());
    _nRefCount++;
  }
  void release() {
    bool bLast;
    {
      KSysLockScope scope(&tileLock());
      bLast = --_nRefCount == 0;
    }
    if (bLast) delete this;
  }
  void close() {
    KSysLockScope scope(&tileLock());
    _file.close();
    _bOpen = false;
  }
  // Reads nLength bytes at nOffset, a range the file holds: nLength, 0 when
  // the read failed, -1 once closed.
  int32_t readAt(int64_t nOffset, void *lpBuffer, int32_t nLength) {
    KSysLockScope scope(&tileLock());
    if (!_bOpen) return -1;
    if (nLength <= 0) return 0;
    if (nOffset < 0 || nOffset > INT32_MAX) return 0;
    if (_file.seek(0, (int32_t)nOffset) != K_RES_OK || _file.read(lpBuffer, nLength) != K_RES_OK) return 0;
    return nLength;
  }
  // Before the archive shares it: only the opening thread knows it.
  KResource &file() { return _file; }

private:
  KResource _file;
  bool _bOpen = true;
  int32_t _nRefCount = 1;
};

CResourceArchiveStm::CResourceArchiveStm()
    : _lpSource(nullptr), _nPrefixLength(0), _nCount(0), _lpOffsets(nullptr), _lpSizes(nullptr), _nFileSize(0) {
  _szPrefix[0] = 0;
}

CResourceArchiveStm::~CResourceArchiveStm() { close(); }

int32_t CResourceArchiveStm::open(const char *lpszPath, int32_t, const char *) {
  close();
  if (!lpszPath) return K_RES_OPENFAILED;
  CTileSource *lpSource = new CTileSource();
  if (lpSource->file().open(lpszPath) != K_RES_OK) {
    lpSource->release();
    return K_RES_OPENFAILED;
  }
  CTileStreamHeader header;
  if (!readTileStreamHeader(&lpSource->file(), lpszPath, &header)) {
    lpSource->release();
    return K_RES_NOARCHIVE;
  }

  // Tile names longer than a path can be would never be looked up.
  char szPrefix[K_MAXPATH];
  if (!makeTileNamePrefix(lpszPath, szPrefix)) {
    KQEL::logMessage("Game: tile stream %s has a path too long for its tile names, ERROR", lpszPath);
    lpSource->release();
    return K_RES_NOARCHIVE;
  }

  // The header check keeps the table within the file.
  const int32_t nCount = header.nColumns * header.nRows;
  uint8_t *lpTable = kNewArray<uint8_t>((size_t)nCount * 4, "a tile table");
  int64_t *lpOffsets = kNewArray<int64_t>((size_t)nCount, "tile offsets");
  uint32_t *lpSizes = kNewArray<uint32_t>((size_t)nCount, "tile sizes");
  bool bRead = lpTable && lpOffsets && lpSizes && lpSource->file().read(lpTable, nCount * 4) == K_RES_OK;
  if (bRead) {
    // Sizes are summed in 64 bits: a tile the file does not hold stays a
    // member whose reads fail.
    int64_t nOffset = K_TILESTREAM_HEADERSIZE + (int64_t)nCount * 4;
    for (int32_t n = 0; n < nCount; n++) {
      lpSizes[n] = readLE32(lpTable + 4 * n);
      lpOffsets[n] = nOffset;
      nOffset += lpSizes[n];
    }
  }
  delete[] lpTable;
  if (!bRead) {
    delete[] lpOffsets;
    delete[] lpSizes;
    lpSource->release();
    return K_RES_NOARCHIVE;
  }

  _lpSource = lpSource;
  _nFileSize = header.nFileSize;
  kCopyText(_szPrefix, sizeof(_szPrefix), szPrefix);
  _nPrefixLength = (int32_t)strlen(_szPrefix);
  _nCount = nCount;
  _lpOffsets = lpOffsets;
  _lpSizes = lpSizes;
  return K_RES_OK;
}

void CResourceArchiveStm::close() {
  if (_lpSource) {
    _lpSource->close();
    _lpSource->release();
    _lpSource = nullptr;
  }
  delete[] _lpOffsets;
  delete[] _lpSizes;
  _lpOffsets = nullptr;
  _lpSizes = nullptr;
  _nCount = 0;
  _nFileSize = 0;
  _szPrefix[0] = 0;
  _nPrefixLength = 0;
}

int32_t CResourceArchiveStm::findTile(const char *lpszPath) const {
  if (!_lpSource || !lpszPath) return -1;
  size_t nPrefix = (size_t)_nPrefixLength;
  if (strnlen(lpszPath, nPrefix) < nPrefix || !kAsciiEqualNoCaseN(lpszPath, _szPrefix, nPrefix)) return -1;
  const char *lpszRest = lpszPath + nPrefix;
  if (strnlen(lpszRest, K_MAXPATH) > K_MAXPATH - 1) return -1;

  // "<n>.jpg": what follows the final '.' begins with "jpg", and the whole
  // part before it is a number.
  const char *lpszDot = strrchr(lpszRest, '.');
  if (!lpszDot || lpszDot == lpszRest || !kAsciiEqualNoCaseN(lpszDot, TILE_EXTENSION, sizeof(TILE_EXTENSION) - 1))
    return -1;
  char szNumber[K_MAXPATH];
  kCopyText(szNumber, sizeof(szNumber), lpszRest, (size_t)(lpszDot - lpszRest));
  char *lpszEnd = nullptr;
  long nTile = strtol(szNumber, &lpszEnd, 10);
  if (*lpszEnd || nTile < 0 || nTile >= _nCount) return -1;
  return (int32_t)nTile;
}

bool CResourceArchiveStm::enumerate(const char *lpszFolder, enumProc lpCallback, void *lpUser) {
  if (!_lpSource || !lpszFolder || !kAsciiEqualNoCase(lpszFolder, _szPrefix)) return true;
  for (int32_t n = 0; n < _nCount; n++) {
    char szName[32];
    snprintf(szName, sizeof(szName), "%ld%s", (long)n, TILE_EXTENSION);
    if (!lpCallback(szName, false, lpUser)) return false;
  }
  return true;
}

bool CResourceArchiveStm::getFileInfo(const char *lpszPath, KResourceFileInfo *lpInfo) {
  int32_t nTile = findTile(lpszPath);
  if (nTile < 0) return false;
  lpInfo->bIsFolder = false;
  lpInfo->bInArchive = true;
  lpInfo->nModTime = 0;
  lpInfo->nSize = (int32_t)std::min<uint32_t>(_lpSizes[nTile], INT32_MAX);
  return true;
}

bool CResourceArchiveStm::holdsTile(int32_t nTile) const {
  return _lpOffsets[nTile] + _lpSizes[nTile] <= _nFileSize;
}

KResourceFile *CResourceArchiveStm::openFile(const char *lpszPath) {
  int32_t nTile = findTile(lpszPath);
  if (nTile < 0) return nullptr;
  return new CResourceFileStm(_lpSource, _lpOffsets[nTile], _lpSizes[nTile], holdsTile(nTile));
}

bool CResourceArchiveStm::loadFile(const char *lpszPath, unsigned char **lpData, size_t *lpSize) {
  int32_t nTile = findTile(lpszPath);
  if (nTile < 0 || !holdsTile(nTile)) return false;
  uint32_t nSize = _lpSizes[nTile];
  unsigned char *lpBuffer = kNewArray<unsigned char>(nSize, "a tile");
  if (!lpBuffer) return false;
  if (_lpSource->readAt(_lpOffsets[nTile], lpBuffer, (int32_t)nSize) != (int32_t)nSize) {
    delete[] lpBuffer;
    return false;
  }
  *lpData = lpBuffer;
  *lpSize = nSize;
  return true;
}

namespace {
bool isTileKind(KResourceArchiveManager *lpManager) {
  return dynamic_cast<CResourceArchiveManagerStm *>(lpManager) != nullptr;
}
}  // namespace

void CResourceArchiveManagerStm::insertIfMissing() {
  if (!KResource::hasArchiveManager(isTileKind)) KResource::insertArchiveManager(new CResourceArchiveManagerStm());
}

CResourceFileStm::CResourceFileStm(CTileSource *lpSource, int64_t nStart, uint32_t nSize, bool bReadable)
    : _lpSource(lpSource), _nStart(nStart), _nSize(nSize), _bReadable(bReadable), _nPosition(0) {
  _lpSource->retain();
}

CResourceFileStm::~CResourceFileStm() { _lpSource->release(); }

int32_t CResourceFileStm::seek(int32_t nWhence, int32_t nOffset) {
  switch (nWhence) {
    case 1: _nPosition = resourceClampPosition((int64_t)_nPosition + nOffset); break;
    case 2: _nPosition = resourceClampPosition((int64_t)_nSize + nOffset); break;
    default: _nPosition = nOffset; break;
  }
  return K_RES_OK;
}

int32_t CResourceFileStm::tell(int32_t *lpPosition) {
  *lpPosition = _nPosition;
  return K_RES_OK;
}

int32_t CResourceFileStm::fill(void *lpBuffer, int32_t nLength) {
  int64_t nFrom = _nPosition, nEnd = nFrom + nLength;
  // The part of the request before the tile's start is zeros.
  int64_t nZeros = nFrom < 0 ? std::min<int64_t>(-nFrom, nLength) : 0;
  unsigned char *lpOut = static_cast<unsigned char *>(lpBuffer) + nZeros;
  nFrom += nZeros;
  int64_t nLast = std::min<int64_t>(nEnd, _nSize);
  int32_t nWanted = _bReadable && nLast > nFrom ? (int32_t)(nLast - nFrom) : 0;
  int32_t nRead = _lpSource->readAt(_nStart + nFrom, lpOut, nWanted);
  if (nRead < 0) return -1;
  memset(lpBuffer, 0, (size_t)nZeros);
  _nPosition = resourceClampPosition(nEnd);
  return nRead;
}

int32_t CResourceFileStm::read(void *lpBuffer, int32_t nLength) {
  if (nLength < 0) return K_RES_IOERROR;
  int32_t nRead = fill(lpBuffer, nLength);
  if (nRead < 0) return K_RES_NOTOPEN;
  return nRead == nLength ? K_RES_OK : K_RES_IOERROR;
}

int32_t CResourceFileStm::readPartial(void *lpBuffer, int32_t nLength) {
  if (nLength <= 0) return 0;
  int32_t nRead = fill(lpBuffer, nLength);
  return nRead < 0 ? 0 : nRead;
}
