#ifndef KGRAPHICD3D_H
#define KGRAPHICD3D_H

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

// The Direct3D 8 graphic; every live one is in the class's instance list.
class KGraphicD3D : public KGraphicPlaceholder {
public:
  KGraphicD3D();
  ~KGraphicD3D() override;

  static KInstanceList<KGraphicD3D> _instances;
};

#endif
