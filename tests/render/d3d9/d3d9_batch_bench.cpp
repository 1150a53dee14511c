// 1,000 sprites a frame through one kind 1 batch, against two floors of the
// same device calls issued directly (lock with discard, vertices, unlock, one
// draw): the fair one works out the 6,000 vertices from the sprite positions
// in a plain loop into the locked buffer, as a hand-written program would;
// the old one only copies vertices made in advance. Much of Wine's Direct3D
// work runs on its own thread, so
// each side is timed on the main thread alone, which these calls never make
// wait: the median of each frame's time. (Wine counts thread CPU time in
// scheduler ticks, too coarse for a frame.)
#include <d3d9.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "d3d9_harness.h"
#include "d3d9_textures.h"
#include "render/d3d9/KBatchD3D9.h"
#include "tests/render/bench_support.h"

namespace {

// The figures of the landed engine, before its vertices were written in place.
const double kLandedEngineMicros = 76.9, kLandedFloorMicros = 33.4;

}  // namespace

int main(int argc, char **argv) {
  int nFrames = argc > 1 ? atoi(argv[1]) : 200;
  const int nSprites = 1000;
  KWindowD3D9 *lpWindow = openWindow(800, 600);
  if (!lpWindow) return 1;
  lpWindow->setMaxFrameRate(-1);
  KGraphicD3D9 *lpGraphic = makeGraphic(std::vector<uint32_t>(256, 0xff808080u), 16, 16);
  KBatchD3D9 batch;
  batch.allocateQuads(nSprites);
  auto drawSprites = [&]() {
    batch.beginBatch(lpGraphic);
    for (int i = 0; i < nSprites; i++)
      batch.blitRect(0, 0, 8, 8, (float)(i % 40) * 20, (float)(i / 40) * 24, false, false);
    batch.endBatch();
  };
  drawSprites();

  IDirect3DDevice9 *lpDevice = lpWindow->getDevice();
  IDirect3DVertexBuffer9 *lpBuffer = nullptr;
  const UINT nBytes = (UINT)(nSprites * 6 * sizeof(KBatchVertexL));
  lpDevice->CreateVertexBuffer(nBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                               D3DPOOL_DEFAULT, &lpBuffer, nullptr);
  auto draw = [&]() {
    lpDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    lpDevice->SetStreamSource(0, lpBuffer, 0, sizeof(KBatchVertexL));
    lpDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, (UINT)nSprites * 2);
  };
  // The fair floor: the vertices worked out into the locked buffer.
  auto drawComputed = [&]() {
    void *lpData = nullptr;
    lpBuffer->Lock(0, 0, &lpData, D3DLOCK_DISCARD);
    writeBenchQuads((KBatchVertexL *)lpData, nSprites);
    lpBuffer->Unlock();
    draw();
  };
  // The old floor: the same vertices made in advance, copied.
  std::vector<KBatchVertexL> vertices((size_t)nSprites * 6);
  writeBenchQuads(vertices.data(), nSprites);
  auto drawCopied = [&]() {
    void *lpData = nullptr;
    lpBuffer->Lock(0, 0, &lpData, D3DLOCK_DISCARD);
    memcpy(lpData, vertices.data(), nBytes);
    lpBuffer->Unlock();
    draw();
  };
  // nFrames runs of each drawing, one after the other in every frame so that
  // all see the same machine.
  Timing engine, fair, copied;
  for (int i = 0; i < nFrames; i++) {
    timeRun(lpWindow, drawSprites, &engine);
    timeRun(lpWindow, drawComputed, &fair);
    timeRun(lpWindow, drawCopied, &copied);
  }
  lpBuffer->Release();

  double fEngine = engine.median(), fFair = fair.median(), fCopied = copied.median();
  printf("%d sprites in one batch, us of the main thread per frame (median of %d frames):\n", nSprites, nFrames);
  printf("  batch %.1f (landed %.1f)\n", fEngine, kLandedEngineMicros);
  printf("  fair floor, vertices worked out into the locked buffer: %.1f, ratio %.2f\n", fFair, fEngine / fFair);
  printf("  old floor, vertices made in advance and copied: %.1f (landed %.1f), ratio %.2f (landed %.2f)\n", fCopied,
         kLandedFloorMicros, fEngine / fCopied, kLandedEngineMicros / kLandedFloorMicros);
  delete lpGraphic;
  batch.freeBuffer();
  delete lpWindow;
  return 0;
}
