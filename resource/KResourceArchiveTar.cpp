/*
 * Reads a tar archive by walking its headers once and then fetching entry bytes by file offset.
 * open hands the file to a KTarStream, and listEntries steps from header to header, filling
 * _entries, which owns the entries, and _index, which finds them by name. An open entry is a
 * KResourceFileTar with its own reference to the same stream, so it can outlive the archive's
 * close; read then gives 1000 and readPartial 0.
 */
#include "resource/KResourceArchiveTar.h"

#include <new>
#include <string.h>

#include "core/KStringUtil.h"
#include "core/KWholeFile.h"
#include "resource/KResourceHelpers.h"
#include "resource/KTarStream.h"

namespace {

// Headers start on multiples of this size, and data is padded up to it.
const int32_t BLOCK = 512;

// Header fields (offsets and lengths within a 512-byte block).
const int NAME_LENGTH = 100;
const int SIZE_OFFSET = 124, SIZE_LENGTH = 12;
const int MTIME_OFFSET = 136, MTIME_LENGTH = 12;
const int CHECKSUM_OFFSET = 148, CHECKSUM_LENGTH = 8;
const int TYPE_OFFSET = 156;
const int MAGIC_OFFSET = 257;
const int PREFIX_OFFSET = 345, PREFIX_LENGTH = 155;

const char LONG_NAME[] = "././@LongLink";

// Octal text as tar writes it: leading blanks, digits up to the first other
// byte. -1 for a binary (base-256) number, which only values beyond the
// octal range use.
int64_t parseOctal(const unsigned char *lpField, int nLength) {
  if (lpField[0] & 0x80) return -1;
  int i = 0;
  while (i < nLength && lpField[i] == ' ') i++;
  int64_t nValue = 0;
  // "0000644" gives 6 * 64 + 4 * 8 + 4 = 420. A field without digits gives 0.
  for (; i < nLength && lpField[i] >= '0' && lpField[i] <= '7'; i++) nValue = nValue * 8 + (lpField[i] - '0');
  return nValue;
}

bool isZeroBlock(const unsigned char *lpBlock) {
  for (int i = 0; i < BLOCK; i++)
    if (lpBlock[i]) return false;
  return true;
}

// Appends at most nMax bytes of src (fewer when it ends sooner) to the name.
void appendName(char *lpszName, size_t nSize, const char *lpszSrc, size_t nMax) {
  // nSize is the whole buffer; the room left shrinks with each call, so prefix, slash and name can
  // be joined by three calls.
  size_t nHave = strlen(lpszName);
  kCopyText(lpszName + nHave, nSize - nHave, lpszSrc, nMax);
}

}  // namespace

KResourceArchiveTar::KResourceArchiveTar() : _lpStream(nullptr) {}

bool KResourceArchiveTar::isHeader(const unsigned char *lpBlock) {
  // The checksum counts the checksum field as blanks; old writers summed signed bytes.
  int64_t nUnsigned = 0, nSigned = 0;
  for (int i = 0; i < BLOCK; i++) {
    // The eight field bytes add 8 * 32 = 256 to both sums, whatever they hold.
    bool bField = i >= CHECKSUM_OFFSET && i < CHECKSUM_OFFSET + CHECKSUM_LENGTH;
    nUnsigned += bField ? ' ' : lpBlock[i];
    // The sums differ only for bytes from 0x80 up: 0xE9 adds 233 to one and -23 to the other.
    nSigned += bField ? ' ' : (signed char)lpBlock[i];
  }
  const unsigned char *lpField = lpBlock + CHECKSUM_OFFSET;
  // A zero-filled block is turned away here, its first checksum byte being neither a blank nor an
  // octal digit.
  if (lpField[0] != ' ' && (lpField[0] < '0' || lpField[0] > '7')) return false;
  int64_t nStored = parseOctal(lpField, CHECKSUM_LENGTH);
  return nStored > 0 && (nStored == nUnsigned || nStored == nSigned);
}

KResourceArchiveTar::~KResourceArchiveTar() { close(); }

int32_t KResourceArchiveTar::open(const char *lpszPath, int32_t, const char *) {
  // Opening a second time drops the old stream and entries first.
  close();
  FILE *lpFile = kOpenRegularFile(lpszPath);
  if (!lpFile) return K_RES_OPENFAILED;
  long nLength = -1;
  // A length that cannot be found stays -1 and is passed on as 0, which gives an open archive
  // without entries.
  if (fseek(lpFile, 0, SEEK_END) == 0) nLength = ftell(lpFile);
  _lpStream = new KTarStream(lpFile);
  listEntries(lpszPath, nLength < 0 ? 0 : nLength);
  int32_t nCount = _entries.getCount();
  KQEL::logMessage("Resource: added archive '%s' with %d %s", lpszPath, (int)nCount, resourceEntryWord(nCount));
  return K_RES_OK;
}

void KResourceArchiveTar::listEntries(const char *lpszPath, int64_t nFileLength) {
  // Entries are addressed with signed 32-bit offsets.
  if (nFileLength > INT32_MAX) nFileLength = INT32_MAX;
  int64_t nOffset = 0;
  char szLongName[K_MAXPATH] = "";
  bool bLongNameTooLong = false;  // the pending long name does not fit an entry
  int nZeroBlocks = 0;
  unsigned char block[BLOCK];

  while (nOffset < nFileLength) {
    if (_lpStream->readAt(nOffset, block, BLOCK) < BLOCK) break;
    if (isZeroBlock(block)) {
      // Two zero blocks in a row end the listing; a single one is stepped over, and the next
      // header resets the count.
      if (++nZeroBlocks == 2) break;
      nOffset += BLOCK;
      continue;
    }
    nZeroBlocks = 0;

    int64_t nSize = parseOctal(block + SIZE_OFFSET, SIZE_LENGTH);
    block[NAME_LENGTH - 1] = 0;
    const char *lpszHeaderName = reinterpret_cast<const char *>(block);
    // Sizes are 32-bit: a larger one, or one past the end of the file, is a
    // damaged archive. The listing ends there; the entries before it stay.
    if (nSize < 0 || nOffset + BLOCK + nSize > nFileLength) {
      KQEL::logMessage("Resource: archive '%s' seems to be invalid, WARNING", lpszPath);
      break;
    }

    if (!strcmp(lpszHeaderName, LONG_NAME)) {
      // The long name is stored with its terminator, which is not counted.
      int32_t nWanted = nSize < K_MAXPATH - 1 ? (int32_t)nSize : K_MAXPATH - 1;
      int32_t nRead = _lpStream->readAt(nOffset + BLOCK, szLongName, nWanted);
      // After a short read the long name is empty, so the next header falls back to its own name
      // field.
      szLongName[nRead == nWanted ? nWanted : 0] = 0;
      bLongNameTooLong = strlen(szLongName) > sizeof(KTarEntry::_szName) - 1;
    } else if (bLongNameTooLong) {
      // A name cut to fit would be found by a lookup of its first characters.
      KQEL::logMessage("Resource: archive '%s' has an entry name longer than 255 bytes, WARNING", lpszPath);
      // Flag and name concern this one header; once they are cleared, the next entry is listed
      // normally.
      bLongNameTooLong = false;
      szLongName[0] = 0;
    } else {
      char cType = (char)block[TYPE_OFFSET];
      // A regular file is type '0' or, from old writers, a zero byte. Links and other types are
      // not listed, but their data is still stepped over.
      if (cType == '0' || cType == 0 || cType == '5') {
        KTarEntry *lpEntry = new KTarEntry();
        lpEntry->_bIsFolder = cType == '5';
        lpEntry->_nOffset = lpEntry->_bIsFolder ? 0 : (int32_t)(nOffset + BLOCK);
        lpEntry->_nSize = lpEntry->_bIsFolder ? 0 : (uint32_t)nSize;
        lpEntry->_nModTime = parseOctal(block + MTIME_OFFSET, MTIME_LENGTH);
        lpEntry->_szName[0] = 0;
        // A pending long name replaces both the name and the prefix field.
        if (szLongName[0]) {
          appendName(lpEntry->_szName, sizeof(lpEntry->_szName), szLongName, sizeof(lpEntry->_szName) - 1);
        } else {
          const char *lpszPrefix = reinterpret_cast<const char *>(block + PREFIX_OFFSET);
          // Six bytes are compared, terminator included: POSIX headers have a zero after "ustar",
          // GNU ones a blank, and those use the prefix area differently. Prefix "data/maps" and
          // name "a.txt" give "data/maps/a.txt".
          if (!memcmp(block + MAGIC_OFFSET, "ustar", 6) && lpszPrefix[0]) {
            appendName(lpEntry->_szName, sizeof(lpEntry->_szName), lpszPrefix, PREFIX_LENGTH);
            appendName(lpEntry->_szName, sizeof(lpEntry->_szName), "/", 1);
          }
          appendName(lpEntry->_szName, sizeof(lpEntry->_szName), lpszHeaderName, NAME_LENGTH - 1);
        }
        _entries.addToTail(lpEntry);
        _index.add(lpEntry->_szName, lpEntry->_bIsFolder, lpEntry);
      }
      // Cleared even when the type was not listed, so that a long name cannot pass to a later
      // entry.
      szLongName[0] = 0;
    }
    // The data is rounded up to whole blocks and the header's block added: size 0 moves on by 512
    // bytes, sizes 1 and 512 by 1024, size 513 by 1536.
    nOffset += (nSize + BLOCK - 1) / BLOCK * BLOCK + BLOCK;
  }
}

void KResourceArchiveTar::close() {
  if (_lpStream) {
    // Closing comes before releasing: files still open hold their own references and learn from
    // isOpen that the archive is gone.
    _lpStream->close();
    _lpStream->release();
    _lpStream = nullptr;
  }
  // The index points to the entries deleted below, so it is emptied first.
  _index.clear();
  while (KTarEntry *lpEntry = _entries.getHead()) {
    _entries.remove(lpEntry);
    delete lpEntry;
  }
}

KTarEntry *KResourceArchiveTar::findEntry(const char *lpszPath, bool bFilesOnly) {
  return lpszPath ? static_cast<KTarEntry *>(_index.find(lpszPath, bFilesOnly)) : nullptr;
}

bool KResourceArchiveTar::enumerate(const char *lpszFolder, enumProc lpCallback, void *lpUser) {
  return _index.enumerate(lpszFolder, lpCallback, lpUser);
}

bool KResourceArchiveTar::getFileInfo(const char *lpszPath, KResourceFileInfo *lpInfo) {
  KTarEntry *lpEntry = findEntry(lpszPath, false);
  if (!lpEntry) return false;
  lpInfo->bIsFolder = lpEntry->_bIsFolder;
  lpInfo->bInArchive = true;
  lpInfo->nModTime = lpEntry->_nModTime;
  lpInfo->nSize = (int32_t)lpEntry->_nSize;
  return true;
}

KResourceFile *KResourceArchiveTar::openFile(const char *lpszPath) {
  KTarEntry *lpEntry = findEntry(lpszPath, true);
  if (!lpEntry || !_lpStream) return nullptr;
  // Offset and size are copied, so the open file does not depend on the entry, which close
  // deletes.
  return new KResourceFileTar(_lpStream, lpEntry->_nOffset, lpEntry->_nSize);
}

bool KResourceArchiveTar::loadFile(const char *lpszPath, unsigned char **lpData, size_t *lpSize) {
  KTarEntry *lpEntry = findEntry(lpszPath, true);
  if (!lpEntry || !_lpStream) return false;
  // The listing made sure the entry's bytes lie within the file.
  unsigned char *lpBuffer = new (std::nothrow) unsigned char[lpEntry->_nSize ? lpEntry->_nSize : 1];
  if (!lpBuffer) {
    KQEL::logMessage("Resource: no memory for the %u bytes of '%s', ERROR", lpEntry->_nSize, lpszPath);
    return false;
  }
  // A short read counts as failure; the outputs are set only for a complete entry.
  if (_lpStream->readAt(lpEntry->_nOffset, lpBuffer, (int32_t)lpEntry->_nSize) != (int32_t)lpEntry->_nSize) {
    delete[] lpBuffer;
    return false;
  }
  *lpData = lpBuffer;
  *lpSize = lpEntry->_nSize;
  return true;
}

KResourceFileTar::KResourceFileTar(KTarStream *lpStream, int32_t nOffset, uint32_t nSize)
    : KResourceEntryFile(nSize), _lpStream(lpStream), _nOffset(nOffset) {
  _lpStream->retain();
}

KResourceFileTar::~KResourceFileTar() { _lpStream->release(); }

int32_t KResourceFileTar::fill(void *lpBuffer, int32_t nLength, bool *lpBeforeStart) {
  if (!_lpStream->isOpen()) return -1;
  // With 100 bytes of data, a read of 30 from -10 zeroes 10 bytes, reads 20 and moves to 20; a
  // read of 20 from 90 reads 10 and moves to 110.
  int64_t nFrom = _nPosition, nEnd = nFrom + nLength;
  *lpBeforeStart = nEnd < 0;
  int32_t nRead = 0;
  if (!*lpBeforeStart) {
    // A read that begins before the data gets zeros for that part.
    unsigned char *lpOut = static_cast<unsigned char *>(lpBuffer);
    if (nFrom < 0) {
      memset(lpOut, 0, (size_t)-nFrom);
      lpOut += -nFrom;
      nFrom = 0;
    }
    // Zero or negative when the position is at or past the end; the stream is not asked then.
    int64_t nWanted = (nEnd < (int64_t)_nSize ? nEnd : (int64_t)_nSize) - nFrom;
    if (nWanted > 0) nRead = _lpStream->readAt(_nOffset + nFrom, lpOut, (int32_t)nWanted);
    // A failed read leaves the position where it was.
    if (nRead < 0) return -1;
  }
  _nPosition = resourceClampPosition(nEnd);
  return nRead;
}

int32_t KResourceFileTar::read(void *lpBuffer, int32_t nLength) {
  if (nLength < 0) return K_RES_IOERROR;
  bool bBeforeStart;
  int32_t nRead = fill(lpBuffer, nLength, &bBeforeStart);
  if (nRead < 0) return K_RES_NOTOPEN;
  // Zeros put in front of the data are not part of nRead, so a read of 30 from -10 fails although
  // 20 bytes arrived.
  return !bBeforeStart && nRead == nLength ? K_RES_OK : K_RES_IOERROR;
}

int32_t KResourceFileTar::readPartial(void *lpBuffer, int32_t nLength) {
  if (nLength <= 0) return 0;
  bool bBeforeStart;
  int32_t nRead = fill(lpBuffer, nLength, &bBeforeStart);
  return nRead < 0 ? 0 : nRead;
}
