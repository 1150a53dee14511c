#ifndef KD3D8_H
#define KD3D8_H

// The Direct3D 8 headers with the back end's window. Never in a file that
// includes the Direct3D 9 or 11 headers: their types carry the same names.

#include <windows.h>
#include <d3d8.h>

#include "render/d3d8/KWindowD3D.h"

#endif
