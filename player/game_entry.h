// The game's start, run and end, shared by the game's program and the test
// program that fixes its renderer first.
#ifndef GAME_ENTRY_H
#define GAME_ENTRY_H
#include "player/CScript.h"

// Runs the game to its end, every script seeing the engine's classes through
// the module opener the program hands in; returns the process exit code (0 after a normal
// quit, 100 when another instance runs or start-up failed).
int runGame(CScriptModuleOpener lpModuleOpener);

#endif
