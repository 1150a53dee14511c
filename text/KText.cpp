/*
 * Keeps a bitmap font's character table, kerning pairs and page pictures, and answers glyph
 * lookups from them. loadFontTable parses a file and passes the result to setFontTable, which
 * builds the code point index and the kerning hash; loadPages then fills the page slots one by
 * one. Tables and pages carry ownership flags, so only what the font loaded itself is deleted. The
 * page name is a static buffer shared by all fonts, so the page loads of two fonts must not
 * interleave.
 */
#include "text/KText.h"

#include <ctype.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "core/KStringUtil.h"
#include "resource/KResource.h"
#include "text/KTextEncoding.h"
#include "text/KTextGlyphDrawer.h"

char KText::_szPageName[K_MAXPATH] = "";

KText::KText() : _lpTable(nullptr), _bOwnsTable(false), _nTableLineHeight(0) {
  addClassName("KText");
  _bBitmapRules = true;
  for (int32_t i = 0; i < K_TEXTFACE_MAXPAGES; i++) {
    _fPageYOffset[i] = _fPageAdvance[i] = 0;
    _bOwnsPage[i] = false;
  }
}

KText::~KText() {
  for (int32_t i = 0; i < K_TEXTFACE_MAXPAGES; i++)
    if (_bOwnsPage[i]) delete _lpPage[i];
  releaseTable();
}

// The index and the kerning hash describe the table's records, so they go with it; a caller's
// table is only forgotten. _nTableLineHeight stays, because loadFontTable may reuse it.
void KText::releaseTable() {
  _kerning.clear();
  _lookup.clear();
  if (_bOwnsTable) delete[] _lpTable;
  _lpTable = nullptr;
  _bOwnsTable = false;
}

int32_t KText::getEncoding() { return getGlobalTextEncoding(); }

int32_t KText::getHeight() {
  if (!_lpTable) return 0;
  if (_nTableLineHeight > 0) return _nTableLineHeight;
  // A table's height can be anything a file or a caller put there.
  return kPixelInt(_lpTable[0].fHeight);
}

bool KText::hasCharacter(int32_t nChar) { return findCharacter(nChar) >= 0; }

int32_t KText::findCharacter(int32_t nChar) { return _lpTable ? _lookup.find(nChar) : -1; }

float KText::getKerning(int32_t nPrevious, int32_t nCurrent) { return _kerning.find(nPrevious, nCurrent); }

bool KText::lookupGlyph(int32_t nChar, Glyph *lpGlyph) {
  int32_t nIndex = findCharacter(nChar);
  if (nIndex < 0) return false;
  const KTextCharacter &c = _lpTable[nIndex];
  // Tables from callers are not checked on the way in: a page out of range draws nothing.
  int32_t nPage = c.nPage >= 0 && c.nPage < K_TEXTFACE_MAXPAGES ? c.nPage : -1;
  // Page -1 takes zero adjustments, since the page arrays cannot be indexed with it.
  lpGlyph->set(c.fX1, c.fY1, c.fX2, c.fY2, c.fAdvance, c.fXOffset, c.fYOffset, nPage,
               nPage >= 0 ? _fPageAdvance[nPage] : 0, nPage >= 0 ? _fPageYOffset[nPage] : 0);
  return true;
}

void KText::setFontTable(KTextCharacter *lpTable, KTextKerningPair *lpPairs, int32_t nTableLineHeight) {
  releaseTable();
  _lpTable = lpTable;
  _nTableLineHeight = nTableLineHeight < 0 ? 0 : nTableLineHeight;
  if (!lpTable) return;
  int32_t nCount = 0;
  while (lpTable[nCount].nChar != 0) nCount++;
  // Without memory for this list the index stays cleared, while the table itself remains
  // installed.
  int32_t *lpChars = new (std::nothrow) int32_t[nCount > 0 ? nCount : 1];
  if (lpChars) {
    for (int32_t i = 0; i < nCount; i++) lpChars[i] = lpTable[i].nChar;
    _lookup.build(lpChars, nCount);
    delete[] lpChars;
  }
  if (lpPairs) {
    int32_t nPairs = 0;
    while (lpPairs[nPairs].nFirst != 0) nPairs++;
    if (_kerning.allocate(nPairs))
      for (int32_t i = 0; i < nPairs; i++) _kerning.add(lpPairs[i].nFirst, lpPairs[i].nSecond, lpPairs[i].fAmount);
  }
}

bool KText::loadFontTable(const char *lpszFile, int32_t *lpPageCount, int32_t *lpCharCount) {
  // An owned table is dropped before the file is read, so a failed load leaves the font with none;
  // a caller's table is replaced only once parsing succeeds.
  if (_bOwnsTable) releaseTable();
  unsigned char *lpData = nullptr;
  size_t nSize = 0;
  if (!lpszFile || !KResource::loadFile(lpszFile, &lpData, &nSize)) {
    KQEL::logMessage("KText: cannot read font table '%s', ERROR", lpszFile ? lpszFile : "");
    return false;
  }
  KTextTableFile file;
  bool bOk = kParseFontTable(lpData, nSize, lpszFile, &file);
  delete[] lpData;
  if (!bOk) return false;
  // A version 1 file gives -1 here, which keeps the line height set before.
  int32_t nLineHeight = file.nLineHeight >= 0 ? file.nLineHeight : _nTableLineHeight;
  setFontTable(file.lpChars, file.lpPairs, nLineHeight);
  // Must follow setFontTable, whose releaseTable clears the flag.
  _bOwnsTable = true;
  delete[] file.lpPairs;  // the hash keeps its own entries
  if (lpPageCount) *lpPageCount = file.nPages;
  if (lpCharCount) *lpCharCount = file.nChars;
  return true;
}

bool KText::loadPage(int32_t nPage, bool bQuality, bool bMipmaps) {
  if (nPage < 0 || nPage >= K_TEXTFACE_MAXPAGES) return false;
  if (_bOwnsPage[nPage]) delete _lpPage[nPage];
  // The slot is emptied before createKGraphic, so a failure there leaves no pointer to the deleted
  // page.
  _lpPage[nPage] = nullptr;
  _bOwnsPage[nPage] = false;
  KGraphic *lpGraphic = KQEL::createKGraphic();
  if (!lpGraphic) return false;
  // The text owns the page before it loads: memory running out there leaves
  // it to the text's deletion.
  _lpPage[nPage] = lpGraphic;
  _bOwnsPage[nPage] = true;
  if (bMipmaps) lpGraphic->setMipmaps(true);
  lpGraphic->setTextureQuality(true);
  bool bLoaded = lpGraphic->loadPicture(_szPageName, bQuality, true, false, K_LOAD_DECODE_UPLOAD, nullptr);
  // setColor and setAlphaOp reach only pages that exist when they are called, so a new page gets
  // the current state here.
  applyStateToPage(lpGraphic);
  getTextBatch();
  return bLoaded;
}

bool KText::loadFontTableAndBitmap(const char *lpszTableFile, const char *lpszFirstPage, bool bQuality,
                                   bool bMipmaps) {
  int32_t nPages = 0;
  if (!loadFontTable(lpszTableFile, &nPages, nullptr)) return false;
  return loadPages(lpszFirstPage, nPages, bQuality, bMipmaps) == nPages;
}

int32_t KText::loadPages(const char *lpszFirstPage, int32_t nPages, bool bQuality, bool bMipmaps) {
  kCopyText(_szPageName, sizeof(_szPageName), lpszFirstPage ? lpszFirstPage : "");
  for (int32_t i = 0; i < nPages; i++) {
    if (i > 0) incrementPageName();
    if (!loadPage(i, bQuality, bMipmaps)) return i;
  }
  return nPages;
}

// Splits the name into stem, digits and extension and rewrites the digits: font9.png becomes
// font10.png. A name without digits counts as number 1, so font.png becomes font2.png.
void KText::incrementPageName() {
  size_t nLength = strlen(_szPageName);
  // The extension is the part from the last '.' of the file name (not of a folder).
  size_t nExt = nLength;
  for (size_t i = nLength; i > 0; i--) {
    char c = _szPageName[i - 1];
    if (c == '/' || c == '\\') break;
    if (c == '.') {
      nExt = i - 1;
      break;
    }
  }
  size_t nDigits = nExt;
  while (nDigits > 0 && isdigit((unsigned char)_szPageName[nDigits - 1])) nDigits--;
  long nNumber = 1;
  // At most 8 digits are read, as many are written.
  if (nDigits < nExt) {
    char szOld[16];
    size_t nCount = nExt - nDigits < 8 ? nExt - nDigits : 8;
    memcpy(szOld, _szPageName + nExt - nCount, nCount);
    szOld[nCount] = 0;
    nNumber = strtol(szOld, nullptr, 10);
  }
  char szNew[16];
  // The remainder keeps the number within 8 digits: 99999999 is followed by 0.
  snprintf(szNew, sizeof(szNew), "%ld", (nNumber + 1) % 100000000L);
  size_t nNewLength = nDigits + strlen(szNew) + (nLength - nExt);
  // A result that would not fit with its terminator leaves the name as it was.
  if (nNewLength >= K_MAXPATH) return;
  // Built aside because a longer number moves the extension: in place, writing 10 over 9 would
  // overwrite the dot before it is copied.
  char szResult[K_MAXPATH];
  memcpy(szResult, _szPageName, nDigits);
  memcpy(szResult + nDigits, szNew, strlen(szNew));
  memcpy(szResult + nDigits + strlen(szNew), _szPageName + nExt, nLength - nExt);
  szResult[nNewLength] = 0;
  memcpy(_szPageName, szResult, nNewLength + 1);
}
