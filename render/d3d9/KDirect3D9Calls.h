#ifndef KDIRECT3D9CALLS_H
#define KDIRECT3D9CALLS_H

// What the window, the graphic and the batch that Direct3D 9 shares with
// Direct3D 8 (see render/win32/KWindowDirect3D.h, render/KGraphicDirect3D.h,
// render/KBatchDirect3D.h) take from Direct3D 9: its types and the calls
// whose form differs between the two versions. The header leaves the
// Direct3D headers out; render/d3d9/KDirect3D9Calls.cpp makes the calls.

#include <stdint.h>
#include <windows.h>

struct IDirect3D9;
struct IDirect3DDevice9;
struct IDirect3DSurface9;
struct IDirect3DTexture9;
struct IDirect3DVertexBuffer9;
struct _D3DPRESENT_PARAMETERS_;
struct _D3DCAPS9;
struct _D3DADAPTER_IDENTIFIER9;
class KBatchD3D9;
class KGraphicD3D9;
class KPixelShaderD3D9;
class KWindowD3D9;

struct KDirect3D9Calls {
  typedef KGraphicD3D9 Graphic;
  typedef KBatchD3D9 Batch;
  typedef KWindowD3D9 Window;
  typedef KPixelShaderD3D9 Shader;
  typedef IDirect3D9 Direct3D;
  typedef IDirect3DDevice9 Device;
  typedef IDirect3DSurface9 Surface;
  typedef IDirect3DTexture9 Texture;
  typedef IDirect3DVertexBuffer9 VertexBuffer;
  typedef _D3DPRESENT_PARAMETERS_ PresentParams;
  typedef _D3DCAPS9 Caps;
  typedef _D3DADAPTER_IDENTIFIER9 AdapterIdentifier;

  // Alpha has blend factors of its own.
  static constexpr bool kSeparateAlphaBlend = true;
  // Mipmaps are the device's own: no chain made on the processor.
  static constexpr bool kMipChainOnProcessor = false;
  // The call that copies a render target into system memory, for the log.
  static constexpr const char *kCopyTargetCall = "GetRenderTargetData";

  // The library, its entry and the version asked of it, for the window.
  static constexpr const char *kLibraryName = "d3d9.dll";
  static constexpr const char *kCreateFunction = "Direct3DCreate9";
  static constexpr const char *kInterfaceName = "Direct3D9";
  static constexpr uint32_t kSdkVersion = 32;
  // The failed device creation's line names the back buffer's format.
  static constexpr bool kCreateFailureNamesFormat = false;

  // Whether a format can be the full-screen back buffer.
  static bool checkDisplayFormat(Direct3D *lpD3D, int32_t nFormat);
  // The present parameters that only this version has: the device window.
  static void setPresentDetails(PresentParams *lpParams, HWND hWnd);
  // Swap effect and presentation interval for the mode the parameters hold
  // and the frame-rate cap.
  static void setSwapAndInterval(PresentParams *lpParams, int32_t nMaxFrameRate);

  // Blending state.
  static void setSeparateAlphaBlend(Device *lpDevice, bool bOn);
  static void setAlphaBlendFactors(Device *lpDevice, int32_t nSrc, int32_t nDst);
  // Sampling of a texture stage.
  static void setFilter(Device *lpDevice, uint32_t nStage, int32_t nFilter);
  static void setMipMapBias(Device *lpDevice, uint32_t nStage, uint32_t nBias);
  static void setWrap(Device *lpDevice, uint32_t nStage, int32_t nWrap);
  // The fixed-function vertex layout of the next draws.
  static void setVertexFormat(Device *lpDevice, uint32_t nFormat);

  // A texture of the given levels, usage, format and pool.
  static long createTexture(Device *lpDevice, uint32_t nWidth, uint32_t nHeight, uint32_t nLevels, uint32_t nUsage,
                            int32_t nFormat, int32_t nPool, Texture **lpTexture);
  // The levels and usage of a managed texture: 0 levels with mipmaps the device makes.
  static uint32_t getMipLevels(bool bMipmaps, bool bSpliced, int32_t nWidth);
  static uint32_t getMipUsage(uint32_t nLevels);
  static long createDepthSurface(Device *lpDevice, uint32_t nWidth, uint32_t nHeight, int32_t nFormat,
                                 Surface **lpSurface);
  // A render target's texels into a system-memory surface of its size and format.
  static long copyTargetToSystem(Device *lpDevice, Surface *lpFrom, Surface *lpTo);
  // Draws go to the target (and the depth surface, when given).
  static void setRenderTarget(Device *lpDevice, Surface *lpTarget, Surface *lpDepth);
  static long setViewport(Device *lpDevice, int32_t x, int32_t y, int32_t w, int32_t h);
  static long getBackBuffer(Device *lpDevice, Surface **lpSurface);

  // Vertex buffers.
  static long createVertexBuffer(Device *lpDevice, uint32_t nBytes, uint32_t nUsage, uint32_t nFormat,
                                 VertexBuffer **lpBuffer);
  static long lockVertexBuffer(VertexBuffer *lpBuffer, void **lpData, uint32_t nFlags);
  static void setStreamSource(Device *lpDevice, VertexBuffer *lpBuffer, uint32_t nStride);
};

#endif
