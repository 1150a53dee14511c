#ifndef KBATCHD3D_H
#define KBATCHD3D_H

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

// The Direct3D 8 vertex batch; every live one is in the class's instance list.
class KBatchD3D : public KBatchPlaceholder {
public:
  KBatchD3D();
  ~KBatchD3D() override;

  static KInstanceList<KBatchD3D> _instances;
};

#endif
