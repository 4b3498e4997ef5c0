// What the Zones chunk fuzzer links beyond the ground cover's records, the partition and the runtime
// library: the terrain, model, graphics and visibility calls of population and drawing, which a payload never
// reaches (the windows of a fresh record hold nothing until the eye moves; each aborts).
#include "engine/gr/grmodel.h"
#include "engine/map/mapvis.h"
#include "engine/map/terrain/trnmap.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/model/model.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Reached(const char *what) {
    fprintf(stderr, "zones fuzzer: the reader reached %s\n", what);
    abort();
}

} // namespace

u32 TrnGetTileFlagsAt(TrnTerrain *, u32, u32) {
    Reached("the terrain");
}
void TerrainQueryPointNormal(TrnTerrain *, const MathVec2 &, MathVec3 *) {
    Reached("the terrain");
}
bool TerrainIsPointLit(TrnTerrain *, const MathVec2 &) {
    Reached("the terrain");
}
bool TerrainQueryAltitude(TrnTerrain *, const MathCircle &, f32 *, MathVec3 *) {
    Reached("the terrain");
}
HModel ModelCreate(const wchar *, const GrVec3 &, u32, const HGrTexture *) {
    Reached("a model instance");
}
void ModelSetRenderGroup(HModel, u32) {
    Reached("a model instance");
}
void ModelSetPositionUp(HModel, const GrVec3 &, const GrVec3 &, const GrVec3 &) {
    Reached("a model instance");
}
void ModelSetScale(HModel, f32) {
    Reached("a model instance");
}
void ModelSetImpostorDistance(HModel, f32) {
    Reached("a model instance");
}
void ModelSetOpacity(HModel, u32) {
    Reached("a model instance");
}
void ModelRender(HModel, f32, TArray<HGrModel> *, u32) {
    Reached("a model instance");
}
HFile ModelOpenCollisionFile(const wchar *, u32 *) {
    Reached("a model file");
}
void ModelReadCollisionInfo(HFile, u32 *, u32 *, TArray<ModelCollisionRecord> *,
                            TArray<ModelCollisionRecord> *) {
    Reached("a model file");
}
u32 GrModelIntersectRay(HGrModel, const GrVec3 &, const GrVec3 &, f32, f32 *, u32) {
    Reached("a graphics model");
}
void GrModelSetSubmodelColor(HGrModel, u32, u32) {
    Reached("a graphics model");
}
const u32 *MapVisGetLevel(u32, u32, const u32 **) {
    Reached("the visibility map");
}
u32 MapVisLevelWords(u32) {
    Reached("the visibility map");
}
