#ifndef KBATCHD3D9_H
#define KBATCHD3D9_H

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

// The Direct3D 9 vertex batch; every live one is in the class's instance list.
class KBatchD3D9 : public KBatchPlaceholder {
public:
  KBatchD3D9();
  ~KBatchD3D9() override;

  // The batches' part of the window's device-loss order.
  static void releaseAll();    // every batch's vertex buffer
  static void restoreAll();    // re-create them
  static void bindAll();       // the identity world matrix and the current window
  static void resetFrameAll(); // per-frame fill state

  static KInstanceList<KBatchD3D9> _instances;
};

#endif
