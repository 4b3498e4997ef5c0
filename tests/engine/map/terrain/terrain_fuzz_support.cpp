// What the terrain fuzzers need beyond the terrain and the runtime library they link: the graphics calls of a
// chunk's install, which a fuzzed payload never reaches (it builds no chunks), defined to fail loudly.
#include "base/core/assert.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/map/terrain/trntex.h"
#include "engine/map/terrain/trnterrain.h"

HGrModel GrModelCreate(u32, const void *const *, const HGrMaterial *, const u32 *, const u32 *) {
    FATAL("the terrain fuzzers build no models");
}
void GrModelSetTransform(HGrModel, u32) {}
void GrModelSetTextureTransform(HGrModel, u32) {}
void GrModelSetLayer(HGrModel, u32) {}
void GrModelSetSubmodelMaterial(HGrModel, u32, HGrMaterial) {}
void GrModelSetSubmodelGeometry(HGrModel, u32, const void *) {}
bool GrGeosetReplaceIndices(HGrGeoset, u32, const u16 *, u32, u32) {
    return false;
}
void GrTransformIdentity(u32) {}
void GrTransformTranslate(u32, const GrVec3 &) {}
void GrTransformScaleXyz(u32, const GrVec3 &) {}
HGrGeoset GrGeosetCreate(u32, u32, const void *, u32, const u16 *, u32) {
    FATAL("the terrain fuzzers build no geosets");
}
HGrMaterial GrMaterialCreate(u32, const HGrTexture *, const u32 *, const u32 *, const i32 *, const i32 *, u32,
                             u32) {
    FATAL("the terrain fuzzers build no materials");
}
HGrTexture GrTextureCreateSolidColor(u32) {
    FATAL("the terrain fuzzers build no textures");
}
u32 GrTextureSampleAlpha(HGrTexture, const ImgUv &, u32) {
    FATAL("the terrain fuzzers sample no textures");
}
// The texturing's working part is not linked: a fuzzed payload textures no chunks.
void TrnTexInit(TrnTexState *state) {
    state->work = nullptr;
}
void TrnTexTerm(TrnTexState *) {}
