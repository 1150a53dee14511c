#ifndef KWINDOWGL_H
#define KWINDOWGL_H

#include "render/KPlaceholders.h"

// The OpenGL window. Until its device code lands it never opens.
class KWindowGL : public KWindowPlaceholder {
public:
  KWindowGL(bool bDepthBuffer, bool bStencilBuffer);
};

#endif
