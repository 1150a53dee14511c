// Tile streams from arbitrary bytes: opening, listing, every member's
// information, whole loads, and reads and seeks of open tiles; then the
// streamed image's load and a draw. The stream is served by a memory archive,
// as a stream inside "data.pak" would be.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "core/KMiscTools.h"
#include "player/sprites/CResourceArchiveStm.h"
#include "player/sprites/CUIStreamedImage.h"
#include "render/KPlaceholders.h"
#include "tests/resource/memory_archive.h"
#include "ui/KGame.h"

namespace {

// A game whose abortOnFile returns, so that a refused file ends no run.
class FuzzGame : public KGame {
public:
  const char *getGameName() override { return "fuzz"; }
  const char *getSafeGameName() override { return "fuzz"; }
  const char *getSafeDeveloperName() override { return "fuzz"; }
  const char *getGameVersion() override { return "1"; }
  KWindow *createGameWindow() override { return nullptr; }
  void run() override {}
  void destroyGameWindow(KWindow *) override {}
  void abortOnFile(const char *) override {}
};

class FuzzWindow : public KWindowPlaceholder {
public:
  FuzzWindow() : KWindowPlaceholder(false, false, "fuzz") {}
  int32_t getWindowWidth() override { return 800; }
  int32_t getWindowHeight() override { return 600; }
};

}  // namespace

static bool countTile(const char *, bool, void *lpUser) {
  ++*static_cast<int *>(lpUser);
  return true;
}

// Opens the stream as a tile archive and reads what it offers.
static void readTiles(const char *lpszPath) {
  CResourceArchiveStm archive;
  if (archive.open(lpszPath, 0, nullptr) != K_RES_OK) return;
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
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  static CUIStreamedImage *lpImage = [] {
    KMiscTools::initMiscTools();
    new FuzzGame();
    KUIElement::initialize(new FuzzWindow());
    return new CUIStreamedImage(KUIElement::getRootElement());
  }();
  // A fresh layer each time: the image registers the stream it loads.
  KResource::cleanup();
  MemoryArchive *lpMemory = new MemoryArchive();
  lpMemory->files["stream.dat"] = std::string(reinterpret_cast<const char *>(lpData), nSize);
  KResource::linkArchive(lpMemory);

  readTiles("stream.dat");
  lpImage->load("stream.dat");
  lpImage->blit(1, nullptr);
  return 0;
}
