/*
 * Lists live shaders on platforms without Direct3D 8, from construction to destruction.
 */
#include "render/d3d8/KPixelShaderD3D.h"

KInstanceList<KPixelShaderD3D> KPixelShaderD3D::_instances;

KPixelShaderD3D::KPixelShaderD3D() { _instances.add(this); }

KPixelShaderD3D::~KPixelShaderD3D() { _instances.remove(this); }
