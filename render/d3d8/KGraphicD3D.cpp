// The Direct3D 8 graphic: the shared graphic's members made on Direct3D 8's
// calls.
#include "render/d3d8/KGraphicD3D.h"

#include "render/d3d8/KD3D8.h"
// After the device header, whose names they use.
#include "render/KGraphicDirect3DDraw.h"
#include "render/KGraphicDirect3DTargets.h"
#include "render/KGraphicDirect3DTextures.h"

template class KGraphicDirect3D<KDirect3D8Calls>;

KGraphicD3D::KGraphicD3D() : KGraphicDirect3D("D3D8: ") {}
