#include "render/d3d9/KPixelShaderD3D9.h"

KInstanceList<KPixelShaderD3D9> KPixelShaderD3D9::_instances;

KPixelShaderD3D9::KPixelShaderD3D9() : _lpShader(nullptr), _lpBytecode(nullptr) { _instances.add(this); }

KPixelShaderD3D9::~KPixelShaderD3D9() { _instances.remove(this); }

// Shaders hold no device objects yet.
void KPixelShaderD3D9::releaseAll() {}
void KPixelShaderD3D9::restoreAll() {}
