#ifndef KGRAPHICD3D_H
#define KGRAPHICD3D_H

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

class KWindowD3D;

// The Direct3D 8 graphic; every live one is in the class's instance list.
// Its pictures are not uploaded yet: it draws the window's own untextured
// quads (the bars and the gamma overlay) and holds the common state.
class KGraphicD3D : public KGraphicPlaceholder {
public:
  KGraphicD3D();
  ~KGraphicD3D() override;

  static KInstanceList<KGraphicD3D> _instances;

#ifdef _WIN32
  // The back end's part of the window's device order.
  static void createBackBufferSurfaces(KWindowD3D *lpWindow);  // bind to the window and its device
  static void releaseDeviceObjects(bool bAll);  // before a reset (render targets) or destruction (everything)
  static void reloadRenderTargets();             // after a reset
  static void checkMissingEndRenderToTarget();   // each frame, before presenting
  // An untextured quad in the current view at depth 0, blended by alpha;
  // nothing for an alpha of 0 or less. The bars and the gamma overlay.
  static void drawSolidQuad(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA);

  static KWindowD3D *_lpWindow;  // bound by createBackBufferSurfaces
#endif
};

#endif
