/*
 * Turns marked-up text into a flat array of runs and draws it in the element's box. setText wraps
 * and parses the markup, counts the runs it makes, reserves room, fills the runs and has
 * updateLayout measure them; blit then places the text by that height and draws outline passes
 * before the text pass. Runs point into the parsed document, so the two are always replaced
 * together. Fonts and run colours are fixed when the runs are built, so changing them shows at the
 * next setText, while offsets, draw limit and colour multiplier are read at each draw.
 */
#include "ui/KUIRichText.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "core/KAsciiText.h"
#include "core/KQEL.h"
#include "render/KWindow.h"
#include "text/KTextEncoding.h"
#include "text/KTextFace.h"
#include "text/KTextGlyphDrawer.h"
#include "text/KTextStrings.h"
#include "tinyxml.h"
#include "ui/KGame.h"
#include "ui/KUIMarkupNesting.h"
#include "ui/KUIText.h"
#include "ui/KUIWidgetSupport.h"

namespace {

// The XML reader and the run walks recurse once per level of nesting: markup
// nested deeper than this is refused before it is read.
const int32_t kMostNesting = 256;

// Accepts null because setText starts buildSpans at the root with no parent.
bool isElementNamed(TiXmlNode *lpNode, const char *lpszName) {
  return lpNode && lpNode->Type() == TiXmlNode::TINYXML_ELEMENT && kAsciiEqualNoCase(lpNode->Value(), lpszName);
}

// A missing attribute gives frame 0, and so does one that does not start with a number, since atol
// then returns 0.
int32_t frameOf(TiXmlElement *lpImage) {
  const char *lpszFrame = lpImage->Attribute("frame");
  return lpszFrame ? (int32_t)atol(lpszFrame) : 0;
}

// Sets the font's line spacing for the life of a scope (nothing without a font).
class LineSpacingScope {
public:
  // The font is not owned and may serve other elements too, so its previous spacing is remembered
  // here and put back by the destructor.
  LineSpacingScope(KTextFace *lpFont, float fSpacing) : _lpFont(lpFont), _fSaved(0) {
    if (!lpFont) return;
    _fSaved = lpFont->getLineSpacing();
    lpFont->setLineSpacing(fSpacing);
  }
  ~LineSpacingScope() {
    if (_lpFont) _lpFont->setLineSpacing(_fSaved);
  }

private:
  KTextFace *_lpFont;
  float _fSaved;
};

}  // namespace

KUIRichText::KUIRichText(KUIElement *lpParentElement)
    : KUIElement(lpParentElement),
      _nVersion(0),
      _nFlags(0),
      _lpFont(nullptr),
      _lpOutlineFont(nullptr),
      _fFontHeight(-1),
      _fLineHeight(-1),
      _nFlow(0),
      _fSpacing(0),
      _nVertAlign(0),
      _fVertSpacing(2),
      _fTextOffsetX(0),
      _fTextOffsetY(0),
      _nDrawLimit(-1),
      _nCharCount(0),
      _fOutlineThickness(0),
      _lpszText(nullptr),
      _nTextCapacity(0),
      _lpDocument(new TiXmlDocument()),
      _nSpans(0),
      _nOutlineSpans(0),
      _nOutlineStart(0),
      _nSpanCapacity(0),
      _lpSpans(nullptr),
      _nEngineFlow(0),
      _fLaidOutHeight(0),
      _lpszManagedFontName(nullptr),
      _nManagedFontSize(0) {
  addClass("KUIRichText");
  // Opaque white throughout: the multiplier changes nothing until set. The outline colour is
  // visible too, but with a thickness of 0 no outline copies are drawn.
  for (int32_t i = 0; i < 4; i++) _fColorMul[i] = _fTextColor[i] = _fOutlineColor[i] = 1;
  _fFactors[0] = _fFactors[1] = 1;
}

KUIRichText::~KUIRichText() {
  delete[] _lpSpans;
  free(_lpszText);
  delete _lpDocument;
  // The game may already be gone by now; the name is our own memory and is freed either way.
  if (_lpszManagedFontName) {
    if (KGame *lpGame = KGame::getGame()) lpGame->getFonts()->releaseFont(_lpszManagedFontName, _nManagedFontSize);
    free(_lpszManagedFontName);
  }
}

// Answering false makes buildSpans keep the font and heights already in force around the tag.
bool KUIRichText::resolveFont(const char *lpszFace, KTextFace **lpFont, float *lpHeight, float *lpLineHeight) {
  return false;
}

// Answering false means the picture makes no run. countSpans and buildSpans both ask, so an
// override should give the same answer each time for the same name and frame.
bool KUIRichText::resolveImage(const char *lpszName, int32_t nFrame, KGraphic **lpGraphic, float *lpSrcRect,
                               float *lpHeight, bool *lpFlipX, bool *lpFlipY) {
  return false;
}

// Neither rebuilds the runs nor lays them out: existing runs keep their old font until the next
// setText.
void KUIRichText::setTextFont(KTextFace *lpFont, float fHeight, float fLineHeight) {
  _lpFont = lpFont;
  _fFontHeight = fHeight;
  _fLineHeight = fLineHeight;
}

void KUIRichText::setTextOutlineFont(KTextFace *lpFont) { _lpOutlineFont = lpFont; }

// The runs stay as they are; only the layout depends on the flow, and updateLayout also refreshes
// the _nEngineFlow that drawing uses.
void KUIRichText::setTextFlow(int32_t nFlow) {
  _nFlow = nFlow;
  updateLayout();
}

void KUIRichText::setTextKerning(float fSpacing) {
  _fSpacing = fSpacing;
  updateLayout();
}

void KUIRichText::setTextVertSpacing(float fSpacing) {
  if (fSpacing == _fVertSpacing) return;
  _fVertSpacing = fSpacing;
  updateLayout();
}

// Needs no new layout, as blit only adds the offset to the drawing position.
void KUIRichText::setTextOffset(float fX, float fY) {
  _fTextOffsetX = fX;
  _fTextOffsetY = fY;
}

void KUIRichText::setColorMultiplier(float fR, float fG, float fB, float fA) { storeColor(_fColorMul, fR, fG, fB, fA); }
void KUIRichText::getColorMultiplier(float *lpColor) const { memcpy(lpColor, _fColorMul, sizeof(_fColorMul)); }
void KUIRichText::setTextColor(float fR, float fG, float fB, float fA) { storeColor(_fTextColor, fR, fG, fB, fA); }
// Runs take this colour at the next setText, but blit reads its alpha at once to decide whether to
// draw the shader or second-font outline.
void KUIRichText::setTextOutlineColor(float fR, float fG, float fB, float fA) {
  storeColor(_fOutlineColor, fR, fG, fB, fA);
}

// Only the counts go; the array is kept for reuse. updateLayout and blit both stop at _nSpans of
// 0, so nothing follows the stale text pointers left in it.
void KUIRichText::clearRuns() {
  _nSpans = 0;
  _nOutlineSpans = 0;
  _nCharCount = 0;
}

// Grows only, and does not keep the old runs, so clearRuns must come first. A count of 0 still
// allocates one run, which keeps the pointer non-null on success. After a failure the pointer is
// null and the capacity 0, so the next call tries again.
bool KUIRichText::reserveSpans(int32_t nCount) {
  if (nCount <= _nSpanCapacity && _lpSpans) return true;
  delete[] _lpSpans;
  _lpSpans = nullptr;
  _nSpanCapacity = 0;
  _lpSpans = new (std::nothrow) KTextFaceSpan[nCount > 0 ? nCount : 1];
  if (!_lpSpans) return false;
  _nSpanCapacity = nCount;
  for (int32_t i = 0; i < nCount; i++) initSpan(&_lpSpans[i]);
  return true;
}

void KUIRichText::setText(const char *lpszMarkup) {
  if (!lpszMarkup) lpszMarkup = "";
  size_t nLength = strlen(lpszMarkup);
  if (!_lpszText || nLength + 1 > (size_t)_nTextCapacity) {
    // The markup may be our own text: copy before the old buffer goes.
    char *lpszNew = (char *)malloc(nLength + 1);
    // Nothing has been changed yet, so the previous text and its runs stay in place.
    if (!lpszNew) return;
    memcpy(lpszNew, lpszMarkup, nLength + 1);
    free(_lpszText);
    _lpszText = lpszNew;
    _nTextCapacity = (int32_t)(nLength + 1);
  } else {
    // memmove, because the markup may be our own buffer or a tail of it, as in setText(getText()).
    memmove(_lpszText, lpszMarkup, nLength + 1);
  }

  // The runs point into the document: they go with it.
  clearRuns();
  delete _lpDocument;
  _lpDocument = new TiXmlDocument();
  // The reader needs a single element around everything: bare text such as "Hi <font>you</font>"
  // would otherwise end the document at its first letter.
  std::string parse = "<text>";
  parse += _lpszText;
  parse += "</text>";
  // Keeps spaces and line breaks as written. This is a static setting of TinyXML, shared by all
  // its users, and must be set before the nesting check, which follows it, as well as before the
  // parse.
  TiXmlBase::SetCondenseWhiteSpace(false);
  // The wrapping element is one level more.
  if (!kMarkupNestingWithin(parse.c_str(), kMostNesting + 1)) {
    // The runs are already cleared, so the element shows nothing and its laid-out height becomes
    // 0, while getText still returns the refused markup.
    KQEL::logMessage("UI: error parsing text in KUIRichText::setText(): %s", "nesting too deep");
    updateLayout();
    return;
  }
  _lpDocument->Parse(parse.c_str(), nullptr, TIXML_ENCODING_UTF8);
  if (_lpDocument->Error()) {
    KQEL::logMessage("UI: error parsing text in KUIRichText::setText(): %s", _lpDocument->ErrorDesc());
    _lpDocument->Clear();
    updateLayout();
    return;
  }

  TiXmlElement *lpRoot = _lpDocument->FirstChildElement();
  // Counting first allows one allocation of the right size, so runs never move while they are
  // being filled.
  int32_t nCount = lpRoot ? countSpans(lpRoot) : 0;
  bool bOutlineFont = (_nFlags & K_UIRICHTEXT_FLAG_USE_OUTLINE_FONT) != 0;
  // With an outline font the array holds two equal halves: for 3 runs it has room for 6, the text
  // at 0 to 2 and the outline from 3 on.
  if (!reserveSpans(bOutlineFont ? 2 * nCount : nCount)) {
    KQEL::logMessage("UI: error parsing text in KUIRichText::setText(): %s", "out of memory");
    updateLayout();
    return;
  }
  if (!_lpFont) KQEL::logMessage("UI: KUIRichText::setText() called without a font set");
  if (bOutlineFont && !_lpOutlineFont)
    KQEL::logMessage(
        "UI: KUIRichText::setText() called with K_UIRICHTEXT_FLAG_USE_OUTLINE_FONT set and without an outline font");

  if (lpRoot) {
    int32_t nIndex = 0, nChars = 0;
    // nCount is also the hard end for writing. The index that comes back, not nCount, becomes the
    // number of runs, in case a picture resolved while counting but not now.
    buildSpans(nullptr, lpRoot, _lpFont, _fFontHeight, _fLineHeight, _fTextColor, _fOutlineColor, _lpSpans, nCount,
               &nIndex, &nChars);
    _nSpans = nIndex;
    _nCharCount = nChars;
    if (bOutlineFont && _lpOutlineFont) {
      nIndex = 0;
      nChars = 0;
      // The same tree again with the outline font, and the outline colour as the main colour
      // outside any markup. The character count of this pass is dropped, so characters are not
      // counted twice.
      buildSpans(nullptr, lpRoot, _lpOutlineFont, _fFontHeight, _fLineHeight, _fOutlineColor, _fOutlineColor,
                 _lpSpans + nCount, nCount, &nIndex, &nChars);
      _nOutlineStart = nCount;
      _nOutlineSpans = nIndex;
    }
  }
  updateLayout();
}

// Must match the conditions under which buildSpans makes a run. "a<font>b</font>" gives 2: each
// text node counts, the font element itself does not. The recursion is bounded by the nesting
// check in setText.
int32_t KUIRichText::countSpans(TiXmlNode *lpNode) {
  int32_t nCount = 0;
  if (lpNode->Type() == TiXmlNode::TINYXML_TEXT) {
    nCount = 1;
  } else if (isElementNamed(lpNode, "img")) {
    TiXmlElement *lpImage = lpNode->ToElement();
    const char *lpszName = lpImage->Attribute("name");
    KGraphic *lpGraphic = nullptr;
    float rect[4] = {0, 0, 0, 0}, fHeight = -1;
    bool bFlipX = false, bFlipY = false;
    if (lpszName && resolveImage(lpszName, frameOf(lpImage), &lpGraphic, rect, &fHeight, &bFlipX, &bFlipY))
      nCount = 1;
  }
  for (TiXmlNode *lpChild = lpNode->FirstChild(); lpChild; lpChild = lpChild->NextSibling())
    nCount += countSpans(lpChild);
  return nCount;
}

void KUIRichText::buildSpans(TiXmlNode *lpParent, TiXmlNode *lpNode, KTextFace *lpFont, float fHeight,
                             float fLineHeight, const float *lpColor, const float *lpOutlineColor,
                             KTextFaceSpan *lpSpans, int32_t nRunEnd, int32_t *lpRunIndex, int32_t *lpCharCount) {
  // Local copies, so that a font tag affects its own subtree and not the siblings that follow.
  float color[4], outline[4];
  memcpy(color, lpColor, sizeof(color));
  memcpy(outline, lpOutlineColor, sizeof(outline));

  // A font tag is applied while visiting each of its children, not the tag itself. Settings
  // accumulate on the way down: text in a face tag inside a colour tag gets both.
  if (isElementNamed(lpParent, "font")) {
    TiXmlElement *lpFontTag = lpParent->ToElement();
    if (const char *lpszFace = lpFontTag->Attribute("face")) {
      KTextFace *lpResolved = nullptr;
      float fResolvedHeight = -1, fResolvedLineHeight = -1;
      // An unresolved face leaves font and heights alone, yet the colours of the same tag still
      // apply.
      if (resolveFont(lpszFace, &lpResolved, &fResolvedHeight, &fResolvedLineHeight) && lpResolved) {
        lpFont = lpResolved;
        fHeight = fResolvedHeight;
        fLineHeight = fResolvedLineHeight;
      }
    }
    if (const char *lpszColor = lpFontTag->Attribute("color")) parseColor(lpszColor, color);
    if (const char *lpszOutline = lpFontTag->Attribute("outline")) parseColor(lpszOutline, outline);
  }

  if (isElementNamed(lpNode, "img")) {
    TiXmlElement *lpImage = lpNode->ToElement();
    // Pictures do not inherit the text colour; without a colour of their own they are drawn in
    // plain white, that is, unchanged.
    float imageColor[4] = {1, 1, 1, 1};
    if (const char *lpszColor = lpImage->Attribute("color")) parseColor(lpszColor, imageColor);
    const char *lpszName = lpImage->Attribute("name");
    KGraphic *lpGraphic = nullptr;
    float rect[4] = {0, 0, 0, 0}, fImageHeight = -1;
    bool bFlipX = false, bFlipY = false;
    if (lpszName && resolveImage(lpszName, frameOf(lpImage), &lpGraphic, rect, &fImageHeight, &bFlipX, &bFlipY) &&
        *lpRunIndex < nRunEnd) {
      KTextFaceSpan *lpSpan = &lpSpans[(*lpRunIndex)++];
      initSpan(lpSpan);
      // One placeholder character, so that a picture counts as one in engineDrawLimit, matching
      // the character count kept here.
      lpSpan->lpszText = "*";
      lpSpan->nEncoding = K_ENCODING_UTF8;
      lpSpan->lpGraphic = lpGraphic;
      lpSpan->bFlipX = bFlipX;
      lpSpan->bFlipY = bFlipY;
      lpSpan->fSrcX1 = rect[0];
      lpSpan->fSrcY1 = rect[1];
      lpSpan->fSrcX2 = rect[2];
      lpSpan->fSrcY2 = rect[3];
      lpSpan->fHeight = rect[3] - rect[1];
      // A negative height means none was given: a source rectangle from y 8 to y 32 then gives a
      // line height of 24.
      lpSpan->fLineHeight = fImageHeight < 0 ? lpSpan->fHeight : fImageHeight;
      memcpy(lpSpan->fColor[0], imageColor, sizeof(imageColor));
      memset(lpSpan->fColor[1], 0, sizeof(lpSpan->fColor[1]));
      lpSpan->bColorSet[0] = lpSpan->bColorSet[1] = 1;
      (*lpCharCount)++;
    }
  } else if (lpNode->Type() == TiXmlNode::TINYXML_TEXT && *lpRunIndex < nRunEnd) {
    KTextFaceSpan *lpSpan = &lpSpans[(*lpRunIndex)++];
    initSpan(lpSpan);
    setSpanFace(lpSpan, fHeight, fLineHeight, lpFont);
    memcpy(lpSpan->fColor[0], color, sizeof(color));
    memcpy(lpSpan->fColor[1], outline, sizeof(outline));
    lpSpan->bColorSet[0] = lpSpan->bColorSet[1] = 1;
    const char *lpszText = lpNode->Value();
    // Points at the node's own string, not a copy: the document must outlive the run.
    lpSpan->lpszText = lpszText ? lpszText : "";
    lpSpan->nEncoding = K_ENCODING_UTF8;
    *lpCharCount += countChars(lpSpan->lpszText, K_ENCODING_UTF8);
  }

  // Children share the run index and character count through the pointers, so runs end up in
  // reading order.
  for (TiXmlNode *lpChild = lpNode->FirstChild(); lpChild; lpChild = lpChild->NextSibling())
    buildSpans(lpNode, lpChild, lpFont, fHeight, fLineHeight, color, outline, lpSpans, nRunEnd, lpRunIndex,
               lpCharCount);
}

void KUIRichText::updateLayout() {
  // Flows outside 1 to 4 become 0, left-aligned. Drawing uses this value, so a direct change to
  // _nFlow has no effect until this runs.
  _nEngineFlow = (_nFlow >= 1 && _nFlow <= 4) ? _nFlow : 0;
  _fLaidOutHeight = 0;
  if (!_lpFont || !_nSpans || !_lpSpans) return;
  // Only the text runs are measured; the outline runs are drawn at the same position without a
  // layout height of their own.
  _fLaidOutHeight = (float)measureSpans(_nSpans, _lpSpans, kPixelInt(_fWidth), _nEngineFlow, _fSpacing, 0,
                                        _nVersion >= 1 ? _fVertSpacing : 0);
}

void KUIRichText::setSize(float fWidth, float fHeight) {
  // Compared before the base call receives the new size; the layout comes after it because it
  // reads _fWidth.
  bool bChanged = fWidth != _fWidth || fHeight != _fHeight;
  KUIElement::setSize(fWidth, fHeight);
  if (bChanged) updateLayout();
}

// The layout engine counts the end of every run as one more position; the
// draw limit counts characters (a picture as one), so that a limit of the
// character count shows everything.
int32_t KUIRichText::engineDrawLimit(const KTextFaceSpan *lpSpans, int32_t nSpans) const {
  if (_nDrawLimit < 0) return -1;
  int32_t nLeft = _nDrawLimit, nIndex = 0;
  for (int32_t i = 0; i < nSpans; i++) {
    int32_t nChars = lpSpans[i].lpszText ? countChars(lpSpans[i].lpszText, lpSpans[i].nEncoding) : 0;
    // With runs of 3 and 2 characters and a limit of 4, the first run leaves 1 and moves the index
    // to 4, past its 3 characters and its end, so the result is 5.
    if (nLeft <= nChars) return nIndex + nLeft;
    nLeft -= nChars;
    nIndex += nChars + 1;
  }
  // The limit exceeds all the characters, so everything is drawn.
  return -1;
}

void KUIRichText::drawPass(KTextFaceSpan *lpSpans, int32_t nSpans, int32_t nPass, int32_t nOffsetX, int32_t nOffsetY,
                           float fBlend, KPixelShader *lpShader) {
  // The limit is worked out for the runs passed in, so text and outline are cut off at the same
  // character. The blend scales alpha alone.
  drawSpans(nSpans, lpSpans, kPixelInt(_fWidth), kPixelInt(_fHeight), _nEngineFlow, nOffsetX, nOffsetY, _fSpacing, nPass,
            0, _fVertSpacing, engineDrawLimit(lpSpans, nSpans), _fColorMul[0], _fColorMul[1], _fColorMul[2], _fColorMul[3] * fBlend,
            lpShader);
}

void KUIRichText::blit(float fBlend, KMatrix *lpMatrix) {
  if (!_lpFont || !_nSpans || !_lpSpans) return;

  // Whole pixels, summed as floats and made an int once: a damaged document
  // may hold any number.
  float fOffsetY = 0;
  // With a box of 100 and text of 41, centred text starts at 29 and bottom-aligned text at 59.
  // Text taller than the box gets a negative offset and sticks out at the top.
  if (_nVertAlign == 2)
    fOffsetY = floorf((_fHeight - _fLaidOutHeight) * 0.5f);
  else if (_nVertAlign != 0)
    fOffsetY = floorf(_fHeight - _fLaidOutHeight);
  if (_nFlags & K_UIRICHTEXT_FLAG_TOP_LEADING) {
    float fLine = _fLineHeight >= 0 ? _fLineHeight : _lpFont->getLineHeight();
    float fFont = _fFontHeight >= 0 ? _fFontHeight : (float)_lpFont->getHeight();
    fOffsetY += truncf(fLine - fFont);
  }
  int32_t nOffsetY = kPixelInt(fOffsetY + truncf(_fTextOffsetY));

  LineSpacingScope spacing(_lpFont, _fVertSpacing);
  // Null when both are the same font, so its spacing is saved and restored once. Both scopes last
  // until the end of blit and cover every pass.
  LineSpacingScope outlineSpacing(_lpOutlineFont != _lpFont ? _lpOutlineFont : nullptr, _fVertSpacing);

  // The outline is drawn as copies around the text, at most so thick.
  float fOutline = std::min(_fOutlineThickness, K_UITEXT_MAXOUTLINE);
  float fShift = 0;
  // Makes room for the outline at the aligned edge: left-aligned text with thickness 2 starts 2
  // pixels in, so its leftmost copy begins at the edge. Right-aligned text moves the other way;
  // other flows stay put.
  if (_nEngineFlow == 0) fShift = truncf(fOutline);
  if (_nEngineFlow == 1) fShift = -truncf(fOutline);
  int32_t nOffsetX = kPixelInt(fShift + truncf(_fTextOffsetX));

  KPixelShader *lpMainShader = nullptr;
  bool bOutlineVisible = _fOutlineColor[3] > 0 && fBlend > 0;
  if (_nFlags & K_UIRICHTEXT_FLAG_USE_OUTLINE_SHADER) {
    KTextFace::createTextShaders();
    if (bOutlineVisible) drawPass(_lpSpans, _nSpans, 1, nOffsetX, nOffsetY, fBlend, KTextFace::getOutlineShader());
    lpMainShader = KTextFace::getTextShader();
  } else if (!(_nFlags & K_UIRICHTEXT_FLAG_USE_OUTLINE_FONT) && fOutline > 0) {
    float t = fOutline;
    // A thickness of 1 draws the 8 neighbouring positions, 2 draws 24. The cost grows with the
    // square of the thickness, which is why it is capped above. The centre is left to the text
    // pass.
    for (float dy = -t; dy <= t; dy += 1) {
      for (float dx = -t; dx <= t; dx += 1) {
        if (dx == 0 && dy == 0) continue;
        drawPass(_lpSpans, _nSpans, 1, nOffsetX + (int32_t)dx, nOffsetY + (int32_t)dy, fBlend,
                 nullptr);
      }
    }
  }
  // _nOutlineSpans is 0 if the outline font or its flag was missing at the last setText, so
  // setting them afterwards needs a new setText.
  if ((_nFlags & K_UIRICHTEXT_FLAG_USE_OUTLINE_FONT) && _lpOutlineFont && _nOutlineSpans && bOutlineVisible)
    drawPass(_lpSpans + _nOutlineStart, _nOutlineSpans, 1, nOffsetX, nOffsetY, fBlend, nullptr);

  // Last, so that the text lies over its outline.
  drawPass(_lpSpans, _nSpans, 0, nOffsetX, nOffsetY, fBlend, lpMainShader);
  // The text shader would otherwise stay set for whatever is drawn next.
  if (lpMainShader && getKWindow()) getKWindow()->setPixelShader(nullptr);
}

void KUIRichText::copyFromTemplate(KUIElement *lpTemplate) {
  // The class check is what makes the static_cast below valid. Any other template gets only the
  // base class's copying.
  if (lpTemplate && lpTemplate != this && lpTemplate->isOfClass("KUIRichText")) {
    KUIRichText *lpRich = static_cast<KUIRichText *>(lpTemplate);
    // Fields are set directly rather than through the setters, which would lay out the old runs
    // again at each step.
    _nVersion = lpRich->_nVersion;
    _lpFont = lpRich->_lpFont;
    _lpOutlineFont = lpRich->_lpOutlineFont;
    _fFontHeight = lpRich->_fFontHeight;
    _fLineHeight = lpRich->_fLineHeight;
    _nFlow = lpRich->_nFlow;
    _fSpacing = lpRich->_fSpacing;
    _nVertAlign = lpRich->_nVertAlign;
    _fVertSpacing = lpRich->_fVertSpacing;
    setTextOffset(lpRich->_fTextOffsetX, lpRich->_fTextOffsetY);
    memcpy(_fTextColor, lpRich->_fTextColor, sizeof(_fTextColor));
    _fFactors[0] = clampUnitValue(lpRich->_fFactors[0]);
    _fFactors[1] = clampUnitValue(lpRich->_fFactors[1]);
    _fOutlineThickness = lpRich->_fOutlineThickness;
    memcpy(_fOutlineColor, lpRich->_fOutlineColor, sizeof(_fOutlineColor));
    _nDrawLimit = lpRich->_nDrawLimit;
    // After the fonts, colours and spacing, since the runs and the layout are made from them here.
    // The flags used are this element's own. A template that never had text passes null, which
    // setText takes as empty.
    setText(lpRich->_lpszText);
  }
  KUIElement::copyFromTemplate(lpTemplate);
}
