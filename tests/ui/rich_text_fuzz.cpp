// Markup from outside through the rich-text element: set, measure and draw,
// in every flow, outline mode and draw limit, on a font of fixed metrics.
// The resolvers answer some faces and pictures, and change their answers
// between the two walks over the markup. The XML reader, building the
// document, recursed no deeper than the nesting check lets through, wherever
// the markup hides an end tag or a quote.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "render/KPlaceholders.h"
#include "text/KText.h"
#include "tinyxml.h"
#include "ui/KUIRichText.h"

namespace {

KText *makeFont(float fAdvance) {
  static std::vector<KTextCharacter> tables[2];
  std::vector<KTextCharacter> &table = tables[fAdvance > 10];
  for (int32_t c = 0x20; c < 0x7F; c++) table.push_back({c, 0, 0, 7, 15, fAdvance, 20, 0, 1, 2});
  for (int32_t c = 0x4E00; c < 0x4E10; c++) table.push_back({c, 0, 0, 19, 15, 20, 20, 0, 0, 2});
  table.push_back({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  KText *lpFont = new KText();
  lpFont->setFontTable(table.data(), nullptr, 0);
  return lpFont;
}

class FuzzRichText : public KUIRichText {
public:
  FuzzRichText(KTextFace *lpBold) : KUIRichText(nullptr), _lpBold(lpBold) {}

  bool resolveFont(const char *lpszFace, KTextFace **lpFont, float *lpHeight, float *lpLineHeight) override {
    if (strcmp(lpszFace, "b")) return false;
    *lpFont = _lpBold;
    *lpHeight = (float)(strlen(lpszFace) * 7 % 30);
    return true;
  }
  bool resolveImage(const char *lpszName, int32_t nFrame, KGraphic **lpGraphic, float *lpSrcRect, float *lpHeight,
                    bool *lpFlipX, bool *lpFlipY) override {
    if (!strcmp(lpszName, "odd") && (_nQuestions++ % 2) == 0) return false;
    if (lpszName[0] != 'i' && strcmp(lpszName, "odd")) return false;
    *lpGraphic = &_picture;
    lpSrcRect[0] = (float)(nFrame % 5);
    lpSrcRect[2] = (float)(nFrame % 40);
    lpSrcRect[3] = (float)(nFrame % 17) - 3;
    *lpFlipX = nFrame & 1;
    return true;
  }

private:
  KTextFace *_lpBold;
  KGraphicPlaceholder _picture;
  int32_t _nQuestions = 0;
};

// The levels the reader recursed through to build the document, walked
// without recursing: a deep document must not overflow the walk that checks
// it. The reader goes a level down for an element's content, whose nodes it
// reads there: its deepest level is the deepest element holding a node. An
// element holding none, closed on the spot or at once by its end tag, takes
// it no further down.
int32_t readerLevels(TiXmlNode *lpDocument) {
  int32_t nDepth = 0, nDeepest = 0;
  TiXmlNode *lpNode = lpDocument->FirstChild();
  while (lpNode) {
    bool bElement = lpNode->Type() == TiXmlNode::TINYXML_ELEMENT;
    if (bElement && lpNode->FirstChild()) {
      if (nDepth + 1 > nDeepest) nDeepest = nDepth + 1;
      nDepth++;
      lpNode = lpNode->FirstChild();
      continue;
    }
    while (lpNode && !lpNode->NextSibling()) {
      lpNode = lpNode->Parent();
      if (lpNode == lpDocument) lpNode = nullptr;
      if (lpNode) nDepth--;
    }
    if (lpNode) lpNode = lpNode->NextSibling();
  }
  return nDeepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  static KWindowPlaceholder *lpWindow = nullptr;
  static KText *lpFont = nullptr, *lpBold = nullptr;
  if (!lpWindow) {
    lpWindow = new KWindowPlaceholder(false, false, "Fuzz: ");
    KUIElement::initialize(lpWindow);
    lpFont = makeFont(10);
    lpBold = makeFont(12);
  }
  if (nSize < 3) return 0;
  std::string markup((const char *)lpData + 3, nSize - 3);

  FuzzRichText *lpRich = new FuzzRichText(lpBold);
  lpRich->setTextFont(lpFont);
  if (lpData[0] & 8) lpRich->setTextOutlineFont(lpBold);
  lpRich->setFlags(lpData[0] & 7);
  lpRich->setVersion(lpData[0] >> 7);
  lpRich->setTextFlow(lpData[1] % 7);
  lpRich->setTextVertAlignMode(lpData[1] / 7 % 4);
  lpRich->setTextOutlineThickness((float)(lpData[2] % 3) * 0.75f);
  lpRich->setDrawLimit((int32_t)(lpData[2] / 3) - 1);
  lpRich->setSize((float)(lpData[2] % 90), 60);
  lpRich->setText(markup.c_str());
  // The wrapping element, then the markup's 256 levels at most.
  if (readerLevels(lpRich->_lpDocument) > 257) abort();
  lpRich->getLaidOutHeight();
  lpRich->blit(1, nullptr);
  // A narrower box, then markup set from the element's own text.
  lpRich->setSize(7, 60);
  lpRich->setText(lpRich->getText());
  lpRich->blit(0.5f, nullptr);
  delete lpRich;
  return 0;
}
