#ifndef KVIDEODECODER_H
#define KVIDEODECODER_H

#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/codec.h>

// The library state of one video: the Ogg sync layer with its current page
// and packet, the Theora decoder (older interface) and the Vorbis decoder,
// each with its stream state.
struct KVideoDecoder {
  ogg_sync_state sync;
  ogg_page page;
  ogg_packet packet;
  theora_info theoraInfo;
  theora_comment theoraComment;
  theora_state theora;
  ogg_stream_state theoraStream;
  vorbis_info vorbisInfo;
  vorbis_comment vorbisComment;
  vorbis_dsp_state vorbisDsp;
  vorbis_block vorbisBlock;
  ogg_stream_state vorbisStream;
  int64_t nAudioPosition;  // sample frames
  bool bTheoraStarted;     // theora_decode_init succeeded
  bool bVorbisStarted;     // synthesis and block initialised
  bool bSyncStarted;
  bool bCodecInfo;         // the four info and comment records are initialised
};

#endif
