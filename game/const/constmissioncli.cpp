#include "game/const/constmissioncli.h"

namespace {

bool IsRegionAltContentDefault() {
    return false;
}

} // namespace

constinit TSeam<MissionCliProcs> g_missionCliSeam{{IsRegionAltContentDefault}};
