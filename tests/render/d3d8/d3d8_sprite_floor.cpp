// The sprite benchmark's floor on Direct3D 8's calls.
#include "render/d3d8/KD3D8.h"
#include "render/d3d8/KGraphicD3D.h"
// After the device header, whose names it uses.
#include "tests/render/direct3d_sprite_floor.h"

SpriteFloor *makeD3D8SpriteFloor(KWindow *lpWindow) {
  return new KDirect3DSpriteFloor<KDirect3D8Calls>(static_cast<KWindowD3D *>(lpWindow)->getDevice());
}
