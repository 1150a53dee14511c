/*
 * Builds the window from its placeholder base, passing both flags through.
 */
#include "render/d3d11/KWindowD3D11.h"

KWindowD3D11::KWindowD3D11(bool bDepthBuffer, bool bStencilBuffer)
    : KWindowPlaceholder(bDepthBuffer, bStencilBuffer, "D3D11: ") {}
