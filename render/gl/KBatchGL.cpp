#include "render/gl/KBatchGL.h"

KInstanceList<KBatchGL> KBatchGL::_instances;

KBatchGL::KBatchGL() { _instances.add(this); }

KBatchGL::~KBatchGL() { _instances.remove(this); }
