#ifndef KWINDOWD3D9_H
#define KWINDOWD3D9_H

#include "render/KPlaceholders.h"

// The Direct3D 9 window. Until its device code lands it never opens.
class KWindowD3D9 : public KWindowPlaceholder {
public:
  KWindowD3D9(bool bDepthBuffer, bool bStencilBuffer);
};

#endif
