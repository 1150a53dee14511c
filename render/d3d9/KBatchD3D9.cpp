// The Direct3D 9 batch: the shared batch's members made on Direct3D 9's calls.
#include "render/d3d9/KBatchD3D9.h"

#include "render/d3d9/KGraphicD3D9.h"
#include "render/d3d9/KWindowD3D9.h"
// After the device header, whose names it uses.
#include "render/KBatchDirect3DBuffer.h"

template class KBatchDirect3D<KDirect3D9Calls>;

KBatchD3D9::KBatchD3D9() : KBatchDirect3D(kDirect3D9BatchAnswers) {}
