// Tar archives from arbitrary bytes: listing, lookups and reads. A tar is read
// from the file system itself, so each input goes through a scratch file in
// the current folder (the target's work folder when the tests run it).
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "resource/KResourceArchiveTar.h"

static bool countEntry(const char *, bool, void *lpUser) {
  ++*static_cast<int *>(lpUser);
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  static const std::string path = "tar_fuzz_" + std::to_string(getpid()) + ".tar";
  FILE *lpFile = fopen(path.c_str(), "wb");
  if (!lpFile) return 0;
  fwrite(lpData, 1, nSize, lpFile);
  fclose(lpFile);

  KResourceArchiveTar archive;
  if (archive.open(path.c_str(), 0, nullptr) != K_RES_OK) return 0;
  int nListed = 0;
  archive.enumerate("", countEntry, &nListed);
  // Lookups walk the whole list: a few entries cover the paths without a quadratic run.
  int nLeft = 64;
  for (KTarEntry *lpEntry = archive.getEntries().getHead(); lpEntry && nLeft > 0;
       lpEntry = KList<KTarEntry>::next(lpEntry), nLeft--) {
    archive.enumerate(lpEntry->_szName, countEntry, &nListed);
    KResourceFileInfo info;
    archive.getFileInfo(lpEntry->_szName, &info);

    unsigned char *lpLoaded = nullptr;
    size_t nLoaded = 0;
    if (archive.loadFile(lpEntry->_szName, &lpLoaded, &nLoaded)) delete[] lpLoaded;

    if (KResourceFile *lpOpen = archive.openFile(lpEntry->_szName)) {
      unsigned char buffer[4096];
      while (lpOpen->readPartial(buffer, sizeof(buffer)) > 0) {
      }
      lpOpen->seek(2, -3);
      lpOpen->read(buffer, 16);
      lpOpen->seek(0, -5);
      lpOpen->read(buffer, 8);
      delete lpOpen;
    }
  }
  archive.close();
  return 0;
}
