#ifndef KUIRICHTEXT_H
#define KUIRICHTEXT_H

#include <stdint.h>

#include "text/KTextFaceSpan.h"
#include "ui/KUIElement.h"

class KGraphic;
class KTextFace;
class TiXmlDocument;
class TiXmlNode;

#define K_UIRICHTEXT_FLAG_TOP_LEADING 1         // the line height minus the font height above the first line
#define K_UIRICHTEXT_FLAG_USE_OUTLINE_SHADER 2  // the outline by the outline pixel shader
#define K_UIRICHTEXT_FLAG_USE_OUTLINE_FONT 4    // the outline by a second font

// The element that shows marked-up text: runs in several fonts and colours,
// with outline colours, and inline pictures, laid out in its box. The markup
// is a small XML vocabulary:
//   <font face="name" color="#rgb" outline="#rgb">...</font>
//   <img name="name" frame="n" color="#rgb"/>
// Fonts and pictures are named in the markup and resolved by two overridable
// operations; this class resolves none. Fonts must be set before the text,
// since runs take their fonts when they are built.
class KUIRichText : public KUIElement {
public:
  explicit KUIRichText(KUIElement *lpParentElement);
  ~KUIRichText() override;
  void copyFromTemplate(KUIElement *lpTemplate) override;
  void setSize(float fWidth, float fHeight) override;
  void blit(float fBlend, KMatrix *lpMatrix) override;
  virtual void setText(const char *lpszMarkup);  // UTF-8 markup; null is empty
  // The font of a face name, with its height and line height (both start at
  // -1: the font's own); false when the name means nothing here.
  virtual bool resolveFont(const char *lpszFace, KTextFace **lpFont, float *lpHeight, float *lpLineHeight);
  // The picture of an image name and frame: its graphic, source rectangle
  // (x1, y1, x2, y2), line height (-1: the rectangle's) and flips.
  virtual bool resolveImage(const char *lpszName, int32_t nFrame, KGraphic **lpGraphic, float *lpSrcRect,
                            float *lpHeight, bool *lpFlipX, bool *lpFlipY);

  const char *getText() const { return _lpszText; }
  void setTextFont(KTextFace *lpFont, float fHeight = -1, float fLineHeight = -1);  // not owned
  void setTextOutlineFont(KTextFace *lpFont);                                       // not owned
  void setFlags(uint8_t nFlags) { _nFlags = nFlags; }
  void setVersion(int32_t nVersion) { _nVersion = nVersion; }
  void setTextFlow(int32_t nFlow);
  void setTextKerning(float fSpacing);
  void setTextVertAlignMode(int32_t nMode) { _nVertAlign = nMode; }
  void setTextVertSpacing(float fSpacing);
  void setTextOffset(float fX, float fY);
  void setDrawLimit(int32_t nLimit) { _nDrawLimit = nLimit; }  // characters drawn; -1 everything
  int32_t getCharacterCount() const { return _nCharCount; }     // pictures count one
  // Multiplies every run and picture as drawn, markup colours included.
  void setColorMultiplier(float fR, float fG, float fB, float fA);
  void getColorMultiplier(float *lpColor) const;  // r, g, b, a
  void setTextColor(float fR, float fG, float fB, float fA);
  void setTextOutlineColor(float fR, float fG, float fB, float fA);
  void setTextOutlineThickness(float fThickness) { _fOutlineThickness = fThickness; }
  float getLaidOutHeight() const { return _fLaidOutHeight; }

  // Lays the runs out again in the element's width.
  void updateLayout();
  // Runs a subtree of the markup makes: text nodes and pictures that resolve.
  int32_t countSpans(TiXmlNode *lpNode);
  // Fills runs from *lpRunIndex on (never at nRunEnd or beyond) for the
  // subtree, with the font and colours in force; counts the characters.
  void buildSpans(TiXmlNode *lpParent, TiXmlNode *lpNode, KTextFace *lpFont, float fHeight, float fLineHeight,
                  const float *lpColor, const float *lpOutlineColor, KTextFaceSpan *lpSpans, int32_t nRunEnd,
                  int32_t *lpRunIndex, int32_t *lpCharCount);

  int32_t _nVersion;  // from 1 on, the measured height includes the vertical spacing
  uint8_t _nFlags;    // K_UIRICHTEXT_FLAG_*
  KTextFace *_lpFont, *_lpOutlineFont;  // not owned
  float _fFontHeight, _fLineHeight;     // -1: the font's own
  int32_t _nFlow;                       // 1 right, 2 centred, 3 justified, 4 wrap anywhere, else left
  float _fSpacing;                      // extra character spacing
  int32_t _nVertAlign;                  // 0 top, 2 centred, any other bottom
  float _fVertSpacing;                  // the fonts' line spacing while laying out and drawing
  float _fTextOffsetX, _fTextOffsetY;
  int32_t _nDrawLimit;
  int32_t _nCharCount;
  float _fColorMul[4];
  float _fTextColor[4];  // outside any colour markup
  float _fFactors[2];    // kept within 0..1 and copied with the template
  float _fOutlineThickness;
  float _fOutlineColor[4];
  char *_lpszText;
  int32_t _nTextCapacity;
  TiXmlDocument *_lpDocument;  // the runs' texts point into it
  int32_t _nSpans;             // runs of one pass over the markup
  int32_t _nOutlineSpans;      // runs of the outline font, from _nOutlineStart on
  int32_t _nOutlineStart;
  int32_t _nSpanCapacity;
  KTextFaceSpan *_lpSpans;
  int32_t _nEngineFlow;
  float _fLaidOutHeight;
  char *_lpszManagedFontName;  // a font held from the game's font cache, released at the end
  int32_t _nManagedFontSize;

private:
  void clearRuns();
  bool reserveSpans(int32_t nCount);
  int32_t engineDrawLimit(const KTextFaceSpan *lpSpans, int32_t nSpans) const;
  void drawPass(KTextFaceSpan *lpSpans, int32_t nSpans, int32_t nPass, int32_t nOffsetX, int32_t nOffsetY, float fBlend,
                KPixelShader *lpShader);
};

#endif
