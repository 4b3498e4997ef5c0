#include "engine/map/mapseam.h"

namespace {

void NoMaterialMode(u32) {}
int NotPlayback() {
    return 0;
}

} // namespace

constinit TSeam<MapExternProcs> g_mapExternSeam{MapExternProcs{NoMaterialMode}};
constinit TSeam<MapEventProcs> g_mapEventSeam{MapEventProcs{NotPlayback}};
