/*
 * Sizes bit masks in bytes and remembers those sizes by mask address, so that a mask handed out by
 * one frame can be measured when another is to take it. KBindingNoteFrameMask writes the table and
 * KBindingMaskExtent reads it back. KBindingMaskFor does not look in the table itself: it asks
 * KBindingKnownBytes about the value on the script stack and compares that with the bytes the
 * wanted size needs.
 */
#include "bindings/KBindingUIHitMasks.h"

#include <algorithm>
#include <unordered_map>

#include "bindings/KBindingEvent.h"
#include "core/KQEL.h"
#include "render/KGraphic.h"
#include "ui/KUIImage.h"

namespace {

std::unordered_map<const unsigned char *, size_t> &maskExtents() {
  // Allocated on first use and never deleted, so no static destructor takes the table away.
  static auto *lpExtents = new std::unordered_map<const unsigned char *, size_t>();
  return *lpExtents;
}

// Sides are 32-bit, so the product fits 64 bits; a 32-bit build saturates.
size_t bytesFor(int64_t nWidth, int64_t nHeight) {
  if (nWidth <= 0 || nHeight <= 0) return 0;
  // Adding 7 rounds a partial byte up: a 10 by 3 mask has 30 bits and takes 4 bytes.
  uint64_t nBytes = ((uint64_t)nWidth * (uint64_t)nHeight + 7) / 8;
  return nBytes > (uint64_t)SIZE_MAX ? SIZE_MAX : (size_t)nBytes;
}

int64_t sideOf(int32_t nGiven, float fGraphicSide) { return nGiven < 0 ? (int64_t)fGraphicSide : nGiven; }

}  // namespace

void KBindingNoteFrameMask(const KUIImageFrame &frame) {
  if (!frame.lpHitMask) return;
  size_t nBytes = 0;
  // The hit test reads the size given, cut to the graphic's.
  if (KGraphic *lpGraphic = frame.lpGraphic) {
    int64_t nGraphicW = (int64_t)lpGraphic->getWidth(), nGraphicH = (int64_t)lpGraphic->getHeight();
    nBytes = bytesFor(std::min(sideOf(frame.nHitMaskWidth, (float)nGraphicW), nGraphicW),
                      std::min(sideOf(frame.nHitMaskHeight, (float)nGraphicH), nGraphicH));
  }
  // A later note for the same address replaces the earlier extent.
  maskExtents()[frame.lpHitMask] = nBytes;
}

size_t KBindingMaskExtent(const unsigned char *lpMask) {
  auto found = maskExtents().find(lpMask);
  return found == maskExtents().end() ? 0 : found->second;
}

const unsigned char *KBindingMaskFor(lua_State *L, int nIndex, const unsigned char *lpMask, KGraphic *lpGraphic,
                                     int32_t nWidth, int32_t nHeight, const char *lpszCall) {
  if (!lpMask) return nullptr;
  size_t nNeeded = 0;
  if (lpGraphic)
    nNeeded = bytesFor(sideOf(nWidth, lpGraphic->getWidth()), sideOf(nHeight, lpGraphic->getHeight()));
  else if (nWidth >= 0 && nHeight >= 0)
    nNeeded = bytesFor(nWidth, nHeight);
  // Equality is enough: with a 64 by 64 graphic and both sides -1, 512 known bytes pass and 511 do
  // not.
  if (KBindingKnownBytes(L, nIndex) >= nNeeded) return lpMask;
  KQEL::logMessage("Script %s: the hit mask is smaller than the size it is given for, so none is set", lpszCall);
  return nullptr;
}
