// 1,000 sprites a frame through one kind 1 batch, against a loop of the same
// device calls issued directly (lock with discard, copy the same vertices,
// unlock, one draw). Much of Wine's Direct3D work runs on its own thread, so
// each side is timed on the main thread alone, which these calls never make
// wait: the median of each frame's time. (Wine counts thread CPU time in
// scheduler ticks, too coarse for a frame.)
#include <d3d9.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "d3d9_harness.h"
#include "d3d9_textures.h"
#include "render/d3d9/KBatchD3D9.h"

namespace {

double nowMicros() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return (double)counter.QuadPart * 1e6 / (double)frequency.QuadPart;
}

struct Timing {
  std::vector<double> frames;
  double median() {
    std::sort(frames.begin(), frames.end());
    return frames[frames.size() / 2];
  }
};

// Times nFrames runs of each drawing, one after the other in every frame so
// that both see the same machine; each frame is presented untimed.
template <class Engine, class Floor>
void timeFrames(KWindowD3D9 *lpWindow, int nFrames, Engine engine, Floor floor, Timing *lpEngine, Timing *lpFloor) {
  for (int i = 0; i < nFrames; i++) {
    double t = nowMicros();
    engine();
    lpEngine->frames.push_back(nowMicros() - t);
    lpWindow->flipBackBuffer(false, true);
    t = nowMicros();
    floor();
    lpFloor->frames.push_back(nowMicros() - t);
    lpWindow->flipBackBuffer(false, true);
  }
}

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

  // The floor: the vertices the batch made, sent with the same calls.
  std::vector<KBatchVertexL> vertices(batch._lpVerticesL, batch._lpVerticesL + nSprites * 6);
  IDirect3DDevice9 *lpDevice = lpWindow->getDevice();
  IDirect3DVertexBuffer9 *lpBuffer = nullptr;
  lpDevice->CreateVertexBuffer((UINT)(vertices.size() * sizeof(KBatchVertexL)), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                               D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, D3DPOOL_DEFAULT, &lpBuffer, nullptr);
  auto drawDirect = [&]() {
    void *lpData = nullptr;
    lpBuffer->Lock(0, 0, &lpData, D3DLOCK_DISCARD);
    memcpy(lpData, vertices.data(), vertices.size() * sizeof(KBatchVertexL));
    lpBuffer->Unlock();
    lpDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    lpDevice->SetStreamSource(0, lpBuffer, 0, sizeof(KBatchVertexL));
    lpDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, (UINT)nSprites * 2);
  };
  Timing engine, floor;
  timeFrames(lpWindow, nFrames, drawSprites, drawDirect, &engine, &floor);
  lpBuffer->Release();

  double fEngine = engine.median(), fFloor = floor.median();
  printf("%d sprites in one batch: %.1f us of the main thread per frame, the same device calls alone: %.1f us, "
         "ratio %.2f (median of %d frames)\n",
         nSprites, fEngine, fFloor, fEngine / fFloor, nFrames);
  delete lpGraphic;
  batch.freeBuffer();
  delete lpWindow;
  return 0;
}
