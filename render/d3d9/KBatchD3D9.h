#ifndef KBATCHD3D9_H
#define KBATCHD3D9_H

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

// Pixel centres at whole coordinates; static triangles reversed.
const KBatchDeviceAnswers kDirect3D9BatchAnswers = {-0.5f, true, false};

#ifndef _WIN32

// Direct3D 9 exists only on Windows: elsewhere its batch never allocates.
class KBatchD3D9 : public KBatchPlaceholder {
 public:
  KBatchD3D9();
  ~KBatchD3D9() override;

  static KInstanceList<KBatchD3D9> _instances;
};

#else

#include "render/KBatchDirect3D.h"
#include "render/d3d9/KDirect3D9Calls.h"

// The Direct3D 9 vertex batch: the batch Direct3D 9 shares with Direct3D 8, on
// Direct3D 9's calls.
class KBatchD3D9 : public KBatchDirect3D<KDirect3D9Calls> {
 public:
  KBatchD3D9();
};

#endif

#endif
