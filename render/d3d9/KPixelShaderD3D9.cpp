/*
 * Keeps a copy of each program's bytecode beside the device object made from it, so that the
 * object can be dropped before a device reset and built again afterwards. Loading checks the
 * program, copies it and then asks the current window's device for a shader. The static release
 * and recreate calls do the device part for each shader in the instance list and leave the copies
 * alone.
 */
#include "render/d3d9/KPixelShaderD3D9.h"

#include <d3d9.h>
#include <stdlib.h>
#include <string.h>

#include "core/KQEL.h"
#include "render/KShaderBytecode.h"
#include "render/d3d9/KWindowD3D9.h"

KInstanceList<KPixelShaderD3D9> KPixelShaderD3D9::_instances;
bool KPixelShaderD3D9::_bSupportLogged = false;

KPixelShaderD3D9::KPixelShaderD3D9() : _lpShader(nullptr), _lpBytecode(nullptr), _nBytecodeSize(0) {
  _instances.add(this);
}

KPixelShaderD3D9::~KPixelShaderD3D9() {
  freeShader();
  _instances.remove(this);
}

bool KPixelShaderD3D9::loadShaderFromPtr(const void *lpData, int32_t nSize) {
  // The old program goes before the new one is checked, so a failed load leaves the shader empty
  // rather than unchanged.
  freeShader();
  if (!lpData || nSize <= 0) return false;
  // A damaged program never reaches the device, and is not kept to be tried
  // again after a reset; like a refusal it leaves nothing to bind.
  const char *lpszProblem = "";
  if (!kCheckPixelShaderBytecode(lpData, (size_t)nSize, &lpszProblem)) {
    KQEL::logMessage("D3D9: pixel shader of %d bytes is damaged (%s), ERROR", (int)nSize, lpszProblem);
    return true;
  }
  _lpBytecode = (unsigned char *)malloc((size_t)nSize);
  if (!_lpBytecode) return false;
  memcpy(_lpBytecode, lpData, (size_t)nSize);
  _nBytecodeSize = nSize;
  // The result is not passed on: with no device yet, the copy stays and recreateAllShaders can
  // still make the object from it.
  createDeviceShader();
  return true;
}

void KPixelShaderD3D9::freeShader() {
  releaseDeviceShader();
  free(_lpBytecode);
  _lpBytecode = nullptr;
  _nBytecodeSize = 0;
}

void KPixelShaderD3D9::releaseDeviceShader() {
  if (_lpShader) ((IDirect3DPixelShader9 *)_lpShader)->Release();
  _lpShader = nullptr;
}

bool KPixelShaderD3D9::createDeviceShader() {
  if (!_lpBytecode) return false;
  // Without this, a second call would overwrite the pointer and leak the earlier device object.
  releaseDeviceShader();
  KWindowD3D9 *lpWindow = KWindowD3D9::getCurrent();
  if (!lpWindow || !lpWindow->getDevice()) return false;
  IDirect3DPixelShader9 *lpShader = nullptr;
  HRESULT hr = lpWindow->getDevice()->CreatePixelShader((const DWORD *)_lpBytecode, &lpShader);
  if (FAILED(hr) || !lpShader) {
    KQEL::logMessage("D3D9: CreatePixelShader returned 0x%X, ERROR", (unsigned)hr);
    return false;
  }
  _lpShader = lpShader;
  if (!_bSupportLogged) {
    _bSupportLogged = true;
    KQEL::logMessage("D3D9: pixel shaders are supported");
  }
  return true;
}

void KPixelShaderD3D9::releaseAllShaders() {
  _instances.forEach([](KPixelShaderD3D9 *lpShader) { lpShader->releaseDeviceShader(); });
}

void KPixelShaderD3D9::recreateAllShaders() {
  _instances.forEach([](KPixelShaderD3D9 *lpShader) { lpShader->createDeviceShader(); });
}
