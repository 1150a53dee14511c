// The Direct3D 11 graphics' class objects: the dynamic vertex buffers, the
// samplers and blend states made on the window's device, the draw-state
// cache, and the untextured quads the window's frame and the graphics fill.
#include <float.h>
#include <string.h>

#include "core/KQEL.h"
#include "render/KColor.h"
#include "render/d3d11/KD3D11Objects.h"
#include "render/d3d11/KGraphicD3D11.h"
#include "render/d3d11/KWindowD3D11.h"

// The window, device and context are borrowed: setup() copies the pointers without taking a
// reference, and releaseAll() only sets them to null.
KWindowD3D11 *KGraphicD3D11::_lpWindow = nullptr;
ID3D11Device *KGraphicD3D11::_lpD3DDevice = nullptr;
ID3D11DeviceContext *KGraphicD3D11::_lpD3DContext = nullptr;
ID3D11Buffer *KGraphicD3D11::_lpDynLVertexBuffer = nullptr;
ID3D11Buffer *KGraphicD3D11::_lpMultiVertexBuffer = nullptr;
// Indexed by filter, then address mode, in the order of the tables in createSamplers(): [1][2] is
// linear filtering with mirroring.
ID3D11SamplerState *KGraphicD3D11::_lpSamplerStates[2][3] = {};
ID3D11BlendState *KGraphicD3D11::_lpBlendStates[3] = {};
ID3D11BlendState *KGraphicD3D11::_lpCustomBlendState = nullptr;
ID3D11ShaderResourceView *KGraphicD3D11::_lpWhiteView = nullptr;
ID3D11ShaderResourceView *KGraphicD3D11::_lpBoundView = nullptr;
float KGraphicD3D11::_fBoundTextureWidth = 1;
float KGraphicD3D11::_fBoundTextureHeight = 1;
// In the cached values -1 means unknown. No real state has that number, so the first
// setBlendState() after a reset differs from it and reaches the context.
int32_t KGraphicD3D11::_nCachedFilter = -1;
int32_t KGraphicD3D11::_nCachedAddress = -1;
int32_t KGraphicD3D11::_nCachedBlendState = -1;
int32_t KGraphicD3D11::_nCachedSrcBlend = -1;
int32_t KGraphicD3D11::_nCachedDstBlend = -1;
int32_t KGraphicD3D11::_nCachedSrcBlendAlpha = -1;
int32_t KGraphicD3D11::_nCachedDstBlendAlpha = -1;
bool KGraphicD3D11::_bWorldChanged = false;
bool KGraphicD3D11::_bCorrectTransformed = false;
float KGraphicD3D11::_fTransformedScaleX = 1;
float KGraphicD3D11::_fTransformedScaleY = 1;
float KGraphicD3D11::_fTransformedOffsetX = 0;
float KGraphicD3D11::_fTransformedOffsetY = 0;
KMatrix KGraphicD3D11::_identityMatrix;
// submitVertices() copies its vertices from here. The four entries match the size setup() gives
// the dynamic vertex buffer.
VaxelD3D11DynLVertex KGraphicD3D11::_stagedVertices[4] = {};

namespace {

// The loops take references so that kRelease gets the address of the static slot itself and not of
// a local copy. The borrowed device and context are left alone.
void releaseClassObjects() {
  for (ID3D11BlendState *&lpState : KGraphicD3D11::_lpBlendStates) kRelease(&lpState);
  kRelease(&KGraphicD3D11::_lpCustomBlendState);
  for (auto &row : KGraphicD3D11::_lpSamplerStates)
    for (ID3D11SamplerState *&lpState : row) kRelease(&lpState);
  kRelease(&KGraphicD3D11::_lpDynLVertexBuffer);
  kRelease(&KGraphicD3D11::_lpMultiVertexBuffer);
  kRelease(&KGraphicD3D11::_lpWhiteView);
}

// A failure is only logged and setup() carries on; submitVertices() draws nothing while its buffer
// is null.
void createVertexBuffer(UINT nBytes, ID3D11Buffer **lpBuffer, const char *lpszVertex) {
  D3D11_BUFFER_DESC desc = kDynamicBufferDesc(nBytes, D3D11_BIND_VERTEX_BUFFER);
  HRESULT hr = KGraphicD3D11::_lpD3DDevice->CreateBuffer(&desc, nullptr, lpBuffer);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D11: CreateBuffer failed with 0x%X in KGraphicD3D11::setup() for %s, ERROR", (unsigned)hr,
                     lpszVertex);
  }
}

void createSamplers(float fMipMapBias) {
  const D3D11_FILTER kFilters[2] = {D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_FILTER_MIN_MAG_MIP_LINEAR};
  const D3D11_TEXTURE_ADDRESS_MODE kAddresses[3] = {D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_WRAP,
                                                     D3D11_TEXTURE_ADDRESS_MIRROR};
  for (int nFilter = 0; nFilter < 2; nFilter++) {
    for (int nAddress = 0; nAddress < 3; nAddress++) {
      D3D11_SAMPLER_DESC desc;
      memset(&desc, 0, sizeof(desc));
      desc.Filter = kFilters[nFilter];
      desc.AddressU = desc.AddressV = desc.AddressW = kAddresses[nAddress];
      desc.MipLODBias = fMipMapBias;
      desc.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
      // Left at 0 by the memset, this would hold sampling at the largest mip level. MinLOD stays
      // 0, so the whole mip chain is open.
      desc.MaxLOD = FLT_MAX;
      HRESULT hr =
          KGraphicD3D11::_lpD3DDevice->CreateSamplerState(&desc, &KGraphicD3D11::_lpSamplerStates[nFilter][nAddress]);
      if (FAILED(hr)) {
        KQEL::logMessage(
            "D3D11: CreateSamplerState failed with 0x%X in KGraphicD3D11::setup() for block #%ld/%ld, ERROR",
            (unsigned)hr, (long)nAddress, (long)nFilter);
      }
    }
  }
}

void createBlendStates() {
  // Blending off (with the factors of #1), alpha blending, additive.
  const D3D11_BLEND kDestinations[3] = {D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_ONE};
  for (int i = 0; i < 3; i++) {
    D3D11_BLEND_DESC desc;
    memset(&desc, 0, sizeof(desc));
    // IndependentBlendEnable stays FALSE from the memset, so Direct3D applies entry 0 to every
    // target; the others are filled alike.
    for (D3D11_RENDER_TARGET_BLEND_DESC &target : desc.RenderTarget) {
      target.BlendEnable = i != 0;
      target.SrcBlend = target.SrcBlendAlpha = D3D11_BLEND_SRC_ALPHA;
      // With source alpha 0.5, source colour 1 and destination 0.4, state 1 gives 0.5 + 0.4 * 0.5
      // = 0.7 and state 2 gives 0.5 + 0.4 = 0.9. The alpha channel uses the same factors, so in
      // state 1 alpha 0.5 over 1 becomes 0.25 + 0.5 = 0.75.
      target.DestBlend = target.DestBlendAlpha = kDestinations[i];
      target.BlendOp = target.BlendOpAlpha = D3D11_BLEND_OP_ADD;
      // The memset left the mask at 0, which would keep every channel from being written.
      target.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    }
    HRESULT hr = KGraphicD3D11::_lpD3DDevice->CreateBlendState(&desc, &KGraphicD3D11::_lpBlendStates[i]);
    if (FAILED(hr)) {
      KQEL::logMessage("D3D11: CreateBlendState failed with 0x%X in KGraphicD3D11::setup() for block #%d, ERROR",
                       (unsigned)hr, i);
    }
  }
}

void createWhiteView() {
  const uint32_t nWhite = 0xffffffff;
  D3D11_TEXTURE2D_DESC desc =
      kTextureDesc(1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0);
  // An immutable texture must get its contents at creation. One texel of four bytes makes the row
  // pitch 4.
  D3D11_SUBRESOURCE_DATA data = {&nWhite, 4, 4};
  ID3D11Texture2D *lpTexture = nullptr;
  HRESULT hr = KGraphicD3D11::_lpD3DDevice->CreateTexture2D(&desc, &data, &lpTexture);
  if (SUCCEEDED(hr)) {
    hr = KGraphicD3D11::_lpD3DDevice->CreateShaderResourceView(lpTexture, nullptr, &KGraphicD3D11::_lpWhiteView);
  }
  // The view keeps its own reference to the texture, so the local one can go.
  kRelease(&lpTexture);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D11: CreateTexture2D failed with 0x%X in KGraphicD3D11::setup() for the white texel, ERROR",
                     (unsigned)hr);
  }
}

}  // namespace

// May be called again for a new device. The old objects are released first because the create
// functions write straight over the static pointers.
void KGraphicD3D11::setup(KWindowD3D11 *lpWindow) {
  releaseClassObjects();
  _lpWindow = lpWindow;
  _lpD3DDevice = lpWindow->_lpD3DDevice;
  _lpD3DContext = lpWindow->_lpD3DContext;
  const KPictureLayout &layout = lpWindow->_layout;
  _bCorrectTransformed = layout.bCorrected;
  // A game width of 800 shown 1600 pixels wide gives a scale of 2. A zero game size falls back to
  // 1 instead of dividing by zero.
  _fTransformedScaleX = layout.nGameWidth ? (float)layout.nActualWidth / (float)layout.nGameWidth : 1;
  _fTransformedScaleY = layout.nGameHeight ? (float)layout.nActualHeight / (float)layout.nGameHeight : 1;
  _fTransformedOffsetX = (float)layout.nOffsetX;
  _fTransformedOffsetY = (float)layout.nOffsetY;
  // Without a device the layout values above are still taken over, but the class objects stay
  // released.
  if (!_lpD3DDevice) return;
  createVertexBuffer(4 * sizeof(VaxelD3D11DynLVertex), &_lpDynLVertexBuffer, "VaxelD3D11DynLVertex");
  createVertexBuffer(4 * sizeof(VaxelD3D11MultiVertex), &_lpMultiVertexBuffer, "VaxelD3D11MultiVertex");
  createSamplers(lpWindow->_fMipMapBias);
  createBlendStates();
  createWhiteView();
  // The cached numbers described the previous state objects. If they stayed, setBlendState() could
  // take a new object for one already bound and skip it.
  resetDrawState();
  _targets.clear();
}

// Makes the cache, the context and the window's world matrix agree again. The target functions
// call it after switching the output.
void KGraphicD3D11::resetDrawState() {
  _lpBoundView = nullptr;
  _fBoundTextureWidth = _fBoundTextureHeight = 1;
  _nCachedFilter = _nCachedAddress = _nCachedBlendState = -1;
  _nCachedSrcBlend = _nCachedDstBlend = _nCachedSrcBlendAlpha = _nCachedDstBlendAlpha = -1;
  _bWorldChanged = false;
  // The cache is reset even without a device; only the steps below need the context and the
  // window.
  if (!_lpD3DContext || !_lpWindow) return;
  ID3D11ShaderResourceView *lpNone = nullptr;
  // Slot 1 is emptied on the context too, to match _lpBoundView being null.
  _lpD3DContext->PSSetShaderResources(1, 1, &lpNone);
  // The identity matrix has to be uploaded as well, since _bWorldChanged now says that no other
  // world matrix is in force.
  _lpWindow->_worldMatrix = _identityMatrix;
  _lpWindow->uploadVertexGlobals();
}

// The class objects and the graphics' device textures go while the window and device pointers are
// still set. A later setup() makes the class objects again.
void KGraphicD3D11::releaseAll() {
  releaseClassObjects();
  // Decoded pixels, pixel copies and editable buffers stay: reloadGraphic
  // makes the textures again from them once the device objects are back.
  _instances.forEach([](KGraphicD3D11 *lpGraphic) { lpGraphic->releaseDeviceTextures(); });
  // The window may be on its way out: no draw reaches it until the next setup.
  _lpWindow = nullptr;
  _lpD3DDevice = nullptr;
  _lpD3DContext = nullptr;
  _lpBoundView = nullptr;
}

// kPackColor's 0xAARRGGBB with red and blue exchanged: bytes R, G, B, A.
uint32_t KGraphicD3D11::packColour(float fR, float fG, float fB, float fA) { return kPackColor(fB, fG, fR, fA); }

// nState indexes _lpBlendStates, so it must be 0 to 2, and the context must be set; the caller
// sees to both.
void KGraphicD3D11::setBlendState(int32_t nState) {
  if (_nCachedBlendState == nState) return;
  const float kFactor[4] = {0, 0, 0, 0};
  // None of the three states uses the blend factor, so zeros do; the full mask lets every sample
  // through.
  _lpD3DContext->OMSetBlendState(_lpBlendStates[nState], kFactor, 0xffffffff);
  _nCachedBlendState = nState;
}

// Draws the first nCount staged vertices. A count outside 1 to 4, a missing buffer or a window
// being reset draws nothing, and the caller is not told.
void KGraphicD3D11::submitVertices(int32_t nCount, D3D11_PRIMITIVE_TOPOLOGY nTopology) {
  if (!_lpWindow || _lpWindow->_bResetting || !_lpDynLVertexBuffer || nCount <= 0 || nCount > 4) return;
  D3D11_MAPPED_SUBRESOURCE mapped;
  // Discarding hands out fresh memory, so the GPU can still read the previous vertices from the
  // old block without a wait. The old contents are lost, but Draw reads no more than the nCount
  // vertices copied here.
  if (FAILED(_lpD3DContext->Map(_lpDynLVertexBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return;
  memcpy(mapped.pData, _stagedVertices, (size_t)nCount * sizeof(VaxelD3D11DynLVertex));
  _lpD3DContext->Unmap(_lpDynLVertexBuffer, 0);
  UINT nStride = sizeof(VaxelD3D11DynLVertex), nOffset = 0;
  _lpD3DContext->IASetVertexBuffers(0, 1, &_lpDynLVertexBuffer, &nStride, &nOffset);
  _lpD3DContext->IASetPrimitiveTopology(nTopology);
  _lpD3DContext->Draw((UINT)nCount, 0);
}
