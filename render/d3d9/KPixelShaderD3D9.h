#ifndef KPIXELSHADERD3D9_H
#define KPIXELSHADERD3D9_H

#include <stdint.h>

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

#ifndef _WIN32

// Direct3D 9 exists only on Windows: elsewhere its shader never loads.
class KPixelShaderD3D9 : public KPixelShaderPlaceholder {
public:
  KPixelShaderD3D9();
  ~KPixelShaderD3D9() override;

  void *_lpShader;  // always null here

  static KInstanceList<KPixelShaderD3D9> _instances;
};

#else

// The Direct3D 9 pixel shader: model 2.0 (or later) bytecode, kept so that the
// device object can be made again after a device reset. Every live one is in
// the class's instance list.
class KPixelShaderD3D9 : public KPixelShader {
public:
  KPixelShaderD3D9();
  ~KPixelShaderD3D9() override;  // releases the device object, frees the bytecode, unlinks

  bool loadShaderFromPtr(const void *lpData, int32_t nSize) override;  // true also when the device refuses it
  void freeShader() override;

  // Asks the device for a shader from the kept bytecode; false (logged) when it refuses.
  bool createDeviceShader();

  // The shaders' part of the window's device-loss order.
  static void releaseAllShaders();   // every device object
  static void recreateAllShaders();  // from the kept bytecode

  void *_lpShader;             // IDirect3DPixelShader9, null when none
  unsigned char *_lpBytecode;  // owned copy of the program, null when empty
  int32_t _nBytecodeSize;

  static KInstanceList<KPixelShaderD3D9> _instances;
  static bool _bSupportLogged;  // "pixel shaders are supported" is logged once per process

private:
  void releaseDeviceShader();
};

#endif

#endif
