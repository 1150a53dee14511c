#ifndef KSHADERPROGRAMD3D11_H
#define KSHADERPROGRAMD3D11_H

#include <d3d11.h>

// One vertex shader, one pixel shader and one input layout bound together:
// the built-in programs of the window and the program of each user shader.
class KShaderProgramD3D11 {
public:
  KShaderProgramD3D11() : vertexShader(nullptr), pixelShader(nullptr), inputLayout(nullptr) {}
  ~KShaderProgramD3D11() { release(); }

  // Creates the three objects on _lpDevice; a failure is logged and leaves the
  // objects made so far, which release() frees.
  bool create(const void *lpVertexBytes, long nVertexSize, const void *lpPixelBytes, long nPixelSize,
              const D3D11_INPUT_ELEMENT_DESC *lpLayout, long nLayoutCount);
  // Sets the layout and both shaders on _lpContext.
  void bind();
  void release();

  ID3D11VertexShader *vertexShader;
  ID3D11PixelShader *pixelShader;
  ID3D11InputLayout *inputLayout;

  // The window's device and immediate context, set when its rendering resources are made.
  static ID3D11Device *_lpDevice;
  static ID3D11DeviceContext *_lpContext;
};

// The vertex of the textured programs and of user shaders: POSITION, COLOR, TEXCOORD.
extern const D3D11_INPUT_ELEMENT_DESC K_D3D11_TEXTURED_LAYOUT[3];

#endif
