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

}  // namespace

float layoutSpans(int32_t nSpans, KTextFaceSpan *lpSpans, float fX1, float fY1, float fX2, float fY2, int32_t nFlow,
                  int32_t nOffsetX, int32_t nOffsetY, float fSpacing, float fLineSpacing, int32_t nMode,
                  int32_t *lpInOut, KTextCursorCallback lpCallback, void *lpUserData, float *lpOut, bool *lpFound,
                  float fStartWidth, int32_t *lpLineCount, int32_t nArraySize, float *lpWidths, int32_t nPass,
                  int32_t nDrawLimit, float fR, float fG, float fB, float fA, KPixelShader *lpShader) {
  if (lpFound) *lpFound = false;
  if (lpLineCount) *lpLineCount = 0;
  if (nSpans <= 0 || !lpSpans) return fY1;
  Layout *lpLayout = new (std::nothrow) Layout(nSpans, lpSpans);
  if (!lpLayout) return fY1;
  Layout &layout = *lpLayout;
  nPass = nPass < 0 ? 0 : nPass > 1 ? 1 : nPass;
  const float multipliers[4] = {clamp01(fR), clamp01(fG), clamp01(fB), clamp01(fA)};
  KWindow *lpWindow = lpShader ? KWindow::getCurrentWindow() : nullptr;
  bool bShaderSet = false;

  for (int32_t r = 0; r < nSpans; r++) {
    KTextFaceSpan &span = lpSpans[r];
    if (span.lpFace)
      span.lpFace->getColor(span.fSavedColor);
    else if (span.lpGraphic)
      span.lpGraphic->getBlitColor(span.fSavedColor);
    else
      for (float &fChannel : span.fSavedColor) fChannel = 1;
  }

  const float fW = fX2 - fX1;
  float fTop = fY1, fWidest = 0;
  int32_t nLines = 0;
  // The last line laid out, for the height's overshoot of mode 0.
  int32_t nLastFrom = 0, nLastTo = 0;
  bool bDone = false;

  while (!bDone) {
    bool bMore = layout.gatherLine();
    const int32_t n = layout._nLength;
    bool bAnywhere = nFlow == K_TEXTFLOW_WRAP || nFlow == K_TEXTFLOW_WRAP_SPACES;
    int32_t s = 0;
    do {
      // Fit: the longest run of characters from s whose width stays within the box.
      // The fitting test starts from the start width and leaves out the
      // first character's offset, which the measured range includes.
      int32_t nCandidate = -1, i = s;
      float fBase = fStartWidth;
      if (s < n) {
        KTextFaceSpan &first = lpSpans[layout._runs[s]];
        if (first.lpFace) fBase -= first.lpFace->getCharXOffset(layout._chars[s]);
      }
      float fRunning = fBase;
      while (i < n && fRunning <= fW) {
        int32_t c = layout._chars[i];
        if (isBlank(c) || bAnywhere) nCandidate = i;
        if (startsBreakAnywhere(c)) bAnywhere = true;
        fRunning = fBase + layout.measureRange(s, i + 1, fSpacing);
        i++;
      }
      int32_t e;
      if (fRunning <= fW)
        e = n;
      else if (nCandidate >= 0)
        e = nCandidate;
      else {
        // A word wider than the box stays whole and overflows; the line ends at the next blank.
        e = i;
        while (e < n && !isBlank(layout._chars[e])) e++;
      }
      int32_t nNext = e;
      if (nFlow != K_TEXTFLOW_WRAP_SPACES) {
        while (e > s && isBlank(layout._chars[e - 1])) e--;
        while (nNext < n && isBlank(layout._chars[nNext])) nNext++;
      }
      if (nNext == s && s < n) nNext = s + 1;
      const bool bLastOfSource = nNext >= n;

      // Line box: the tallest run and its line height.
      int32_t nBoxRun = s < e ? layout._runs[s] : layout._nLineRun;
      float fH = lpSpans[nBoxRun].fHeight, fL = lpSpans[nBoxRun].fLineHeight;
      for (int32_t k = s; k < e; k++) {
        const KTextFaceSpan &span = lpSpans[layout._runs[k]];
        if (span.fHeight > fH) {
          fH = span.fHeight;
          fL = span.fLineHeight;
        }
      }

      // Justification of every line but the last of a source line.
      float fExtra = 0;
      float fLineWidth = layout.measureRange(s, e, fSpacing);
      if ((nFlow == K_TEXTFLOW_JUSTIFIED || nFlow == K_TEXTFLOW_WRAP || nFlow == K_TEXTFLOW_WRAP_SPACES) &&
          e <= n - 2) {
        if (bAnywhere) {
          if (e - s >= 2) fExtra = (fW - fLineWidth) / (float)(e - s - 1);
        } else {
          int32_t nBlanks = 0;
          for (int32_t k = s; k < e; k++) nBlanks += layout._chars[k] == 0x20;
          if (nBlanks > 0)
            for (int32_t r = 0; r < nSpans; r++)
              if (lpSpans[r].lpFace) lpSpans[r].lpFace->setWordSpacing((fW - fLineWidth) / (float)nBlanks);
        }
        if (fExtra != 0) fLineWidth = layout.measureRange(s, e, fSpacing + fExtra);
      }
      const float fSpacingUsed = fSpacing + fExtra;

      float fLineX = nFlow == K_TEXTFLOW_RIGHT ? fX2 - fLineWidth
                     : nFlow == K_TEXTFLOW_CENTER ? (fW - fLineWidth) * 0.5f + fX1
                                                  : fX1;
      fLineX = (float)roundedPixel(fLineX);
      if ((nFlow == K_TEXTFLOW_RIGHT || nFlow == K_TEXTFLOW_CENTER) && fLineWidth > fWidest) fWidest = fLineWidth;

      // The decoded indices this line answers for: up to the next line's
      // start, or past the last character on the last line of a source line.
      const int32_t nFirstIndex = s < n ? layout._index[s] : layout._nLineEndIndex;
      const int32_t nEndIndex = bLastOfSource ? layout._nLineEndIndex : layout._index[nNext] - 1;

      if (nMode == K_TEXTLAYOUT_HEIGHT) {
        nLastFrom = s;
        nLastTo = e;
      } else if (nMode == K_TEXTLAYOUT_WIDTH) {
        if (fLineWidth > fWidest) fWidest = fLineWidth;
        if (nFlow != K_TEXTFLOW_RIGHT && nFlow != K_TEXTFLOW_CENTER && lpWidths && nLines < nArraySize)
          lpWidths[nLines] = fLineWidth;
      } else if (nMode == K_TEXTLAYOUT_DRAW || nMode == K_TEXTLAYOUT_DRAW_CLIPPED) {
        const int32_t nLineTop = kPixelInt(fTop);
        bool bVisible = nMode == K_TEXTLAYOUT_DRAW ||
                        ((float)(nLineTop + nOffsetY) < fY2 && (float)(nLineTop + nOffsetY) + fH >= fY1);
        int32_t nPrev = (nMode == K_TEXTLAYOUT_DRAW && lpInOut) ? *lpInOut : -1;
        float fPen = fLineX;
        for (int32_t k = s; bVisible && k < e;) {
          int32_t nRun = layout._runs[k], j = k;
          while (j < e && layout._runs[j] == nRun) j++;
          int32_t nPartEnd = j;
          if (nDrawLimit != -1) {
            if (layout._index[k] >= nDrawLimit) break;
            while (nPartEnd > k && layout._index[nPartEnd - 1] >= nDrawLimit) nPartEnd--;
          }
          KTextFaceSpan &span = lpSpans[nRun];
          const int32_t nShift = kPixelInt(fL - span.fLineHeight);
          if (span.bColorSet[nPass]) {
            float c[4];
            for (int q = 0; q < 4; q++) c[q] = span.fColor[nPass][q] * multipliers[q];
            if (span.lpFace)
              span.lpFace->setColor(c[0], c[1], c[2], c[3]);
            else if (span.lpGraphic)
              span.lpGraphic->setBlitColor(c[0], c[1], c[2], c[3]);
          }
          if (lpWindow) {
            lpWindow->setPixelShader(span.lpFace ? lpShader : nullptr);
            bShaderSet = true;
          }
          if (span.lpFace) {
            const char *lpszPart = layout.slice(k, nPartEnd);
            if (nMode == K_TEXTLAYOUT_DRAW) {
              int32_t nEndX = 0;
              span.lpFace->drawString(lpszPart, kPixelInt(fPen), nLineTop + nShift, fSpacingUsed, K_ENCODING_UTF32,
                                      &nPrev, &nEndX);
              fPen = (float)nEndX;
            } else {
              int32_t nCursor = -1;
              if (lpInOut && *lpInOut >= nFirstIndex && *lpInOut <= nEndIndex) {
                for (int32_t q = k; q < nPartEnd; q++)
                  if (layout._index[q] == *lpInOut) nCursor = q - k;
                if (nCursor < 0 && nPartEnd == e && *lpInOut == nEndIndex && bLastOfSource) nCursor = nPartEnd - k;
              }
              float fBase = fLineX + (float)nOffsetX - fX1;
              int32_t nEnd = 0;
              span.lpFace->drawStringClipped(lpszPart, kPixelInt(fX1), kPixelInt(fY1), kPixelInt(fX2), kPixelInt(fY2),
                                             kPixelInt(fBase + (fPen - fLineX)),
                                             kPixelInt((float)nShift + fTop + (float)nOffsetY - fY1), fSpacingUsed,
                                             nCursor, lpCallback, lpUserData, K_ENCODING_UTF32, &nPrev, &nEnd);
              fPen = fLineX + (float)nEnd - fBase;
            }
          } else if (span.lpGraphic) {
            float fSW = span.fSrcX2 - span.fSrcX1;
            for (int32_t q = k; q < nPartEnd; q++) {
              float fSX1 = span.fSrcX1, fSY1 = span.fSrcY1, fSX2 = span.fSrcX2, fSY2 = span.fSrcY2;
              float fDX = fPen, fDY = (float)(nLineTop + nShift);
              bool bDraw = true;
              if (nMode == K_TEXTLAYOUT_DRAW_CLIPPED) {
                fDX += (float)nOffsetX;
                fDY += (float)nOffsetY;
                bDraw = kClipToBox(&fSX1, &fSY1, &fSX2, &fSY2, &fDX, &fDY, fX1, fY1, fX2, fY2);
              }
              if (bDraw)
                span.lpGraphic->blitRectTransformedBlended(fSX1, fSY1, fSX2, fSY2, (short)fDX, (short)fDY, 0, 1, 1,
                                                           span.bFlipX != 0, span.bFlipY != 0, 0, 0);
              fPen += fSW;
            }
          }
          if (nPartEnd < j) break;
          k = j;
        }
        if (nMode == K_TEXTLAYOUT_DRAW && lpInOut) *lpInOut = nPrev;
      } else if (nMode == K_TEXTLAYOUT_CHAR_RECT) {
        int32_t nCursor = lpInOut ? *lpInOut : -1;
        if (!(lpFound && *lpFound) && nCursor >= nFirstIndex && nCursor <= nEndIndex) {
          float fPen = fLineX - fX1 + (float)nOffsetX, fLeft = fPen, fRight = fPen;
          bool bHit = false;
          int32_t nPrev = -1;
          for (int32_t k = s; k < e && !bHit;) {
            int32_t nRun = layout._runs[k], j = k;
            while (j < e && layout._runs[j] == nRun) j++;
            KTextFaceSpan &span = lpSpans[nRun];
            int32_t nAt = -1;
            for (int32_t q = k; q < j; q++)
              if (layout._index[q] == nCursor) nAt = q - k;
            if (nAt < 0 && j == e) nAt = j - k;  // past the line's last character
            const char *lpszPart = layout.slice(k, j);
            if (nAt >= 0) {
              bHit = true;
              if (span.lpFace) {
                span.lpFace->getCharExtentF(lpszPart, fPen, 0, 0, fSpacingUsed, nAt, &fLeft, &fRight,
                                            K_ENCODING_UTF32, true);
              } else {
                fLeft = fPen + (span.fSrcX2 - span.fSrcX1) * (float)nAt;
                fRight = fLeft + (nAt < j - k ? span.fSrcX2 - span.fSrcX1 : 0);
              }
            } else if (span.lpFace) {
              fPen += span.lpFace->getStringWidth(lpszPart, fSpacingUsed, 1, K_ENCODING_UTF32, &nPrev, false);
            } else {
              fPen += (span.fSrcX2 - span.fSrcX1) * (float)(j - k);
            }
            k = j;
          }
          if (bHit || s == e) {
            float fRowTop = floorf(fTop + (float)nOffsetY - fY1);
            lpOut[0] = floorf(fLeft);
            lpOut[1] = fRowTop;
            lpOut[2] = floorf(fRight);
            lpOut[3] = fRowTop + fH;
            if (lpFound) *lpFound = true;
          }
        }
      } else if (nMode == K_TEXTLAYOUT_HIT) {
        float fBandTop = fTop - fY1 + (float)nOffsetY;
        float fHitX = lpOut ? lpOut[0] : 0, fHitY = lpOut ? lpOut[1] : 0;
        if (fHitY >= fBandTop && fHitY < fBandTop + fH + fLineSpacing) {
          int32_t nHit = -1;
          float fPen = fLineX - fX1 + (float)nOffsetX;
          int32_t nPrev = -1;
          for (int32_t k = s; k < e && nHit < 0;) {
            int32_t nRun = layout._runs[k], j = k;
            while (j < e && layout._runs[j] == nRun) j++;
            KTextFaceSpan &span = lpSpans[nRun];
            const char *lpszPart = layout.slice(k, j);
            if (span.lpFace) {
              int32_t nAt = span.lpFace->getCharIndexAtF(lpszPart, fPen, 0, 0, fSpacingUsed, fHitX, false,
                                                         K_ENCODING_UTF32);
              if (nAt >= 0 && nAt < j - k)
                nHit = layout._index[k + nAt];
              else if (nAt == j - k && j == e)
                nHit = nEndIndex;  // the cell just past the line's last character
              fPen += span.lpFace->getStringWidth(lpszPart, fSpacingUsed, 1, K_ENCODING_UTF32, &nPrev, false);
            } else {
              float fImageW = span.fSrcX2 - span.fSrcX1;
              if (fImageW > 0 && fHitX >= fPen && fHitX < fPen + fImageW * (float)(j - k))
                nHit = layout._index[k + std::min(j - k - 1, kPixelInt((fHitX - fPen) / fImageW))];
              fPen += fImageW * (float)(j - k);
            }
            k = j;
          }
          if (lpInOut) *lpInOut = nHit;
          if (lpFound) *lpFound = nHit >= 0;
          bDone = true;
        }
      }

      // The justified word spacing holds for this line only.
      for (int32_t r = 0; r < nSpans; r++)
        if (lpSpans[r].lpFace) lpSpans[r].lpFace->setWordSpacing(0);
      fTop += fH + fLineSpacing;
      nLines++;
      s = nNext;
    } while (s < n && !bDone);
    if (!bMore) break;
  }

  if (nMode == K_TEXTLAYOUT_HEIGHT && nLastTo > nLastFrom) {
    float fOver = 0;
    for (int32_t k = nLastFrom; k < nLastTo;) {
      int32_t nRun = layout._runs[k], j = k;
      while (j < nLastTo && layout._runs[j] == nRun) j++;
      KTextFaceSpan &span = lpSpans[nRun];
      if (span.lpFace) {
        float fExcess = span.lpFace->getStringHeight(layout.slice(k, j), K_ENCODING_UTF32) - span.fHeight;
        if (fExcess > fOver) fOver = fExcess;
      }
      k = j;
    }
    fTop += fOver;
  }

  if (bShaderSet && lpWindow) lpWindow->setPixelShader(nullptr);
  for (int32_t r = 0; r < nSpans; r++) {
    KTextFaceSpan &span = lpSpans[r];
    const float *c = span.fSavedColor;
    if (span.lpFace) {
      span.lpFace->setWordSpacing(0);
      span.lpFace->setColor(c[0], c[1], c[2], c[3]);
    } else if (span.lpGraphic) {
      span.lpGraphic->setBlitColor(c[0], c[1], c[2], c[3]);
    }
  }
  if (lpLineCount) *lpLineCount = nLines;
  delete lpLayout;
  if (nMode == K_TEXTLAYOUT_WIDTH) return fWidest;
  return fTop - fLineSpacing;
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
  return layoutSpans(1, &span, fX1, fY, fX2, fY2, nFlow, nOffsetX, nOffsetY, fSpacing, fLineSpacing, nMode, lpInOut,
                     lpCallback, lpUserData, lpOut, lpFound, fStartWidth, lpLineCount, nArraySize, lpWidths, 0, -1, 1,
                     1, 1, 1, nullptr);
}

int32_t measureSpans(int32_t nSpans, KTextFaceSpan *lpSpans, int32_t nWidth, int32_t nFlow, float fSpacing,
                     float fStartWidth, float fLineSpacing) {
  return kPixelInt(layoutSpans(nSpans, lpSpans, 0, 0, (float)nWidth, 0, nFlow, 0, 0, fSpacing, fLineSpacing,
                              K_TEXTLAYOUT_HEIGHT, nullptr, nullptr, nullptr, nullptr, nullptr, fStartWidth, nullptr, 0,
                              nullptr, 0, -1, 1, 1, 1, 1, nullptr));
}

void drawSpans(int32_t nSpans, KTextFaceSpan *lpSpans, int32_t nWidth, int32_t nHeight, int32_t nFlow,
               int32_t nOffsetX, int32_t nOffsetY, float fSpacing, int32_t nPass, float fStartWidth,
               float fLineSpacing, int32_t nDrawLimit, float fR, float fG, float fB, float fA,
               KPixelShader *lpShader) {
  layoutSpans(nSpans, lpSpans, 0, 0, (float)nWidth, (float)nHeight, nFlow, nOffsetX, nOffsetY, fSpacing, fLineSpacing,
              K_TEXTLAYOUT_DRAW_CLIPPED, nullptr, nullptr, nullptr, nullptr, nullptr, fStartWidth, nullptr, 0, nullptr,
              nPass, nDrawLimit, fR, fG, fB, fA, lpShader);
}
