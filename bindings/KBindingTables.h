#ifndef KBINDINGTABLES_H
#define KBINDINGTABLES_H

// What each binding gives the module's tables: its command group, its module
// variables and its class records. KBindingGroups.cpp gathers them.

#include "bindings/KBindingRows.h"

// A row that the fuzz and robustness runs leave out: it ends the program,
// opens files or hands the engine a pointer that the script made up.
constexpr KBindingRow kNoFuzz(KBindingRow row) {
  row.nFlags |= kRowNoFuzz;
  return row;
}

// The compatibility layer: commands and the three static variables.
extern const KBindingRow kQELCommands[];
extern const KBindingRow kQELVariables[];
extern swig_lua_class g_classKQEL;

// The game object.
extern const KBindingRow kGameCommands[];
// The game's own functions, which reach the player.
extern const KBindingRow kGameFunctions[];
extern swig_lua_class g_classKGame;

// The game window.
extern swig_lua_class g_classKWindow;

// The system tools: their static operations, and the object.
extern const KBindingRow kMiscToolsCommands[];
extern swig_lua_class g_classKMiscTools;

// Plain records.
extern swig_lua_class g_classKEvent;
extern swig_lua_class g_classKDisplay;
extern swig_lua_class g_classKWindow3dLight;
extern swig_lua_class g_classKMiscToolsTime;

#endif
