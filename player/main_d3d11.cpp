// Program entry of the game on Direct3D 11, which the "renderer" setting
// never chooses: built for the tests that play the game on that back end. It
// shares the game's state folder and single-instance check.
#include <windows.h>

#include "player/CPlayer.h"
#include "player/game_entry.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  CPlayer::fixRenderer(K_DIRECTX11);
  return runGame();
}
