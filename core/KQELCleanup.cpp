#include "core/KQEL.h"
#include "image/KImage.h"
#include "resource/KResource.h"

// Engine subsystems that keep global state are torn down here, once the game
// has ended: the archives, then the image handlers (fonts come first once
// they exist).
void KQEL::cleanup() {
  KResource::cleanup();
  KImage::unregisterHandlers();
}
