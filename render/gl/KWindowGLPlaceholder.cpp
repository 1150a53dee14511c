/*
 * Builds the OpenGL window by handing both buffer flags to KWindowPlaceholder with the log prefix
 * "OpenGL: ".
 */
#include "render/gl/KWindowGL.h"

KWindowGL::KWindowGL(bool bDepthBuffer, bool bStencilBuffer)
    : KWindowPlaceholder(bDepthBuffer, bStencilBuffer, "OpenGL: ") {}
