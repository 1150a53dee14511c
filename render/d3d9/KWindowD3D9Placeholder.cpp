#include "render/d3d9/KWindowD3D9.h"

KWindowD3D9::KWindowD3D9(bool bDepthBuffer, bool bStencilBuffer)
    : KWindowPlaceholder(bDepthBuffer, bStencilBuffer, "D3D9: ") {}
