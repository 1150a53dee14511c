#ifndef KPIXELSHADERD3D_H
#define KPIXELSHADERD3D_H

#include <stdint.h>

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

#ifndef _WIN32

// Direct3D 8 exists only on Windows: elsewhere its shader never loads.
class KPixelShaderD3D : public KPixelShaderPlaceholder {
public:
  KPixelShaderD3D();
  ~KPixelShaderD3D() override;

  static KInstanceList<KPixelShaderD3D> _instances;
};

#else

// The Direct3D 8 pixel shader: ps.1.0 to ps.1.4 bytecode, kept so that the
// device handle can be made again after every device reset. Every live one is
// in the class's instance list.
class KPixelShaderD3D : public KPixelShader {
public:
  KPixelShaderD3D();
  ~KPixelShaderD3D() override;  // deletes the handle, frees the bytecode, unlinks

  bool loadShaderFromPtr(const void *lpData, int32_t nSize) override;  // true also when the device refuses it
  void freeShader() override;

  // Asks the device for a handle from the kept bytecode; false (logged) when it refuses.
  bool createDeviceShader();

  // The shaders' part of the window's device-loss order.
  static void releaseAllShaders();   // every handle, keeping the bytecode
  static void recreateAllShaders();  // from the kept bytecode

  uint32_t _nHandle;           // the device's pixel-shader handle, 0 when none
  unsigned char *_lpBytecode;  // owned copy of the program, null when empty

  static KInstanceList<KPixelShaderD3D> _instances;
  static bool _bSupportLogged;  // "pixel shaders are supported" is logged once per process

private:
  void releaseDeviceShader();
};

#endif

#endif
