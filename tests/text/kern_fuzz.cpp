// The 'kern' reader over arbitrary table bytes, in place of DejaVu Sans's own table.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include <freetype/internal/tttypes.h>

#include "text/KTrueText.h"

namespace {

FT_Face openFace() {
  static FT_Library lpLibrary = nullptr;
  static FT_Face lpFace = nullptr;
  if (!lpFace) {
    FT_Init_FreeType(&lpLibrary);
    FT_New_Face(lpLibrary, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &lpFace);
    if (lpFace) FT_Set_Pixel_Sizes(lpFace, 0, 16);
  }
  return lpFace;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  FT_Face lpFace = openFace();
  if (!lpFace || nSize < 1) return 0;
  TT_Face lpTT = (TT_Face)lpFace;
  FT_Byte *lpSaved = lpTT->kern_table;
  FT_ULong nSavedSize = lpTT->kern_table_size;
  FT_UInt nSavedTables = lpTT->num_kern_tables;
  FT_UInt32 nSavedBits = lpTT->kern_avail_bits;
  // The first byte chooses how many subtables FreeType would have counted and which are usable.
  std::vector<FT_Byte> table(lpData + 1, lpData + nSize);
  lpTT->kern_table = table.data();
  lpTT->kern_table_size = table.size();
  lpTT->num_kern_tables = lpData[0] & 31;
  lpTT->kern_avail_bits = lpData[0] & 0x80 ? 0xFFFFFFFFu : 0x5u;
  int32_t nCount = 0;
  KTrueTextKernPair *lpPairs = nullptr;
  if (KTrueText::loadKerningPairs(lpFace, &nCount, &lpPairs) == 0) delete[] lpPairs;
  lpTT->kern_table = lpSaved;
  lpTT->kern_table_size = nSavedSize;
  lpTT->num_kern_tables = nSavedTables;
  lpTT->kern_avail_bits = nSavedBits;
  return 0;
}
