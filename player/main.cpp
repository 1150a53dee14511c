// Program entry of the game.
#include <windows.h>

#include "player/game_entry.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return runGame(); }
