#ifndef KGRAPHICD3D_H
#define KGRAPHICD3D_H

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

#ifndef _WIN32

// Direct3D 8 exists only on Windows: elsewhere its graphic holds its common
// state and draws nothing.
class KGraphicD3D : public KGraphicPlaceholder {
 public:
  KGraphicD3D();
  ~KGraphicD3D() override;

  static KInstanceList<KGraphicD3D> _instances;
};

#else

#include "render/KGraphicDirect3D.h"
#include "render/d3d8/KDirect3D8Calls.h"

// The Direct3D 8 graphic: the graphic Direct3D 8 shares with Direct3D 9, on
// Direct3D 8's calls. Its mipmap chains are made on the processor.
class KGraphicD3D : public KGraphicDirect3D<KDirect3D8Calls> {
 public:
  KGraphicD3D();
};

#endif

#endif
