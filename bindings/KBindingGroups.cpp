/*
 * Collects the command groups and the variable table defined elsewhere and hands them out through
 * two getters. Each count must match its table's rows before the closing row.
 */
#include "bindings/KBindingModule.h"
#include "bindings/KBindingTables.h"

#include "bindings/KBindingClasses.h"

// The command table by group, in registration order, and the variable
// table.
static const KBindingGroup kCommandGroups[] = {
    {"system tools", 39, kMiscToolsCommands},
    {"compatibility layer", 16, kQELCommands},
    {"game object", 2, kGameCommands},
    {"UI element statics", 34, kUIElementStatics},
    {"UI type tests", 3, kUITypeTests},
    {"script statics", 2, kBindingScriptStatics},
    {"the game's functions", 46, kGameFunctions},
    {nullptr, 0, nullptr},
};

// The list ends at the null-named group.
const KBindingGroup *KBindingCommandGroups() { return kCommandGroups; }

const KBindingRow *KBindingVariables() { return kQELVariables; }
