#ifndef KPIXELSHADERGL_H
#define KPIXELSHADERGL_H

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

// The OpenGL pixel shader; every live one is in the class's instance list.
class KPixelShaderGL : public KPixelShaderPlaceholder {
public:
  KPixelShaderGL();
  ~KPixelShaderGL() override;
  // 4: the value of program parameter nIndex (0..7), four floats, for the next bind.
  virtual void setParameter(int32_t nIndex, const float *lpValue);

  int32_t _nProgram;         // fragment program, -1 when none
  int32_t _nRectProgram;     // the same for rectangle textures, -1 when none
  float _fParameters[8][4];  // program parameters

  static KInstanceList<KPixelShaderGL> _instances;
};

#endif
