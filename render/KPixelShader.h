#ifndef KPIXELSHADER_H
#define KPIXELSHADER_H

#include <stdint.h>

#include "core/KObjectBase.h"

// One compiled pixel program of the current renderer (shader bytecode for
// Direct3D, fragment-program text for OpenGL), applied by
// KWindow::setPixelShader. Shaders come only from KQEL::createKPixelShader.
class KPixelShader : public KObjectListable {
public:
  ~KPixelShader() override {}                                       // 0 frees the program
  virtual bool loadShader(const char *lpszPath);                    // 1 common: the whole file through the resource layer, then loadShaderFromPtr
  virtual bool loadShaderFromPtr(const void *lpData, int32_t nSize) = 0;  // 2 copy and create; false without data
  virtual void freeShader() = 0;                                    // 3
};

#endif
