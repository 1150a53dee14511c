/*
 * Gives the window, batch and pixel shader their constructors over the placeholder bases; batches
 * and shaders link into their instance lists when made and unlink when destroyed, so code walking
 * those lists still works.
 */
#include "render/d3d9/KBatchD3D9.h"
#include "render/d3d9/KPixelShaderD3D9.h"
#include "render/d3d9/KWindowD3D9.h"

KWindowD3D9::KWindowD3D9(bool bDepthBuffer, bool bStencilBuffer)
    : KWindowPlaceholder(bDepthBuffer, bStencilBuffer, "D3D9: ") {}

KInstanceList<KBatchD3D9> KBatchD3D9::_instances;

KBatchD3D9::KBatchD3D9() : KBatchPlaceholder(kDirect3D9BatchAnswers) { _instances.add(this); }

KBatchD3D9::~KBatchD3D9() { _instances.remove(this); }

KInstanceList<KPixelShaderD3D9> KPixelShaderD3D9::_instances;

KPixelShaderD3D9::KPixelShaderD3D9() : _lpShader(nullptr) { _instances.add(this); }

KPixelShaderD3D9::~KPixelShaderD3D9() { _instances.remove(this); }
