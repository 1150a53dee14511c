#ifndef KD3D11OBJECTS_H
#define KD3D11OBJECTS_H

// Small helpers of the Direct3D 11 back end's device objects.

#include <string.h>

#include <d3d11.h>

// Releases an object when there is one and forgets it.
template <class T> void kRelease(T **lpObject) {
  if (*lpObject) (*lpObject)->Release();
  *lpObject = nullptr;
}

// A w x h texture of one level and one sample.
inline D3D11_TEXTURE2D_DESC kTextureDesc(int32_t nWidth, int32_t nHeight, DXGI_FORMAT nFormat, D3D11_USAGE nUsage,
                                         UINT nBindFlags, UINT nCPUAccess) {
  D3D11_TEXTURE2D_DESC desc;
  memset(&desc, 0, sizeof(desc));
  desc.Width = (UINT)nWidth;
  desc.Height = (UINT)nHeight;
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = nFormat;
  desc.SampleDesc.Count = 1;
  desc.Usage = nUsage;
  desc.BindFlags = nBindFlags;
  desc.CPUAccessFlags = nCPUAccess;
  return desc;
}

// A buffer the CPU rewrites whole (mapped with discard).
inline D3D11_BUFFER_DESC kDynamicBufferDesc(UINT nBytes, UINT nBindFlags) {
  D3D11_BUFFER_DESC desc;
  memset(&desc, 0, sizeof(desc));
  desc.ByteWidth = nBytes;
  desc.Usage = D3D11_USAGE_DYNAMIC;
  desc.BindFlags = nBindFlags;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  return desc;
}

#endif
