// Direct3D 11 drawing against the same device calls issued directly, on
// the main thread (Wine runs much of the device's work on its own thread),
// median microseconds of each over the frames and their ratio:
// - 1,000 sprites blitted one by one, against a discard mapping of four
//   vertices and one draw per sprite;
// - a 1024 x 768 picture made from an array every frame, against one
//   discard mapping of a dynamic texture and a copy of its rows.
// Each run is presented untimed, so that every run sees the same machine.
// The batch of 1,000 sprites is measured by sprite_bench, beside the other
// renderers.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "core/KQEL.h"
#include "d3d11_harness.h"
#include "render/KBatch.h"
#include "render/d3d11/KD3D11Objects.h"
#include "render/d3d11/KGraphicD3D11.h"
#include "tests/render/bench_support.h"

namespace {

void report(const char *lpszWhat, Timing &engine, Timing &floor) {
  double fEngine = engine.median(), fFloor = floor.median();
  printf("%s: engine %.1f us, device calls alone %.1f us, ratio %.2f (%d frames)\n", lpszWhat, fEngine, fFloor,
         fEngine / fFloor, (int)engine.frames.size());
}

ID3D11Buffer *makeVertexBuffer(ID3D11Device *lpDevice, UINT nBytes) {
  D3D11_BUFFER_DESC desc = kDynamicBufferDesc(nBytes, D3D11_BIND_VERTEX_BUFFER);
  ID3D11Buffer *lpBuffer = nullptr;
  lpDevice->CreateBuffer(&desc, nullptr, &lpBuffer);
  return lpBuffer;
}

void drawFrom(ID3D11DeviceContext *lpContext, ID3D11Buffer *lpBuffer, D3D11_PRIMITIVE_TOPOLOGY nTopology, UINT nCount) {
  UINT nStride = sizeof(KBatchVertexL), nOffset = 0;
  lpContext->IASetVertexBuffers(0, 1, &lpBuffer, &nStride, &nOffset);
  lpContext->IASetPrimitiveTopology(nTopology);
  lpContext->Draw(nCount, 0);
}

}  // namespace

int main(int argc, char **argv) {
  int nFrames = argc > 1 ? atoi(argv[1]) : 200;
  const int nSprites = 1000;
  KWindowD3D11 *lpWindow = openD3D11Window(800, 600);
  if (!lpWindow) return 1;
  lpWindow->setMaxFrameRate(-1);
  ID3D11Device *lpDevice = lpWindow->_lpD3DDevice;
  ID3D11DeviceContext *lpContext = lpWindow->_lpD3DContext;

  KGraphic *lpGraphic = KQEL::createKGraphic();
  std::vector<uint32_t> texels(256, 0xff808080u);
  lpGraphic->makePictureFromArray(texels.data(), 16, 16, false, false, false, nullptr);

  // Sprites one by one.
  auto blitSprites = [&]() {
    for (int i = 0; i < nSprites; i++)
      lpGraphic->blitRect(0, 0, 8, 8, (short)(i % 40 * 20), (short)(i / 40 * 24), false, false);
  };
  ID3D11Buffer *lpQuadBuffer = makeVertexBuffer(lpDevice, 4 * sizeof(KBatchVertexL));
  auto blitSpritesDirectly = [&]() {
    for (int i = 0; i < nSprites; i++) {
      D3D11_MAPPED_SUBRESOURCE mapped;
      if (FAILED(lpContext->Map(lpQuadBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) continue;
      KBatchVertexL *v = (KBatchVertexL *)mapped.pData;
      float x1 = (float)(i % 40 * 20), y1 = -(float)(i / 40 * 24), x2 = x1 + 8, y2 = y1 - 8;
      v[0] = {x1, y1, 0, 0xffffffffu, 0, 0};
      v[1] = {x2, y1, 0, 0xffffffffu, 0.5f, 0};
      v[2] = {x1, y2, 0, 0xffffffffu, 0, 0.5f};
      v[3] = {x2, y2, 0, 0xffffffffu, 0.5f, 0.5f};
      lpContext->Unmap(lpQuadBuffer, 0);
      drawFrom(lpContext, lpQuadBuffer, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, 4);
    }
  };

  // A 1024 x 768 picture every frame.
  const int32_t nWidth = 1024, nHeight = 768;
  std::vector<uint32_t> picture((size_t)nWidth * nHeight, 0xff204080u);
  KGraphic *lpPicture = KQEL::createKGraphic();
  auto makePicture = [&]() {
    lpPicture->makePictureFromArray(picture.data(), nWidth, nHeight, true, false, false, nullptr);
  };
  D3D11_TEXTURE2D_DESC desc = kTextureDesc(1024, 1024, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DYNAMIC,
                                           D3D11_BIND_SHADER_RESOURCE, D3D11_CPU_ACCESS_WRITE);
  ID3D11Texture2D *lpTexture = nullptr;
  lpDevice->CreateTexture2D(&desc, nullptr, &lpTexture);
  auto copyPicture = [&]() {
    D3D11_MAPPED_SUBRESOURCE mapped;
    if (!lpTexture || FAILED(lpContext->Map(lpTexture, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return;
    for (int32_t y = 0; y < nHeight; y++) {
      memcpy((char *)mapped.pData + (size_t)y * mapped.RowPitch, &picture[(size_t)y * nWidth], (size_t)nWidth * 4);
    }
    lpContext->Unmap(lpTexture, 0);
  };

  // For the reading: the default-usage road's device call alone.
  D3D11_TEXTURE2D_DESC defaultDesc =
      kTextureDesc(1024, 1024, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0);
  ID3D11Texture2D *lpDefaultTexture = nullptr;
  lpDevice->CreateTexture2D(&defaultDesc, nullptr, &lpDefaultTexture);
  auto updatePicture = [&]() {
    D3D11_BOX box = {0, 0, 0, (UINT)nWidth, (UINT)nHeight, 1};
    if (lpDefaultTexture) lpContext->UpdateSubresource(lpDefaultTexture, 0, &box, picture.data(), nWidth * 4, 0);
  };

  Timing blits, blitFloor, pictures, pictureFloor, updates;
  for (int i = 0; i < nFrames; i++) {
    timeRun(lpWindow, blitSprites, &blits);
    timeRun(lpWindow, blitSpritesDirectly, &blitFloor);
    timeRun(lpWindow, makePicture, &pictures);
    timeRun(lpWindow, copyPicture, &pictureFloor);
    timeRun(lpWindow, updatePicture, &updates);
  }
  report("1,000 sprites blitted", blits, blitFloor);
  report("1024 x 768 makePictureFromArray", pictures, pictureFloor);
  report("  of which UpdateSubresource alone", updates, pictureFloor);

  kRelease(&lpDefaultTexture);
  kRelease(&lpTexture);
  kRelease(&lpQuadBuffer);
  delete lpPicture;
  delete lpGraphic;
  delete lpWindow;
  return 0;
}
