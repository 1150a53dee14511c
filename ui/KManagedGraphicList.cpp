#include "ui/KManagedGraphicList.h"

#include <string.h>

#include "core/KAsciiText.h"
#include "core/KStringUtil.h"
#include "render/KGraphic.h"

KManagedGraphic::KManagedGraphic(const char *lpszKey, bool bTrueColor, bool bAlpha, bool bSplice,
                                 int32_t nHitMaskThreshold)
    : _nRefCount(1),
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
      _lpHitMask(nullptr) {
  kCopyText(_szName, sizeof(_szName), lpszKey);
  setHashKey(_szName);
}

KManagedGraphic::~KManagedGraphic() {
  delete[] _lpHitMask;
  delete _lpGraphic;
}

KManagedGraphicList::KManagedGraphicList() : _bBaseFolderSet(false) { memset(_szBaseFolder, 0, sizeof(_szBaseFolder)); }

KManagedGraphicList::~KManagedGraphicList() {}

KGraphic *KManagedGraphicList::getGraphic(const char *, bool, bool, bool, int32_t, int32_t, const char *, int32_t,
                                          int32_t, int32_t) {
  return nullptr;
}
void KManagedGraphicList::uploadGraphic(KGraphic *, bool) {}
KGraphic *KManagedGraphicList::findGraphic(const char *) { return nullptr; }
const unsigned char *KManagedGraphicList::getHitMask(KGraphic *) { return nullptr; }
int32_t KManagedGraphicList::getHitMaskThreshold(KGraphic *) { return 0; }
void KManagedGraphicList::releaseGraphic(const char *) {}
void KManagedGraphicList::releaseGraphic(KGraphic *) {}
int32_t KManagedGraphicList::getGraphicSequence(const char *, int32_t) { return 0; }
void KManagedGraphicList::uploadSequence(const char *, int32_t, KUIImage *, const char *, bool, bool, bool, double) {}
void KManagedGraphicList::releaseSequence(const char *, int32_t) {}
void KManagedGraphicList::clear() {}
bool KManagedGraphicList::incrementName(char *) { return false; }
