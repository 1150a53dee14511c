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

// What one call of the layout engine is given besides its runs: the box,
// flow and spacing, the mode with its inputs and outputs, and for drawing the
// pass, draw limit, colour multipliers and shader.
struct KTextLayoutParams {
  float fX1 = 0, fY1 = 0, fX2 = 0, fY2 = 0;
  int32_t nFlow = K_TEXTFLOW_LEFT;
  int32_t nOffsetX = 0, nOffsetY = 0;  // clipped modes
  float fSpacing = 0;                  // added to every glyph's advance
  float fLineSpacing = 0;              // added after every line
  float fStartWidth = 0;               // running width before the first character of every line
  int32_t nMode = K_TEXTLAYOUT_HEIGHT;
  // Previous character (mode 1), cursor index (modes 2, 3), hit index (mode 4).
  int32_t *lpInOut = nullptr;
  KTextCursorCallback lpCallback = nullptr;
  void *lpUserData = nullptr;
  // Four floats: the rectangle of mode 3; the hit point of mode 4 on input.
  float *lpOut = nullptr;
  bool *lpFound = nullptr;
  int32_t *lpLineCount = nullptr;
  int32_t nArraySize = 0;  // entries of lpWidths (mode 5)
  float *lpWidths = nullptr;
  int32_t nPass = 0;        // 0 or 1: which of the runs' colours applies
  int32_t nDrawLimit = -1;  // decoded index where drawing stops, -1 for none
  float fColor[4] = {1, 1, 1, 1};  // multipliers of the runs' colours
  KPixelShader *lpShader = nullptr;
};

// Lays out, measures or draws the runs in the box by mode (K_TEXTLAYOUT_*).
// Mode 5 gives the widest line; the others the y where the last line ends,
// less one line spacing. Re-entrant: a cursor callback may lay out text.
float layoutSpans(int32_t nSpans, KTextFaceSpan *lpSpans, const KTextLayoutParams &params);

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
