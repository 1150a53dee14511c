#ifndef KPIXELSHADERD3D9_H
#define KPIXELSHADERD3D9_H

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

// The Direct3D 9 pixel shader; every live one is in the class's instance list.
class KPixelShaderD3D9 : public KPixelShaderPlaceholder {
public:
  KPixelShaderD3D9();
  ~KPixelShaderD3D9() override;

  void *_lpShader;           // device pixel shader, null when none
  unsigned char *_lpBytecode;  // owned copy of the program

  // The shaders' part of the window's device-loss order.
  static void releaseAll();  // every shader's device object
  static void restoreAll();  // re-create them from their programs

  static KInstanceList<KPixelShaderD3D9> _instances;
};

#endif
