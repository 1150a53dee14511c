#include "player/CFunctionKeys.h"

#include "render/KInput.h"

namespace {

// The Windows virtual-key code of F1, which the key-state query takes; F2 to
// F12 follow it.
const int32_t kVkF1 = 0x70;

}  // namespace

CFunctionKeys::CFunctionKeys() : _nDown{}, _lpOutlined(nullptr) {}

void CFunctionKeys::poll(bool bPressed[kKeys]) {
  for (int32_t i = 0; i < kKeys; i++) {
    uint8_t nNow = KInput::isKeyDown(kVkF1 + i) ? 1 : 0;
    bPressed[i] = nNow && !_nDown[i];
    _nDown[i] = nNow;
  }
}

bool CFunctionKeys::outlineMoved(const KUIElement *lpOutlined) {
  bool bMoved = lpOutlined != _lpOutlined;
  _lpOutlined = lpOutlined;
  return bMoved;
}
