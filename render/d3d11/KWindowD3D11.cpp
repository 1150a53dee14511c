// The Direct3D 11 window's state, accessors, views, clip, stencil and depth
// modes, program selection and pixel-shader parameters.
#include "render/d3d11/KWindowD3D11.h"

#include <string.h>

#include "render/KWindowCaps.h"
#include "render/d3d11/KBatchD3D11.h"
#include "render/d3d11/KGraphicD3D11.h"
#include "render/d3d11/KPixelShaderD3D11.h"
#include "render/d3d11/KShaderProgramD3D11.h"

// Keeps the window's drawing state on the CPU side and passes each change on to the Direct3D
// context. The view and matrix setters store matrices and upload them together as vertex
// constants, while the stencil and 3D calls pick one cell of a table of depth-stencil states by
// row and column. Programs go through selectProgram and bindProgram, which remember the last
// request and what is bound, so a user shader can take over and later give way to the right
// built-in program. Call order matters: a mask is written first, then drawn against, then ended.
KWindowD3D11 *KWindowD3D11::_lpCurrent = nullptr;
// The feature level and library name are read while the device is opened, so a later change
// affects only the next opening; the callback is read at each present.
KWindowD3D11Seams KWindowD3D11::_seams = {D3D_FEATURE_LEVEL_9_1, L"d3d11.dll", nullptr};

namespace {

// Brings a value into 0 to 1: 1.5 becomes 1 and -0.2 becomes 0.
float clampUnit(float f) { return f < 0 ? 0 : (f > 1 ? 1 : f); }

}  // namespace

// Null pointers here let cleanup run after a creation that stopped half-way. The program index -1
// tells setPixelShader that there is no built-in program to go back to.
KWindowD3D11::KWindowD3D11(bool bDepthBuffer, bool bStencilBuffer)
    : KWindowWin32(bDepthBuffer, bStencilBuffer, "D3D11: "),
      _hDXGILibrary(nullptr),
      _hD3D11Library(nullptr),
      _lpDXGIFactory(nullptr),
      _lpSwapChain(nullptr),
      _lpD3DDevice(nullptr),
      _lpD3DContext(nullptr),
      _lpBackBufferView(nullptr),
      _lpDepthStencilTexture(nullptr),
      _lpDepthStencilStates(),
      _lpDepthStencilView(nullptr),
      _lpRasterizerStates(),
      _lpVertexGlobals(nullptr),
      _lpPixelGlobals(nullptr),
      _bCustomShader(false),
      _nProgramIndex(-1),
      _lpBoundProgram(nullptr),
      _lpPrograms(),
      _bStencilWrite(false),
      _bStencilWritePending(false),
      _bStencilInvert(false),
      _fMinAlpha(0),
      _fGameParam(),
      _bVSync(true),
      _bResetting(false),
      _bFrameOpen(false),
      _nStencilColumn(0),
      _nDepthRow(0),
      _fullScreenMode(),
      _refreshRate(),
      _nBackBufferWidth(0),
      _nBackBufferHeight(0),
      _nRenderWidth(0),
      _nRenderHeight(0),
      _nOutputTextureWidth(0),
      _nOutputTextureHeight(0),
      _nRequestedDepth(-1),
      _fMipMapBias(0),
      _nMaxFrameRate(0),
      _bRenderingToTarget(false),
      _lpTargetRenderView(nullptr),
      _lpTargetDepthView(nullptr),
      _bClip(false),
      _fClearColor(),
      _nDedicatedVideoMemory(0),
      _bNonSquareTextures(false),
      _fBlitDepth(0),
      _b3dOpaque(false) {
  _szAdapterName[0] = 0;
  // In Direct3D 11 pixel centres lie at half coordinates, the first at (0.5, 0.5), where Direct3D
  // 9 has them at whole ones.
  _bCentresOnHalves = true;
}

void KWindowD3D11::setMipMapBias(float fBias) { _fMipMapBias = fBias; }
void KWindowD3D11::resizeGameWindow(int32_t, int32_t) {}
int32_t KWindowD3D11::getWindowDepth() { return _nRequestedDepth; }

int32_t KWindowD3D11::getVidMem() {
  uint64_t nKB = bytesToKB(_nDedicatedVideoMemory);
  // The result is in KB, so a signed 32-bit value reaches just under 2 TB; a larger amount is
  // reported as INT32_MAX instead of wrapping to a negative one.
  return nKB > INT32_MAX ? INT32_MAX : (int32_t)nKB;
}

int32_t KWindowD3D11::getAvailVidMem() { return 0; }

void KWindowD3D11::getAdapterName(char *lpszBuffer, int32_t nBufferSize) {
  if (!lpszBuffer || nBufferSize <= 0) return;
  strncpy(lpszBuffer, _szAdapterName, (size_t)nBufferSize);
  // strncpy adds no terminator when the name fills the buffer, so the last byte is set by hand: a
  // buffer of 8 gets at most 7 characters.
  lpszBuffer[nBufferSize - 1] = 0;
}

bool KWindowD3D11::getMaxTextureSize(int32_t &nWidth, int32_t &nHeight) {
  // The largest texture side that feature level 9_1 guarantees, which is the default level in
  // _seams; the device is not asked.
  nWidth = nHeight = 2048;
  return true;
}

bool KWindowD3D11::getRectangleTexCap() { return _bNonSquareTextures; }

// Going from 30 to 60 leaves _bVSync alone, while 60 to -1 clears it and -1 to 0 sets it again.
// framePresent reads the flag each time, so the change shows at the next present.
void KWindowD3D11::setMaxFrameRate(int32_t nFps) {
  // Only a change between limited and unlimited reaches the presentation:
  // the swap chain itself stays as it is.
  if ((nFps < 0) != (_nMaxFrameRate < 0)) _bVSync = nFps >= 0;
  _nMaxFrameRate = nFps;
}

void KWindowD3D11::setClearColor(float fR, float fG, float fB, float fA) {
  _fClearColor[0] = clampUnit(fR);
  _fClearColor[1] = clampUnit(fG);
  _fClearColor[2] = clampUnit(fB);
  _fClearColor[3] = clampUnit(fA);
}

KViewSizes KWindowD3D11::viewSizes() {
  KViewSizes sizes = {_layout.nGameWidth, _layout.nGameHeight, _nRenderWidth, _nRenderHeight};
  return sizes;
}

void KWindowD3D11::setWorldView(float fTranslateX, float fTranslateY, float fAngle, float fZoom, bool bClear) {
  if (!_lpD3DContext) return;
  // A clip rectangle does not outlive a change of view: the state without scissor comes back, and
  // a caller that still wants the clip must set it again.
  if (_bClip) {
    _lpD3DContext->RSSetState(_lpRasterizerStates[0]);
    _bClip = false;
  }
  KWorldViewTransforms transforms = makeWorldView(viewSizes(), fTranslateX, fTranslateY, fAngle, fZoom);
  _projectionMatrix = transforms.projection;
  _worldViewMatrix = transforms.worldView;
  _viewMatrix = transforms.view;
  // Drops a matrix left by setWorldTransform, which would otherwise go on moving everything drawn
  // in the new view.
  _worldMatrix.setIdentity();
  uploadVertexGlobals();
  if (!bClear) return;
  ID3D11RenderTargetView *lpTarget = _bRenderingToTarget ? _lpTargetRenderView : _lpBackBufferView;
  ID3D11DepthStencilView *lpDepth = _bRenderingToTarget ? _lpTargetDepthView : _lpDepthStencilView;
  // A render target without a view of its own clears nothing.
  if (_bRenderingToTarget && !lpTarget) return;
  if (lpTarget) _lpD3DContext->ClearRenderTargetView(lpTarget, _fClearColor);
  // Depth goes to 1, the far end, and stencil to 0. The view is null when the target has no depth
  // or stencil buffer, and then only the colour is cleared.
  if (lpDepth) _lpD3DContext->ClearDepthStencilView(lpDepth, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0);
}

// Replaces the view and the combined world view but keeps the projection and _worldMatrix, so it
// builds on an earlier setWorldView.
void KWindowD3D11::setWorldMatrix(KMatrix *lpMatrix) {
  if (!lpMatrix) return;
  KWorldViewTransforms transforms = makeWorldViewFromMatrix(viewSizes(), *lpMatrix);
  _worldViewMatrix = transforms.worldView;
  _viewMatrix = transforms.view;
  uploadVertexGlobals();
}

void KWindowD3D11::setProjectionMatrix(KMatrix *lpMatrix) {
  if (!lpMatrix) return;
  _projectionMatrix = *lpMatrix;
  uploadVertexGlobals();
}

void KWindowD3D11::setProjectionTransform(KMatrix *lpMatrix) { setProjectionMatrix(lpMatrix); }

void KWindowD3D11::setWorldTransform(KMatrix *lpMatrix) {
  if (!lpMatrix) return;
  _worldMatrix = *lpMatrix;
  uploadVertexGlobals();
}

void KWindowD3D11::setViewTransform(KMatrix *lpMatrix) {
  if (!lpMatrix) return;
  _viewMatrix = *lpMatrix;
  uploadVertexGlobals();
}

void KWindowD3D11::setClipRect(bool bEnable, float fX1, float fY1, float fX2, float fY2) {
  // While the device objects are being rebuilt the rasterizer states may not exist, so the request
  // is dropped, not kept for later.
  if (_bResetting || !_lpD3DContext) return;
  if (!bEnable) {
    _lpD3DContext->RSSetState(_lpRasterizerStates[0]);
    _bClip = false;
    return;
  }
  KScissorRect rect = mapClipRect(viewSizes(), _layout, _bRenderingToTarget, fX1, fY1, fX2, fY2);
  D3D11_RECT scissor = {rect.nLeft, rect.nTop, rect.nRight, rect.nBottom};
  // The scissor rectangle has an effect only under the rasterizer state that enables it, so both
  // are set together.
  _lpD3DContext->RSSetState(_lpRasterizerStates[1]);
  _lpD3DContext->RSSetScissorRects(1, &scissor);
  _bClip = true;
}

// Remembers row and column so that depth and stencil can change independently: begin3d with depth
// writing during a plain mask write selects [1][1], and end3d goes back to [0][1]. The indices are
// not checked; rows run from 0 to 2 and columns from 0 to 4.
void KWindowD3D11::setDepthStencilState(int32_t nRow, int32_t nColumn, UINT nReference) {
  _nDepthRow = nRow;
  _nStencilColumn = nColumn;
  if (_lpD3DContext) _lpD3DContext->OMSetDepthStencilState(_lpDepthStencilStates[nRow][nColumn], nReference);
}

// Called with bWrite to draw the mask, then without it to draw against the mask. Columns 1 and 2
// write a plain or inverted mask, 3 and 4 test against one; the depth row stays as it was.
void KWindowD3D11::beginStencil(bool bClear, bool bWrite, float fAlphaThreshold, bool bInvert) {
  if (bWrite) {
    _bStencilWrite = true;
    _bStencilWritePending = true;
    _bStencilInvert = bInvert;
    _fMinAlpha = clampUnit(fAlphaThreshold);
    // The threshold lives in the pixel constants, so it must reach the device before the mask is
    // drawn.
    uploadPixelGlobals();
    setDepthStencilState(_nDepthRow, bInvert ? 2 : 1, 0);
  } else {
    setDepthStencilState(_nDepthRow, bInvert ? 4 : 3, 0);
    // From here getUntexturedProgram returns the coloured program again, so the next selectProgram
    // of untextured drawing leaves the stencil programs.
    _bStencilWrite = false;
    _bStencilWritePending = false;
    _bStencilInvert = false;
  }
  if (bClear && _lpDepthStencilView && _lpD3DContext) {
    // Only the stencil part is cleared; depth values survive and the 1.0f is ignored.
    _lpD3DContext->ClearDepthStencilView(_lpDepthStencilView, D3D11_CLEAR_STENCIL, 1.0f, 0);
  }
}

void KWindowD3D11::endStencil() {
  _bStencilWritePending = false;
  _bStencilInvert = false;
  _fMinAlpha = 0;
  // Only the column returns to 0. Keeping the row lets a mask end between begin3d and end3d
  // without losing the depth mode.
  setDepthStencilState(_nDepthRow, 0, 1);
}

void KWindowD3D11::begin3d(bool bClearDepth, bool bWriteDepth, KWindow3dCulling, bool bOpaque) {
  _b3dOpaque = bOpaque;
  selectProgram(getUntexturedProgram());
  // Row 1 writes depth and row 2 does not; the current stencil column is kept, so 3D drawing can
  // be masked too.
  setDepthStencilState(bWriteDepth ? 1 : 2, _nStencilColumn, 0);
  if (bClearDepth && _lpDepthStencilView && _lpD3DContext) {
    _lpD3DContext->ClearDepthStencilView(_lpDepthStencilView, D3D11_CLEAR_DEPTH, 1.0f, 0);
  }
}

void KWindowD3D11::end3d() {
  _b3dOpaque = false;
  selectProgram(getUntexturedProgram());
  setDepthStencilState(0, _nStencilColumn, 0);
}

// No fixed-function lighting: the 3D light and material calls change nothing.
void KWindowD3D11::set3dMatrix(int32_t, KMatrix *) {}
void KWindowD3D11::set3dAmbientLight(float, float, float, float) {}
void KWindowD3D11::set3dLight(int32_t, KWindow3dLight *) {}
void KWindowD3D11::set3dMatColor(float, float, float, float) {}
void KWindowD3D11::setBlitDepth(float fDepth) { _fBlitDepth = fDepth; }

int32_t KWindowD3D11::getUntexturedProgram() const {
  if (!_bStencilWrite) return K_PROGRAM_COLOURED;
  return _bStencilInvert ? K_PROGRAM_STENCIL_INVERTED : K_PROGRAM_STENCIL;
}

// Skips the bind when the program is already on the context. Code that needs a real bind therefore
// sets _lpBoundProgram to null first.
void KWindowD3D11::bindProgram(KShaderProgramD3D11 *lpProgram) {
  if (!lpProgram || lpProgram == _lpBoundProgram) return;
  lpProgram->bind();
  _lpBoundProgram = lpProgram;
}

void KWindowD3D11::selectProgram(int32_t nIndex) {
  if (nIndex < 0 || nIndex >= K_PROGRAM_COUNT) return;
  // Recorded even while a user shader is bound: asking for K_PROGRAM_TINTED then binds nothing,
  // but setPixelShader(nullptr) later finds index 4 and binds that program.
  _nProgramIndex = nIndex;
  if (!_bCustomShader) bindProgram(_lpPrograms[nIndex]);
}

void KWindowD3D11::resetPipelineState() {
  _bStencilWritePending = false;
  _bStencilInvert = false;
  _fMinAlpha = 0;
  setDepthStencilState(0, 0, 1);
  selectProgram(getUntexturedProgram());
}

void KWindowD3D11::restoreState() {
  if (!_lpD3DDevice) return;
  resetPipelineState();
  bindBackEnd();
  setDefaultWorldView();
}

void KWindowD3D11::setPixelShader(KPixelShader *lpShader) {
  if (lpShader) {
    // A shader object of another back end gives null here and is ignored like one without a
    // program.
    KPixelShaderD3D11 *lpUserShader = dynamic_cast<KPixelShaderD3D11 *>(lpShader);
    KShaderProgramD3D11 *lpProgram = lpUserShader ? lpUserShader->_lpProgram : nullptr;
    // A shader without a program (not loaded, or refused) changes nothing.
    if (!lpProgram || (_bCustomShader && lpProgram == _lpBoundProgram)) return;
    _bCustomShader = true;
    _lpBoundProgram = nullptr;
    bindProgram(lpProgram);
    return;
  }
  if (!_bCustomShader) return;
  _bCustomShader = false;
  _lpBoundProgram = nullptr;
  int32_t nIndex = _nProgramIndex;
  if (nIndex < 0 || nIndex >= K_PROGRAM_COUNT) return;
  // While a mask is being written, the stencil program comes back whatever index was asked for
  // last, so ending a user shader does not break the mask.
  if (_bStencilWrite) {
    nIndex = _bStencilInvert ? K_PROGRAM_STENCIL_INVERTED : K_PROGRAM_STENCIL;
  } else if (_bStencilWritePending && (nIndex == K_PROGRAM_COPY || nIndex == K_PROGRAM_TINTED)) {
    nIndex = K_PROGRAM_ALPHA_TEST;
  }
  bindProgram(_lpPrograms[nIndex]);
}

void KWindowD3D11::forgetProgram(const KShaderProgramD3D11 *lpProgram) {
  if (lpProgram && lpProgram == _lpBoundProgram) _lpBoundProgram = nullptr;
}

void KWindowD3D11::setPixelShaderParam(int32_t nRegister, float fValue[4]) {
  // Values are dropped unless a user program is bound, so the shader must be set before its
  // parameters. There are four registers, 0 to 3, of four floats each.
  if (!_bCustomShader || !_lpBoundProgram || nRegister < 0 || nRegister > 3 || !fValue) return;
  memcpy(_fGameParam[nRegister], fValue, sizeof(_fGameParam[nRegister]));
  uploadPixelGlobals();
}

// Points the shared graphic and batch code at this window and makes it the one found through
// _lpCurrent.
void KWindowD3D11::bindBackEnd() {
  KGraphicD3D11::setup(this);
  KBatchD3D11::bindWindow(this);
  _lpCurrent = this;
}
