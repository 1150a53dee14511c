#ifndef KGRAPHICGL_H
#define KGRAPHICGL_H

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

// The OpenGL graphic; every live one is in the class's instance list.
class KGraphicGL : public KGraphicPlaceholder {
public:
  KGraphicGL();
  ~KGraphicGL() override;

  static KInstanceList<KGraphicGL> _instances;
};

#endif
