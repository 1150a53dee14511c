#include "render/d3d8/KBatchD3D.h"

KInstanceList<KBatchD3D> KBatchD3D::_instances;

KBatchD3D::KBatchD3D() { _instances.add(this); }

KBatchD3D::~KBatchD3D() { _instances.remove(this); }
