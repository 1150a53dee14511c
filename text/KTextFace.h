#ifndef KTEXTFACE_H
#define KTEXTFACE_H

#include <stdint.h>

#include "core/KObjectBase.h"
#include "render/KGraphic.h"

class KBatch;
class KMatrix;
class KPixelShader;
class KTextFace;

// Called around the character at the cursor index of a clipped draw: phase 0
// before its glyph, 1 after it, 2 once after the text (its answer is the draw's
// result). The box is the character's cell, clipped.
typedef bool (*KTextCursorCallback)(KTextFace *lpFace, void *lpUserData, int32_t nPhase, float fX1, float fY1,
                                    float fX2, float fY2);

#define K_TEXTFACE_MAXPAGES 8
#define K_TEXTFACE_MAXCLASSNAMES 4
#define K_TEXTFACE_BATCHQUADS 200

// The font interface of the engine, with the state and the single-line rules
// that the bitmap font (KText) and the TrueType font (KTrueText) share. Texts
// travel with an encoding (KTextEncoding.h); -1 means the font's own. Int
// coordinates are snapped to whole pixels, float ones are not.
class KTextFace : public KObjectBase {
public:
  KTextFace();
  ~KTextFace() override;                                              // 0
  virtual int32_t getMetricsMode();                                   // 1
  virtual void setMetricsMode(int32_t nMode);                         // 2
  virtual int32_t getEncoding() = 0;                                  // 3 encoding of texts passed with -1
  virtual int32_t getHeight() = 0;                                    // 4 font height in pixels
  virtual float getLineHeight();                                      // 5 the override when >= 0, else getHeight
  virtual void setLineHeight(float fHeight);                          // 6
  virtual float getStringWidth(const char *lpszText, float fSpacing, float fScale, int32_t nEncoding,
                               int32_t *lpPrevChar, bool bOverhang);  // 7
  virtual float getNCharWidth(const char *lpszText, int32_t nCount, float fSpacing, float fScale);  // 8 first n characters
  virtual float getCharAdvance(int32_t nChar, float fSpacing);        // 9
  virtual float getCharXOffset(int32_t nChar);                        // 10
  virtual float getStringHeight(const char *lpszText, int32_t nEncoding);  // 11
  virtual void getColor(float *lpColor);                              // 12 r, g, b, a
  virtual void setColor(float fR, float fG, float fB, float fA);      // 13
  virtual void setBlitColor(float fR, float fG, float fB, float fA);  // 14 same as setColor
  virtual void setBlitAlpha(float fAlpha);                            // 15
  virtual void setBlendPreset(int32_t nPreset);                       // 16 1..5
  virtual void setAlphaOp(int32_t nSrcOp, int32_t nDstOp);            // 17
  virtual void drawNumber(int32_t nValue, int32_t nX, int32_t nY, float fSpacing);  // 18
  virtual void drawString(const char *lpszText, int32_t nX, int32_t nY, float fSpacing, int32_t nEncoding = -1,
                          int32_t *lpPrevChar = nullptr, int32_t *lpEndX = nullptr,
                          KMatrix *lpMatrix = nullptr);  // 19
  virtual void drawNumberFromRight(int32_t nValue, int32_t nX, int32_t nY, float fSpacing);  // 20
  virtual void drawStringFromRight(const char *lpszText, int32_t nX, int32_t nY, float fSpacing);  // 21
  virtual void drawNumberCentered(int32_t nValue, int32_t nX1, int32_t nX2, int32_t nY, float fSpacing);  // 22
  virtual void drawStringCentered(const char *lpszText, int32_t nX1, int32_t nX2, int32_t nY, float fSpacing);  // 23
  virtual bool drawStringClipped(const char *lpszText, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                                 int32_t nOffsetX, int32_t nOffsetY, float fSpacing, int32_t nCursor = -1,
                                 KTextCursorCallback lpCallback = nullptr, void *lpUserData = nullptr,
                                 int32_t nEncoding = -1, int32_t *lpPrevChar = nullptr, int32_t *lpEnd = nullptr,
                                 KMatrix *lpMatrix = nullptr);  // 24
  virtual bool getCharExtent(const char *lpszText, int32_t nX, int32_t nY, int32_t nOffsetX, float fSpacing,
                             int32_t nIndex, int32_t *lpLeft, int32_t *lpRight, int32_t nEncoding = -1,
                             bool bAllowEnd = false);  // 25
  virtual int32_t getCharIndexAt(const char *lpszText, int32_t nX, int32_t nY, int32_t nOffsetX, float fSpacing,
                                 int32_t nHitX, bool bAllowEnd = false, int32_t nEncoding = -1);  // 26
  virtual void drawNumberF(int32_t nValue, float fX, float fY, float fSpacing, float fScale);  // 27
  virtual void drawStringF(const char *lpszText, float fX, float fY, float fSpacing, float fScale,
                           int32_t nEncoding = -1);  // 28
  virtual void drawNumberFromRightF(int32_t nValue, float fX, float fY, float fSpacing);  // 29
  virtual void drawStringFromRightF(const char *lpszText, float fX, float fY, float fSpacing);  // 30
  virtual void drawNumberCenteredF(int32_t nValue, float fX1, float fX2, float fY, float fSpacing);  // 31
  virtual void drawStringCenteredF(const char *lpszText, float fX1, float fX2, float fY, float fSpacing);  // 32
  virtual bool drawStringClippedF(const char *lpszText, float fX1, float fY1, float fX2, float fY2, float fOffsetX,
                                  float fOffsetY, float fSpacing, int32_t nCursor = -1,
                                  KTextCursorCallback lpCallback = nullptr, void *lpUserData = nullptr,
                                  int32_t nEncoding = -1);  // 33
  virtual bool getCharExtentF(const char *lpszText, float fX, float fY, float fOffsetX, float fSpacing,
                              int32_t nIndex, float *lpLeft, float *lpRight, int32_t nEncoding = -1,
                              bool bAllowEnd = false);  // 34
  virtual int32_t getCharIndexAtF(const char *lpszText, float fX, float fY, float fOffsetX, float fSpacing,
                                  float fHitX, bool bAllowEnd = false, int32_t nEncoding = -1);  // 35
  virtual bool hasCharacter(int32_t nChar) = 0;                       // 36
  virtual float getLineSpacing();                                     // 37
  virtual void setLineSpacing(float fSpacing);                        // 38
  virtual void setWordSpacing(float fSpacing);                        // 39
  virtual float getWrapStartWidth();                                  // 40
  virtual void setWrapStartWidth(float fWidth);                       // 41 start width of the line-fitting test
  virtual void drawMultiline(const char *lpszText, int32_t nX1, int32_t nX2, int32_t nY, int32_t nFlow,
                             float fSpacing, float fHeight = -1);  // 42
  virtual int32_t getMultilineWidth(const char *lpszText, int32_t nX1, int32_t nX2, int32_t nY, int32_t nFlow,
                                    float fSpacing, float fHeight = -1);  // 43 widest line
  virtual int32_t getMultilineWidthArray(const char *lpszText, int32_t nX1, int32_t nX2, int32_t nY, int32_t nFlow,
                                         int32_t nArraySize, float *lpWidths, float fSpacing,
                                         float fHeight = -1);  // 44 line count
  virtual int32_t getMultilineHeight(const char *lpszText, int32_t nX1, int32_t nX2, int32_t nY, int32_t nFlow,
                                     float fSpacing, float fHeight = -1);  // 45
  virtual void drawMultilineClipped(const char *lpszText, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                                    int32_t nFlow, int32_t nOffsetX, int32_t nOffsetY, float fSpacing,
                                    int32_t nCursor = -1, KTextCursorCallback lpCallback = nullptr,
                                    void *lpUserData = nullptr, float fHeight = -1);  // 46
  virtual bool getMultilineCharRect(const char *lpszText, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                                    int32_t nFlow, int32_t nOffsetX, int32_t nOffsetY, float fSpacing, int32_t nIndex,
                                    int32_t *lpX1, int32_t *lpY1, int32_t *lpX2, int32_t *lpY2,
                                    float fHeight = -1);  // 47
  virtual int32_t getMultilineCharIndexAt(const char *lpszText, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                                          int32_t nFlow, int32_t nOffsetX, int32_t nOffsetY, float fSpacing,
                                          int32_t nHitX, int32_t nHitY, float fHeight = -1);  // 48 -1 when no hit

  // The font's ascent in pixels, for the scene player (the font height by default).
  int32_t getAscent() { return getHeight(); }
  // Whether the font's class list holds the name ("KText", "KTrueText").
  bool isOfClass(const char *lpszName) const;

  // The text and outline pixel shaders of the current renderer, made once;
  // none where the renderer has no such programs.
  static void createTextShaders();
  static KPixelShader *getTextShader();
  static KPixelShader *getOutlineShader();
  static void freeTextShaders();
  // The 200-quad batch every font draws through, made on use; the windows'
  // clean-up releases it with the device, and it is made again after.
  static KBatch *getTextBatch();
  static void releaseTextBatch();

  float _fLineHeight;  // override; -1 uses the font height
  int32_t _nClassNames;
  char _szClassName[K_TEXTFACE_MAXCLASSNAMES][32];

protected:
  // One glyph as the shared rules see it. The source rectangle is inclusive of
  // x2 and y2 for the quads' purpose: a quad covers (x1, y1, x2 + 1, y2 + 1).
  struct Glyph {
    float fX1, fY1, fX2, fY2;
    float fAdvance;
    float fXOffset, fYOffset;
    int32_t nPage;
    float fPageAdvance;   // extra advance of the glyph's page
    float fPageYOffset;   // vertical offset of the glyph's page

    void set(float x1, float y1, float x2, float y2, float fAdv, float fXOff, float fYOff, int32_t nOnPage,
             float fPageAdv, float fPageYOff) {
      fX1 = x1;
      fY1 = y1;
      fX2 = x2;
      fY2 = y2;
      fAdvance = fAdv;
      fXOffset = fXOff;
      fYOffset = fYOff;
      nPage = nOnPage;
      fPageAdvance = fPageAdv;
      fPageYOffset = fPageYOff;
    }
  };

  // Makes the glyph data ready (pages built); false when the font has none.
  virtual bool prepareGlyphs() = 0;
  // The glyph drawn for the code point; false when nothing is drawn for it.
  virtual bool lookupGlyph(int32_t nChar, Glyph *lpGlyph) = 0;
  // Kerning of the pair, in pixels; 0 when either is -1.
  virtual float kerningOf(int32_t nPrevious, int32_t nCurrent) = 0;
  // Extra width of a string measured without a previous character (effects margin).
  virtual float getUnpairedExtraWidth() { return 0; }

  void addClassName(const char *lpszName);
  int32_t resolveEncoding(int32_t nEncoding) { return nEncoding == -1 ? getEncoding() : nEncoding; }
  // The state every page graphic takes from the font.
  void applyStateToPage(KGraphic *lpPage);

  float _fColor[4];
  float _fBlitAlpha;
  int32_t _nSrcAlphaOp;
  int32_t _nDstAlphaOp;
  int32_t _nMetricsMode;
  float _fWordSpacing;
  float _fLineSpacing;
  float _fWrapStartWidth;
  KGraphic *_lpPage[K_TEXTFACE_MAXPAGES];
  // The particulars of the bitmap font's rules (offsets in widths and hits,
  // scaled glyphs, snapping of clipped glyphs); the TrueType font's otherwise.
  bool _bBitmapRules;

private:
  friend class KTextGlyphDrawer;
  float measure(const char *lpszText, int32_t nEncoding, int32_t nMaxChars, float fSpacing, int32_t *lpPrevChar,
                bool bOverhang);
  void drawSingle(const char *lpszText, float fX, float fY, float fSpacing, float fScale, int32_t nEncoding,
                  bool bSnap, int32_t *lpPrevChar, float *lpEndX, KMatrix *lpMatrix);
  void drawFromRight(const char *lpszText, float fX, float fY, float fSpacing, int32_t nEncoding, bool bSnap);
  bool drawClipped(const char *lpszText, float fX1, float fY1, float fX2, float fY2, float fOffsetX, float fOffsetY,
                   float fSpacing, int32_t nCursor, KTextCursorCallback lpCallback, void *lpUserData,
                   int32_t nEncoding, bool bSnap, int32_t *lpPrevChar, int32_t *lpEnd, KMatrix *lpMatrix);
  bool charExtent(const char *lpszText, float fX, int32_t nIndex, float fSpacing, int32_t nEncoding, bool bAllowEnd,
                  bool bSnap, float *lpLeft, float *lpRight);
  int32_t charIndexAt(const char *lpszText, float fX, float fSpacing, float fHitX, bool bAllowEnd, int32_t nEncoding);
  float layoutOne(const char *lpszText, float fX1, float fY1, float fX2, float fY2, int32_t nFlow, int32_t nOffsetX,
                  int32_t nOffsetY, float fSpacing, float fHeight, int32_t nMode, int32_t *lpInOut,
                  KTextCursorCallback lpCallback, void *lpUserData, float *lpOut, bool *lpFound,
                  int32_t *lpLineCount, int32_t nArraySize, float *lpWidths);
};

#endif
