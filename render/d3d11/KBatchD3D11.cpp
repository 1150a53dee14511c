#include "render/d3d11/KBatchD3D11.h"

KInstanceList<KBatchD3D11> KBatchD3D11::_instances;

KBatchD3D11::KBatchD3D11() { _instances.add(this); }

KBatchD3D11::~KBatchD3D11() { _instances.remove(this); }
