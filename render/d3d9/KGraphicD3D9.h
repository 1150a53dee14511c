#ifndef KGRAPHICD3D9_H
#define KGRAPHICD3D9_H

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

#ifndef _WIN32

// Direct3D 9 exists only on Windows: elsewhere its graphic holds its common
// state and draws nothing.
class KGraphicD3D9 : public KGraphicPlaceholder {
 public:
  KGraphicD3D9();
  ~KGraphicD3D9() override;

  static KInstanceList<KGraphicD3D9> _instances;
};

#else

#include "render/KGraphicDirect3D.h"
#include "render/d3d9/KDirect3D9Calls.h"

// The Direct3D 9 graphic: the graphic Direct3D 9 shares with Direct3D 8, on
// Direct3D 9's calls.
class KGraphicD3D9 : public KGraphicDirect3D<KDirect3D9Calls> {
 public:
  KGraphicD3D9();
};

#endif

#endif
