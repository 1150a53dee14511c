// Multi-line layout of a 20,000-character paragraph in DejaVu Sans 16 px
// (height and width modes, pages built), against FreeType loading the same
// characters on the same face; also the time to build the glyph pages.
#include <stdio.h>
#include <string.h>

#include <string>

#include "core/KMiscTools.h"
#include "resource/KResource.h"
#include "tests/core/bench_clock.h"
#include "text/KTextEncoding.h"
#include "text/KTrueText.h"

namespace {

#ifdef _WIN32
const char kFont[] = "Z:/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#else
const char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#endif

// Words of 2 to 9 letters, chosen by a fixed sequence, with a line feed
// about every 2,000 characters (a source line holds at most 4,094).
std::string paragraph(size_t nLength) {
  std::string text;
  uint32_t nState = 12345;
  while (text.size() < nLength) {
    if (text.size() % 2000 < 10 && text.size() > 10 && text.back() == ' ') text.back() = '\n';
    nState = nState * 1103515245u + 12345u;
    int nWord = 2 + (int)((nState >> 16) % 8);
    for (int i = 0; i < nWord && text.size() < nLength; i++) {
      nState = nState * 1103515245u + 12345u;
      text += (char)('a' + (nState >> 16) % 26);
    }
    if (text.size() < nLength) text += ' ';
  }
  return text;
}

}  // namespace

int main() {
  KMiscTools::initMiscTools();
  KResource::createDirectArchive();
  KTrueText font;
  if (!font.loadFontFile(kFont)) {
    printf("cannot open %s\n", kFont);
    return 1;
  }
  const int kRounds = 3;
  double fStart = threadMillis();
  for (int i = 0; i < kRounds; i++) {
    font.setPixelHeight(15);
    font.setPixelHeight(16);
  }
  double fPages = (threadMillis() - fStart) / (2 * kRounds);

  std::string text = paragraph(20000);
  FT_Face lpFace = font.getFace();
  fStart = threadMillis();
  for (int r = 0; r < kRounds; r++)
    for (char c : text) FT_Load_Char(lpFace, (FT_ULong)(unsigned char)c, FT_LOAD_DEFAULT);
  double fFloor = (threadMillis() - fStart) / kRounds;

  // Layout is much faster than the floor: more rounds, for the clock's coarse step.
  const int kLayoutRounds = 50;
  int32_t nHeight = 0, nWidth = 0;
  fStart = threadMillis();
  for (int r = 0; r < kLayoutRounds; r++) nHeight = font.getMultilineHeight(text.c_str(), 0, 400, 0, 0, 0);
  double fMode0 = (threadMillis() - fStart) / kLayoutRounds;
  fStart = threadMillis();
  for (int r = 0; r < kLayoutRounds; r++) nWidth = font.getMultilineWidth(text.c_str(), 0, 400, 0, 0, 0);
  double fMode5 = (threadMillis() - fStart) / kLayoutRounds;

  printf("glyph pages, 225 characters at 16 px: %.2f ms\n", fPages);
  printf("FT_Load_Char x %zu (floor): %.2f ms\n", text.size(), fFloor);
  printf("layout mode 0 (height %d): %.2f ms, %.2fx the floor\n", (int)nHeight, fMode0, fMode0 / fFloor);
  printf("layout mode 5 (width %d): %.2f ms, %.2fx the floor\n", (int)nWidth, fMode5, fMode5 / fFloor);
  return 0;
}
