// The hashed binary form of INI files: no names, only salted hashes of section
// and key, and the values, optionally zlib-compressed.
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <new>

#include "core/KByteOrder.h"
#include "core/KDeflateLimit.h"
#include "core/KIniReader.h"
#include "core/KQEL.h"
#include "core/KRandom.h"
#include "core/KSafeSave.h"
#include "core/KStringUtil.h"

namespace {

const int32_t kPlainHeader = 12;
const int32_t kCompressedHeader = 20;
const int32_t kEntryHeader = K_INI_BINARY_ENTRYHEADER;
const uint64_t kLargestEntry = kEntryHeader + K_INI_MAXTEXT - 1;  // with the longest value
const int kSaltAttempts = 1000;
const int32_t kEntryBlock = 1024;  // entries of a file are made this many at a time

// The entries of one attempt at writing with one salt.
struct SaltAttempt {
  const char *lpszPath;
  uint32_t nSalt;
  bool bCollided;
  KList<KIniBinHashEntryOut> entries;  // in order of first occurrence
  KIdIndex table;

  void discard() {
    while (KIniBinHashEntryOut *lpEntry = entries.getHead()) {
      entries.remove(lpEntry);
      delete lpEntry;
    }
    table.clear();
  }
};

// A setting line of the text being written: a new entry, a duplicate of an
// earlier one, or a hash collision that spoils the salt.
void addToAttempt(void *lpUser, const char *lpszSection, const char *lpszKey, const char *lpszValue) {
  SaltAttempt *lpAttempt = (SaltAttempt *)lpUser;
  uint32_t nHash = KIniReader::hashOf(lpAttempt->nSalt, lpszSection, lpszKey);
  KIniBinHashEntryOut *lpOld = static_cast<KIniBinHashEntryOut *>(lpAttempt->table.hashFind(nHash));
  if (lpOld && !strcmp(lpOld->szSection, lpszSection) && !strcmp(lpOld->szKey, lpszKey)) {
    KQEL::logMessage(
        "KIniReader compress: %s: warning: duplicate value for section [%s], key '%s', duplicate value will be ignored",
        lpAttempt->lpszPath, lpszSection, lpszKey);
  } else if (lpOld) {
    KQEL::logMessage(
        "KIniReader compress: %s: collision for salt %08x on %08x for %s:%s value %s "
        "(colliding entry is %s:%s value %s)",
        lpAttempt->lpszPath, (unsigned)lpAttempt->nSalt, (unsigned)nHash, lpszSection, lpszKey, lpszValue,
        lpOld->szSection, lpOld->szKey, lpOld->szValue);
    lpAttempt->bCollided = true;
  } else {
    KIniBinHashEntryOut *lpEntry = new KIniBinHashEntryOut();
    lpEntry->setHashKey(nHash);
    kCopyText(lpEntry->szSection, K_INI_MAXTEXT, lpszSection);
    kCopyText(lpEntry->szKey, K_INI_MAXTEXT, lpszKey);
    kCopyText(lpEntry->szValue, K_INI_MAXTEXT, lpszValue);
    lpAttempt->table.hashInsert(lpEntry);
    lpAttempt->entries.addToTail(lpEntry);
  }
}

// Payload: per entry its hash, its value length and the value bytes.
uint8_t *buildPayload(const KList<KIniBinHashEntryOut> &entries, uint32_t *lpSize) {
  uint32_t nSize = 0;
  for (KIniBinHashEntryOut *lpEntry = entries.getHead(); lpEntry; lpEntry = KList<KIniBinHashEntryOut>::next(lpEntry))
    nSize += kEntryHeader + (uint32_t)strlen(lpEntry->szValue);

  uint8_t *lpPayload = new uint8_t[nSize ? nSize : 1];
  uint8_t *p = lpPayload;
  for (KIniBinHashEntryOut *lpEntry = entries.getHead(); lpEntry; lpEntry = KList<KIniBinHashEntryOut>::next(lpEntry)) {
    size_t nLength = strlen(lpEntry->szValue);
    writeLE32(p, lpEntry->_nHashKey);
    p[4] = (uint8_t)nLength;
    memcpy(p + kEntryHeader, lpEntry->szValue, nLength);
    p += kEntryHeader + nLength;
  }
  *lpSize = nSize;
  return lpPayload;
}

}  // namespace

uint32_t KIniReader::hashOf(uint32_t nSalt, const char *lpszSection, const char *lpszKey) {
  // Bytes count as signed values.
  uint32_t h = nSalt;
  for (const char *p = lpszSection; *p; p++) h = h * 31u + (uint32_t)(int32_t)(signed char)*p;
  h ^= 0xAAAAAAAAu;
  for (const char *p = lpszKey; *p; p++) h = h * 53u + (uint32_t)(int32_t)(signed char)*p;
  return h;
}

bool KIniReader::parseBinary(const char *lpszName, const KIniBinaryBound &bound) {
  // A damaged file reads as one without entries; a file past the caller's
  // bound, or whose payload cannot be given memory, is refused: read as
  // empty, it would pass for a file that holds nothing.
  const uint8_t *lpBytes = (const uint8_t *)_lpRawData;
  uint32_t nTag = readLE32(lpBytes);
  if (nTag == K_INI_BINARY_ENCIPHERED) {
    KQEL::logMessage("KIniReader: %s: enciphered binary form cannot be read, ERROR", lpszName);
    return true;
  }
  if (nTag != K_INI_BINARY_PLAIN && nTag != K_INI_BINARY_COMPRESSED) {
    KQEL::logMessage("KIniReader: %s: unknown binary form %08x, ERROR", lpszName, (unsigned)nTag);
    return true;
  }
  int32_t nHeader = nTag == K_INI_BINARY_PLAIN ? kPlainHeader : kCompressedHeader;
  if (_nRawSize < nHeader) {
    KQEL::logMessage("KIniReader: %s: binary form cut short at %d bytes, ERROR", lpszName, (int)_nRawSize);
    return true;
  }

  _nSalt = readLE32(lpBytes + 4);
  int32_t nCount = (int32_t)readLE32(lpBytes + 8);
  if (nCount < 0) {
    KQEL::logMessage("KIniReader: %s: binary form holds %d entries, ERROR", lpszName, (int)nCount);
    return true;
  }
  // Before anything is inflated or built: no more entries, and no more
  // inflated bytes, than the caller can ever read.
  if (nCount > bound.nMostEntries) {
    KQEL::logMessage("KIniReader: %s: binary form holds %d entries, more than the %d its reader takes, ERROR",
                     lpszName, (int)nCount, (int)bound.nMostEntries);
    return false;
  }
  if (nTag == K_INI_BINARY_COMPRESSED) {
    uint32_t nUncompressed = readLE32(lpBytes + 12);
    if ((int64_t)nUncompressed > bound.nMostBytes) {
      KQEL::logMessage("KIniReader: %s: uncompressed size %u is more than the %lld bytes its reader takes, ERROR",
                       lpszName, (unsigned)nUncompressed, (long long)bound.nMostBytes);
      return false;
    }
    Payload payload = inflatePayload(nCount, lpszName);
    if (payload == Payload::kNoMemory) return false;
    if (payload == Payload::kDamaged) return true;
    nHeader = 0;
  }
  lpBytes = (const uint8_t *)_lpRawData;
  readEntries(lpBytes + nHeader, lpBytes + _nRawSize, nCount, lpszName);
  return true;
}

KIniReader::Payload KIniReader::inflatePayload(int32_t nCount, const char *lpszName) {
  const uint8_t *lpBytes = (const uint8_t *)_lpRawData;
  uint32_t nUncompressed = readLE32(lpBytes + 12);
  uint32_t nStored = readLE32(lpBytes + 16);
  if (nStored > (uint32_t)(_nRawSize - kCompressedHeader)) {
    KQEL::logMessage("KIniReader: %s: compressed payload of %u bytes is cut short at %d, ERROR", lpszName,
                     (unsigned)nStored, (int)(_nRawSize - kCompressedHeader));
    return Payload::kDamaged;
  }
  // The claimed size must fit both the entries and what the stored bytes can expand to.
  uint64_t nLargest = (uint64_t)nCount * kLargestEntry;
  if (nLargest > (uint64_t)nStored * K_DEFLATE_MAX_RATIO) nLargest = (uint64_t)nStored * K_DEFLATE_MAX_RATIO;
  if (nLargest > (uint64_t)INT32_MAX - 1) nLargest = (uint64_t)INT32_MAX - 1;
  if (nUncompressed > nLargest) {
    KQEL::logMessage("KIniReader: %s: uncompressed size %u is more than %d entries of %u stored bytes can hold, ERROR",
                     lpszName, (unsigned)nUncompressed, (int)nCount, (unsigned)nStored);
    return Payload::kDamaged;
  }

  uint8_t *lpPayload = new (std::nothrow) uint8_t[(size_t)nUncompressed + 1];
  if (!lpPayload) {
    KQEL::logMessage("KIniReader: %s: no memory for %u bytes, ERROR", lpszName, (unsigned)nUncompressed);
    return Payload::kNoMemory;
  }
  uLongf nInflated = nUncompressed;
  int nResult = uncompress(lpPayload, &nInflated, lpBytes + kCompressedHeader, nStored);
  if (nResult == Z_MEM_ERROR) {
    KQEL::logMessage("KIniReader: %s: no memory to inflate %u bytes, ERROR", lpszName, (unsigned)nUncompressed);
    delete[] lpPayload;
    return Payload::kNoMemory;
  }
  if (nResult != Z_OK) {
    KQEL::logMessage("KIniReader: %s: compressed payload is damaged (zlib error %d), ERROR", lpszName, nResult);
    delete[] lpPayload;
    return Payload::kDamaged;
  }
  lpPayload[nInflated] = 0;
  delete[] _lpRawData;
  _lpRawData = (char *)lpPayload;
  _nRawSize = (int32_t)nInflated;
  return Payload::kInflated;
}

void KIniReader::readEntries(const uint8_t *lpStart, const uint8_t *lpEnd, int32_t nCount, const char *lpszName) {
  int32_t nWhole = 0;
  const uint8_t *p = lpStart;
  while (nWhole < nCount && lpEnd - p >= kEntryHeader && lpEnd - p - kEntryHeader >= p[4]) {
    p += kEntryHeader + p[4];
    nWhole++;
  }
  if (nWhole < nCount)
    KQEL::logMessage("KIniReader: %s: only %d of %d entries lie within the data, ERROR", lpszName, (int)nWhole,
                     (int)nCount);
  if (!nWhole) return;

  // One entry a hash: a later entry of a hash is the one read, as if each
  // went to the front of its bucket, and a file repeating one entry costs
  // no more than its bytes.
  _entryBlocks.reserve((size_t)nWhole / kEntryBlock + 1);
  int32_t nUsed = kEntryBlock;
  p = lpStart;
  for (int32_t i = 0; i < nWhole; i++) {
    uint32_t nHash = readLE32(p);
    KIniBinHashEntry *lpEntry = static_cast<KIniBinHashEntry *>(_entryTable.hashFind(nHash));
    if (!lpEntry) {
      if (nUsed == kEntryBlock) {
        _entryBlocks.push_back(new KIniBinHashEntry[kEntryBlock]);
        nUsed = 0;
      }
      lpEntry = &_entryBlocks.back()[nUsed++];
      lpEntry->setHashKey(nHash);
      _entryTable.hashInsert(lpEntry);
    }
    lpEntry->_lpValue = p + 4;
    p += kEntryHeader + p[4];
  }
}

bool KIniReader::compress(const char *lpszText, const char *lpszPath, int32_t nKind) {
  if (!lpszText || !lpszPath) return false;
  SaltAttempt attempt;
  attempt.lpszPath = lpszPath;
  size_t nTextLength = strlen(lpszText);

  for (int nCollided = 0;;) {
    attempt.nSalt = KRandom::nextU32();
    attempt.bCollided = false;
    walkText(lpszText, nTextLength, addToAttempt, &attempt);
    if (!attempt.bCollided) break;
    attempt.discard();
    if (++nCollided >= kSaltAttempts) return false;
  }

  uint32_t nPayload = 0;
  uint8_t *lpPayload = buildPayload(attempt.entries, &nPayload);
  uint8_t header[kCompressedHeader];
  writeLE32(header, K_INI_BINARY_PLAIN);
  writeLE32(header + 4, attempt.nSalt);
  writeLE32(header + 8, (uint32_t)attempt.entries.getCount());
  size_t nHeader = kPlainHeader;
  if (nKind == 2 || nKind == 3) {
    uLongf nPacked = compressBound(nPayload);
    uint8_t *lpPacked = new uint8_t[nPacked];
    if (::compress(lpPacked, &nPacked, lpPayload, nPayload) == Z_OK) {
      writeLE32(header, K_INI_BINARY_COMPRESSED);
      writeLE32(header + 12, nPayload);
      writeLE32(header + 16, (uint32_t)nPacked);
      nHeader = kCompressedHeader;
      delete[] lpPayload;
      lpPayload = lpPacked;
      nPayload = (uint32_t)nPacked;
    } else {
      delete[] lpPacked;
    }
  }

  // Header and payload reach the file in one safe save.
  uint8_t *lpFile = new (std::nothrow) uint8_t[nHeader + nPayload];
  bool bWritten = false;
  if (lpFile) {
    memcpy(lpFile, header, nHeader);
    memcpy(lpFile + nHeader, lpPayload, nPayload);
    bWritten = kSaveFileSafely(lpszPath, lpFile, nHeader + nPayload);
    delete[] lpFile;
  }
  delete[] lpPayload;
  attempt.discard();
  return bWritten;
}
