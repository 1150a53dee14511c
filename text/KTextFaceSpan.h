#ifndef KTEXTFACESPAN_H
#define KTEXTFACESPAN_H

#include <stdint.h>

#include "text/KTextFace.h"

class KGraphic;
class KPixelShader;

// Flows of the layout engine.
enum {
  K_TEXTFLOW_LEFT = 0,
  K_TEXTFLOW_RIGHT = 1,
  K_TEXTFLOW_CENTER = 2,
  K_TEXTFLOW_JUSTIFIED = 3,
  K_TEXTFLOW_WRAP = 4,         // justified, breaking between any two characters
  K_TEXTFLOW_WRAP_SPACES = 5,  // as 4, keeping the spaces at a break
};

// Modes of the layout engine.
enum {
  K_TEXTLAYOUT_HEIGHT = 0,
  K_TEXTLAYOUT_DRAW = 1,
  K_TEXTLAYOUT_DRAW_CLIPPED = 2,
  K_TEXTLAYOUT_CHAR_RECT = 3,
  K_TEXTLAYOUT_HIT = 4,
  K_TEXTLAYOUT_WIDTH = 5,
};

// The longest source line the engine lays out, in code points.
#define K_TEXTLAYOUT_MAXLINE 4094

// One run of the layout engine: a piece of text in one font and colour, or
// one inline picture (no face; the text is "*").
struct KTextFaceSpan {
  KTextFace *lpFace;
  float fHeight;      // the run's font height, or the picture's source height
  float fLineHeight;
  const char *lpszText;
  int32_t nEncoding;
  KGraphic *lpGraphic;  // picture runs
  float fSrcX1, fSrcY1, fSrcX2, fSrcY2;
  unsigned char bFlipX, bFlipY;
  int32_t bColorSet[2];   // per pass: whether fColor applies
  float fColor[2][4];
  float fSavedColor[4];   // the face's or picture's colour before the layout
  int32_t nFirst, nEnd;   // the run's part of the current line (engine-internal)
};

// All fields zero, saved colour white.
void initSpan(KTextFaceSpan *lpSpan);
// The run's font: negative heights become the font's, the encoding the font's.
// Without a font, face, heights and encoding are 0. The picture is cleared.
void setSpanFace(KTextFaceSpan *lpSpan, float fHeight, float fLineHeight, KTextFace *lpFace);

// Lays out, measures or draws the runs in the box by mode (K_TEXTLAYOUT_*).
// Mode 5 gives the widest line; the others the y where the last line ends,
// less one line spacing. lpInOut: previous character (mode 1), cursor index
// (modes 2, 3), hit index (mode 4). lpOut: the rectangle of mode 3, the hit
// point of mode 4 on input. Re-entrant: a cursor callback may lay out text.
float layoutSpans(int32_t nSpans, KTextFaceSpan *lpSpans, float fX1, float fY1, float fX2, float fY2, int32_t nFlow,
                  int32_t nOffsetX, int32_t nOffsetY, float fSpacing, float fLineSpacing, int32_t nMode,
                  int32_t *lpInOut, KTextCursorCallback lpCallback, void *lpUserData, float *lpOut, bool *lpFound,
                  float fStartWidth, int32_t *lpLineCount, int32_t nArraySize, float *lpWidths, int32_t nPass,
                  int32_t nDrawLimit, float fR, float fG, float fB, float fA, KPixelShader *lpShader);

// One run of the face, pass 0, no draw limit, full colour, no shader.
float layoutString(KTextFace *lpFace, int32_t nEncoding, float fX1, const char *lpszText, float fY, float fX2,
                   float fY2, int32_t nFlow, int32_t nOffsetX, int32_t nOffsetY, float fSpacing, float fHeight,
                   float fLineSpacing, int32_t nMode, int32_t *lpInOut, KTextCursorCallback lpCallback,
                   void *lpUserData, float *lpOut, bool *lpFound, float fStartWidth, int32_t *lpLineCount,
                   int32_t nArraySize, float *lpWidths);

// Height of the runs laid out in a box of the width (mode 0), truncated.
int32_t measureSpans(int32_t nSpans, KTextFaceSpan *lpSpans, int32_t nWidth, int32_t nFlow, float fSpacing,
                     float fStartWidth, float fLineSpacing);
// Clipped drawing of the runs in the box (0, 0, width, height).
void drawSpans(int32_t nSpans, KTextFaceSpan *lpSpans, int32_t nWidth, int32_t nHeight, int32_t nFlow,
               int32_t nOffsetX, int32_t nOffsetY, float fSpacing, int32_t nPass, float fStartWidth,
               float fLineSpacing, int32_t nDrawLimit, float fR, float fG, float fB, float fA,
               KPixelShader *lpShader);

#endif
