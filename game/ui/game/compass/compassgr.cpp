/*
 * Builds and places the textured models that the compass draws. A file id becomes a texture, then
 * a material, then a quad; the material and quad steps pass a null on, so a missing file ends as a
 * null model, which the placement calls skip. Placement goes through the engine's transform stack
 * and leaves the stack as it was. A single flag, shared by all frames, holds back redraw requests
 * during a paint.
 */
#include "game/ui/game/compass/compassgr.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtrans.h"

#include <cmath>

HGrTexture CompassTextureLoad(u32 fileId, u32 textureFlags) {
    wchar path[3];
    MakeArchiveFilePath(fileId, path);
    return GrTextureLoad(path, textureFlags);
}

HGrMaterial CompassMaterial(HGrTexture texture, u32 texOp, u32 layerValue, u32 sortOrder, i32 transform) {
    if (!texture) return nullptr;
    return GrMaterialCreate(1, &texture, &texOp, &layerValue, nullptr, &transform, COMPASS_MATERIAL_FLAGS,
                            sortOrder);
}

HGrModel CompassQuadModel(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                          HGrMaterial material) {
    if (!material) return nullptr;
    // Texture v runs down while y runs up, so the lower vertices take v1 and the upper ones v0.
    const float vertices[4][5] = {
        {x0, y0, 0, u0, v1}, {x1, y0, 0, u1, v1}, {x0, y1, 0, u0, v0}, {x1, y1, 0, u1, v0}};
    static const u16 indices[6] = {0, 1, 2, 2, 1, 3};
    HGrGeoset geoset = GrGeosetCreate(4, 0x101, vertices, 6, indices, 0);
    if (!geoset) return nullptr;
    const void *geometry[1] = {geoset};
    HGrModel model = GrModelCreate(1, geometry, &material, nullptr, nullptr);
    // Closed before the null test, so the failure path does not leak it.
    HandleClose(geoset);
    if (!model) return nullptr;
    GrModelSetLayer(model, COMPASS_RENDER_LAYER);
    CompassModelPlace(model, 0, 0, 1);
    return model;
}

HGrModel CompassQuadOfFile(u32 fileId, u32 textureFlags, u32 texOp, u32 layerValue, u32 sortOrder) {
    HGrTexture texture = CompassTextureLoad(fileId, textureFlags);
    HGrMaterial material = CompassMaterial(texture, texOp, layerValue, sortOrder);
    HandleCloseSafe(texture);
    HGrModel model = CompassQuadModel(-0.5f, -0.5f, 0.5f, 0.5f, 0, 0, 1, 1, material);
    HandleCloseSafe(material);
    return model;
}

void CompassModelPlace(HGrModel model, float x, float y, float scale, float angle) {
    if (!model) return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // Scale acts on the vertices first and translation last, so x and y stay in frame units
    // whatever the scale.
    GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{x, y, 0});
    if (angle != 0) GrTransformRotate(GR_TRANSFORM_WORLD, angle, GrVec3{0, 0, -1});
    GrTransformScale(GR_TRANSFORM_WORLD, scale);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void CompassModelPlaceXy(HGrModel model, float x, float y, float sx, float sy) {
    if (!model) return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{x, y, 0});
    GrTransformScaleXyz(GR_TRANSFORM_WORLD, GrVec3{sx, sy, 1});
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void CompassRelease(HGrModel *model) {
    HandleCloseSafe(*model);
    *model = nullptr;
}

void CompassSetTextureRows(HGrModel model, u32 slot, const f32 row0[4], const f32 row1[4], float scale) {
    if (!model) return;
    const f32 row2[4] = {0, 0, 1, 0};
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformMultiply(GR_TRANSFORM_TEXTURE, row0, row1, row2);
    if (scale != 1) GrTransformScale(GR_TRANSFORM_TEXTURE, scale);
    GrModelSetTextureTransform(model, slot);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

void CompassSetDialTransform(HGrModel model, u32 slot, float rx, float ry) {
    // For the view (0, 1) the corner (-1, 1) is halved to (-0.5, 0.5) and lands on u = 0, v = 0,
    // the texture's upper left. (rx, ry) must be a unit vector, or the dial is scaled as well as
    // turned.
    const f32 row0[4] = {ry, rx, 0, 0.5f}, row1[4] = {rx, -ry, 0, 0.5f};
    CompassSetTextureRows(model, slot, row0, row1, 0.5f);
}

namespace {
bool s_painting = false;
} // namespace

void CompassInvalidate(u32 frameId) {
    // A request made during a paint is dropped, not kept for later.
    if (!s_painting) FrameInvalidate(frameId);
}

void CompassSetPainting(bool painting) {
    s_painting = painting;
}

bool CompassNormalize(float v[2]) {
    const float d = v[0] * v[0] + v[1] * v[1];
    // Written as a negated test so that NaN fails too. On false, v is unchanged. {3, 4} gives d =
    // 25 and becomes {0.6, 0.8}.
    if (!(d > 1e-12f) || !std::isfinite(d)) return false;
    const float k = 1 / std::sqrt(d);
    v[0] *= k;
    v[1] *= k;
    return true;
}
