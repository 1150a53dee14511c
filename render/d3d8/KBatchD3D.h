#ifndef KBATCHD3D_H
#define KBATCHD3D_H

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

// Pixel centres at whole coordinates; static triangles reversed.
const KBatchDeviceAnswers kDirect3D8BatchAnswers = {-0.5f, true, false};

#ifndef _WIN32

// Direct3D 8 exists only on Windows: elsewhere its batch never allocates.
class KBatchD3D : public KBatchPlaceholder {
 public:
  KBatchD3D();
  ~KBatchD3D() override;

  static KInstanceList<KBatchD3D> _instances;
};

#else

#include "render/KBatchDirect3D.h"
#include "render/d3d8/KDirect3D8Calls.h"

// The Direct3D 8 vertex batch: the batch Direct3D 8 shares with Direct3D 9, on
// Direct3D 8's calls.
class KBatchD3D : public KBatchDirect3D<KDirect3D8Calls> {
 public:
  KBatchD3D();
};

#endif

#endif
