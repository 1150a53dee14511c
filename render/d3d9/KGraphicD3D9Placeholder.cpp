/*
 * Keeps each graphic listed in _instances from construction to destruction.
 */
#include "render/d3d9/KGraphicD3D9.h"

KInstanceList<KGraphicD3D9> KGraphicD3D9::_instances;

KGraphicD3D9::KGraphicD3D9() { _instances.add(this); }

KGraphicD3D9::~KGraphicD3D9() { _instances.remove(this); }
