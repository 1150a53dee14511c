/*
 * Draws the benchmark's sprites with bare device calls, written once as a template whose Calls
 * parameter supplies the types and calls that differ between versions. blits issues one strip per
 * sprite and skips texture, blending and world changes that would repeat what it last set, while
 * batch fills one dynamic buffer and draws it in a single call. Both change device state without
 * going through the graphic class, and rest passes on to that class's resetDrawState.
 */
#ifndef DIRECT3D_SPRITE_FLOOR_H
#define DIRECT3D_SPRITE_FLOOR_H

// The sprite benchmark's floor on Direct3D 9 and 8 (tests/render/sprite_bench.h):
// what the shared graphic sends for each blit, from its state cache, and a
// batch's vertices worked out into the discarded buffer and drawn once, on
// the version's calls (render/d3d9/KDirect3D9Calls.h). Included after the
// version's Direct3D header.

#include <math.h>

#include "tests/render/bench_support.h"
#include "tests/render/sprite_bench.h"

template <class Calls>
class KDirect3DSpriteFloor : public SpriteFloor {
public:
  typedef typename Calls::Device Device;
  typedef typename Calls::Texture Texture;
  typedef typename Calls::Graphic Graphic;

  explicit KDirect3DSpriteFloor(Device *lpDevice) : d(lpDevice) {}
  ~KDirect3DSpriteFloor() override {
    if (_lpBuffer) _lpBuffer->Release();
  }

  // Texture, blending, world, the device check, the vertex format and the
  // strip of each blit.
  void blits(KGraphic *const lpPictures[4], const std::vector<BenchSprite> &sprites) override {
    // Stand for no texture, blending off and an identity world; the device has to be in that state
    // on entry, as matching changes are skipped.
    Texture *lpBound = nullptr;
    bool bBlend = false, bWorld = false;
    for (const BenchSprite &s : sprites) {
      Texture *lpTexture = static_cast<Graphic *>(lpPictures[s.nPicture])->getDeviceTexture(0);
      if (lpTexture != lpBound) d->SetTexture(0, lpTexture), lpBound = lpTexture;
      if (bBlend != s.bTurned) {
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, s.bTurned);
        Calls::setSeparateAlphaBlend(d, s.bTurned);
        bBlend = s.bTurned;
      }
      // Direct3D 8 and 9 put pixel centres on whole coordinates, and y points up here: a sprite at
      // (10, 20) gets left 9.5 and top -19.5.
      float left = s.x - 0.5f, top = 0.5f - s.y;
      if (s.bTurned) {
        float c = cosf(s.fAngle * 3.1415927f / 180), n = sinf(s.fAngle * 3.1415927f / 180);
        // The turned quad spans -16 to 16 around the origin, so it turns about its centre; 15.5 is
        // half of 32 less the half pixel.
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
      Calls::setVertexFormat(d, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
      d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(KBatchVertexL));
    }
  }

  void batch(KGraphic *lpPicture, int nQuads) override {
    const uint32_t nFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    // Sized by the first call's nQuads, so later calls must not ask for more.
    if (!_lpBuffer)
      Calls::createVertexBuffer(d, (uint32_t)(nQuads * 6 * sizeof(KBatchVertexL)),
                                D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, nFormat, &_lpBuffer);
    if (!_lpBuffer) return;
    d->SetTexture(0, static_cast<Graphic *>(lpPicture)->getDeviceTexture(0));
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    void *lpData = nullptr;
    // Discarding lets the driver hand out fresh memory while the previous batch is still being
    // read, so the whole batch is written again.
    if (FAILED(Calls::lockVertexBuffer(_lpBuffer, &lpData, D3DLOCK_DISCARD))) return;
    writeBenchQuads((KBatchVertexL *)lpData, nQuads);
    _lpBuffer->Unlock();
    Calls::setVertexFormat(d, nFormat);
    Calls::setStreamSource(d, _lpBuffer, sizeof(KBatchVertexL));
    d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, (UINT)nQuads * 2);
  }

  void rest() override { Graphic::resetDrawState(); }

private:
  // Borrowed: the destructor releases the buffer but not the device.
  Device *d;
  typename Calls::VertexBuffer *_lpBuffer = nullptr;
};

#endif
