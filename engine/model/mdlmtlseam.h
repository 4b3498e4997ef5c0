// The model textures' calls into the material sets and the effects table, which are not built yet: the
// shutdown of the built-ins drops both effects tables and every idle material set. The material sets
// register their table once they exist; tests register recording tables and put the defaults back with
// Register(nullptr).
#pragma once

#include "base/core/seam.h"

struct MdlMaterialSetProcs {
    void (*modelEffectsDestroy)(); // Both effects tables. Default: nothing (none exist).
    void (*modelMtlsFlushIdle)();  // Every idle material set. Default: nothing (none exist).
};
extern TSeam<MdlMaterialSetProcs> g_mdlMaterialSetSeam;
