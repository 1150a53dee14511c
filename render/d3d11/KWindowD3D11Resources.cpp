// The rendering resources of the Direct3D 11 window: the back-buffer view,
// the depth and stencil buffer and its fifteen states, the rasterizer states,
// the two constant buffers and the seven built-in programs; the constants'
// uploads and the targets and viewports every frame binds.
#include <string.h>

#include "core/KQEL.h"
#include "render/d3d11/KBatchVerticesD3D11.h"
#include "render/d3d11/KD3D11Objects.h"
#include "render/d3d11/KShaderProgramD3D11.h"
#include "render/d3d11/KWindowD3D11.h"
#include "shaders/KBuiltinShaders.h"

namespace {

// The vertex of the masked program: POSITION, COLOR, then the colour and the mask coordinates.
const D3D11_INPUT_ELEMENT_DESC kMaskedLayout[4] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORDC", 0, DXGI_FORMAT_R32G32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORDM", 0, DXGI_FORMAT_R32G32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0}};

// One row of the table below. The pointers are borrowed from static arrays and are not freed; the
// two sizes count bytes, while nLayoutCount counts layout elements.
struct BuiltinProgram {
  const unsigned char *lpVertex;
  long nVertexSize;
  const unsigned char *lpPixel;
  long nPixelSize;
  const D3D11_INPUT_ELEMENT_DESC *lpLayout;
  long nLayoutCount;
};

// Fills two initialisers at once, the pointer and the size. It needs the array itself: with a
// pointer, sizeof would give the size of the pointer.
#define K_BYTES(array) array, (long)sizeof(array)
// The row number is the program's index, since createPrograms() puts row i into _lpPrograms[i]; a
// new row has to stand at its own index. With fewer rows than K_PROGRAM_COUNT this still compiles,
// and the remaining rows hold null pointers and zero sizes.
const BuiltinProgram kPrograms[KWindowD3D11::K_PROGRAM_COUNT] = {
    {K_BYTES(d3d11VertexTextured), K_BYTES(d3d11PixelStencil), K_D3D11_TEXTURED_LAYOUT, 3},
    {K_BYTES(d3d11VertexTextured), K_BYTES(d3d11PixelStencilInverted), K_D3D11_TEXTURED_LAYOUT, 3},
    {K_BYTES(d3d11VertexColoured), K_BYTES(d3d11PixelColour), K_D3D11_TEXTURED_LAYOUT, 3},
    {K_BYTES(d3d11VertexCopy), K_BYTES(d3d11PixelCopy), K_D3D11_TEXTURED_LAYOUT, 3},
    {K_BYTES(d3d11VertexTextured), K_BYTES(d3d11PixelTinted), K_D3D11_TEXTURED_LAYOUT, 3},
    {K_BYTES(d3d11VertexTextured), K_BYTES(d3d11PixelAlphaTest), K_D3D11_TEXTURED_LAYOUT, 3},
    {K_BYTES(d3d11VertexMasked), K_BYTES(d3d11PixelMasked), kMaskedLayout, 4},
};
#undef K_BYTES

// The pixel constants as the shaders declare them: fGameParam, minAlpha and its padding.
const UINT kPixelGlobalsSize = 128;
// Three matrices of 16 floats at 4 bytes each: 3 * 64 = 192. Direct3D 11 wants constant buffer
// sizes in multiples of 16.
const UINT kVertexGlobalsSize = 192;

// Writes 16 floats with rows and columns exchanged: lpOut[1] takes m[4] and lpOut[4] takes m[1].
void writeTransposed(float *lpOut, const KMatrix &matrix) {
  for (int nRow = 0; nRow < 4; nRow++)
    for (int nColumn = 0; nColumn < 4; nColumn++) lpOut[nRow * 4 + nColumn] = matrix.m[nColumn * 4 + nRow];
}

}  // namespace

// Fills the table of depth rows by stencil columns, so that drawing only has to pick a state. A
// failure stops at once; the states already made stay in the table, where
// releaseRenderingResources() finds them.
bool KWindowD3D11::createDepthStencilStates() {
  // Columns: off, write, inverted write, test, inverted test.
  struct Column {
    BOOL bStencil;
    D3D11_STENCIL_OP nPass;
    D3D11_COMPARISON_FUNC nFunc;
    // Only numbers the log line of a failure; both write columns share 1.
    int nMessage;
  };
  // The saturating operations stop at 255 and 0, so overlapping masks don't wrap round. The tests
  // compare the reference with the stored value: for a reference of 0, LESS passes where the
  // buffer holds 1 or more, and EQUAL passes where it still holds 0.
  const Column kColumns[5] = {{FALSE, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS, 0},
                              {TRUE, D3D11_STENCIL_OP_INCR_SAT, D3D11_COMPARISON_ALWAYS, 1},
                              {TRUE, D3D11_STENCIL_OP_DECR_SAT, D3D11_COMPARISON_ALWAYS, 1},
                              {TRUE, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_LESS, 2},
                              {TRUE, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_EQUAL, 3}};
  for (int nRow = 0; nRow < 3; nRow++) {
    for (int nColumn = 0; nColumn < 5; nColumn++) {
      const Column &c = kColumns[nColumn];
      D3D11_DEPTH_STENCIL_DESC desc;
      memset(&desc, 0, sizeof(desc));
      // Row 0 has no depth test, row 1 tests and writes, row 2 tests but leaves the stored depth
      // alone.
      desc.DepthEnable = nRow != 0;
      desc.DepthWriteMask = nRow == 1 ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
      // Strictly less: a pixel at exactly the stored depth is rejected.
      desc.DepthFunc = D3D11_COMPARISON_LESS;
      desc.StencilEnable = c.bStencil;
      desc.StencilReadMask = 0xff;
      desc.StencilWriteMask = 0xff;
      // A failed stencil or depth test keeps the stored value, so the mask changes only where a
      // pixel passes both. Both faces get the same operations, because the rasterizer states cull
      // nothing and either winding may arrive.
      D3D11_DEPTH_STENCILOP_DESC face = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, c.nPass, c.nFunc};
      desc.FrontFace = face;
      desc.BackFace = face;
      HRESULT hr = _lpD3DDevice->CreateDepthStencilState(&desc, &_lpDepthStencilStates[nRow][nColumn]);
      if (FAILED(hr)) {
        KQEL::logMessage("D3D11: CreateDepthStencilState #%d returned 0x%X, ERROR", c.nMessage, (unsigned)hr);
        return false;
      }
    }
  }
  return true;
}

// Both buffers have to be dynamic, since the uploads map them for writing with discard. They are
// made without initial data, so their contents are undefined until the first upload.
bool KWindowD3D11::createConstantBuffers() {
  D3D11_BUFFER_DESC desc = kDynamicBufferDesc(kVertexGlobalsSize, D3D11_BIND_CONSTANT_BUFFER);
  HRESULT hr = _lpD3DDevice->CreateBuffer(&desc, nullptr, &_lpVertexGlobals);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D11: CreateBuffer(vertex buffer globals) returned 0x%X, ERROR", (unsigned)hr);
    return false;
  }
  // As large as the shaders declare it, so a device that checks the size binds it.
  desc.ByteWidth = kPixelGlobalsSize;
  hr = _lpD3DDevice->CreateBuffer(&desc, nullptr, &_lpPixelGlobals);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D11: CreateBuffer(pixel buffer globals) returned 0x%X, ERROR", (unsigned)hr);
    return false;
  }
  return true;
}

// Overwrites the pointers in _lpPrograms, so an earlier set must have gone through
// releasePrograms() or it leaks. Nothing is reported to the caller.
void KWindowD3D11::createPrograms() {
  // Static members, shared by the whole class, so they are set before the loop makes the first
  // program.
  KShaderProgramD3D11::_lpDevice = _lpD3DDevice;
  KShaderProgramD3D11::_lpContext = _lpD3DContext;
  // A program the device refuses stays empty: the others still draw.
  for (int i = 0; i < K_PROGRAM_COUNT; i++) {
    const BuiltinProgram &p = kPrograms[i];
    _lpPrograms[i] = new KShaderProgramD3D11;
    _lpPrograms[i]->create(p.lpVertex, p.nVertexSize, p.lpPixel, p.nPixelSize, p.lpLayout, p.nLayoutCount);
  }
}

// May be called repeatedly or before any program exists: each pointer is nulled after its delete,
// and deleting null does nothing.
void KWindowD3D11::releasePrograms() {
  for (KShaderProgramD3D11 *&lpProgram : _lpPrograms) {
    delete lpProgram;
    lpProgram = nullptr;
  }
  // It could still point at one of the programs just deleted.
  _lpBoundProgram = nullptr;
}

// Needs the device, context, swap chain and back-buffer size to be set, and the earlier resources
// released, as toggleFullScreen() does. On failure it returns at once and leaves what was already
// made to releaseRenderingResources().
bool KWindowD3D11::createRenderingResources() {
  ID3D11Texture2D *lpBackBuffer = nullptr;
  HRESULT hr = _lpSwapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), (void **)&lpBackBuffer);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D11: GetBuffer(backbuffer) returned 0x%X, ERROR", (unsigned)hr);
    return false;
  }
  hr = _lpD3DDevice->CreateRenderTargetView(lpBackBuffer, nullptr, &_lpBackBufferView);
  // The view keeps its own reference to the texture, so the local one is dropped before the result
  // is tested, which covers the failure path too. A reference left over here would make a later
  // ResizeBuffers fail.
  lpBackBuffer->Release();
  if (FAILED(hr)) {
    KQEL::logMessage("D3D11: CreateRenderTargetView(backbuffer) returned 0x%X, ERROR", (unsigned)hr);
    return false;
  }

  // Either flag brings the combined format, 24 bits of depth and 8 of stencil. With neither, the
  // depth view stays null and the back buffer is bound without one.
  if (_bDepthBuffer || _bStencilBuffer) {
    // The size has to equal the back buffer's, because views bound together must match.
    D3D11_TEXTURE2D_DESC desc = kTextureDesc(_nBackBufferWidth, _nBackBufferHeight, DXGI_FORMAT_D24_UNORM_S8_UINT,
                                             D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL, 0);
    hr = _lpD3DDevice->CreateTexture2D(&desc, nullptr, &_lpDepthStencilTexture);
    if (FAILED(hr)) {
      KQEL::logMessage("D3D11: CreateTexture2D(depth/stencil) returned 0x%X, ERROR", (unsigned)hr);
      return false;
    }
    D3D11_DEPTH_STENCIL_VIEW_DESC view;
    memset(&view, 0, sizeof(view));
    view.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    view.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    hr = _lpD3DDevice->CreateDepthStencilView(_lpDepthStencilTexture, &view, &_lpDepthStencilView);
    if (FAILED(hr)) {
      KQEL::logMessage("D3D11: CreateDepthStencilView returned 0x%X, ERROR", (unsigned)hr);
      return false;
    }
  }

  if (!createDepthStencilStates()) return false;
  setDepthStencilState(0, 0, 1);
  _lpD3DContext->OMSetRenderTargets(1, &_lpBackBufferView, _lpDepthStencilView);

  // The two states differ only in the scissor test: index 0 ignores the scissor rectangle, index 1
  // applies it.
  for (int i = 0; i < 2; i++) {
    D3D11_RASTERIZER_DESC desc;
    memset(&desc, 0, sizeof(desc));
    desc.FillMode = D3D11_FILL_SOLID;
    desc.CullMode = D3D11_CULL_NONE;
    desc.DepthClipEnable = TRUE;
    desc.ScissorEnable = i == 1;
    hr = _lpD3DDevice->CreateRasterizerState(&desc, &_lpRasterizerStates[i]);
    if (FAILED(hr)) {
      KQEL::logMessage("D3D11: CreateRasterizerState #0 returned 0x%X, ERROR", (unsigned)hr);
      return false;
    }
  }
  _lpD3DContext->RSSetState(_lpRasterizerStates[0]);

  if (!createConstantBuffers()) return false;
  createPrograms();
  // Besides filling the buffers, the uploads bind them to slot 0, so they come after
  // createConstantBuffers().
  uploadVertexGlobals();
  uploadPixelGlobals();
  KQEL::logMessage("D3D11: rendering resources created successfully");
  return true;
}

// Also cleans up after a creation that stopped halfway, and after a missing context, which only
// skips the unbinding.
void KWindowD3D11::releaseRenderingResources() {
  if (_lpD3DContext) {
    // The context holds references to the bound views. Unbinding them first lets the back buffer
    // really go, which ResizeBuffers requires.
    ID3D11RenderTargetView *lpNone = nullptr;
    _lpD3DContext->OMSetRenderTargets(1, &lpNone, nullptr);
  }
  releasePrograms();
  kRelease(&_lpPixelGlobals);
  kRelease(&_lpVertexGlobals);
  kRelease(&_lpRasterizerStates[1]);
  kRelease(&_lpRasterizerStates[0]);
  for (auto &row : _lpDepthStencilStates)
    for (ID3D11DepthStencilState *&lpState : row) kRelease(&lpState);
  kRelease(&_lpDepthStencilView);
  kRelease(&_lpDepthStencilTexture);
  // Read before the release, so that the log line appears only if there was a view.
  bool bHadViews = _lpBackBufferView != nullptr;
  kRelease(&_lpBackBufferView);
  if (bHadViews) KQEL::logMessage("D3D11: rendering resources released");
}

// Sends all three matrices whenever one has changed, because mapping with discard gives memory
// with undefined contents. World takes floats 0 to 15, view 16 to 31 and projection 32 to 47,
// which fills the 192 bytes. Returns false, leaving the old constants in use, when the buffer or
// context is missing or the map fails.
bool KWindowD3D11::uploadVertexGlobals() {
  if (!_lpVertexGlobals || !_lpD3DContext) return false;
  D3D11_MAPPED_SUBRESOURCE mapped;
  if (FAILED(_lpD3DContext->Map(_lpVertexGlobals, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return false;
  float *lpOut = (float *)mapped.pData;
  writeTransposed(lpOut, _worldMatrix);
  writeTransposed(lpOut + 16, _viewMatrix);
  writeTransposed(lpOut + 32, _projectionMatrix);
  _lpD3DContext->Unmap(_lpVertexGlobals, 0);
  _lpD3DContext->VSSetConstantBuffers(0, 1, &_lpVertexGlobals);
  return true;
}

bool KWindowD3D11::uploadPixelGlobals() {
  if (!_lpPixelGlobals || !_lpD3DContext) return false;
  D3D11_MAPPED_SUBRESOURCE mapped;
  if (FAILED(_lpD3DContext->Map(_lpPixelGlobals, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return false;
  float *lpOut = (float *)mapped.pData;
  // Discarded memory is undefined, so the whole 128 bytes, 32 floats, are cleared and the padding
  // reads as zero.
  memset(lpOut, 0, kPixelGlobalsSize);
  memcpy(lpOut, _fGameParam, sizeof(_fGameParam));
  // Float 16 is byte 64, just after the space for the game's parameters; _fGameParam must
  // therefore hold no more than 16 floats.
  lpOut[16] = _fMinAlpha;
  _lpD3DContext->Unmap(_lpPixelGlobals, 0);
  _lpD3DContext->PSSetConstantBuffers(0, 1, &_lpPixelGlobals);
  return true;
}

void KWindowD3D11::bindTargets() {
  _lpD3DContext->OMSetRenderTargets(1, &_lpBackBufferView, _lpDepthStencilView);
}

void KWindowD3D11::setViewport(int32_t x, int32_t y, int32_t nWidth, int32_t nHeight) {
  if (!_lpD3DContext) return;
  D3D11_VIEWPORT viewport = {(float)x, (float)y, (float)nWidth, (float)nHeight, 0.0f, 1.0f};
  _lpD3DContext->RSSetViewports(1, &viewport);
}

void KWindowD3D11::setPictureViewport() {
  setViewport(_layout.nOffsetX, _layout.nOffsetY, _layout.nActualWidth, _layout.nActualHeight);
}

// Sends drawing to a texture until endTargetOutput(). The drawn size and the texture's size are
// kept apart, as they may differ. No reference is added to the stored views here, so the caller
// keeps them alive until the end.
void KWindowD3D11::beginTargetOutput(ID3D11RenderTargetView *lpView, ID3D11DepthStencilView *lpDepthView,
                                     int32_t nWidth, int32_t nHeight, int32_t nTextureWidth,
                                     int32_t nTextureHeight) {
  if (!_lpD3DContext) return;
  _lpD3DContext->OMSetRenderTargets(1, &lpView, lpDepthView);
  setViewport(0, 0, nWidth, nHeight);
  _nRenderWidth = nWidth;
  _nRenderHeight = nHeight;
  _nOutputTextureWidth = nTextureWidth;
  _nOutputTextureHeight = nTextureHeight;
  _lpTargetRenderView = lpView;
  _lpTargetDepthView = lpDepthView;
  _bRenderingToTarget = true;
}

void KWindowD3D11::endTargetOutput() {
  if (!_lpD3DContext) return;
  bindTargets();
  setPictureViewport();
  // Sizes return to the game's own, while the viewport above takes the layout's actual size; the
  // two differ when the picture is scaled.
  _nRenderWidth = _nOutputTextureWidth = _layout.nGameWidth;
  _nRenderHeight = _nOutputTextureHeight = _layout.nGameHeight;
  _lpTargetRenderView = nullptr;
  _lpTargetDepthView = nullptr;
  _bRenderingToTarget = false;
}

void KWindowD3D11::showFirstFrames() {
  // Two cleared frames, so no stale picture shows; the targets are bound
  // again after each present.
  for (int i = 0; i < 2; i++) {
    _lpD3DContext->ClearRenderTargetView(_lpBackBufferView, _fClearColor);
    if (_lpDepthStencilView) _lpD3DContext->ClearDepthStencilView(_lpDepthStencilView, D3D11_CLEAR_DEPTH, 1.0f, 0);
    // Interval 0 presents without waiting for the vertical blank.
    _lpSwapChain->Present(0, 0);
    bindTargets();
  }
}

// Switches to drawing in the output's own pixels until endOutputPixels(). There is one set of
// saved matrices, so pairs must not nest: a second begin would overwrite the game's matrices.
// Rendering to a target must not start or stop in between either, since the end tests the flag
// again to decide on the viewport.
void KWindowD3D11::beginOutputPixels() {
  _savedMatrices[0] = _projectionMatrix;
  _savedMatrices[1] = _viewMatrix;
  _savedMatrices[2] = _worldMatrix;
  int32_t nWidth = _bRenderingToTarget ? _nRenderWidth : _nBackBufferWidth;
  int32_t nHeight = _bRenderingToTarget ? _nRenderHeight : _nBackBufferHeight;
  // For a target, beginTargetOutput() has already set a viewport over the drawn size.
  if (!_bRenderingToTarget) setViewport(0, 0, nWidth, nHeight);
  kOutputPixelView(nWidth, nHeight, &_projectionMatrix, &_viewMatrix);
  _worldMatrix.setIdentity();
  uploadVertexGlobals();
}

// Restores in the order the matrices were saved: projection, view, world. The upload comes last,
// or the shaders would go on using the pixel matrices.
void KWindowD3D11::endOutputPixels() {
  _projectionMatrix = _savedMatrices[0];
  _viewMatrix = _savedMatrices[1];
  _worldMatrix = _savedMatrices[2];
  if (!_bRenderingToTarget) setPictureViewport();
  uploadVertexGlobals();
}
