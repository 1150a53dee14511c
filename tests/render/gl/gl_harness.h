#ifndef GL_HARNESS_H
#define GL_HARNESS_H

// The OpenGL window under test: its back buffer read with the test's own GL
// calls, before the flip swaps it.

#include "render/gl/KWindowGL.h"
#include "tests/render/renderer_harness.h"

BackBuffer readGLBackBuffer(KWindowGL *lpWindow);

#endif
