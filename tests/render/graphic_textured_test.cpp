// The textured graphic base on a device that records its calls and keeps its
// texels in memory: what reaches the device, and what never does.
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "image/KImage.h"
#include "image/KImageCodec.h"
#include "render/KGraphicTextured.h"
#include "render/KPlaceholders.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"

namespace {

// A texture of the recording device: its texels, row after row.
struct MemoryTexture {
  int32_t nWidth, nHeight;
  std::vector<uint32_t> texels;
};

class RecordingTextured : public KGraphicWithoutDrawing<KGraphicTextured> {
public:
  // The list changes and is walked under its lock, as a back end's.
  RecordingTextured() : KGraphicWithoutDrawing<KGraphicTextured>("REC: ") {
    KSysLockScope scope(listLock());
    live().push_back(this);
  }
  ~RecordingTextured() override {
    releaseForDestruction();
    KSysLockScope scope(listLock());
    live().erase(std::find(live().begin(), live().end(), this));
  }

  std::vector<std::string> calls;  // the device steps, in order
  KTextureLimits limits = {true, 2048, 2048};
  int32_t nRefusedTexture = -1;  // the device refuses to create this texture

protected:
  bool waitForDevice() override {
    calls.push_back("wait");
    return true;
  }
  // The caps the window read at its creation: not a device call.
  KTextureLimits getTextureLimits() override { return limits; }
  bool createTexture(int32_t nIndex, int32_t nWidth, int32_t nHeight, bool bRenderTarget, bool bMipmaps) override {
    calls.push_back("create " + std::to_string(nIndex) + " " + std::to_string(nWidth) + "x" + std::to_string(nHeight));
    if (nRefusedTexture == nIndex) {
      releaseTexture(nIndex);
      return false;
    }
    releaseTexture(nIndex);
    _owned[nIndex].reset(new MemoryTexture{nWidth, nHeight, std::vector<uint32_t>((size_t)nWidth * nHeight)});
    _textures[nIndex].lpTexture = _owned[nIndex].get();
    return true;
  }
  void writeTexels(const uint32_t *lpPixels, const uint32_t *lpMask, int32_t nWidth, int32_t nHeight, int32_t nTexture,
                   int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2, int32_t nDestX, int32_t nDestY) override {
    calls.push_back("write " + std::to_string(nTexture));
    MemoryTexture *lpTexture = (MemoryTexture *)_textures[nTexture].lpTexture;
    for (int32_t y = nY1; y < nY2; y++)
      for (int32_t x = nX1; x < nX2; x++)
        lpTexture->texels[(size_t)(nDestY + y - nY1) * lpTexture->nWidth + (nDestX + x - nX1)] =
            lpPixels[(size_t)y * nWidth + x];
  }
  void readTexels(int32_t nTexture, uint32_t *lpOut, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                  int32_t nDestX, int32_t nDestY, int32_t nOutRowLength) override {
    calls.push_back("read " + std::to_string(nTexture) + " (" + std::to_string(nX1) + "," + std::to_string(nY1) +
                    ")-(" + std::to_string(nX2) + "," + std::to_string(nY2) + ")");
    const MemoryTexture *lpTexture = (const MemoryTexture *)_textures[nTexture].lpTexture;
    for (int32_t y = nY1; y < nY2; y++)
      for (int32_t x = nX1; x < nX2; x++)
        lpOut[(size_t)(nDestY + y - nY1) * nOutRowLength + (nDestX + x - nX1)] =
            lpTexture->texels[(size_t)y * lpTexture->nWidth + x];
  }
  void releaseTexture(int32_t nIndex) override {
    // A view only forgets what it borrowed.
    if (_owned[nIndex]) calls.push_back("release " + std::to_string(nIndex));
    _owned[nIndex].reset();
    _textures[nIndex].lpTexture = nullptr;
  }
  void forEachGraphic(const std::function<void(KGraphicTextured *)> &fn) override {
    KSysLockScope scope(listLock());
    for (RecordingTextured *lpGraphic : live()) fn(lpGraphic);
  }
  KSysLock *getGraphicListLock() override { return listLock(); }

private:
  static KSysLock *listLock() {
    static KSysLock lock;
    return &lock;
  }
  static std::vector<RecordingTextured *> &live() {
    static std::vector<RecordingTextured *> graphics;
    return graphics;
  }
  std::unique_ptr<MemoryTexture> _owned[K_MAXSPLICEPIECES];
};

// A w x h picture whose every pixel differs, opaque, R, G, B, A bytes in memory.
std::vector<uint32_t> pattern(int32_t w, int32_t h) {
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) pixels.push_back(0xff000000u | (uint32_t)(x * 7) | (uint32_t)(y * 13) << 8);
  return pixels;
}

// The pattern as PNG bytes.
std::string png(int32_t w, int32_t h) {
  std::vector<uint32_t> pixels = pattern(w, h);
  uint32_t *lpPixels = new uint32_t[pixels.size()];
  std::copy(pixels.begin(), pixels.end(), lpPixels);
  KImage image;
  storeDecodedImage(&image, w, h, lpPixels, false, false);
  unsigned char *lpData = nullptr;
  size_t nSize = 0;
  EXPECT_TRUE(image.encode(K_IMAGE_PNG, &lpData, &nSize));
  std::string bytes((const char *)lpData, nSize);
  delete[] lpData;
  return bytes;
}

class GraphicTextured : public testing::Test {
protected:
  void SetUp() override { KImage::registerHandlers(); }
};

// Loader threads decode in mode 1: nothing of the device is touched, and the
// upload on the main thread does it all.
TEST_F(GraphicTextured, DecodingAloneMakesNoDeviceCall) {
  std::string bytes = png(24, 12);
  RecordingTextured g;
  ASSERT_TRUE(g.loadPictureFromPtr("p.png", (const unsigned char *)bytes.data(), bytes.size(), true, false, false,
                                   K_LOAD_DECODE, nullptr));
  EXPECT_EQ(g.calls, std::vector<std::string>{});
  EXPECT_EQ(g.getWidth(), 24);
  ASSERT_TRUE(g.loadPictureFromPtr("p.png", nullptr, 0, true, false, false, K_LOAD_UPLOAD, nullptr));
  EXPECT_EQ(g.calls, (std::vector<std::string>{"wait", "create 0 32x16", "write 0"}));
  // The decoded pixels went with the upload: a second upload has nothing to send.
  g.calls.clear();
  EXPECT_FALSE(g.loadPictureFromPtr("p.png", nullptr, 0, true, false, false, K_LOAD_UPLOAD, nullptr));
  EXPECT_EQ(g.calls, std::vector<std::string>{});
}

// A mask narrower or shorter than its picture would be read past its end.
TEST_F(GraphicTextured, AMaskSmallerThanItsPictureFailsWithItsLine) {
  std::string colour = png(16, 8);
  struct {
    int32_t w, h;
  } masks[] = {{15, 8}, {16, 7}};
  for (const auto &m : masks) {
    std::string mask = png(m.w, m.h);
    RecordingTextured g;
    LogCapture log;
    EXPECT_FALSE(g.loadPictureWithMaskFromPtr("c.png", (const unsigned char *)colour.data(), colour.size(), "m.png",
                                              (const unsigned char *)mask.data(), mask.size(), true, false,
                                              K_LOAD_DECODE_UPLOAD, nullptr));
    std::string line = "REC: mask m.png is " + std::to_string(m.w) + "x" + std::to_string(m.h) +
                       ", smaller than its picture 16x8, ERROR";
    EXPECT_EQ(log.count(line), 1) << log.text();
    EXPECT_EQ(g.calls, std::vector<std::string>{});
    EXPECT_EQ(g.getImage()->_lpPixels, nullptr);  // nothing kept for a later upload
  }
}

// Sizes the image layer or the device cannot hold fail with their line before
// the device is asked for anything.
// A texture the device refuses fails the load, on the single-texture road
// and on the spliced one, whose other textures are still filled.
TEST_F(GraphicTextured, ARefusedTextureFailsTheUpload) {
  std::string bytes = png(24, 12);
  std::vector<uint32_t> pixels = pattern(24, 12);
  RecordingTextured g;
  g.nRefusedTexture = 0;
  EXPECT_FALSE(g.loadPictureFromPtr("p.png", (const unsigned char *)bytes.data(), bytes.size(), true, false, false,
                                    K_LOAD_DECODE_UPLOAD, nullptr));
  EXPECT_EQ(g.calls, (std::vector<std::string>{"wait", "create 0 32x16"}));
  EXPECT_FALSE(g.makePictureFromArray(pixels.data(), 24, 12, true, false, false, nullptr));
  g.nRefusedTexture = -1;
  EXPECT_TRUE(g.makePictureFromArray(pixels.data(), 24, 12, true, false, false, nullptr));

  // Two pieces on two textures, the second refused.
  const SplicePiece pieces[] = {{0, 0, 12, 12, 0, 0, 0}, {12, 0, 24, 12, 1, 0, 0}, {0, 0, 0, 0, 0, 0, 0}};
  RecordingTextured spliced;
  spliced.nRefusedTexture = 1;
  EXPECT_FALSE(spliced.makePictureFromArray(pixels.data(), 24, 12, true, false, true, pieces));
  EXPECT_EQ(spliced.calls, (std::vector<std::string>{"wait", "create 0 64x64", "write 0", "create 1 64x64"}));
}

// An array whose upload failed is not read again, nor the array before it,
// which the picture's new size would read past its end.
TEST_F(GraphicTextured, AFailedArrayUploadForgetsTheArray) {
  std::vector<uint32_t> small = pattern(4, 4), large = pattern(24, 12);
  for (bool bSameSize : {false, true}) {
    SCOPED_TRACE(bSameSize ? "the same size" : "a larger picture");
    RecordingTextured g;
    ASSERT_TRUE(g.makePictureFromArray(small.data(), 4, 4, true, false, false, nullptr));
    g.nRefusedTexture = 0;
    std::vector<uint32_t> next = bSameSize ? small : large;
    int32_t w = bSameSize ? 4 : 24, h = bSameSize ? 4 : 12;
    EXPECT_FALSE(g.makePictureFromArray(next.data(), w, h, true, false, false, nullptr));
    g.nRefusedTexture = -1;
    g.calls.clear();
    g.updatePictureFromArray();
    EXPECT_EQ(g.calls, std::vector<std::string>{});
    // A new array that uploads is followed again.
    ASSERT_TRUE(g.makePictureFromArray(next.data(), w, h, true, false, false, nullptr));
    next[0] ^= 0xff;
    g.calls.clear();
    g.updatePictureFromArray();
    EXPECT_FALSE(g.calls.empty());
  }
}

TEST_F(GraphicTextured, AnOutOfRangeSizeFailsBeforeAnyDeviceCall) {
  std::vector<uint32_t> pixels = pattern(3000, 2);
  struct {
    int32_t w, h;
    bool bEditable;
    const char *lpszLine;
  } cases[] = {
      {3000, 2, false, "REC: makePictureFromArray size 3000x2 is out of range, ERROR"},
      {0, 2, false, "REC: makePictureFromArray size 0x2 is out of range, ERROR"},
      {-4, 2, false, "REC: makePictureFromArray size -4x2 is out of range, ERROR"},
      {2049, 1, true, "REC: makeEditablePicture size 2049x1 is out of range, ERROR"},
      {8, 0, true, "REC: makeEditablePicture size 8x0 is out of range, ERROR"},
  };
  for (const auto &c : cases) {
    RecordingTextured g;
    LogCapture log;
    if (c.bEditable) {
      g.makeEditablePicture(c.w, c.h, false);
      EXPECT_FALSE(g.commitEditablePicture()) << c.lpszLine;
    } else {
      EXPECT_FALSE(g.makePictureFromArray(pixels.data(), c.w, c.h, true, false, false, nullptr)) << c.lpszLine;
    }
    EXPECT_EQ(log.count(c.lpszLine), 1) << log.text();
    EXPECT_EQ(g.calls, std::vector<std::string>{}) << c.lpszLine;
  }
}

// A view reads back only its own rectangle of the texture it borrows.
TEST_F(GraphicTextured, AViewSavesItsOwnRectangle) {
  std::vector<uint32_t> pixels = pattern(32, 16);
  RecordingTextured source, view;
  ASSERT_TRUE(source.makePictureFromArray(pixels.data(), 32, 16, true, false, false, nullptr));
  view.setSourceGraphic(&source, 5, 3, 10, 6);
  std::string path = workFile("view.png");
  ASSERT_TRUE(view.savePicture(path.c_str(), K_IMAGE_PNG));
  EXPECT_EQ(view.calls, std::vector<std::string>{"read 0 (5,3)-(15,9)"});
  std::string bytes = readFile(path);
  KImage saved;
  ASSERT_TRUE(saved.decode(K_IMAGE_PNG, (const unsigned char *)bytes.data(), bytes.size()));
  ASSERT_EQ(saved._nWidth, 10);
  ASSERT_EQ(saved._nHeight, 6);
  for (int32_t y = 0; y < 6; y++)
    for (int32_t x = 0; x < 10; x++)
      EXPECT_EQ(saved._lpPixels[y * 10 + x], pixels[(size_t)(y + 3) * 32 + x + 5]) << x << "," << y;
  // Freeing the source leaves the view nothing to read: a transparent picture.
  source.freePicture();
  view.calls.clear();
  ASSERT_TRUE(view.savePicture(path.c_str(), K_IMAGE_PNG));
  EXPECT_EQ(view.calls, std::vector<std::string>{});
}

// A loader thread deletes the sources while the main thread reads their
// views: the source pointer and the borrowed textures are read under the
// list's lock the deleting thread clears them under, and every view ends
// with nothing to draw. The case's worth is its run in the race detector's
// build, which fails on a read the lock does not cover; elsewhere it checks
// the end alone.
TEST_F(GraphicTextured, ViewsStayReadableWhileTheirSourcesAreDeletedOnAnotherThread) {
  const int kCount = 48;
  std::vector<uint32_t> pixels = pattern(4, 4);
  std::vector<std::unique_ptr<RecordingTextured>> sources, views;
  for (int i = 0; i < kCount; i++) {
    sources.emplace_back(new RecordingTextured());
    ASSERT_TRUE(sources.back()->makePictureFromArray(pixels.data(), 4, 4, true, false, false, nullptr));
    views.emplace_back(new RecordingTextured());
    views.back()->setSourceGraphic(sources.back().get(), 1, 1, 2, 2);
  }
  std::atomic<bool> bReading(false), bDone(false);
  std::thread loader([&] {
    // The deletes begin once the reads have, so that the two overlap.
    while (!bReading) std::this_thread::yield();
    for (std::unique_ptr<RecordingTextured> &lpSource : sources) lpSource.reset();
    bDone = true;
  });
  std::string path = workFile("view.png");
  for (bool bLast = false; !bLast;) {
    bLast = bDone;
    for (std::unique_ptr<RecordingTextured> &lpView : views) {
      KGraphic *lpSource = lpView->getSourceGraphic();
      if (bLast) {
        EXPECT_EQ(lpSource, nullptr);
      }
      EXPECT_TRUE(lpView->savePicture(path.c_str(), K_IMAGE_PNG));
      bReading = true;
    }
  }
  loader.join();
  for (std::unique_ptr<RecordingTextured> &lpView : views) {
    lpView->calls.clear();
    ASSERT_TRUE(lpView->savePicture(path.c_str(), K_IMAGE_PNG));
    EXPECT_EQ(lpView->calls, std::vector<std::string>{});
  }
}

// A graphic whose drawing steps record what the shared blits give them:
// binds, worlds and corners (position, then texture coordinates).
class BlitRecorder : public RecordingTextured {
public:
  KBlitSpace space = {0, 0};
  std::vector<std::string> draws;

  void lend() { lendTexturesToViews(); }

protected:
  KBlitSpace getBlitSpace() override { return space; }
  bool canBlit() override { return true; }
  bool bindBlitTexture(int32_t nIndex, bool bBlended, float fAlpha, KTexelDivisors *lpDivisors) override {
    if (!_textures[nIndex].lpTexture) return false;
    *lpDivisors = {_textures[nIndex].fWidth, _textures[nIndex].fHeight};
    draws.push_back(text("bind %d %s %g", nIndex, bBlended ? "blended" : "opaque", fAlpha));
    return true;
  }
  void useBlitIdentity() override { draws.push_back("identity"); }
  void beginBlitTurn(const KBlitTurn &turn) override {
    draws.push_back(text("turn %g x%g at %g,%g", turn.fAngle, turn.fZoom, turn.fX, turn.fY));
  }
  void endBlitTurn() override { draws.push_back("end turn"); }
  void drawBlitStrip(const KBlitCorner lpStrip[4], float fAlpha) override {
    std::string line = "strip";
    for (int i = 0; i < 4; i++) line += corner(lpStrip[i]);
    draws.push_back(line + text(" alpha %g", fAlpha));
  }
  void drawBlitTriangle(const KBlitCorner lpTriangle[3], float fAlpha) override {
    std::string line = "triangle";
    for (int i = 0; i < 3; i++) line += corner(lpTriangle[i]);
    draws.push_back(line + text(" alpha %g", fAlpha));
  }
  bool bindMaskedBlit(KGraphicTextured *lpMask, KTexelDivisors *lpDivisors, KTexelDivisors *lpMaskDivisors) override {
    BlitRecorder *lpMaskGraphic = static_cast<BlitRecorder *>(lpMask);
    *lpDivisors = {_textures[0].fWidth, _textures[0].fHeight};
    *lpMaskDivisors = {lpMaskGraphic->_textures[0].fWidth, lpMaskGraphic->_textures[0].fHeight};
    draws.push_back("bind masked");
    return true;
  }
  void drawMaskedStrip(const KMaskedCorner lpStrip[4]) override {
    std::string line = "masked";
    for (int i = 0; i < 4; i++) {
      const KMaskedCorner &c = lpStrip[i];
      line += text(" (%g,%g %g,%g %g,%g)", c.x, c.y, c.u, c.v, c.mu, c.mv);
    }
    draws.push_back(line);
  }

private:
  template <class... Args>
  static std::string text(const char *lpszFormat, Args... args) {
    char sz[256];
    snprintf(sz, sizeof(sz), lpszFormat, args...);
    return sz;
  }
  static std::string corner(const KBlitCorner &c) { return text(" (%g,%g %g,%g)", c.x, c.y, c.u, c.v); }
};

// Every blit's geometry in the spaces of the back ends: Direct3D 9 and 8
// shift by half a pixel, OpenGL flips against the target height, Direct3D 11
// only negates y. The picture is 48 x 24 in a 64 x 32 texture; the spliced
// one two 12 x 12 pieces in 64 x 64 textures; the mask 16 x 16.
TEST_F(GraphicTextured, BlitsGiveTheirBackEndItsGeometry) {
  const KBlitSpace kD3D9 = {0.5f, 0.5f}, kD3D11 = {0, 0}, kGL = {0, 600};
  struct Case {
    const char *lpszName;
    KBlitSpace space;
    std::function<void(KGraphicTextured *, KGraphicTextured *, KGraphicTextured *)> blit;  // picture, spliced, mask
    std::vector<std::string> draws;
  };
  const Case cases[] = {
      {"rectangle, half-pixel centres", kD3D9,
       [](KGraphicTextured *g, KGraphicTextured *, KGraphicTextured *) {
         g->KGraphicTextured::blitRectF(8, 4, 24, 20, 100, 50, false, false);
       },
       {"bind 0 opaque 1", "identity",
        "strip (99.5,-49.5 0.125,0.125) (115.5,-49.5 0.375,0.125) (99.5,-65.5 0.125,0.625) "
        "(115.5,-65.5 0.375,0.625) alpha 1"}},
      {"rectangle flipped across, blended, against the target height", kGL,
       [](KGraphicTextured *g, KGraphicTextured *, KGraphicTextured *) {
         g->KGraphicTextured::blitRectBlendedF(8, 4, 24, 20, 100, 50, true, false);
       },
       {"bind 0 blended 1", "identity",
        "strip (116,550 0.125,0.125) (100,550 0.375,0.125) (116,534 0.125,0.625) (100,534 0.375,0.625) alpha 1"}},
      {"turned, zoomed, flipped upside down, about a moved pivot", kD3D11,
       [](KGraphicTextured *g, KGraphicTextured *, KGraphicTextured *) {
         g->KGraphicTextured::blitRectTransformedBlendedF(8, 4, 24, 20, 100, 50, 90, 2, 0.5f, false, true, 4, 0);
       },
       {"bind 0 blended 0.5", "turn 90 x2 at 112,-58",
        "strip (-12,-8 0.125,0.125) (4,-8 0.375,0.125) (-12,8 0.125,0.625) (4,8 0.375,0.625) alpha 0.5",
        "end turn"}},
      {"transparent or unzoomed: nothing", kD3D11,
       [](KGraphicTextured *g, KGraphicTextured *s, KGraphicTextured *) {
         g->KGraphicTextured::blitRectTransformedBlendedF(8, 4, 24, 20, 100, 50, 0, 1, 0, false, false, 0, 0);
         g->KGraphicTextured::blitRectTransformedF(8, 4, 24, 20, 100, 50, 0, 0, false, false, 0, 0);
         s->KGraphicTextured::blitRectTransformedBlendedF(0, 0, 24, 12, 0, 0, 0, 1, 0, false, false, 0, 0);
         s->KGraphicTextured::blitSplicedTransformedBlendedF(0, 0, 24, 12, 0, 0, 0, 0, 1, false, false, 0, 0);
       },
       {}},
      {"the spliced form at alpha 0: drawn, its alpha passed on (factors may ignore it)", kD3D11,
       [](KGraphicTextured *, KGraphicTextured *s, KGraphicTextured *) {
         s->KGraphicTextured::blitSplicedTransformedBlendedF(0, 0, 24, 12, 0, 0, 0, 1, 0, false, false, 0, 0);
       },
       {"turn 0 x1 at 12,-6", "bind 0 blended 0",
        "strip (-12,6 0,0) (0,6 0.1875,0) (-12,-6 0,0.1875) (0,-6 0.1875,0.1875) alpha 0", "bind 1 blended 0",
        "strip (0,6 0,0) (12,6 0.1875,0) (0,-6 0,0.1875) (12,-6 0.1875,0.1875) alpha 0", "end turn"}},
      {"spliced, piece by piece about the whole rectangle's centre", kD3D9,
       [](KGraphicTextured *, KGraphicTextured *s, KGraphicTextured *) {
         s->KGraphicTextured::blitRectF(0, 0, 24, 12, 10, 20, false, false);
       },
       {"turn 0 x1 at 21.5,-25.5", "bind 0 opaque 1",
        "strip (-12,6 0,0) (0,6 0.1875,0) (-12,-6 0,0.1875) (0,-6 0.1875,0.1875) alpha 1", "bind 1 opaque 1",
        "strip (0,6 0,0) (12,6 0.1875,0) (0,-6 0,0.1875) (12,-6 0.1875,0.1875) alpha 1", "end turn"}},
      {"spliced and flipped across: the pieces change places", kD3D11,
       [](KGraphicTextured *, KGraphicTextured *s, KGraphicTextured *) {
         s->KGraphicTextured::blitSplicedTransformedBlendedF(0, 0, 24, 12, 0, 0, 0, 1, 0.25f, true, false, 0, 0);
       },
       {"turn 0 x1 at 12,-6", "bind 0 blended 0.25",
        "strip (12,6 0,0) (0,6 0.1875,0) (12,-6 0,0.1875) (0,-6 0.1875,0.1875) alpha 0.25", "bind 1 blended 0.25",
        "strip (0,6 0,0) (-12,6 0.1875,0) (0,-6 0,0.1875) (-12,-6 0.1875,0.1875) alpha 0.25", "end turn"}},
      {"stretched", kD3D11,
       [](KGraphicTextured *g, KGraphicTextured *, KGraphicTextured *) {
         g->KGraphicTextured::blitStretchTransformed(8, 4, 24, 20, 10, 10, 42, 26, 1, 0, false, false, 0, 0);
       },
       {"bind 0 blended 1", "turn 0 x1 at 26,-18",
        "strip (-16,8 0.125,0.125) (16,8 0.375,0.125) (-16,-8 0.125,0.625) (16,-8 0.375,0.625) alpha 1",
        "end turn"}},
      {"a quad: its corners around, drawn as the strip 1, 2, 4, 3", kGL,
       [](KGraphicTextured *g, KGraphicTextured *, KGraphicTextured *) {
         g->KGraphicTextured::blitQuad(0, 0, 16, 0, 16, 8, 0, 8, 10, 10, 30, 10, 30, 20, 10, 20, 0.75f);
       },
       {"bind 0 blended 0.75", "identity",
        "strip (10,590 0,0) (30,590 0.25,0) (10,580 0,0.25) (30,580 0.25,0.25) alpha 0.75"}},
      {"a quad on a spliced picture: triangles cut to each piece", kD3D9,
       [](KGraphicTextured *, KGraphicTextured *s, KGraphicTextured *) {
         s->KGraphicTextured::blitQuad(0, 0, 24, 0, 24, 12, 0, 12, 0, 0, 24, 0, 24, 12, 0, 12, 1);
       },
       {"identity", "bind 0 blended 1",
        "triangle (-0.5,0.5 0,0) (11.5,0.5 0.1875,0) (11.5,-5.5 0.1875,0.09375) alpha 1",
        "triangle (11.5,-11.5 0.1875,0.1875) (-0.5,-11.5 0,0.1875) (-0.5,0.5 0,0) alpha 1",
        "triangle (11.5,-11.5 0.1875,0.1875) (-0.5,0.5 0,0) (11.5,-5.5 0.1875,0.09375) alpha 1", "bind 1 blended 1",
        "triangle (11.5,0.5 0,0) (23.5,0.5 0.1875,0) (23.5,-11.5 0.1875,0.1875) alpha 1",
        "triangle (11.5,0.5 0,0) (23.5,-11.5 0.1875,0.1875) (11.5,-5.5 0,0.09375) alpha 1",
        "triangle (23.5,-11.5 0.1875,0.1875) (11.5,-11.5 0,0.1875) (11.5,-5.5 0,0.09375) alpha 1"}},
      {"masked, flipped upside down", kD3D9,
       [](KGraphicTextured *g, KGraphicTextured *, KGraphicTextured *m) {
         g->KGraphicTextured::blitRectMasked(8, 4, 24, 20, m, 0, 0, 8, 16, 100, 50, 116, 66, false, true);
       },
       {"identity", "bind masked",
        "masked (99.5,-65.5 0.125,0.125 0,0) (115.5,-65.5 0.375,0.125 0.5,0) (99.5,-49.5 0.125,0.625 0,1) "
        "(115.5,-49.5 0.375,0.625 0.5,1)"}},
  };
  std::vector<uint32_t> pixels = pattern(48, 24);
  const SplicePiece pieces[] = {{0, 0, 12, 12, 0, 0, 0}, {12, 0, 24, 12, 1, 0, 0}, {0, 0, 0, 0, 0, 0, 0}};
  for (const Case &c : cases) {
    BlitRecorder picture, spliced, mask;
    ASSERT_TRUE(picture.makePictureFromArray(pixels.data(), 48, 24, true, false, false, nullptr));
    ASSERT_TRUE(spliced.makePictureFromArray(pixels.data(), 24, 12, true, false, true, pieces));
    ASSERT_TRUE(mask.makePictureFromArray(pixels.data(), 16, 16, true, false, false, nullptr));
    picture.space = spliced.space = c.space;
    c.blit(&picture, &spliced, &mask);
    std::vector<std::string> draws = picture.draws;
    draws.insert(draws.end(), spliced.draws.begin(), spliced.draws.end());
    EXPECT_EQ(draws, c.draws) << c.lpszName;
  }
}

// A view draws its rectangle of its source's texture; once the source's
// textures are made anew after the device let them go, the source lends them
// to its views again.
TEST_F(GraphicTextured, AViewDrawsWhatItsSourceLendsIt) {
  std::vector<uint32_t> pixels = pattern(48, 24);
  BlitRecorder source, view;
  ASSERT_TRUE(source.makePictureFromArray(pixels.data(), 48, 24, true, false, false, nullptr));
  view.setSourceGraphic(&source, 8, 4, 16, 16);
  const std::vector<std::string> kDrawn = {
      "bind 0 opaque 1", "identity",
      "strip (0,0 0.125,0.125) (16,0 0.375,0.125) (0,-16 0.125,0.625) (16,-16 0.375,0.625) alpha 1"};
  view.KGraphicTextured::blitRectF(0, 0, 16, 16, 0, 0, false, false);
  EXPECT_EQ(view.draws, kDrawn);
  // The source's textures go and come back: the view draws nothing until they are lent.
  source.freePicture();
  ASSERT_TRUE(source.makePictureFromArray(pixels.data(), 48, 24, true, false, false, nullptr));
  view.draws.clear();
  view.KGraphicTextured::blitRectF(0, 0, 16, 16, 0, 0, false, false);
  EXPECT_EQ(view.draws, std::vector<std::string>{});
  source.lend();
  view.KGraphicTextured::blitRectF(0, 0, 16, 16, 0, 0, false, false);
  EXPECT_EQ(view.draws, kDrawn);
}

}  // namespace
