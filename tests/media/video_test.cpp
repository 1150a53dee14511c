// Video playback in step mode on the recording device: pictures against
// ffmpeg's and libtheora's own decoding, audio against libvorbis, the clock,
// loops, seeks, pause and rewind, companions, and damaged files.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include <vorbis/vorbisfile.h>

#include "core/KQEL.h"
#include "media/KSound.h"
#include "media/KSoundScriptedMixer.h"
#include "media/KVideo.h"
#include "media/KVideoConvert.h"
#include "tests/media/theora_writer.h"
#include "tests/media/video_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"

namespace {

class VideoTest : public testing::Test {
protected:
  void SetUp() override {
    KSound::cleanup();
    _lpMixer = new KSoundScriptedMixer();
    KSound::setMixer(_lpMixer);
    KVideo::setStepMode(true);
    KVideo::useYuvShader = false;
    useTestClock();
    g_nTestClock = 100000;
  }
  void TearDown() override {
    KSound::cleanup();
    KSound::setMixer(nullptr);
    delete _lpMixer;
  }
  // Opens a fixture; fails the test when it does not open.
  void open(KVideo *lpVideo, const std::string &name, KSound *lpSound = nullptr, bool bLoop = false,
            bool bIndex = false, bool bPreload = false, KVideo *lpAlpha = nullptr) {
    ASSERT_TRUE(lpVideo->openVideo(videoFixture(name).c_str(), bPreload, lpAlpha, lpSound, bLoop, bIndex, -1))
        << name;
  }
  // Post-processing off from the first frame on.
  static void noPostProcessing(KVideo *lpVideo) { lpVideo->_nPostProcessingChange = -lpVideo->_nPostProcessingLevel; }
  static UploadRecorder *recorder(KVideo *lpVideo) { return static_cast<UploadRecorder *>(lpVideo->getKGraphic()); }

  KSoundScriptedMixer *_lpMixer = nullptr;
};

// Frame by frame, the video's pixels against the reference pictures, in order.
void expectFrames(const std::vector<std::vector<uint32_t>> &frames, const std::vector<std::vector<uint32_t>> &expected,
                  const std::string &name) {
  ASSERT_EQ(frames.size(), expected.size()) << name;
  for (size_t i = 0; i < frames.size(); i++) {
    ASSERT_EQ(frames[i].size(), expected[i].size()) << name << " frame " << i;
    for (size_t p = 0; p < frames[i].size(); p++)
      ASSERT_EQ(frames[i][p], expected[i][p]) << name << " frame " << i << " pixel " << p;
  }
}

// ffmpeg's pictures of a 4:2:0 fixture clip, in the engine's RGB form.
std::vector<std::vector<uint32_t>> referenceFrames(const std::string &name) {
  std::vector<std::vector<uint32_t>> frames;
  for (const Planes &planes : readRawFrames(videoFixture("ref/" + name + ".yuv"), 64, 48, 1, 1))
    frames.push_back(referencePicture(planes, 1, 1));
  return frames;
}

}  // namespace

TEST(VideoConversion, PixelFormsOfTheTable) {
  struct Case {
    int y, u, v;
    uint32_t r, g, b;
  };
  const Case cases[] = {{16, 128, 128, 0, 0, 0},   {235, 128, 128, 255, 255, 255}, {128, 128, 128, 130, 130, 130},
                        {81, 90, 240, 254, 0, 0},  {145, 54, 34, 0, 255, 0},       {41, 240, 110, 0, 0, 255}};
  for (const Case &c : cases) {
    const uint32_t nPixel = kVideoRgbPixel(c.y, c.u, c.v, 255);
    EXPECT_EQ(nPixel, c.r | c.g << 8 | c.b << 16 | 0xff000000u) << c.y << " " << c.u << " " << c.v;
    EXPECT_EQ(kVideoRgbPixel(c.y, c.u, c.v, 0) >> 24, 0u);
  }
  // Packed: bytes U, V, Y, A in memory.
  const uint32_t nPacked = kVideoPackedPixel(200, 100, 50, 255);
  unsigned char bytes[4];
  memcpy(bytes, &nPacked, 4);
  EXPECT_EQ(bytes[0], 100);
  EXPECT_EQ(bytes[1], 50);
  EXPECT_EQ(bytes[2], 200);
  EXPECT_EQ(bytes[3], 255);
  // Every input against the formula written out on its own.
  for (int y = 0; y < 256; y += 3)
    for (int u = 0; u < 256; u += 5)
      for (int v = 0; v < 256; v += 7) ASSERT_EQ(kVideoRgbPixel(y, u, v, 255), referenceRgb(y, u, v, 255));
}

TEST(VideoConversion, AlphaTableAndCompanionValues) {
  uint32_t table[256];
  kVideoBuildAlphaTable(table, 1.0f, 0.0f);
  for (uint32_t i = 0; i < 256; i++) EXPECT_EQ(table[i], i << 24);
  // A companion pixel whose red value is 128 gives alpha 128.
  for (int y = 0; y < 256; y++)
    for (int v = 0; v < 256; v += 3) ASSERT_EQ(kVideoAlphaValue(y, v), (int32_t)(referenceRgb(y, 0, v, 0) & 0xff));
  // Other settings clamp at both ends.
  kVideoBuildAlphaTable(table, 2.0f, 10.0f);
  EXPECT_EQ(table[0], 0u);
  EXPECT_EQ(table[128], 138u << 24);
  EXPECT_EQ(table[255], 255u << 24);
  kVideoBuildAlphaTable(table, 1e30f, 0.0f);
  EXPECT_EQ(table[0], 0u);
  EXPECT_EQ(table[255], 255u << 24);
}

// Chroma at the stream's own subsampling, with odd offsets and sizes.
TEST(VideoConversion, ChromaFollowsTheSubsampling) {
  const int32_t nFrameWidth = 20, nFrameHeight = 12;
  for (int32_t nFormat : {0, 2, 3})
    for (int32_t nOffsetX : {0, 1, 2, 3})
      for (int32_t nOffsetY : {0, 1, 3}) {
        const int32_t sx = nFormat == 3 ? 0 : 1, sy = nFormat == 0 ? 1 : 0;
        const int32_t nWidth = 13, nHeight = 7;
        std::vector<unsigned char> y(nFrameWidth * nFrameHeight), u(nFrameWidth * nFrameHeight),
            v(nFrameWidth * nFrameHeight);
        for (size_t i = 0; i < y.size(); i++) {
          y[i] = (unsigned char)(i * 7 + 20);
          u[i] = (unsigned char)(i * 13 + 3);
          v[i] = (unsigned char)(i * 29 + 100);
        }
        const int32_t nChromaStride = nFrameWidth >> sx;
        KVideoPicture picture = {y.data(), u.data(), v.data(), nFrameWidth, nChromaStride, nOffsetX, nOffsetY,
                                 nWidth, nHeight, sx, sy};
        std::vector<uint32_t> rgb(nWidth * nHeight), packed(nWidth * nHeight);
        kVideoConvertPicture(picture, K_VIDEO_FORM_RGB, 255, nullptr, rgb.data());
        kVideoConvertPicture(picture, K_VIDEO_FORM_PACKED, 0, nullptr, packed.data());
        for (int32_t r = 0; r < nHeight; r++)
          for (int32_t x = 0; x < nWidth; x++) {
            const int32_t Y = y[(nOffsetY + r) * nFrameWidth + nOffsetX + x];
            const int32_t c = ((nOffsetY + r) >> sy) * nChromaStride + ((nOffsetX + x) >> sx);
            ASSERT_EQ(rgb[r * nWidth + x], referenceRgb(Y, u[c], v[c], 255))
                << nFormat << " " << nOffsetX << " " << nOffsetY << " " << x << " " << r;
            ASSERT_EQ(packed[r * nWidth + x], (uint32_t)u[c] | (uint32_t)v[c] << 8 | (uint32_t)Y << 16);
          }
      }
}

TEST(VideoConversion, CompanionOfAnotherSizeMergesTheCommonPart) {
  std::vector<uint32_t> frame(5 * 4, 0x00102030u), alpha(3 * 6, 0x7f000000u);
  kVideoMergeAlpha(frame.data(), 5, 4, alpha.data(), 3, 6);
  for (int32_t r = 0; r < 4; r++)
    for (int32_t x = 0; x < 5; x++) EXPECT_EQ(frame[r * 5 + x], x < 3 ? 0x7f102030u : 0x00102030u) << x << " " << r;
}

TEST_F(VideoTest, PicturesMatchFfmpegWithoutPostProcessing) {
  struct Case {
    const char *lpszName;
    int32_t sx, sy;
  };
  for (const Case &c : {Case{"p25", 1, 1}, Case{"p422", 1, 0}, Case{"p444", 0, 0}, Case{"p2997a", 1, 1}}) {
    KVideo video;
    open(&video, std::string("ogv/") + c.lpszName + ".ogv");
    EXPECT_EQ(video.getFrameWidth(), 64.0f);
    EXPECT_EQ(video.getFrameHeight(), 48.0f);
    noPostProcessing(&video);
    const std::vector<std::vector<uint32_t>> frames = drainFrames(&video);
    std::vector<std::vector<uint32_t>> expected;
    for (const Planes &planes : readRawFrames(videoFixture(std::string("ref/") + c.lpszName + ".yuv"), 64, 48, c.sx, c.sy))
      expected.push_back(referencePicture(planes, c.sx, c.sy));
    EXPECT_GE(expected.size(), 50u) << c.lpszName;
    expectFrames(frames, expected, c.lpszName);
  }
}

TEST_F(VideoTest, PackedFormCarriesThePlanes) {
  KVideo video;
  ASSERT_NE(KVideo::yuvShader, nullptr);
  EXPECT_TRUE(KVideo::_bShaderLogged);
  KVideo::useYuvShader = true;
  open(&video, "ogv/p422.ogv");
  noPostProcessing(&video);
  const std::vector<std::vector<uint32_t>> frames = drainFrames(&video);
  const std::vector<Planes> planes = readRawFrames(videoFixture("ref/p422.yuv"), 64, 48, 1, 0);
  ASSERT_EQ(frames.size(), planes.size());
  for (size_t i = 0; i < frames.size(); i++)
    for (int32_t r = 0; r < 48; r++)
      for (int32_t x = 0; x < 64; x++)
        ASSERT_EQ(frames[i][r * 64 + x], (uint32_t)planes[i].u(x / 2, r) | (uint32_t)planes[i].v(x / 2, r) << 8 |
                                             (uint32_t)planes[i].y(x, r) << 16 | 0xff000000u)
            << i;
  KVideo::useYuvShader = false;
}

TEST_F(VideoTest, RefusedShaderKeepsFramesInRgb) {
  g_bRefuseShaders = true;
  KVideo::useYuvShader = true;
  KVideo video;
  g_bRefuseShaders = false;
  EXPECT_EQ(KVideo::yuvShader, nullptr);
  open(&video, "ogv/p25.ogv");
  noPostProcessing(&video);
  const std::vector<std::vector<uint32_t>> frames = drainFrames(&video);
  const std::vector<Planes> planes = readRawFrames(videoFixture("ref/p25.yuv"), 64, 48, 1, 1);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames[0], referencePicture(planes[0], 1, 1));
  KVideo::useYuvShader = false;
}

TEST_F(VideoTest, PicturesMatchLibtheoraAtTheHighestLevel) {
  // ffmpeg's files, and the tests' own with odd sizes at offsets.
  std::vector<std::string> paths = {videoFixture("ogv/p25.ogv"), videoFixture("ogv/p444.ogv")};
  const TheoraClipShape shapes[] = {{37, 23, 5, 3, 0, 25, 1, 12, 6, 0}, {33, 19, 3, 1, 2, 25, 1, 10, 5, 0},
                                    {31, 17, 1, 2, 3, 25, 1, 10, 5, 0}};
  for (const TheoraClipShape &shape : shapes) {
    paths.push_back(workFile("odd" + std::to_string(paths.size()) + ".ogv"));
    ASSERT_TRUE(writeTheoraFile(paths.back(), shape));
  }
  for (const std::string &path : paths) {
    int32_t sx = 1, sy = 1;
    const std::vector<Planes> planes = decodeWithLibtheora(path, true, &sx, &sy);
    ASSERT_FALSE(planes.empty()) << path;
    KVideo video;
    ASSERT_TRUE(video.openVideo(path.c_str(), false, nullptr, nullptr, false, false, -1));
    EXPECT_EQ(video.getFrameWidth(), (float)planes[0].nWidth);
    const std::vector<std::vector<uint32_t>> frames = drainFrames(&video);
    std::vector<std::vector<uint32_t>> expected;
    for (const Planes &p : planes) expected.push_back(referencePicture(p, sx, sy));
    expectFrames(frames, expected, path);
  }
}

// libvorbis's own float decoding of the audio, by the conversion rule.
std::vector<int16_t> vorbisReference(const std::string &path, int *lpChannels) {
  std::vector<int16_t> samples;
  OggVorbis_File file;
  if (ov_fopen(path.c_str(), &file) != 0) return samples;
  *lpChannels = ov_info(&file, -1)->channels;
  float **lpPcm;
  int nSection;
  long nFrames;
  while ((nFrames = ov_read_float(&file, &lpPcm, 1024, &nSection)) > 0)
    for (long i = 0; i < nFrames; i++)
      for (int c = 0; c < *lpChannels; c++) {
        float f = lpPcm[c][i] * 32767.0f + 0.5f;
        samples.push_back((int16_t)(f > 32767.0f ? 32767 : f < -32768.0f ? -32768 : (int32_t)f));
      }
  ov_clear(&file);
  return samples;
}

TEST_F(VideoTest, AudioMatchesLibvorbisAndSlotSizes) {
  struct Case {
    const char *lpszName;
    int32_t nSlotSamples;
  };
  for (const Case &c : {Case{"ogv/p25a.ogv", 14112}, Case{"ogv/p2997a.ogv", 12164}, Case{"ogv/tone.ogg", 16384}}) {
    KSound sound;
    KVideo video;
    open(&video, c.lpszName, &sound);
    EXPECT_EQ(video._nAudioSlotSamples, c.nSlotSamples) << c.lpszName;
    int nChannels = 0;
    const std::vector<int16_t> expected = vorbisReference(videoFixture(c.lpszName), &nChannels);
    ASSERT_EQ(nChannels, 2);
    std::vector<int16_t> got;
    std::vector<int16_t> buffer(3000);
    for (int nGuard = 0; nGuard < 10000 && got.size() < expected.size(); nGuard++) {
      video.runDecodeStep();
      if (video._decodedAudio.empty()) {
        if (video._bEndOfFile) break;
        continue;
      }
      const int32_t n = KVideo::fillAudio(&video, buffer.data(), (int32_t)(buffer.size() * 2));
      got.insert(got.end(), buffer.begin(), buffer.begin() + n / 2);
    }
    ASSERT_GE(got.size(), expected.size()) << c.lpszName;
    for (size_t i = 0; i < expected.size(); i++) ASSERT_LE(abs(got[i] - expected[i]), 1) << c.lpszName << " " << i;
  }
}

TEST_F(VideoTest, ClockWaitsForTheFirstFillWithBothStreams) {
  KSound sound;
  KVideo video;
  open(&video, "ogv/p25a.ogv", &sound);
  decodeAhead(&video);
  EXPECT_EQ(video.getTime(), 0.0);
  g_nTestClock += 500;
  EXPECT_EQ(video.getTime(), 0.0);
  // The first readFrame starts the stream, whose fills anchor the clock one
  // half buffer behind what they write: the second half's start is time 0.
  video.readFrame();
  EXPECT_TRUE(video._bAudioStarted);
  EXPECT_TRUE(video._bClockValid);
  EXPECT_NEAR(video.getTime(), 0.0, 1e-9);
  g_nTestClock += 250;
  EXPECT_NEAR(video.getTime(), 0.25, 1e-9);
  // A later fill re-anchors on the audio it hands out: here its slot is one
  // half further on, so the clock follows the audio, not the wall.
  std::vector<char> buffer(14112 * 2);
  decodeAhead(&video);
  KVideo::fillAudio(&video, buffer.data(), (int32_t)buffer.size());
  EXPECT_NEAR(video.getTime(), 14112.0 / 2 / 44100, 1e-9);
}

TEST_F(VideoTest, FramesAreShownWhenDue) {
  KVideo video;
  open(&video, "ogv/p25.ogv");
  decodeAhead(&video);
  EXPECT_FALSE(video.isFrameAvailable());
  video.readFrame();
  EXPECT_TRUE(video.isFrameAvailable());
  EXPECT_EQ(video.getFrame(), 0);
  EXPECT_EQ(recorder(&video)->nUploads, 1);
  EXPECT_FALSE(recorder(&video)->bAlpha);
  EXPECT_TRUE(recorder(&video)->bBilinearSet);
  g_nTestClock += 39;
  video.readFrame();
  EXPECT_EQ(recorder(&video)->nUploads, 1);
  g_nTestClock += 1;
  video.readFrame();
  EXPECT_EQ(video.getFrame(), 1);
  EXPECT_EQ(recorder(&video)->nUploads, 2);
  // Up to the end: every frame once, then the end.
  for (int i = 0; i < 200 && !video.isEndReached(); i++) {
    decodeAhead(&video);
    g_nTestClock += 40;
    video.readFrame();
  }
  EXPECT_TRUE(video.isEndReached());
  EXPECT_EQ(video.getFrame(), 49);
  EXPECT_EQ(recorder(&video)->nUploads, 50);
}

TEST_F(VideoTest, LateFramesAreDroppedAndLowerPostProcessing) {
  KVideo video;
  open(&video, "ogv/p25.ogv");
  const int32_t nMax = video._nPostProcessingMax;
  ASSERT_GT(nMax, 1);
  EXPECT_EQ(video._nPostProcessingLevel, nMax);
  video.readFrame();
  // A second behind: the frames before it are late, never converted, and
  // each lowers the level by one, down to 0.
  g_nTestClock += 1000;
  video.readFrame();
  decodeAhead(&video);
  EXPECT_EQ(video._nPostProcessingLevel, 0);
  ASSERT_FALSE(video._decodedFrames.empty());
  // The first kept frame is the one whose end is at or after the time.
  EXPECT_NEAR(video._frames[video._decodedFrames.front()].fTime, 0.96, 1e-9);
  video.readFrame();
  EXPECT_EQ(video.getFrame(), 24);
}

// A slow machine: the clock passes the end before the decoder gets past the
// frames it queued early, and every later frame is late. The picture shows
// what was queued, then the last frame, late, and stays on it.
TEST_F(VideoTest, AVideoBehindItsClockStillEndsOnItsLastFrame) {
  KVideo video;
  open(&video, "ogv/p25.ogv");
  noPostProcessing(&video);
  decodeAhead(&video);
  video.readFrame();
  ASSERT_EQ(video.getFrame(), 0);
  g_nTestClock += 5000;
  std::vector<int32_t> shown;
  for (int i = 0; i < 100 && !video.isEndReached(); i++) {
    video.readFrame();
    if (shown.empty() || shown.back() != video.getFrame()) shown.push_back(video.getFrame());
    decodeAhead(&video);
  }
  EXPECT_TRUE(video.isEndReached());
  EXPECT_EQ(shown, std::vector<int32_t>({1, 2, 3, 4, 5, 6, 7, 49}));
  const std::vector<std::vector<uint32_t>> expected = referenceFrames("p25");
  ASSERT_EQ(expected.size(), 50u);
  EXPECT_TRUE(recorder(&video)->pixels == expected[49]) << "the last upload is not the last frame's picture";
}

TEST_F(VideoTest, LoopingVideoShowsAcrossTheRestart) {
  KVideo video;
  open(&video, "ogv/p25.ogv", nullptr, true);
  std::vector<int32_t> shown;
  std::vector<double> times;
  const int32_t nStart = g_nTestClock;
  for (int i = 0; i < 70; i++) {
    // A millisecond past each frame's time.
    g_nTestClock = nStart + 40 * i + (i ? 1 : 0);
    decodeAhead(&video);
    video.readFrame();
    shown.push_back(video.getFrame());
    times.push_back(video.getTime());
  }
  EXPECT_FALSE(video.isEndReached());
  for (int i = 0; i < 70; i++) EXPECT_EQ(shown[i], i % 50) << i;
  // The clock moved back by the duration when the next loop's first frame came.
  EXPECT_NEAR(times[49], 1.961, 1e-9);
  EXPECT_NEAR(times[50], 0.001, 1e-9);
  EXPECT_EQ(video._nCurrentLoop.load(), 1);
}

TEST_F(VideoTest, SeeksFollowTheIndex) {
  KVideo plain;
  open(&plain, "ogv/p25.ogv");
  EXPECT_EQ(plain.getTotalTime(), 0.0);
  EXPECT_EQ(plain.getTotalFrames(), 0);
  plain.seekToTime(0.5);
  plain.seekToFrame(10);
  EXPECT_EQ(plain._nSeekTarget, K_VIDEO_SEEK_NONE);

  KVideo video;
  open(&video, "ogv/p25.ogv", nullptr, false, true);
  EXPECT_NEAR(video.getTotalTime(), 2.0, 1e-9);
  EXPECT_EQ(video.getTotalFrames(), 50);
  ASSERT_FALSE(video._index.times.empty());
  video.seekToTime(2.5);
  EXPECT_EQ(video._nSeekTarget, K_VIDEO_SEEK_NONE);

  // The first indexed time at or after the seconds.
  const auto entry = video._index.times.lower_bound(1.0);
  ASSERT_NE(entry, video._index.times.end());
  video.seekToTime(1.0);
  EXPECT_EQ(video._nSeekTarget, entry->second.nOffset);
  EXPECT_NEAR(video.getTime(), entry->first, 1e-9);
  decodeAhead(&video);
  video.readFrame();
  EXPECT_EQ(video._nSeekTarget, K_VIDEO_SEEK_NONE);
  EXPECT_EQ(video.getFrame(), entry->second.nFrame);

  // seekToFrame: the first frame entry at or above n with a time entry at or after it.
  const auto frame = video._index.frames.lower_bound(30);
  ASSERT_NE(frame, video._index.frames.end());
  video.seekToFrame(30);
  EXPECT_EQ(video._nSeekTarget, frame->second.nOffset);
  decodeAhead(&video);
  video.readFrame();
  EXPECT_EQ(video.getFrame(), frame->second.nFrame);
  // Seeking after the end plays on.
  for (int i = 0; i < 200 && !video.isEndReached(); i++) {
    decodeAhead(&video);
    g_nTestClock += 40;
    video.readFrame();
  }
  ASSERT_TRUE(video.isEndReached());
  video.seekToTime(0.0);
  EXPECT_FALSE(video.isEndReached());
  decodeAhead(&video);
  video.readFrame();
  EXPECT_FALSE(video.isEndReached());
}

// Every picture shown around seeks against ffmpeg's decoding of that frame,
// on clips whose every frame is a key frame, or one in 8.
TEST_F(VideoTest, SeeksShowTheEntrysFrameFirst) {
  for (const char *lpszName : {"k1", "k8"})
    for (bool bPreload : {false, true}) {
      SCOPED_TRACE(std::string(lpszName) + (bPreload ? " preloaded" : " from the file"));
      const std::vector<std::vector<uint32_t>> expected = referenceFrames(lpszName);
      ASSERT_EQ(expected.size(), 20u);
      KVideo video;
      open(&video, std::string("ogv/") + lpszName + ".ogv", nullptr, false, true, bPreload);
      noPostProcessing(&video);
      ASSERT_EQ(video.getTotalFrames(), 20);
      UploadRecorder *lpRecorder = recorder(&video);
      // Moves the clock, shows the frame due: its number, its picture checked.
      auto show = [&](int32_t nMillis) {
        decodeAhead(&video);
        g_nTestClock += nMillis;
        const int nUploads = lpRecorder->nUploads;
        video.readFrame();
        EXPECT_EQ(lpRecorder->nUploads, nUploads + 1);
        const int32_t nFrame = video.getFrame();
        if (nFrame >= 0 && nFrame < 20) {
          EXPECT_EQ(lpRecorder->pixels, expected[nFrame]) << "frame " << nFrame;
        }
        return nFrame;
      };
      for (int32_t i = 0; i < 3; i++) EXPECT_EQ(show(i ? 40 : 0), i);
      video.seekToFrame(0);
      for (int32_t i = 0; i < 4; i++) EXPECT_EQ(show(i ? 40 : 0), i);
      for (uint32_t n : {5u, 10u, 13u, 2u}) {
        const auto entry = video._index.frames.lower_bound(n);
        ASSERT_NE(entry, video._index.frames.end());
        EXPECT_GE(entry->second.nFrame, (int64_t)n);
        video.seekToFrame(n);
        EXPECT_EQ(show(0), entry->second.nFrame) << n;
        EXPECT_EQ(show(40), entry->second.nFrame + 1) << n;
      }
      for (double fSeconds : {0.1, 0.35, 0.5, 0.0}) {
        const auto entry = video._index.times.lower_bound(fSeconds);
        ASSERT_NE(entry, video._index.times.end());
        video.seekToTime(fSeconds);
        EXPECT_EQ(show(0), entry->second.nFrame) << fSeconds;
        EXPECT_EQ(show(40), entry->second.nFrame + 1) << fSeconds;
      }
      // The last indexed frame, then the end.
      video.seekToFrame(19);
      EXPECT_EQ(show(0), 19);
      decodeAhead(&video);
      g_nTestClock += 40;
      video.readFrame();
      EXPECT_TRUE(video.isEndReached());
      EXPECT_TRUE(video.checkSlots());
    }
}

// Seeks to frame n and shows a frame: the frame entry's own, with the
// reference picture of that frame.
void expectSeekShowsTheEntry(KVideo *lpVideo, uint32_t n, const std::vector<Planes> &planes, int32_t sx, int32_t sy) {
  const auto entry = lpVideo->_index.frames.lower_bound(n);
  ASSERT_NE(entry, lpVideo->_index.frames.end());
  lpVideo->seekToFrame(n);
  decodeAhead(lpVideo);
  lpVideo->readFrame();
  EXPECT_EQ(lpVideo->getFrame(), entry->second.nFrame) << n;
  ASSERT_LT((size_t)lpVideo->getFrame(), planes.size());
  const UploadRecorder *lpRecorder = static_cast<UploadRecorder *>(lpVideo->getKGraphic());
  EXPECT_EQ(lpRecorder->pixels, referencePicture(planes[(size_t)lpVideo->getFrame()], sx, sy)) << n;
}

// With the sound's clock not yet anchored, the frames before the entry's,
// decoded from the key frame on, are not shown either.
TEST_F(VideoTest, SeeksWithAudioShowTheEntrysFrameFirst) {
  const std::vector<Planes> planes = readRawFrames(videoFixture("ref/p25a.yuv"), 64, 48, 1, 1);
  KSound sound;
  KVideo video;
  open(&video, "ogv/p25a.ogv", &sound, false, true);
  noPostProcessing(&video);
  decodeAhead(&video);
  video.readFrame();
  for (uint32_t n : {20u, 3u, 44u}) expectSeekShowsTheEntry(&video, n, planes, 1, 1);
}

// The tests' own encoder fills pages with several frames, key frames in the
// middle of them: a seek starts on the page where the key frame's packet
// begins, numbers its frames from the first packet beginning there, and
// shows the entry's frame, decoded from the key frame on.
TEST_F(VideoTest, SeeksIntoPagesOfSeveralFrames) {
  const TheoraClipShape shape = {40, 30, 0, 0, 0, 25, 1, 40, 6, 0};
  const std::string path = workFile("pages.ogv");
  ASSERT_TRUE(writeTheoraFile(path, shape));
  int32_t sx = 1, sy = 1;
  const std::vector<Planes> planes = decodeWithLibtheora(path, false, &sx, &sy);
  ASSERT_EQ(planes.size(), 40u);
  KVideo video;
  ASSERT_TRUE(video.openVideo(path.c_str(), false, nullptr, nullptr, false, true, -1));
  noPostProcessing(&video);
  ASSERT_EQ(video.getTotalFrames(), 40);
  // Some entry starts on a page that other frames began on before its key frame.
  bool bMidPage = false;
  for (const auto &entry : video._index.frames) bMidPage = bMidPage || entry.second.nStartFrame % 6 != 0;
  EXPECT_TRUE(bMidPage);
  for (uint32_t n : {30u, 0u, 13u, 39u, 7u}) expectSeekShowsTheEntry(&video, n, planes, sx, sy);
}

TEST_F(VideoTest, PauseResumeAndRewindWhilePaused) {
  KVideo video;
  open(&video, "ogv/p25.ogv");
  decodeAhead(&video);
  video.readFrame();
  g_nTestClock += 400;
  EXPECT_NEAR(video.getTime(), 0.4, 1e-9);
  video.pause();
  EXPECT_TRUE(video.isPaused());
  g_nTestClock += 1000;
  EXPECT_NEAR(video.getTime(), 0.4, 1e-9);
  video.resume();
  EXPECT_FALSE(video.isPaused());
  g_nTestClock += 100;
  EXPECT_NEAR(video.getTime(), 0.5, 1e-9);
  video.pause();
  video.rewind();
  EXPECT_TRUE(video.isPaused());
  EXPECT_EQ(video.getTime(), 0.0);
  g_nTestClock += 700;
  EXPECT_EQ(video.getTime(), 0.0);
  video.resume();
  g_nTestClock += 120;
  EXPECT_NEAR(video.getTime(), 0.12, 1e-9);
  // The presentation starts again at the first frame.
  decodeAhead(&video);
  video.readFrame();
  EXPECT_EQ(video.getFrame(), 0);
  EXPECT_EQ(recorder(&video)->nUploads, 2);
}

// A device that takes the audio faster than it can be heard (Wine's null
// device takes a half in a fraction of its length) must not carry the
// picture ahead of the wall clock: the picture would run out of time after a
// few frames and drop the rest as late. The clip has the sample game's shape.
TEST_F(VideoTest, AFastDeviceDoesNotRushThePicture) {
  KSound sound;
  KVideo video;
  open(&video, "ogv/p15m.ogv", &sound);
  ASSERT_EQ(video._nAudioSlotSamples, 5880);
  decodeAhead(&video);
  video.readFrame();
  ASSERT_TRUE(video._bAudioStarted);
  std::vector<char> half(5880 * 2);
  std::set<int32_t> shown;
  double fMostAhead = 0;
  for (int nSweep = 1; nSweep <= 200 && !video.isEndReached(); nSweep++) {
    // Every sweep of the sound thread finds another half taken.
    g_nTestClock += 20;
    KVideo::fillAudio(&video, half.data(), (int32_t)half.size());
    fMostAhead = std::max(fMostAhead, video.getTime() - nSweep * 0.020);
    decodeAhead(&video);
    video.readFrame();
    shown.insert(video.getFrame());
  }
  EXPECT_LE(fMostAhead, 1e-9);
  EXPECT_TRUE(video.isEndReached());
  for (int32_t nFrame : {8, 15, 22, 29}) EXPECT_EQ(shown.count(nFrame), 1u) << "frame " << nFrame;
}

TEST_F(VideoTest, SilentAudioFallsBackToTheWallClock) {
  KSound sound;
  KVideo video;
  open(&video, "ogv/p25a.ogv", &sound);
  decodeAhead(&video);
  video.readFrame();
  ASSERT_TRUE(video._bClockValid);
  // A resume whose stream never fills again (the scripted device never plays).
  video.pause();
  video.resume();
  EXPECT_FALSE(video._bClockValid);
  g_nTestClock += 400;
  video.readFrame();
  EXPECT_FALSE(video._bClockValid);
  g_nTestClock += 200;
  video.readFrame();
  EXPECT_TRUE(video._bClockValid);
}

TEST_F(VideoTest, NamesFormatsAndStreams) {
  const std::string file = readVideoFixture("ogv/p25.ogv");
  ASSERT_TRUE(writeFile(workFile("clip.OGV"), file));
  ASSERT_TRUE(writeFile(workFile("clip.avi"), file));
  ASSERT_TRUE(writeFile(workFile("clip"), file));
  KVideo video;
  EXPECT_TRUE(video.openVideo(workFile("clip.OGV").c_str(), true, nullptr, nullptr, false, false, -1));
  EXPECT_EQ(video.getFrameWidth(), 64.0f);
  LogCapture log;
  // A refused name or format says why, naming the file.
  EXPECT_FALSE(video.openVideo(workFile("clip.avi").c_str(), false, nullptr, nullptr, false, false, -1));
  EXPECT_FALSE(video.openVideo(workFile("clip").c_str(), false, nullptr, nullptr, false, false, -1));
  EXPECT_FALSE(video.openVideo(workFile("clip.ogv").c_str(), false, nullptr, nullptr, false, false, 3));
  EXPECT_TRUE(video.openVideo(workFile("clip.avi").c_str(), false, nullptr, nullptr, false, false, 0));
  const std::vector<std::string> refused = {
      "KVideo: " + workFile("clip.avi") + ": not an Ogg video name (.ogv or .ogg), ERROR",
      "KVideo: " + workFile("clip") + ": not an Ogg video name (.ogv or .ogg), ERROR",
      "KVideo: " + workFile("clip.ogv") + ": format 3 is not Ogg, ERROR",
  };
  EXPECT_EQ(log.take(), refused);
  // A missing file is the caller's to report: the companion of every video
  // is looked for and is usually missing.
  EXPECT_FALSE(video.openVideo(workFile("missing.ogv").c_str(), false, nullptr, nullptr, false, false, -1));
  EXPECT_TRUE(log.take().empty());
  EXPECT_EQ(video.getFrameWidth(), 0.0f);
}

// The first page that is not a header page: the first with a granule
// position other than 0 (and other than -1, a page no packet ends in).
size_t firstDataPage(const std::string &file) {
  for (size_t nAt = file.find("OggS"); nAt != std::string::npos; nAt = file.find("OggS", nAt + 4)) {
    int64_t nGranule = 0;
    memcpy(&nGranule, &file[nAt + 6], 8);
    if (nGranule != 0 && nGranule != -1) return nAt;
  }
  return std::string::npos;
}

// Files a video cannot be played from, which still open (nothing to show):
// one line each, naming the file and why, whether read from the file or
// preloaded; the video shows nothing and ends.
TEST_F(VideoTest, UnplayableFilesGiveOneLineNamingThem) {
  std::string random(20000, 0);
  for (size_t i = 0; i < random.size(); i++) random[i] = (char)((i * 7919u + (i >> 5) * 31u) & 0xff);
  ASSERT_EQ(random.find("OggS"), std::string::npos);
  const std::string good = readVideoFixture("ogv/p25a.ogv");
  const size_t nData = firstDataPage(good);
  ASSERT_NE(nData, std::string::npos);
  ASSERT_GT(nData, good.find("OggS", 4)) << "both streams begin before the data";
  const std::string tone = readVideoFixture("ogv/tone.ogg");

  struct Case {
    const char *lpszLabel;
    std::string file;
    bool bSound;
    const char *lpszLine;
    bool bOpen;  // open (and ending) rather than closed
  };
  const Case cases[] = {
      {"random bytes", random, true, "not an Ogg file, no video stream found, WARNING", false},
      {"an empty file", "", true, "not an Ogg file, no video stream found, WARNING", false},
      {"only a Vorbis stream, no sound", tone, false, "no video stream found, WARNING", false},
      {"cut after its headers", good.substr(0, nData), true,
       "the file ends after its codec headers, nothing to play, WARNING", true},
  };
  for (const Case &c : cases) {
    const std::string path = workFile(std::string("unplayable_") + std::to_string(&c - cases) + ".ogv");
    ASSERT_TRUE(writeFile(path, c.file));
    for (bool bPreload : {false, true}) {
      SCOPED_TRACE(std::string(c.lpszLabel) + (bPreload ? ", preloaded" : ", from the file"));
      KSound sound;
      KVideo video;
      LogCapture log;
      EXPECT_TRUE(video.openVideo(path.c_str(), bPreload, nullptr, c.bSound ? &sound : nullptr, false, false, -1));
      EXPECT_EQ(log.entries(), std::vector<std::string>{"KVideo: " + path + ": " + c.lpszLine});
      EXPECT_EQ(video._bOpen, c.bOpen);
      for (int i = 0; i < 100 && !video.isEndReached(); i++) {
        decodeAhead(&video);
        video.readFrame();
        g_nTestClock += 40;
      }
      EXPECT_FALSE(video.isFrameAvailable());
      if (c.bOpen) {
        EXPECT_TRUE(video.isEndReached());
      }
    }
  }
}

TEST_F(VideoTest, VorbisOnlyWithAndWithoutASound) {
  const std::string name = videoFixture("ogv/tone.ogg");
  {
    LogCapture log;
    KVideo video;
    EXPECT_TRUE(video.openVideo(name.c_str(), false, nullptr, nullptr, false, false, -1));
    EXPECT_FALSE(video._bOpen);
    EXPECT_EQ(log.count("KVideo: " + name + ": no video stream found, WARNING"), 1);
  }
  LogCapture log;
  KSound sound;
  KVideo video;
  EXPECT_TRUE(video.openVideo(name.c_str(), false, nullptr, &sound, false, false, -1));
  EXPECT_EQ(log.count("KVideo: " + name + ": no video stream found, WARNING"), 1);
  EXPECT_TRUE(video._bOpen);
  EXPECT_EQ(video.getKGraphic(), nullptr);
  EXPECT_EQ(video.getKSound(), &sound);
  std::vector<char> buffer(8192);
  for (int i = 0; i < 1000 && !video.isEndReached(); i++) {
    decodeAhead(&video);
    video.readFrame();
    KVideo::fillAudio(&video, buffer.data(), (int32_t)buffer.size());
  }
  EXPECT_TRUE(video._bAudioStarted);
  EXPECT_TRUE(video.isEndReached());
  // With nothing left, the fill hands out silence.
  buffer.assign(buffer.size(), 1);
  EXPECT_EQ(KVideo::fillAudio(&video, buffer.data(), 100), 100);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[99], 0);
}

// The Ogg page starting at that offset, with its CRC made right after an edit.
void fixPageCrc(std::string *lpFile, size_t nAt) {
  static uint32_t table[256];
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t r = i << 24;
    for (int k = 0; k < 8; k++) r = r & 0x80000000u ? (r << 1) ^ 0x04c11db7u : r << 1;
    table[i] = r;
  }
  std::string &file = *lpFile;
  const size_t nSegments = (unsigned char)file[nAt + 26];
  size_t nSize = 27 + nSegments;
  for (size_t i = 0; i < nSegments; i++) nSize += (unsigned char)file[nAt + 27 + i];
  for (int i = 0; i < 4; i++) file[nAt + 22 + i] = 0;
  uint32_t crc = 0;
  for (size_t i = 0; i < nSize; i++) crc = (crc << 8) ^ table[((crc >> 24) & 0xff) ^ (unsigned char)file[nAt + i]];
  for (int i = 0; i < 4; i++) file[nAt + 22 + i] = (char)(crc >> (8 * i));
}

// Offset of the first packet body of the page starting at nAt.
size_t pageBody(const std::string &file, size_t nAt) { return nAt + 27 + (unsigned char)file[nAt + 26]; }

TEST_F(VideoTest, DamagedHeadersGiveTheirLines) {
  const std::string good = readVideoFixture("ogv/p25a.ogv");
  ASSERT_EQ(good.compare(0, 4, "OggS"), 0);
  const size_t nTheoraBody = pageBody(good, 0);
  ASSERT_EQ(good.compare(nTheoraBody + 1, 6, "theora"), 0);
  // The second page begins the Vorbis stream.
  const size_t nSecond = good.find("OggS", 4);
  const size_t nVorbisBody = pageBody(good, nSecond);
  ASSERT_EQ(good.compare(nVorbisBody + 1, 6, "vorbis"), 0);
  const size_t nThird = good.find("OggS", nSecond + 4);

  struct Case {
    const char *lpszLabel;
    std::string file;
    const char *lpszLine;
    bool bOpens = false;  // true: opens without the stream the line names
    bool bSound = false;  // the audio plays through the sound
  };
  std::vector<Case> cases;
  std::string file = good;
  file.resize(nThird + 40);
  cases.push_back({"truncated", file, "end of file while searching for codec headers, ERROR"});
  // The Theora comment packet (first of the third page) made garbage.
  file = good;
  file[pageBody(file, nThird) + 1] = 'X';
  fixPageCrc(&file, nThird);
  cases.push_back({"theora comment", file, "error parsing Theora stream headers; corrupt stream?"});
  // A zero frame-rate numerator: the decoder does not take the stream as
  // Theora, so only the audio plays.
  file = good;
  memset(&file[nTheoraBody + 22], 0, 4);
  fixPageCrc(&file, 0);
  cases.push_back({"zero rate", file, "no video stream found, WARNING", true, true});
  // A picture of 65536 x 65536 pixels: refused before the decoder starts.
  file = good;
  file[nTheoraBody + 10] = 0x10, file[nTheoraBody + 11] = 0;  // 4096 macro blocks each way
  file[nTheoraBody + 12] = 0x10, file[nTheoraBody + 13] = 0;
  file[nTheoraBody + 14] = 1, file[nTheoraBody + 15] = 0, file[nTheoraBody + 16] = 0;
  file[nTheoraBody + 17] = 1, file[nTheoraBody + 18] = 0, file[nTheoraBody + 19] = 0;
  fixPageCrc(&file, 0);
  cases.push_back({"huge", file, "error parsing Theora stream headers; corrupt stream?"});
  // A Vorbis rate of ten million: slots of more than 1 MiB, so the audio is dropped.
  file = good;
  file[nVorbisBody + 12] = (char)0x80, file[nVorbisBody + 13] = (char)0x96, file[nVorbisBody + 14] = (char)0x98,
  file[nVorbisBody + 15] = 0;
  fixPageCrc(&file, nSecond);
  cases.push_back({"huge rate", file, "audio format not supported, audio dropped, WARNING", true});
  // The Vorbis comment header made garbage: it follows the Theora headers on the third page or later.
  file = good;
  size_t nAt = file.find("\x03vorbis");
  ASSERT_NE(nAt, std::string::npos);
  file[nAt + 1] = 'X';
  const size_t nPage = file.rfind("OggS", nAt);
  fixPageCrc(&file, nPage);
  cases.push_back({"vorbis comment", file, "error parsing Vorbis stream headers; corrupt stream?"});

  for (const Case &c : cases) {
    const std::string path = workFile(std::string("damaged_") + std::to_string(&c - cases.data()) + ".ogv");
    ASSERT_TRUE(writeFile(path, c.file));
    for (bool bPreload : {false, true}) {
      KSound sound;
      KVideo video;
      LogCapture log;
      EXPECT_EQ(video.openVideo(path.c_str(), bPreload, nullptr, &sound, false, true, -1), c.bOpens) << c.lpszLabel;
      EXPECT_EQ(log.count("KVideo: " + path + ": " + c.lpszLine), 1) << c.lpszLabel << "\n" << log.text();
      EXPECT_EQ(video._bOpen, c.bOpens);
      EXPECT_EQ(video.getKSound(), c.bSound ? &sound : nullptr) << c.lpszLabel;
    }
  }
}

TEST_F(VideoTest, DamagedDataPlaysToTheEnd) {
  const std::string good = readVideoFixture("ogv/p25a.ogv");
  // Garbage over the middle of the file, then a cut in the last page.
  std::string file = good;
  for (size_t i = good.size() / 2; i < good.size() * 2 / 3; i++) file[i] = (char)(i * 37);
  file.resize(good.size() - 100);
  const std::string path = workFile("garbage.ogv");
  ASSERT_TRUE(writeFile(path, file));
  for (bool bLoop : {false, true}) {
    KSound sound;
    KVideo video;
    ASSERT_TRUE(video.openVideo(path.c_str(), false, nullptr, &sound, bLoop, true, -1));
    std::vector<char> buffer(8192);
    for (int i = 0; i < 400 && !video.isEndReached(); i++) {
      decodeAhead(&video);
      video.readFrame();
      KVideo::fillAudio(&video, buffer.data(), (int32_t)buffer.size());
      g_nTestClock += 40;
    }
    EXPECT_NE(video.isEndReached(), bLoop);
    EXPECT_TRUE(video.checkSlots());
  }
}

// The merged pictures against ffmpeg's decoding of both clips, before and
// after a seek that the companion makes first.
TEST_F(VideoTest, AlphaCompanionGivesTheTransparency) {
  KVideo alpha;
  open(&alpha, "ogv/k8m.ogv", nullptr, false, true);
  KVideo video;
  open(&video, "ogv/k8.ogv", nullptr, true, true, false, &alpha);
  EXPECT_TRUE(alpha._bIsAlphaVideo);
  EXPECT_TRUE(alpha._bLoop);
  noPostProcessing(&video);
  noPostProcessing(&alpha);
  const std::vector<Planes> colour = readRawFrames(videoFixture("ref/k8.yuv"), 64, 48, 1, 1);
  const std::vector<Planes> mask = readRawFrames(videoFixture("ref/k8m.yuv"), 64, 48, 1, 1);
  ASSERT_EQ(colour.size(), 20u);
  ASSERT_EQ(mask.size(), 20u);
  UploadRecorder *lpRecorder = recorder(&video);
  auto expectMerged = [&](int32_t nFrame) {
    ASSERT_EQ(video.getFrame(), nFrame);
    const std::vector<uint32_t> rgb = referencePicture(colour[(size_t)nFrame], 1, 1);
    const Planes &a = mask[(size_t)nFrame];
    ASSERT_EQ(lpRecorder->pixels.size(), rgb.size());
    for (int32_t r = 0; r < 48; r++)
      for (int32_t x = 0; x < 64; x++) {
        const uint32_t nAlpha = (uint32_t)kVideoAlphaValue(a.y(x, r), a.v(x / 2, r / 2));
        ASSERT_EQ(lpRecorder->pixels[(size_t)r * 64 + x], (rgb[(size_t)r * 64 + x] & 0xffffffu) | nAlpha << 24)
            << "frame " << nFrame << " at " << x << " " << r;
      }
  };
  decodeAhead(&video);
  decodeAhead(&alpha);
  // The colour frames wait for the merge with alpha 0.
  ASSERT_FALSE(video._decodedFrames.empty());
  const uint32_t *lpColour = video._frames[video._decodedFrames.front()].lpPixels;
  for (int i = 0; i < 64 * 48; i++) ASSERT_EQ(lpColour[i] >> 24, 0u);
  video.readFrame();
  ASSERT_EQ(lpRecorder->nUploads, 1);
  EXPECT_TRUE(lpRecorder->bAlpha);
  expectMerged(0);
  // Both seek to the same entry: the companion's frame is the colour's.
  video.seekToFrame(10);
  decodeAhead(&video);
  decodeAhead(&alpha);
  video.readFrame();
  ASSERT_EQ(lpRecorder->nUploads, 2);
  expectMerged(15);
  // Both move together: pause, rewind and seeks reach the companion first.
  video.pause();
  EXPECT_TRUE(alpha.isPaused());
  video.rewind();
  video.resume();
  EXPECT_FALSE(alpha.isPaused());
  EXPECT_TRUE(alpha.checkSlots());
}

// Plays a video to its end on the test clock; true when it got there.
bool playToTheEnd(KVideo *lpVideo) {
  for (int i = 0; i < 1000 && !lpVideo->isEndReached(); i++) {
    decodeAhead(lpVideo);
    lpVideo->readFrame();
    g_nTestClock += 40;
  }
  return lpVideo->isEndReached();
}

TEST_F(VideoTest, ASoundDeletedBeforeOrAfterItsVideo) {
  for (bool bSoundFirst : {true, false}) {
    SCOPED_TRACE(bSoundFirst ? "sound first" : "video first");
    KSound *lpSound = new KSound();
    KVideo *lpVideo = new KVideo();
    open(lpVideo, "ogv/p25a.ogv", lpSound);
    decodeAhead(lpVideo);
    lpVideo->readFrame();
    ASSERT_TRUE(lpSound->_bInPlayingList);
    if (bSoundFirst) {
      delete lpSound;
      EXPECT_EQ(lpVideo->getKSound(), nullptr);
      // Without its audio the picture follows the clock to the end.
      EXPECT_TRUE(playToTheEnd(lpVideo));
      EXPECT_GT(lpVideo->getFrame(), 0);
      delete lpVideo;
    } else {
      delete lpVideo;
      EXPECT_EQ(lpSound->_lpHolder, nullptr);
      EXPECT_FALSE(lpSound->_bInPlayingList);
      delete lpSound;
    }
  }
}

TEST_F(VideoTest, ACompanionDeletedBeforeOrAfterItsVideo) {
  const TheoraClipShape shape = {40, 30, 0, 0, 0, 25, 1, 50, 12, 1};
  const std::string alphaPath = workFile("clip_a.ogv");
  ASSERT_TRUE(writeTheoraFile(alphaPath, shape));
  for (bool bCompanionFirst : {true, false}) {
    SCOPED_TRACE(bCompanionFirst ? "companion first" : "video first");
    KVideo *lpAlpha = new KVideo();
    ASSERT_TRUE(lpAlpha->openVideo(alphaPath.c_str(), false, nullptr, nullptr, false, false, -1));
    KVideo *lpVideo = new KVideo();
    open(lpVideo, "ogv/p25.ogv", nullptr, false, false, false, lpAlpha);
    decodeAhead(lpVideo);
    decodeAhead(lpAlpha);
    lpVideo->readFrame();
    ASSERT_TRUE(recorder(lpVideo)->bAlpha);
    if (bCompanionFirst) {
      delete lpAlpha;
      EXPECT_EQ(lpVideo->_lpAlphaVideo, nullptr);
      // The frames decoded for the companion now show opaque.
      EXPECT_TRUE(playToTheEnd(lpVideo));
      EXPECT_GT(recorder(lpVideo)->nUploads, 1);
      EXPECT_FALSE(recorder(lpVideo)->bAlpha);
      delete lpVideo;
    } else {
      delete lpVideo;
      EXPECT_EQ(lpAlpha->_lpColourVideo, nullptr);
      playToTheEnd(lpAlpha);
      delete lpAlpha;
    }
  }
}

TEST_F(VideoTest, ClosingWhileSuspendedTakesTheStreamOut) {
  KSound sound;
  KVideo video;
  open(&video, "ogv/p25a.ogv", &sound);
  decodeAhead(&video);
  video.readFrame();
  ASSERT_TRUE(sound._bInPlayingList);
  KSound::suspendAll();
  video.closeVideo();
  EXPECT_FALSE(sound._bInPlayingList);
  KSound::resumeAll();
  EXPECT_FALSE(sound._bInPlayingList);
  EXPECT_EQ(video.getKSound(), nullptr);
}

TEST_F(VideoTest, FactoryAndClassList) {
  EXPECT_EQ(KQEL::createKVideo(), nullptr);
  KQEL::registerNewKVideo(KVideo::createInstance);
  KVideoBase *lpVideo = KQEL::createKVideo();
  ASSERT_NE(lpVideo, nullptr);
  EXPECT_EQ(KVideo::_videos.getCount(), 1);
  EXPECT_NE(KVideo::yuvShader, nullptr);
  EXPECT_EQ(lpVideo->getKGraphic(), nullptr);
  EXPECT_EQ(lpVideo->getFrameWidth(), 0.0f);
  EXPECT_EQ(lpVideo->getTotalTime(), 0.0);
  delete lpVideo;
  EXPECT_EQ(KVideo::_videos.getCount(), 0);
  EXPECT_EQ(KVideo::yuvShader, nullptr);
  KQEL::registerNewKVideo(nullptr);
}

// The real decode thread and the sound thread against rewinds and seeks.
TEST_F(VideoTest, RewindAndSeekWhileThreadsRun) {
  KVideo::setStepMode(false);
  KVideo::setClock(nullptr);
  KSound sound;
  KVideo video;
  open(&video, "ogv/p25a.ogv", &sound, true, true);
  // The decoder thread fills the sound before it starts: on a busy machine
  // that can take many frames, so wait for it (at most about ten seconds).
  for (int i = 0; i < 10000 && !video._bAudioStarted; i++) {
    video.readFrame();
    if (!video._bAudioStarted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(video._bAudioStarted);
  KSoundScriptedVoice *lpVoice = static_cast<KSoundScriptedVoice *>(sound._lpVoices[0]);
  ASSERT_NE(lpVoice, nullptr);
  const uint32_t nHalf = (uint32_t)video._nAudioSlotSamples * 2;
  for (int i = 0; i < 1000; i++) {
    // The sound thread refills whichever half the play position left.
    lpVoice->moveTo(i % 2 ? 0 : nHalf);
    switch (i % 3) {
    case 0: video.rewind(); break;
    case 1: video.seekToTime((i % 20) * 0.1); break;
    default: video.seekToFrame((uint32_t)(i % 50)); break;
    }
    video.readFrame();
    ASSERT_TRUE(video.checkSlots()) << i;
  }
  video.closeVideo();
  EXPECT_FALSE(sound._bInPlayingList);
  KVideo::setStepMode(true);
  useTestClock();
}
