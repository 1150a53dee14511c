#ifndef KSOUND_H
#define KSOUND_H

#include <stddef.h>
#include <stdint.h>

#include "media/KSoundFileSource.h"
#include "media/KSoundFormat.h"
#include "media/KSoundPcmBuffer.h"

// Running state of one channel of IMA4 ADPCM.
struct KSoundIma4State {
  int32_t nPredictor;  // last sample
  int32_t nIndex;      // step index, clamped to 0..88 when used
  bool bSet;           // false until a packet header set the state
};

// A sound of the mixing device. Its file readers are static: they turn a whole
// encoded file in memory into interleaved PCM and its format, and need no device.
class KSound {
public:
  // File type from the text after the path's last '.', in any case:
  // 0 ".wav", 1 ".ogg", 2 ".caf", ".aif" or ".aiff", -1 anything else.
  static int32_t getFileType(const char *lpszPath);

  // RIFF WAVE with integer PCM: appends the "data" bytes and sets the format.
  static bool parseWave(const unsigned char *lpData, uint32_t nSize, KSoundPcmFormat *lpFormat,
                        KSoundPcmBuffer *lpPcm);
  // AIFF (told by its header) or CAF: appends 16-bit little-endian (or 8-bit
  // unsigned) PCM and gives channels, rate and bits.
  static bool parseAiffCaf(const unsigned char *lpData, uint32_t nSize, KSoundSampleFormat *lpFormat,
                           KSoundPcmBuffer *lpPcm);

  // Opens the source's kept data as Ogg Vorbis and sets 16-bit PCM of its
  // first link's channels and rate.
  static bool openOggVorbis(KSoundFileSource *lpSource, KSoundPcmFormat *lpFormat);
  // Appends the whole decoded sound; on failure the decoder is closed.
  static bool decodeOggVorbis(KSoundFileSource *lpSource, KSoundPcmBuffer *lpPcm);
  // Closes the decoder (the read position returns to 0).
  static void closeOggVorbis(KSoundFileSource *lpSource);

  // Decodes one IMA4 packet of nSamples samples (even) of one channel into
  // lpOut, lpOut + nStride...; returns the byte after the packet.
  static const unsigned char *decodeIma4Packet(KSoundIma4State *lpState, const unsigned char *lpPacket,
                                               uint32_t nSamples, int16_t *lpOut, uint32_t nStride);

  // Big-endian fields; the cursor moves past what was read.
  static uint32_t readU32BE(const unsigned char **lpCursor);
  static double readF64BE(const unsigned char **lpCursor);
  // A big-endian 80-bit extended float (10 bytes).
  static double readExtended80(const unsigned char *lpBytes);

  // The decoder's I/O over a KSoundFileSource's kept data.
  static size_t oggRead(void *lpBuffer, size_t nSize, size_t nCount, void *lpDataSource);
  static int oggSeek(void *lpDataSource, int64_t nOffset, int nOrigin);
  static int oggClose(void *lpDataSource);
  static long oggTell(void *lpDataSource);
};

#endif
