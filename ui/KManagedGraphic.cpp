/*
 * Sets up a cache entry with no graphic, page or mask yet, and tells atlas pages from pictures by
 * their reserved name.
 */
#include "ui/KManagedGraphicList.h"

#include <string.h>

#include "render/KGraphic.h"

KManagedGraphic::KManagedGraphic(const char *lpszKey, bool bTrueColor, bool bAlpha, bool bSplice,
                                 int32_t nHitMaskThreshold)
    : KManagedEntry(lpszKey),
      _bTrueColor(bTrueColor),
      _bAlpha(bAlpha),
      _bSplice(bSplice),
      _bAlphaCompanion(false),
      _bUploaded(false),
      _bDecoding(false),
      _bFailed(false),
      _lpGraphic(nullptr),
      _lpPage(nullptr),
      _nHitMaskThreshold(nHitMaskThreshold),
      _lpHitMask(nullptr) {}

KManagedGraphic::~KManagedGraphic() {
  delete[] _lpHitMask;
  // The page in _lpPage is not freed here: it has its own count, which releaseLocked lowers.
  delete _lpGraphic;
}

bool KManagedGraphic::isPage() const { return strcmp(_szName, K_ATLAS_PAGE_NAME) == 0; }
