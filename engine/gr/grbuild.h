// Procedural builders: simple geometry and flat-coloured surfaces made without any file, by composing
// the public geoset, model, texture and material operations. Every vertex is position, normal and one
// texture-coordinate pair (GR_BUILD_FVF, 32 bytes); every index list is 16-bit, three per triangle. The
// caller owns every handle returned; a model holds the only reference on its geoset, a material on its
// texture.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grtex.h"

constexpr u32 GR_BUILD_FVF = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);

// Texture-coordinate modes of the disc and rectangle builders: 1 maps the shape onto the unit square
// (v growing downwards); any other mode gives the corners (+-1, +-1).
constexpr u32 GR_BUILD_TEXCOORDS_UNIT = 1;

struct GrBuildVertex {
    f32 x, y, z;
    f32 nx, ny, nz;
    f32 u, v;
};
static_assert(sizeof(GrBuildVertex) == 32);

// Null when a component of maxPoint is below minPoint's (an assertion).
HGrGeoset GrGeosetCreateBox(const GrVec3 &minPoint, const GrVec3 &maxPoint);
// A flat disc in the centre's z plane facing -z; null for fewer than 3 segments or no material (assertions).
HGrModel GrModelCreateDisc(const GrVec3 &center, f32 radius, u32 segments, u32 texMode, HGrMaterial material);
// A capped cylinder around the centre's x and y from z0 to z1; null for fewer than 3 segments (an assertion).
HGrGeoset GrGeosetCreateCylinder(const GrVec3 &center, f32 radius, const GrVec2 &zRange, u32 segments);
HGrModel GrModelCreateCylinder(const GrVec3 &center, f32 radius, const GrVec2 &zRange, u32 segments,
                               HGrMaterial material);
// A rectangle {x0, y0, x1, y1} at depth z, facing -z.
HGrGeoset GrGeosetCreateQuad(const GrRect &rect, f32 depth, u32 texMode);
HGrModel GrModelCreateQuad(const GrRect &rect, f32 depth, u32 texMode, HGrMaterial material);

// Textures of one ARGB colour: 4 x 4 with three levels sharing one block, DXT1 for alpha 0 or 255, DXT5
// otherwise.
HGrTexture GrTextureCreateSolidColor(u32 color);
HGrTexture GrTextureCreateSolidColorFlags(u32 color, u32 texFlags);
HGrTextureCube GrTextureCubeCreateSolidColor(u32 color, u32 texFlags);
// One layer over such a texture: GR_TEXOP_LOAD when opaque, else GR_TEXOP_BLEND_ALPHA.
HGrMaterial GrMaterialCreateSolidColor(u32 color);
HGrMaterial GrMaterialCreateSolidColorFlags(u32 color, u32 materialFlags, u32 texFlags);
