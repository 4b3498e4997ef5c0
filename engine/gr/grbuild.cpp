/*
 * Builds boxes, discs, cylinders and rectangles, and textures and materials of one colour, from
 * arguments alone. The geometry builders fill vertex and index arrays for GrGeosetCreate, and the
 * model versions pass the geoset on through WrapGeoset. The texture builders encode one DXT block
 * with SolidColorBlock and point each mip level at it; the material builder wraps one such
 * texture. No state is kept between calls, and a refused shape comes back as null.
 */
#include "engine/gr/grbuild.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/img/imgdxt.h"

#include <cmath>

namespace {

// One full turn as the builders step it, in 32-bit float.
constexpr f32 TURN = 6.2831855f;

HGrGeoset CreateGeoset(const TArray<GrBuildVertex> &vertices, const TArray<u16> &indices) {
    return GrGeosetCreate(vertices.Count(), GR_BUILD_FVF, vertices.Ptr(), indices.Count(), indices.Ptr(), 0);
}

// The casts keep the low 16 bits, so vertex numbers must stay below 65536. The cylinder's 4n + 6
// vertices fit up to 16382 segments, the disc's n + 1 up to 65535.
void AddTriangle(TArray<u16> *indices, u32 a, u32 b, u32 c) {
    indices->Add((u16)a);
    indices->Add((u16)b);
    indices->Add((u16)c);
}

// A model of one submodel that holds the only reference on the geoset.
HGrModel WrapGeoset(HGrGeoset geoset, HGrMaterial material) {
    // A builder that refused its input returns a null geoset, which passes through here as a null
    // model. Otherwise the handle is closed below whether or not the model was created.
    if (!geoset) return nullptr;
    const void *geometry[1] = {geoset};
    HGrModel model = GrModelCreate(1, geometry, &material, nullptr, nullptr);
    HandleClose(geoset);
    return model;
}

// The block every level of a solid-colour texture shows, and its format.
u32 SolidColorBlock(u32 color, u32 words[4]) {
    // The alpha is the top byte: 0x80FF0000 gives 128 and so DXT5. A DXT1 block fills two words; a
    // DXT5 block fills four, alpha half first, so its colour goes to words + 2.
    u32 alpha = color >> 24;
    if (alpha == 0) {
        // Both end points and every index all ones: transparent black in three-colour mode.
        words[0] = words[1] = 0xFFFFFFFF;
        return GR_FORMAT_DXT1;
    }
    if (alpha == 255) {
        ImgDxtEncodeSolid(words, color & 0xFFFFFF, false);
        return GR_FORMAT_DXT1;
    }
    ImgDxtSolidAlphaBlock(words, alpha);
    ImgDxtEncodeSolid(words + 2, color & 0xFFFFFF, false);
    return GR_FORMAT_DXT5;
}

// Levels of 4 x 4, 2 x 2 and 1 x 1 texels each occupy exactly one DXT block, so the same words can
// stand for all three.
constexpr u32 SOLID_LEVELS = 3;
constexpr ImgDims SOLID_DIMS = {4, 4};

} // namespace

HGrGeoset GrGeosetCreateBox(const GrVec3 &minPoint, const GrVec3 &maxPoint) {
    ASSERTMSG(maxPoint.x >= minPoint.x, "maxPoint.x >= minPoint.x");
    ASSERTMSG(maxPoint.y >= minPoint.y, "maxPoint.y >= minPoint.y");
    ASSERTMSG(maxPoint.z >= minPoint.z, "maxPoint.z >= minPoint.z");
    // Written as a negated conjunction so that a NaN coordinate is refused too, since it fails its
    // comparison. Equal coordinates pass, so a flat box is allowed.
    if (!(maxPoint.x >= minPoint.x && maxPoint.y >= minPoint.y && maxPoint.z >= minPoint.z)) return nullptr;
    const f32 x0 = minPoint.x, y0 = minPoint.y, z0 = minPoint.z;
    const f32 x1 = maxPoint.x, y1 = maxPoint.y, z1 = maxPoint.z;
    const f32 mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    // The z faces are fans around their centres; the sides wrap u once around with v from 0.25 to 0.75.
    const GrBuildVertex vertices[26] = {
        {mx, my, z0, 0, 0, -1, 0, 0},         {x0, y0, z0, 0, 0, -1, 0, 0.25f},
        {x1, y0, z0, 0, 0, -1, 0.25f, 0.25f}, {x1, y1, z0, 0, 0, -1, 0.5f, 0.25f},
        {x0, y1, z0, 0, 0, -1, 0.75f, 0.25f}, {mx, my, z1, 0, 0, 1, 0, 1},
        {x0, y0, z1, 0, 0, 1, 0, 0.75f},      {x1, y0, z1, 0, 0, 1, 0.25f, 0.75f},
        {x1, y1, z1, 0, 0, 1, 0.5f, 0.75f},   {x0, y1, z1, 0, 0, 1, 0.75f, 0.75f},
        {x0, y0, z0, 0, -1, 0, 0, 0.25f},     {x1, y0, z0, 0, -1, 0, 0.25f, 0.25f},
        {x0, y0, z1, 0, -1, 0, 0, 0.75f},     {x1, y0, z1, 0, -1, 0, 0.25f, 0.75f},
        {x1, y0, z0, 1, 0, 0, 0.25f, 0.25f},  {x1, y1, z0, 1, 0, 0, 0.5f, 0.25f},
        {x1, y0, z1, 1, 0, 0, 0.25f, 0.75f},  {x1, y1, z1, 1, 0, 0, 0.5f, 0.75f},
        {x1, y1, z0, 0, 1, 0, 0.5f, 0.25f},   {x0, y1, z0, 0, 1, 0, 0.75f, 0.25f},
        {x1, y1, z1, 0, 1, 0, 0.5f, 0.75f},   {x0, y1, z1, 0, 1, 0, 0.75f, 0.75f},
        {x0, y1, z0, -1, 0, 0, 0.75f, 0.25f}, {x0, y0, z0, -1, 0, 0, 1, 0.25f},
        {x0, y1, z1, -1, 0, 0, 0.75f, 0.75f}, {x0, y0, z1, -1, 0, 0, 1, 0.75f},
    };
    // The first 24 indices are the two fans, around vertices 0 and 5; the other 24 are two
    // triangles per side, whose vertices start at 10, 14, 18 and 22. Each triangle's winding
    // agrees with its normal.
    static const u16 indices[48] = {0,  2,  1,  0,  3,  2,  0,  4,  3,  0,  1,  4,  5,  6,  7,  5,
                                    7,  8,  5,  8,  9,  5,  9,  6,  10, 11, 12, 12, 11, 13, 14, 15,
                                    16, 16, 15, 17, 18, 19, 20, 20, 19, 21, 22, 23, 24, 24, 23, 25};
    return GrGeosetCreate(26, GR_BUILD_FVF, vertices, 48, indices, 0);
}

HGrModel GrModelCreateDisc(const GrVec3 &center, f32 radius, u32 segments, u32 texMode,
                           HGrMaterial material) {
    ASSERTMSG(segments >= 3, "rings >= 3");
    if (segments < 3) return nullptr;
    CIGrMaterial *materialPtr = material ? GrMaterialGetObject(material) : nullptr;
    ASSERTMSG(materialPtr, "materialPtr");
    if (!materialPtr) return nullptr;
    const bool unit = texMode == GR_BUILD_TEXCOORDS_UNIT;
    TArray<GrBuildVertex> vertices{segments + 1};
    const f32 c = unit ? 0.5f : 0;
    vertices.Add({center.x, center.y, center.z, 0, 0, -1, c, c});
    f32 angle = 0;
    const f32 step = TURN / (f32)segments;
    for (u32 i = 0; i < segments; ++i, angle += step) {
        const f32 cs = std::cos(angle), sn = std::sin(angle);
        // In unit mode sn is subtracted because v grows downwards: angle 0 maps to (1, 0.5) and a
        // quarter turn to (0.5, 0).
        vertices.Add({center.x + radius * cs, center.y + radius * sn, center.z, 0, 0, -1,
                      unit ? cs * 0.5f + 0.5f : cs, unit ? 0.5f - sn * 0.5f : sn});
    }
    TArray<u16> indices{3 * segments};
    // The modulo closes the rim on its first vertex: with 4 segments the last triangle is 0, 1, 4.
    // Naming the next rim vertex before this one winds the triangles towards -z, as the normals
    // point.
    for (u32 j = 0; j < segments; ++j) AddTriangle(&indices, 0, (j + 1) % segments + 1, j + 1);
    return WrapGeoset(CreateGeoset(vertices, indices), material);
}

// The vertices lie in three runs: the z1 cap with its centre at 0, the z0 cap with its centre at n
// + 2, and top and bottom pairs for the side from 2n + 4. Each rim stores the seam twice; 8
// segments make 38 vertices, with the second centre at 10 and the side from 20.
HGrGeoset GrGeosetCreateCylinder(const GrVec3 &center, f32 radius, const GrVec2 &zRange, u32 segments) {
    ASSERTMSG(segments >= 3, "rings >= 3");
    if (segments < 3) return nullptr;
    const u32 n = segments;
    const f32 z0 = zRange.x, z1 = zRange.y;
    const f32 height = std::fabs(z1 - z0);
    // The cap centres have v = 1 and v = 0, and the rims lie between them by their angle as seen
    // from the middle. With radius 1 and height 2 the angle is a quarter of pi, so v is 0.75 and
    // 0.25.
    const f32 a = std::atan2(height / 2, radius);
    const f32 vTop = 0.5f + a / (f32)M_PI, vBottom = 0.5f - a / (f32)M_PI;
    TArray<GrBuildVertex> vertices{4 * n + 6};
    vertices.SetCount(4 * n + 6);
    vertices[0] = {center.x, center.y, z1, 0, 0, 1, 0.5f, 1};
    vertices[n + 2] = {center.x, center.y, z0, 0, 0, -1, 0.5f, 0};
    f32 angle = 0;
    const f32 step = TURN / (f32)n;
    for (u32 i = 0; i <= n; ++i) {
        // The seam repeats the first position exactly, with u = 1.
        if (i == n) angle = 0;
        const f32 cs = std::cos(angle), sn = std::sin(angle);
        const f32 x = center.x + radius * cs, y = center.y + radius * sn;
        const f32 u = (f32)i / (f32)n;
        vertices[1 + i] = {x, y, z1, 0, 0, 1, u, vTop};
        vertices[n + 3 + i] = {x, y, z0, 0, 0, -1, u, vBottom};
        vertices[2 * n + 4 + 2 * i] = {x, y, z1, cs, sn, 0, u, vTop};
        vertices[2 * n + 5 + 2 * i] = {x, y, z0, cs, sn, 0, u, vBottom};
        angle += step;
    }
    TArray<u16> indices{12 * n};
    // No modulo is needed, as i + 2 reaches the repeated seam vertex n + 1. The z0 fan below swaps
    // its last two indices to face the other way.
    for (u32 i = 0; i < n; ++i) AddTriangle(&indices, 0, i + 1, i + 2);
    for (u32 i = 0; i < n; ++i) AddTriangle(&indices, n + 2, n + 4 + i, n + 3 + i);
    for (u32 i = 0; i < n; ++i) {
        const u32 s = 2 * n + 4 + 2 * i;
        AddTriangle(&indices, s, s + 1, s + 2);
        AddTriangle(&indices, s + 2, s + 1, s + 3);
    }
    return CreateGeoset(vertices, indices);
}

HGrModel GrModelCreateCylinder(const GrVec3 &center, f32 radius, const GrVec2 &zRange, u32 segments,
                               HGrMaterial material) {
    return WrapGeoset(GrGeosetCreateCylinder(center, radius, zRange, segments), material);
}

HGrGeoset GrGeosetCreateQuad(const GrRect &rect, f32 depth, u32 texMode) {
    // Rows follow the vertex order below: (x0, y0), (x0, y1), (x1, y0), (x1, y1). In unit mode y0
    // gets v = 1, so y1 is the top edge of the image.
    static const f32 unitUv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    static const f32 cornerUv[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    const f32(*uv)[2] = texMode == GR_BUILD_TEXCOORDS_UNIT ? unitUv : cornerUv;
    const GrBuildVertex vertices[4] = {
        {rect.x0, rect.y0, depth, 0, 0, -1, uv[0][0], uv[0][1]},
        {rect.x0, rect.y1, depth, 0, 0, -1, uv[1][0], uv[1][1]},
        {rect.x1, rect.y0, depth, 0, 0, -1, uv[2][0], uv[2][1]},
        {rect.x1, rect.y1, depth, 0, 0, -1, uv[3][0], uv[3][1]},
    };
    static const u16 indices[6] = {0, 1, 2, 2, 1, 3};
    return GrGeosetCreate(4, GR_BUILD_FVF, vertices, 6, indices, 0);
}

HGrModel GrModelCreateQuad(const GrRect &rect, f32 depth, u32 texMode, HGrMaterial material) {
    return WrapGeoset(GrGeosetCreateQuad(rect, depth, texMode), material);
}

HGrTexture GrTextureCreateSolidColor(u32 color) {
    return GrTextureCreateSolidColorFlags(color, 0);
}

HGrTexture GrTextureCreateSolidColorFlags(u32 color, u32 texFlags) {
    u32 words[4];
    const u32 format = SolidColorBlock(color, words);
    const void *levels[SOLID_LEVELS] = {words, words, words};
    return GrTextureCreate(levels, format, SOLID_DIMS, SOLID_LEVELS, texFlags);
}

HGrTextureCube GrTextureCubeCreateSolidColor(u32 color, u32 texFlags) {
    u32 words[4];
    const u32 format = SolidColorBlock(color, words);
    const void *levels[SOLID_LEVELS] = {words, words, words};
    const void *const *faces[6] = {levels, levels, levels, levels, levels, levels};
    return GrTextureCubeCreate(faces, format, SOLID_DIMS, SOLID_LEVELS, texFlags);
}

HGrMaterial GrMaterialCreateSolidColor(u32 color) {
    return GrMaterialCreateSolidColorFlags(color, 0, 0);
}

HGrMaterial GrMaterialCreateSolidColorFlags(u32 color, u32 materialFlags, u32 texFlags) {
    HGrTexture texture = GrTextureCreateSolidColorFlags(color, texFlags);
    // Only alpha 255 loads the texture directly; alpha 0 blends as well, so that its transparent
    // block can show as such.
    const u32 texOp = (color >> 24) == 255 ? GR_TEXOP_LOAD : GR_TEXOP_BLEND_ALPHA;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &texOp, nullptr, nullptr, nullptr, materialFlags, GR_SORT_DEFAULT);
    HandleClose(texture);
    return material;
}
