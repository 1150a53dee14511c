// The Direct3D 8 batch: the shared batch's members made on Direct3D 8's calls.
#include "render/d3d8/KBatchD3D.h"

#include "render/d3d8/KD3D8.h"
#include "render/d3d8/KGraphicD3D.h"
// After the device header, whose names it uses.
#include "render/KBatchDirect3DBuffer.h"

template class KBatchDirect3D<KDirect3D8Calls>;

KBatchD3D::KBatchD3D() : KBatchDirect3D(kDirect3D8BatchAnswers) {}
