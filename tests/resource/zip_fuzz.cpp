// Zip archives from arbitrary bytes, read through the resource layer: listing,
// lookups, shared inflation and reads past the ends.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "resource/KResourceArchiveZip.h"
#include "tests/resource/memory_archive.h"

static bool countEntry(const char *, bool, void *lpUser) {
  ++*static_cast<int *>(lpUser);
  return true;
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
    if (archive.loadFile(lpEntry->_lpszName, &lpLoaded, &nLoaded)) delete[] lpLoaded;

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
