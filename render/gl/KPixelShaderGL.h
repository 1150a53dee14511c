#ifndef KPIXELSHADERGL_H
#define KPIXELSHADERGL_H

#include "render/KInstanceList.h"
#include "render/KPixelShader.h"

// The OpenGL pixel shader: an ARB fragment program ("!!ARBfp1.0" text),
// compiled as given for GL_TEXTURE_2D and, when it names a 2D target,
// rewritten for the rectangle target; the graphics switch between the two
// as they bind textures. Every live one is in the class's instance list.
// Nothing loads without the window's pixel-shader support.
class KPixelShaderGL : public KPixelShader {
public:
  KPixelShaderGL();
  ~KPixelShaderGL() override;  // freeShader, then unlinks

  bool loadShaderFromPtr(const void *lpData, int32_t nSize) override;
  void freeShader() override;
  // 4: program parameter nIndex (0..6) becomes four floats, sent at once and
  // again whenever the program switches target.
  virtual void setParameter(int32_t nIndex, const float *lpValue);

  // Makes the shader current, with the program for the current target.
  void bind();
  // Told by the graphics each time they enable a texture target.
  static void setTextureTarget(unsigned int nTarget);
  // No program bound or current, fragment programs off (a fresh context).
  static void forgetState();

  int32_t _nProgram;         // fragment program, -1 when none
  int32_t _nRectProgram;     // the same for rectangle textures, -1 when none
  bool _bParameterSet[8];
  float _fParameters[8][4];  // program parameters

  static KInstanceList<KPixelShaderGL> _instances;
  static KPixelShaderGL *_lpCurrent;
  static int32_t _nBoundProgram;   // -1 none
  static uint32_t _nCurrentTarget;  // the texture target the graphics enabled last

private:
  int32_t getWantedProgram() const;
  void sendParameters();
};

#endif
