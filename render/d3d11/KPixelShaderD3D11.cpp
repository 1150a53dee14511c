#include "render/d3d11/KPixelShaderD3D11.h"

KInstanceList<KPixelShaderD3D11> KPixelShaderD3D11::_instances;

KPixelShaderD3D11::KPixelShaderD3D11() : _lpShader(nullptr), _lpLayout(nullptr), _bLoaded(false) { _instances.add(this); }

KPixelShaderD3D11::~KPixelShaderD3D11() { _instances.remove(this); }
