// 1,000 sprites a frame on OpenGL, and a picture made from an array, each
// beside a floor of the same GL calls written by hand, in one run:
// - a frame of immediate blits from four pictures, a quarter of them turned
//   and blended, against the calls the graphic makes for each blit;
// - one kind 1 batch of 1,000 quads, against a plain loop that works the
//   6,000 vertices out into a client array and draws them once;
// - makePictureFromArray of 1024 x 768 pixels into its texture, against a
//   bare glTexSubImage2D of the same array.
// Median wall time of the main thread over the frames; each run is
// presented untimed (glFinish first, so that the GL work is counted), and
// the runs alternate so that both sides meet the same machine.
// Usage: gl_sprite_bench [frames]
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "core/KQEL.h"
#include "gl_harness.h"
#include "render/gl/KBatchGL.h"
#include "render/gl/KGL.h"
#include "render/gl/KGraphicGL.h"
#include "tests/render/bench_support.h"

namespace {

// One run of draw timed until the device has finished it, then presented.
template <class Draw> void timeFinishedRun(KWindowGL *lpWindow, Draw draw, Timing *lpTiming) {
  timeWork([&] { draw(), glFinish(); }, lpTiming);
  KGraphicGL::resetDrawCache();
  lpWindow->flipBackBuffer(false, true);
}

struct Sprite {
  int nPicture;
  float x, y, fAngle;
  bool bTurned;
};

// What the graphic sends for one blit of 32 x 32 texels of a 64 x 64
// texture: texture, blending, the turn, colour and the strip.
struct DirectBlits {
  float fHeight;
  GLuint nBound = 0;
  bool bBlend = false;
  float vertices[12] = {}, texCoords[8] = {};

  void begin() {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
    glEnable(GL_TEXTURE_2D);
    const float uv[8] = {0, 0, 0.5f, 0, 0, 0.5f, 0.5f, 0.5f};
    for (int i = 0; i < 8; i++) texCoords[i] = uv[i];
  }
  void blit(GLuint nTexture, const Sprite &s) {
    if (nTexture != nBound) glBindTexture(GL_TEXTURE_2D, nTexture), nBound = nTexture;
    if (bBlend != s.bTurned) {
      if (s.bTurned) glEnable(GL_BLEND); else glDisable(GL_BLEND);
      bBlend = s.bTurned;
    }
    float left = s.x, top = fHeight - s.y;
    if (s.bTurned) {
      glPushMatrix();
      glTranslatef(s.x + 16, fHeight - s.y - 16, 0);
      glRotatef(s.fAngle, 0, 0, 1);
      left = -16, top = 16;
      glColor4ub(255, 255, 255, 128);
    } else {
      glColor4ub(255, 255, 255, 255);
    }
    const float strip[12] = {left, top, 0, left + 32, top, 0, left, top - 32, 0, left + 32, top - 32, 0};
    for (int i = 0; i < 12; i++) vertices[i] = strip[i];
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (s.bTurned) glPopMatrix();
  }
};

}  // namespace

int main(int argc, char **argv) {
  int nFrames = argc > 1 ? atoi(argv[1]) : 200;
  const int nSprites = 1000;
  KWindowGL *lpWindow = static_cast<KWindowGL *>(KQEL::createKWindow(K_OPENGL, false, false));
  if (!lpWindow->createGameWindow(800, 600, 32, true)) return 1;
  lpWindow->setMaxFrameRate(-1);

  std::vector<uint32_t> pixels(64 * 64);
  for (size_t i = 0; i < pixels.size(); i++) pixels[i] = 0x80000000u | (uint32_t)(i * 2654435761u >> 8);
  KGraphicGL pictures[4];
  for (KGraphicGL &g : pictures) g.makePictureFromArray(pixels.data(), 64, 64, true, true, false, nullptr);
  std::vector<Sprite> sprites;
  for (int i = 0; i < nSprites; i++) {
    sprites.push_back({i % 4, (float)(i * 37 % 760), (float)(i * 53 % 560), (float)i, i % 4 == 3});
  }
  auto engineFrame = [&]() {
    for (const Sprite &s : sprites) {
      KGraphicGL &g = pictures[s.nPicture];
      if (s.bTurned) {
        g.blitRectTransformedBlendedF(0, 0, 32, 32, s.x, s.y, s.fAngle, 1, 0.5f, false, false, 0, 0);
      } else {
        g.blitRectF(0, 0, 32, 32, s.x, s.y, false, false);
      }
    }
  };
  auto floorFrame = [&]() {
    DirectBlits direct{600};
    direct.begin();
    for (const Sprite &s : sprites) direct.blit(pictures[s.nPicture].getTextureName(0), s);
  };

  KBatchGL batch;
  batch.allocateQuads(nSprites);
  auto engineBatch = [&]() {
    batch.beginBatch(&pictures[0]);
    for (int i = 0; i < nSprites; i++)
      batch.blitRect(0, 0, 8, 8, (float)(i % 40) * 20, (float)(i / 40) * 24, false, false);
    batch.endBatch();
  };
  std::vector<KBatchVertexL> vertices((size_t)nSprites * 6);
  auto floorBatch = [&]() {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, pictures[0].getTextureName(0));
    glEnable(GL_BLEND);
    writeBenchQuads(vertices.data(), nSprites);
    const unsigned char *lpFirst = (const unsigned char *)vertices.data();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(KBatchVertexL), lpFirst);
    glColorPointer(GL_BGRA_EXT, GL_UNSIGNED_BYTE, sizeof(KBatchVertexL), lpFirst + 12);
    glTexCoordPointer(2, GL_FLOAT, sizeof(KBatchVertexL), lpFirst + 16);
    glPushMatrix();
    glTranslatef(0, 600, 0);
    glDrawArrays(GL_TRIANGLES, 0, nSprites * 6);
    glPopMatrix();
    glDisableClientState(GL_COLOR_ARRAY);
  };

  // A 1024 x 768 picture into its 1024 x 1024 texture.
  std::vector<uint32_t> big((size_t)1024 * 768);
  for (size_t i = 0; i < big.size(); i++) big[i] = 0xff000000u | (uint32_t)(i * 2654435761u >> 8);
  KGraphicGL upload;
  upload.makePictureFromArray(big.data(), 1024, 768, true, false, false, nullptr);
  auto engineUpload = [&]() { upload.makePictureFromArray(big.data(), 1024, 768, true, false, false, nullptr); };
  auto floorUpload = [&]() {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, upload.getTextureName(0));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1024, 768, GL_RGBA, GL_UNSIGNED_BYTE, big.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  };

  engineFrame();
  engineBatch();
  Timing frameEngine, frameFloor, batchEngine, batchFloor, uploadEngine, uploadFloor;
  for (int i = 0; i < nFrames; i++) {
    timeFinishedRun(lpWindow, engineFrame, &frameEngine);
    timeFinishedRun(lpWindow, floorFrame, &frameFloor);
    timeFinishedRun(lpWindow, engineBatch, &batchEngine);
    timeFinishedRun(lpWindow, floorBatch, &batchFloor);
    timeFinishedRun(lpWindow, engineUpload, &uploadEngine);
    timeFinishedRun(lpWindow, floorUpload, &uploadFloor);
  }
  reportAgainstFloor("1,000 sprites as immediate blits", frameEngine, frameFloor, nFrames);
  reportAgainstFloor("1,000 sprites in one batch", batchEngine, batchFloor, nFrames);
  reportAgainstFloor("makePictureFromArray of 1024 x 768", uploadEngine, uploadFloor, nFrames);

  batch.freeBuffer();
  upload.freePicture();
  for (KGraphicGL &g : pictures) g.freePicture();
  delete lpWindow;
  return 0;
}
