// What a video's codec headers say it needs to play, read from the file's
// first pages before it is opened.
#include <string.h>

#include "media/KVideo.h"
#include "media/KVideoDecoder.h"

namespace {

// The libraries' header records of one file, cleared on every way out.
struct HeaderRecords {
  ogg_sync_state sync;
  theora_info theoraInfo;
  theora_comment theoraComment;
  vorbis_info vorbisInfo;
  vorbis_comment vorbisComment;
  HeaderRecords() {
    ogg_sync_init(&sync);
    theora_info_init(&theoraInfo);
    theora_comment_init(&theoraComment);
    vorbis_info_init(&vorbisInfo);
    vorbis_comment_init(&vorbisComment);
  }
  ~HeaderRecords() {
    vorbis_comment_clear(&vorbisComment);
    vorbis_info_clear(&vorbisInfo);
    theora_comment_clear(&theoraComment);
    theora_info_clear(&theoraInfo);
    ogg_sync_clear(&sync);
  }
};

}  // namespace

bool KVideo::readFacts(const char *lpszFileName, KVideoFacts *lpFacts) {
  memset(lpFacts, 0, sizeof(*lpFacts));
  KResource file;
  if (!lpszFileName || file.openStream(lpszFileName) != K_RES_OK) return false;
  int32_t nSize = 0;
  if (file.seek(2, 0) != K_RES_OK || file.tell(&nSize) != K_RES_OK || file.seek(0, 0) != K_RES_OK) return false;
  lpFacts->nFileBytes = nSize;
  // The streams' first pages, as the open reads them: every page that
  // begins a stream, up to the first that does not, past any bytes before.
  HeaderRecords records;
  bool bStreamsKnown = false, bTheora = false, bVorbis = false;
  while (!bStreamsKnown) {
    char *lpBuffer = ogg_sync_buffer(&records.sync, K_VIDEO_BLOCK_BYTES);
    int32_t nRead = lpBuffer ? file._lpFile->readPartial(lpBuffer, K_VIDEO_BLOCK_BYTES) : 0;
    if (nRead <= 0 || nRead > K_VIDEO_BLOCK_BYTES) break;
    ogg_sync_wrote(&records.sync, nRead);
    ogg_page page;
    while (ogg_sync_pageout(&records.sync, &page) > 0) {
      if (!ogg_page_bos(&page)) {
        bStreamsKnown = true;
        break;
      }
      ogg_stream_state test;
      if (ogg_stream_init(&test, ogg_page_serialno(&page)) != 0) continue;
      ogg_packet packet;
      if (ogg_stream_pagein(&test, &page) == 0 && ogg_stream_packetout(&test, &packet) == 1) {
        if (!bTheora && theora_decode_header(&records.theoraInfo, &records.theoraComment, &packet) >= 0)
          bTheora = true;
        else if (!bVorbis && vorbis_synthesis_headerin(&records.vorbisInfo, &records.vorbisComment, &packet) >= 0)
          bVorbis = true;
      }
      ogg_stream_clear(&test);
    }
  }
  if (bTheora) {
    const theora_info &info = records.theoraInfo;
    lpFacts->nFrameWidth = info.width;
    lpFacts->nFrameHeight = info.height;
    lpFacts->nPictureWidth = info.frame_width;
    lpFacts->nPictureHeight = info.frame_height;
  }
  if (bVorbis) {
    lpFacts->nChannels = records.vorbisInfo.channels > 0 ? records.vorbisInfo.channels : 0;
    lpFacts->nLongBlock = vorbis_info_blocksize(&records.vorbisInfo, 1);
    if (lpFacts->nLongBlock < 0) lpFacts->nLongBlock = 0;
  }
  return true;
}
