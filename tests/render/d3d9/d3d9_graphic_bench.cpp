// Two measures of the Direct3D 9 graphic against the device calls alone:
// a frame of 1,000 sprites (blits from four pictures, a quarter of them
// turned and blended), as main-thread CPU time per frame, and
// re-uploading a 1024 x 768 picture through makePictureFromArray against a
// plain lock and copy, as median wall time. Usage: d3d9_graphic_bench [frames]
#include <emmintrin.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "d3d9_harness.h"
#include "render/d3d9/KGraphicD3D9.h"
#include "tests/render/bench_support.h"

namespace {

// The thread clock of Wine ticks in 10 ms steps, coarser than one frame: the
// per-frame figure is the mean of the frames' summed deltas.
double mean(const std::vector<double> &values) {
  double fSum = 0;
  for (double f : values) fSum += f;
  return values.empty() ? 0 : fSum / (double)values.size();
}

// CPU time of this thread in microseconds: Wine runs much of the device's
// work on its own thread, which is not ours to count.
double threadMicros() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  ULARGE_INTEGER k, u;
  k.LowPart = kernel.dwLowDateTime, k.HighPart = kernel.dwHighDateTime;
  u.LowPart = user.dwLowDateTime, u.HighPart = user.dwHighDateTime;
  return (double)(k.QuadPart + u.QuadPart) / 10.0;
}

struct Sprite {
  int nPicture;
  float x, y, fAngle;
  bool bTurned;
};

struct Vertex {
  float x, y, z;
  D3DCOLOR color;
  float u, v;
};

// The same calls the graphic makes for one blit, issued directly.
void directBlit(IDirect3DDevice9 *d, IDirect3DTexture9 *lpTexture, IDirect3DTexture9 *&lpBound, bool &bBlend,
                bool &bWorld, const Sprite &s) {
  if (lpTexture != lpBound) d->SetTexture(0, lpTexture), lpBound = lpTexture;
  if (bBlend != s.bTurned) {
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, s.bTurned);
    d->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, s.bTurned);
    bBlend = s.bTurned;
  }
  float left = s.x - 0.5f, top = 0.5f - s.y;
  if (s.bTurned) {
    float c = cosf(s.fAngle), n = sinf(s.fAngle);
    D3DMATRIX world = {{{c, n, 0, 0, -n, c, 0, 0, 0, 0, 1, 0, s.x + 15.5f, -15.5f - s.y, 0, 1}}};
    d->SetTransform(D3DTS_WORLD, &world);
    bWorld = true;
    left = -16, top = 16;
  } else if (bWorld) {
    D3DMATRIX identity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
    d->SetTransform(D3DTS_WORLD, &identity);
    bWorld = false;
  }
  d->TestCooperativeLevel();
  Vertex strip[4] = {{left, top, 0, 0xffffffff, 0, 0},
                     {left + 32, top, 0, 0xffffffff, 0.5f, 0},
                     {left, top - 32, 0, 0xffffffff, 0, 0.5f},
                     {left + 32, top - 32, 0, 0xffffffff, 0.5f, 0.5f}};
  d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(Vertex));
}

}  // namespace

int main(int argc, char **argv) {
  int nFrames = argc > 1 ? atoi(argv[1]) : 200;
  delete KQEL::createKWindow(K_DIRECTX9);
  KWindowD3D9 *lpWindow = openWindow(800, 600);
  if (!lpWindow) return 1;
  lpWindow->setMaxFrameRate(-1);
  IDirect3DDevice9 *lpDevice = lpWindow->getDevice();

  std::vector<uint32_t> pixels(64 * 64);
  for (size_t i = 0; i < pixels.size(); i++) pixels[i] = 0x80000000u | (uint32_t)(i * 2654435761u >> 8);
  KGraphicD3D9 pictures[4];
  for (KGraphicD3D9 &g : pictures) g.makePictureFromArray(pixels.data(), 64, 64, true, true, false, nullptr);
  std::vector<Sprite> sprites;
  for (int i = 0; i < 1000; i++) {
    sprites.push_back({i % 4, (float)(i * 37 % 760), (float)(i * 53 % 560), (float)i, i % 4 == 3});
  }

  // Frames of the two kinds alternate, so that both meet the same device load.
  std::vector<double> engine, floor;
  Timing engineWall, floorWall;
  for (int f = 0; f < 2 * nFrames; f++) {
    double t = threadMicros(), fWall = nowMicros();
    if (f % 2 == 0) {
      for (const Sprite &s : sprites) {
        KGraphicD3D9 &g = pictures[s.nPicture];
        if (s.bTurned) {
          g.blitRectTransformedBlendedF(0, 0, 32, 32, s.x, s.y, s.fAngle, 1, 0.5f, false, false, 0, 0);
        } else {
          g.blitRectF(0, 0, 32, 32, s.x, s.y, false, false);
        }
      }
      engine.push_back(threadMicros() - t);
      engineWall.frames.push_back(nowMicros() - fWall);
    } else {
      IDirect3DTexture9 *lpBound = nullptr;
      bool bBlend = false, bWorld = false;
      for (const Sprite &s : sprites) {
        directBlit(lpDevice, pictures[s.nPicture].getDeviceTexture(0), lpBound, bBlend, bWorld, s);
      }
      floor.push_back(threadMicros() - t);
      floorWall.frames.push_back(nowMicros() - fWall);
    }
    KGraphicD3D9::resetDrawState();
    lpWindow->flipBackBuffer(false, true);
  }
  double fEngine = mean(engine), fFloor = mean(floor);
  printf("1,000 sprites: graphic %.0f us, device calls alone %.0f us, ratio %.2f (main-thread CPU per frame, %d frames)\n",
         fEngine, fFloor, fEngine / fFloor, nFrames);
  printf("1,000 sprites: graphic %.0f us, device calls alone %.0f us, ratio %.2f (median wall time per frame)\n",
         engineWall.median(), floorWall.median(), engineWall.median() / floorWall.median());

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
  for (KGraphicD3D9 &g : pictures) g.freePicture();
  upload.freePicture();
  delete lpWindow;
  return 0;
}
