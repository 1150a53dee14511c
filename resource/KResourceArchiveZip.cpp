/*
 * Serves zip entries through minizip, either inflated whole into memory or streamed. open lists
 * the central directory into _entries and _index and saves each entry's directory position;
 * goToEntry later returns there on the shared _hZip, so its callers hold zipLock. openFile gives
 * files that share one inflated buffer counted by _nRefCount, loadFile inflates a separate copy,
 * and openStream opens the archive file anew, falling back to openFile. An entry whose files
 * outlive close is marked orphaned and freed by the last KResourceFileZip.
 */
#include "resource/KResourceArchiveZip.h"

#include <memory>
#include <new>
#include <string.h>
#include <time.h>

#include "core/KDeflateLimit.h"
#include "core/KMadeOnFirstUse.h"
#include "core/KStringUtil.h"
#include "core/KSysLock.h"
#include "resource/KResourceArchiveTar.h"
#include "resource/KResourceHelpers.h"
#include "resource/KZipEntryReader.h"
#include "resource/KZipEntryStream.h"
#include "resource/KZipStream.h"
#include "unzip.h"

namespace {

// One lock for every zip archive: inflating, the shared entry data and its
// reference counts. It lives for the whole run, so that files may be closed
// from exit handlers.
struct ZipLock : KSysLock {};
KSysLock &zipLock() { return kMadeOnFirstUse<ZipLock>(); }

// Inflated entries may be that much larger than their data; the slack covers tiny ones.
const uint64_t RATIO_SLACK = 1024;

// The high 16 bits are the date, the low 16 the local time in steps of two seconds. 0x586F63C5 has
// year 44, month 3, day 15 and 12:30 with 5 * 2 seconds: 2024-03-15 12:30:10. A zero value has
// month 0 and day 0, which mktime normalises to 1979-11-30.
int64_t dosTimeToSeconds(uint32_t nDosDateTime) {
  uint32_t nTime = nDosDateTime & 0xffff, nDate = nDosDateTime >> 16;
  struct tm local = {};
  local.tm_sec = 2 * (int)(nTime & 0x1f);
  local.tm_min = (int)((nTime >> 5) & 0x3f);
  local.tm_hour = (int)((nTime >> 11) & 0x1f);
  local.tm_mday = (int)(nDate & 0x1f);
  local.tm_mon = (int)((nDate >> 5) & 0x0f) - 1;
  local.tm_year = (int)((nDate >> 9) & 0x7f) + 80;
  local.tm_isdst = -1;  // the system knows whether daylight saving applied
  return (int64_t)mktime(&local);
}

// True when the file's first 512 bytes are a tar header.
bool startsWithTarHeader(const char *lpszPath) {
  // Opened through the resource layer, so an archive file lying inside a registered archive is
  // tested too. When it cannot be opened or read the answer is false, and unzOpen2 decides.
  KResource file;
  unsigned char block[512];
  return file.open(lpszPath) == K_RES_OK && file.read(block, sizeof(block)) == K_RES_OK &&
         KResourceArchiveTar::isHeader(block);
}

}  // namespace

// _lpData is set while _nRefCount is above zero and null otherwise; openFile and the destructor of
// KResourceFileZip keep the two in step under zipLock.
KResourceArchiveZipEntry::KResourceArchiveZipEntry()
    : _lpszName(nullptr), _nNameLength(0), _bIsFolder(false), _nRefCount(0), _lpData(nullptr), _nSize(0),
      _nDosDateTime(0), _nDirOffset(0), _nDirIndex(0), _bOrphaned(false) {}

KResourceArchiveZipEntry::~KResourceArchiveZipEntry() {
  delete[] _lpszName;
  delete[] _lpData;
}

// An archive size of -1 means not known; inflateEntry then leaves out its comparison with it.
KResourceArchiveZip::KResourceArchiveZip() : _hZip(nullptr), _nArchiveSize(-1) { _szPassword[0] = 0; }

KResourceArchiveZip::~KResourceArchiveZip() { close(); }

int32_t KResourceArchiveZip::open(const char *lpszPath, int32_t, const char *lpszPassword) {
  close();
  // A tar whose last member is a zip ends with that zip's end record: it is
  // a tar all the same, and every other member would be lost.
  if (startsWithTarHeader(lpszPath)) return K_RES_NOARCHIVE;
  zlib_filefunc_def functions;
  zipStreamFunctions(&functions, this);
  unzFile hZip = unzOpen2(lpszPath, &functions);
  if (!hZip) return K_RES_NOARCHIVE;
  _hZip = hZip;
  // Streams read the archive file again by this name.
  kCopyText(_szName, sizeof(_szName), lpszPath);
  _szPassword[0] = 0;
  if (lpszPassword) kCopyText(_szPassword, sizeof(_szPassword), lpszPassword);

  unz_global_info global;
  // The count serves the message alone; the loop below runs until minizip reports the end of the
  // list or an error.
  if (unzGetGlobalInfo(hZip, &global) != UNZ_OK) global.number_entry = 0;
  KQEL::logMessage("Resource: added archive '%s' with %d %s", lpszPath, (int)global.number_entry,
                   resourceEntryWord((int)global.number_entry));

  int nStep = unzGoToFirstFile(hZip);
  int32_t nListed = 0;
  while (nStep == UNZ_OK) {
    unz_file_info info;
    char szName[K_MAXPATH];
    // minizip adds no terminator when a name fills the length it is given. It is given one byte
    // less than the buffer, so this zero ends a name of exactly K_MAXPATH - 1 bytes.
    szName[K_MAXPATH - 1] = 0;
    unz_file_pos position;
    if (unzGetCurrentFileInfo(hZip, &info, szName, K_MAXPATH - 1, nullptr, 0, nullptr, 0) != UNZ_OK ||
        unzGetFilePos(hZip, &position) != UNZ_OK) {
      nStep = UNZ_BADZIPFILE;
      break;
    }
    // A name cut to fit would be found by a lookup of its first characters.
    if (info.size_filename > K_MAXPATH - 1) {
      KQEL::logMessage("Resource: archive '%s' has an entry name of %u bytes, too long, WARNING", lpszPath,
                       (unsigned)info.size_filename);
      nStep = unzGoToNextFile(hZip);
      continue;
    }
    KResourceArchiveZipEntry *lpEntry = new KResourceArchiveZipEntry();
    lpEntry->_nNameLength = (int32_t)strlen(szName);
    lpEntry->_lpszName = new char[lpEntry->_nNameLength + 1];
    memcpy(lpEntry->_lpszName, szName, lpEntry->_nNameLength + 1);
    // A zip marks a folder by a name ending in '/'. The length test keeps an empty name from
    // reading before the buffer.
    lpEntry->_bIsFolder = lpEntry->_nNameLength > 0 && szName[lpEntry->_nNameLength - 1] == '/';
    lpEntry->_nSize = (uint32_t)info.uncompressed_size;
    lpEntry->_nDosDateTime = (uint32_t)info.dosDate;
    // These two values let goToEntry jump straight back to the directory record without a search
    // by name.
    lpEntry->_nDirOffset = (uint32_t)position.pos_in_zip_directory;
    lpEntry->_nDirIndex = (uint32_t)position.num_of_file;
    _entries.addToTail(lpEntry);
    _index.add(lpEntry->_lpszName, lpEntry->_bIsFolder, lpEntry);
    nListed++;
    nStep = unzGoToNextFile(hZip);
  }
  // The entries listed before a damaged header stay usable.
  if (nStep != UNZ_OK && nStep != UNZ_END_OF_LIST_OF_FILE)
    KQEL::logMessage("Resource: archive '%s' is damaged after %d %s, WARNING", lpszPath, nListed,
                     resourceEntryWord(nListed));
  return K_RES_OK;
}

void KResourceArchiveZip::close() {
  // Held to the end, because files closing on other threads change the same reference counts.
  KSysLockScope scope(&zipLock());
  if (_hZip) unzClose(_hZip);
  _hZip = nullptr;
  // The index points to the entries, so it is emptied before they are deleted.
  _index.clear();
  while (KResourceArchiveZipEntry *lpEntry = _entries.getHead()) {
    _entries.remove(lpEntry);
    // Files still open keep their entry; the last one to close frees it.
    if (lpEntry->_nRefCount > 0)
      lpEntry->_bOrphaned = true;
    else
      delete lpEntry;
  }
}

KResourceArchiveZipEntry *KResourceArchiveZip::findEntry(const char *lpszPath, bool bFilesOnly) {
  if (!_hZip || !lpszPath) return nullptr;
  return static_cast<KResourceArchiveZipEntry *>(_index.find(lpszPath, bFilesOnly));
}

bool KResourceArchiveZip::enumerate(const char *lpszFolder, enumProc lpCallback, void *lpUser) {
  return _index.enumerate(lpszFolder, lpCallback, lpUser);
}

bool KResourceArchiveZip::getFileInfo(const char *lpszPath, KResourceFileInfo *lpInfo) {
  KResourceArchiveZipEntry *lpEntry = findEntry(lpszPath, false);
  if (!lpEntry) return false;
  lpInfo->bIsFolder = false;
  lpInfo->bInArchive = true;
  lpInfo->nModTime = dosTimeToSeconds(lpEntry->_nDosDateTime);
  lpInfo->nSize = (int32_t)lpEntry->_nSize;
  return true;
}

// Moves the archive's one current entry, so a caller must keep zipLock until it has finished with
// that entry. lpInfo may be used only after true.
bool KResourceArchiveZip::goToEntry(KResourceArchiveZipEntry *lpEntry, unz_file_info_s *lpInfo) {
  unz_file_pos position;
  position.pos_in_zip_directory = lpEntry->_nDirOffset;
  position.num_of_file = lpEntry->_nDirIndex;
  if (unzGoToFilePos(_hZip, &position) == UNZ_OK &&
      unzGetCurrentFileInfo(_hZip, lpInfo, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK)
    return true;
  KQEL::logMessage("Resource: cannot find '%s' in archive '%s' again, ERROR", lpEntry->_lpszName, _szName);
  return false;
}

// Needs zipLock held. Returns a new[] buffer that passes to the caller, or null after a message
// that says why.
unsigned char *KResourceArchiveZip::inflateEntry(KResourceArchiveZipEntry *lpEntry) {
  unz_file_info info;
  if (!goToEntry(lpEntry, &info)) return nullptr;

  // What the entry claims must fit what the archive can hold before anything is allocated.
  uint64_t nCompressed = info.compressed_size;
  // A stored entry of 100 bytes may claim at most 100, while a compressed one of 0 bytes may still
  // claim 1024.
  uint64_t nLimit = info.compression_method == 0 ? nCompressed : nCompressed * K_DEFLATE_MAX_RATIO + RATIO_SLACK;
  // Read lengths and reported sizes are signed 32-bit, which rules out entries above INT32_MAX
  // whatever their ratio.
  if (lpEntry->_nSize > (uint32_t)INT32_MAX || lpEntry->_nSize > nLimit ||
      (_nArchiveSize >= 0 && nCompressed > (uint64_t)_nArchiveSize)) {
    KQEL::logMessage("Resource: entry '%s' of archive '%s' claims %u bytes from %llu, ERROR", lpEntry->_lpszName,
                     _szName, lpEntry->_nSize, (unsigned long long)nCompressed);
    return nullptr;
  }

  unsigned char *lpData = new (std::nothrow) unsigned char[lpEntry->_nSize ? lpEntry->_nSize : 1];
  if (!lpData) {
    KQEL::logMessage("Resource: no memory for the %u bytes of '%s' in archive '%s', ERROR", lpEntry->_nSize,
                     lpEntry->_lpszName, _szName);
    return nullptr;
  }
  KZipEntryFacts facts = {(uint16_t)info.flag, (uint16_t)info.compression_method, (uint32_t)info.crc,
                          (uint32_t)info.dosDate, nCompressed, lpEntry->_nSize};
  KZipReadResult eResult = zipReadCurrentEntry(_hZip, facts, _szPassword, lpData);
  if (eResult == K_ZIP_READ_OK) return lpData;
  // From here on the entry has failed; the buffer may be partly filled and is dropped before the
  // cause is logged.
  delete[] lpData;
  switch (eResult) {
    case K_ZIP_READ_NO_PASSWORD:
      KQEL::logMessage("Resource: '%s' in archive '%s' needs a password, ERROR", lpEntry->_lpszName, _szName);
      break;
    case K_ZIP_READ_WRONG_PASSWORD:
      KQEL::logMessage("Resource: wrong password for '%s' in archive '%s', ERROR", lpEntry->_lpszName, _szName);
      break;
    case K_ZIP_READ_UNKNOWN_METHOD:
      KQEL::logMessage("Resource: '%s' in archive '%s' uses the unknown method %d, ERROR", lpEntry->_lpszName,
                       _szName, (int)info.compression_method);
      break;
    case K_ZIP_READ_NOT_OPENED:
      KQEL::logMessage("Resource: cannot open '%s' in archive '%s', ERROR", lpEntry->_lpszName, _szName);
      break;
    default:
      KQEL::logMessage("Resource: cannot inflate '%s' in archive '%s', ERROR", lpEntry->_lpszName, _szName);
      break;
  }
  return nullptr;
}

KResourceFile *KResourceArchiveZip::openFile(const char *lpszPath) {
  KResourceArchiveZipEntry *lpEntry = findEntry(lpszPath, true);
  if (!lpEntry) return nullptr;
  {
    KSysLockScope scope(&zipLock());
    // The first open inflates and later ones only count: two opens in a row leave one buffer and a
    // count of 2.
    if (lpEntry->_nRefCount <= 0) {
      unsigned char *lpData = inflateEntry(lpEntry);
      // The count is still 0 here, so a later open tries to inflate again.
      if (!lpData) return nullptr;
      lpEntry->_lpData = lpData;
      lpEntry->_nRefCount = 1;
    } else {
      lpEntry->_nRefCount++;
    }
  }
  // The reference is counted before the lock is released, so a close in between orphans the entry
  // instead of deleting it.
  return new KResourceFileZip(lpEntry);
}

KResourceFile *KResourceArchiveZip::openStream(const char *lpszPath) {
  KResourceArchiveZipEntry *lpEntry = findEntry(lpszPath, true);
  if (!lpEntry) return nullptr;
  KZipEntryFacts facts = {};
  // Stays -1 on each path that finds no data offset, and that leads to openFile below.
  int64_t nDataOffset = -1;
  {
    KSysLockScope scope(&zipLock());
    // Bytes inflated already are shared; what the stream cannot read (an
    // entry not found again, an unknown method, a missing password) is left
    // to the whole read, which says what is wrong.
    unz_file_info info;
    bool bReadable = lpEntry->_nRefCount <= 0 && goToEntry(lpEntry, &info);
    if (bReadable) {
      facts = {(uint16_t)info.flag, (uint16_t)info.compression_method, (uint32_t)info.crc, (uint32_t)info.dosDate,
               info.compressed_size, lpEntry->_nSize};
      // Bit 0 of the flags marks an encrypted entry, which can be streamed only with a password.
      bReadable = (facts.nMethod == 0 || facts.nMethod == Z_DEFLATED) && (!(facts.nFlags & 1) || _szPassword[0]);
    }
    int nMethod = 0, nLevel = 0;
    // The last argument opens the entry raw, without inflating. minizip reads the local header,
    // whose length can differ from what the directory suggests, and the position is then that of
    // the first data byte.
    if (bReadable && unzOpenCurrentFile2(_hZip, &nMethod, &nLevel, 1) == UNZ_OK) {
      nDataOffset = (int64_t)unzGetCurrentFileZStreamPos64(_hZip);
      unzCloseCurrentFile(_hZip);
    }
  }
  std::unique_ptr<KResource> lpArchiveFile(new KResource());
  // A usable offset is above zero, since the local header comes before the data. The lock is
  // released by now: openFile takes it itself, and opening the archive file by name may reach
  // another zip archive.
  if (nDataOffset <= 0 || lpArchiveFile->open(_szName) != K_RES_OK) return openFile(lpszPath);
  std::unique_ptr<KResourceFileZipStream> lpStream(
      new KResourceFileZipStream(lpArchiveFile.release(), nDataOffset, facts, _szPassword));
  // A stream that did not start is deleted by its unique_ptr, and the entry is read whole instead.
  return lpStream->isStarted() ? lpStream.release() : openFile(lpszPath);
}

bool KResourceArchiveZip::loadFile(const char *lpszPath, unsigned char **lpData, size_t *lpSize) {
  KResourceArchiveZipEntry *lpEntry = findEntry(lpszPath, true);
  if (!lpEntry) return false;
  unsigned char *lpInflated;
  {
    KSysLockScope scope(&zipLock());
    // Inflated anew even when open files share the data already, because the caller frees this
    // buffer itself. The reference count is not touched.
    lpInflated = inflateEntry(lpEntry);
  }
  if (!lpInflated) return false;
  *lpData = lpInflated;
  *lpSize = lpEntry->_nSize;
  return true;
}

// Takes over the reference that openFile has counted and adds none of its own; the destructor
// gives it back.
KResourceFileZip::KResourceFileZip(KResourceArchiveZipEntry *lpEntry)
    : KResourceEntryFile(lpEntry->_nSize), _lpEntry(lpEntry) {}

// With two files open, the first to close only lowers the count to 1. The second brings it to 0
// and frees the data; the entry itself stays with the archive for the next open, unless close has
// orphaned it. The memory is freed after the lock is released.
KResourceFileZip::~KResourceFileZip() {
  unsigned char *lpData = nullptr;
  KResourceArchiveZipEntry *lpOrphan = nullptr;
  {
    KSysLockScope scope(&zipLock());
    if (_lpEntry->_nRefCount > 0) _lpEntry->_nRefCount--;
    if (_lpEntry->_nRefCount <= 0) {
      lpData = _lpEntry->_lpData;
      // Cleared so that the destructor of an orphaned entry does not free the same data again.
      _lpEntry->_lpData = nullptr;
      if (_lpEntry->_bOrphaned) lpOrphan = _lpEntry;
    }
  }
  delete[] lpData;
  delete lpOrphan;
}

// Fills the whole request and returns how many bytes came from the entry. With 100 bytes of data,
// a read of 30 from -10 gives 10 zeros and 20 bytes and returns 20; a read of 30 from 90 gives 10
// bytes and 20 zeros and returns 10.
int32_t KResourceFileZip::fill(void *lpBuffer, int32_t nLength, bool *lpPastEnd) {
  unsigned char *lpOut = static_cast<unsigned char *>(lpBuffer);
  int64_t nPosition = _nPosition, nLeft = nLength;
  // Bytes before the start of the data read as zeros.
  if (nPosition < 0) {
    int64_t nZeros = -nPosition < nLeft ? -nPosition : nLeft;
    memset(lpOut, 0, (size_t)nZeros);
    lpOut += nZeros;
    nLeft -= nZeros;
    nPosition += nZeros;
  }
  int64_t nCopied = 0;
  *lpPastEnd = nPosition >= (int64_t)_nSize && nLeft > 0;
  if (nPosition < (int64_t)_nSize) {
    nCopied = (int64_t)_nSize - nPosition < nLeft ? (int64_t)_nSize - nPosition : nLeft;
    memcpy(lpOut, _lpEntry->_lpData + nPosition, (size_t)nCopied);
  }
  memset(lpOut + nCopied, 0, (size_t)(nLeft - nCopied));
  _nPosition = resourceClampPosition(nPosition + nLeft);
  return (int32_t)nCopied;
}

int32_t KResourceFileZip::read(void *lpBuffer, int32_t nLength) {
  if (nLength < 0) return K_RES_IOERROR;
  bool bPastEnd;
  fill(lpBuffer, nLength, &bPastEnd);
  // A read that starts inside the data succeeds even when it runs past the end, the rest being
  // zeros; with 100 bytes, 30 from 90 gives 0 and 30 from 100 gives 1002. A read of no bytes at
  // the end succeeds.
  return bPastEnd ? K_RES_IOERROR : K_RES_OK;
}

int32_t KResourceFileZip::readPartial(void *lpBuffer, int32_t nLength) {
  if (nLength <= 0) return 0;
  bool bPastEnd;
  // Zeros before or after the data are written to the buffer but not counted.
  return fill(lpBuffer, nLength, &bPastEnd);
}
