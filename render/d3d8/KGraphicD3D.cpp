#include "render/d3d8/KGraphicD3D.h"

KInstanceList<KGraphicD3D> KGraphicD3D::_instances;

KGraphicD3D::KGraphicD3D() { _instances.add(this); }

KGraphicD3D::~KGraphicD3D() { _instances.remove(this); }
