// The multi-line layout engine: source lines gathered from the runs into a
// line buffer of code points, broken into lines that fit the box, then
// measured, drawn, hit or searched by mode. Every call has its own buffer,
// so a cursor callback may lay out text of its own.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "core/KQEL.h"
#include "render/KGraphic.h"
#include "render/KWindow.h"
#include "text/KTextEncoding.h"
#include "text/KTextFaceSpan.h"
#include "text/KTextGlyphDrawer.h"

void initSpan(KTextFaceSpan *lpSpan) {
  memset(lpSpan, 0, sizeof(*lpSpan));
  for (float &fChannel : lpSpan->fSavedColor) fChannel = 1;
}

void setSpanFace(KTextFaceSpan *lpSpan, float fHeight, float fLineHeight, KTextFace *lpFace) {
  lpSpan->lpFace = lpFace;
  lpSpan->lpGraphic = nullptr;
  if (!lpFace) {
    lpSpan->fHeight = lpSpan->fLineHeight = 0;
    lpSpan->nEncoding = 0;
    return;
  }
  lpSpan->fHeight = fHeight < 0 ? (float)lpFace->getHeight() : fHeight;
  lpSpan->fLineHeight = fLineHeight < 0 ? lpFace->getLineHeight() : fLineHeight;
  lpSpan->nEncoding = lpFace->getEncoding();
}

namespace {

float clamp01(float f) { return f < 0 ? 0 : f > 1 ? 1 : f; }
bool isBlank(int32_t c) { return c == 0x20 || c == 0x09; }
// Characters after which a line may break anywhere: the wide scripts, but not
// general punctuation, letter-like symbols, arrows or the byte-order mark.
bool startsBreakAnywhere(int32_t c) { return c >= 0x1000 && c <= 0xFFFF && !(c >= 0x2000 && c <= 0x21FF) && c != 0xFEFF; }
int32_t roundedPixel(float f) {
  int32_t n = kPixelInt(f);
  return (f - (float)n >= 0.5f) ? n + 1 : n;
}

// The state of one call: the runs, the current source line and where the
// gathering stands.
class Layout {
public:
  Layout(int32_t nSpans, KTextFaceSpan *lpSpans) : _nSpans(nSpans), _lpSpans(lpSpans), _nRun(0), _nRunPos(0),
                                                   _nDecoded(0), _nLength(0), _bTextEnd(nSpans <= 0) {}

  bool gatherLine();
  float measureRange(int32_t nFrom, int32_t nTo, float fSpacing);
  // The run part [from, to) of the line as a terminated code-point string in lpScratch.
  const char *slice(int32_t nFrom, int32_t nTo);
  bool isText(const KTextFaceSpan &span) const { return span.lpFace != nullptr; }

  int32_t _nSpans;
  KTextFaceSpan *_lpSpans;
  int32_t _nRun;       // run being gathered
  int32_t _nRunPos;    // its position in code units
  int32_t _nDecoded;   // code points decoded so far, line feeds and run ends included
  int32_t _nLength;    // code points in the line buffer
  bool _bTextEnd;      // the last run is exhausted
  int32_t _nLineRun;   // run where the current source line began
  int32_t _nLineEndIndex;  // decoded index just past the source line's last character
  int32_t _chars[K_TEXTLAYOUT_MAXLINE + 1];
  int32_t _runs[K_TEXTLAYOUT_MAXLINE + 1];
  int32_t _index[K_TEXTLAYOUT_MAXLINE + 1];  // decoded index of each buffered code point
  int32_t _scratch[K_TEXTLAYOUT_MAXLINE + 1];
};

bool Layout::gatherLine() {
  _nLength = 0;
  _nLineRun = _nRun < _nSpans ? _nRun : _nSpans - 1;
  for (int32_t i = 0; i < _nSpans; i++) _lpSpans[i].nFirst = _lpSpans[i].nEnd = 0;
  while (!_bTextEnd) {
    KTextFaceSpan &span = _lpSpans[_nRun];
    int32_t nChar = span.lpszText ? decodeChar(span.nEncoding, span.lpszText, &_nRunPos, true) : 0;
    if (!nChar) {
      _nDecoded++;
      _nRun++;
      _nRunPos = 0;
      if (_nRun >= _nSpans) _bTextEnd = true;
      continue;
    }
    if (nChar == 0x0A) {
      _nLineEndIndex = _nDecoded;
      _nDecoded++;
      return true;
    }
    bool bKept = nChar >= 0x20 && nChar != 0xFEFF && (span.lpFace || span.lpGraphic);
    if (bKept && _nLength < K_TEXTLAYOUT_MAXLINE) {
      if (_lpSpans[_nRun].nEnd == 0) _lpSpans[_nRun].nFirst = _nLength;
      _chars[_nLength] = nChar;
      _runs[_nLength] = _nRun;
      _index[_nLength] = _nDecoded;
      _nLength++;
      _lpSpans[_nRun].nEnd = _nLength;
    }
    _nDecoded++;
  }
  // The end of the text ends the source line: the index past it is that of the last run end.
  _nLineEndIndex = _nDecoded - 1;
  _chars[_nLength] = 0;
  return false;
}

const char *Layout::slice(int32_t nFrom, int32_t nTo) {
  int32_t n = nTo - nFrom;
  memcpy(_scratch, _chars + nFrom, (size_t)n * sizeof(int32_t));
  _scratch[n] = 0;
  return (const char *)_scratch;
}

float Layout::measureRange(int32_t nFrom, int32_t nTo, float fSpacing) {
  float fWidth = 0;
  int32_t nPrev = -1;
  for (int32_t i = nFrom; i < nTo;) {
    int32_t nRun = _runs[i], j = i;
    while (j < nTo && _runs[j] == nRun) j++;
    KTextFaceSpan &span = _lpSpans[nRun];
    if (span.lpFace)
      fWidth += span.lpFace->getStringWidth(slice(i, j), fSpacing, 1, K_ENCODING_UTF32, &nPrev, j == nTo);
    else if (span.lpGraphic)
      fWidth += (span.fSrcX2 - span.fSrcX1) * (float)(j - i);
    i = j;
  }
  return fWidth;
}

// One line of the buffer as laid out: its characters [nFrom, nTo), where the
// next line starts, its box and where it is placed.
struct Line {
  int32_t nFrom, nTo, nNext;
  bool bLastOfSource;   // no line of the same source line follows
  float fHeight;        // the tallest run's height
  float fLineHeight;    // and its line height
  float fWidth;         // measured with the spacing used
  float fSpacing;       // the character spacing plus the justified extra
  float fX;             // left edge, snapped to a pixel
  int32_t nFirstIndex;  // the decoded indices the line answers for
  int32_t nEndIndex;
};

// Where drawing or measuring stands along a line.
struct Pen {
  float fX;
  int32_t nPrev;  // previous character, for kerning across runs
};

// One call of the engine: breaks each source line into lines, then hands each
// line to its mode.
class LayoutCall {
public:
  LayoutCall(Layout &layout, const KTextLayoutParams &params);
  float run();

private:
  void saveColors();
  void restoreColors();
  void fitLine(Line &line, bool &bAnywhere);
  void measureLineBox(Line &line);
  void justifyLine(Line &line, bool bAnywhere);
  void placeLine(Line &line);
  // Hands the line to the mode; true once the call has its answer.
  bool visitLine(const Line &line);
  void widthLine(const Line &line);
  void drawLine(const Line &line);
  void setPartColor(const KTextFaceSpan &span);
  void drawFacePart(const Line &line, const KTextFaceSpan &span, int32_t nFrom, int32_t nTo, int32_t nShift,
                    Pen &pen);
  void drawPicturePart(const KTextFaceSpan &span, int32_t nFrom, int32_t nTo, int32_t nShift, Pen &pen);
  void charRectLine(const Line &line);
  bool hitLine(const Line &line);
  float heightOvershoot();
  // The first run part [k, end of its run within the line).
  int32_t partEnd(int32_t k, int32_t nTo) const;

  Layout &_layout;
  const KTextLayoutParams &_params;
  KTextFaceSpan *_lpSpans;
  int32_t _nSpans;
  int32_t _nPass;
  float _multipliers[4];
  KWindow *_lpWindow;  // set when a shader is given
  bool _bShaderSet;
  float _fBoxWidth;
  float _fTop;
  float _fWidest;
  int32_t _nLines;
  // The last line laid out, for the height's overshoot of mode 0.
  int32_t _nLastFrom, _nLastTo;
};

LayoutCall::LayoutCall(Layout &layout, const KTextLayoutParams &params)
    : _layout(layout), _params(params), _lpSpans(layout._lpSpans), _nSpans(layout._nSpans),
      _nPass(params.nPass < 0 ? 0 : params.nPass > 1 ? 1 : params.nPass),
      _lpWindow(params.lpShader ? KWindow::getCurrentWindow() : nullptr), _bShaderSet(false),
      _fBoxWidth(params.fX2 - params.fX1), _fTop(params.fY1), _fWidest(0), _nLines(0), _nLastFrom(0), _nLastTo(0) {
  for (int q = 0; q < 4; q++) _multipliers[q] = clamp01(params.fColor[q]);
}

int32_t LayoutCall::partEnd(int32_t k, int32_t nTo) const {
  int32_t j = k;
  while (j < nTo && _layout._runs[j] == _layout._runs[k]) j++;
  return j;
}

float LayoutCall::run() {
  saveColors();
  bool bDone = false;
  while (!bDone) {
    bool bMore = _layout.gatherLine();
    const int32_t n = _layout._nLength;
    bool bAnywhere = _params.nFlow == K_TEXTFLOW_WRAP || _params.nFlow == K_TEXTFLOW_WRAP_SPACES;
    int32_t s = 0;
    do {
      Line line;
      line.nFrom = s;
      fitLine(line, bAnywhere);
      measureLineBox(line);
      justifyLine(line, bAnywhere);
      placeLine(line);
      bDone = visitLine(line);
      // The justified word spacing holds for this line only.
      for (int32_t r = 0; r < _nSpans; r++)
        if (_lpSpans[r].lpFace) _lpSpans[r].lpFace->setWordSpacing(0);
      _fTop += line.fHeight + _params.fLineSpacing;
      _nLines++;
      s = line.nNext;
    } while (s < n && !bDone);
    if (!bMore) break;
  }
  if (_params.nMode == K_TEXTLAYOUT_HEIGHT && _nLastTo > _nLastFrom) _fTop += heightOvershoot();
  if (_bShaderSet && _lpWindow) _lpWindow->setPixelShader(nullptr);
  restoreColors();
  if (_params.lpLineCount) *_params.lpLineCount = _nLines;
  if (_params.nMode == K_TEXTLAYOUT_WIDTH) return _fWidest;
  return _fTop - _params.fLineSpacing;
}

void LayoutCall::saveColors() {
  for (int32_t r = 0; r < _nSpans; r++) {
    KTextFaceSpan &span = _lpSpans[r];
    if (span.lpFace)
      span.lpFace->getColor(span.fSavedColor);
    else if (span.lpGraphic)
      span.lpGraphic->getBlitColor(span.fSavedColor);
    else
      for (float &fChannel : span.fSavedColor) fChannel = 1;
  }
}

void LayoutCall::restoreColors() {
  for (int32_t r = 0; r < _nSpans; r++) {
    KTextFaceSpan &span = _lpSpans[r];
    const float *c = span.fSavedColor;
    if (span.lpFace) {
      span.lpFace->setWordSpacing(0);
      span.lpFace->setColor(c[0], c[1], c[2], c[3]);
    } else if (span.lpGraphic) {
      span.lpGraphic->setBlitColor(c[0], c[1], c[2], c[3]);
    }
  }
}

// The longest run of characters from the line's start whose width stays
// within the box. The fitting test starts from the start width and leaves out
// the first character's offset, which the measured range includes.
void LayoutCall::fitLine(Line &line, bool &bAnywhere) {
  const int32_t n = _layout._nLength, s = line.nFrom;
  const int32_t *chars = _layout._chars;
  int32_t nCandidate = -1, i = s;
  float fBase = _params.fStartWidth;
  if (s < n) {
    KTextFaceSpan &first = _lpSpans[_layout._runs[s]];
    if (first.lpFace) fBase -= first.lpFace->getCharXOffset(chars[s]);
  }
  float fRunning = fBase;
  while (i < n && fRunning <= _fBoxWidth) {
    int32_t c = chars[i];
    if (isBlank(c) || bAnywhere) nCandidate = i;
    if (startsBreakAnywhere(c)) bAnywhere = true;
    fRunning = fBase + _layout.measureRange(s, i + 1, _params.fSpacing);
    i++;
  }
  int32_t e;
  if (fRunning <= _fBoxWidth)
    e = n;
  else if (nCandidate >= 0)
    e = nCandidate;
  else {
    // A word wider than the box stays whole and overflows; the line ends at the next blank.
    e = i;
    while (e < n && !isBlank(chars[e])) e++;
  }
  int32_t nNext = e;
  if (_params.nFlow != K_TEXTFLOW_WRAP_SPACES) {
    while (e > s && isBlank(chars[e - 1])) e--;
    while (nNext < n && isBlank(chars[nNext])) nNext++;
  }
  if (nNext == s && s < n) nNext = s + 1;
  line.nTo = e;
  line.nNext = nNext;
  line.bLastOfSource = nNext >= n;
}

// Line box: the tallest run and its line height.
void LayoutCall::measureLineBox(Line &line) {
  int32_t nBoxRun = line.nFrom < line.nTo ? _layout._runs[line.nFrom] : _layout._nLineRun;
  line.fHeight = _lpSpans[nBoxRun].fHeight;
  line.fLineHeight = _lpSpans[nBoxRun].fLineHeight;
  for (int32_t k = line.nFrom; k < line.nTo; k++) {
    const KTextFaceSpan &span = _lpSpans[_layout._runs[k]];
    if (span.fHeight > line.fHeight) {
      line.fHeight = span.fHeight;
      line.fLineHeight = span.fLineHeight;
    }
  }
}

// Justification of every line but the last of a source line: extra character
// spacing where breaks may fall anywhere, extra word spacing otherwise.
void LayoutCall::justifyLine(Line &line, bool bAnywhere) {
  const int32_t s = line.nFrom, e = line.nTo, nFlow = _params.nFlow;
  float fExtra = 0;
  line.fWidth = _layout.measureRange(s, e, _params.fSpacing);
  if ((nFlow == K_TEXTFLOW_JUSTIFIED || nFlow == K_TEXTFLOW_WRAP || nFlow == K_TEXTFLOW_WRAP_SPACES) &&
      e <= _layout._nLength - 2) {
    if (bAnywhere) {
      if (e - s >= 2) fExtra = (_fBoxWidth - line.fWidth) / (float)(e - s - 1);
    } else {
      int32_t nBlanks = 0;
      for (int32_t k = s; k < e; k++) nBlanks += _layout._chars[k] == 0x20;
      if (nBlanks > 0)
        for (int32_t r = 0; r < _nSpans; r++)
          if (_lpSpans[r].lpFace) _lpSpans[r].lpFace->setWordSpacing((_fBoxWidth - line.fWidth) / (float)nBlanks);
    }
    if (fExtra != 0) line.fWidth = _layout.measureRange(s, e, _params.fSpacing + fExtra);
  }
  line.fSpacing = _params.fSpacing + fExtra;
}

// The line's x by flow, and the decoded indices it answers for: up to the next
// line's start, or past the last character on the last line of a source line.
void LayoutCall::placeLine(Line &line) {
  const int32_t nFlow = _params.nFlow;
  float fX = nFlow == K_TEXTFLOW_RIGHT    ? _params.fX2 - line.fWidth
             : nFlow == K_TEXTFLOW_CENTER ? (_fBoxWidth - line.fWidth) * 0.5f + _params.fX1
                                          : _params.fX1;
  line.fX = (float)roundedPixel(fX);
  if ((nFlow == K_TEXTFLOW_RIGHT || nFlow == K_TEXTFLOW_CENTER) && line.fWidth > _fWidest) _fWidest = line.fWidth;
  line.nFirstIndex = line.nFrom < _layout._nLength ? _layout._index[line.nFrom] : _layout._nLineEndIndex;
  line.nEndIndex = line.bLastOfSource ? _layout._nLineEndIndex : _layout._index[line.nNext] - 1;
}

bool LayoutCall::visitLine(const Line &line) {
  switch (_params.nMode) {
    case K_TEXTLAYOUT_HEIGHT:
      _nLastFrom = line.nFrom;
      _nLastTo = line.nTo;
      return false;
    case K_TEXTLAYOUT_WIDTH:
      widthLine(line);
      return false;
    case K_TEXTLAYOUT_DRAW:
    case K_TEXTLAYOUT_DRAW_CLIPPED:
      drawLine(line);
      return false;
    case K_TEXTLAYOUT_CHAR_RECT:
      charRectLine(line);
      return false;
    case K_TEXTLAYOUT_HIT:
      return hitLine(line);
    default:
      return false;
  }
}

void LayoutCall::widthLine(const Line &line) {
  if (line.fWidth > _fWidest) _fWidest = line.fWidth;
  if (_params.nFlow != K_TEXTFLOW_RIGHT && _params.nFlow != K_TEXTFLOW_CENTER && _params.lpWidths &&
      _nLines < _params.nArraySize)
    _params.lpWidths[_nLines] = line.fWidth;
}

// Each run's part of the line in turn, cut at the draw limit; a clipped line
// outside the box draws nothing.
void LayoutCall::drawLine(const Line &line) {
  const bool bClipped = _params.nMode == K_TEXTLAYOUT_DRAW_CLIPPED;
  const int32_t nLineTop = kPixelInt(_fTop);
  if (bClipped && !((float)(nLineTop + _params.nOffsetY) < _params.fY2 &&
                    (float)(nLineTop + _params.nOffsetY) + line.fHeight >= _params.fY1))
    return;
  Pen pen = {line.fX, (!bClipped && _params.lpInOut) ? *_params.lpInOut : -1};
  const int32_t nDrawLimit = _params.nDrawLimit;
  for (int32_t k = line.nFrom; k < line.nTo;) {
    int32_t j = partEnd(k, line.nTo), nPartEnd = j;
    if (nDrawLimit != -1) {
      if (_layout._index[k] >= nDrawLimit) break;
      while (nPartEnd > k && _layout._index[nPartEnd - 1] >= nDrawLimit) nPartEnd--;
    }
    const KTextFaceSpan &span = _lpSpans[_layout._runs[k]];
    const int32_t nShift = kPixelInt(line.fLineHeight - span.fLineHeight);
    setPartColor(span);
    if (_lpWindow) {
      _lpWindow->setPixelShader(span.lpFace ? _params.lpShader : nullptr);
      _bShaderSet = true;
    }
    if (span.lpFace)
      drawFacePart(line, span, k, nPartEnd, nShift, pen);
    else if (span.lpGraphic)
      drawPicturePart(span, k, nPartEnd, nShift, pen);
    if (nPartEnd < j) break;
    k = j;
  }
  if (!bClipped && _params.lpInOut) *_params.lpInOut = pen.nPrev;
}

// The run's colour of this pass, times the multipliers, when the run sets one.
void LayoutCall::setPartColor(const KTextFaceSpan &span) {
  if (!span.bColorSet[_nPass]) return;
  float c[4];
  for (int q = 0; q < 4; q++) c[q] = span.fColor[_nPass][q] * _multipliers[q];
  if (span.lpFace)
    span.lpFace->setColor(c[0], c[1], c[2], c[3]);
  else if (span.lpGraphic)
    span.lpGraphic->setBlitColor(c[0], c[1], c[2], c[3]);
}

void LayoutCall::drawFacePart(const Line &line, const KTextFaceSpan &span, int32_t nFrom, int32_t nTo,
                              int32_t nShift, Pen &pen) {
  const char *lpszPart = _layout.slice(nFrom, nTo);
  if (_params.nMode == K_TEXTLAYOUT_DRAW) {
    int32_t nEndX = 0;
    span.lpFace->drawString(lpszPart, kPixelInt(pen.fX), kPixelInt(_fTop) + nShift, line.fSpacing, K_ENCODING_UTF32,
                            &pen.nPrev, &nEndX);
    pen.fX = (float)nEndX;
    return;
  }
  // The cursor, relative to the part, when it falls in it or just past the
  // last character of a source line.
  const int32_t *lpInOut = _params.lpInOut;
  int32_t nCursor = -1;
  if (lpInOut && *lpInOut >= line.nFirstIndex && *lpInOut <= line.nEndIndex) {
    for (int32_t q = nFrom; q < nTo; q++)
      if (_layout._index[q] == *lpInOut) nCursor = q - nFrom;
    if (nCursor < 0 && nTo == line.nTo && *lpInOut == line.nEndIndex && line.bLastOfSource) nCursor = nTo - nFrom;
  }
  const KTextLayoutParams &p = _params;
  float fBase = line.fX + (float)p.nOffsetX - p.fX1;
  int32_t nEnd = 0;
  span.lpFace->drawStringClipped(lpszPart, kPixelInt(p.fX1), kPixelInt(p.fY1), kPixelInt(p.fX2), kPixelInt(p.fY2),
                                 kPixelInt(fBase + (pen.fX - line.fX)),
                                 kPixelInt((float)nShift + _fTop + (float)p.nOffsetY - p.fY1), line.fSpacing, nCursor,
                                 p.lpCallback, p.lpUserData, K_ENCODING_UTF32, &pen.nPrev, &nEnd);
  pen.fX = line.fX + (float)nEnd - fBase;
}

// One copy of the picture per character of the part, cut to the box when clipped.
void LayoutCall::drawPicturePart(const KTextFaceSpan &span, int32_t nFrom, int32_t nTo, int32_t nShift, Pen &pen) {
  const KTextLayoutParams &p = _params;
  const float fSW = span.fSrcX2 - span.fSrcX1;
  for (int32_t q = nFrom; q < nTo; q++) {
    float fSX1 = span.fSrcX1, fSY1 = span.fSrcY1, fSX2 = span.fSrcX2, fSY2 = span.fSrcY2;
    float fDX = pen.fX, fDY = (float)(kPixelInt(_fTop) + nShift);
    bool bDraw = true;
    if (p.nMode == K_TEXTLAYOUT_DRAW_CLIPPED) {
      fDX += (float)p.nOffsetX;
      fDY += (float)p.nOffsetY;
      bDraw = kClipToBox(&fSX1, &fSY1, &fSX2, &fSY2, &fDX, &fDY, p.fX1, p.fY1, p.fX2, p.fY2);
    }
    if (bDraw)
      span.lpGraphic->blitRectTransformedBlended(fSX1, fSY1, fSX2, fSY2, (short)fDX, (short)fDY, 0, 1, 1,
                                                 span.bFlipX != 0, span.bFlipY != 0, 0, 0);
    pen.fX += fSW;
  }
}

// The box of the character at the cursor, on the line that holds it (the
// position just past the last character belongs to the line's end).
void LayoutCall::charRectLine(const Line &line) {
  const KTextLayoutParams &p = _params;
  int32_t nCursor = p.lpInOut ? *p.lpInOut : -1;
  if ((p.lpFound && *p.lpFound) || nCursor < line.nFirstIndex || nCursor > line.nEndIndex) return;
  float fPen = line.fX - p.fX1 + (float)p.nOffsetX, fLeft = fPen, fRight = fPen;
  bool bHit = false;
  int32_t nPrev = -1;
  for (int32_t k = line.nFrom; k < line.nTo && !bHit;) {
    int32_t j = partEnd(k, line.nTo);
    const KTextFaceSpan &span = _lpSpans[_layout._runs[k]];
    int32_t nAt = -1;
    for (int32_t q = k; q < j; q++)
      if (_layout._index[q] == nCursor) nAt = q - k;
    if (nAt < 0 && j == line.nTo) nAt = j - k;  // past the line's last character
    const char *lpszPart = _layout.slice(k, j);
    if (nAt >= 0) {
      bHit = true;
      if (span.lpFace) {
        span.lpFace->getCharExtentF(lpszPart, fPen, 0, 0, line.fSpacing, nAt, &fLeft, &fRight, K_ENCODING_UTF32,
                                    true);
      } else {
        fLeft = fPen + (span.fSrcX2 - span.fSrcX1) * (float)nAt;
        fRight = fLeft + (nAt < j - k ? span.fSrcX2 - span.fSrcX1 : 0);
      }
    } else if (span.lpFace) {
      fPen += span.lpFace->getStringWidth(lpszPart, line.fSpacing, 1, K_ENCODING_UTF32, &nPrev, false);
    } else {
      fPen += (span.fSrcX2 - span.fSrcX1) * (float)(j - k);
    }
    k = j;
  }
  if (!bHit && line.nFrom != line.nTo) return;
  float fRowTop = floorf(_fTop + (float)p.nOffsetY - p.fY1);
  p.lpOut[0] = floorf(fLeft);
  p.lpOut[1] = fRowTop;
  p.lpOut[2] = floorf(fRight);
  p.lpOut[3] = fRowTop + line.fHeight;
  if (p.lpFound) *p.lpFound = true;
}

// The character under the hit point, when the point falls in the line's band.
bool LayoutCall::hitLine(const Line &line) {
  const KTextLayoutParams &p = _params;
  float fBandTop = _fTop - p.fY1 + (float)p.nOffsetY;
  float fHitX = p.lpOut ? p.lpOut[0] : 0, fHitY = p.lpOut ? p.lpOut[1] : 0;
  if (fHitY < fBandTop || fHitY >= fBandTop + line.fHeight + p.fLineSpacing) return false;
  int32_t nHit = -1;
  float fPen = line.fX - p.fX1 + (float)p.nOffsetX;
  int32_t nPrev = -1;
  for (int32_t k = line.nFrom; k < line.nTo && nHit < 0;) {
    int32_t j = partEnd(k, line.nTo);
    const KTextFaceSpan &span = _lpSpans[_layout._runs[k]];
    const char *lpszPart = _layout.slice(k, j);
    if (span.lpFace) {
      int32_t nAt = span.lpFace->getCharIndexAtF(lpszPart, fPen, 0, 0, line.fSpacing, fHitX, false, K_ENCODING_UTF32);
      if (nAt >= 0 && nAt < j - k)
        nHit = _layout._index[k + nAt];
      else if (nAt == j - k && j == line.nTo)
        nHit = line.nEndIndex;  // the cell just past the line's last character
      fPen += span.lpFace->getStringWidth(lpszPart, line.fSpacing, 1, K_ENCODING_UTF32, &nPrev, false);
    } else {
      float fImageW = span.fSrcX2 - span.fSrcX1;
      if (fImageW > 0 && fHitX >= fPen && fHitX < fPen + fImageW * (float)(j - k))
        nHit = _layout._index[k + std::min(j - k - 1, kPixelInt((fHitX - fPen) / fImageW))];
      fPen += fImageW * (float)(j - k);
    }
    k = j;
  }
  if (p.lpInOut) *p.lpInOut = nHit;
  if (p.lpFound) *p.lpFound = nHit >= 0;
  return true;
}

// How far the last line's glyphs reach below their runs' heights.
float LayoutCall::heightOvershoot() {
  float fOver = 0;
  for (int32_t k = _nLastFrom; k < _nLastTo;) {
    int32_t j = partEnd(k, _nLastTo);
    KTextFaceSpan &span = _lpSpans[_layout._runs[k]];
    if (span.lpFace) {
      float fExcess = span.lpFace->getStringHeight(_layout.slice(k, j), K_ENCODING_UTF32) - span.fHeight;
      if (fExcess > fOver) fOver = fExcess;
    }
    k = j;
  }
  return fOver;
}

}  // namespace

float layoutSpans(int32_t nSpans, KTextFaceSpan *lpSpans, const KTextLayoutParams &params) {
  if (params.lpFound) *params.lpFound = false;
  if (params.lpLineCount) *params.lpLineCount = 0;
  if (nSpans <= 0 || !lpSpans) return params.fY1;
  Layout *lpLayout = new (std::nothrow) Layout(nSpans, lpSpans);
  if (!lpLayout) return params.fY1;
  float fResult = LayoutCall(*lpLayout, params).run();
  delete lpLayout;
  return fResult;
}

float layoutString(KTextFace *lpFace, int32_t nEncoding, float fX1, const char *lpszText, float fY, float fX2,
                   float fY2, int32_t nFlow, int32_t nOffsetX, int32_t nOffsetY, float fSpacing, float fHeight,
                   float fLineSpacing, int32_t nMode, int32_t *lpInOut, KTextCursorCallback lpCallback,
                   void *lpUserData, float *lpOut, bool *lpFound, float fStartWidth, int32_t *lpLineCount,
                   int32_t nArraySize, float *lpWidths) {
  KTextFaceSpan span;
  initSpan(&span);
  setSpanFace(&span, fHeight, fHeight, lpFace);
  span.lpszText = lpszText;
  span.nEncoding = nEncoding;
  KTextLayoutParams params;
  params.fX1 = fX1;
  params.fY1 = fY;
  params.fX2 = fX2;
  params.fY2 = fY2;
  params.nFlow = nFlow;
  params.nOffsetX = nOffsetX;
  params.nOffsetY = nOffsetY;
  params.fSpacing = fSpacing;
  params.fLineSpacing = fLineSpacing;
  params.fStartWidth = fStartWidth;
  params.nMode = nMode;
  params.lpInOut = lpInOut;
  params.lpCallback = lpCallback;
  params.lpUserData = lpUserData;
  params.lpOut = lpOut;
  params.lpFound = lpFound;
  params.lpLineCount = lpLineCount;
  params.nArraySize = nArraySize;
  params.lpWidths = lpWidths;
  return layoutSpans(1, &span, params);
}

// The box (0, 0, width, height) of the rich-text entries, with flow and spacings.
static KTextLayoutParams boxParams(int32_t nWidth, int32_t nHeight, int32_t nFlow, float fSpacing, float fStartWidth,
                                   float fLineSpacing, int32_t nMode) {
  KTextLayoutParams params;
  params.fX2 = (float)nWidth;
  params.fY2 = (float)nHeight;
  params.nFlow = nFlow;
  params.fSpacing = fSpacing;
  params.fStartWidth = fStartWidth;
  params.fLineSpacing = fLineSpacing;
  params.nMode = nMode;
  return params;
}

int32_t measureSpans(int32_t nSpans, KTextFaceSpan *lpSpans, int32_t nWidth, int32_t nFlow, float fSpacing,
                     float fStartWidth, float fLineSpacing) {
  KTextLayoutParams params = boxParams(nWidth, 0, nFlow, fSpacing, fStartWidth, fLineSpacing, K_TEXTLAYOUT_HEIGHT);
  return kPixelInt(layoutSpans(nSpans, lpSpans, params));
}

void drawSpans(int32_t nSpans, KTextFaceSpan *lpSpans, int32_t nWidth, int32_t nHeight, int32_t nFlow,
               int32_t nOffsetX, int32_t nOffsetY, float fSpacing, int32_t nPass, float fStartWidth,
               float fLineSpacing, int32_t nDrawLimit, float fR, float fG, float fB, float fA,
               KPixelShader *lpShader) {
  KTextLayoutParams params =
      boxParams(nWidth, nHeight, nFlow, fSpacing, fStartWidth, fLineSpacing, K_TEXTLAYOUT_DRAW_CLIPPED);
  params.nOffsetX = nOffsetX;
  params.nOffsetY = nOffsetY;
  params.nPass = nPass;
  params.nDrawLimit = nDrawLimit;
  const float color[4] = {fR, fG, fB, fA};
  for (int q = 0; q < 4; q++) params.fColor[q] = color[q];
  params.lpShader = lpShader;
  layoutSpans(nSpans, lpSpans, params);
}
