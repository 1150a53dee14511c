// 1,000 sprites a frame on Direct3D 8, each measure beside a floor of the
// same device calls written by hand, in one run:
// - a frame of immediate blits from four pictures, a quarter of them turned
//   and blended, against the calls the graphic makes for each blit;
// - one kind 1 batch of 1,000 quads, against a plain loop that works the
//   6,000 vertices out into the discarded buffer and draws them once.
// Median wall time of the main thread over the frames (Wine runs much of the
// device's work on its own thread); each run is presented untimed, the runs
// alternate so that both sides meet the same machine.
// Usage: d3d8_sprite_bench [frames]
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "d3d8_harness.h"
#include "render/d3d8/KBatchD3D.h"
#include "render/d3d8/KGraphicD3D.h"
#include "tests/render/bench_support.h"

namespace {

// One run of draw timed; the draw state is put at rest before the frame is
// presented, untimed.
template <class Draw> void timeRunThenReset(KWindowD3D *lpWindow, Draw draw, Timing *lpTiming) {
  timeWork(draw, lpTiming);
  KGraphicD3D::resetDrawState();
  lpWindow->flipBackBuffer(false, true);
}

struct Sprite {
  int nPicture;
  float x, y, fAngle;
  bool bTurned;
};

// What the graphic sends for one blit of 32 x 32 texels of a 64 x 64
// texture, from its state cache: texture, blending, world, the device check,
// the vertex format and the strip.
struct DirectBlits {
  IDirect3DDevice8 *d;
  IDirect3DTexture8 *lpBound = nullptr;
  bool bBlend = false, bWorld = false;

  void blit(IDirect3DTexture8 *lpTexture, const Sprite &s) {
    if (lpTexture != lpBound) d->SetTexture(0, lpTexture), lpBound = lpTexture;
    if (bBlend != s.bTurned) d->SetRenderState(D3DRS_ALPHABLENDENABLE, s.bTurned), bBlend = s.bTurned;
    float left = s.x - 0.5f, top = 0.5f - s.y;
    if (s.bTurned) {
      float c = cosf(s.fAngle * 3.1415927f / 180), n = sinf(s.fAngle * 3.1415927f / 180);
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
    DWORD nColor = s.bTurned ? 0x80ffffffu : 0xffffffffu;
    KBatchVertexL strip[4] = {{left, top, 0, nColor, 0, 0},
                              {left + 32, top, 0, nColor, 0.5f, 0},
                              {left, top - 32, 0, nColor, 0, 0.5f},
                              {left + 32, top - 32, 0, nColor, 0.5f, 0.5f}};
    d->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(KBatchVertexL));
  }
};

}  // namespace

int main(int argc, char **argv) {
  int nFrames = argc > 1 ? atoi(argv[1]) : 200;
  const int nSprites = 1000;
  KWindowD3D *lpWindow = openD3D8Window(800, 600);
  if (!lpWindow) return 1;
  lpWindow->setMaxFrameRate(-1);
  IDirect3DDevice8 *lpDevice = lpWindow->getDevice();

  std::vector<uint32_t> pixels(64 * 64);
  for (size_t i = 0; i < pixels.size(); i++) pixels[i] = 0x80000000u | (uint32_t)(i * 2654435761u >> 8);
  KGraphicD3D pictures[4];
  for (KGraphicD3D &g : pictures) g.makePictureFromArray(pixels.data(), 64, 64, true, true, false, nullptr);
  std::vector<Sprite> sprites;
  for (int i = 0; i < nSprites; i++) {
    sprites.push_back({i % 4, (float)(i * 37 % 760), (float)(i * 53 % 560), (float)i, i % 4 == 3});
  }
  auto engineFrame = [&]() {
    for (const Sprite &s : sprites) {
      KGraphicD3D &g = pictures[s.nPicture];
      if (s.bTurned) {
        g.blitRectTransformedBlendedF(0, 0, 32, 32, s.x, s.y, s.fAngle, 1, 0.5f, false, false, 0, 0);
      } else {
        g.blitRectF(0, 0, 32, 32, s.x, s.y, false, false);
      }
    }
  };
  auto floorFrame = [&]() {
    DirectBlits direct{lpDevice};
    for (const Sprite &s : sprites) direct.blit(pictures[s.nPicture].getDeviceTexture(0), s);
  };

  KBatchD3D batch;
  batch.allocateQuads(nSprites);
  auto engineBatch = [&]() {
    batch.beginBatch(&pictures[0]);
    for (int i = 0; i < nSprites; i++)
      batch.blitRect(0, 0, 8, 8, (float)(i % 40) * 20, (float)(i / 40) * 24, false, false);
    batch.endBatch();
  };
  IDirect3DVertexBuffer8 *lpBuffer = nullptr;
  const UINT nBytes = (UINT)(nSprites * 6 * sizeof(KBatchVertexL));
  lpDevice->CreateVertexBuffer(nBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                               D3DPOOL_DEFAULT, &lpBuffer);
  if (!lpBuffer) return 1;
  auto floorBatch = [&]() {
    lpDevice->SetTexture(0, pictures[0].getDeviceTexture(0));
    lpDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    BYTE *lpData = nullptr;
    if (FAILED(lpBuffer->Lock(0, 0, &lpData, D3DLOCK_DISCARD))) return;
    writeBenchQuads((KBatchVertexL *)lpData, nSprites);
    lpBuffer->Unlock();
    lpDevice->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    lpDevice->SetStreamSource(0, lpBuffer, sizeof(KBatchVertexL));
    lpDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, (UINT)nSprites * 2);
  };

  engineFrame();
  engineBatch();
  Timing frameEngine, frameFloor, batchEngine, batchFloor;
  for (int i = 0; i < nFrames; i++) {
    timeRunThenReset(lpWindow, engineFrame, &frameEngine);
    timeRunThenReset(lpWindow, floorFrame, &frameFloor);
    timeRunThenReset(lpWindow, engineBatch, &batchEngine);
    timeRunThenReset(lpWindow, floorBatch, &batchFloor);
  }
  reportAgainstFloor("1,000 sprites as immediate blits", frameEngine, frameFloor, nFrames);
  reportAgainstFloor("1,000 sprites in one batch", batchEngine, batchFloor, nFrames);

  lpBuffer->Release();
  batch.freeBuffer();
  for (KGraphicD3D &g : pictures) g.freePicture();
  delete lpWindow;
  return 0;
}
