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

  static KInstanceList<KPixelShaderD3D9> _instances;
};

#endif
