// The draw pass of a frame: the UI tree layer by layer, the scenes' layers
// 0 to 8 and then the cursor layer.
#include "player/CPlayer.h"
#include "player/CSprite.h"
#include "render/KWindow.h"
#include "ui/KUIElement.h"

namespace {

const int32_t kCursorLayer = 99;

}  // namespace

void CPlayer::draw() {
  if (_lpKWindow) _lpKWindow->setWorldView(0, 0, 0, 1.0f, true);
  for (int32_t nLayer = 0; nLayer < CPLAYER_LAYERS; nLayer++) KUIElement::blitAll(nLayer);
  if (_bTouchMode || (_lpKWindow && _lpKWindow->canDisplayMouse())) KUIElement::blitAll(kCursorLayer);
}
