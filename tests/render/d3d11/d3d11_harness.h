#ifndef D3D11_HARNESS_H
#define D3D11_HARNESS_H

// The Direct3D 11 window under test: its back buffer read with the test's
// own device calls, and windows opened on a 10_0 device, where Wine brings
// the constants to the shaders (at 9_1 it does not).

#include "render/d3d11/KWindowD3D11.h"
#include "tests/render/renderer_harness.h"

// The tests' feature level for every window made from here on.
void useTestFeatureLevel();
// A windowed w x h game window with the recorder installed, in the foreground; null on failure.
KWindowD3D11 *openD3D11Window(int32_t nWidth, int32_t nHeight, bool bDepth = false, bool bStencil = false);
// The whole back buffer through a staging copy, read at its row pitch.
BackBuffer readD3D11BackBuffer(KWindowD3D11 *lpWindow);
// The whole display as it shows now, read through the desktop's device context.
BackBuffer readScreen();

#endif
