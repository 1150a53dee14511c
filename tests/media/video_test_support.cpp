/*
 * Stands in for the graphics device and the clock of the video tests, and computes by other means
 * the pictures the engine should produce. Raw files or libtheora give planes, referencePicture
 * turns those planes into packed RGB pixels, and drainFrames collects the engine's own pixels in
 * the same row order for comparison. The chroma shifts that decodeWithLibtheora reports are the
 * ones referencePicture needs. The clock and the shader refusal are plain globals, so a value set
 * by one test lasts into the next.
 */
#include "tests/media/video_test_support.h"

#include <string.h>

#include <gtest/gtest.h>

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include "core/KQEL.h"
#include "core/Erenderer.h"
#include "tests/support/test_files.h"
#include "tests/support/build_paths.h"

// The renderer of this test program: the recording device, as Direct3D 9
// (whose YUV program is built in).
namespace {
const KRendererTable g_recordingDevice = {
    [](Erenderer, bool, bool) -> KWindow * { return nullptr; },
    [](Erenderer) -> KGraphic * { return new UploadRecorder(); },
    [](Erenderer) -> KBatch * { return nullptr; },
    [](Erenderer) -> KPixelShader * { return new AcceptingShader(); },
};
// The comma expression registers the table and selects the renderer while the flag is initialised,
// so tests need no setup call.
const bool g_bRegistered = (KQEL::registerRenderers(&g_recordingDevice), KQEL::_renderer = K_DIRECTX9, true);
}  // namespace

int32_t g_nTestClock = 100000;
bool g_bRefuseShaders = false;

void useTestClock() {
  // The lambda reads the global at each call, so a test moves time just by assigning g_nTestClock.
  KVideo::setClock([]() { return g_nTestClock; });
}

std::string videoFixture(const std::string &name) { return std::string(VIDEO_FIXTURES) + "/" + name; }
std::string readVideoFixture(const std::string &name) { return readFile(videoFixture(name)); }

bool UploadRecorder::makePictureFromArray(const uint32_t *lpPixels, int32_t nW, int32_t nH, bool bTrueColor,
                                          bool bAlphaChannel, bool bSplice, const SplicePiece *lpPieces) {
  pixels.assign(lpPixels, lpPixels + (size_t)nW * nH);
  nWidth = nW;
  nHeight = nH;
  bAlpha = bAlphaChannel;
  nUploads++;
  return true;
}

uint32_t referenceRgb(int32_t y, int32_t u, int32_t v, uint32_t nAlpha) {
  float fLuma = (y - 16) / 219.0f, fBlue = (u - 128) / 224.0f, fRed = (v - 128) / 224.0f;
  // The cast truncates towards zero. Luma 126 with both chromas at 128 gives 110 / 219 * 255 =
  // 128.08, so all three channels become 128.
  int32_t channels[3] = {(int32_t)((fLuma + 1.402f * fRed) * 255.0f),
                         (int32_t)((fLuma - 0.34413627f * fBlue - 0.71413624f * fRed) * 255.0f),
                         (int32_t)((fLuma + 1.772f * fBlue) * 255.0f)};
  uint32_t nPixel = nAlpha << 24;
  for (int i = 0; i < 3; i++) {
    // Luma outside 16 to 235 overshoots: 255 gives 278 and is cut to 255, 0 gives -18 and is
    // raised to 0.
    int32_t n = channels[i] > 255 ? 255 : channels[i] < 0 ? 0 : channels[i];
    // Red lands in the lowest byte, then green, then blue, below the alpha.
    nPixel |= (uint32_t)n << (8 * i);
  }
  return nPixel;
}

std::vector<Planes> readRawFrames(const std::string &path, int32_t nWidth, int32_t nHeight, int32_t nShiftX,
                                  int32_t nShiftY) {
  const std::string bytes = readFile(path);
  // Odd sizes round up: a width of 25 at shift 1 has 13 chroma samples.
  const int32_t nChromaWidth = (nWidth + nShiftX) >> nShiftX, nChromaHeight = (nHeight + nShiftY) >> nShiftY;
  const size_t nFrameBytes = (size_t)nWidth * nHeight + 2 * (size_t)nChromaWidth * nChromaHeight;
  std::vector<Planes> frames;
  // An incomplete frame at the end of the file is dropped.
  for (size_t at = 0; at + nFrameBytes <= bytes.size(); at += nFrameBytes)
    frames.push_back({nWidth, nHeight, nChromaWidth, nChromaHeight, bytes.substr(at, nFrameBytes)});
  return frames;
}

std::vector<uint32_t> referencePicture(const Planes &planes, int32_t nShiftX, int32_t nShiftY) {
  std::vector<uint32_t> pixels;
  const int32_t x0 = planes.nOffsetX, y0 = planes.nOffsetY;
  for (int32_t r = 0; r < planes.nHeight; r++)
    for (int32_t x = 0; x < planes.nWidth; x++) {
      // Pairing follows the coded frame, not the cropped picture. With x0 = 3 and shift 1, pixel 0
      // uses chroma 0 but pixel 1 already uses chroma 1.
      const int32_t cx = ((x0 + x) >> nShiftX) - (x0 >> nShiftX), cr = ((y0 + r) >> nShiftY) - (y0 >> nShiftY);
      pixels.push_back(referenceRgb(planes.y(x, r), planes.u(cx, cr), planes.v(cx, cr), 255));
    }
  return pixels;
}

std::vector<Planes> decodeWithLibtheora(const std::string &path, bool bPostProcessing, int32_t *lpShiftX,
                                        int32_t *lpShiftY) {
  const std::string file = readFile(path);
  std::vector<Planes> frames;
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char *lpBuffer = ogg_sync_buffer(&sync, (long)file.size());
  memcpy(lpBuffer, file.data(), file.size());
  ogg_sync_wrote(&sync, (long)file.size());
  th_info info;
  th_comment comment;
  th_setup_info *lpSetup = nullptr;
  th_info_init(&info);
  th_comment_init(&comment);
  th_dec_ctx *lpDecoder = nullptr;
  ogg_stream_state stream;
  bool bStream = false;
  ogg_page page;
  ogg_packet packet;
  while (ogg_sync_pageout(&sync, &page) > 0) {
    if (!bStream) {
      ogg_stream_init(&stream, ogg_page_serialno(&page));
      bStream = true;
    }
    // The first page decides the stream; pages of other streams, such as sound, are skipped.
    if (ogg_page_serialno(&page) != stream.serialno) continue;
    ogg_stream_pagein(&stream, &page);
    while (ogg_stream_packetout(&stream, &packet) > 0) {
      if (!lpDecoder) {
        // Headers return a positive value. The first data packet returns 0 and falls through, so
        // it both creates the decoder and is decoded itself.
        if (th_decode_headerin(&info, &comment, &lpSetup, &packet) > 0) continue;
        lpDecoder = th_decode_alloc(&info, lpSetup);
        int nLevel = 0;
        if (bPostProcessing) th_decode_ctl(lpDecoder, TH_DECCTL_GET_PPLEVEL_MAX, &nLevel, sizeof(nLevel));
        th_decode_ctl(lpDecoder, TH_DECCTL_SET_PPLEVEL, &nLevel, sizeof(nLevel));
        *lpShiftX = !(info.pixel_fmt & 1);
        *lpShiftY = !(info.pixel_fmt & 2);
      }
      // Packets without a granule position carry -1, which must not be set.
      if (packet.granulepos >= 0)
        th_decode_ctl(lpDecoder, TH_DECCTL_SET_GRANPOS, &packet.granulepos, sizeof(packet.granulepos));
      // A repeated frame returns a nonzero code too, so it adds no picture to the result.
      if (th_decode_packetin(lpDecoder, &packet, nullptr) != 0) continue;
      th_ycbcr_buffer buffer;
      th_decode_ycbcr_out(lpDecoder, buffer);
      const int32_t nWidth = (int32_t)info.pic_width, nHeight = (int32_t)info.pic_height;
      const int32_t x0 = (int32_t)info.pic_x, y0 = (int32_t)info.pic_y;
      // The chroma samples that cover the picture, from the one under its corner.
      const int32_t cx0 = x0 >> *lpShiftX, cy0 = y0 >> *lpShiftY;
      // Counted from first to last sample touched: x0 = 3 and width 4 at shift 1 cover samples 1
      // to 3, three rather than two.
      const int32_t cw = ((x0 + nWidth - 1) >> *lpShiftX) - cx0 + 1, ch = ((y0 + nHeight - 1) >> *lpShiftY) - cy0 + 1;
      Planes planes{nWidth, nHeight, cw, ch, std::string(), x0, y0};
      // Rows are copied singly because the stride can differ from the picture width.
      for (int32_t r = 0; r < nHeight; r++)
        planes.bytes.append((const char *)buffer[0].data + (ptrdiff_t)(y0 + r) * buffer[0].stride + x0, nWidth);
      for (int p = 1; p < 3; p++)
        for (int32_t r = 0; r < ch; r++)
          planes.bytes.append((const char *)buffer[p].data + (ptrdiff_t)(cy0 + r) * buffer[p].stride + cx0, cw);
      frames.push_back(planes);
    }
  }
  if (lpDecoder) th_decode_free(lpDecoder);
  th_setup_free(lpSetup);
  th_comment_clear(&comment);
  th_info_clear(&info);
  // The stream state is uninitialised until a first page arrives.
  if (bStream) ogg_stream_clear(&stream);
  ogg_sync_clear(&sync);
  return frames;
}

void decodeAhead(KVideo *lpVideo) {
  for (int i = 0; i < K_VIDEO_SLOTS; i++) lpVideo->runDecodeStep();
}

std::vector<std::vector<uint32_t>> drainFrames(KVideo *lpVideo) {
  std::vector<std::vector<uint32_t>> frames;
  const size_t nPixels = (size_t)lpVideo->getFrameWidth() * (size_t)lpVideo->getFrameHeight();
  // The bound ends the loop even if the video never reports its end.
  for (int nGuard = 0; nGuard < 100000; nGuard++) {
    lpVideo->runDecodeStep();
    while (!lpVideo->_decodedFrames.empty()) {
      const int32_t nSlot = lpVideo->_decodedFrames.pop();
      // The pixels are copied before the slot is freed, since a later decode step may overwrite
      // it.
      frames.emplace_back(lpVideo->_frames[nSlot].lpPixels, lpVideo->_frames[nSlot].lpPixels + nPixels);
      lpVideo->_freeFrames.push(nSlot);
    }
    // Tested after the queue is emptied, so frames from the final step are kept.
    if (lpVideo->_bEndOfFile) break;
  }
  return frames;
}
