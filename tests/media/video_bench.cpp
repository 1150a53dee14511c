// Benchmark (not a test): a 640 x 480, 10-second clip decoded in step mode in
// the packed form, against libtheora alone (decode, picture out, a copy of the
// planes) at the same post-processing level, in one run; then the RGB form's
// frames per second. video_bench [clip]
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include <ogg/ogg.h>
#include <theora/theora.h>

#include "media/KVideo.h"
#include "tests/media/video_test_support.h"
#include "tests/support/test_files.h"

namespace {

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// libtheora alone through the same interface: every frame decoded, taken out
// and its planes copied; the number of frames.
int decodeAlone(const std::string &file, std::vector<unsigned char> *lpCopy) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  // The whole file goes in at once, so the page loop below never has to read more and ends when no
  // further page comes out.
  char *lpBuffer = ogg_sync_buffer(&sync, (long)file.size());
  memcpy(lpBuffer, file.data(), file.size());
  ogg_sync_wrote(&sync, (long)file.size());
  theora_info info;
  theora_comment comment;
  theora_state state;
  theora_info_init(&info);
  theora_comment_init(&comment);
  ogg_stream_state stream;
  bool bStream = false, bDecoding = false;
  int nHeaders = 0, nFrames = 0;
  ogg_page page;
  ogg_packet packet;
  while (ogg_sync_pageout(&sync, &page) > 0) {
    if (!bStream) {
      // The stream of the first page is the one decoded, so the clip has to begin with its video
      // stream. Pages with another serial number, such as audio, are skipped.
      ogg_stream_init(&stream, ogg_page_serialno(&page));
      bStream = true;
    }
    if (ogg_page_serialno(&page) != stream.serialno) continue;
    ogg_stream_pagein(&stream, &page);
    while (ogg_stream_packetout(&stream, &packet) > 0) {
      // The first three packets are the Theora headers. The decoder can be set up only after the
      // third, when info is complete.
      if (nHeaders < 3) {
        theora_decode_header(&info, &comment, &packet);
        if (++nHeaders == 3) {
          theora_decode_init(&state, &info);
          // Asks for the highest post-processing level and sets it, so the baseline does the same
          // filtering work as the project's decoder.
          int nLevel = 0;
          theora_control(&state, TH_DECCTL_GET_PPLEVEL_MAX, &nLevel, sizeof(nLevel));
          theora_control(&state, TH_DECCTL_SET_PPLEVEL, &nLevel, sizeof(nLevel));
          bDecoding = true;
        }
        continue;
      }
      // Ogg gives a position just to the last packet completed on a page; the others carry -1 and
      // leave the decoder to count on by itself.
      if (packet.granulepos >= 0)
        theora_control(&state, TH_DECCTL_SET_GRANPOS, &packet.granulepos, sizeof(packet.granulepos));
      if (theora_decode_packetin(&state, &packet) != 0) continue;
      yuv_buffer yuv;
      theora_decode_YUVout(&state, &yuv);
      // Rows are packed without padding, Y first, then U and V at half size each way. A 640 x 480
      // frame takes 307200 + 2 * 76800 = 460800 of the 614400 bytes main allocates.
      unsigned char *lpOut = lpCopy->data();
      for (int r = 0; r < (int)info.frame_height; r++, lpOut += info.frame_width)
        memcpy(lpOut, yuv.y + (ptrdiff_t)(info.offset_y + r) * yuv.y_stride + info.offset_x, info.frame_width);
      for (const unsigned char *lpPlane : {yuv.u, yuv.v})
        for (int r = 0; r < (int)info.frame_height / 2; r++, lpOut += info.frame_width / 2)
          memcpy(lpOut, lpPlane + (ptrdiff_t)(info.offset_y / 2 + r) * yuv.uv_stride + info.offset_x / 2,
                 info.frame_width / 2);
      nFrames++;
    }
  }
  // The decoder state exists only once three headers were read, and the stream only once a page
  // was seen, so each is cleared under its own flag.
  if (bDecoding) theora_clear(&state);
  theora_comment_clear(&comment);
  theora_info_clear(&info);
  if (bStream) ogg_stream_clear(&stream);
  ogg_sync_clear(&sync);
  return nFrames;
}

// The project: the video in step mode from preloaded data; the frames taken.
int decodeVideo(const std::string &path, bool bPacked) {
  // Set before the video is opened, and left as it is afterwards, so each run chooses its own
  // form.
  KVideo::useYuvShader = bPacked;
  KVideo video;
  // A clip that does not open counts as 0 frames, which main then compares with libtheora's count.
  if (!video.openVideo(path.c_str(), true, nullptr, nullptr, false, false, -1)) return 0;
  int nFrames = 0;
  while (!video._bEndOfFile) {
    video.runDecodeStep();
    // Each frame taken as the presentation would, without the upload.
    while (!video._decodedFrames.empty()) {
      // The slot goes straight back to the free queue, so that later decode steps have somewhere
      // to put their frames.
      video._freeFrames.push(video._decodedFrames.pop());
      nFrames++;
    }
  }
  return nFrames;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string path = argc > 1 ? argv[1] : videoFixture("bench/clip640.ogv");
  const std::string file = readFile(path);
  if (file.empty()) {
    fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  KVideo::setStepMode(true);
  useTestClock();
  std::vector<unsigned char> copy(640 * 480 * 2);
  // Larger than any real round, so the first one replaces them. Each minimum is kept separately
  // and may come from a different round, which keeps one disturbed round from spoiling the result.
  double fBestVideo = 1e9, fBestFloor = 1e9, fBestRgb = 1e9;
  int nFrames = 0;
  for (int nRound = 0; nRound < 3; nRound++) {
    auto start = std::chrono::steady_clock::now();
    const int nFloorFrames = decodeAlone(file, &copy);
    const double fFloor = seconds(start);
    start = std::chrono::steady_clock::now();
    nFrames = decodeVideo(path, true);
    const double fVideo = seconds(start);
    start = std::chrono::steady_clock::now();
    const int nRgbFrames = decodeVideo(path, false);
    const double fRgb = seconds(start);
    // Times are comparable only when all three runs decoded the same number of frames, so a
    // difference ends the benchmark with an error.
    if (nFrames != nFloorFrames || nRgbFrames != nFrames) {
      fprintf(stderr, "frame counts differ: libtheora %d, packed %d, RGB %d\n", nFloorFrames, nFrames, nRgbFrames);
      return 1;
    }
    if (fFloor < fBestFloor) fBestFloor = fFloor;
    if (fVideo < fBestVideo) fBestVideo = fVideo;
    if (fRgb < fBestRgb) fBestRgb = fRgb;
  }
  printf("%d frames of 640 x 480 (best of 3 rounds)\n", nFrames);
  printf("libtheora alone (decode, picture out, plane copy): %.3f s, %.1f frames/s\n", fBestFloor,
         nFrames / fBestFloor);
  printf("KVideo step mode, packed form:                     %.3f s, %.1f frames/s\n", fBestVideo,
         nFrames / fBestVideo);
  // Above 1 the project is slower: 1.05 s against 1.00 s prints 1.050. The target is only printed;
  // missing it does not change the exit code.
  printf("ratio packed / libtheora alone: %.3f (target at most 1.1)\n", fBestVideo / fBestFloor);
  printf("KVideo step mode, RGB form:                        %.3f s, %.1f frames/s\n", fBestRgb, nFrames / fBestRgb);
  return 0;
}
