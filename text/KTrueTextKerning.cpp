// Kerning pairs read straight from the face's 'kern' table, every length and
// count checked against the table, and scaled as FreeType scales them.
#include <string.h>

#include <new>

#include <freetype/ftfntfmt.h>
#include <freetype/internal/tttypes.h>

#include "text/KTrueText.h"

namespace {

// These are FreeType's own codes for an invalid argument and an invalid face handle, so a result
// reads like any other FT_Error.
const FT_Error kErrInvalidArgument = 6;
const FT_Error kErrInvalidFace = 35;
// Sizes in bytes; a format 0 pair is two glyph indices and a value of 16 bits each.
const uint32_t kTableHeader = 4, kSubtableHeader = 6, kFormat0Header = 8, kPairSize = 6;

uint16_t be16(const FT_Byte *p) { return (uint16_t)((p[0] << 8) | p[1]); }

// The cast to TT_Face in readKernSubtables depends on this test, because other font drivers may
// keep a different record behind the handle.
bool isTrueTypeFace(FT_Face lpFace) {
  const char *lpszFormat = FT_Get_Font_Format(lpFace);
  return lpszFormat && !strcmp(lpszFormat, "TrueType") && FT_IS_SFNT(lpFace);
}

}  // namespace

// With a null lpPairs this only counts. Both calls walk the table alike, so a list sized by the
// first call fits the second.
int32_t KTrueText::readKernSubtables(FT_Face lpFace, KTrueTextKernPair *lpPairs) {
  if (!lpFace || !isTrueTypeFace(lpFace)) return 0;
  TT_Face lpTT = (TT_Face)lpFace;
  const FT_Byte *lpTable = lpTT->kern_table;
  const uint32_t nTableSize = (uint32_t)lpTT->kern_table_size;
  if (!lpTable || nTableSize < kTableHeader) return 0;
  int32_t nCount = 0;
  uint32_t nAt = kTableHeader;
  for (uint32_t k = 0; k < lpTT->num_kern_tables && nAt + kSubtableHeader <= nTableSize; k++) {
    const FT_Byte *lpSub = lpTable + nAt;
    uint32_t nLength = be16(lpSub + 2);
    // The format is the high byte of the coverage word.
    uint32_t nFormat = be16(lpSub + 4) >> 8;
    if (nLength < kSubtableHeader) break;  // a length that cannot move on ends the table
    // The loop condition keeps nAt within the table, so this subtraction cannot wrap.
    if (nLength > nTableSize - nAt) nLength = nTableSize - nAt;
    // The availability bits cover the first 32 subtables; testing k first also keeps the shift in
    // range.
    if (k < 32 && (lpTT->kern_avail_bits & (1u << k)) && nFormat == 0 &&
        nLength >= kSubtableHeader + kFormat0Header) {
      uint32_t nPairs = be16(lpSub + kSubtableHeader);
      // A subtable of 32 bytes has 32 - 6 - 8 = 18 left, room for 3 pairs whatever count it
      // states.
      uint32_t nRoom = (nLength - kSubtableHeader - kFormat0Header) / kPairSize;
      if (nPairs > nRoom) nPairs = nRoom;
      const FT_Byte *p = lpSub + kSubtableHeader + kFormat0Header;
      for (uint32_t i = 0; i < nPairs; i++, p += kPairSize) {
        if (lpPairs) {
          lpPairs[nCount].nLeft = be16(p);
          lpPairs[nCount].nRight = be16(p + 2);
          // The value is signed: 0xFFCE becomes -50.
          lpPairs[nCount].nValue = (int16_t)be16(p + 4);
        }
        nCount++;
      }
    }
    nAt += nLength;
  }
  return nCount;
}

int32_t KTrueText::loadKerningPairs(FT_Face lpFace, int32_t *lpCount, KTrueTextKernPair **lpPairs) {
  if (!lpFace) return kErrInvalidFace;
  if (!lpCount || !lpPairs) return kErrInvalidArgument;
  *lpCount = 0;
  *lpPairs = nullptr;
  int32_t nCount = readKernSubtables(lpFace, nullptr);
  // A face without pairs is a success with a null list. Otherwise the caller owns the list and
  // frees it with delete[].
  if (nCount <= 0) return 0;
  KTrueTextKernPair *lpList = new (std::nothrow) KTrueTextKernPair[nCount];
  if (!lpList) return 0x40;  // FreeType's out-of-memory error
  readKernSubtables(lpFace, lpList);
  const FT_Size_Metrics &metrics = lpFace->size->metrics;
  for (int32_t i = 0; i < nCount; i++) {
    // x_scale takes font units to 26.6 pixels.
    FT_Pos v = FT_MulFix(lpList[i].nValue, metrics.x_scale);
    // Small sizes get weaker kerning: at 10 pixels per em, 10/25 of it remains.
    if (metrics.x_ppem < 25) v = FT_MulDiv(v, metrics.x_ppem, 25);
    // Rounds to whole pixels: 40 becomes 64, one pixel, and 31 becomes 0.
    v = (v + 32) & ~63;
    lpList[i].nValue = v > 32767 ? 32767 : v < -32768 ? -32768 : (int32_t)v;
  }
  *lpCount = nCount;
  *lpPairs = lpList;
  return 0;
}

void KTrueText::installKerning(const KTrueTextKernPair *lpPairs, int32_t nPairs) {
  _kerning.clear();
  if (!lpPairs || nPairs <= 0 || !_lpFace) return;
  // Glyph index -> the last code point (in code point order) that maps to it.
  const FT_Long nGlyphs = _lpFace->num_glyphs;
  int32_t *lpCharOf = new (std::nothrow) int32_t[nGlyphs > 0 ? nGlyphs : 1];
  if (!lpCharOf) return;
  // -1 marks glyphs that no character maps to; their pairs are dropped below.
  for (FT_Long i = 0; i < nGlyphs; i++) lpCharOf[i] = -1;
  FT_UInt nIndex = 0;
  for (FT_ULong c = FT_Get_First_Char(_lpFace, &nIndex); nIndex != 0; c = FT_Get_Next_Char(_lpFace, c, &nIndex))
    if ((FT_Long)nIndex < nGlyphs) lpCharOf[nIndex] = (int32_t)c;
  int32_t nUsed = 0;
  // The first pass counts and the second stores. Both apply the same tests, so the allocation
  // matches exactly what is added.
  for (int32_t pass = 0; pass < 2; pass++) {
    if (pass == 1 && !_kerning.allocate(nUsed)) break;
    for (int32_t i = 0; i < nPairs; i++) {
      const KTrueTextKernPair &pair = lpPairs[i];
      // The index tests keep the reads of lpCharOf inside the array.
      if (!pair.nValue || pair.nLeft >= nGlyphs || pair.nRight >= nGlyphs) continue;
      int32_t nFirst = lpCharOf[pair.nLeft], nSecond = lpCharOf[pair.nRight];
      if (nFirst < 0 || nSecond < 0 || findGlyph(nFirst) == 0 || findGlyph(nSecond) == 0) continue;
      if (pass == 0)
        nUsed++;
      else
        _kerning.add(nFirst, nSecond, (float)pair.nValue / 64.0f);
    }
  }
  delete[] lpCharOf;
}
