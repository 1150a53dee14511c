// Zip archives from arbitrary bytes, read through the resource layer: listing,
// lookups, shared inflation, entries streamed from their first bytes, and
// reads past the ends.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "resource/KResourceArchiveZip.h"
#include "tests/resource/memory_archive.h"

static bool countEntry(const char *, bool, void *lpUser) {
  ++*static_cast<int *>(lpUser);
  return true;
}

// The entry's first bytes read as a stream, in pieces of growing size, then
// again from a step back and a short one: an entry read whole gives the
// same bytes.
static void readAsStream(KResourceArchiveZip *lpArchive, const char *lpszName, const unsigned char *lpWhole,
                         size_t nWhole) {
  std::unique_ptr<KResourceFile> lpStream(lpArchive->openStream(lpszName));
  if (!lpStream) return;
  std::string streamed;
  unsigned char buffer[4096];
  for (int32_t nPiece = 1; streamed.size() < 64 * 1024; nPiece = nPiece * 2 % 4093 + 1) {
    int32_t nRead = lpStream->readPartial(buffer, nPiece);
    if (nRead <= 0) break;
    if (nRead > nPiece) abort();
    streamed.append(reinterpret_cast<const char *>(buffer), (size_t)nRead);
  }
  if (lpWhole && (streamed.size() > nWhole || memcmp(streamed.data(), lpWhole, streamed.size()) != 0)) abort();
  if (streamed.size() < 3) return;
  lpStream->seek(0, (int32_t)streamed.size() / 2);
  int32_t nAgain = lpStream->readPartial(buffer, 2);
  if (nAgain != 2 || memcmp(buffer, streamed.data() + streamed.size() / 2, 2) != 0) abort();
  // A short step back, among the bytes the stream keeps, and on past them.
  const size_t nBack = streamed.size() / 2 + 1, nKnown = streamed.size() - nBack < 8 ? streamed.size() - nBack : 8;
  lpStream->seek(0, (int32_t)nBack);
  nAgain = lpStream->readPartial(buffer, 8);
  if (nAgain < (int32_t)nKnown || memcmp(buffer, streamed.data() + nBack, nKnown) != 0) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  static MemoryArchive *lpMemory = [] {
    MemoryArchive *lpArchive = new MemoryArchive();
    KResource::linkArchive(lpArchive);
    return lpArchive;
  }();
  lpMemory->files["fuzz.zip"].assign(reinterpret_cast<const char *>(lpData), nSize);

  KResourceArchiveZip archive;
  if (archive.open("fuzz.zip", 0, nullptr) != K_RES_OK) return 0;
  int nListed = 0;
  archive.enumerate("", countEntry, &nListed);
  // Lookups walk the whole list: a few entries cover the paths without a quadratic run.
  int nLeft = 64;
  for (KResourceArchiveZipEntry *lpEntry = archive.getEntries().getHead(); lpEntry && nLeft > 0;
       lpEntry = KList<KResourceArchiveZipEntry>::next(lpEntry), nLeft--) {
    archive.enumerate(lpEntry->_lpszName, countEntry, &nListed);
    KResourceFileInfo info;
    archive.getFileInfo(lpEntry->_lpszName, &info);

    unsigned char *lpLoaded = nullptr;
    size_t nLoaded = 0;
    bool bLoaded = archive.loadFile(lpEntry->_lpszName, &lpLoaded, &nLoaded);
    readAsStream(&archive, lpEntry->_lpszName, bLoaded ? lpLoaded : nullptr, nLoaded);
    delete[] lpLoaded;

    KResourceFile *lpFirst = archive.openFile(lpEntry->_lpszName);
    KResourceFile *lpSecond = archive.openFile(lpEntry->_lpszName);
    if (lpFirst) {
      unsigned char buffer[4096];
      while (lpFirst->readPartial(buffer, sizeof(buffer)) > 0) {
      }
      lpFirst->seek(2, -3);
      lpFirst->read(buffer, 16);
      lpFirst->seek(0, -5);
      lpFirst->read(buffer, 8);
    }
    delete lpFirst;
    if (lpSecond) {
      unsigned char byte;
      lpSecond->read(&byte, 1);
    }
    delete lpSecond;
  }
  return 0;
}
