#ifndef KPIXELSHADERD3D11_H
#define KPIXELSHADERD3D11_H

#include <stdint.h>

#include "render/KInstanceList.h"
#include "render/KPixelShader.h"

class KShaderProgramD3D11;

// The Direct3D 11 pixel shader: a compiled container kept in memory and turned
// into a program with the textured vertex shader, so that the window can bind
// it in place of its own. Every live one is in the class's instance list.
class KPixelShaderD3D11 : public KPixelShader {
public:
  KPixelShaderD3D11();
  ~KPixelShaderD3D11() override;

  bool loadShaderFromPtr(const void *lpData, int32_t nSize) override;
  void freeShader() override;

  // Builds the program from the kept container (again after a device rebuild).
  bool createProgram();
  // Releases the program of every live shader and keeps their containers.
  static void releaseAll();

  KShaderProgramD3D11 *_lpProgram;  // null when none was built
  unsigned char *_lpBytecode;        // the kept container, null when none
  int32_t _nBytecodeSize;

  static KInstanceList<KPixelShaderD3D11> _instances;

private:
  void deleteProgram();
};

#endif
