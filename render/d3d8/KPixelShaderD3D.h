#ifndef KPIXELSHADERD3D_H
#define KPIXELSHADERD3D_H

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

// The Direct3D 8 pixel shader; every live one is in the class's instance list.
class KPixelShaderD3D : public KPixelShaderPlaceholder {
public:
  KPixelShaderD3D();
  ~KPixelShaderD3D() override;

  void *_lpShader;           // device pixel shader, null when none
  unsigned char *_lpBytecode;  // owned copy of the program

  static KInstanceList<KPixelShaderD3D> _instances;
};

#endif
