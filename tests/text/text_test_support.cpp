/*
 * Replaces the renderer with one that draws nothing and writes down what it is asked to draw. The
 * table registered here makes the library create recording graphics and batches, and both append
 * their calls to the single device returned by textDevice(), which tests read and reset. A face of
 * fixed metrics makes the expected positions easy to work out by hand, and a global environment
 * starts the core and resource layers before the first test.
 */
#include "tests/text/text_test_support.h"

#include <string.h>

#include <gtest/gtest.h>

#include "core/KMiscTools.h"
#include "core/KQEL.h"
#include "resource/KResource.h"
#include "core/Erenderer.h"

// The renderer of this test program: the recording device.
namespace {
const KRendererTable g_recordingDevice = {
    [](Erenderer, bool, bool) -> KWindow * { return nullptr; },
    [](Erenderer) -> KGraphic * {
      RecordingGraphic *lpGraphic = new RecordingGraphic();
      // The device keeps a plain pointer as well, so a test can inspect the graphics the library
      // created.
      textDevice().graphics.push_back(lpGraphic);
      return lpGraphic;
    },
    [](Erenderer) -> KBatch * {
      textDevice().nBatches++;
      return new RecordingBatch();
    },
    [](Erenderer) -> KPixelShader * { return nullptr; },
};
// Registers during static initialisation, before main; the comma expression only supplies a value
// to initialise. The table is defined above it and so is ready first.
const bool g_bRegistered = (KQEL::registerRenderers(&g_recordingDevice), true);
}  // namespace

// A local static is built on first use, so the device exists whenever it is called.
TextDevice &textDevice() {
  static TextDevice device;
  return device;
}

bool RecordingGraphic::loadPictureFromPtr(const char *lpszPath, const unsigned char *lpData, size_t nSize,
                                          bool bTrueColor, bool bAlpha, bool bSplice, int32_t nMode,
                                          const SplicePiece *lpPieces) {
  // The path is recorded even when bFailLoads makes the load fail, so failed attempts can be
  // counted.
  path = lpszPath ? lpszPath : "";
  textDevice().pictureLoads.push_back(path);
  return !textDevice().bFailLoads;
}

bool RecordingGraphic::makePictureFromArray(const uint32_t *lpPixels, int32_t nW, int32_t nH, bool bTrueColor,
                                            bool bAlpha, bool bSplice, const SplicePiece *lpPieces) {
  // Copies the pixels, so they can be checked after the caller's array is gone.
  pixels.assign(lpPixels, lpPixels + (size_t)nW * nH);
  nWidth = nW;
  nHeight = nH;
  bTrueColorUpload = bTrueColor;
  return true;
}

void RecordingGraphic::blitRectTransformedBlended(float fX1, float fY1, float fX2, float fY2, short nDestX,
                                                  short nDestY, float, float fZoom, float fAlpha, bool, bool, float,
                                                  float) {
  textDevice().quads.push_back({this, fX1, fY1, fX2, fY2, (float)nDestX, (float)nDestY, fZoom, fAlpha});
}

bool RecordingBatch::allocateBuffer(int32_t nVertices, int32_t nKind) {
  _nCapacity = nVertices;
  _nKind = nKind;
  return true;
}

void RecordingBatch::beginBatch(KGraphic *lpGraphic) {
  // Later quads are recorded under this graphic, so a batch must begin before it draws.
  lpBound = lpGraphic;
  textDevice().nBegins++;
}

void RecordingBatch::endBatch() { textDevice().nEnds++; }

void RecordingBatch::blitRectFx(float fSX1, float fSY1, float fSX2, float fSY2, float fDestX, float fDestY, float,
                                float fZoom, float fAlpha, bool, bool, float, float) {
  textDevice().quads.push_back({lpBound, fSX1, fSY1, fSX2, fSY2, fDestX, fDestY, fZoom, fAlpha});
}

void RecordingBatch::blitQuad(float fSX1, float fSY1, float, float, float fSX3, float fSY3, float, float, float fX1,
                              float fY1, float, float, float, float, float, float, float fAlpha) {
  // The first and third source corners are opposite, which gives the same rectangle form as
  // blitRectFx. Only the first destination corner is kept, and the zoom is recorded as 1.
  textDevice().quads.push_back({lpBound, fSX1, fSY1, fSX3, fSY3, fX1, fY1, 1, fAlpha});
}

FixedFace::FixedFace() {
  auto add = [&](int32_t c, float fAdvance) {
    int32_t n = (int32_t)table.size();
    // Cells of 10 x 20, sixteen to a row: 'A' is entry 33, so its glyph starts at (10, 40) and
    // ends at (17, 55).
    float x = (float)((n % 16) * 10), y = (float)((n / 16) * 20);
    table.push_back({c, x, y, x + 7, y + 15, fAdvance, 20, 0, 1, 2});
  };
  for (int32_t c = 0x20; c <= 0x7E; c++) add(c, 10);
  add(0x2014, 10);
  for (int32_t c = 0x4E00; c <= 0x4E05; c++) add(c, 20);
  table.push_back({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  pairs.push_back({'A', 'V', -3});
  pairs.push_back({0, 0, 0});
  // Pointers are taken only after both tables are complete, since a later push_back could move the
  // storage.
  font.setFontTable(table.data(), pairs.data(), 0);
  font.loadPage(0, false, false);
}

std::vector<int32_t> utf32(const std::u32string &text) {
  std::vector<int32_t> units(text.begin(), text.end());
  // The terminator that the engine's UTF-32 reading stops at.
  units.push_back(0);
  return units;
}

std::string dejaVuPath() {
#ifdef _WIN32
  // Wine shows the Unix root as drive Z:.
  return "Z:/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#else
  return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#endif
}

namespace {

// The resource layer reads from the file system, as the game's does before any archive.
class TextEnvironment : public testing::Environment {
public:
  void SetUp() override {
    KMiscTools::initMiscTools();
    KResource::createDirectArchive();
  }
};

// GoogleTest takes ownership of the environment and runs its SetUp before any test.
testing::Environment *const g_lpEnvironment = testing::AddGlobalTestEnvironment(new TextEnvironment());

}  // namespace
