#include "render/gl/KPixelShaderGL.h"

KInstanceList<KPixelShaderGL> KPixelShaderGL::_instances;

KPixelShaderGL::KPixelShaderGL() : _nProgram(-1), _nRectProgram(-1), _fParameters{} { _instances.add(this); }

KPixelShaderGL::~KPixelShaderGL() { _instances.remove(this); }

void KPixelShaderGL::setParameter(int32_t nIndex, const float *lpValue) {
  if (nIndex < 0 || nIndex >= 8 || !lpValue) return;
  for (int i = 0; i < 4; i++) _fParameters[nIndex][i] = lpValue[i];
}
