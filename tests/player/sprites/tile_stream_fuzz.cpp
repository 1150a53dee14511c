// Tile streams from arbitrary bytes: opening, listing, every member's
// information, whole loads, and reads and seeks of open tiles. The stream is
// served by a memory archive, as a stream inside "data.pak" would be.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "core/KMiscTools.h"
#include "player/sprites/CResourceArchiveStm.h"
#include "tests/resource/memory_archive.h"

static bool countTile(const char *, bool, void *lpUser) {
  ++*static_cast<int *>(lpUser);
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  static MemoryArchive *lpMemory = [] {
    KMiscTools::initMiscTools();
    MemoryArchive *lpArchive = new MemoryArchive();
    KResource::linkArchive(lpArchive);
    return lpArchive;
  }();
  lpMemory->files["stream.dat"] = std::string(reinterpret_cast<const char *>(lpData), nSize);

  CResourceArchiveStm archive;
  if (archive.open("stream.dat", 0, nullptr) != K_RES_OK) return 0;
  int nListed = 0;
  archive.enumerate(archive.getMemberPrefix(), countTile, &nListed);
  // Each member once, and a few names around them; a huge grid is sampled.
  std::string prefix = archive.getMemberPrefix();
  int32_t nCount = archive.getTileCount();
  int32_t nStep = nCount > 64 ? nCount / 64 : 1;
  for (int64_t n = -1; n <= nCount; n += (n < 0 || n >= nCount - 1) ? 1 : nStep) {
    std::string name = prefix + std::to_string(n) + ".jpg";
    KResourceFileInfo info;
    archive.getFileInfo(name.c_str(), &info);
    unsigned char *lpLoaded = nullptr;
    size_t nLoaded = 0;
    if (archive.loadFile(name.c_str(), &lpLoaded, &nLoaded)) delete[] lpLoaded;
    if (KResourceFile *lpTile = archive.openFile(name.c_str())) {
      unsigned char buffer[4096];
      while (lpTile->readPartial(buffer, sizeof(buffer)) > 0) {
      }
      lpTile->seek(2, -3);
      lpTile->read(buffer, 16);
      lpTile->seek(0, -5);
      lpTile->read(buffer, 8);
      lpTile->seek(1, 0x7ffffff0);
      lpTile->read(buffer, 64);
      delete lpTile;
    }
  }
  archive.close();
  return 0;
}
