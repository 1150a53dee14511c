/*
 * Picks a codec by format number or file extension and passes decoding and encoding on to it. The
 * codecs sit in one process-wide list filled on first use: detectFormat, decode and encode all go
 * through registerHandlers before they walk it. The lock guards only filling and emptying, so
 * lookups walk the list without it and must not overlap unregisterHandlers.
 */
#include "image/KImage.h"

#include <string.h>

#include <atomic>

#include "core/KAsciiText.h"
#include "core/KList.h"
#include "core/KMadeOnFirstUse.h"
#include "core/KQEL.h"
#include "core/KSysLock.h"
#include "image/KImageHandlers.h"

namespace {

// The registry. Loader threads may trigger the first registration while the
// main thread does too, so it is made under a lock and published by the flag;
// unregistration happens at shutdown only, when no loader runs.
KList<KImageHandler> &handlerList() {
  static KList<KImageHandler> list;
  return list;
}

std::atomic<bool> g_bRegistered(false);

struct RegistryLock : KSysLock {};
KSysLock &registryLock() { return kMadeOnFirstUse<RegistryLock>(); }

// Null for a number that no handler reports, which decode and encode turn into false.
KImageHandler *findHandler(int32_t nFormat) {
  KImage::registerHandlers();
  for (KImageHandler *lpHandler = handlerList().getHead(); lpHandler;
       lpHandler = KList<KImageHandler>::next(lpHandler)) {
    if (lpHandler->getFormat() == nFormat) return lpHandler;
  }
  return nullptr;
}

}  // namespace

KImage::KImage() : _nWidth(0), _nHeight(0), _bGreyscale(false), _bHasAlpha(false), _lpPixels(nullptr) {}

KImage::~KImage() { delete[] _lpPixels; }

void KImage::registerHandlers() {
  // The acquire load pairs with the release store at the end, so a thread that sees true also sees
  // the filled list and needs no lock.
  if (g_bRegistered.load(std::memory_order_acquire)) return;
  KSysLockScope scope(&registryLock());
  // Another thread may have filled the list while this one waited for the lock; without this
  // second look the handlers would be added twice.
  if (g_bRegistered.load(std::memory_order_relaxed)) return;
  KList<KImageHandler> &list = handlerList();
  list.addToTail(new KImageHandlerBmp());
  list.addToTail(new KImageHandlerJpg());
  list.addToTail(new KImageHandlerTga());
  list.addToTail(new KImageHandlerPng());
  list.addToTail(new KImageHandlerGif());
  list.addToTail(new KImageHandlerJem());
  KQEL::setCleanup(K_CLEANUP_IMAGES, unregisterHandlers);
  g_bRegistered.store(true, std::memory_order_release);
}

void KImage::unregisterHandlers() {
  KSysLockScope scope(&registryLock());
  if (!g_bRegistered.load(std::memory_order_relaxed)) return;
  KList<KImageHandler> &list = handlerList();
  KImageHandler *lpHandler = list.getHead();
  while (lpHandler) {
    // Fetched before the removal, since lpHandler may be deleted below.
    KImageHandler *lpNext = KList<KImageHandler>::next(lpHandler);
    int32_t nFormat = lpHandler->getFormat();
    // Only formats 0 to 5 are removed; a handler with another number stays in the list.
    if (nFormat >= K_IMAGE_BMP && nFormat <= K_IMAGE_JEM) {
      list.remove(lpHandler);
      delete lpHandler;
    }
    lpHandler = lpNext;
  }
  g_bRegistered.store(false, std::memory_order_release);
}

int32_t KImage::detectFormat(const char *lpszPath) {
  registerHandlers();
  if (!lpszPath) return K_IMAGE_UNKNOWN;
  char szPath[260];
  size_t nLength = strlen(lpszPath);
  if (nLength > sizeof(szPath) - 1) nLength = sizeof(szPath) - 1;
  // The strcmp below is case-sensitive, so the copy is lowered first: "Logo.TGA" becomes
  // "logo.tga", and "tga" is compared without its dot.
  for (size_t i = 0; i < nLength; i++) szPath[i] = kAsciiLower(lpszPath[i]);
  szPath[nLength] = 0;

  const char *lpszDot = strrchr(szPath, '.');
  if (!lpszDot) return K_IMAGE_UNKNOWN;
  const char *lpszExtension = lpszDot + 1;
  for (KImageHandler *lpHandler = handlerList().getHead(); lpHandler;
       lpHandler = KList<KImageHandler>::next(lpHandler)) {
    for (const char *const *lpExtension = lpHandler->getExtensions(); *lpExtension; lpExtension++) {
      if (!strcmp(*lpExtension, lpszExtension)) return lpHandler->getFormat();
    }
  }
  return K_IMAGE_UNKNOWN;
}

bool KImage::decode(int32_t nFormat, const unsigned char *lpData, size_t nSize) {
  KImageHandler *lpHandler = findHandler(nFormat);
  if (!lpHandler || !lpData) return false;
  return lpHandler->decode(lpData, nSize, this);
}

// Both outputs are cleared first, so a format without a handler leaves the caller with null and 0.
bool KImage::encode(int32_t nFormat, unsigned char **lpData, size_t *nSize) {
  *lpData = nullptr;
  *nSize = 0;
  KImageHandler *lpHandler = findHandler(nFormat);
  if (!lpHandler) return false;
  return lpHandler->encode(lpData, nSize, this, 94);
}

void KImage::freePixels() {
  delete[] _lpPixels;
  // Null keeps the destructor from deleting the same buffer again.
  _lpPixels = nullptr;
}
