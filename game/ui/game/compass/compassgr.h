// The compass objects' shared drawing helpers: textures by archive file id, one-layer materials, quads and
// the placement of a model in the compass frame's coordinates (y up, origin at the lower left corner).
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"

// The render layer every compass model draws in and the material flags they share.
constexpr u32 COMPASS_RENDER_LAYER = 6;
constexpr u32 COMPASS_MATERIAL_FLAGS = 992;

// A texture of the archive (null when the file is missing).
HGrTexture CompassTextureLoad(u32 fileId, u32 textureFlags);
// One layer over the texture (null without one). transform: the layer's texture-transform slot, -1 none.
HGrMaterial CompassMaterial(HGrTexture texture, u32 texOp, u32 layerValue, u32 sortOrder, i32 transform = -1);
// A quad {x0, y0}..{x1, y1} with texture coordinates {u0, v0}..{u1, v1} (v0 at y1), position and one
// coordinate pair a vertex; the model takes its own reference on the material. Null without a material.
HGrModel CompassQuadModel(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                          HGrMaterial material);
// The -0.5..0.5 quad over a whole texture of the archive: material of the texture's one layer; in the
// compass render layer.
HGrModel CompassQuadOfFile(u32 fileId, u32 textureFlags, u32 texOp, u32 layerValue, u32 sortOrder);
// The model's transform: translated to (x, y), turned by angle (radians, counter-clockwise), scaled by scale.
void CompassModelPlace(HGrModel model, float x, float y, float scale, float angle = 0);
// A model's transform slot 0 to translation (x, y) and a scale (sx, sy).
void CompassModelPlaceXy(HGrModel model, float x, float y, float sx, float sy);
void CompassRelease(HGrModel *model);
// A model's texture-transform slot from two rows (u and v: three factors and an offset), then scaled.
void CompassSetTextureRows(HGrModel model, u32 slot, const f32 row0[4], const f32 row1[4], float scale = 1);
// The dial's texture transform: the quad's -1..1 coordinates turned by the view (rx, ry) into 0..1.
void CompassSetDialTransform(HGrModel model, u32 slot, float rx, float ry);
// Redraws the compass frame, except while it paints (its paint adds models and runs an update, which must
// not invalidate what is being built).
void CompassInvalidate(u32 frameId);
void CompassSetPainting(bool painting);
// The unit vector of (x, y), or false when it is about zero or not finite.
bool CompassNormalize(float v[2]);
