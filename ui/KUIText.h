#ifndef KUITEXT_H
#define KUITEXT_H

#include <stdint.h>

#include "ui/KUIElement.h"

class KTextFace;

// How the text flows over the element's lines.
enum KUITextFlowMode : int32_t {
  K_UITEXT_LEFT = 0,
  K_UITEXT_RIGHT = 1,
  K_UITEXT_CENTER = 2,
  K_UITEXT_JUSTIFIED = 3,
  K_UITEXT_WRAP = 4,  // justified, breaking between any two characters
};

// Vertical placement of the text in the box: K_UIELEMENT_TOP, _BOTTOM, _VCENTER.
typedef int32_t KUIVertAlignMode;

// The thickest outline drawn by offset copies, in pixels (a thicker one is
// kept as given, and drawn at this).
#define K_UITEXT_MAXOUTLINE 32.0f

// The element that shows one string in its box with a font, over several
// lines, with its own colour, spacing and an outline drawn by offset copies or
// by the outline pixel shader. It draws in element space.
class KUIText : public KUIElement {
public:
  explicit KUIText(KUIElement *lpParentElement);
  // With a font file, the font comes from the game's font cache and the
  // element takes the size of the text on one line.
  KUIText(KUIElement *lpParentElement, float fX, float fY, const char *lpszName, const char *lpszText,
          const char *lpszFontFile, int32_t nFontSize, KUITextFlowMode nFlow = K_UITEXT_LEFT,
          KUIVertAlignMode nVertAlign = K_UIELEMENT_TOP);
  ~KUIText() override;
  void copyFromTemplate(KUIElement *lpTemplate) override;
  void setSize(float fWidth, float fHeight) override;
  void blit(float fBlend, KMatrix *lpMatrix) override;
  virtual void setText(const char *lpszText);  // in the font's encoding; null is empty

  static bool isText(KUIElement *lpElement);  // carries the class name "KUIText"

  const char *getText() const { return _lpszText; }
  void setTextFont(KTextFace *lpFont, float fHeight = -1);  // a cached font is held; -1: the font's own height
  KTextFace *getTextFont() const { return _lpFont; }
  float getTextFontHeight();
  void setTextFlow(KUITextFlowMode nFlow);
  KUITextFlowMode getTextFlow() const { return _nTextFlow; }
  void setTextKerning(float fKerning);  // extra character spacing
  float getTextKerning() const { return _fTextKerning; }
  void setTextVertAlignMode(KUIVertAlignMode nMode);
  KUIVertAlignMode getTextVertAlignMode() const { return _nTextVertAlign; }
  void setTextVertSpacing(float fSpacing);  // line spacing while this element lays out and draws
  float getTextVertSpacing() const { return _fTextVertSpacing; }
  void setTextColor(float fR, float fG, float fB, float fA);
  void setTextLightness(float fLightness);  // 0..1, multiplies r, g, b
  void setTextOutlineThickness(float fThickness);  // pixels
  void setTextOutlineColor(float fR, float fG, float fB, float fA);
  void setTextOutlineLightness(float fLightness);  // 0..1
  // Draws with the text and outline pixel shaders; false when the renderer has none.
  bool enableTextShader(bool bEnable);

  // Measures of a text laid out as this element lays out its own; 0 without a font.
  float getTextWidth(const char *lpszText);
  int32_t getTextWidthArray(const char *lpszText, int32_t nCount, float *lpWidths);  // line count
  float getTextHeight(const char *lpszText, bool bUseVertSpacing = false);
  // The box of the character at a code-unit index, as drawn.
  bool getCharacterPosInText(const char *lpszText, int32_t nIndex, float &fX1, float &fY1, float &fX2, float &fY2);
  float getCurrentTextWidth() { return getTextWidth(_lpszText); }
  int32_t getCurrentTextWidthArray(int32_t nCount, float *lpWidths) {
    return getTextWidthArray(_lpszText, nCount, lpWidths);
  }
  float getCurrentTextHeight(bool bUseVertSpacing = false) { return getTextHeight(_lpszText, bUseVertSpacing); }
  bool getCharacterPosInCurrentText(int32_t nIndex, float &fX1, float &fY1, float &fX2, float &fY2) {
    return getCharacterPosInText(_lpszText, nIndex, fX1, fY1, fX2, fY2);
  }
  // Lays the text out again in the element's width.
  void updateTextLayout();

  KTextFace *_lpFont;  // borrowed, or held from the game's font cache
  bool _bTextShader;
  float _fTextHeight;  // negative: the font's height
  KUITextFlowMode _nTextFlow;
  float _fTextKerning;
  KUIVertAlignMode _nTextVertAlign;
  float _fTextVertSpacing;
  float _fTextColor[4];
  float _fTextLightness;
  float _fOutlineThickness;
  float _fOutlineColor[4];
  float _fOutlineLightness;
  char *_lpszText;  // owned; zeros end it in every encoding
  int32_t _nTextCapacity;
  int32_t _nLayoutFlow;  // the flow handed to the font: 1..4 as set, else 0
  float _fLaidOutHeight;
  char *_lpszManagedFontName;  // the font cache entry this element holds
  int32_t _nManagedFontSize;

private:
  void initText();
  void holdManagedFont(const char *lpszFile, int32_t nSize);
  void releaseManagedFont();
  // The y offset of the laid-out text in the box, and the x offset that keeps
  // an outline inside it.
  int32_t placementY() const;
  int32_t placementX() const;
  float drawnOutlineThickness() const;
  void drawAt(int32_t nOffsetX, int32_t nOffsetY);
};

#endif
