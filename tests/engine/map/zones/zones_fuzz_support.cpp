// What the Zones chunk fuzzer links beyond the ground cover's records, the partition and the runtime
// library: the terrain, model, graphics and visibility calls of population and drawing, which a payload never
// reaches (the windows of a fresh record hold nothing until the eye moves; each aborts).
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/map/terrain/trntex.h"
#include "engine/map/zones/znshaders.h"
#include "engine/map/mapvis.h"
#include "engine/map/terrain/trnmap.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/model/model.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Stands in for the engine calls that the fuzzed code links against but should not make while
// reading a payload. Nearly all definitions pass a short label to Reached, which prints it and
// aborts, so that libFuzzer records the input as a crash. GrDeviceExists is the exception and
// returns a plain answer. Because Reached is declared noreturn, the functions with a result need
// no return statement and never hand back a made-up value.
[[noreturn]] void Reached(const char *what) {
    fprintf(stderr, "zones fuzzer: the reader reached %s\n", what);
    abort();
}

} // namespace

// Parameter types have to match the engine header exactly: a differing list would declare a new
// overload and leave the real function undefined at link time.
u32 TrnGetTileFlagsAt(TrnTerrain *, u32, u32) {
    Reached("the terrain");
}
void TerrainQueryPointNormal(TrnTerrain *, const MathVec2 &, MathVec3 *) {
    Reached("the terrain");
}
bool TerrainIsPointLit(TrnTerrain *, const MathVec2 &) {
    Reached("the terrain");
}
// The altitude and normal outputs are left unwritten, which no caller can notice because control
// does not come back.
bool TerrainQueryAltitude(TrnTerrain *, const MathCircle &, f32 *, MathVec3 *) {
    Reached("the terrain");
}
// The label names a group of calls rather than one function, so the stack trace of the abort is
// what tells ModelCreate from the setters below.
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
// Aborting here also keeps the fuzzer from opening model files, so a result depends on the payload
// bytes and not on what is on disk.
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
// The clusters are made only with a graphics device, which the fuzzer never has.
bool GrDeviceExists() {
    // This query has to return, since asking for a device is allowed on any payload. Answering
    // true would let cluster creation go ahead and end in the aborting definitions below.
    return false;
}
void GetClusterInfo(u32, const wchar *const *, HGrGeoset *, u32 *, u32 *, HGrTexture *, u32 *) {
    Reached("the model system's cluster data");
}
u32 GrDeviceGetMetric(HGrDevice, u32) {
    Reached("the graphics device");
}
void GrDeviceSetMaterialConstant(HGrDevice, u32, const GrVec4 &) {
    Reached("the graphics device");
}
u32 GrDeviceValidateMaterial(HGrDevice, HGrMaterial) {
    Reached("the graphics device");
}
u32 GrMaterialConstantRegister1(const char *) {
    Reached("a material");
}
HGrMaterial GrMaterialCreate(u32, const HGrTexture *, const u32 *, const u32 *, const i32 *, const i32 *, u32, u32) {
    Reached("a material");
}
HGrMaterial ZoneShaderMaterialCreate(bool, HGrTexture, HGrTexture) {
    Reached("a material");
}
HGrMaterial ZoneProgramMaterialCreate(bool, HGrTexture, HGrTexture) {
    Reached("a material");
}
HGrGeoset GrGeosetCreate(u32, u32, const void *, u32, const u16 *, u32) {
    Reached("a geoset");
}
// The matrix is returned by value, yet none has to be built, as the call ends in Reached.
GrMatrix GrMatrixFromRows2d(const GrVec3 &, const GrVec3 &) {
    Reached("a texture transform");
}
// The bounds 4 and 3 are part of the pointer types, so their order matters for matching the
// declaration.
HGrModel GrModelCreateCombined(u32, const HGrGeoset *, HGrMaterial, const f32 (*)[4], const f32 (*)[4],
                               const f32 (*)[4], const f32 (*)[3], const f32 (*)[3], u32) {
    Reached("a graphics model");
}
void GrModelSetLayer(HGrModel, u32) {
    Reached("a graphics model");
}
void GrModelSetTextureTransform(HGrModel, u32) {
    Reached("a graphics model");
}
void GrModelSetTransform(HGrModel, u32) {
    Reached("a graphics model");
}
void GrTextureBltRect(HGrTexture, const ImgPoint &, HGrTexture, const ImgRect &, u32, u32) {
    Reached("a texture");
}
HGrTexture GrTextureCreate(const void *const *, u32, const ImgDims &, u32, u32) {
    Reached("a texture");
}
HGrTexture GrTextureCreateEmpty(u32, const ImgDims &, u32, u32) {
    Reached("a texture");
}
void GrTransformIdentity(u32) {
    Reached("the transforms");
}
void GrTransformLoad(u32, const GrMatrix &) {
    Reached("the transforms");
}
// Push and pop both abort, so no transform stack has to be kept or balanced here.
void GrTransformPush(u32) {
    Reached("the transforms");
}
void GrTransformPop(u32, u32) {
    Reached("the transforms");
}
// Shares its label with the terrain queries at the top, though it serves light maps.
HGrTexture TrnGetChunkLightMap(TrnTerrain *, u32, u32, s32 *) {
    Reached("the terrain");
}
