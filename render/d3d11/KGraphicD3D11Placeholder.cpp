/*
 * Keeps each graphic in the class's instance list from construction to destruction.
 */
#include "render/d3d11/KGraphicD3D11.h"

KInstanceList<KGraphicD3D11> KGraphicD3D11::_instances;

KGraphicD3D11::KGraphicD3D11() { _instances.add(this); }

KGraphicD3D11::~KGraphicD3D11() { _instances.remove(this); }
