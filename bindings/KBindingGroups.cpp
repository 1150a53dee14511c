#include "bindings/KBindingModule.h"
#include "bindings/KBindingTables.h"

#include "bindings/KBindingClasses.h"

// The command table by group, in registration order, and the variable
// table. A group that is not bound yet has no rows; its binding fills it.
static const KBindingRow kNotBoundYet[] = {kEnd};

static const KBindingGroup kCommandGroups[] = {
    {"system tools", 39, kMiscToolsCommands},
    {"compatibility layer", 16, kQELCommands},
    {"game object", 2, kGameCommands},
    {"UI element statics", 34, kUIElementStatics},
    {"UI type tests", 3, kUITypeTests},
    {"script statics", 2, kBindingScriptStatics},
    {"the game's functions", 46, kNotBoundYet},
    {nullptr, 0, nullptr},
};

const KBindingGroup *KBindingCommandGroups() { return kCommandGroups; }

const KBindingRow *KBindingVariables() { return kQELVariables; }
