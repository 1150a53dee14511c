#ifndef D3D8_HARNESS_H
#define D3D8_HARNESS_H

#include <stdint.h>

#include <vector>

#include "render/d3d8/KD3D8.h"
#include "tests/render/renderer_harness.h"

// The back buffer as the device holds it now, read with our own calls (the
// back buffer is lockable).
BackBuffer readBackBuffer(KWindowD3D *lpWindow);

// A fresh windowed window, brought to the front.
KWindowD3D *openD3D8Window(int32_t nWidth = 320, int32_t nHeight = 240, bool bStencil = false);

// The back buffer of the next flip, read just before it is presented.
BackBuffer flipAndRead(KWindowD3D *lpWindow);

// A cooperative-level seam: the device answers "lost, can be reset" while
// g_nNotResetAnswers lasts, each answer taking one.
extern int g_nNotResetAnswers;
HRESULT answerNotReset(KWindowD3D *lpWindow);

#endif
