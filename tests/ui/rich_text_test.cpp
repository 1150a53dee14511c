// The rich-text element on fonts of fixed metrics: runs from markup, colours
// and fonts by nesting, pictures, the outline modes, draw limits, and markup
// that is damaged, deep or answered differently by the resolvers.
#include <gtest/gtest.h>

#include <string.h>

#include <map>
#include <string>

#include "core/KQEL.h"
#include "tests/support/log_capture.h"
#include "tests/ui/probe_face.h"
#include "render/KGraphic.h"
#include "ui/KUIRichText.h"
#include "tests/ui/ui_test_support.h"

namespace {

// Resolves the faces of its table, and the picture "dot" (8 x 6 of a graphic).
class TableRichText : public KUIRichText {
public:
  explicit TableRichText(KUIElement *lpParent) : KUIRichText(lpParent) {}

  // An unknown face returns false with the outputs untouched. A known one sets only the font and
  // leaves both heights as the caller prepared them.
  bool resolveFont(const char *lpszFace, KTextFace **lpFont, float *lpHeight, float *lpLineHeight) override {
    auto it = fonts.find(lpszFace);
    if (it == fonts.end()) return false;
    *lpFont = it->second;
    return true;
  }
  bool resolveImage(const char *lpszName, int32_t nFrame, KGraphic **lpGraphic, float *lpSrcRect, float *lpHeight,
                    bool *lpFlipX, bool *lpFlipY) override {
    // A resolver whose answer changes between the two walks over the markup.
    if (bFlaky) return (nImageQuestions++ % 2) == 1;
    if (strcmp(lpszName, "dot")) return false;
    *lpGraphic = lpPicture;
    // Left and top stay as the caller set them; only the right and bottom edges, 8 and 6, are
    // given.
    lpSrcRect[2] = 8;
    lpSrcRect[3] = 6;
    nLastFrame = nFrame;
    return true;
  }

  std::map<std::string, KTextFace *> fonts;
  KGraphic *lpPicture = nullptr;
  bool bFlaky = false;
  // Counts the questions asked while bFlaky is set. Starting from 0, the first is refused, the
  // second accepted without filling in any output, the third refused, and so on.
  int nImageQuestions = 0;
  int32_t nLastFrame = -1;
};

class RichText : public UITree {
protected:
  void SetUp() override {
    UITree::SetUp();
    lpPicture = KQEL::createKGraphic();
    lpRich = new TableRichText(nullptr);
    lpRich->lpPicture = lpPicture;
    lpRich->fonts["bold"] = &bold;
    lpRich->setTextFont(&face);
    lpRich->setSize(400, 100);
  }
  void TearDown() override {
    // The element was made without a parent, so the fixture deletes it, before the picture that
    // its runs may point to and before the tree is taken down.
    delete lpRich;
    delete lpPicture;
    UITree::TearDown();
  }
  // The characters drawn by both fonts, in order.
  std::string drawnText() {
    std::string text;
    // The plain font's draws are joined first and the bold font's after them, whatever order the
    // element drew them in.
    for (const ProbeFace::Draw &d : face.draws) text += d.text;
    for (const ProbeFace::Draw &d : bold.draws) text += d.text;
    return text;
  }
  void clearDraws() {
    face.draws.clear();
    bold.draws.clear();
  }

  // Members of the fixture, so they outlive the element, whose runs hold pointers to them.
  ProbeFace face, bold;
  KGraphic *lpPicture = nullptr;
  TableRichText *lpRich = nullptr;
};

TEST_F(RichText, AColourTagMakesAMiddleRunOfItsColour) {
  lpRich->setTextColor(0, 1, 0, 1);
  lpRich->setText("a<font color=\"#F00\">b</font>c");
  ASSERT_EQ(lpRich->_nSpans, 3);
  EXPECT_EQ(lpRich->getCharacterCount(), 3);
  const KTextFaceSpan *s = lpRich->_lpSpans;
  EXPECT_STREQ(s[0].lpszText, "a");
  EXPECT_STREQ(s[1].lpszText, "b");
  EXPECT_STREQ(s[2].lpszText, "c");
  // In fColor the first index picks the text colour (0) or the outline colour (1), the second red,
  // green, blue or alpha. A single hex digit fills only the high half of its byte: F gives 0xF0,
  // which is 240, not 255.
  EXPECT_EQ(s[1].fColor[0][0], 240.0f / 255.0f);
  EXPECT_EQ(s[1].fColor[0][1], 0.0f);
  EXPECT_EQ(s[0].fColor[0][1], 1.0f);
  EXPECT_EQ(s[2].fColor[0][1], 1.0f);

  clearDraws();
  lpRich->blit(1, nullptr);
  // One draw for each run, in the order of the markup, each with the font colour set just before
  // it.
  ASSERT_EQ(face.draws.size(), 3u);
  EXPECT_EQ(face.draws[1].text, "b");
  EXPECT_EQ(face.draws[1].color[0], 240.0f / 255.0f);
  EXPECT_EQ(face.draws[2].color[1], 1.0f);
}

TEST_F(RichText, NestedFontTagsOverrideOnlyWhatTheyName) {
  // Four runs: the outer tag sets text and outline colour, the inner one replaces the face and the
  // text colour only, and the last tag stands outside both. Tag names match in capitals as well.
  lpRich->setText("<FONT color=\"#0F0\" outline=\"#00F\">a<font face=\"bold\" color=\"#F00\">b</font>c</FONT>"
                  "<font face=\"missing\">d</font>");
  ASSERT_EQ(lpRich->_nSpans, 4);
  const KTextFaceSpan *s = lpRich->_lpSpans;
  EXPECT_EQ(s[0].lpFace, &face);
  EXPECT_EQ(s[1].lpFace, &bold);
  EXPECT_EQ(s[1].fColor[0][0], 240.0f / 255.0f);
  EXPECT_EQ(s[1].fColor[1][2], 240.0f / 255.0f) << "the outline colour is inherited";
  EXPECT_EQ(s[2].lpFace, &face);
  EXPECT_EQ(s[2].fColor[0][1], 240.0f / 255.0f) << "the outer colour holds after the inner tag";
  EXPECT_EQ(s[3].lpFace, &face) << "a face that does not resolve keeps the inherited font";
  // Outside the outer tag the element's own colour is back: its red is 1, where the outer green
  // would have given 0.
  EXPECT_EQ(s[3].fColor[0][0], 1.0f);
}

TEST_F(RichText, PicturesThatResolveAreRunsOfOneCharacter) {
  lpRich->setText("a<img name=\"dot\" frame=\"3\" color=\"#80FF0000\"/>b<img name=\"nothing\"/>c");
  // The runs are "a", the picture, "b" and "c". The unresolved picture makes no run of its own,
  // yet the text on either side of it stays in separate runs.
  ASSERT_EQ(lpRich->_nSpans, 4);
  EXPECT_EQ(lpRich->getCharacterCount(), 4);
  EXPECT_EQ(lpRich->nLastFrame, 3);
  const KTextFaceSpan &image = lpRich->_lpSpans[1];
  EXPECT_EQ(image.lpFace, nullptr);
  EXPECT_EQ(image.lpGraphic, lpPicture);
  EXPECT_STREQ(image.lpszText, "*");
  // The resolver gives no height, so the run takes that of the source rectangle, 6.
  EXPECT_EQ(image.fHeight, 6.0f);
  EXPECT_EQ(image.fLineHeight, 6.0f);
  // With eight digits the first two are the alpha: 0x80 is 128 of 255.
  EXPECT_EQ(image.fColor[0][3], 128.0f / 255.0f);
  EXPECT_EQ(image.fColor[1][3], 0.0f);
}

TEST_F(RichText, BlanksStayAsWritten) {
  lpRich->setText("a   b\t c");
  ASSERT_EQ(lpRich->_nSpans, 1);
  EXPECT_STREQ(lpRich->_lpSpans[0].lpszText, "a   b\t c");
  // One "a", three blanks, "b", a tab, a blank and "c" make 8; an XML reader that condensed white
  // space would leave fewer.
  EXPECT_EQ(lpRich->getCharacterCount(), 8);
}

TEST_F(RichText, TheDrawLimitCountsCharactersAndPictures) {
  lpRich->setText("ab<img name=\"dot\"/><font color=\"#F00\">cd</font>");
  ASSERT_EQ(lpRich->getCharacterCount(), 5);
  struct Case {
    int32_t nLimit;
    // The picture uses up a place in the limit but no font draws it: a limit of 4 covers "a", "b",
    // the picture and "c", so the fonts show "abc". A limit of 0 draws nothing and -1 sets no
    // limit.
    const char *lpszDrawn;
  } cases[] = {{0, ""}, {1, "a"}, {4, "abc"}, {5, "abcd"}, {-1, "abcd"}};
  for (const Case &c : cases) {
    lpRich->setDrawLimit(c.nLimit);
    clearDraws();
    lpRich->blit(1, nullptr);
    EXPECT_EQ(drawnText(), c.lpszDrawn) << "limit " << c.nLimit;
  }
}

TEST_F(RichText, OutlineCopiesThenTheText) {
  lpRich->setTextOutlineThickness(1);
  lpRich->setTextOutlineColor(0, 0, 1, 1);
  lpRich->setText("ab");
  clearDraws();
  lpRich->blit(1, nullptr);
  // Eight outline copies and then the text itself make nine draws for the single run.
  ASSERT_EQ(face.draws.size(), 9u);
  for (int i = 0; i < 8; i++) EXPECT_EQ(face.draws[i].color[2], 1.0f) << i;
  // Text and outline both have full blue here, so it is the red on the next line that tells the
  // text from the copies.
  EXPECT_EQ(face.draws[8].color[2], 1.0f);
  EXPECT_EQ(face.draws[8].color[0], 1.0f) << "the text colour last";
}

TEST_F(RichText, AnOutlineFontDrawsTheSecondHalfOfTheRuns) {
  LogCapture log;
  lpRich->setFlags(K_UIRICHTEXT_FLAG_USE_OUTLINE_FONT);
  lpRich->setTextOutlineThickness(3);  // no copies in this mode
  lpRich->setTextOutlineColor(0, 0, 1, 1);
  lpRich->setText("ab");
  // The flag alone is not enough: without an outline font setText() logs once and builds no
  // outline runs.
  EXPECT_EQ(log.count("called with K_UIRICHTEXT_FLAG_USE_OUTLINE_FONT set and without an outline font"), 1);
  EXPECT_EQ(lpRich->_nOutlineSpans, 0);
  lpRich->setTextOutlineFont(&bold);
  // The runs are built by setText(), so the text is set again once the outline font is there.
  lpRich->setText("a<font color=\"#F00\">b</font>");
  ASSERT_EQ(lpRich->_nSpans, 2);
  ASSERT_EQ(lpRich->_nOutlineSpans, 2);
  // Outline runs lie in the same array from _nOutlineStart on, in the order of the text runs:
  // start + 1 is the outline of "b".
  const KTextFaceSpan &outline = lpRich->_lpSpans[lpRich->_nOutlineStart + 1];
  EXPECT_EQ(outline.lpFace, &bold);
  EXPECT_EQ(outline.fColor[1][2], 1.0f);
  clearDraws();
  lpRich->blit(1, nullptr);
  // Two runs, each drawn once by either font; the thickness of 3 adds no copies.
  EXPECT_EQ(bold.draws.size(), 2u);
  EXPECT_EQ(face.draws.size(), 2u);
  lpRich->setTextOutlineColor(0, 0, 1, 0);  // an invisible outline is not drawn
  clearDraws();
  lpRich->blit(1, nullptr);
  EXPECT_EQ(bold.draws.size(), 0u);
}

TEST_F(RichText, DamagedMarkupLeavesNothingToDraw) {
  // Sound markup first, so that there are runs which the damaged text has to clear away.
  lpRich->setText("a<font color=\"#F00\">b</font>");
  ASSERT_EQ(lpRich->_nSpans, 2);
  struct Case {
    std::string markup;
    // The number of parse errors expected. Unreadable markup logs one; a colour that makes no
    // sense or a picture without a name is still well-formed XML and logs none.
    int nLogged;
  } cases[] = {{"<font>open", 1},
               {"a</b>", 1},
               {std::string(100000, '<'), 1},
               {[] {
                  std::string deep;
                  for (int i = 0; i < 100000; i++) deep += "<font>";
                  return deep;
                }(),
                1},
               {"<font color=\"#" + std::string(100000, 'F') + "\">x</font>", 0},
               {"<font color=\"not a colour\">x</font><img/><img name=\"\"/>", 0}};
  for (const Case &c : cases) {
    LogCapture log;
    lpRich->setText(c.markup.c_str());
    EXPECT_EQ(log.count("UI: error parsing text in KUIRichText::setText(): "), c.nLogged) << c.markup.substr(0, 20);
    // The element keeps the markup as it was given, even when it could not be read.
    EXPECT_STREQ(lpRich->getText(), c.markup.c_str());
    clearDraws();
    lpRich->blit(1, nullptr);  // under the sanitizer: no run points into a deleted document
    if (c.nLogged) {
      EXPECT_EQ(lpRich->_nSpans, 0);
      EXPECT_EQ(face.draws.size(), 0u);
      EXPECT_EQ(lpRich->getLaidOutHeight(), 0.0f);
    }
  }
}

// Markup nested a level at a time, plainly and with an end tag or a quote
// hidden where the XML reader reads text: in a CDATA section, a comment, the
// two bytes a lead byte takes with it, or a "<!", "<?" or declaration node,
// which ends at its first '>'. The reader recurses once a level: up to the
// limit each form is read, past it refused, also at the length that
// overflowed the reader's stack (natively; on 32 bits 45 KB did).
TEST_F(RichText, MarkupOfEveryFormNestsNoDeeperThanTheCheck) {
  const struct Form {
    // A markup is lpszBefore, then lpszLevel once for each level, then lpszAfter, then as many end
    // tags as levels.
    const char *lpszName, *lpszBefore, *lpszLevel, *lpszAfter;
  } forms[] = {{"plain", "", "<font>a", ""},
               {"CDATA", "", "<font><![CDATA[></font>]]>", ""},
               {"comment", "", "<font>a<!-- </font> -->", ""},
               {"lead byte", "", "<font>\xE0</font>", ""},
               {"quote in <!", "<!x '>", "<font>a", "'>"},
               {"quote in <?", "<?x '>", "<font>a", "'?>"},
               {"quote in a declaration", "<?xml x='>", "<font>a", "'>"}};
  const size_t kOverflowBytes = 600 * 1024;
  for (const Form &form : forms) {
    auto nested = [&](size_t nLevels) {
      std::string markup = form.lpszBefore;
      for (size_t i = 0; i < nLevels; i++) markup += form.lpszLevel;
      markup += form.lpszAfter;
      for (size_t i = 0; i < nLevels; i++) markup += "</font>";
      return markup;
    };
    // Enough levels to fill the 600 KB: a plain level takes 7 bytes and its end tag 7 more, so
    // 614400 / 14 gives 43885 levels.
    const size_t kOverflowLevels = kOverflowBytes / (strlen(form.lpszLevel) + strlen("</font>"));
    // The last depth accepted, the first one refused, and one far beyond it.
    for (size_t nLevels : {(size_t)256, (size_t)257, kOverflowLevels}) {
      SCOPED_TRACE(std::string(form.lpszName) + " at " + std::to_string(nLevels));
      LogCapture log;
      lpRich->setText(nested(nLevels).c_str());
      bool bRefused = nLevels > 256;
      EXPECT_EQ(log.count("UI: error parsing text in KUIRichText::setText(): nesting too deep"), bRefused ? 1 : 0);
      // The shorter text matches every parse error. Equal counts mean that up to the limit the
      // reader accepts the form, and that past it the nesting check is the only one to complain.
      EXPECT_EQ(log.count("UI: error parsing text"), bRefused ? 1 : 0);
      EXPECT_EQ(lpRich->_nSpans > 0, !bRefused);
      clearDraws();
      lpRich->blit(1, nullptr);
    }
  }
}

TEST_F(RichText, ResolversThatChangeTheirAnswerNeverOverrunTheRuns) {
  lpRich->bFlaky = true;
  // An odd number of pictures makes the answers flip between the walks, given one question per
  // picture in each. With three, the first walk hears no, yes, no and the second yes, no, yes: two
  // pictures where room was counted for one.
  for (const char *lpszMarkup : {"<img name=\"x\"/>", "a<img name=\"x\"/>b<img name=\"y\"/><img name=\"z\"/>"}) {
    // Starts each markup with a refusal, so that the first walk counts too few.
    lpRich->nImageQuestions = 0;
    lpRich->setText(lpszMarkup);
    // The second walk has to stop at the room made by the first, however many pictures resolve
    // now.
    EXPECT_LE(lpRich->_nSpans, lpRich->_nSpanCapacity);
    lpRich->blit(1, nullptr);
  }
}

TEST_F(RichText, WithoutAFontTheRunsDrawNothing) {
  LogCapture log;
  // Made without the fixture's setup, so it has no font; setText() reports that once, and drawing
  // and measuring must still work.
  TableRichText *lpBare = new TableRichText(nullptr);
  lpBare->setSize(100, 100);
  lpBare->setText("a");
  EXPECT_EQ(log.count("UI: KUIRichText::setText() called without a font set"), 1);
  lpBare->blit(1, nullptr);
  EXPECT_EQ(lpBare->getLaidOutHeight(), 0.0f);

  // A copy takes the template's settings and its text.
  lpRich->setTextVertSpacing(9);
  lpRich->setText("x<font color=\"#F00\">y</font>");
  lpBare->copyFromTemplate(lpRich);
  EXPECT_EQ(lpBare->_lpFont, &face);
  EXPECT_EQ(lpBare->_fVertSpacing, 9.0f);
  // The runs are built anew from the copied text with the copied font: "x" and "y". The width
  // changes from the element's own 100 to the template's 400.
  EXPECT_EQ(lpBare->_nSpans, 2);
  EXPECT_EQ(lpBare->getWidth(), 400.0f);
  delete lpBare;
}

TEST_F(RichText, TheLaidOutHeightPlacesTheTextAtTheBottom) {
  // At 10 pixels a character, 20 holds just two, so each word takes a line of its own and the
  // height passes the 16 of a single line.
  lpRich->setSize(20, 100);
  lpRich->setText("aa bb cc");
  float fHeight = lpRich->getLaidOutHeight();
  ASSERT_GT(fHeight, 16.0f);
  lpRich->setTextVertAlignMode(1);
  clearDraws();
  lpRich->blit(1, nullptr);
  ASSERT_FALSE(face.draws.empty());
  // A wider box lays the text out on one line.
  lpRich->setSize(400, 100);
  // The new size counts without another setText(): eight characters need 80 pixels, well within
  // 400.
  EXPECT_LT(lpRich->getLaidOutHeight(), fHeight);
}

}  // namespace
