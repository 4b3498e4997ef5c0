// What the constant tables ask of the mission client, a module of a higher layer that registers this table
// from its own start-up call.
#pragma once

#include "base/core/seam.h"

struct MissionCliProcs {
    // MissionCliIsRegionAltContent: whether the client's region (5 or 6) takes the alternative skill icons
    // and effect models. Default: false, the usual icons and models.
    bool (*isRegionAltContent)();
};
extern TSeam<MissionCliProcs> g_missionCliSeam;
