#ifndef KPIXELSHADERD3D11_H
#define KPIXELSHADERD3D11_H

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

// The Direct3D 11 pixel shader; every live one is in the class's instance list.
class KPixelShaderD3D11 : public KPixelShaderPlaceholder {
public:
  KPixelShaderD3D11();
  ~KPixelShaderD3D11() override;

  void *_lpShader;   // device pixel shader, null when none
  void *_lpLayout;   // input layout, null when none
  bool _bLoaded;

  static KInstanceList<KPixelShaderD3D11> _instances;
};

#endif
