/*
 * Hands both buffer flags and a "D3D8: " prefix to the placeholder base.
 */
#include "render/d3d8/KWindowD3D.h"

KWindowD3D::KWindowD3D(bool bDepthBuffer, bool bStencilBuffer)
    : KWindowPlaceholder(bDepthBuffer, bStencilBuffer, "D3D8: ") {}
