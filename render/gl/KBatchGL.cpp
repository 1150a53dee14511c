#include "render/gl/KBatchGL.h"

namespace {
// Pixel centres at half coordinates; static vertices in index order.
const KBatchDeviceAnswers kOpenGLAnswers = {0.0f, false};
}  // namespace

KInstanceList<KBatchGL> KBatchGL::_instances;

KBatchGL::KBatchGL() : KBatchPlaceholder(kOpenGLAnswers) { _instances.add(this); }

KBatchGL::~KBatchGL() { _instances.remove(this); }
