#ifndef KBATCHD3D11_H
#define KBATCHD3D11_H

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

// The Direct3D 11 vertex batch; every live one is in the class's instance list.
class KBatchD3D11 : public KBatchPlaceholder {
public:
  KBatchD3D11();
  ~KBatchD3D11() override;

  static KInstanceList<KBatchD3D11> _instances;
};

#endif
