// A font of fixed metrics for the text elements' tests: every character is 10
// pixels wide and the font 16 high; nothing reaches a device, and every draw
// the elements ask of it is recorded with the font colour at that moment.
#ifndef PROBE_FACE_H
#define PROBE_FACE_H

#include <string>
#include <vector>

#include "text/KTextEncoding.h"
#include "text/KTextFace.h"

class ProbeFace : public KTextFace {
public:
  struct Draw {
    std::string text;  // ASCII of the code points (multi-line draws: empty)
    int32_t nOffsetX, nOffsetY;
    float color[4];
  };

  int32_t getEncoding() override { return nEncoding; }
  int32_t getHeight() override { return 16; }
  bool hasCharacter(int32_t nChar) override { return true; }
  void drawMultilineClipped(const char *lpszText, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2, int32_t nFlow,
                            int32_t nOffsetX, int32_t nOffsetY, float fSpacing, int32_t nCursor,
                            KTextCursorCallback lpCallback, void *lpUserData, float fHeight) override {
    record("", nOffsetX, nOffsetY);
  }
  bool drawStringClipped(const char *lpszText, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2, int32_t nOffsetX,
                         int32_t nOffsetY, float fSpacing, int32_t nCursor, KTextCursorCallback lpCallback,
                         void *lpUserData, int32_t nEncoding, int32_t *lpPrevChar, int32_t *lpEnd,
                         KMatrix *lpMatrix) override {
    std::string text;
    int32_t nAt = 0;
    while (int32_t c = decodeChar(resolveEncoding(nEncoding), lpszText, &nAt, true)) text += (char)c;
    record(text, nOffsetX, nOffsetY);
    if (lpEnd) *lpEnd = nOffsetX + 10 * (int32_t)text.size();
    return true;
  }

  int32_t nEncoding = K_ENCODING_UTF8;
  std::vector<Draw> draws;

protected:
  bool prepareGlyphs() override { return true; }
  bool lookupGlyph(int32_t nChar, Glyph *lpGlyph) override {
    lpGlyph->set(0, 0, 9, 15, 10, 0, 0, 0, 0, 0);
    return true;
  }
  float kerningOf(int32_t nPrevious, int32_t nCurrent) override { return 0; }

private:
  void record(const std::string &text, int32_t nOffsetX, int32_t nOffsetY) {
    Draw draw{text, nOffsetX, nOffsetY, {0, 0, 0, 0}};
    getColor(draw.color);
    draws.push_back(draw);
  }
};

#endif
