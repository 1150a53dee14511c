#include "resource/KResource.h"

#include <string.h>

#include "core/KAsciiText.h"
#include "core/KMadeOnFirstUse.h"
#include "core/KStringUtil.h"
#include "core/KSysLock.h"
#include "core/KWholeFile.h"
#include "resource/KResourceArchiveDirect.h"
#include "resource/KResourceArchiveTar.h"
#include "resource/KResourceArchiveZip.h"
#include "resource/KResourceHelpers.h"

namespace {

// Lookups come from loader threads and may run from exit handlers. The
// layer starts on first use: it makes its file-system fallback and fills its
// steps of the core's hooks (the global clean-up, whole-file reads).
struct ResourceLayer {
  KList<KResourceArchiveManager> managers;  // archive kinds, tried in order
  bool bManagersInstalled = false;          // the zip and tar kinds are in the list
  KList<KResourceArchive> archives;         // registered archives, in registration order
  KResourceArchive *lpDirect;               // the file system, asked last

  ResourceLayer() : lpDirect(new KResourceArchiveDirect()) {
    KQEL::setCleanup(K_CLEANUP_ARCHIVES, KResource::cleanup);
    kSetFileLoader(KResource::loadFile);
  }
};

struct LayerLock : KSysLock {};
KSysLock &layerLock() { return kMadeOnFirstUse<LayerLock>(); }

ResourceLayer &layer() { return kMadeOnFirstUse<ResourceLayer>(); }

inline bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The archive form of a path: relative to the game folder, with '/'. False
// when it is longer than any archive name can be.
bool archivePath(const char *lpszPath, char *lpszOut) {
  const char *lpszGame = KMiscTools::getGameFolder();
  size_t nGame = strlen(lpszGame);
  const char *lpszRest = lpszPath;
  if (nGame) {
    size_t i = 0;
    for (; i < nGame && lpszPath[i]; i++) {
      char a = lpszPath[i], b = lpszGame[i];
      // Either separator matches either, so "C:/game" finds "C:\game".
      bool bSame = (isSeparator(a) && isSeparator(b)) || kAsciiLower(a) == kAsciiLower(b);
      if (!bSame) break;
    }
    if (i == nGame) {
      lpszRest = lpszPath + nGame;
      if (*lpszRest == '/' || *lpszRest == ':' || *lpszRest == '\\') lpszRest++;
    }
  }
  if (strlen(lpszRest) > K_MAXPATH - 1) return false;
  kCopyText(lpszOut, K_MAXPATH, lpszRest);
  for (char *p = lpszOut; *p; p++)
    if (*p == '\\') *p = '/';
  return true;
}

// The file-system form of a path: as given, with the system's separator.
// False when it is longer than any system path can be.
bool systemPath(const char *lpszPath, char *lpszOut) {
  if (strlen(lpszPath) > K_MAXPATH_UTF8 - 1) return false;
  kCopyText(lpszOut, K_MAXPATH_UTF8, lpszPath);
  // The engine composes paths with either separator (the caches join names
  // with '\\'); each system gets its own.
#ifdef _WIN32
  for (char *p = lpszOut; *p; p++)
    if (*p == '/') *p = '\\';
#else
  for (char *p = lpszOut; *p; p++)
    if (*p == '\\') *p = '/';
#endif
  return true;
}

// Archives are only ever appended while the layer lives, so a walk may let go
// of the lock between steps and ask each archive without holding it.
KResourceArchive *nextArchive(KResourceArchive *lpArchive) {
  KSysLockScope scope(&layerLock());
  return lpArchive ? KList<KResourceArchive>::next(lpArchive) : layer().archives.getHead();
}

KResourceArchive *directArchive() {
  KSysLockScope scope(&layerLock());
  return layer().lpDirect;
}

// Asks every registered archive, then the file system, until one answers. A
// path is never cut to fit: one that is too long is found nowhere.
template <class Ask> bool lookUp(const char *lpszPath, Ask ask) {
  if (!lpszPath) return false;
  if (nextArchive(nullptr)) {
    char szPath[K_MAXPATH];
    if (archivePath(lpszPath, szPath)) {
      for (KResourceArchive *lpArchive = nextArchive(nullptr); lpArchive; lpArchive = nextArchive(lpArchive))
        if (ask(lpArchive, szPath)) return true;
    } else {
      KQEL::logMessage("Resource: '%s' is too long for an archive name, WARNING", lpszPath);
    }
  }
  KResourceArchive *lpDirect = directArchive();
  if (!lpDirect) return false;
  char szPath[K_MAXPATH_UTF8];
  if (!systemPath(lpszPath, szPath)) {
    KQEL::logMessage("Resource: '%s' is too long for a path, ERROR", lpszPath);
    return false;
  }
  return ask(lpDirect, szPath);
}

}  // namespace

KResource::KResource() : _lpFile(nullptr), _bError(false) {}

KResource::~KResource() { close(); }

int32_t KResource::open(const char *lpszPath) { return openWith(lpszPath, &KResourceArchive::openFile); }

int32_t KResource::openStream(const char *lpszPath) { return openWith(lpszPath, &KResourceArchive::openStream); }

int32_t KResource::openWith(const char *lpszPath, KResourceFile *(KResourceArchive::*lpOpen)(const char *)) {
  close();
  KResourceFile *lpFile = nullptr;
  lookUp(lpszPath, [&](KResourceArchive *lpArchive, const char *lpszName) {
    lpFile = (lpArchive->*lpOpen)(lpszName);
    return lpFile != nullptr;
  });
  _lpFile = lpFile;
  return lpFile ? K_RES_OK : K_RES_OPENFAILED;
}

void KResource::close() {
  delete _lpFile;
  _lpFile = nullptr;
}

int32_t KResource::read(void *lpBuffer, int32_t nLength) {
  if (!_lpFile) return K_RES_NOTOPEN;
  int32_t nResult = _lpFile->read(lpBuffer, nLength);
  if (nResult != K_RES_OK) _bError = true;
  return nResult;
}

int32_t KResource::seek(int32_t nWhence, int32_t nOffset) {
  if (!_lpFile) return K_RES_NOTOPEN;
  int32_t nResult = _lpFile->seek(nWhence, nOffset);
  if (nResult != K_RES_OK) _bError = true;
  return nResult;
}

int32_t KResource::tell(int32_t *lpPosition) {
  if (!_lpFile) return K_RES_NOTOPEN;
  int32_t nResult = _lpFile->tell(lpPosition);
  if (nResult != K_RES_OK) _bError = true;
  return nResult;
}

bool KResource::loadFile(const char *lpszPath, unsigned char **lpData, size_t *lpSize) {
  return lookUp(lpszPath, [&](KResourceArchive *lpArchive, const char *lpszName) {
    return lpArchive->loadFile(lpszName, lpData, lpSize);
  });
}

bool KResource::getFileInfo(const char *lpszPath, KResourceFileInfo *lpInfo) {
  return lookUp(lpszPath, [&](KResourceArchive *lpArchive, const char *lpszName) {
    return lpArchive->getFileInfo(lpszName, lpInfo);
  });
}

int32_t KResource::addArchive(const char *lpszPath) {
  if (!lpszPath) return K_RES_NOARCHIVE;
  if (strlen(lpszPath) > K_MAXPATH - 1) {
    KQEL::logMessage("Resource: archive path '%s' is too long, ERROR", lpszPath);
    return K_RES_NOARCHIVE;
  }
  // Held throughout: opening may read through the layer again on this thread
  // (a zip inside another archive), which the re-entrant lock allows.
  KSysLockScope scope(&layerLock());
  ResourceLayer &state = layer();
  if (!state.bManagersInstalled) {
    state.managers.addToTail(new KResourceArchiveManagerZip());
    state.managers.addToTail(new KResourceArchiveManagerTar());
    state.bManagersInstalled = true;
  }

  for (KResourceArchive *lpArchive = state.archives.getHead(); lpArchive;
       lpArchive = KList<KResourceArchive>::next(lpArchive))
    if (kAsciiEqualNoCase(lpArchive->_szName, lpszPath)) return K_RES_OK;

  for (KResourceArchiveManager *lpManager = state.managers.getHead(); lpManager;
       lpManager = KList<KResourceArchiveManager>::next(lpManager)) {
    KResourceArchive *lpArchive = lpManager->createArchive();
    if (lpArchive->open(lpszPath, 0, nullptr) == K_RES_OK) {
      kCopyText(lpArchive->_szName, sizeof(lpArchive->_szName), lpszPath);
      state.archives.addToTail(lpArchive);
      return K_RES_OK;
    }
    delete lpArchive;
  }
  KQEL::logMessage("Resource: missing archive '%s'", lpszPath);
  return K_RES_NOARCHIVE;
}

void KResource::insertArchiveManager(KResourceArchiveManager *lpManager) {
  KSysLockScope scope(&layerLock());
  layer().managers.addToHead(lpManager);
}

bool KResource::hasArchiveManager(bool (*lpIsKind)(KResourceArchiveManager *lpManager)) {
  KSysLockScope scope(&layerLock());
  for (KResourceArchiveManager *lpManager = layer().managers.getHead(); lpManager;
       lpManager = KList<KResourceArchiveManager>::next(lpManager))
    if (lpIsKind(lpManager)) return true;
  return false;
}

bool KResource::getArchivePath(const char *lpszPath, char *lpszOut) {
  return lpszPath && archivePath(lpszPath, lpszOut);
}

void KResource::linkArchive(KResourceArchive *lpArchive) {
  KSysLockScope scope(&layerLock());
  layer().archives.addToTail(lpArchive);
}

KResourceArchive *KResource::createDirectArchive() {
  KSysLockScope scope(&layerLock());
  ResourceLayer &state = layer();
  // A second call replaces nothing: the first archive stays the fallback.
  if (!state.lpDirect) state.lpDirect = new KResourceArchiveDirect();
  return state.lpDirect;
}

void KResource::flushSettings() {}

void KResource::cleanup() {
  KSysLockScope scope(&layerLock());
  ResourceLayer &state = layer();
  while (KResourceArchive *lpArchive = state.archives.getHead()) {
    state.archives.remove(lpArchive);
    delete lpArchive;
  }
  while (KResourceArchiveManager *lpManager = state.managers.getHead()) {
    state.managers.remove(lpManager);
    delete lpManager;
  }
  delete state.lpDirect;
  state.lpDirect = nullptr;
  state.bManagersInstalled = false;
}
