/*
 * Keeps the lists of live graphics and batches on platforms without Direct3D 8: constructors add
 * each object, destructors remove it again.
 */
#include "render/d3d8/KBatchD3D.h"
#include "render/d3d8/KGraphicD3D.h"

KInstanceList<KGraphicD3D> KGraphicD3D::_instances;

KGraphicD3D::KGraphicD3D() { _instances.add(this); }

KGraphicD3D::~KGraphicD3D() { _instances.remove(this); }

KInstanceList<KBatchD3D> KBatchD3D::_instances;

KBatchD3D::KBatchD3D() : KBatchPlaceholder(kDirect3D8BatchAnswers) { _instances.add(this); }

KBatchD3D::~KBatchD3D() { _instances.remove(this); }
