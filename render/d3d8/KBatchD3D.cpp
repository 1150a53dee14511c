#include "render/d3d8/KBatchD3D.h"

namespace {
// Pixel centres at whole coordinates; static triangles reversed.
const KBatchDeviceAnswers kDirect3D8Answers = {-0.5f, true};
}  // namespace

KInstanceList<KBatchD3D> KBatchD3D::_instances;

KBatchD3D::KBatchD3D() : KBatchPlaceholder(kDirect3D8Answers) { _instances.add(this); }

KBatchD3D::~KBatchD3D() { _instances.remove(this); }

void KBatchD3D::bindWindow(KWindowD3D *lpWindow) {}
void KBatchD3D::releaseAllBuffers() {}
void KBatchD3D::createAllBuffers() {}

void KBatchD3D::resetFrameAll() {
  _instances.forEach([](KBatchD3D *lpBatch) {
    lpBatch->_nPending = 0;
    lpBatch->_bActive = false;
  });
}
