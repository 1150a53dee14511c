#ifndef KGRAPHICD3D11_H
#define KGRAPHICD3D11_H

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

// The Direct3D 11 graphic; every live one is in the class's instance list.
class KGraphicD3D11 : public KGraphicPlaceholder {
public:
  KGraphicD3D11();
  ~KGraphicD3D11() override;

  static KInstanceList<KGraphicD3D11> _instances;
};

#endif
