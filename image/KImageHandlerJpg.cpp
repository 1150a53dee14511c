// JPEG through libjpeg-turbo, in memory both ways.
//
// The functions that call setjmp keep no C++ object with a destructor in their
// frame: a library error jumps back over it.
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <new>

// libjpeg's boolean would clash with the one of windows.h; the library is C.
#define boolean jpeg_boolean
extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}
#undef boolean

#include "core/KQEL.h"
#include "image/KImage.h"
#include "image/KImageCodec.h"
#include "image/KImageHandlers.h"

namespace {

// Progressive files with more scans than this are hostile: each scan walks the
// whole picture again.
const int kMaxScans = 500;
// Huffman-coded data take at least one bit for each 8 x 8 block: 512 pixels
// per byte. Arithmetic coding can do better, so a file may hold eight times
// that; beyond it the data are cut short (the decoder fakes their end).
const uint64_t kPixelsPerByte = 4096;

struct JpegErrorJump {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

void onFatalError(j_common_ptr lpInfo) {
  char szMessage[JMSG_LENGTH_MAX];
  (*lpInfo->err->format_message)(lpInfo, szMessage);
  KQEL::logMessage("Jpeg: library error: %s", szMessage);
  longjmp(reinterpret_cast<JpegErrorJump *>(lpInfo->err)->jump, 1);
}

void limitScans(j_common_ptr lpInfo) {
  j_decompress_ptr lpDecompress = reinterpret_cast<j_decompress_ptr>(lpInfo);
  if (lpDecompress->input_scan_number > kMaxScans) {
    KQEL::logMessage("Jpeg: more than %d scans", kMaxScans);
    longjmp(reinterpret_cast<JpegErrorJump *>(lpInfo->err)->jump, 1);
  }
}

// Memory source: past the end of the data the decoder gets an end-of-image
// marker, so a truncated file still gives its picture.
const JOCTET kFakeEnd[2] = {0xff, JPEG_EOI};

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

jpeg_boolean fillInputBuffer(j_decompress_ptr lpInfo) {
  fputs("jmem_src: fill_input_buffer: should not be called.\n", stderr);
  WARNMS(lpInfo, JWRN_JPEG_EOF);
  lpInfo->src->next_input_byte = kFakeEnd;
  lpInfo->src->bytes_in_buffer = sizeof(kFakeEnd);
  return TRUE;
}

void skipInputData(j_decompress_ptr lpInfo, long nBytes) {
  if (nBytes <= 0) return;
  if ((unsigned long)nBytes > lpInfo->src->bytes_in_buffer) {
    fillInputBuffer(lpInfo);
    return;
  }
  lpInfo->src->next_input_byte += nBytes;
  lpInfo->src->bytes_in_buffer -= (size_t)nBytes;
}

struct JpegDecodeJob {
  const unsigned char *lpData;
  size_t nSize;
  // Results; the caller frees both buffers whatever the outcome.
  uint32_t *lpPixels;
  unsigned char *lpRow;
  int32_t nWidth, nHeight;
  bool bGreyscale;
};

bool runDecode(JpegDecodeJob *lpJob) {
  jpeg_decompress_struct info;
  JpegErrorJump error;
  jpeg_source_mgr source;
  jpeg_progress_mgr progress;
  memset(&info, 0, sizeof(info));
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = onFatalError;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  source.init_source = initSource;
  source.fill_input_buffer = fillInputBuffer;
  source.skip_input_data = skipInputData;
  source.resync_to_restart = jpeg_resync_to_restart;
  source.term_source = termSource;
  source.next_input_byte = lpJob->lpData;
  source.bytes_in_buffer = lpJob->nSize;
  info.src = &source;
  memset(&progress, 0, sizeof(progress));
  progress.progress_monitor = limitScans;
  info.progress = &progress;

  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    KQEL::logMessage("Jpeg: no image in the data");
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Colour rows then come with their alpha byte and go straight to the pixels.
  if (info.out_color_space == JCS_RGB) info.out_color_space = JCS_EXT_RGBA;
  jpeg_calc_output_dimensions(&info);
  const int nComponents = info.output_components;
  if (nComponents != 1 && nComponents != 3 && nComponents != 4) {
    KQEL::logMessage("Jpeg: unsupported number of color components (%d)", nComponents);
    jpeg_destroy_decompress(&info);
    return false;
  }
  const JDIMENSION nWidth = info.output_width, nHeight = info.output_height;
  lpJob->lpPixels = allocImagePixels("Jpeg", nWidth, nHeight, lpJob->nSize, kPixelsPerByte);
  if (lpJob->lpPixels && nComponents != 4) lpJob->lpRow = new (std::nothrow) unsigned char[(size_t)nWidth * 3];
  if (!lpJob->lpPixels || (nComponents != 4 && !lpJob->lpRow)) {
    jpeg_destroy_decompress(&info);
    return false;
  }

  jpeg_start_decompress(&info);
  while (info.output_scanline < nHeight) {
    uint32_t *lpOut = lpJob->lpPixels + (size_t)info.output_scanline * nWidth;
    JSAMPROW lpRow = nComponents == 4 ? (JSAMPROW)lpOut : lpJob->lpRow;
    if (jpeg_read_scanlines(&info, &lpRow, 1) != 1) break;
    if (nComponents == 3) {
      for (JDIMENSION x = 0; x < nWidth; x++)
        lpOut[x] = packPixel(lpRow[x * 3], lpRow[x * 3 + 1], lpRow[x * 3 + 2], 255);
    } else if (nComponents == 1) {
      for (JDIMENSION x = 0; x < nWidth; x++) lpOut[x] = packPixel(lpRow[x], lpRow[x], lpRow[x], 255);
    }
  }
  jpeg_destroy_decompress(&info);
  lpJob->nWidth = (int32_t)nWidth;
  lpJob->nHeight = (int32_t)nHeight;
  lpJob->bGreyscale = nComponents == 1;
  return true;
}

// Memory destination that starts at the expected size and grows when full.
struct JpegSink {
  jpeg_destination_mgr manager;
  unsigned char *lpData;
  size_t nCapacity, nSize;
};

void initDestination(j_compress_ptr lpInfo) {
  JpegSink *lpSink = reinterpret_cast<JpegSink *>(lpInfo->dest);
  lpSink->manager.next_output_byte = lpSink->lpData;
  lpSink->manager.free_in_buffer = lpSink->nCapacity;
}

jpeg_boolean emptyOutputBuffer(j_compress_ptr lpInfo) {
  JpegSink *lpSink = reinterpret_cast<JpegSink *>(lpInfo->dest);
  size_t nCapacity = lpSink->nCapacity * 2;
  unsigned char *lpGrown = nCapacity > lpSink->nCapacity ? new (std::nothrow) unsigned char[nCapacity] : nullptr;
  if (!lpGrown) ERREXIT(lpInfo, JERR_BUFFER_SIZE);
  memcpy(lpGrown, lpSink->lpData, lpSink->nCapacity);
  delete[] lpSink->lpData;
  lpSink->manager.next_output_byte = lpGrown + lpSink->nCapacity;
  lpSink->manager.free_in_buffer = nCapacity - lpSink->nCapacity;
  lpSink->lpData = lpGrown;
  lpSink->nCapacity = nCapacity;
  return TRUE;
}

void termDestination(j_compress_ptr lpInfo) {
  JpegSink *lpSink = reinterpret_cast<JpegSink *>(lpInfo->dest);
  lpSink->nSize = lpSink->nCapacity - lpSink->manager.free_in_buffer;
}

struct JpegEncodeJob {
  const KImage *lpImage;
  int32_t nQuality;
  unsigned char *lpRow;  // room for one grey row
  JpegSink sink;         // the caller frees its buffer on failure
};

bool runEncode(JpegEncodeJob *lpJob) {
  jpeg_compress_struct info;
  JpegErrorJump error;
  memset(&info, 0, sizeof(info));
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = onFatalError;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  lpJob->sink.manager.init_destination = initDestination;
  lpJob->sink.manager.empty_output_buffer = emptyOutputBuffer;
  lpJob->sink.manager.term_destination = termDestination;
  info.dest = &lpJob->sink.manager;

  const KImage *lpImage = lpJob->lpImage;
  const bool bGrey = lpImage->_bGreyscale;
  info.image_width = (JDIMENSION)lpImage->_nWidth;
  info.image_height = (JDIMENSION)lpImage->_nHeight;
  // Colour rows are read straight from the pixels, their alpha byte skipped.
  info.input_components = bGrey ? 1 : 4;
  info.in_color_space = bGrey ? JCS_GRAYSCALE : JCS_EXT_RGBX;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, lpJob->nQuality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    const uint32_t *lpPixels = lpImage->_lpPixels + (size_t)info.next_scanline * lpImage->_nWidth;
    JSAMPROW lpRow = (JSAMPROW)lpPixels;
    if (bGrey) {
      for (int32_t x = 0; x < lpImage->_nWidth; x++) lpJob->lpRow[x] = (unsigned char)pixelGreen(lpPixels[x]);
      lpRow = lpJob->lpRow;
    }
    jpeg_write_scanlines(&info, &lpRow, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

KImageHandlerJpg::KImageHandlerJpg() : KImageHandlerOfFormat(K_IMAGE_JPG, "jpg") {}

bool KImageHandlerJpg::decode(const unsigned char *lpData, size_t nSize, KImage *lpImage) {
  JpegDecodeJob job = {};
  job.lpData = lpData;
  job.nSize = nSize;
  bool bDecoded = runDecode(&job);
  std::unique_ptr<uint32_t[]> lpPixels(job.lpPixels);
  delete[] job.lpRow;
  if (!bDecoded) return false;
  storeDecodedImage(lpImage, job.nWidth, job.nHeight, lpPixels.release(), job.bGreyscale, false);
  return true;
}

bool KImageHandlerJpg::encode(unsigned char **lpData, size_t *nSize, KImage *lpImage, int32_t nQuality) {
  if (!hasPixelsToEncode("Jpeg", lpImage)) return false;
  const uint64_t nComponents = lpImage->_bGreyscale ? 1 : 3;
  const uint64_t nCapacity = (uint64_t)lpImage->_nWidth * lpImage->_nHeight * nComponents * 2 + 4096;
  JpegEncodeJob job = {};
  job.lpImage = lpImage;
  job.nQuality = nQuality;
  std::unique_ptr<unsigned char[]> lpRow(allocFileImage("Jpeg", (uint64_t)lpImage->_nWidth));
  job.sink.nCapacity = (size_t)nCapacity;
  job.sink.lpData = allocFileImage("Jpeg", nCapacity);
  if (!lpRow || !job.sink.lpData) {
    delete[] job.sink.lpData;
    return false;
  }
  job.lpRow = lpRow.get();
  if (!runEncode(&job)) {
    delete[] job.sink.lpData;
    return false;
  }
  *lpData = job.sink.lpData;
  *nSize = job.sink.nSize;
  return true;
}
