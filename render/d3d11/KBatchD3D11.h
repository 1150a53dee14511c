#ifndef KBATCHD3D11_H
#define KBATCHD3D11_H

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

// The Direct3D 11 vertex batch; every live one is in the class's instance
// list. Until its device buffers land it keeps no vertices; the window
// already drives its buffers through a device rebuild and every flip.
class KBatchD3D11 : public KBatchPlaceholder {
public:
  KBatchD3D11();
  ~KBatchD3D11() override;

  // Before the window releases its device objects, and after it made them again.
  static void releaseAll();
  static void restoreAll();
  // At the flip: a batch that is not collecting forgets its queued vertices.
  static void resetFrameAll();

  static KInstanceList<KBatchD3D11> _instances;
};

#endif
