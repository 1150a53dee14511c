#ifndef KGL_H
#define KGL_H

// The system's OpenGL 1.1 header, and the few later names the back end uses.

#include <windows.h>

#include <GL/gl.h>

#ifndef GL_FRAGMENT_PROGRAM_ARB
#define GL_FRAGMENT_PROGRAM_ARB 0x8804
#endif
#ifndef GL_BGRA_EXT
#define GL_BGRA_EXT 0x80E1
#endif

#endif
