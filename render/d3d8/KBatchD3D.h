#ifndef KBATCHD3D_H
#define KBATCHD3D_H

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

class KWindowD3D;

// The Direct3D 8 vertex batch; every live one is in the class's instance list.
// It holds the common state and does not draw yet.
class KBatchD3D : public KBatchPlaceholder {
public:
  KBatchD3D();
  ~KBatchD3D() override;

  // The batches' part of the window's device-loss order.
  static void bindWindow(KWindowD3D *lpWindow);  // at device creation, after each reset and restoreState
  static void releaseAllBuffers();               // before a reset
  static void createAllBuffers();                // after it
  static void resetFrameAll();                   // at the flip: queued vertices are forgotten

  static KInstanceList<KBatchD3D> _instances;
};

#endif
