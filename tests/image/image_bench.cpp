// Decodes the same PNG, JPEG and JEM files through KImage and straight through
// their libraries, and prints how much time the image layer adds. JPEG is
// timed again in a second process whose libjpeg-turbo runs without its SIMD
// code, and the speed-up that code gives is printed.
//   image_bench [folder holding photo.png and photo.jpg]
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// LzmaDec.h brings windows.h, whose INT32 jpeglib.h only leaves alone when it
// comes first.
#include <png.h>

#include "LzmaDec.h"
#define boolean jpeg_boolean
extern "C" {
#include <jpeglib.h>
}
#undef boolean
#include "image/KImage.h"
#include "tests/support/build_paths.h"

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes readFile(const std::string &path) {
  Bytes data;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return data;
  unsigned char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) data.insert(data.end(), buffer, buffer + n);
  fclose(f);
  return data;
}

// The fastest of several rounds, in microseconds per decode.
double timeIt(const std::function<bool()> &decode) {
  if (!decode()) return -1;
  double best = 1e30;
  for (int nRound = 0; nRound < 7; nRound++) {
    const int nTimes = 5;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < nTimes; i++) decode();
    std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    best = std::min(best, spent.count() / nTimes);
  }
  return best;
}

// libpng alone, with the transformations the image layer asks for.
struct PngInput {
  const Bytes *lpData;
  size_t nPos;
};

void pngRead(png_structp lpPng, png_bytep lpOut, png_size_t n) {
  PngInput *lpInput = static_cast<PngInput *>(png_get_io_ptr(lpPng));
  if (lpInput->lpData->size() - lpInput->nPos < n) png_error(lpPng, "short");
  memcpy(lpOut, lpInput->lpData->data() + lpInput->nPos, n);
  lpInput->nPos += n;
}

// Each direct decode makes a new picture, as every real decode must.
bool libpngDecode(const Bytes *lpFile, std::unique_ptr<uint32_t[]> *lpPixels) {
  PngInput input = {lpFile, 0};
  png_structp lpPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop lpInfo = png_create_info_struct(lpPng);
  if (setjmp(png_jmpbuf(lpPng))) {
    png_destroy_read_struct(&lpPng, &lpInfo, nullptr);
    return false;
  }
  png_set_read_fn(lpPng, &input, pngRead);
  png_read_info(lpPng, lpInfo);
  png_uint_32 nWidth = png_get_image_width(lpPng, lpInfo), nHeight = png_get_image_height(lpPng, lpInfo);
  png_set_strip_16(lpPng);
  png_set_expand(lpPng);
  png_set_gray_to_rgb(lpPng);
  png_set_filler(lpPng, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(lpPng);
  png_read_update_info(lpPng, lpInfo);
  lpPixels->reset(new uint32_t[(size_t)nWidth * nHeight]);
  std::unique_ptr<png_bytep[]> lpRows(new png_bytep[nHeight]);
  for (png_uint_32 y = 0; y < nHeight; y++) lpRows[y] = (png_bytep)(lpPixels->get() + (size_t)y * nWidth);
  png_read_image(lpPng, lpRows.get());
  png_destroy_read_struct(&lpPng, &lpInfo, nullptr);
  return true;
}

// libjpeg alone, from memory, rows straight into RGBA pixels.
bool libjpegDecode(const Bytes &file, std::unique_ptr<uint32_t[]> *lpPixels) {
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), (unsigned long)file.size());
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  lpPixels->reset(new uint32_t[(size_t)info.output_width * info.output_height]);
  while (info.output_scanline < info.output_height) {
    JSAMPROW lpRow = (JSAMPROW)(lpPixels->get() + (size_t)info.output_scanline * info.output_width);
    jpeg_read_scanlines(&info, &lpRow, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

void *lzmaAlloc(void *, size_t n) { return malloc(n); }
void lzmaFree(void *, void *p) { free(p); }

// The LZMA SDK alone, on the data part of a JEM file.
bool lzmaDecode(const Bytes &jem, std::unique_ptr<unsigned char[]> *lpRaw) {
  ISzAlloc alloc = {lzmaAlloc, lzmaFree};
  int32_t nWidth, nHeight;
  memcpy(&nWidth, jem.data() + 8, 4);
  memcpy(&nHeight, jem.data() + 12, 4);
  SizeT nOut = (size_t)nWidth * nHeight * (jem[3] & 0x1f), nIn = jem.size() - 21;
  lpRaw->reset(new unsigned char[nOut]);
  ELzmaStatus eStatus;
  return LzmaDecode(lpRaw->get(), &nOut, jem.data() + 21, &nIn, jem.data() + 16, 5, LZMA_FINISH_ANY, &eStatus,
                    &alloc) == SZ_OK;
}

void report(const char *lpszName, double fLayer, double fLibrary) {
  printf("%-5s KImage %9.0f us   library %9.0f us   ratio %.3f\n", lpszName, fLayer, fLibrary, fLayer / fLibrary);
}

const char kPlainJpegOption[] = "--plain-jpeg";

// Runs this program again with libjpeg-turbo's SIMD code switched off (it
// reads the switch once per process) and returns the JPEG decode time it
// prints, or a negative value.
double plainJpegMicroseconds(const char *lpszProgram, const std::string &folder) {
#ifdef _WIN32
  _putenv("JSIMD_FORCENONE=1");
  // cmd.exe drops the first and the last quote of the whole line.
  const std::string command = "\"\"" + std::string(lpszProgram) + "\" " + kPlainJpegOption + " \"" + folder + "\"\"";
  FILE *lpChild = _popen(command.c_str(), "r");
#else
  setenv("JSIMD_FORCENONE", "1", 1);
  FILE *lpChild = popen(("'" + std::string(lpszProgram) + "' " + kPlainJpegOption + " '" + folder + "'").c_str(), "r");
#endif
  double fMicroseconds = -1;
  if (!lpChild || fscanf(lpChild, "%lf", &fMicroseconds) != 1) fMicroseconds = -1;
#ifdef _WIN32
  if (lpChild) _pclose(lpChild);
#else
  if (lpChild) pclose(lpChild);
#endif
  return fMicroseconds;
}

}  // namespace

int main(int argc, char **argv) {
  const bool bPlainJpeg = argc > 1 && !strcmp(argv[1], kPlainJpegOption);
  std::string folder = argc > (bPlainJpeg ? 2 : 1) ? argv[bPlainJpeg ? 2 : 1] : std::string(IMAGE_FIXTURES) + "/bench";
  Bytes png = readFile(folder + "/photo.png"), jpeg = readFile(folder + "/photo.jpg");
  if (png.empty() || jpeg.empty()) {
    fprintf(stderr, "image_bench: no photo.png and photo.jpg in %s\n", folder.c_str());
    return 1;
  }
  if (bPlainJpeg) {
    KImage image;
    printf("%.1f\n", timeIt([&] { return image.decode(K_IMAGE_JPG, jpeg.data(), jpeg.size()); }));
    return 0;
  }
  // The JEM file is the engine's own encoding of the PNG picture.
  KImage picture;
  picture.decode(K_IMAGE_PNG, png.data(), png.size());
  unsigned char *lpJem = nullptr;
  size_t nJem = 0;
  if (!picture.encode(K_IMAGE_JEM, &lpJem, &nJem)) return 1;
  Bytes jem(lpJem, lpJem + nJem);
  delete[] lpJem;
  printf("%d x %d pixels; PNG %zu, JPEG %zu, JEM %zu bytes (format byte 0x%02x)\n", picture._nWidth, picture._nHeight,
         png.size(), jpeg.size(), jem.size(), jem[3]);

  KImage image;
  std::unique_ptr<uint32_t[]> lpPixels;
  std::unique_ptr<unsigned char[]> lpRaw;
  report("PNG", timeIt([&] { return image.decode(K_IMAGE_PNG, png.data(), png.size()); }),
         timeIt([&] { return libpngDecode(&png, &lpPixels); }));
  const double fJpeg = timeIt([&] { return image.decode(K_IMAGE_JPG, jpeg.data(), jpeg.size()); });
  report("JPEG", fJpeg, timeIt([&] { return libjpegDecode(jpeg, &lpPixels); }));
  report("JEM", timeIt([&] { return image.decode(K_IMAGE_JEM, jem.data(), jem.size()); }),
         timeIt([&] { return lzmaDecode(jem, &lpRaw); }));

  const double fPlainJpeg = plainJpegMicroseconds(argv[0], folder);
  if (fPlainJpeg > 0)
    printf("JPEG  without SIMD %9.0f us   with SIMD %9.0f us   speed-up %.2f\n", fPlainJpeg, fJpeg, fPlainJpeg / fJpeg);
  else
    printf("JPEG  without SIMD: the second run failed\n");
  return 0;
}
