// Damaged brush files: every brush section that parses gives a record whose
// shapes stay inside their frames and point at their own points.
#include <stdint.h>
#include <stdlib.h>

#include "core/KIniReader.h"
#include "player/CPlayer.h"
#include "player/sprites/CBrush.h"
#include "ui/KUIImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  static CPlayer *lpPlayer = new CPlayer();
  KIniReader ini;
  if (!ini.loadMemory(lpData, (int32_t)nSize, "fuzz")) return 0;
  CBrush brush;
  for (int32_t n = 1; n <= 8 && lpPlayer->parseBrush(&ini, n, &brush); n++) {
    if (brush.nId == 0 || brush.nFrames < 0 || brush.nFrames * CBRUSH_SHAPES > K_UIIMAGE_MAXENTRIES) abort();
    if (brush.nFontHeight < 0 || brush.nSrcBlend < 0 || brush.nSrcBlend > 10 || brush.nMode > 6) abort();
    for (int32_t i = 0; i < brush.nFrames * CBRUSH_SHAPES; i++) {
      const CCollisionShape &shape = brush.lpShapes[i];
      if (shape.lpPoints != shape.fPoints || shape.nPolyPoints < 0 || shape.nPolyPoints > CBRUSH_POLYPOINTS) abort();
    }
  }
  return 0;
}
