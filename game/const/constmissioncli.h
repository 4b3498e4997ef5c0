// What the constant tables ask of the mission client, a module of a higher layer.
#pragma once

#include "base/core/seam.h"

struct MissionCliProcs {
    bool (*isRegionAltContent)(); // default: false (the client's region takes the usual icons and models)
};
extern TSeam<MissionCliProcs> g_missionCliSeam;
