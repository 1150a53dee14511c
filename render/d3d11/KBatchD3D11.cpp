#include "render/d3d11/KBatchD3D11.h"

namespace {
// Pixel centres at half coordinates; static triangles reversed, as on every Direct3D.
const KBatchDeviceAnswers kDirect3D11Answers = {0.0f, true};
}  // namespace

KInstanceList<KBatchD3D11> KBatchD3D11::_instances;

KBatchD3D11::KBatchD3D11() : KBatchPlaceholder(kDirect3D11Answers) { _instances.add(this); }

KBatchD3D11::~KBatchD3D11() { _instances.remove(this); }

void KBatchD3D11::releaseAll() {
  _instances.forEach([](KBatchD3D11 *lpBatch) { lpBatch->releaseVertexBuffer(); });
}

void KBatchD3D11::restoreAll() {
  _instances.forEach([](KBatchD3D11 *lpBatch) { lpBatch->createVertexBuffer(); });
}

void KBatchD3D11::resetFrameAll() {
  _instances.forEach([](KBatchD3D11 *lpBatch) {
    if (!lpBatch->_bActive && lpBatch->_nPending == 0) lpBatch->_nRingStart = 0;
  });
}
