// Program entry of the game: the one place that hands the script bindings
// (the module engine) to the player.
#include <windows.h>

#include "bindings/KBindingModule.h"
#include "player/game_entry.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return runGame(luaopen_engine); }
