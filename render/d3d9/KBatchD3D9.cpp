#include "render/d3d9/KBatchD3D9.h"

KInstanceList<KBatchD3D9> KBatchD3D9::_instances;

KBatchD3D9::KBatchD3D9() { _instances.add(this); }

KBatchD3D9::~KBatchD3D9() { _instances.remove(this); }

// Batches hold no vertex buffers yet.
void KBatchD3D9::releaseAll() {}
void KBatchD3D9::restoreAll() {}
void KBatchD3D9::bindAll() {}
void KBatchD3D9::resetFrameAll() {}
