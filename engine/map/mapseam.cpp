#include "engine/map/mapseam.h"

namespace {

void NoMaterialMode(u32) {}
void NoStopAll(u32) {}
void NoListener(const MathVec3 &, const MathVec3 &) {}
void NoUpdate() {}
int NotPlayback() {
    return 0;
}

} // namespace

constinit TSeam<MapExternProcs> g_mapExternSeam{
    MapExternProcs{NoMaterialMode, NoStopAll, NoListener, NoUpdate}};
constinit TSeam<MapEventProcs> g_mapEventSeam{MapEventProcs{NotPlayback}};
