#ifndef KBATCHGL_H
#define KBATCHGL_H

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

// The OpenGL vertex batch; every live one is in the class's instance list.
class KBatchGL : public KBatchPlaceholder {
public:
  KBatchGL();
  ~KBatchGL() override;

  static KInstanceList<KBatchGL> _instances;
};

#endif
