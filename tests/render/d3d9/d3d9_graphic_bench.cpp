// The Direct3D 9 graphic re-uploading a 1024 x 768 picture through
// makePictureFromArray against a plain lock and copy, as median wall time
// (its sprite frames are in tests/render/sprite_bench.cpp, beside the other
// renderers'). Usage: d3d9_graphic_bench
#include <emmintrin.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "d3d9_harness.h"
#include "render/d3d9/KGraphicD3D9.h"
#include "tests/render/bench_support.h"

int main() {
  delete KQEL::createKWindow(K_DIRECTX9);
  KWindowD3D9 *lpWindow = openWindow(800, 600);
  if (!lpWindow) return 1;
  lpWindow->setMaxFrameRate(-1);
  IDirect3DDevice9 *lpDevice = lpWindow->getDevice();

  // Re-uploading a 1024 x 768 picture of unchanged size, against two floors
  // on a texture of the same size and format: the fair one converts the
  // caller's pixels (R, G, B, A) to the device's order in one plain pass into
  // the locked texture, as a hand-written program would; the old one only
  // copies them, unconverted.
  std::vector<uint32_t> big((size_t)1024 * 768);
  for (size_t i = 0; i < big.size(); i++) big[i] = 0xff000000u | (uint32_t)(i * 2654435761u >> 8);
  KGraphicD3D9 upload;
  upload.makePictureFromArray(big.data(), 1024, 768, true, true, false, nullptr);
  IDirect3DTexture9 *lpTexture = nullptr;
  lpDevice->CreateTexture(1024, 1024, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &lpTexture, nullptr);
  auto lockAndWrite = [&](void (*writeRow)(uint32_t *, const uint32_t *)) {
    D3DLOCKED_RECT locked;
    if (!lpTexture || FAILED(lpTexture->LockRect(0, &locked, nullptr, 0))) return;
    for (int y = 0; y < 768; y++) writeRow((uint32_t *)((char *)locked.pBits + (size_t)y * locked.Pitch), &big[(size_t)y * 1024]);
    lpTexture->UnlockRect(0);
  };
  auto convertRow = [](uint32_t *lpOut, const uint32_t *lpIn) {
    for (int x = 0; x < 1024; x++) {
      uint32_t p = lpIn[x];
      lpOut[x] = (p & 0xff00ff00u) | ((p & 0xff) << 16) | ((p >> 16) & 0xff);
    }
  };
  // The same conversion four texels at a time, as a careful program would.
  auto convertRowFour = [](uint32_t *lpOut, const uint32_t *lpIn) {
    const __m128i greenAlpha = _mm_set1_epi32((int)0xff00ff00u), low = _mm_set1_epi32(0xff);
    for (int x = 0; x < 1024; x += 4) {
      __m128i p = _mm_loadu_si128((const __m128i *)(lpIn + x));
      __m128i redBlue = _mm_or_si128(_mm_slli_epi32(_mm_and_si128(p, low), 16), _mm_and_si128(_mm_srli_epi32(p, 16), low));
      _mm_storeu_si128((__m128i *)(lpOut + x), _mm_or_si128(_mm_and_si128(p, greenAlpha), redBlue));
    }
  };
  auto copyRow = [](uint32_t *lpOut, const uint32_t *lpIn) { memcpy(lpOut, lpIn, 4096); };
  Timing uploads, updates, converts, convertsFour, copies;
  for (int i = 0; i < 30; i++) {
    big[(size_t)i] ^= 0xff;
    timeWork([&] { upload.makePictureFromArray(big.data(), 1024, 768, true, true, false, nullptr); }, &uploads);
    big[(size_t)i * 1024 + 512] ^= 0xff;
    timeWork([&] { upload.updatePictureFromArray(); }, &updates);
    timeWork([&] { lockAndWrite(convertRow); }, &converts);
    timeWork([&] { lockAndWrite(convertRowFour); }, &convertsFour);
    timeWork([&] { lockAndWrite(copyRow); }, &copies);
  }
  if (lpTexture) lpTexture->Release();
  double fUpload = uploads.median(), fUpdate = updates.median(), fConvert = converts.median(), fCopy = copies.median();
  double fConvertFour = convertsFour.median();
  printf("1024 x 768 upload, median wall time of 30 (landed: makePictureFromArray 5725 us, lock and copy 244 us, "
         "ratio 23.5):\n");
  printf("  makePictureFromArray %.0f us; fair floor, converted in one pass into the locked texture %.0f us, ratio "
         "%.2f\n",
         fUpload, fConvert, fUpload / fConvert);
  printf("  the same floor four texels at a time %.0f us, ratio %.2f\n", fConvertFour, fUpload / fConvertFour);
  printf("  old floor, lock and copy unconverted %.0f us, ratio %.2f\n", fCopy, fUpload / fCopy);
  printf("  updatePictureFromArray with one pixel changed %.0f us, ratio %.2f to the fair floor\n", fUpdate,
         fUpdate / fConvert);
  upload.freePicture();
  delete lpWindow;
  return 0;
}
