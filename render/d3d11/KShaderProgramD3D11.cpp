/*
 * Builds a vertex shader, an input layout and a pixel shader on the shared device and sets them
 * together on the shared context. Both static pointers must be set beforehand: without a device
 * create() fails, and without a context bind() does nothing.
 */
#include "render/d3d11/KShaderProgramD3D11.h"

#include "core/KQEL.h"

ID3D11Device *KShaderProgramD3D11::_lpDevice = nullptr;
ID3D11DeviceContext *KShaderProgramD3D11::_lpContext = nullptr;

// The appended offsets follow from the sizes: POSITION takes bytes 0 to 11, COLOR 12 to 15 and
// TEXCOORD 16 to 23.
const D3D11_INPUT_ELEMENT_DESC K_D3D11_TEXTURED_LAYOUT[3] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0}};

// Expects an empty program, since it writes over the three pointers without releasing what they
// held.
bool KShaderProgramD3D11::create(const void *lpVertexBytes, long nVertexSize, const void *lpPixelBytes,
                                 long nPixelSize, const D3D11_INPUT_ELEMENT_DESC *lpLayout, long nLayoutCount) {
  if (!_lpDevice) return false;
  HRESULT hr = _lpDevice->CreateVertexShader(lpVertexBytes, (SIZE_T)nVertexSize, nullptr, &vertexShader);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D11: CreateVertexShader returned %0X, ERROR", (unsigned)hr);
    return false;
  }
  // Direct3D checks the layout against the input signature in the vertex shader's bytecode, hence
  // the bytes are passed a second time.
  hr = _lpDevice->CreateInputLayout(lpLayout, (UINT)nLayoutCount, lpVertexBytes, (SIZE_T)nVertexSize, &inputLayout);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D11: CreateInputLayout returned %0X, ERROR", (unsigned)hr);
    return false;
  }
  hr = _lpDevice->CreatePixelShader(lpPixelBytes, (SIZE_T)nPixelSize, nullptr, &pixelShader);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D11: CreatePixelShader returned %0X, ERROR", (unsigned)hr);
    return false;
  }
  return true;
}

void KShaderProgramD3D11::bind() {
  if (!_lpContext) return;
  _lpContext->IASetInputLayout(inputLayout);
  _lpContext->VSSetShader(vertexShader, nullptr, 0);
  _lpContext->PSSetShader(pixelShader, nullptr, 0);
}

void KShaderProgramD3D11::release() {
  if (inputLayout) inputLayout->Release();
  if (pixelShader) pixelShader->Release();
  if (vertexShader) vertexShader->Release();
  // Cleared so that the destructor can follow an explicit release() without releasing twice.
  inputLayout = nullptr;
  pixelShader = nullptr;
  vertexShader = nullptr;
}
