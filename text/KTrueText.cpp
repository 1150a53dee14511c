/*
 * Manages a FreeType face from opening its file to looking up its rendered glyphs. loadFontFile
 * opens the face and only marks the pages for rebuilding; the size setters build them when the
 * line height changes, and prepareGlyphs or getHeight builds them later if the mark is still set.
 * Lookups only read the finished tables. All fonts share one FreeType library, created by a
 * constructor that finds none and ended by cleanup, and one character set.
 */
#include "text/KTrueText.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include <freetype/ftmodapi.h>
#include <freetype/ttnameid.h>

#include "core/KQEL.h"
#include "core/KStringUtil.h"
#include "resource/KResource.h"
#include "text/KCharacterSetHook.h"
#include "text/KTextEncoding.h"

FT_Library KTrueText::_lpLibrary = nullptr;

namespace {

// The FreeType library allocates through the C heap, like the rest of the engine's C libraries.
void *ftAlloc(FT_Memory, long nSize) { return malloc((size_t)nSize); }
void ftFree(FT_Memory, void *lpBlock) { free(lpBlock); }
void *ftRealloc(FT_Memory, long, long nNewSize, void *lpBlock) { return realloc(lpBlock, (size_t)nNewSize); }
FT_MemoryRec_ g_memory = {nullptr, ftAlloc, ftFree, ftRealloc};

bool setCharacterSetFromTable(int32_t nCount, const char *const *lpTexts, int32_t nEncoding) {
  return KTrueText::setCharacterSet(nCount, lpTexts, nEncoding);
}

void cleanupFonts() { KTrueText::cleanup(); }

// String tables hand their texts to the character set, and the global
// clean-up ends the fonts' shared state, from the start of the run on.
struct FontHooks {
  FontHooks() {
    setCharacterSetHook(setCharacterSetFromTable);
    KQEL::setCleanup(K_CLEANUP_FONTS, cleanupFonts);
  }
} g_fontHooks;

}  // namespace

KTrueText::KTrueText()
    : _bKerning(false),
      _bKeepOffsets(false),
      _bHighQuality(true),
      _bMipmaps(false),
      _bShaderOutline(false),
      _fOutlineThickness(0),
      _fGlyphMargin(4),
      _nGradientStops(0),
      _nGlowRadius(0),
      _nShadowSpread(0),
      _nShadowX(0),
      _nShadowY(0),
      _lpFace(nullptr),
      _lpStream(nullptr),
      _lpFile(nullptr),
      _bFileError(false),
      _nSize(0),
      _bRebuild(false),
      _lpGlyphs(nullptr),
      _nGlyphs(0),
      _nReplacement(-1),
      _nPageCount(0),
      _nPageSize(0),
      _nRise(0) {
  addClassName("KTrueText");
  memset(_gradient, 0, sizeof(_gradient));
  for (int i = 0; i < 4; i++) _fGlowColor[i] = _fShadowColor[i] = 0;
  _szFileName[0] = 0;
  getTextBatch();
  // Only a font that finds no library creates one, so a font constructed after cleanup starts a
  // new one. If creation fails the pointer stays null and loadFontFile refuses every file.
  if (!_lpLibrary) {
    if (FT_New_Library(&g_memory, &_lpLibrary) == 0)
      FT_Add_Default_Modules(_lpLibrary);
    else
      _lpLibrary = nullptr;
  }
  // A negative count means that no set was chosen yet. The default holds U+FFFD and the 224 code
  // points U+0020..U+00FF, 225 entries in all; sorting then moves U+FFFD from the front to the
  // end.
  if (_nCharSetCount < 0) {
    _charSet[0] = 0xFFFD;
    for (int32_t c = 0x20; c <= 0xFF; c++) _charSet[c - 0x20 + 1] = c;
    _nCharSetCount = 1 + (0xFF - 0x20 + 1);
    _nCharSetEncoding = 0;
    sortCharacterSet();
  }
}

KTrueText::~KTrueText() {
  freePages();
  closeFace();
}

void KTrueText::cleanup() {
  if (_lpLibrary) FT_Done_Library(_lpLibrary);
  _lpLibrary = nullptr;
  freeTextShaders();
}

void KTrueText::freePages() {
  for (KGraphic *&lpPage : _lpPage) {
    delete lpPage;
    lpPage = nullptr;
  }
  delete[] _lpGlyphs;
  _lpGlyphs = nullptr;
  _nGlyphs = 0;
  _nPageCount = 0;
  _lookup.clear();
  _kerning.clear();
  _nReplacement = -1;
}

void KTrueText::closeFace() {
  // The face closes its stream, which deletes the file.
  if (_lpFace) FT_Done_Face(_lpFace);
  _lpFace = nullptr;
  // FreeType does not free a stream record passed in by the caller, so it is deleted here, and
  // only after the face that reads through it is gone.
  delete _lpStream;
  _lpStream = nullptr;
  // Already null if streamClose ran; otherwise loading failed before FreeType took over the
  // stream.
  delete _lpFile;
  _lpFile = nullptr;
}

// FreeType's read callback, which also serves as seek when nCount is 0. A seek returns 0 for
// success, while a read returns either the full nCount or 0, never a partial count. Failures are
// also kept in _bFileError, which stays set until the next load clears it.
unsigned long KTrueText::streamRead(FT_Stream lpStream, unsigned long nOffset, unsigned char *lpBuffer,
                                    unsigned long nCount) {
  KTrueText *lpFont = (KTrueText *)lpStream->descriptor.pointer;
  KResource *lpFile = lpFont ? lpFont->_lpFile : nullptr;
  // The resource takes 32-bit signed offsets, so larger ones are refused before the cast could
  // turn them negative.
  if (!lpFile || nOffset > 0x7FFFFFFFul || lpFile->seek(0, (int32_t)nOffset) != 0) {
    if (lpFont) lpFont->_bFileError = true;
    // FreeType takes a nonzero result of a seek (count 0) as the error.
    return nCount ? 0 : 1;
  }
  if (!nCount) return 0;
  if (nCount > 0x7FFFFFFFul || lpFile->read(lpBuffer, (int32_t)nCount) != 0) {
    lpFont->_bFileError = true;
    return 0;
  }
  return nCount;
}

void KTrueText::streamClose(FT_Stream lpStream) {
  KTrueText *lpFont = (KTrueText *)lpStream->descriptor.pointer;
  if (!lpFont) return;
  delete lpFont->_lpFile;
  lpFont->_lpFile = nullptr;
}

// The old font is dropped first, so a failed load leaves no face at all. Quality, mipmaps and
// kerning return to their defaults here and must be set after loading; gradient, glow, shadow and
// outline settings are kept.
bool KTrueText::loadFontFile(const char *lpszPath) {
  freePages();
  closeFace();
  _bHighQuality = true;
  _bMipmaps = false;
  if (!lpszPath || !_lpLibrary) return false;
  _lpFile = new (std::nothrow) KResource();
  if (!_lpFile || _lpFile->open(lpszPath) != 0) {
    KQEL::logMessage("KTrueText: cannot open font file '%s', ERROR", lpszPath);
    closeFace();
    return false;
  }
  int32_t nSize = 0;
  // The size is found by seeking to the end and asking for the position, then going back to the
  // start. An empty file is refused as well.
  if (_lpFile->seek(2, 0) != 0 || _lpFile->tell(&nSize) != 0 || _lpFile->seek(0, 0) != 0 || nSize <= 0) {
    KQEL::logMessage("KTrueText: cannot measure font file '%s', ERROR", lpszPath);
    closeFace();
    return false;
  }
  _bFileError = false;
  // The parentheses zero the record, so the fields not set below start out as null or 0.
  _lpStream = new (std::nothrow) FT_StreamRec();
  if (!_lpStream) {
    closeFace();
    return false;
  }
  _lpStream->size = (unsigned long)nSize;
  _lpStream->descriptor.pointer = this;
  _lpStream->read = streamRead;
  _lpStream->close = streamClose;
  FT_Open_Args args;
  memset(&args, 0, sizeof(args));
  args.flags = FT_OPEN_STREAM;
  args.stream = _lpStream;
  if (FT_Open_Face(_lpLibrary, &args, 0, &_lpFace) != 0) {
    KQEL::logMessage("KTrueText: '%s' is not a font FreeType can open, ERROR", lpszPath);
    _lpFace = nullptr;
    closeFace();
    return false;
  }
  // FreeType picks a Unicode character map by itself when the face has one; Apple Roman is the
  // fallback for faces without.
  if (!_lpFace->charmap) FT_Select_Charmap(_lpFace, FT_ENCODING_APPLE_ROMAN);
  kCopyText(_szFileName, sizeof(_szFileName), lpszPath);
  _bRebuild = true;
  _bKerning = false;
  return true;
}

// nOldHeight must be taken before the face is resized, as sizedHeight reads the face's current
// metrics. An unchanged line height keeps the existing pages and leaves an earlier rebuild mark as
// it was.
void KTrueText::setSize(int32_t nSize, int32_t nOldHeight) {
  _nSize = nSize;
  if (sizedHeight() != nOldHeight) {
    _bRebuild = true;
    buildGlyphPages();
  }
}

// A glyph must fit on the largest page: a taller one would be rendered for
// every character of the set, slowly, to be dropped.
static bool isPageHeight(const char *lpszFile, int64_t nPixels) {
  if (nPixels <= K_TRUETEXT_MAXPAGESIZE) return true;
  KQEL::logMessage("KTrueText: %s: a height of %lld pixels is refused, at most %d, ERROR", lpszFile,
                   (long long)nPixels, K_TRUETEXT_MAXPAGESIZE);
  return false;
}

void KTrueText::setPixelHeight(int32_t nPixels) {
  if (!_lpFace || nPixels <= 0 || !isPageHeight(_szFileName, nPixels)) return;
  int32_t nOldHeight = sizedHeight();
  if (FT_Set_Pixel_Sizes(_lpFace, 0, (FT_UInt)nPixels) != 0) return;
  setSize(nPixels, nOldHeight);
}

void KTrueText::setPointHeight(int32_t nPoints) {
  // At 96 dpi a point is 96/72 pixel: 12 points make 16 pixels, and 768 points reach the limit of
  // 1024. The product is formed in 64 bits so that a huge size cannot overflow past the check.
  if (!_lpFace || !isPageHeight(_szFileName, (int64_t)nPoints * 96 / 72)) return;
  int32_t nOldHeight = sizedHeight();
  // FreeType takes sizes in 1/64 point, so 12 becomes 768. Zero and negative sizes fall back to
  // 64, one point.
  FT_F26Dot6 nSize = (FT_F26Dot6)nPoints * 64;
  if (nSize < 1) nSize = 64;
  if (FT_Set_Char_Size(_lpFace, 0, nSize, 96, 96) != 0) return;
  setSize(-nPoints, nOldHeight);
}

bool KTrueText::prepareGlyphs() {
  if (!_lpFace) return false;
  if (_bRebuild) buildGlyphPages();
  return _lpGlyphs != nullptr;
}

int32_t KTrueText::getEncoding() { return _nCharSetEncoding; }

int32_t KTrueText::getHeight() {
  // A pending rebuild comes first because the height includes _nRise, which belongs to the built
  // pages.
  if (_lpFace && _bRebuild) buildGlyphPages();
  return sizedHeight();
}

int32_t KTrueText::sizedHeight() const {
  if (!_lpFace || !_lpFace->size) return 0;
  // The metric is in 1/64 pixel and the fraction is cut off: 1184 / 64 gives 18, not 18.5.
  return (int32_t)(_lpFace->size->metrics.height / 64) + _nRise;
}

// Characters outside the rendered set get the U+FFFD glyph, or -1 when there is none. Pages are
// not built here, so prepareGlyphs must have run before.
int32_t KTrueText::findGlyph(int32_t nChar) {
  if (!_lpGlyphs || nChar == 0xFEFF) return -1;
  int32_t nIndex = _lookup.find(nChar);
  return nIndex >= 0 ? nIndex : _nReplacement;
}

float KTrueText::getKerning(int32_t nPrevious, int32_t nCurrent) { return _kerning.find(nPrevious, nCurrent); }

bool KTrueText::lookupGlyph(int32_t nChar, Glyph *lpGlyph) {
  int32_t nIndex = findGlyph(nChar);
  if (nIndex < 0) return false;
  const KTrueTextGlyph &g = _lpGlyphs[nIndex];
  lpGlyph->set(g.fX1, g.fY1, g.fX2, g.fY2, g.fAdvance, g.fXOffset, g.fYOffset, g.nPage, 0, 0);
  return true;
}

// The larger reach of glow and shadow, each with 2 pixels to spare. A glow radius of 3 gives 5; a
// shadow at x -4 with spread 2 gives 8, so the margin is 8 on both sides.
int32_t KTrueText::effectMarginX() const {
  int32_t a = _nGlowRadius + 2, b = abs(_nShadowX) + _nShadowSpread + 2;
  return a > b ? a : b;
}

int32_t KTrueText::effectMarginY() const {
  int32_t a = _nGlowRadius + 2, b = abs(_nShadowY) + _nShadowSpread + 2;
  return a > b ? a : b;
}

float KTrueText::getUnpairedExtraWidth() {
  return _nMetricsMode > 0 && hasEffects() ? (float)effectMarginX() : 0;
}

float KTrueText::getStringHeight(const char *lpszText, int32_t nEncoding) {
  if (!prepareGlyphs()) return 0;
  // In metrics mode 0 the text is not looked at: even an empty or null text has the height of one
  // line.
  if (_nMetricsMode == 0) return (float)getHeight();
  return KTextFace::getStringHeight(lpszText, nEncoding);
}
