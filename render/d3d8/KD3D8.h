#ifndef KD3D8_H
#define KD3D8_H

// The Direct3D 8 headers with the device state the whole back end shares.
// Never in a file that includes the Direct3D 9 or 11 headers: their types
// carry the same names.

#include <windows.h>
#include <d3d8.h>

#include "render/d3d8/KWindowD3D.h"

// The one set of present parameters of the device, kept for every Reset;
// mode changes and the frame-rate switch edit it in place.
extern D3DPRESENT_PARAMETERS g_d3d8PresentParams;
// The desktop's format at creation: the windowed back buffer's.
extern D3DFORMAT g_d3d8DesktopFormat;

#endif
