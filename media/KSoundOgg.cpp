// Ogg Vorbis through vorbisfile, reading the sound's kept file from memory.
#include <string.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>

#include "core/KQEL.h"
#include "media/KSound.h"

static_assert(std::is_same<ogg_int64_t, int64_t>::value, "oggSeek must match vorbisfile's seek callback");

namespace {

// The smallest decoding step, whatever half-buffer size a stream asked for.
const int32_t kMinDecodeBytes = 4096;

KSoundFileSource *sourceOf(void *lpDataSource) { return static_cast<KSoundFileSource *>(lpDataSource); }

}  // namespace

bool KSound::openOggVorbis(KSoundFileSource *lpSource, KSoundPcmFormat *lpFormat) {
  static const ov_callbacks callbacks = {oggRead, oggSeek, oggClose, oggTell};
  if (!lpSource->_lpDecoder) {
    KQEL::logMessage("Ogg: no decoder state, sound data cannot be read, WARNING");
    return false;
  }
  const int nResult = ov_open_callbacks(lpSource, lpSource->_lpDecoder, nullptr, 0, callbacks);
  if (nResult != 0) {
    lpSource->_nReadPos = 0;  // the library forgets the source without closing it
    KQEL::logMessage("Ogg: not an Ogg Vorbis file (error %d), sound data cannot be read, WARNING", nResult);
    return false;
  }
  const vorbis_info *lpInfo = ov_info(lpSource->_lpDecoder, -1);
  if (!lpInfo || !checkSoundFormat("Ogg", lpInfo->channels, lpInfo->rate, 16)) {
    closeOggVorbis(lpSource);
    return false;
  }
  setPcmFormat(lpFormat, lpInfo->channels, (int32_t)lpInfo->rate, 16);
  return true;
}

bool KSound::decodeOggVorbis(KSoundFileSource *lpSource, KSoundPcmBuffer *lpPcm) {
  OggVorbis_File *lpDecoder = lpSource->_lpDecoder;
  // The format was set from the first link; a chained file must keep it.
  const vorbis_info *lpFirst = lpDecoder ? ov_info(lpDecoder, -1) : nullptr;
  if (!lpFirst) {
    KQEL::logMessage("Ogg: the decoder is not open, sound data cannot be read, WARNING");
    return false;
  }
  const int nChannels = lpFirst->channels;
  const long nRate = lpFirst->rate;
  // The last granule position tells the decoded size: one allocation in place
  // of a run of larger ones, and a file claiming more than the device takes is
  // refused before it is decoded.
  const ogg_int64_t nFrames = ov_pcm_total(lpDecoder, -1);
  if (nFrames > 0 && !lpPcm->reserve(std::min<uint64_t>((uint64_t)nFrames, UINT32_MAX) * nChannels * 2)) {
    closeOggVorbis(lpSource);
    return false;
  }
  const int32_t nStep = lpSource->_nHalfBufferSize > kMinDecodeBytes ? lpSource->_nHalfBufferSize : kMinDecodeBytes;
  std::unique_ptr<char[]> lpBuffer(new (std::nothrow) char[nStep]);
  if (!lpBuffer) {
    KQEL::logMessage("Ogg: out of memory for a decoding buffer of %d bytes, WARNING", nStep);
    closeOggVorbis(lpSource);
    return false;
  }
  for (;;) {
    int nLink = 0;
    const long nRead = ov_read(lpDecoder, lpBuffer.get(), nStep, 0, 2, 1, &nLink);
    if (nRead == 0) return true;
    if (nRead < 0) {
      KQEL::logMessage("Ogg: decoding error %ld, sound data cannot be read, WARNING", nRead);
      break;
    }
    const vorbis_info *lpInfo = ov_info(lpDecoder, nLink);
    if (!lpInfo || lpInfo->channels != nChannels || lpInfo->rate != nRate) {
      KQEL::logMessage("Ogg: chained streams change format, sound data cannot be read, WARNING");
      break;
    }
    const unsigned char *lpBytes = reinterpret_cast<const unsigned char *>(lpBuffer.get());
    if (!lpPcm->append(lpBytes, lpBytes + nRead)) break;
  }
  closeOggVorbis(lpSource);
  return false;
}

void KSound::closeOggVorbis(KSoundFileSource *lpSource) {
  if (lpSource->_lpDecoder) ov_clear(lpSource->_lpDecoder);
}

size_t KSound::oggRead(void *lpBuffer, size_t nSize, size_t nCount, void *lpDataSource) {
  KSoundFileSource *lpSource = sourceOf(lpDataSource);
  if (!lpSource->_lpKeptData || lpSource->_nReadPos >= lpSource->_nKeptSize) return 0;
  const size_t nLeft = lpSource->_nKeptSize - lpSource->_nReadPos;
  const size_t n = nSize != 0 && nCount > nLeft / nSize ? nLeft : nSize * nCount;
  memcpy(lpBuffer, lpSource->_lpKeptData + lpSource->_nReadPos, n);
  lpSource->_nReadPos += (uint32_t)n;
  return n;
}

int KSound::oggSeek(void *lpDataSource, int64_t nOffset, int nOrigin) {
  KSoundFileSource *lpSource = sourceOf(lpDataSource);
  if (!lpSource->_lpKeptData) return 0;
  const int64_t nSize = lpSource->_nKeptSize;
  int64_t nBase;
  switch (nOrigin) {
    case SEEK_SET:
      nBase = 0;
      break;
    case SEEK_CUR:
      nBase = lpSource->_nReadPos;
      break;
    case SEEK_END:
      nBase = nSize;
      break;
    default:
      return 0;
  }
  // Clamped to the data at both ends, without letting base + offset overflow.
  if (nOffset >= nSize - nBase)
    lpSource->_nReadPos = (uint32_t)nSize;
  else if (nOffset <= -nBase)
    lpSource->_nReadPos = 0;
  else
    lpSource->_nReadPos = (uint32_t)(nBase + nOffset);
  return 0;
}

int KSound::oggClose(void *lpDataSource) {
  sourceOf(lpDataSource)->_nReadPos = 0;
  return 0;
}

long KSound::oggTell(void *lpDataSource) { return (long)sourceOf(lpDataSource)->_nReadPos; }
