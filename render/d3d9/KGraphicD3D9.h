#ifndef KGRAPHICD3D9_H
#define KGRAPHICD3D9_H

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

// The Direct3D 9 graphic; every live one is in the class's instance list.
class KGraphicD3D9 : public KGraphicPlaceholder {
public:
  KGraphicD3D9();
  ~KGraphicD3D9() override;

  // The graphics' part of the window's device-loss order.
  static void releaseAll(bool bFullRelease);  // every graphic's device objects
  static void restoreRenderTargets();         // re-create render targets after a reset
  static void fetchBackBufferSurfaces();      // the device's back-buffer surfaces
  static void endOpenRenderTarget();          // a render target left open at the end of a frame
  // An untextured quad in the current view at depth 0, blended by alpha;
  // nothing for an alpha of 0 or less. The bars and the gamma overlay.
  static void drawSolidQuad(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA);

  static KInstanceList<KGraphicD3D9> _instances;
};

#endif
