#ifndef KWINDOWD3D11_H
#define KWINDOWD3D11_H

#include "render/KPlaceholders.h"

#ifndef _WIN32

// Direct3D 11 exists only on Windows: elsewhere its window never opens.
class KWindowD3D11 : public KWindowPlaceholder {
public:
  KWindowD3D11(bool bDepthBuffer, bool bStencilBuffer);
};

#else

#include <windows.h>
#include <d3d11.h>
#include <dxgi.h>

#include "core/KMatrix.h"
#include "render/KWorldView.h"
#include "render/win32/KWindowWin32.h"

class KShaderProgramD3D11;
class KWindowD3D11;

// What tests may change before a window is made; the game leaves them alone.
struct KWindowD3D11Seams {
  // The device's feature level. The game's is 9_1; Wine runs the level-9
  // part of a shader there but never reads its map of constant buffers, so
  // every constant reads 0 and nothing but the clear colour shows: the tests
  // draw the same shaders at 10_0.
  D3D_FEATURE_LEVEL nFeatureLevel;
  const wchar_t *lpszD3D11Library;  // "d3d11.dll"
  // Called just before each present, with the frame as it will show.
  void (*lpBeforePresent)(KWindowD3D11 *lpWindow);
};

// The Direct3D 11 back end's window: the native window, the DXGI factory,
// the device, its immediate context and a one-buffer swap chain, and the
// rendering resources every draw uses (the back-buffer view, the depth and
// stencil buffer with fifteen depth-stencil states, two rasterizer states,
// the vertex and pixel constants and the seven built-in programs). The
// graphic, batch and shader code of the back end read its fields.
class KWindowD3D11 : public KWindowWin32 {
public:
  // Program indices of _lpPrograms.
  enum {
    K_PROGRAM_STENCIL = 0,
    K_PROGRAM_STENCIL_INVERTED = 1,
    K_PROGRAM_COLOURED = 2,
    K_PROGRAM_COPY = 3,
    K_PROGRAM_TINTED = 4,
    K_PROGRAM_ALPHA_TEST = 5,
    K_PROGRAM_MASKED = 6,
    K_PROGRAM_COUNT = 7
  };

  KWindowD3D11(bool bDepthBuffer, bool bStencilBuffer);
  // Clears both callbacks, cleans up and leaves the engine's current window.
  ~KWindowD3D11() override;

  void setMipMapBias(float fBias) override;
  bool createGameWindow(int32_t nWidth, int32_t nHeight, int32_t nDepth, bool bWindowed,
                        const char *lpszTitle = _VAXEL_DEFAULT_TITLE, int32_t nIgnored = 0) override;
  bool toggleFullScreen(bool bFullScreen) override;
  void resizeGameWindow(int32_t nWidth, int32_t nHeight) override;
  int32_t getWindowDepth() override;
  int32_t getVidMem() override;
  int32_t getAvailVidMem() override;
  void getAdapterName(char *lpszBuffer, int32_t nBufferSize) override;
  bool getMaxTextureSize(int32_t &nWidth, int32_t &nHeight) override;
  bool getRectangleTexCap() override;
  void setMaxFrameRate(int32_t nFps) override;
  void setClearColor(float fR, float fG, float fB, float fA) override;
  void setWorldView(float fTranslateX, float fTranslateY, float fAngle, float fZoom, bool bClear) override;
  void setProjectionMatrix(KMatrix *lpMatrix) override;
  void setWorldMatrix(KMatrix *lpMatrix) override;
  void setClipRect(bool bEnable, float fX1, float fY1, float fX2, float fY2) override;
  void beginStencil(bool bClear, bool bWrite, float fAlphaThreshold, bool bInvert) override;
  void endStencil() override;
  void begin3d(bool bClearDepth, bool bWriteDepth, KWindow3dCulling nCulling, bool bOpaque = false) override;
  void setBlitDepth(float fDepth) override;
  void set3dMatrix(int32_t nKind, KMatrix *lpMatrix) override;
  void set3dAmbientLight(float fR, float fG, float fB, float fA) override;
  void set3dLight(int32_t nIndex, KWindow3dLight *lpLight) override;
  void set3dMatColor(float fR, float fG, float fB, float fA) override;
  void end3d() override;
  void restoreState() override;
  void setPixelShader(KPixelShader *lpShader) override;
  void setPixelShaderParam(int32_t nRegister, float fValue[4]) override;
  bool getBackBufferAsImage(int32_t nWidth, int32_t nHeight, KImage *lpImage) override;

  // A program about to be deleted is no longer the bound one, so that one
  // made later at the same address is bound when set.
  void forgetProgram(const KShaderProgramD3D11 *lpProgram);

  // Outside the table: the three matrices of the vertex constants one by one.
  void setProjectionTransform(KMatrix *lpMatrix);
  void setWorldTransform(KMatrix *lpMatrix);
  void setViewTransform(KMatrix *lpMatrix);

  // Creation and release, in the order createGameWindow and the clean-up run them.
  bool createDevice();
  bool createRenderingResources();
  void releaseRenderingResources();
  void releaseDevice();
  void cleanup();

  // The matrices (transposed) and the pixel constants to the device; false
  // when the buffer cannot be mapped.
  bool uploadVertexGlobals();
  bool uploadPixelGlobals();
  // The default depth-stencil state and program.
  void resetPipelineState();
  // The program the draw code asks for (an index of _lpPrograms), bound
  // unless a user shader is; the stencil programs replace it while a mask is
  // written.
  void selectProgram(int32_t nIndex);
  // The index of untextured drawing: the coloured program, or a stencil one.
  int32_t getUntexturedProgram() const;
  // A render target's views become the output: its w x h area of a texture
  // of tw x th texels, drawn in its own pixels.
  void beginTargetOutput(ID3D11RenderTargetView *lpView, ID3D11DepthStencilView *lpDepthView, int32_t nWidth,
                         int32_t nHeight, int32_t nTextureWidth, int32_t nTextureHeight);
  // The back buffer and the picture's viewport again.
  void endTargetOutput();
  // Around a draw of vertices in pixels of the current output (the whole back
  // buffer, or the render target): its viewport and a projection in its
  // pixels, y negated; then the view, world and viewport as they were.
  void beginOutputPixels();
  void endOutputPixels();

  HMODULE _hDXGILibrary;
  HMODULE _hD3D11Library;
  IDXGIFactory *_lpDXGIFactory;
  IDXGISwapChain *_lpSwapChain;
  ID3D11Device *_lpD3DDevice;
  ID3D11DeviceContext *_lpD3DContext;
  ID3D11RenderTargetView *_lpBackBufferView;
  ID3D11Texture2D *_lpDepthStencilTexture;        // only with a depth or stencil buffer
  ID3D11DepthStencilState *_lpDepthStencilStates[3][5];  // depth row, stencil column
  ID3D11DepthStencilView *_lpDepthStencilView;    // null without a depth or stencil buffer
  ID3D11RasterizerState *_lpRasterizerStates[2];  // scissor off, on
  ID3D11Buffer *_lpVertexGlobals;                 // MatrixBuffer
  ID3D11Buffer *_lpPixelGlobals;                  // PSConstBuffer
  bool _bCustomShader;                            // a user pixel shader is bound
  int32_t _nProgramIndex;                         // asked for last; -1 none yet
  KShaderProgramD3D11 *_lpBoundProgram;           // on the context now
  KShaderProgramD3D11 *_lpPrograms[K_PROGRAM_COUNT];
  KMatrix _worldMatrix;
  KMatrix _viewMatrix;
  KMatrix _projectionMatrix;
  KMatrix _worldViewMatrix;                       // the world view before its centring
  KMatrix _savedMatrices[3];                      // projection, view, world around output pixels
  bool _bStencilWrite;
  bool _bStencilWritePending;
  bool _bStencilInvert;
  float _fMinAlpha;                               // alpha-test threshold of the pixel constants
  float _fGameParam[4][4];                        // user shader parameters
  bool _bVSync;                                   // present with interval 1
  bool _bResetting;                               // toggleFullScreen rebuilds the device objects
  bool _bFrameOpen;                               // a frame runs until the next present
  int32_t _nStencilColumn;
  int32_t _nDepthRow;
  DXGI_MODE_DESC _fullScreenMode;                 // toggleFullScreen's target mode
  DXGI_RATIONAL _refreshRate;                     // of the display mode of the back-buffer size

  int32_t _nBackBufferWidth;
  int32_t _nBackBufferHeight;
  int32_t _nRenderWidth;                          // the current drawing target's logical size
  int32_t _nRenderHeight;
  int32_t _nOutputTextureWidth;
  int32_t _nOutputTextureHeight;
  int32_t _nRequestedDepth;
  float _fMipMapBias;
  int32_t _nMaxFrameRate;
  bool _bRenderingToTarget;                       // set by the graphics around render targets
  ID3D11RenderTargetView *_lpTargetRenderView;    // the render target's views while one is drawn
  ID3D11DepthStencilView *_lpTargetDepthView;
  bool _bClip;                                    // a clip rectangle is active
  float _fClearColor[4];
  char _szAdapterName[256];
  uint64_t _nDedicatedVideoMemory;                // bytes
  bool _bNonSquareTextures;
  float _fBlitDepth;
  bool _b3dOpaque;                                // begin3d's opaque flag: blits do not blend

  // The Direct3D 11 game window the graphics and shaders work for.
  static KWindowD3D11 *_lpCurrent;
  // Test seams; production code leaves them at their defaults.
  static KWindowD3D11Seams _seams;

protected:
  // The device's steps of the frame's end (see render/KFrameEnd.h).
  bool frameHasDevice() override;
  void frameClearClip() override;
  bool frameIsSceneOpen() override;
  void frameCloseScene() override;
  void frameDrawSolidQuad(const KRectangle &rect, float fR, float fG, float fB, float fA) override;
  void frameBeginBackBufferPixels(int32_t *lpWidth, int32_t *lpHeight) override;
  void frameEndBackBufferPixels() override;
  void frameCheckRenderTargets() override;
  void frameResetBatches() override;
  void framePresent() override;
  bool frameIsDeviceUsable() override;
  bool frameOpenScene() override;
  int32_t frameRateLimit() override;

private:
  // The steps of createGameWindow and toggleFullScreen.
  bool loadLibraries();
  bool readAdapter();
  bool createDepthStencilStates();
  bool createConstantBuffers();
  void createPrograms();
  void releasePrograms();
  // Two cleared and presented frames, the targets bound again after each.
  void showFirstFrames();
  void bindBackEnd();
  // The graphics and batches on this device, the input layer, the pointer
  // transform onto the picture and the engine's current window.
  void bindBackEndAndInput(bool bOnPicture);
  void setViewport(int32_t x, int32_t y, int32_t nWidth, int32_t nHeight);
  void setPictureViewport();
  void setDepthStencilState(int32_t nRow, int32_t nColumn, UINT nReference);
  // The render-target and depth-stencil views of the current target, bound.
  void bindTargets();
  void bindProgram(KShaderProgramD3D11 *lpProgram);
  // Waits until the GPU has run the frame's commands.
  void waitForFrame();
  void finishDeviceWork() override { waitForFrame(); }
  KViewSizes viewSizes();
};

#endif

#endif
