// The built-in Direct3D 11 programs drawn on a real device under Wine, each
// against a formula computed here: a quad over a 4 x 1 target whose pixels
// each sample one texel of a 4 x 1 texture, with identity matrices. Also the
// level-9 finding: Wine's 9_1 device runs the level-9 part of a container
// but never reads its map of constant buffers (its constants read 0), so the
// programs, whose vertex shaders read the matrices, are checked whole on a
// 10_0 device, and their level-9 pixel parts at 9_1 behind a vertex shader
// without constants.
#include <windows.h>
#include <d3d11.h>

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "render/KShaderContainer.h"
#include "render/d3d11/KD3D11Objects.h"
#include "shaders/KBuiltinShaders.h"
#include "tests/render/d3d11/KLevel9Probe.h"
#include "tests/support/wine_host.h"

namespace {

typedef HRESULT(WINAPI *CreateDeviceFn)(IDXGIAdapter *, D3D_DRIVER_TYPE, HMODULE, UINT, const D3D_FEATURE_LEVEL *,
                                         UINT, UINT, ID3D11Device **, D3D_FEATURE_LEVEL *, ID3D11DeviceContext **);

const int kWidth = 4;
const uint8_t kClear = 51;  // 0.2 in every channel

struct Colour {
  float r, g, b, a;
};

Colour fromBytes(uint32_t n) {
  return {(n & 0xff) / 255.0f, ((n >> 8) & 0xff) / 255.0f, ((n >> 16) & 0xff) / 255.0f, (n >> 24) / 255.0f};
}

Colour times(Colour x, Colour y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }

// Texels and colours as 32-bit values with red in the low byte.
const uint32_t kTexels[kWidth] = {0xffff0000, 0x8000ff00, 0x400000ff, 0xc8808080};
// The first mask texel tints a drawn pixel; the last one's alpha discards it.
const uint32_t kMaskTexels[kWidth] = {0xff4080c0, 0x80ffffff, 0xff40c0ff, 0x20ffffff};
const uint32_t kVertexColour = 0xccff80ff;  // (1, 0.5, 1, 0.8)
const float kMinAlpha = 0.5f;

struct Program {
  const char *lpszName;
  const unsigned char *lpVertex;
  size_t nVertexSize;
  const unsigned char *lpPixel;
  size_t nPixelSize;
  bool bMasked;  // 32-byte vertices with a second pair of coordinates, and the mask texture
  // The expected pixel from the texel, the mask texel and the vertex colour;
  // false when the pixel is discarded.
  std::function<bool(Colour t, Colour m, Colour c, float k, Colour *lpOut)> expect;
};

#define SHADERS(vs, ps) #ps, vs, sizeof(vs), ps, sizeof(ps)
const Program kPrograms[] = {
    {SHADERS(d3d11VertexTextured, d3d11PixelStencil), false,
     [](Colour t, Colour, Colour c, float k, Colour *o) {
       *o = {1, 1, 1, 0};
       return t.a * c.a >= k;
     }},
    {SHADERS(d3d11VertexTextured, d3d11PixelStencilInverted), false,
     [](Colour t, Colour, Colour c, float k, Colour *o) {
       *o = {1, 1, 1, 0};
       return t.a * c.a < k;
     }},
    {SHADERS(d3d11VertexColoured, d3d11PixelColour), false, [](Colour, Colour, Colour c, float, Colour *o) {
       *o = c;
       return true;
     }},
    {SHADERS(d3d11VertexCopy, d3d11PixelCopy), false, [](Colour t, Colour, Colour, float, Colour *o) {
       *o = t;
       return true;
     }},
    {SHADERS(d3d11VertexTextured, d3d11PixelTinted), false, [](Colour t, Colour, Colour c, float, Colour *o) {
       *o = times(t, c);
       return true;
     }},
    {SHADERS(d3d11VertexTextured, d3d11PixelAlphaTest), false,
     [](Colour t, Colour, Colour c, float k, Colour *o) {
       *o = times(t, c);
       return o->a >= k;
     }},
    {SHADERS(d3d11VertexMasked, d3d11PixelMasked), true,
     [](Colour t, Colour m, Colour c, float k, Colour *o) {
       *o = times(times(t, m), c);
       return o->a >= k;
     }},
    {SHADERS(d3d11VertexTextured, d3d11TextShader), false,
     [](Colour t, Colour, Colour c, float, Colour *o) {
       *o = {c.r, c.g, c.b, t.r * c.a};
       return true;
     }},
    {SHADERS(d3d11VertexTextured, d3d11OutlineShader), false,
     [](Colour t, Colour, Colour c, float, Colour *o) {
       *o = {c.r, c.g, c.b, t.g * c.a};
       return true;
     }},
    {SHADERS(d3d11VertexTextured, d3d11YuvToRgb), false,
     [](Colour t, Colour, Colour c, float, Colour *o) {
       float u = t.r - 0.5f, v = t.g - 0.5f, y = t.b - 0.0625f;
       Colour rgb = {1.1643f * y + 1.5958f * v, 1.1643f * y - 0.39173f * u - 0.8129f * v, 1.1643f * y + 2.017f * u,
                     t.a};
       *o = times(rgb, c);
       return true;
     }},
};
#undef SHADERS

uint32_t wordAt(const std::vector<unsigned char> &bytes, size_t nAt) {
  uint32_t n;
  memcpy(&n, bytes.data() + nAt, 4);
  return n;
}

uint8_t toByte(float f) { return (uint8_t)lroundf(std::min(1.0f, std::max(0.0f, f)) * 255.0f); }

// A device at one feature level with a 4 x 1 target, and what one draw needs.
class OffscreenDevice {
public:
  explicit OffscreenDevice(D3D_FEATURE_LEVEL nLevel) {
    _hD3D11 = LoadLibraryA("d3d11.dll");
    CreateDeviceFn create = _hD3D11 ? (CreateDeviceFn)(void *)GetProcAddress(_hD3D11, "D3D11CreateDevice") : nullptr;
    D3D_FEATURE_LEVEL nGot;
    if (!create || FAILED(create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &nLevel, 1, D3D11_SDK_VERSION,
                                 &_lpDevice, &nGot, &_lpContext)))
      return;
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = kWidth;
    desc.Height = 1;
    desc.MipLevels = desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET;
    _lpDevice->CreateTexture2D(&desc, nullptr, &_lpTarget);
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    _lpDevice->CreateTexture2D(&desc, nullptr, &_lpStaging);
    if (_lpTarget) _lpDevice->CreateRenderTargetView(_lpTarget, nullptr, &_lpTargetView);
    D3D11_RASTERIZER_DESC raster = {};
    raster.FillMode = D3D11_FILL_SOLID;
    raster.CullMode = D3D11_CULL_NONE;
    raster.DepthClipEnable = TRUE;
    _lpDevice->CreateRasterizerState(&raster, &_lpRaster);
    D3D11_SAMPLER_DESC sampler = {};
    sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    sampler.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
    sampler.MaxLOD = D3D11_FLOAT32_MAX;
    _lpDevice->CreateSamplerState(&sampler, &_lpSampler);
    // The three matrices are identities (the same transposed); minAlpha at byte 64.
    float matrices[48] = {}, pixel[32] = {};
    for (int m = 0; m < 3; m++)
      for (int i = 0; i < 4; i++) matrices[16 * m + 5 * i] = 1;
    pixel[16] = kMinAlpha;
    _lpMatrices = constantBuffer(matrices, sizeof(matrices));
    _lpPixelConstants = constantBuffer(pixel, sizeof(pixel));
    _lpTexture = texture(kTexels);
    _lpMask = texture(kMaskTexels);
  }

  ~OffscreenDevice() {
    kRelease(&_lpTexture);
    kRelease(&_lpMask);
    kRelease(&_lpMatrices);
    kRelease(&_lpPixelConstants);
    kRelease(&_lpSampler);
    kRelease(&_lpRaster);
    kRelease(&_lpTargetView);
    kRelease(&_lpStaging);
    kRelease(&_lpTarget);
    kRelease(&_lpContext);
    kRelease(&_lpDevice);
    if (_hD3D11) FreeLibrary(_hD3D11);
  }

  bool ready() const { return _lpTexture && _lpMask && _lpMatrices && _lpPixelConstants && _lpStaging && _lpRaster; }

  bool creates(const Program &program) {
    ID3D11VertexShader *lpVertex = nullptr;
    ID3D11PixelShader *lpPixel = nullptr;
    _lpDevice->CreateVertexShader(program.lpVertex, program.nVertexSize, nullptr, &lpVertex);
    _lpDevice->CreatePixelShader(program.lpPixel, program.nPixelSize, nullptr, &lpPixel);
    bool bBoth = lpVertex && lpPixel;
    kRelease(&lpVertex);
    kRelease(&lpPixel);
    return bBoth;
  }

  // The four pixels after drawing the program over the cleared target, as
  // 32-bit values with red in the low byte; empty when something failed.
  std::vector<uint32_t> draw(const Program &program) {
    ID3D11VertexShader *lpVertex = nullptr;
    ID3D11PixelShader *lpPixel = nullptr;
    ID3D11InputLayout *lpLayout = nullptr;
    ID3D11Buffer *lpVertices = nullptr;
    std::vector<uint32_t> pixels;
    const D3D11_INPUT_ELEMENT_DESC plain[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    const D3D11_INPUT_ELEMENT_DESC masked[] = {
        plain[0], plain[1],
        {"TEXCOORDC", 0, DXGI_FORMAT_R32G32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORDM", 0, DXGI_FORMAT_R32G32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    // Two triangles over the whole target: x, y, z, colour, u, v (and the mask's u, v).
    const float corners[6][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1},
                                 {1, 1, 1, 0}, {1, -1, 1, 1}, {-1, -1, 0, 1}};
    std::vector<float> vertices;
    for (const float *c : corners) {
      float colour;
      memcpy(&colour, &kVertexColour, 4);
      vertices.insert(vertices.end(), {c[0], c[1], 0.5f, colour, c[2], c[3]});
      if (program.bMasked) vertices.insert(vertices.end(), {c[2], c[3]});
    }
    UINT nStride = program.bMasked ? 32 : 24, nOffset = 0;
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = (UINT)(vertices.size() * 4);
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    D3D11_SUBRESOURCE_DATA data = {vertices.data(), 0, 0};
    _lpDevice->CreateBuffer(&desc, &data, &lpVertices);
    _lpDevice->CreateVertexShader(program.lpVertex, program.nVertexSize, nullptr, &lpVertex);
    _lpDevice->CreatePixelShader(program.lpPixel, program.nPixelSize, nullptr, &lpPixel);
    _lpDevice->CreateInputLayout(program.bMasked ? masked : plain, program.bMasked ? 4 : 3, program.lpVertex,
                                 program.nVertexSize, &lpLayout);
    if (lpVertex && lpPixel && lpLayout && lpVertices) {
      const float clear[4] = {kClear / 255.0f, kClear / 255.0f, kClear / 255.0f, kClear / 255.0f};
      _lpContext->ClearRenderTargetView(_lpTargetView, clear);
      _lpContext->OMSetRenderTargets(1, &_lpTargetView, nullptr);
      D3D11_VIEWPORT viewport = {0, 0, (float)kWidth, 1, 0, 1};
      _lpContext->RSSetViewports(1, &viewport);
      _lpContext->RSSetState(_lpRaster);
      _lpContext->IASetInputLayout(lpLayout);
      _lpContext->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
      _lpContext->IASetVertexBuffers(0, 1, &lpVertices, &nStride, &nOffset);
      _lpContext->VSSetShader(lpVertex, nullptr, 0);
      _lpContext->VSSetConstantBuffers(0, 1, &_lpMatrices);
      _lpContext->PSSetShader(lpPixel, nullptr, 0);
      _lpContext->PSSetConstantBuffers(0, 1, &_lpPixelConstants);
      ID3D11ShaderResourceView *views[2] = {_lpTexture, _lpMask};
      _lpContext->PSSetShaderResources(0, 2, views);
      _lpContext->PSSetSamplers(0, 1, &_lpSampler);
      _lpContext->Draw(6, 0);
      _lpContext->CopyResource(_lpStaging, _lpTarget);
      D3D11_MAPPED_SUBRESOURCE mapped;
      if (SUCCEEDED(_lpContext->Map(_lpStaging, 0, D3D11_MAP_READ, 0, &mapped))) {
        const uint8_t *lpRow = (const uint8_t *)mapped.pData;
        for (int x = 0; x < kWidth; x++) {
          const uint8_t *p = lpRow + 4 * x;  // blue, green, red, alpha
          pixels.push_back(p[2] | p[1] << 8 | p[0] << 16 | (uint32_t)p[3] << 24);
        }
        _lpContext->Unmap(_lpStaging, 0);
      }
    }
    kRelease(&lpVertex);
    kRelease(&lpPixel);
    kRelease(&lpLayout);
    kRelease(&lpVertices);
    return pixels;
  }

private:
  ID3D11Buffer *constantBuffer(const void *lpData, UINT nSize) {
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = nSize;
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    D3D11_SUBRESOURCE_DATA data = {lpData, 0, 0};
    ID3D11Buffer *lpBuffer = nullptr;
    _lpDevice->CreateBuffer(&desc, &data, &lpBuffer);
    return lpBuffer;
  }

  ID3D11ShaderResourceView *texture(const uint32_t *lpTexels) {
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = kWidth;
    desc.Height = 1;
    desc.MipLevels = desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    D3D11_SUBRESOURCE_DATA data = {lpTexels, kWidth * 4, 0};
    ID3D11Texture2D *lpTexture = nullptr;
    ID3D11ShaderResourceView *lpView = nullptr;
    _lpDevice->CreateTexture2D(&desc, &data, &lpTexture);
    if (lpTexture) _lpDevice->CreateShaderResourceView(lpTexture, nullptr, &lpView);
    kRelease(&lpTexture);
    return lpView;
  }

  HMODULE _hD3D11 = nullptr;
  ID3D11Device *_lpDevice = nullptr;
  ID3D11DeviceContext *_lpContext = nullptr;
  ID3D11Texture2D *_lpTarget = nullptr, *_lpStaging = nullptr;
  ID3D11RenderTargetView *_lpTargetView = nullptr;
  ID3D11RasterizerState *_lpRaster = nullptr;
  ID3D11SamplerState *_lpSampler = nullptr;
  ID3D11Buffer *_lpMatrices = nullptr, *_lpPixelConstants = nullptr;
  ID3D11ShaderResourceView *_lpTexture = nullptr, *_lpMask = nullptr;
};

std::string describe(uint32_t n) {
  char text[32];
  snprintf(text, sizeof(text), "(%u, %u, %u, %u)", n & 0xff, (n >> 8) & 0xff, (n >> 16) & 0xff, n >> 24);
  return text;
}

// The program's pixels against its formula, where the pixel part reads
// minAlpha as fMinAlphaSeen.
void expectProgram(OffscreenDevice &device, const Program &program, float fMinAlphaSeen) {
  SCOPED_TRACE(program.lpszName);
  std::vector<uint32_t> pixels = device.draw(program);
  ASSERT_EQ((size_t)kWidth, pixels.size());
  for (int x = 0; x < kWidth; x++) {
    Colour out;
    uint32_t expected = kClear * 0x01010101u;
    if (program.expect(fromBytes(kTexels[x]), fromBytes(kMaskTexels[x]), fromBytes(kVertexColour), fMinAlphaSeen,
                       &out))
      expected = toByte(out.r) | toByte(out.g) << 8 | toByte(out.b) << 16 | (uint32_t)toByte(out.a) << 24;
    for (int shift = 0; shift < 32; shift += 8) {
      int nGot = (pixels[x] >> shift) & 0xff, nWanted = (expected >> shift) & 0xff;
      EXPECT_NEAR(nWanted, nGot, 2) << "pixel " << x << ": " << describe(pixels[x]) << " for " << describe(expected);
    }
  }
}

TEST(D3D11Programs, EveryContainerCreatesAtBothLevels) {
  for (D3D_FEATURE_LEVEL nLevel : {D3D_FEATURE_LEVEL_9_1, D3D_FEATURE_LEVEL_10_0}) {
    OffscreenDevice device(nLevel);
    ASSERT_TRUE(device.ready()) << std::hex << nLevel;
    for (const Program &program : kPrograms) EXPECT_TRUE(device.creates(program)) << program.lpszName;
  }
}

TEST(D3D11Programs, ShaderModel4PartsMatchTheirFormulas) {
  OffscreenDevice device(D3D_FEATURE_LEVEL_10_0);
  ASSERT_TRUE(device.ready());
  for (const Program &program : kPrograms) expectProgram(device, program, kMinAlpha);
}

// A 9_x device runs a container's level-9 part, a 10_0 device its shader
// model 4.0 part: the two parts of this one colour green and red.
TEST(D3D11Programs, Level9DeviceRunsTheLevel9Part) {
  const Program which = {"which", level9Which, sizeof(level9Which), d3d11PixelColour, sizeof(d3d11PixelColour),
                         false, nullptr};
  OffscreenDevice level10(D3D_FEATURE_LEVEL_10_0), level9(D3D_FEATURE_LEVEL_9_1);
  ASSERT_TRUE(level10.ready() && level9.ready());
  EXPECT_EQ(std::vector<uint32_t>(kWidth, 0xff0000ff), level10.draw(which));
  EXPECT_EQ(std::vector<uint32_t>(kWidth, 0xff00ff00), level9.draw(which));
}

// The probe's colour is the first register of its buffer b0: the identity
// world matrix's first column, (1, 0, 0, 0). On Windows the runtime copies
// the registers a level-9 part's map names from the bound buffers. Wine takes
// the level-9 part's program but steps over its map unread (its log says
// "Skipping 8 unknown DWORDs" for the probe's), and the program's constants
// read 0: the game's 9_1 device draws nothing but the clear colour there,
// which is why the tests draw at 10_0.
TEST(D3D11Programs, Level9PartGetsNoConstantBufferOnWine) {
  const Program probe = {"probe", level9Probe, sizeof(level9Probe), d3d11PixelColour, sizeof(d3d11PixelColour),
                         false, nullptr};
  const Program control = {"control", level9Control, sizeof(level9Control), d3d11PixelColour,
                           sizeof(d3d11PixelColour), false, nullptr};
  OffscreenDevice level10(D3D_FEATURE_LEVEL_10_0), level9(D3D_FEATURE_LEVEL_9_1);
  ASSERT_TRUE(level10.ready() && level9.ready());
  EXPECT_EQ(std::vector<uint32_t>(kWidth, 0x000000ff), level10.draw(probe));
  EXPECT_EQ(std::vector<uint32_t>(kWidth, kVertexColour), level9.draw(control));
  bool bWine = runningUnderWine();
  EXPECT_EQ(std::vector<uint32_t>(kWidth, bWine ? 0 : 0x000000ff), level9.draw(probe));
  if (!bWine) return;
  // No map could help there: one whose entries lie far outside the part is
  // taken just the same and draws the same.
  std::vector<unsigned char> bytes(level9Probe, level9Probe + sizeof(level9Probe));
  size_t nPart = 0;
  for (uint32_t i = 0, nChunks = wordAt(bytes, 28); i < nChunks && !nPart; i++) {
    size_t nAt = wordAt(bytes, 32 + 4 * i);
    if (!memcmp(bytes.data() + nAt, "Aon9", 4)) nPart = nAt + 8;
  }
  ASSERT_NE(nPart, 0u);
  const uint16_t wideMap[2] = {0x7fff, 0xfff0};  // entries and where they start, after the four header words
  memcpy(bytes.data() + nPart + 16, wideMap, sizeof(wideMap));
  kShaderContainerChecksum(bytes.data(), bytes.size(), bytes.data() + 4);
  const Program wide = {"wide map", bytes.data(), bytes.size(), d3d11PixelColour, sizeof(d3d11PixelColour), false,
                        nullptr};
  EXPECT_TRUE(level9.creates(wide));
  EXPECT_EQ(std::vector<uint32_t>(kWidth, 0), level9.draw(wide));
}

// Behind the control's vertex part, which reads no constants; minAlpha reads 0
// there. The masked program has a vertex layout of its own and stays out.
TEST(D3D11Programs, Level9PixelPartsMatchTheirFormulas) {
  OffscreenDevice device(D3D_FEATURE_LEVEL_9_1);
  ASSERT_TRUE(device.ready());
  for (Program program : kPrograms) {
    if (program.bMasked) continue;
    program.lpVertex = level9Control;
    program.nVertexSize = sizeof(level9Control);
    expectProgram(device, program, 0);
  }
}

}  // namespace
