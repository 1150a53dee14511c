// Splice lists handed in by callers: arbitrary records, sizes and triangles
// must give bounded work and stay inside every buffer.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "render/KGraphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  struct Header {
    float fWidth, fHeight;  // the area the draw list covers
    float triangle[6];
    uint16_t nLayoutWidth, nLayoutHeight;
  } header;
  memset(&header, 0, sizeof(header));
  memcpy(&header, lpData, nSize < sizeof(header) ? nSize : sizeof(header));
  size_t nRest = nSize > sizeof(header) ? nSize - sizeof(header) : 0;

  // One record more than a list may hold, left zero: a list shorter than 32 ends there.
  SplicePiece given[K_MAXSPLICEPIECES + 1];
  memset(given, 0, sizeof(given));
  memcpy(given, lpData + sizeof(header) * (nRest > 0),
         nRest < sizeof(SplicePiece) * K_MAXSPLICEPIECES ? nRest : sizeof(SplicePiece) * K_MAXSPLICEPIECES);

  SplicePiece pieces[K_MAXSPLICEPIECES], drawList[K_MAXSPLICEPIECES];
  int32_t nPieces = KGraphic::readSpliceList(given, pieces);
  int32_t nEntries = KGraphic::getPiecesInRect(nPieces, pieces, header.fWidth, header.fHeight, drawList);
  float clipped[16 * 6];
  for (int32_t i = 0; i < nEntries; i++)
    KGraphic::clipQuadToPiece(clipped, header.triangle, drawList[i].fX1, drawList[i].fY1, drawList[i].fX2,
                              drawList[i].fY2);
  if (nPieces > 0)
    KGraphic::clipQuadToPiece(clipped, header.triangle, pieces[0].fX1, pieces[0].fY1, pieces[0].fX2, pieces[0].fY2);

  SplicePiece layout[K_MAXSPLICEPIECES + 1];
  KGraphic::getSpliceLayout(header.nLayoutWidth % 2200, header.nLayoutHeight % 2200, layout);
  return 0;
}
