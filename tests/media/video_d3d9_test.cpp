// A video drawn by a real Direct3D 9 device under Wine: the frames in the RGB
// form, and in the packed form through the built-in YUV program, read back
// against the frame's own RGB pixels; the audio plays on the real sound thread.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "core/KQEL.h"
#include "media/KSound.h"
#include "media/KVideo.h"
#include "core/Erenderer.h"
#include "tests/render/d3d9/d3d9_harness.h"
#include "tests/support/build_paths.h"

namespace {

const int32_t kWidth = 64, kHeight = 48, kAtX = 100, kAtY = 80;

class VideoD3D9 : public testing::Test {
protected:
  void SetUp() override {
    _lpWindow = openWindow(800, 600);
    ASSERT_NE(_lpWindow, nullptr);
    KQEL::_renderer = K_DIRECTX9;
    _lpWindow->setClearColor(0, 0, 0, 1);
    _lpWindow->setWorldView(0, 0, 0, 1, true);
    KVideo::setStepMode(true);
  }
  void TearDown() override {
    _lpWindow->setPixelShader(nullptr);
    KVideo::useYuvShader = false;
    KVideo::setStepMode(false);
    KVideo::setClock(nullptr);
    delete _lpWindow;
    // The sound thread and device end here, not at the process's exit,
    // where Wine kills a process whose sound thread still runs.
    KSound::cleanup();
  }
  // Decodes ahead and presents the first frame; the slot's pixels as converted.
  static std::vector<uint32_t> presentFirstFrame(KVideo *lpVideo) {
    for (int i = 0; i < K_VIDEO_SLOTS; i++) lpVideo->runDecodeStep();
    EXPECT_FALSE(lpVideo->_decodedFrames.empty());
    const uint32_t *lpPixels = lpVideo->_frames[lpVideo->_decodedFrames.front()].lpPixels;
    std::vector<uint32_t> pixels(lpPixels, lpPixels + kWidth * kHeight);
    lpVideo->readFrame();
    EXPECT_TRUE(lpVideo->isFrameAvailable());
    return pixels;
  }
  // The video's graphic drawn at (kAtX, kAtY) through the shader, read back.
  BackBuffer draw(KVideo *lpVideo, KPixelShader *lpShader) {
    _lpWindow->setWorldView(0, 0, 0, 1, true);
    _lpWindow->setPixelShader(lpShader);
    lpVideo->getKGraphic()->blitRectBlendedF(0, 0, kWidth, kHeight, kAtX, kAtY, false, false);
    _lpWindow->setPixelShader(nullptr);
    return readBackBuffer(_lpWindow);
  }
  KWindowD3D9 *_lpWindow = nullptr;
};

// Every drawn pixel against the RGB form, channel by channel.
void expectPicture(const BackBuffer &buffer, const std::vector<uint32_t> &rgb, int nTolerance, const char *lpszWhat) {
  int nWorst = 0;
  for (int32_t y = 0; y < kHeight; y++)
    for (int32_t x = 0; x < kWidth; x++) {
      const uint32_t nDrawn = buffer.at(kAtX + x, kAtY + y), nWanted = rgb[y * kWidth + x];
      const int drawn[3] = {(int)(nDrawn >> 16 & 0xff), (int)(nDrawn >> 8 & 0xff), (int)(nDrawn & 0xff)};
      const int wanted[3] = {(int)(nWanted & 0xff), (int)(nWanted >> 8 & 0xff), (int)(nWanted >> 16 & 0xff)};
      for (int c = 0; c < 3; c++) {
        const int nDiff = abs(drawn[c] - wanted[c]);
        if (nDiff > nWorst) nWorst = nDiff;
        ASSERT_LE(nDiff, nTolerance) << lpszWhat << " at " << x << ", " << y << " channel " << c;
      }
    }
  printf("%s: largest difference %d\n", lpszWhat, nWorst);
}

}  // namespace

TEST_F(VideoD3D9, FramesDrawInBothForms) {
  // No sound and a still clock: the first frame stays the one shown however
  // slowly the machine runs.
  KVideo::setClock([]() { return (int32_t)100000; });
  KVideo video;
  const std::string path = std::string(VIDEO_FIXTURES) + "/ogv/p25a.ogv";
  ASSERT_TRUE(video.openVideo(path.c_str(), false, nullptr, nullptr, false, false, -1));
  ASSERT_NE(KVideo::yuvShader, nullptr);
  ASSERT_NE(video.getKGraphic(), nullptr);

  const std::vector<uint32_t> rgb = presentFirstFrame(&video);
  EXPECT_EQ(rgb[0] >> 24, 255u);
  expectPicture(draw(&video, nullptr), rgb, 2, "RGB form");

  // The same frame in the packed form, converted by the shader while drawing.
  KVideo::useYuvShader = true;
  video.rewind();
  const std::vector<uint32_t> packed = presentFirstFrame(&video);
  EXPECT_NE(packed, rgb);
  expectPicture(draw(&video, KVideo::yuvShader), rgb, 3, "packed form through the shader");
}

TEST_F(VideoD3D9, AudioPlaysOnTheSoundThread) {
  KSound sound;
  KVideo video;
  const std::string path = std::string(VIDEO_FIXTURES) + "/ogv/p25a.ogv";
  ASSERT_TRUE(video.openVideo(path.c_str(), false, nullptr, &sound, false, false, -1));
  presentFirstFrame(&video);

  // The stream started with the first frame; the sound thread keeps filling
  // it and the fills keep the clock anchored, however late a loaded machine
  // lets the thread make its first fill (a minute at most).
  EXPECT_TRUE(video._bAudioStarted);
  EXPECT_TRUE(sound._bInPlayingList);
  for (ULONGLONG nStart = GetTickCount64(); !video._bClockValid && GetTickCount64() - nStart < 60000;)
    pumpMessages(10);
  EXPECT_TRUE(video._bClockValid);
  // The anchored clock starts up to half a buffer before zero, and runs on
  // with the wall clock.
  pumpMessages(300);
  EXPECT_GT(video.getTime(), 0.0);
  video.closeVideo();
  EXPECT_FALSE(sound._bInPlayingList);
}
