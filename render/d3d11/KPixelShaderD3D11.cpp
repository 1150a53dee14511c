#include "render/d3d11/KPixelShaderD3D11.h"

#include <string.h>

#include "core/KQEL.h"
#include "render/KShaderContainer.h"

KInstanceList<KPixelShaderD3D11> KPixelShaderD3D11::_instances;

KPixelShaderD3D11::KPixelShaderD3D11() : _lpProgram(nullptr), _lpBytecode(nullptr), _nBytecodeSize(0) {
  _instances.add(this);
}

KPixelShaderD3D11::~KPixelShaderD3D11() {
  freeShader();
  _instances.remove(this);
}

bool KPixelShaderD3D11::loadShaderFromPtr(const void *lpData, int32_t nSize) {
  freeShader();
  if (!lpData) return false;
  // The bytes may come from a data file: a damaged container never reaches
  // the device and, like a refusal, leaves nothing to bind; it is not kept to
  // be tried again after a rebuild.
  const char *lpszProblem = "";
  if (nSize <= 0 || !kCheckShaderContainer(lpData, (size_t)nSize, &lpszProblem)) {
    KQEL::logMessage("D3D11: pixel shader of %d bytes is damaged (%s), ERROR", (int)nSize,
                     nSize <= 0 ? "empty" : lpszProblem);
    return false;
  }
  _lpBytecode = new unsigned char[nSize];
  memcpy(_lpBytecode, lpData, (size_t)nSize);
  _nBytecodeSize = nSize;
  return createProgram();
}

void KPixelShaderD3D11::freeShader() {
  deleteProgram();
  delete[] _lpBytecode;
  _lpBytecode = nullptr;
  _nBytecodeSize = 0;
}

void KPixelShaderD3D11::releaseAll() {
  _instances.forEach([](KPixelShaderD3D11 *lpShader) { lpShader->deleteProgram(); });
}
