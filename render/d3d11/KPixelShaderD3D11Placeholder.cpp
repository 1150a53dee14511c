// Elsewhere than on Windows there is no device: a checked container is kept
// and no program is ever built.
#include "render/d3d11/KPixelShaderD3D11.h"

bool KPixelShaderD3D11::createProgram() { return false; }

void KPixelShaderD3D11::deleteProgram() { _lpProgram = nullptr; }
