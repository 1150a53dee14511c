// PNG through libpng, in memory. Apple's premultiplied CgBI files are first
// rewritten into standard PNG (KPngChunks), then swapped and un-premultiplied.
//
// The functions that call setjmp keep no C++ object with a destructor in their
// frame: a libpng error jumps back over it.
#include <png.h>
#include <setjmp.h>
#include <string.h>

#include <memory>
#include <new>
#include <vector>

#include "core/KDeflateLimit.h"
#include "core/KQEL.h"
#include "image/KImage.h"
#include "image/KImageCodec.h"
#include "image/KImageHandlers.h"
#include "image/KPngChunks.h"

namespace {


// libpng requires that its error callback never returns, so this ends in a jump to the setjmp
// point in runDecode or runEncode, which destroys the library structures and returns false.
void onLibraryError(png_structp lpPng, png_const_charp lpszMessage) {
  KQEL::logMessage("PNG: library error: %s", lpszMessage);
  png_longjmp(lpPng, 1);
}

void onLibraryWarning(png_structp, png_const_charp lpszMessage) {
  KQEL::logMessage("PNG: library warning: %s", lpszMessage);
}

// nPos never exceeds nSize, which keeps the unsigned subtraction in readFromMemory from wrapping.
struct PngSource {
  const unsigned char *lpData;
  size_t nSize, nPos;
};

void readFromMemory(png_structp lpPng, png_bytep lpOut, png_size_t nLength) {
  PngSource *lpSource = static_cast<PngSource *>(png_get_io_ptr(lpPng));
  // Comparing with the remainder avoids a sum that could overflow. With nSize 100 and nPos 96, a
  // request for 8 bytes finds 4 and fails. png_error does not return, so the copy below runs only
  // when the bytes are there.
  if (lpSource->nSize - lpSource->nPos < nLength) png_error(lpPng, "Read Error");
  memcpy(lpOut, lpSource->lpData + lpSource->nPos, nLength);
  lpSource->nPos += nLength;
}

// The job lives in the frame of decode, not of runDecode, so buffers allocated after setjmp can
// still be reached and freed when an error jumps back.
struct PngDecodeJob {
  PngSource source;
  uint64_t nIdatBytes;
  // Results; the caller frees both buffers whatever the outcome.
  uint32_t *lpPixels;
  png_bytep *lpRows;
  // nChannels leaves out the filler byte: 3 means opaque and 4 means real alpha, though a stored
  // pixel takes four bytes either way.
  int32_t nWidth, nHeight, nChannels;
  bool bGreyscale;
};

// Transforms turn each accepted PNG layout into 8-bit rows of four bytes per pixel, written
// straight into lpPixels. decode sets bIgnoreAdler only for CgBI files, so ordinary ones keep
// their checksum test.
bool runDecode(PngDecodeJob *lpJob, bool bIgnoreAdler) {
  png_structp lpPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onLibraryError, onLibraryWarning);
  if (!lpPng) {
    KQEL::logMessage("PNG: k_png_create_read_struct failed to initialize for decoding");
    return false;
  }
  png_infop lpInfo = png_create_info_struct(lpPng);
  if (!lpInfo) {
    KQEL::logMessage("PNG: k_png_create_info_struct failed to initialize for decoding");
    png_destroy_read_struct(&lpPng, nullptr, nullptr);
    return false;
  }
  // This must be armed before the first read. Both pointers were set earlier and do not change
  // afterwards, so their values still hold after the jump.
  if (setjmp(png_jmpbuf(lpPng))) {
    png_destroy_read_struct(&lpPng, &lpInfo, nullptr);
    return false;
  }
  png_set_read_fn(lpPng, &lpJob->source, readFromMemory);
  // Only the picture's own chunks matter; skipping the rest also keeps a damaged
  // text or profile chunk from making the library allocate what its length claims.
  png_set_keep_unknown_chunks(lpPng, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  if (bIgnoreAdler) png_set_option(lpPng, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
  png_read_info(lpPng, lpInfo);

  png_uint_32 nWidth, nHeight;
  int nDepth, nColorType, nInterlace;
  // These values describe the pixels as stored, so the ratio below must be worked out before the
  // transforms change them. 8-bit RGBA has 32 bits a pixel and gives K_DEFLATE_MAX_RATIO / 4;
  // 1-bit grey gives eight times the ratio.
  png_get_IHDR(lpPng, lpInfo, &nWidth, &nHeight, &nDepth, &nColorType, &nInterlace, nullptr, nullptr);
  // Each byte of the compressed data inflates to at most K_DEFLATE_MAX_RATIO
  // bytes of pixels as the file stores them.
  const uint64_t nPixelsPerByte = K_DEFLATE_MAX_RATIO * 8 / ((uint64_t)nDepth * png_get_channels(lpPng, lpInfo));

  if (nDepth == 16) png_set_strip_16(lpPng);
  if (nDepth < 8) png_set_packing(lpPng);
  if (nColorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(lpPng);
  // This scales the values as well as widening them: a 1-bit sample of 1 becomes 255, not 1.
  if (nColorType == PNG_COLOR_TYPE_GRAY && nDepth < 8) png_set_expand_gray_1_2_4_to_8(lpPng);
  const bool bTransparency = png_get_valid(lpPng, lpInfo, PNG_INFO_tRNS) != 0;
  if (bTransparency) png_set_tRNS_to_alpha(lpPng);
  // Taken from the file's own colour type, because the next step makes grey look like RGB. A
  // palette picture counts as colour even if its entries are all grey.
  lpJob->bGreyscale = (nColorType & PNG_COLOR_MASK_COLOR) == 0;
  if (lpJob->bGreyscale) png_set_gray_to_rgb(lpPng);
  // Three channels land with a filler byte, so every row goes straight to the pixels.
  const bool bFiller = !bTransparency && (nColorType & PNG_COLOR_MASK_ALPHA) == 0;
  if (bFiller) png_set_filler(lpPng, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(lpPng);
  // Must follow all the transform settings and precede the queries below, which then describe the
  // output rows instead of the stored ones.
  png_read_update_info(lpPng, lpInfo);

  nDepth = png_get_bit_depth(lpPng, lpInfo);
  // An RGB file with filler reports 4 channels here; taking one off gives 3, so it is not mistaken
  // for a picture with alpha.
  lpJob->nChannels = png_get_channels(lpPng, lpInfo) - (bFiller ? 1 : 0);
  if (nDepth != 8) {
    KQEL::logMessage("PNG: unsupported bit depth (%d)", nDepth);
    png_destroy_read_struct(&lpPng, &lpInfo, nullptr);
    return false;
  }
  if (lpJob->nChannels != 3 && lpJob->nChannels != 4) {
    KQEL::logMessage("PNG: unsupported number of channels (%d)", lpJob->nChannels);
    png_destroy_read_struct(&lpPng, &lpInfo, nullptr);
    return false;
  }
  lpJob->lpPixels = allocImagePixels("PNG", nWidth, nHeight, lpJob->nIdatBytes, nPixelsPerByte);
  lpJob->lpRows = lpJob->lpPixels ? new (std::nothrow) png_bytep[nHeight ? nHeight : 1] : nullptr;
  // The row table is null when either allocation failed, so one test covers both.
  if (!lpJob->lpRows) {
    png_destroy_read_struct(&lpPng, &lpInfo, nullptr);
    return false;
  }
  // Rows are packed without padding: at width 100, row 2 starts at pixel 200.
  for (png_uint_32 y = 0; y < nHeight; y++) lpJob->lpRows[y] = (png_bytep)(lpJob->lpPixels + (size_t)y * nWidth);
  // An interlaced picture is built up in several passes over the same rows, hence the table of all
  // row pointers.
  png_read_image(lpPng, lpJob->lpRows);
  png_destroy_read_struct(&lpPng, &lpInfo, nullptr);
  lpJob->nWidth = (int32_t)nWidth;
  lpJob->nHeight = (int32_t)nHeight;
  return true;
}

// CgBI pixels are B, G, R, A with premultiplied colour.
void restoreCgbiPixels(uint32_t *lpPixels, size_t nCount, bool bAlpha) {
  for (size_t i = 0; i < nCount; i++) {
    // Red and blue are read crosswise because the file's blue sits where packPixel keeps red.
    uint32_t v = lpPixels[i], a = pixelAlpha(v), r = pixelBlue(v), g = pixelGreen(v), b = pixelRed(v);
    // Zero alpha would divide by zero, and its colour cannot be recovered. Otherwise a
    // premultiplied 64 at alpha 128 becomes 64 * 255 / 128 = 127.
    if (bAlpha && a != 0) {
      // Valid data never exceed their alpha; damaged data saturate.
      r = r * 255 / a;
      g = g * 255 / a;
      b = b * 255 / a;
      // A damaged 200 at alpha 100 gives 510, too much for one byte of the pixel.
      r = r > 255 ? 255 : r;
      g = g > 255 ? 255 : g;
      b = b > 255 ? 255 : b;
    }
    lpPixels[i] = packPixel(r, g, b, a);
  }
}

// Starts out empty, with a null buffer and zero sizes; writeToMemory allocates on the first write.
struct PngSink {
  unsigned char *lpData;
  size_t nSize, nCapacity;
};

void writeToMemory(png_structp lpPng, png_bytep lpBytes, png_size_t nLength) {
  PngSink *lpSink = static_cast<PngSink *>(png_get_io_ptr(lpPng));
  if (lpSink->nCapacity - lpSink->nSize < nLength) {
    // Adding nLength makes growth work from zero and always fit the request: 8 bytes into an empty
    // sink give 8, and 8 more give 8 * 2 + 8 = 24.
    size_t nCapacity = lpSink->nCapacity * 2 + nLength;
    unsigned char *lpGrown = nCapacity > lpSink->nCapacity ? new (std::nothrow) unsigned char[nCapacity] : nullptr;
    // The old buffer still belongs to the sink at this point, so encode can free it after the
    // jump.
    if (!lpGrown) png_error(lpPng, "out of memory");
    if (lpSink->nSize) memcpy(lpGrown, lpSink->lpData, lpSink->nSize);
    delete[] lpSink->lpData;
    lpSink->lpData = lpGrown;
    lpSink->nCapacity = nCapacity;
  }
  memcpy(lpSink->lpData + lpSink->nSize, lpBytes, nLength);
  lpSink->nSize += nLength;
}

// Nothing is buffered, but the callback is needed: given null, libpng would use its default, which
// treats the sink as a FILE.
void flushMemory(png_structp) {}

struct PngEncodeJob {
  const KImage *lpImage;
  // Decides both the header and how runEncode converts each row, so the two always agree.
  int nColorType;
  unsigned char *lpRow;  // room for one converted row
  PngSink sink;          // the caller frees it on failure
};

bool runEncode(PngEncodeJob *lpJob) {
  png_structp lpPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onLibraryError, onLibraryWarning);
  if (!lpPng) {
    KQEL::logMessage("PNG: k_png_create_write_struct failed to initialize for encoding");
    return false;
  }
  png_infop lpInfo = png_create_info_struct(lpPng);
  if (!lpInfo) {
    KQEL::logMessage("PNG: k_png_create_info_struct failed to initialize for encoding");
    png_destroy_write_struct(&lpPng, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(lpPng))) {
    png_destroy_write_struct(&lpPng, &lpInfo);
    return false;
  }
  const KImage *lpImage = lpJob->lpImage;
  png_set_write_fn(lpPng, &lpJob->sink, writeToMemory, flushMemory);
  png_set_IHDR(lpPng, lpInfo, (png_uint_32)lpImage->_nWidth, (png_uint_32)lpImage->_nHeight, 8, lpJob->nColorType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(lpPng, lpInfo);
  for (int32_t y = 0; y < lpImage->_nHeight; y++) {
    const uint32_t *lpPixels = lpImage->_lpPixels + (size_t)y * lpImage->_nWidth;
    // Pixels in memory already have the R, G, B, A byte order, so these rows need no conversion.
    if (lpJob->nColorType == PNG_COLOR_TYPE_RGB_ALPHA) {
      png_write_row(lpPng, (png_const_bytep)lpPixels);
      continue;
    }
    unsigned char *p = lpJob->lpRow;
    for (int32_t x = 0; x < lpImage->_nWidth; x++) {
      uint32_t v = lpPixels[x];
      switch (lpJob->nColorType) {
        // Grey pixels hold the same value in all three colours, so green stands for them all.
        case PNG_COLOR_TYPE_GRAY:
          *p++ = (unsigned char)pixelGreen(v);
          break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
          *p++ = (unsigned char)pixelGreen(v);
          *p++ = (unsigned char)pixelAlpha(v);
          break;
        default:
          *p++ = (unsigned char)pixelRed(v);
          *p++ = (unsigned char)pixelGreen(v);
          *p++ = (unsigned char)pixelBlue(v);
          break;
      }
    }
    png_write_row(lpPng, lpJob->lpRow);
  }
  png_write_end(lpPng, lpInfo);
  png_destroy_write_struct(&lpPng, &lpInfo);
  return true;
}

}  // namespace

KImageHandlerPng::KImageHandlerPng() : KImageHandlerOfFormat(K_IMAGE_PNG, "png") {}

bool KImageHandlerPng::decode(const unsigned char *lpData, size_t nSize, KImage *lpImage) {
  // Declared outside the switch because lpData may point into it until runDecode has finished.
  std::vector<unsigned char> rewritten;
  bool bCgbi = false;
  switch (rewriteCgbiPng(lpData, nSize, &rewritten, &bCgbi)) {
    case K_PNG_DAMAGED:
      return false;
    case K_PNG_REWRITTEN:
      lpData = rewritten.data();
      nSize = rewritten.size();
      break;
    case K_PNG_STANDARD:
      break;
  }

  PngDecodeJob job = {};
  job.source.lpData = lpData;
  job.source.nSize = nSize;
  // Counted after the switch, so that it measures the data libpng will really read.
  job.nIdatBytes = countPngIdatBytes(lpData, nSize);
  bool bDecoded = runDecode(&job, bCgbi);
  // Takes ownership before the result is tested, so a failed decode frees its pixels too.
  std::unique_ptr<uint32_t[]> lpPixels(job.lpPixels);
  delete[] job.lpRows;
  if (!bDecoded) return false;

  // Must run while lpPixels still owns the buffer, before release below.
  if (bCgbi) restoreCgbiPixels(lpPixels.get(), (size_t)job.nWidth * job.nHeight, job.nChannels == 4);
  storeDecodedImage(lpImage, job.nWidth, job.nHeight, lpPixels.release(), job.bGreyscale, job.nChannels == 4);
  return true;
}

bool KImageHandlerPng::encode(unsigned char **lpData, size_t *nSize, KImage *lpImage, int32_t nQuality) {
  if (!hasPixelsToEncode("PNG", lpImage)) return false;
  PngEncodeJob job = {};
  job.lpImage = lpImage;
  if (lpImage->_bHasAlpha)
    job.nColorType = lpImage->_bGreyscale ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_RGB_ALPHA;
  else
    job.nColorType = lpImage->_bGreyscale ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB;
  // Three bytes a pixel fit the widest converted layout, RGB; grey with alpha takes two, and RGBA
  // rows bypass this buffer.
  std::unique_ptr<unsigned char[]> lpRow(allocFileImage("PNG", (uint64_t)lpImage->_nWidth * 3));
  if (!lpRow) return false;
  job.lpRow = lpRow.get();
  if (!runEncode(&job)) {
    // The sink may hold a partly written file, or null if nothing was written, which delete[]
    // accepts.
    delete[] job.sink.lpData;
    return false;
  }
  *lpData = job.sink.lpData;
  *nSize = job.sink.nSize;
  return true;
}
