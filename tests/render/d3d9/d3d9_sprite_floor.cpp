// The sprite benchmark's floor on Direct3D 9's calls.
#include "render/d3d9/KGraphicD3D9.h"
#include "render/d3d9/KWindowD3D9.h"
// After the device header, whose names it uses.
#include "tests/render/direct3d_sprite_floor.h"

SpriteFloor *makeD3D9SpriteFloor(KWindow *lpWindow) {
  return new KDirect3DSpriteFloor<KDirect3D9Calls>(static_cast<KWindowD3D9 *>(lpWindow)->getDevice());
}
