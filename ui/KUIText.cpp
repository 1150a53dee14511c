/*
 * Keeps a copy of a text, lays it out in the element's width and draws it with an optional
 * outline. Setters that affect the layout end in updateTextLayout, which stores the flow and the
 * height; the placement methods turn these into offsets that blit and getCharacterPosInText share.
 * The font may serve other elements, so line spacing and colour are set for a call and put back
 * afterwards. It is either borrowed or held from the game's cache, and a held one is marked by
 * _lpszManagedFontName, which releaseManagedFont uses to give the reference back.
 */
#include "ui/KUIText.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "core/KQEL.h"
#include "render/KWindow.h"
#include "text/KTextFace.h"
#include "text/KTextGlyphDrawer.h"
#include "text/KTextStrings.h"
#include "text/KTrueText.h"
#include "ui/KGame.h"
#include "ui/KUIWidgetSupport.h"

namespace {

// Whatever encoding reads the stored text, these end it.
const int32_t kTerminatorBytes = 4;

// The number of bytes in one unit of text, by which setText turns a length into bytes; encodings
// not named here count as single bytes.
int32_t unitSize(int32_t nEncoding) {
  if (nEncoding >= 2 && nEncoding <= 4) return 2;
  if (nEncoding == 5) return 4;
  return 1;
}

// Sets the font's line spacing for the life of a scope.
class LineSpacingScope {
public:
  // The font must not be null and must outlive the scope, so users test _lpFont first. The
  // destructor restores the spacing on every way out, including early returns.
  LineSpacingScope(KTextFace *lpFont, float fSpacing) : _lpFont(lpFont), _fSaved(lpFont->getLineSpacing()) {
    lpFont->setLineSpacing(fSpacing);
  }
  ~LineSpacingScope() { _lpFont->setLineSpacing(_fSaved); }

private:
  KTextFace *_lpFont;
  float _fSaved;
};

}  // namespace

// Both constructors run this before anything else: setText and releaseManagedFont test and free
// the text and name pointers, which therefore have to be null from the start.
void KUIText::initText() {
  addClass("KUIText");
  _lpFont = nullptr;
  _bTextShader = false;
  // A negative height means the font's own height; see getTextFontHeight.
  _fTextHeight = -1;
  _nTextFlow = K_UITEXT_LEFT;
  _fTextKerning = 0;
  _nTextVertAlign = K_UIELEMENT_TOP;
  _fTextVertSpacing = 2;
  for (int32_t i = 0; i < 4; i++) _fTextColor[i] = _fOutlineColor[i] = 1;
  _fTextLightness = 1;
  _fOutlineThickness = 0;
  _fOutlineLightness = 1;
  _lpszText = nullptr;
  _nTextCapacity = 0;
  _nLayoutFlow = 0;
  _fLaidOutHeight = 0;
  _lpszManagedFontName = nullptr;
  _nManagedFontSize = 0;
}

KUIText::KUIText(KUIElement *lpParentElement) : KUIElement(lpParentElement) { initText(); }

KUIText::KUIText(KUIElement *lpParentElement, float fX, float fY, const char *lpszName, const char *lpszText,
                 const char *lpszFontFile, int32_t nFontSize, KUITextFlowMode nFlow, KUIVertAlignMode nVertAlign)
    : KUIElement(lpParentElement) {
  // The order matters: the font comes first because measuring and the text's encoding depend on
  // it, and the text comes last so that it is laid out with the final size and flow.
  initText();
  if (lpszFontFile && *lpszFontFile && KGame::getGame()) {
    holdManagedFont(lpszFontFile, nFontSize);
    if (_lpFont && lpszText && *lpszText)
      setSize(_lpFont->getStringWidth(lpszText, 0, 1, -1, nullptr, true), (float)_lpFont->getHeight());
  }
  if (lpszName && *lpszName) setName(lpszName);
  setPosition(fX, fY);
  _nTextFlow = nFlow;
  _nTextVertAlign = nVertAlign;
  if (lpszText && *lpszText) setText(lpszText);
}

KUIText::~KUIText() {
  free(_lpszText);
  // A borrowed font has no managed name and is left alone.
  releaseManagedFont();
}

bool KUIText::isText(KUIElement *lpElement) { return lpElement && lpElement->isOfClass("KUIText"); }

// Takes a reference of the cached font; the one held before is given back
// after, so that asking again for the same font never lets it go meanwhile.
void KUIText::holdManagedFont(const char *lpszFile, int32_t nSize) {
  KGame *lpGame = KGame::getGame();
  if (!lpGame) return;
  KTrueText *lpFont = lpGame->getFonts()->getFont(lpszFile, nSize);
  // A font that cannot be had leaves the present one, and its reference, in place.
  if (!lpFont) return;
  // Copied before the release, because the caller's string may be the very name that
  // releaseManagedFont frees.
  char *lpszName = strdup(lpszFile);
  releaseManagedFont();
  _lpFont = lpFont;
  _fTextHeight = -1;
  _lpszManagedFontName = lpszName;
  _nManagedFontSize = nSize;
}

void KUIText::releaseManagedFont() {
  // The name doubles as the sign that a reference is held, so a second call does nothing. _lpFont
  // is not cleared here: callers set it anew or are being destroyed.
  if (!_lpszManagedFontName) return;
  if (KGame *lpGame = KGame::getGame()) lpGame->getFonts()->releaseFont(_lpszManagedFontName, _nManagedFontSize);
  free(_lpszManagedFontName);
  _lpszManagedFontName = nullptr;
  _nManagedFontSize = 0;
}

// Stores a copy padded with zeros, then lays it out. Null counts as an empty text, and without a
// font the text is read as single bytes.
void KUIText::setText(const char *lpszText) {
  if (!lpszText) lpszText = "";
  int32_t nEncoding = 0;
  if (_lpFont)
    nEncoding = _lpFont->getEncoding();
  else
    KQEL::logMessage("UI: KUIText::setText() called without a font set");
  int32_t nUnit = unitSize(nEncoding);
  // strlen would stop at the first zero byte, which wider encodings can have inside a character,
  // so those are counted in their own units: 5 units of 2 bytes make 10.
  size_t nBytes = nUnit == 1 ? strlen(lpszText) : (size_t)getStringLength(nEncoding, lpszText) * nUnit;
  // Zeros up to the next whole 32-bit unit and one more unit of them: a font
  // of another encoding set later reads the text to a terminator too.
  size_t nStored = (nBytes + 3) / 4 * 4 + kTerminatorBytes;
  // The buffer grows but does not shrink, so a shorter text reuses it.
  if (!_lpszText || nStored > (size_t)_nTextCapacity) {
    // The text may be our own: copy before the old buffer goes.
    char *lpszNew = (char *)malloc(nStored);
    // When memory runs out the old text and its layout stay as they were.
    if (!lpszNew) return;
    memcpy(lpszNew, lpszText, nBytes);
    free(_lpszText);
    _lpszText = lpszNew;
    _nTextCapacity = (int32_t)nStored;
  } else {
    // The text may lie inside this same buffer, for instance its own tail, so the ranges can
    // overlap and memcpy would not do.
    memmove(_lpszText, lpszText, nBytes);
  }
  memset(_lpszText + nBytes, 0, nStored - nBytes);
  updateTextLayout();
}

// A font of the game's cache is held for as long as this element shows it,
// since whoever handed it over may give theirs back; any other stays borrowed.
void KUIText::setTextFont(KTextFace *lpFont, float fHeight) {
  // The same font again changes no references; just the height is taken over.
  if (lpFont != _lpFont) {
    KGame *lpGame = KGame::getGame();
    int32_t nSize = 0;
    // The new reference is taken before the old one is given back. The returned name belongs to
    // this element from here on, and releaseManagedFont frees it.
    char *lpszHeld = lpGame ? lpGame->getFonts()->holdFontByAddress(lpFont, &nSize) : nullptr;
    releaseManagedFont();
    _lpszManagedFontName = lpszHeld;
    _nManagedFontSize = nSize;
  }
  _lpFont = lpFont;
  _fTextHeight = fHeight;
  updateTextLayout();
}

float KUIText::getTextFontHeight() {
  // Zero counts as a set height; a negative one falls back to the font's own.
  if (_fTextHeight >= 0) return _fTextHeight;
  return _lpFont ? (float)_lpFont->getHeight() : 0;
}

void KUIText::setTextFlow(KUITextFlowMode nFlow) {
  _nTextFlow = nFlow;
  updateTextLayout();
}

void KUIText::setTextKerning(float fKerning) {
  _fTextKerning = fKerning;
  updateTextLayout();
}

// No new layout is needed: alignment moves the finished block, and placementY reads it at each
// draw.
void KUIText::setTextVertAlignMode(KUIVertAlignMode nMode) { _nTextVertAlign = nMode; }

void KUIText::setTextVertSpacing(float fSpacing) {
  // Only a different number changes it: NaN is none.
  if (fSpacing == _fTextVertSpacing || fSpacing != fSpacing) return;
  _fTextVertSpacing = fSpacing;
  updateTextLayout();
}

// Colours, lightness and outline are read at draw time, so their setters leave the layout alone.
void KUIText::setTextColor(float fR, float fG, float fB, float fA) { storeColor(_fTextColor, fR, fG, fB, fA); }

void KUIText::setTextLightness(float fLightness) { _fTextLightness = clampUnitValue(fLightness); }
void KUIText::setTextOutlineThickness(float fThickness) { _fOutlineThickness = fThickness; }

void KUIText::setTextOutlineColor(float fR, float fG, float fB, float fA) {
  storeColor(_fOutlineColor, fR, fG, fB, fA);
}

void KUIText::setTextOutlineLightness(float fLightness) { _fOutlineLightness = clampUnitValue(fLightness); }

bool KUIText::enableTextShader(bool bEnable) {
  if (!bEnable) {
    _bTextShader = false;
    return true;
  }
  KTextFace::createTextShaders();
  // On failure the flag keeps its earlier value, and the caller learns of it from the result.
  if (!KTextFace::getTextShader()) return false;
  _bTextShader = true;
  return true;
}

// Must run after a change to the font, its height, the text, flow, kerning, spacing or width,
// since the stored results depend on them all. A flow outside 1..4 is laid out as 0, and without a
// font or text the height is 0.
void KUIText::updateTextLayout() {
  _nLayoutFlow = (_nTextFlow >= 1 && _nTextFlow <= 4) ? (int32_t)_nTextFlow : 0;
  _fLaidOutHeight = 0;
  if (!_lpFont || !_lpszText) return;
  LineSpacingScope spacing(_lpFont, _fTextVertSpacing);
  _fLaidOutHeight = (float)_lpFont->getMultilineHeight(_lpszText, 0, kPixelInt(_fWidth), 0, _nLayoutFlow,
                                                       _fTextKerning, _fTextHeight);
}

void KUIText::setSize(float fWidth, float fHeight) {
  bool bChanged = fWidth != _fWidth || fHeight != _fHeight;
  KUIElement::setSize(fWidth, fHeight);
  // Follows the base call because the layout wraps at the new _fWidth; an unchanged size skips the
  // work.
  if (bChanged) updateTextLayout();
}

float KUIText::getTextWidth(const char *lpszText) {
  if (!_lpFont || !lpszText) return 0;
  return (float)_lpFont->getMultilineWidth(lpszText, 0, kPixelInt(_fWidth), 0, _nLayoutFlow, _fTextKerning,
                                           _fTextHeight);
}

int32_t KUIText::getTextWidthArray(const char *lpszText, int32_t nCount, float *lpWidths) {
  if (!_lpFont || !lpszText) return 0;
  // With no array to fill, a count of 0 keeps the font from writing through null, while the call
  // still returns its result.
  if (!lpWidths) nCount = 0;
  return _lpFont->getMultilineWidthArray(lpszText, 0, kPixelInt(_fWidth), 0, _nLayoutFlow, nCount, lpWidths,
                                         _fTextKerning, _fTextHeight);
}

float KUIText::getTextHeight(const char *lpszText, bool bUseVertSpacing) {
  if (!_lpFont || !lpszText) return 0;
  // The spacing is changed on request here, so it is saved and put back by hand; nothing returns
  // between the two.
  float fSaved = _lpFont->getLineSpacing();
  if (bUseVertSpacing) _lpFont->setLineSpacing(_fTextVertSpacing);
  float fHeight = (float)_lpFont->getMultilineHeight(lpszText, 0, kPixelInt(_fWidth), 0, _nLayoutFlow, _fTextKerning,
                                                     _fTextHeight);
  _lpFont->setLineSpacing(fSaved);
  return fHeight;
}

// The outline is drawn as copies of the text around it, one per pixel of
// the square: a thicker one than this is drawn at this thickness.
float KUIText::drawnOutlineThickness() const { return std::min(_fOutlineThickness, K_UITEXT_MAXOUTLINE); }

// In a box 100 high, a text 30 high starts at 70 for the bottom and 35 for the centre. A taller
// text gives a negative start: 45 in a box of 20 is centred at -12.5, rounded down to -13, so it
// sticks out on both sides.
int32_t KUIText::placementY() const {
  switch (_nTextVertAlign) {
    case K_UIELEMENT_BOTTOM:
      return kPixelInt(floorf(_fHeight - _fLaidOutHeight));
    case K_UIELEMENT_VCENTER:
      return kPixelInt(floorf((_fHeight - _fLaidOutHeight) / 2));
    default:
      return 0;
  }
}

// Moves the text away from the edge it leans on to leave room for the outline. With left flow and
// a thickness of 3 the text starts at 3, and the leftmost outline copy lands at 0.
int32_t KUIText::placementX() const {
  if (_nLayoutFlow == K_UITEXT_LEFT) return kPixelInt(drawnOutlineThickness());
  if (_nLayoutFlow == K_UITEXT_RIGHT) return -kPixelInt(drawnOutlineThickness());
  return 0;
}

// Uses the spacing, flow and offsets of blit, so the rectangle matches what is drawn when lpszText
// is the element's own text. The outputs are written on success alone; after false they hold what
// the caller put there.
bool KUIText::getCharacterPosInText(const char *lpszText, int32_t nIndex, float &fX1, float &fY1, float &fX2,
                                    float &fY2) {
  if (!lpszText || !_lpFont) return false;
  if (nIndex < 0 || nIndex >= getStringLength(_lpFont->getEncoding(), lpszText)) return false;
  LineSpacingScope spacing(_lpFont, _fTextVertSpacing);
  int32_t nX1 = 0, nY1 = 0, nX2 = 0, nY2 = 0;
  if (!_lpFont->getMultilineCharRect(lpszText, 0, 0, kPixelInt(_fWidth), kPixelInt(_fHeight), _nLayoutFlow,
                                     placementX(), placementY(), _fTextKerning, nIndex, &nX1, &nY1, &nX2, &nY2,
                                     _fTextHeight))
    return false;
  fX1 = (float)nX1;
  fY1 = (float)nY1;
  fX2 = (float)nX2;
  fY2 = (float)nY2;
  return true;
}

// Needs a font and a text, with line spacing, colour and shader already set by the caller; blit
// sees to that.
void KUIText::drawAt(int32_t nOffsetX, int32_t nOffsetY) {
  _lpFont->drawMultilineClipped(_lpszText, 0, 0, kPixelInt(_fWidth), kPixelInt(_fHeight), _nLayoutFlow, nOffsetX,
                                nOffsetY, _fTextKerning, -1, nullptr, nullptr, _fTextHeight);
}

// The outline is drawn first so that the text covers its middle. Lightness scales red, green and
// blue, while the blend scales alpha alone.
void KUIText::blit(float fBlend, KMatrix *lpMatrix) {
  if (!_lpFont || !_lpszText) return;
  LineSpacingScope spacing(_lpFont, _fTextVertSpacing);
  int32_t nX = placementX(), nY = placementY();
  KWindow *lpWindow = getKWindow();
  const float *c = _fOutlineColor, fOL = _fOutlineLightness;

  if (_bTextShader) {
    // With shaders the outline takes a single pass, which is skipped when it would be fully
    // transparent.
    if (c[3] > 0 && fBlend > 0) {
      KTextFace::createTextShaders();
      if (lpWindow) lpWindow->setPixelShader(KTextFace::getOutlineShader());
      _lpFont->setColor(c[0] * fOL, c[1] * fOL, c[2] * fOL, c[3] * fBlend);
      drawAt(nX, nY);
    }
    KTextFace::createTextShaders();
    if (lpWindow) lpWindow->setPixelShader(KTextFace::getTextShader());
  } else if (_fOutlineThickness > 0) {
    float t = drawnOutlineThickness();
    _lpFont->setColor(c[0] * fOL, c[1] * fOL, c[2] * fOL, c[3] * fBlend);
    // A thickness of 2 runs from -2 to 2 both ways, which is 25 places less the centre, or 24
    // copies. The count grows with the square of the thickness, which is why it is capped.
    for (float dy = -t; dy <= t; dy += 1) {
      for (float dx = -t; dx <= t; dx += 1) {
        if (dx == 0 && dy == 0) continue;
        drawAt(nX + (int32_t)dx, nY + (int32_t)dy);
      }
    }
  }

  const float *tc = _fTextColor, fL = _fTextLightness;
  _lpFont->setColor(tc[0] * fL, tc[1] * fL, tc[2] * fL, tc[3] * fBlend);
  drawAt(nX, nY);
  // The colour stays with the font, so white is put back for whoever draws with it next.
  _lpFont->setColor(1, 1, 1, 1);
  // Otherwise whatever the window draws next would still go through the text shader.
  if (_bTextShader && lpWindow) lpWindow->setPixelShader(nullptr);
}

void KUIText::copyFromTemplate(KUIElement *lpTemplate) {
  if (isText(lpTemplate) && lpTemplate != this) {
    KUIText *lpText = static_cast<KUIText *>(lpTemplate);
    // A font the template holds from the cache is held by the copy too, so
    // it lives as long as either.
    const char *lpszManaged = lpText->_lpszManagedFontName;
    // When the copy already holds this font at this size, taking it again would be needless.
    bool bHeld = _lpszManagedFontName && lpszManaged && !strcmp(_lpszManagedFontName, lpszManaged) &&
                 _nManagedFontSize == lpText->_nManagedFontSize;
    if (lpszManaged && !bHeld) holdManagedFont(lpszManaged, lpText->_nManagedFontSize);
    // These two lines come after holdManagedFont, which resets the height to -1; the template's
    // own height must win.
    _lpFont = lpText->_lpFont;
    _fTextHeight = lpText->_fTextHeight;
    _nTextFlow = lpText->_nTextFlow;
    _fTextKerning = lpText->_fTextKerning;
    _nTextVertAlign = lpText->_nTextVertAlign;
    _fTextVertSpacing = lpText->_fTextVertSpacing;
    setTextColor(lpText->_fTextColor[0], lpText->_fTextColor[1], lpText->_fTextColor[2], lpText->_fTextColor[3]);
    setTextLightness(lpText->_fTextLightness);
    _fOutlineThickness = lpText->_fOutlineThickness;
    setTextOutlineColor(lpText->_fOutlineColor[0], lpText->_fOutlineColor[1], lpText->_fOutlineColor[2],
                        lpText->_fOutlineColor[3]);
    setTextOutlineLightness(lpText->_fOutlineLightness);
    if (lpText->_lpszText)
      setText(lpText->_lpszText);
    else
      updateTextLayout();
  }
  KUIElement::copyFromTemplate(lpTemplate);
}
