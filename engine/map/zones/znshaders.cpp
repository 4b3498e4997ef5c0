/*
 * Makes the cluster material over the atlas and the light map in one of two ways. One hands a
 * block of stored material data to the material system. The other first creates a pixel program,
 * and a vertex program on request, from token streams and joins them with explicit texture
 * settings. Both return the material handle to the caller and keep nothing themselves.
 */
#include "engine/map/zones/znshaders.h"

#include "base/rtl/handle.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grmatfile.h"

namespace {

// ppgen::groundCover, ppgen::groundCoverOld (AMAT data), ppgen::groundCoverPixel and
// ppgen::groundCoverVertex (token streams), made at build time from znshaders.txt.
#include "engine/map/zones/znshaders.inc"

// The constants of the vertex program in register order (the pixel program reads the model colour).
const char *const VERTEX_CONSTANTS[] = {"grWorldViewProj", "grTexTrans1", "grWorldView", "grHazeParams",
                                        "znConst1",        "znConst2",    "znConst3",    "znAfs"};
const char *const PIXEL_CONSTANTS[] = {"grModelColor"};

constexpr u32 CLUSTER_SORT_ORDER = 10;

} // namespace

HGrMaterial ZoneShaderMaterialCreate(bool newMap, HGrTexture atlas, HGrTexture lightMap) {
    const HGrTexture textures[2] = {atlas, lightMap};
    static const u32 s_transforms[1] = {0};
    return newMap ? GrMaterialCreateFromData(sizeof(ppgen::groundCover), ppgen::groundCover, 2, textures, 1,
                                             s_transforms, 0)
                  : GrMaterialCreateFromData(sizeof(ppgen::groundCoverOld), ppgen::groundCoverOld, 2, textures,
                                             1, s_transforms, 0);
}

HGrMaterial ZoneProgramMaterialCreate(bool vertexProgram, HGrTexture atlas, HGrTexture lightMap) {
    HGrMaterialProgram pixel = GrMaterialProgramCreate(GR_MATERIAL_PROGRAM_PIXEL, sizeof(ppgen::groundCoverPixel),
                                                       ppgen::groundCoverPixel, 1, PIXEL_CONSTANTS);
    HGrMaterialProgram vertex =
        vertexProgram ? GrMaterialProgramCreate(GR_MATERIAL_PROGRAM_VERTEX, sizeof(ppgen::groundCoverVertex),
                                                ppgen::groundCoverVertex, 8, VERTEX_CONSTANTS)
                      : nullptr;
    HGrMaterial material = nullptr;
    // A vertex program that was asked for but could not be made fails the whole material. When
    // none was asked for, a null vertex handle is expected and passes.
    if (pixel && (vertex || !vertexProgram)) {
        const u32 textureCount[1] = {2};
        const HGrTexture textures[2] = {atlas, lightMap};
        const u32 texFlags[2] = {GR_TEXFLAG_CLAMP_U | GR_TEXFLAG_CLAMP_V, GR_TEXFLAG_TRANSFORM};
        const i32 texArray[2] = {0, 2};
        // The atlas gets -1 and carries no transform flag; the light map is flagged and takes
        // transform 0.
        const i32 texTransform[2] = {-1, 0};
        const u32 frameBlend[1] = {GR_TEXOP_BLEND_ALPHA};
        material = GrMaterialCreateFromPrograms(1, &pixel, vertexProgram ? &vertex : nullptr, textureCount, textures, texFlags, texArray,
                                                texTransform, frameBlend, GR_MATERIAL_DISABLE_CULLING,
                                                CLUSTER_SORT_ORDER);
    }
    // Both local handles are closed whether or not the material was made, so a half-made pair
    // leaves nothing open.
    if (pixel) HandleClose(pixel);
    if (vertex) HandleClose(vertex);
    return material;
}
