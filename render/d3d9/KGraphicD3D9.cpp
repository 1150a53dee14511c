// The Direct3D 9 graphic: the shared graphic's members made on Direct3D 9's
// calls.
#include "render/d3d9/KGraphicD3D9.h"

#include "render/d3d9/KWindowD3D9.h"
// After the device header, whose names they use.
#include "render/KGraphicDirect3DDraw.h"
#include "render/KGraphicDirect3DTargets.h"
#include "render/KGraphicDirect3DTextures.h"

template class KGraphicDirect3D<KDirect3D9Calls>;

KGraphicD3D9::KGraphicD3D9() : KGraphicDirect3D("D3D9: ") {}
