#ifndef KWINDOWD3D11_H
#define KWINDOWD3D11_H

#include "render/KPlaceholders.h"

// The Direct3D 11 window. Until its device code lands it never opens.
class KWindowD3D11 : public KWindowPlaceholder {
public:
  KWindowD3D11(bool bDepthBuffer, bool bStencilBuffer);
};

#endif
