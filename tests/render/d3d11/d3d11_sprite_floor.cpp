// The sprite benchmark's floor on Direct3D 11: for each blit the texture
// and blending when they change and a discard mapping of its four vertices
// (turned ones turned on the processor) with one draw; a batch's vertices
// worked out into one discard mapping and drawn once.
#include <math.h>
#include <stdint.h>

#include "render/d3d11/KD3D11Objects.h"
#include "render/d3d11/KGraphicD3D11.h"
#include "render/d3d11/KWindowD3D11.h"
#include "tests/render/bench_support.h"
#include "tests/render/sprite_bench.h"

namespace {

// Draws the benchmark's sprites with bare device calls. The constructor makes both blend states;
// each vertex buffer is made on first use and kept until destruction. The device and context are
// borrowed without a reference, so the window must outlive this object. No shader, input layout or
// constant buffer is set here: draws use whatever the context already has bound.
class D3D11Floor : public SpriteFloor {
public:
  explicit D3D11Floor(KWindowD3D11 *lpWindow) : _lpDevice(lpWindow->_lpD3DDevice), c(lpWindow->_lpD3DContext) {
    D3D11_BLEND_DESC desc = {};
    // The zeroed description has a write mask of 0, which would let no colour through.
    desc.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    _lpDevice->CreateBlendState(&desc, &_lpOpaque);
    // A reference into the same description, so the blended state keeps the write mask set above.
    D3D11_RENDER_TARGET_BLEND_DESC &blend = desc.RenderTarget[0];
    blend.BlendEnable = TRUE;
    blend.SrcBlend = blend.SrcBlendAlpha = D3D11_BLEND_SRC_ALPHA;
    blend.DestBlend = blend.DestBlendAlpha = D3D11_BLEND_INV_SRC_ALPHA;
    blend.BlendOp = blend.BlendOpAlpha = D3D11_BLEND_OP_ADD;
    _lpDevice->CreateBlendState(&desc, &_lpBlended);
  }
  ~D3D11Floor() override {
    kRelease(&_lpQuadBuffer);
    kRelease(&_lpBatchBuffer);
    kRelease(&_lpOpaque);
    kRelease(&_lpBlended);
  }

  void blits(KGraphic *const lpPictures[4], const std::vector<BenchSprite> &sprites) override {
    if (!_lpQuadBuffer) _lpQuadBuffer = makeBuffer(4 * sizeof(KBatchVertexL));
    if (!_lpQuadBuffer) return;
    const float kFactor[4] = {0, 0, 0, 0};
    ID3D11ShaderResourceView *lpBound = nullptr;
    // Matches neither 0 nor 1, so the first sprite always sets its blend state. Both trackers are
    // local, as other drawing may change the context between calls.
    int nBlend = -1;
    for (const BenchSprite &s : sprites) {
      ID3D11ShaderResourceView *lpView = static_cast<KGraphicD3D11 *>(lpPictures[s.nPicture])->getTextureView(0);
      if (lpView != lpBound) c->PSSetShaderResources(0, 1, &lpView), lpBound = lpView;
      if (nBlend != (int)s.bTurned) {
        c->OMSetBlendState(s.bTurned ? _lpBlended : _lpOpaque, kFactor, 0xffffffff);
        nBlend = s.bTurned;
      }
      // The corners about the sprite's centre, y turned up.
      float cx = s.x + 16, cy = -(s.y + 16), fCos = 1, fSin = 0;
      // Angles come in degrees. Unturned sprites keep cosine 1 and sine 0 and skip the
      // trigonometry.
      if (s.bTurned) fCos = cosf(s.fAngle * 3.1415927f / 180), fSin = sinf(s.fAngle * 3.1415927f / 180);
      // Turned sprites are drawn at about half alpha (128 of 255), unturned ones opaque.
      uint32_t nColor = s.bTurned ? 0x80ffffffu : 0xffffffffu;
      D3D11_MAPPED_SUBRESOURCE mapped;
      // Discarding hands back fresh memory, so rewriting the one buffer for each sprite leaves the
      // vertices of draws still queued intact. The old contents are lost, so all four vertices
      // must be written.
      if (FAILED(c->Map(_lpQuadBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) continue;
      KBatchVertexL *v = (KBatchVertexL *)mapped.pData;
      // Offsets from the centre with texture coordinates, in strip order: top left, top right,
      // bottom left, bottom right. The 32-unit square shows half the texture each way.
      const float corners[4][4] = {{-16, 16, 0, 0}, {16, 16, 0.5f, 0}, {-16, -16, 0, 0.5f}, {16, -16, 0.5f, 0.5f}};
      for (int i = 0; i < 4; i++) {
        float x = corners[i][0], y = corners[i][1];
        // A sprite at (100, 50) has its centre at (116, -66); turned by 90 degrees, its top left
        // corner (-16, 16) lands at (100, -82), a counterclockwise turn with y up.
        v[i] = {cx + x * fCos - y * fSin, cy + x * fSin + y * fCos, 0, nColor, corners[i][2], corners[i][3]};
      }
      c->Unmap(_lpQuadBuffer, 0);
      drawFrom(_lpQuadBuffer, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, 4);
    }
  }

  void batch(KGraphic *lpPicture, int nQuads) override {
    if (!_lpBatchBuffer) _lpBatchBuffer = makeBuffer((UINT)(nQuads * 6 * sizeof(KBatchVertexL)));
    if (!_lpBatchBuffer) return;
    const float kFactor[4] = {0, 0, 0, 0};
    ID3D11ShaderResourceView *lpView = static_cast<KGraphicD3D11 *>(lpPicture)->getTextureView(0);
    c->PSSetShaderResources(0, 1, &lpView);
    c->OMSetBlendState(_lpBlended, kFactor, 0xffffffff);
    D3D11_MAPPED_SUBRESOURCE mapped;
    if (FAILED(c->Map(_lpBatchBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return;
    writeBenchQuads((KBatchVertexL *)mapped.pData, nQuads);
    c->Unmap(_lpBatchBuffer, 0);
    // A list shares no vertices between triangles, so each quad takes six: 1,000 quads make 6,000
    // vertices in one draw.
    drawFrom(_lpBatchBuffer, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, (UINT)nQuads * 6);
  }

private:
  ID3D11Buffer *makeBuffer(UINT nBytes) {
    D3D11_BUFFER_DESC desc = kDynamicBufferDesc(nBytes, D3D11_BIND_VERTEX_BUFFER);
    ID3D11Buffer *lpBuffer = nullptr;
    _lpDevice->CreateBuffer(&desc, nullptr, &lpBuffer);
    return lpBuffer;
  }
  void drawFrom(ID3D11Buffer *lpBuffer, D3D11_PRIMITIVE_TOPOLOGY nTopology, UINT nCount) {
    UINT nStride = sizeof(KBatchVertexL), nOffset = 0;
    c->IASetVertexBuffers(0, 1, &lpBuffer, &nStride, &nOffset);
    c->IASetPrimitiveTopology(nTopology);
    c->Draw(nCount, 0);
  }

  ID3D11Device *_lpDevice;
  ID3D11DeviceContext *c;
  ID3D11BlendState *_lpOpaque = nullptr, *_lpBlended = nullptr;
  ID3D11Buffer *_lpQuadBuffer = nullptr, *_lpBatchBuffer = nullptr;
};

}  // namespace

// The cast is unchecked, so the window must really be a KWindowD3D11. The caller owns the returned
// object.
SpriteFloor *makeD3D11SpriteFloor(KWindow *lpWindow) { return new D3D11Floor(static_cast<KWindowD3D11 *>(lpWindow)); }
