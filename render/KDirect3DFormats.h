#ifndef KDIRECT3DFORMATS_H
#define KDIRECT3DFORMATS_H

// Format questions that the Direct3D 9 and Direct3D 8 objects answer alike:
// texture and render-target formats for the back buffer, and the automatic
// depth-stencil format of the present parameters. The Direct3D and present
// parameter types are the version's own, so this header includes no Direct3D
// header: a back end includes it after its own (d3d9.h or d3d8.h).

#include <stdint.h>

#include "render/KWindowCaps.h"

// Whether a format can be a texture (or a render-target texture) beside the back buffer.
template <class Direct3D>
bool kCheckTextureFormat(Direct3D *lpD3D, D3DFORMAT backBuffer, int32_t nFormat, bool bRenderTarget) {
  return SUCCEEDED(lpD3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, backBuffer,
                                            bRenderTarget ? D3DUSAGE_RENDERTARGET : 0, D3DRTYPE_TEXTURE,
                                            (D3DFORMAT)nFormat));
}

template <class Direct3D>
struct KDepthStencilQuery {
  Direct3D *lpD3D;
  D3DFORMAT backBuffer;

  static bool accepts(int32_t nFormat, void *lpUser) {
    KDepthStencilQuery *q = (KDepthStencilQuery *)lpUser;
    return SUCCEEDED(q->lpD3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, q->backBuffer,
                                                 D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, (D3DFORMAT)nFormat)) &&
           SUCCEEDED(q->lpD3D->CheckDepthStencilMatch(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, q->backBuffer, q->backBuffer,
                                                      (D3DFORMAT)nFormat));
  }
};

// Sets the automatic depth-stencil format of the present parameters for
// their back-buffer format (see findDepthStencilFormat); off, and 0 bits,
// when none fits.
template <class Direct3D, class PresentParams>
bool kChooseDepthStencil(Direct3D *lpD3D, PresentParams *lpParams, bool bStencil, int32_t *lpDepthBits,
                         int32_t *lpStencilBits) {
  KDepthStencilQuery<Direct3D> query = {lpD3D, lpParams->BackBufferFormat};
  KDepthStencilFormat format;
  bool bFound = findDepthStencilFormat(bStencil, KDepthStencilQuery<Direct3D>::accepts, &query, &format);
  *lpDepthBits = format.nDepthBits;
  *lpStencilBits = format.nStencilBits;
  lpParams->EnableAutoDepthStencil = bFound ? TRUE : FALSE;
  lpParams->AutoDepthStencilFormat = bFound ? (D3DFORMAT)format.nFormat : D3DFMT_UNKNOWN;
  return bFound;
}

#endif
