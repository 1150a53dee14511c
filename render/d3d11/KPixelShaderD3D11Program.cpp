// The device half of KPixelShaderD3D11: its program.
#include "render/d3d11/KPixelShaderD3D11.h"

#include "render/d3d11/KShaderProgramD3D11.h"
#include "render/d3d11/KWindowD3D11.h"
#include "shaders/KBuiltinShaders.h"

bool KPixelShaderD3D11::createProgram() {
  if (!_lpBytecode) return false;
  deleteProgram();
  // A failed creation keeps the empty record; the next rebuild tries again.
  _lpProgram = new KShaderProgramD3D11;
  return _lpProgram->create(d3d11VertexTextured, (long)sizeof(d3d11VertexTextured), _lpBytecode, _nBytecodeSize,
                            K_D3D11_TEXTURED_LAYOUT, 3);
}

void KPixelShaderD3D11::deleteProgram() {
  if (_lpProgram && KWindowD3D11::_lpCurrent) KWindowD3D11::_lpCurrent->forgetProgram(_lpProgram);
  delete _lpProgram;
  _lpProgram = nullptr;
}
