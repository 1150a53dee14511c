#ifndef KGRAPHICD3D11_H
#define KGRAPHICD3D11_H

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

#ifdef _WIN32
#include <d3d11.h>

#include "core/KMatrix.h"

class KWindowD3D11;

// The vertex of coloured and textured draws: position (y negated), colour
// bytes red, green, blue, alpha in memory, texture coordinates.
struct VaxelD3D11DynLVertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};

// The vertex of the colour-and-mask blit: two pairs of texture coordinates.
struct VaxelD3D11MultiVertex {
  float x, y, z;
  uint32_t color;
  float uc, vc;
  float um, vm;
};
#endif

// The Direct3D 11 graphic; every live one is in the class's instance list.
// Its textures and blits are still to come: today it fills rectangles, and
// the class keeps the device objects and the draw-state cache every Direct3D
// 11 draw goes through.
class KGraphicD3D11 : public KGraphicPlaceholder {
public:
  KGraphicD3D11();
  ~KGraphicD3D11() override;

  static KInstanceList<KGraphicD3D11> _instances;

#ifdef _WIN32
  void fillRect(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) override;

  // Once the window has (re)made its rendering resources: the vertex
  // buffers, samplers and blend states on its device, and a reset draw state.
  static void setup(KWindowD3D11 *lpWindow);
  // Before the window releases its device: the class objects and every
  // graphic's picture.
  static void releaseAll();
  // After the window rebuilt its device objects: the picture made again.
  void reloadGraphic();
  // A render target begun and never ended is reported at the flip.
  static void checkMissingEndRenderToTarget();
  // Nothing bound, nothing cached; the window's world matrix the identity.
  static void resetDrawState();
  // An untextured quad of one colour, blended by its alpha; nothing when it
  // is transparent. Game pixels, y downward.
  static void drawSolidQuad(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA);
  // The first nCount vertices of _stagedVertices through the dynamic buffer.
  static void submitVertices(int32_t nCount, D3D11_PRIMITIVE_TOPOLOGY nTopology);

  static KWindowD3D11 *_lpWindow;
  static ID3D11Device *_lpD3DDevice;
  static ID3D11DeviceContext *_lpD3DContext;
  static ID3D11Buffer *_lpDynLVertexBuffer;        // four VaxelD3D11DynLVertex
  static ID3D11Buffer *_lpMultiVertexBuffer;       // four VaxelD3D11MultiVertex
  static ID3D11SamplerState *_lpSamplerStates[2][3];  // point, linear; clamp, wrap, mirror
  static ID3D11BlendState *_lpBlendStates[3];      // none, alpha, additive
  static ID3D11BlendState *_lpCustomBlendState;
  // A 1 x 1 opaque white texture: what the stencil programs sample for untextured draws.
  static ID3D11ShaderResourceView *_lpWhiteView;
  static KGraphicD3D11 *_lpTargetStack[4];
  static ID3D11ShaderResourceView *_lpBoundView;
  static float _fBoundTextureWidth;
  static float _fBoundTextureHeight;
  static int32_t _nCachedFilter;                   // -1 nothing assumed
  static int32_t _nCachedAddress;
  static int32_t _nCachedBlendState;
  static int32_t _nCachedSrcBlend;
  static int32_t _nCachedDstBlend;
  static int32_t _nCachedSrcBlendAlpha;
  static int32_t _nCachedDstBlendAlpha;
  static bool _bWorldChanged;                      // a draw left its own world matrix
  static bool _bCorrectTransformed;                // the window's aspect correction, for the batch
  static float _fTransformedScaleX;
  static float _fTransformedScaleY;
  static float _fTransformedOffsetX;
  static float _fTransformedOffsetY;
  static KMatrix _identityMatrix;
  static VaxelD3D11DynLVertex _stagedVertices[4];

private:
  // The window's untextured program and blending for one colour, and the
  // world matrix back to the identity when a draw changed it.
  static void applyUntexturedState();
  static void setBlendState(int32_t nState);
  static void drawColouredQuad(float fX1, float fY1, float fX2, float fY2, float fZ, float fR, float fG, float fB,
                               float fA);
#endif
};

#endif
