/*
 * Loads pixel shader bytecode, keeps a copy and turns it into a device handle. The copy outlives
 * the handle: before a device reset releaseAllShaders deletes the handles, and afterwards
 * recreateAllShaders makes new ones from the copies. Handles belong to the current window's
 * device, and 0 means there is none.
 */
#include "render/d3d8/KPixelShaderD3D.h"

#include <stdlib.h>
#include <string.h>

#include "core/KQEL.h"
#include "render/KShaderBytecode.h"
#include "render/d3d8/KD3D8.h"

KInstanceList<KPixelShaderD3D> KPixelShaderD3D::_instances;
bool KPixelShaderD3D::_bSupportLogged = false;

KPixelShaderD3D::KPixelShaderD3D() : _nHandle(0), _lpBytecode(nullptr) { _instances.add(this); }

KPixelShaderD3D::~KPixelShaderD3D() {
  freeShader();
  _instances.remove(this);
}

// False means no data or no memory. A damaged or refused program still returns true, with _nHandle
// left at 0.
bool KPixelShaderD3D::loadShaderFromPtr(const void *lpData, int32_t nSize) {
  freeShader();
  if (!lpData || nSize <= 0) return false;
  // A damaged program, or one of a model the device does not know, never
  // reaches the device and is not kept to be tried again after a reset; like
  // a refusal it leaves nothing to bind.
  const char *lpszProblem = "";
  if (!kCheckPixelShaderBytecode(lpData, (size_t)nSize, &lpszProblem, K_PIXEL_SHADER_1_0, K_PIXEL_SHADER_1_4)) {
    KQEL::logMessage("D3D8: pixel shader of %d bytes is damaged (%s), ERROR", (int)nSize, lpszProblem);
    return true;
  }
  _lpBytecode = (unsigned char *)malloc((size_t)nSize);
  if (!_lpBytecode) return false;
  memcpy(_lpBytecode, lpData, (size_t)nSize);
  // The result does not affect the return value: bytecode the device refuses now is kept and tried
  // again by recreateAllShaders.
  if (createDeviceShader() && !_bSupportLogged) {
    _bSupportLogged = true;
    KQEL::logMessage("D3D8: pixel shaders are supported");
  }
  return true;
}

void KPixelShaderD3D::freeShader() {
  releaseDeviceShader();
  free(_lpBytecode);
  _lpBytecode = nullptr;
}

void KPixelShaderD3D::releaseDeviceShader() {
  KWindowD3D *lpWindow = KWindowD3D::getCurrent();
  // Without a current window or device there is nothing to delete the handle from, so it is only
  // forgotten.
  if (_nHandle && lpWindow && lpWindow->getDevice()) lpWindow->getDevice()->DeletePixelShader(_nHandle);
  _nHandle = 0;
}

bool KPixelShaderD3D::createDeviceShader() {
  if (!_lpBytecode) return false;
  // Any earlier handle is deleted first, so repeated calls do not leak one.
  releaseDeviceShader();
  KWindowD3D *lpWindow = KWindowD3D::getCurrent();
  if (!lpWindow || !lpWindow->getDevice()) return false;
  DWORD nHandle = 0;
  HRESULT hr = lpWindow->getDevice()->CreatePixelShader((const DWORD *)_lpBytecode, &nHandle);
  if (FAILED(hr) || !nHandle) {
    KQEL::logMessage("D3D8: CreatePixelShader returned 0x%X, ERROR", (unsigned)hr);
    return false;
  }
  _nHandle = nHandle;
  return true;
}

void KPixelShaderD3D::releaseAllShaders() {
  _instances.forEach([](KPixelShaderD3D *lpShader) { lpShader->releaseDeviceShader(); });
}

void KPixelShaderD3D::recreateAllShaders() {
  _instances.forEach([](KPixelShaderD3D *lpShader) { lpShader->createDeviceShader(); });
}
