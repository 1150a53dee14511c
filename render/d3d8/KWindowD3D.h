#ifndef KWINDOWD3D_H
#define KWINDOWD3D_H

#include "render/KPlaceholders.h"

// The Direct3D 8 window. Until its device code lands it never opens.
class KWindowD3D : public KWindowPlaceholder {
public:
  KWindowD3D(bool bDepthBuffer, bool bStencilBuffer);
};

#endif
