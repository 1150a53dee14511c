#ifndef KGRAPHICD3D9_H
#define KGRAPHICD3D9_H

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

// The Direct3D 9 graphic; every live one is in the class's instance list.
class KGraphicD3D9 : public KGraphicPlaceholder {
public:
  KGraphicD3D9();
  ~KGraphicD3D9() override;

  static KInstanceList<KGraphicD3D9> _instances;
};

#endif
