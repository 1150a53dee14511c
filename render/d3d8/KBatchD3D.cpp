#include "render/d3d8/KBatchD3D.h"

namespace {
// Pixel centres at whole coordinates; static triangles reversed.
const KBatchDeviceAnswers kDirect3D8Answers = {-0.5f, true};
}  // namespace

KInstanceList<KBatchD3D> KBatchD3D::_instances;

KBatchD3D::KBatchD3D() : KBatchPlaceholder(kDirect3D8Answers) { _instances.add(this); }

KBatchD3D::~KBatchD3D() { _instances.remove(this); }
