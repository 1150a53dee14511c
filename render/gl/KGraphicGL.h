#ifndef KGRAPHICGL_H
#define KGRAPHICGL_H

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

class KBatchGL;
class KWindowGL;

// The OpenGL graphic; every live one is in the class's instance list. Its
// textures and blits are still to come: today it fills rectangles, and the
// class keeps the render-state cache every OpenGL draw goes through.
class KGraphicGL : public KGraphicPlaceholder {
public:
  KGraphicGL();
  ~KGraphicGL() override;

  static KInstanceList<KGraphicGL> _instances;

#ifdef _WIN32
  void fillRect(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) override;

  // The render-state cache: all of it as after a fresh context, drawing for the window.
  static void resetRenderState(KWindowGL *lpWindow);
  // No texture bound: texturing and texture coordinates off.
  static void forgetBoundTexture();
  // The blend-function-separate entry, called only when the factors change.
  static void setBlendFactors(unsigned int nSrc, unsigned int nDst, unsigned int nSrcAlpha, unsigned int nDstAlpha);
  // An untextured quad of one colour, blended by its alpha; nothing when it is
  // transparent. Game pixels, y downward (flipped against the target height).
  static void drawSolidQuad(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA);
  // A render target begun and never ended is reported at the flip.
  static void checkMissingEndRenderToTarget();

  static KWindowGL *_lpWindow;          // the window the graphics draw for
  static float _fTargetHeight;          // y flip: the game height, 0 in a render target
  static int32_t _nBoundTexture;        // -1 none
  static int32_t _nBoundTarget;         // -1 none
  static float _fTexDivisorU;
  static float _fTexDivisorV;
  static int32_t _nBlendSrc;            // -1 none
  static int32_t _nBlendDst;
  static int32_t _nBlendSrcAlpha;
  static int32_t _nBlendDstAlpha;
  static bool _bColorChanged;           // the current colour may not be opaque white
  static KBatchGL *_lpBoundBatch;       // whose arrays are bound; null: the quad arrays
  static KGraphicGL *_lpTargetStack[4];
  static float _quadVertices[4 * 3];
  static float _quadTexCoords[4 * 2];
  static float _quadColors[4 * 4];
  static float _maskTexCoords[4 * 2];
#endif
};

#endif
