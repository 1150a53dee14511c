// The text element on a font of fixed metrics: flows, placement, outline
// copies, measuring in code units, stored text and template copies.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "tests/support/log_capture.h"
#include "tests/ui/probe_face.h"
#include "ui/KUIText.h"
#include "tests/ui/ui_test_support.h"

namespace {

// Fixture for one text element at a time. The face records its draws and is a fixture member, so
// it outlives the elements a test body deletes.
class TextElement : public UITree {
protected:
  // Sets the font before the text, because setText() without a font logs a complaint and stores
  // plain bytes. The caller deletes the result.
  KUIText *makeText(const char *lpszText, float fWidth = 200, float fHeight = 100) {
    KUIText *lpText = new KUIText(nullptr);
    lpText->setTextFont(&face);
    lpText->setSize(fWidth, fHeight);
    lpText->setText(lpszText);
    return lpText;
  }
  ProbeFace face;
};

TEST_F(TextElement, FlowModesOutsideOneToFourLayOutAsLeft) {
  // The offset is the whole part of the 2.5 thickness: flow 0 shifts the text right by 2, flow 1
  // left by 2, and the rest not at all. Modes 7 and -1 must match the row for 0 in both columns.
  struct Case {
    int nFlow, nLayoutFlow, nOffsetX;
  } cases[] = {{0, 0, 2}, {1, 1, -2}, {2, 2, 0}, {3, 3, 0}, {4, 4, 0}, {7, 0, 2}, {-1, 0, 2}};
  for (const Case &c : cases) {
    KUIText *lpText = makeText("flow");
    lpText->setTextOutlineThickness(2.5f);
    lpText->setTextOutlineColor(0, 0, 0, 0);
    lpText->setTextFlow((KUITextFlowMode)c.nFlow);
    EXPECT_EQ(lpText->_nLayoutFlow, c.nLayoutFlow) << "flow " << c.nFlow;
    // The face is shared by all cases, so earlier draws are dropped before the blit under test.
    face.draws.clear();
    lpText->blit(1, nullptr);
    ASSERT_FALSE(face.draws.empty());
    // The text itself is the last draw; the outline stays inside the box.
    EXPECT_EQ(face.draws.back().nOffsetX, c.nOffsetX) << "flow " << c.nFlow;
    delete lpText;
  }
}

TEST_F(TextElement, VerticalAlignmentPutsTheLastLineAtTheBottomEdge) {
  KUIText *lpText = makeText("one\ntwo", 200, 101);
  float fLaidOut = lpText->_fLaidOutHeight;
  ASSERT_GT(fLaidOut, 16.0f);  // two lines
  // The box height is odd so that rounding can show. If the two lines took 32, bottom would give
  // 69 and centre 34, from 34.5 rounded down. Mode 7 is no known alignment and is placed like top.
  struct Case {
    KUIVertAlignMode nMode;
    int32_t nOffsetY;
  } cases[] = {{K_UIELEMENT_TOP, 0},
               {K_UIELEMENT_BOTTOM, (int32_t)floorf(101 - fLaidOut)},
               {K_UIELEMENT_VCENTER, (int32_t)floorf((101 - fLaidOut) / 2)},
               {7, 0}};
  for (const Case &c : cases) {
    lpText->setTextVertAlignMode(c.nMode);
    face.draws.clear();
    lpText->blit(1, nullptr);
    ASSERT_EQ(face.draws.size(), 1u);
    EXPECT_EQ(face.draws[0].nOffsetY, c.nOffsetY) << "mode " << c.nMode;
  }
  // The last character of the bottom-aligned text ends at the box's edge.
  lpText->setTextVertAlignMode(K_UIELEMENT_BOTTOM);
  // Index 6 is the last "o" of "one\ntwo", since the line break counts as index 3.
  float fX1, fY1, fX2, fY2;
  ASSERT_TRUE(lpText->getCharacterPosInCurrentText(6, fX1, fY1, fX2, fY2));
  EXPECT_LE(fY2, 101.0f);
  EXPECT_GT(fY2, 101.0f - 2);
  delete lpText;
}

TEST_F(TextElement, OutlineCopiesSurroundTheTextThenTheTextIsDrawnOnce) {
  // The counts fit a square grid running from minus to plus the thickness in steps of one, without
  // its centre point. Thickness 1 gives 3 x 3 - 1 = 8 and 2 gives 5 x 5 - 1 = 24. Halves have no
  // point at the centre: 0.5 gives 2 x 2 = 4 and 1.5 gives 4 x 4 = 16.
  struct Case {
    float fThickness;
    size_t nCopies;
  } cases[] = {{0, 0}, {0.5f, 4}, {1, 8}, {1.5f, 16}, {2, 24}};
  for (const Case &c : cases) {
    KUIText *lpText = makeText("outlined");
    lpText->setTextFlow(K_UITEXT_CENTER);  // no outline shift
    lpText->setTextOutlineThickness(c.fThickness);
    lpText->setTextOutlineColor(0, 0, 1, 1);
    lpText->setTextOutlineLightness(0.5f);
    lpText->setTextColor(1, 0, 0, 1);
    face.draws.clear();
    lpText->blit(0.5f, nullptr);
    // An assertion that stops the test, since the loop below indexes the draws by the expected
    // count.
    ASSERT_EQ(face.draws.size(), c.nCopies + 1) << "thickness " << c.fThickness;
    int nAtCentre = 0;
    for (size_t i = 0; i < c.nCopies; i++) {
      const ProbeFace::Draw &d = face.draws[i];
      // Blue 1 times the outline lightness 0.5 gives 0.5, and alpha 1 times the blit's blend 0.5
      // gives 0.5.
      EXPECT_EQ(d.color[2], 0.5f);
      EXPECT_EQ(d.color[3], 0.5f);
      // The limit is truncated as well: at thickness 0.5 it is 0, so all four copies must land on
      // the text's own position.
      EXPECT_LE(abs(d.nOffsetX), (int)c.fThickness);
      EXPECT_LE(abs(d.nOffsetY), (int)c.fThickness);
      if (d.nOffsetX == 0 && d.nOffsetY == 0) nAtCentre++;
    }
    // Whole thicknesses leave the centre out; a half one truncates onto it.
    if (c.fThickness == 1) {
      EXPECT_EQ(nAtCentre, 0);
    }
    const ProbeFace::Draw &last = face.draws.back();
    EXPECT_EQ(last.color[0], 1.0f);
    // The text keeps its own red at full strength, so neither the outline's colour nor its
    // lightness may leak into it; the blend still halves its alpha.
    EXPECT_EQ(last.color[2], 0.0f);
    EXPECT_EQ(last.color[3], 0.5f);
    EXPECT_EQ(last.nOffsetX, 0);
    float color[4];
    face.getColor(color);
    EXPECT_EQ(color[0] + color[1] + color[2] + color[3], 4.0f) << "the font colour is reset to white";
    delete lpText;
  }
}

TEST_F(TextElement, CharacterPositionsAreBoundedInCodeUnitsOfTheFontsEncoding) {
  KUIText *lpText = makeText("abc");
  float fX1, fY1, fX2, fY2;
  EXPECT_TRUE(lpText->getCharacterPosInCurrentText(2, fX1, fY1, fX2, fY2));
  EXPECT_FALSE(lpText->getCharacterPosInCurrentText(3, fX1, fY1, fX2, fY2));
  EXPECT_FALSE(lpText->getCharacterPosInCurrentText(-1, fX1, fY1, fX2, fY2));
  EXPECT_FALSE(lpText->getCharacterPosInText(nullptr, 0, fX1, fY1, fX2, fY2));

  // The encoding changes under an element that already has this font, so the text is set again
  // afterwards to be stored and measured in 16-bit units.
  face.nEncoding = K_ENCODING_UTF16_LE;
  const char16_t wide[] = u"ab";  // four bytes, two units
  lpText->setText((const char *)wide);
  EXPECT_TRUE(lpText->getCharacterPosInCurrentText(1, fX1, fY1, fX2, fY2));
  EXPECT_FALSE(lpText->getCharacterPosInCurrentText(2, fX1, fY1, fX2, fY2));
  // Index 3 lies within the four bytes but beyond the two units, so a bound counted in bytes would
  // wrongly accept it.
  EXPECT_FALSE(lpText->getCharacterPosInCurrentText(3, fX1, fY1, fX2, fY2));
  delete lpText;

  // An element without a font has nothing to measure with: positions are refused and sizes are
  // zero.
  KUIText *lpBare = new KUIText(nullptr);
  EXPECT_FALSE(lpBare->getCharacterPosInText("abc", 0, fX1, fY1, fX2, fY2));
  EXPECT_EQ(lpBare->getTextWidth("abc"), 0.0f);
  EXPECT_EQ(lpBare->getTextHeight("abc"), 0.0f);
  delete lpBare;
}

TEST_F(TextElement, TextStoredForOneFontIsReadSafelyByAWiderOne) {
  LogCapture log;
  KUIText *lpText = new KUIText(nullptr);
  lpText->setSize(200, 100);
  lpText->setText("abc");  // no font: bytes
  EXPECT_EQ(log.count("UI: KUIText::setText() called without a font set"), 1);
  EXPECT_STREQ(lpText->getText(), "abc");
  ProbeFace wide;
  wide.nEncoding = K_ENCODING_UTF32;
  // With its one-byte terminator "abc" fills exactly one 32-bit unit, and that unit is not zero,
  // so a 32-bit reader meets no end mark within those four bytes.
  lpText->setTextFont(&wide);  // lays the three bytes out as 32-bit units
  EXPECT_GT(lpText->_fLaidOutHeight, 0.0f);
  wide.draws.clear();
  lpText->blit(1, nullptr);
  EXPECT_EQ(wide.draws.size(), 1u);
  // A text set through its own buffer survives the copy.
  lpText->setTextFont(&face);
  lpText->setText("a longer text than before");
  // The source points two characters into the element's own buffer, past "a ", so it must still be
  // readable while the new text is stored.
  lpText->setText(lpText->getText() + 2);
  EXPECT_STREQ(lpText->getText(), "longer text than before");
  delete lpText;
}

TEST_F(TextElement, MeasuresFollowTheElementsLayout) {
  KUIText *lpText = makeText("aaaa bbbb cccc", 60, 100);
  lpText->setTextFlow(K_UITEXT_JUSTIFIED);
  float widths[4] = {0, 0, 0, 0};
  int32_t nLines = lpText->getCurrentTextWidthArray(4, widths);
  EXPECT_EQ(nLines, 3);
  EXPECT_EQ(widths[0], 40.0f);
  EXPECT_LE(lpText->getCurrentTextWidth(), 60.0f);
  float fPlain = lpText->getCurrentTextHeight(false);
  lpText->setTextVertSpacing(20);
  // With false the height ignores the element's vertical spacing, so setting 20 changes nothing;
  // with true it equals the laid-out height, which did grow.
  EXPECT_EQ(lpText->getCurrentTextHeight(false), fPlain) << "the font's own spacing";
  EXPECT_EQ(lpText->getCurrentTextHeight(true), lpText->_fLaidOutHeight);
  EXPECT_GT(lpText->_fLaidOutHeight, fPlain);
  delete lpText;
}

TEST_F(TextElement, TemplatesOfAnotherClassGiveOnlyTheElementPart) {
  KUIText *lpText = makeText("kept");
  lpText->setTextColor(0, 1, 0, 1);
  KUIElement *lpPlain = new KUIElement(nullptr);
  lpPlain->setSize(33, 44);
  // A plain element has no text part to give. The size 33 x 44 comes across, while text, font and
  // colour stay as they were.
  lpText->copyFromTemplate(lpPlain);
  EXPECT_EQ(lpText->getWidth(), 33.0f);
  EXPECT_STREQ(lpText->getText(), "kept");
  EXPECT_EQ(lpText->getTextFont(), &face);
  EXPECT_EQ(lpText->_fTextColor[1], 1.0f);

  KUIText *lpCopy = new KUIText(nullptr);
  // Lightness 3 is stored as 1, and the copy below must receive the clamped value.
  lpText->setTextLightness(3);  // clamped
  lpText->setTextVertSpacing(7);
  lpCopy->copyFromTemplate(lpText);
  EXPECT_STREQ(lpCopy->getText(), "kept");
  EXPECT_EQ(lpCopy->getTextFont(), &face);
  EXPECT_EQ(lpCopy->_fTextLightness, 1.0f);
  EXPECT_EQ(lpCopy->getTextVertSpacing(), 7.0f);
  // The width has travelled twice: from the plain element to the text, and from there to the copy.
  EXPECT_EQ(lpCopy->getWidth(), 33.0f);
  EXPECT_TRUE(KUIText::isText(lpCopy));
  EXPECT_FALSE(KUIText::isText(lpPlain));
  delete lpCopy;
  delete lpPlain;
  delete lpText;
}

TEST_F(TextElement, WithoutAShaderTheShaderSwitchStaysOff) {
  KUIText *lpText = new KUIText(nullptr);
  // Switching on reports failure and leaves the flag off, while switching off succeeds even though
  // it was off already.
  EXPECT_FALSE(lpText->enableTextShader(true));  // no renderer programs here
  EXPECT_FALSE(lpText->_bTextShader);
  EXPECT_TRUE(lpText->enableTextShader(false));
  delete lpText;
}

}  // namespace
