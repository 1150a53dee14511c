#ifndef KDIRECT3D8CALLS_H
#define KDIRECT3D8CALLS_H

// What the window, the graphic and the batch that Direct3D 8 shares with
// Direct3D 9 (see render/win32/KWindowDirect3D.h, render/KGraphicDirect3D.h,
// render/KBatchDirect3D.h) take from Direct3D 8: its types and the calls
// whose form differs between the two versions. The header leaves the
// Direct3D headers out, so that it may stand beside another back end's;
// render/d3d8/KDirect3D8Calls.cpp makes the calls.

#include <stdint.h>
#include <windows.h>

struct IDirect3D8;
struct IDirect3DDevice8;
struct IDirect3DSurface8;
struct IDirect3DTexture8;
struct IDirect3DVertexBuffer8;
struct _D3DPRESENT_PARAMETERS_;
struct _D3DCAPS8;
struct _D3DADAPTER_IDENTIFIER8;
class KBatchD3D;
class KGraphicD3D;
class KPixelShaderD3D;
class KWindowD3D;

struct KDirect3D8Calls {
  typedef KGraphicD3D Graphic;
  typedef KBatchD3D Batch;
  typedef KWindowD3D Window;
  typedef KPixelShaderD3D Shader;
  typedef IDirect3D8 Direct3D;
  typedef IDirect3DDevice8 Device;
  typedef IDirect3DSurface8 Surface;
  typedef IDirect3DTexture8 Texture;
  typedef IDirect3DVertexBuffer8 VertexBuffer;
  typedef _D3DPRESENT_PARAMETERS_ PresentParams;
  typedef _D3DCAPS8 Caps;
  typedef _D3DADAPTER_IDENTIFIER8 AdapterIdentifier;

  // The colour factors blend alpha too: the device has no separate pair.
  static constexpr bool kSeparateAlphaBlend = false;
  // The device makes no mipmaps: a picture's chain is halved on the processor.
  static constexpr bool kMipChainOnProcessor = true;
  // The call that copies a render target into system memory, for the log.
  static constexpr const char *kCopyTargetCall = "CopyRects";

  // The library, its entry and the version asked of it, for the window.
  static constexpr const char *kLibraryName = "d3d8.dll";
  static constexpr const char *kCreateFunction = "Direct3DCreate8";
  static constexpr const char *kInterfaceName = "Direct3D8";
  static constexpr uint32_t kSdkVersion = 220;
  // The failed device creation's line names the back buffer's format.
  static constexpr bool kCreateFailureNamesFormat = true;

  // Whether a format can be the full-screen back buffer.
  static bool checkDisplayFormat(Direct3D *lpD3D, int32_t nFormat);
  // The present parameters that only this version has: a lockable back
  // buffer, on the focus window.
  static void setPresentDetails(PresentParams *lpParams, HWND hWnd);
  // Swap effect and presentation interval for the mode the parameters hold
  // and the frame-rate cap.
  static void setSwapAndInterval(PresentParams *lpParams, int32_t nMaxFrameRate);

  // Blending state (the alpha calls do nothing here).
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
  // The levels and usage of a managed texture: a chain down to 64 for a
  // picture in one texture, else one level.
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
