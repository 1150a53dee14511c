// Render targets of the renderer's graphic: drawing into one and blitting it,
// nesting and clearing, a target left open at the flip, saving, and the back
// buffer's picture.
#include <string>

#include "image/KImage.h"
#include "tests/render/renderer_scene.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"

namespace {

using RendererTarget = DrawingScene;

TEST_F(RendererTarget, DrawingIntoATargetAndBlittingIt) {
  KGraphic &target = *newGraphic();
  ASSERT_TRUE(target.makeRenderTarget(100, 30, true, true, false));
  RefPicture picture = patternPicture(40, 20);
  KGraphic *g = make(picture);
  _lpWindow->setWorldView(30, 0, 0, 1, false);  // forgotten once the target ends
  target.beginRenderToTarget();
  g->blitRect(0, 0, 40, 20, 5, 5, false, false);
  target.endRenderToTarget();
  clear(0x0000ff);
  target.blitRectBlended(0, 0, 100, 30, 200, 100, false, false);
  BackBuffer b = readBack();
  EXPECT_EQ(b.at(205, 105), picture.argbAt(0, 0) & 0xffffff);
  EXPECT_EQ(b.at(244, 124), picture.argbAt(39, 19) & 0xffffff);
  EXPECT_EQ(b.at(202, 102), 0x0000ffu);  // cleared to transparent black, blended away
  EXPECT_EQ(b.at(299, 129), 0x0000ffu);

  // Saved as PNG, it decodes to what was drawn; GIF has no encoder.
  std::string path = workFile("target.png");
  ASSERT_TRUE(target.savePicture(path.c_str(), K_IMAGE_PNG));
  std::string bytes = readFile(path);
  KImage saved;
  ASSERT_TRUE(saved.decode(K_IMAGE_PNG, (const unsigned char *)bytes.data(), bytes.size()));
  EXPECT_EQ(saved._nWidth, 100);
  EXPECT_EQ(saved._lpPixels[5 * 100 + 5], picture.rgba[0]);
  EXPECT_EQ(saved._lpPixels[0], 0u);
  LogCapture log;
  EXPECT_FALSE(target.savePicture(workFile("target.gif").c_str(), K_IMAGE_GIF));
  EXPECT_EQ(log.count(line("failed to encode image in format 4 for savePicture")), 1);
  EXPECT_FALSE(target.savePicture(workFile("no/such/folder/target.png").c_str(), K_IMAGE_PNG));
  EXPECT_EQ(log.count("for savePicture, ERROR"), 1);

  // No texture: a transparent picture of the graphic's size.
  KGraphic &empty = *newGraphic();
  empty.makeEditablePicture(8, 4, false);
  ASSERT_TRUE(empty.savePicture(path.c_str(), K_IMAGE_PNG));
  bytes = readFile(path);
  ASSERT_TRUE(saved.decode(K_IMAGE_PNG, (const unsigned char *)bytes.data(), bytes.size()));
  EXPECT_EQ(saved._nWidth, 8);
  EXPECT_EQ(saved._lpPixels[3 * 8 + 7], 0u);
  // A view saves its own region.
  KGraphic &view = *newGraphic();
  view.setSourceGraphic(&target, 5, 5, 10, 10);
  ASSERT_TRUE(view.savePicture(path.c_str(), K_IMAGE_PNG));
  bytes = readFile(path);
  ASSERT_TRUE(saved.decode(K_IMAGE_PNG, (const unsigned char *)bytes.data(), bytes.size()));
  EXPECT_EQ(saved._lpPixels[0], picture.rgba[0]);
}

TEST_F(RendererTarget, NestingClearingAndEnding) {
  std::vector<KGraphic *> targets;
  const uint32_t colours[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00, 0x00ffff};
  for (uint32_t c : colours) targets.push_back(filledTarget(newGraphic(), 16, 16, c));
  // Five nested: the oldest falls off; ending the fifth goes back to the fourth.
  for (KGraphic *t : targets) t->beginRenderToTarget();
  targets[0]->endRenderToTarget();  // ends the current one, whichever is called
  targets[3]->fillRect(0, 0, 4, 4, 1, 1, 1, 1);  // still drawn into the fourth, which is not cleared again
  targets[3]->endRenderToTarget();
  targets[2]->endRenderToTarget();
  targets[1]->endRenderToTarget();
  clear(0x000000);
  targets[3]->blitRect(0, 0, 16, 16, 0, 0, false, false);
  BackBuffer b = readBack();
  EXPECT_EQ(b.at(1, 1), 0xffffffu);
  EXPECT_EQ(b.at(8, 8), 0xffff00u);

  // clearRenderTarget clears once at the next begin.
  targets[4]->clearRenderTarget();
  targets[4]->beginRenderToTarget();
  targets[4]->endRenderToTarget();
  targets[4]->beginRenderToTarget();
  targets[4]->fillRect(0, 0, 2, 2, 1, 0, 0, 1);
  targets[4]->endRenderToTarget();
  clear(0x0000ff);
  targets[4]->blitRect(0, 0, 16, 16, 0, 0, false, false);
  b = readBack();
  EXPECT_EQ(b.at(1, 1), 0xff0000u);
  EXPECT_EQ(b.at(8, 8), 0x000000u);

  // A target left open is ended at the flip, with a line.
  LogCapture log;
  targets[0]->beginRenderToTarget();
  _lpWindow->flipBackBuffer(false, false);
  EXPECT_EQ(log.count(line("missing endRenderToTarget")), 1);
}

TEST_F(RendererTarget, BackBufferPictureEqualsTheFrame) {
  RefPicture picture = patternPicture(64, 64);
  KGraphic *g = make(picture);
  clear(0x203040);
  g->blitRect(0, 0, 64, 64, 100, 50, false, false);
  BackBuffer frame = readBack();
  KGraphic &copy = *newGraphic();
  ASSERT_TRUE(copy.makePictureFromBackBuffer(false, nullptr));
  EXPECT_EQ(copy.getWidth(), 800);
  clear(0x000000);
  copy.blitRect(0, 0, 800, 600, 0, 0, false, false);
  BackBuffer b = readBack();
  int nWrong = 0;
  for (int32_t y = 0; y < 600; y += 3)
    for (int32_t x = 0; x < 800; x += 3) nWrong += b.at(x, y) != frame.at(x, y);
  EXPECT_EQ(nWrong, 0);
}

}  // namespace
