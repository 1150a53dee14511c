/*
 * Encodes a synthetic moving pattern into an Ogg Theora file. The header packets go out first,
 * then the three planes of each frame are computed sample by sample, encoded, and the packets
 * gathered into pages. One flag carries success through all the steps, so a failure skips the
 * remaining work but still releases the encoder, the stream and the file. The sample function is
 * public and depends on nothing but its arguments, so a test can work out the expected value of a
 * sample.
 */
#include "tests/media/theora_writer.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include <ogg/ogg.h>
#include <theora/theoraenc.h>

namespace {

bool writePage(FILE *lpFile, const ogg_page &page) {
  return fwrite(page.header, 1, (size_t)page.header_len, lpFile) == (size_t)page.header_len &&
         fwrite(page.body, 1, (size_t)page.body_len, lpFile) == (size_t)page.body_len;
}

}  // namespace

// Coordinates count from the corner of the coded frame, so the picture's first luma sample is at
// (nOffsetX, nOffsetY). Luma stays within 16 to 235 and patterned chroma within 40 to 215. For
// luma of pattern 0 at x 10, y 2, frame 1: 16 + (50 + 18 + 13) % 220 = 97.
uint8_t theoraPatternSample(const TheoraClipShape &shape, int32_t nPlane, int32_t x, int32_t y, int32_t nFrame) {
  if (shape.nPattern == 1) {
    // An alpha companion: a gradient that sweeps across, grey chroma.
    if (nPlane) return 128;
    return (uint8_t)(16 + ((x * 7 + y * 3 + nFrame * 11) % 220));
  }
  switch (nPlane) {
  case 0: return (uint8_t)(16 + ((x * 5 + y * 9 + nFrame * 13) % 220));
  case 1: return (uint8_t)(40 + ((x * 11 + nFrame * 7) % 176));
  default: return (uint8_t)(40 + ((y * 13 + x * 3 + nFrame * 5) % 176));
  }
}

bool writeTheoraFile(const std::string &path, const TheoraClipShape &shape) {
  th_info info;
  th_info_init(&info);
  // Theora codes whole 16 x 16 blocks, so the size is rounded up: offset 5 and width 50 give 70 &
  // ~15 = 64.
  info.frame_width = (uint32_t)((shape.nOffsetX + shape.nWidth + 15) & ~15);
  info.frame_height = (uint32_t)((shape.nOffsetY + shape.nHeight + 15) & ~15);
  info.pic_width = (uint32_t)shape.nWidth;
  info.pic_height = (uint32_t)shape.nHeight;
  info.pic_x = (uint32_t)shape.nOffsetX;
  info.pic_y = (uint32_t)shape.nOffsetY;
  info.fps_numerator = (uint32_t)shape.nFpsNumerator;
  info.fps_denominator = (uint32_t)shape.nFpsDenominator;
  info.aspect_numerator = info.aspect_denominator = 1;
  info.colorspace = TH_CS_UNSPECIFIED;
  info.pixel_fmt = (th_pixel_fmt)shape.nPixelFormat;
  info.quality = 48;
  info.keyframe_granule_shift = 6;
  th_enc_ctx *lpEncoder = th_encode_alloc(&info);
  th_info_clear(&info);
  if (!lpEncoder) return false;
  int nInterval = shape.nKeyframeInterval > 0 ? shape.nKeyframeInterval : 8;
  th_encode_ctl(lpEncoder, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &nInterval, sizeof(nInterval));

  FILE *lpFile = fopen(path.c_str(), "wb");
  ogg_stream_state stream;
  ogg_stream_init(&stream, shape.nPattern + 0x5eed);
  bool bOk = lpFile != nullptr;
  th_comment comment;
  th_comment_init(&comment);
  ogg_packet packet;
  ogg_page page;
  // Headers: the first alone on its page, the others flushed before any data.
  bool bFirst = true;
  while (bOk && th_encode_flushheader(lpEncoder, &comment, &packet) > 0) {
    ogg_stream_packetin(&stream, &packet);
    if (bFirst) {
      while (ogg_stream_flush(&stream, &page)) bOk = bOk && writePage(lpFile, page);
      bFirst = false;
    }
  }
  while (bOk && ogg_stream_flush(&stream, &page)) bOk = writePage(lpFile, page);
  th_comment_clear(&comment);

  const int32_t nFrameWidth = (shape.nOffsetX + shape.nWidth + 15) & ~15;
  const int32_t nFrameHeight = (shape.nOffsetY + shape.nHeight + 15) & ~15;
  // Chroma is halved both ways for 4:2:0, across only for 4:2:2, and not at all for 4:4:4.
  const int32_t nShiftX = shape.nPixelFormat == 3 ? 0 : 1, nShiftY = shape.nPixelFormat == 0 ? 1 : 0;
  std::vector<uint8_t> planes[3];
  th_ycbcr_buffer buffer;
  for (int32_t p = 0; p < 3; p++) {
    buffer[p].width = p ? nFrameWidth >> nShiftX : nFrameWidth;
    buffer[p].height = p ? nFrameHeight >> nShiftY : nFrameHeight;
    buffer[p].stride = buffer[p].width;
    planes[p].resize((size_t)buffer[p].width * buffer[p].height);
    buffer[p].data = planes[p].data();
  }
  for (int32_t f = 0; bOk && f < shape.nFrames; f++) {
    for (int32_t p = 0; p < 3; p++)
      for (int32_t y = 0; y < buffer[p].height; y++)
        for (int32_t x = 0; x < buffer[p].width; x++)
          planes[p][(size_t)y * buffer[p].stride + x] = theoraPatternSample(shape, p, x, y, f);
    bOk = th_encode_ycbcr_in(lpEncoder, buffer) == 0;
    while (bOk && th_encode_packetout(lpEncoder, f == shape.nFrames - 1, &packet) > 0) {
      ogg_stream_packetin(&stream, &packet);
      while (ogg_stream_pageout(&stream, &page)) bOk = bOk && writePage(lpFile, page);
    }
  }
  while (bOk && ogg_stream_flush(&stream, &page)) bOk = writePage(lpFile, page);
  ogg_stream_clear(&stream);
  th_encode_free(lpEncoder);
  // Buffered data may be written only now, so a failing fclose also counts as a failed file.
  if (lpFile && fclose(lpFile) != 0) bOk = false;
  return bOk;
}
