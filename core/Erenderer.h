#ifndef ERENDERER_H
#define ERENDERER_H

#include <stdint.h>

// Renderer types; scripts see the same names and numbers. The foundation's
// factories keep the current one; the render layer's table maps each to its
// back end. KQEL.h declares this type opaquely, so its underlying type must
// stay int32_t.
enum Erenderer : int32_t {
  K_DIRECTX = 0,    // Direct3D 8
  K_OPENGL = 1,     // OpenGL
  K_SOFT = 2,       // no back end: the factories return null
  K_DIRECTX9 = 3,   // Direct3D 9, the default
  K_DIRECTX11 = 4,  // Direct3D 11
};

#endif
