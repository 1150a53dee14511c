// Program entry of the game on Direct3D 11, which the "renderer" setting
// never chooses: built for the tests that play the game on that back end. It
// shares the game's state folder and single-instance check.
#include <windows.h>

#include "bindings/KBindingModule.h"
#include "player/CPlayer.h"
#include "player/game_entry.h"
#include "render/d3d11/KWindowD3D11.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  CPlayer::fixRenderer(K_DIRECTX11);
  // Under Wine a level-9 device runs the level-9 part of each program without
  // its constant buffer, so every vertex lands at the origin and only the
  // clear colour shows; at 10_0 the same programs run whole.
  KWindowD3D11::_seams.nFeatureLevel = D3D_FEATURE_LEVEL_10_0;
  return runGame(luaopen_engine);
}
