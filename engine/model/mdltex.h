// Model textures: the textures a geometry's materials name, kept with the geometry (CModelGeom) so that
// every instance shares them, the instance's own handles for the six blit slots, the texture the mip-level
// view shows, a white placeholder, and the built-in textures and materials of the material code and the
// debug views. All run on the game-logic thread.
#pragma once

#include "base/core/types.h"
#include "base/rtl/path.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmatprog.h"
#include "engine/model/mdlrecord.h"

// A texture reference: the path word (bits 0-6 the texture path index, bit 7 a cube texture) and the slot
// word (bits 0-4 the blit slot, 6 and above none; bit 5 a companion texture at the next path).
constexpr u32 MDL_TEXREF_PATH_MASK = 0x7F;
constexpr u32 MDL_TEXREF_CUBE = 0x80;
constexpr u32 MDL_TEXREF_SLOT_MASK = 0x1F;
constexpr u32 MDL_TEXREF_COMPANION = 0x20;
// A first-table texture's slot word when its slot is a special one (texArray -1, -2, -3): no blit slot.
constexpr u32 MDL_TEXREF_NO_SLOT = MDL_TEXREF_SLOT_MASK;
// Instance flag: the geometry's blit textures are not loaded for this instance.
constexpr u32 MDL_TEX_INSTANCE_NO_BLIT_LOAD = 0x1;

// The built-ins (`s_texClear` ... `s_mtlWhiteView`, `s_glowProgram` of mdltex.cpp), made together by
// ModelTexInitialize.
struct MdlTexBuiltins {
    HGrTexture texClear, texMissing, texRed, texGreen, texWhite, texRed60, texGreen60, texBlue60;
    HGrMaterial mtlRed, mtlGreen, mtlWhite, mtlLines, mtlMissing, mtlRed60, mtlGreen60, mtlBlue60,
        mtlWhiteView;
    HGrMaterialProgram glowProgram;
};

// Creates the built-ins (assertion "!s_texInitialized" when they exist).
void ModelTexInitialize();
bool ModelTexIsInitialized();
MdlTexBuiltins ModelTexGetBuiltins();
// Closes the built-ins, then has the material sets drop their effects tables and idle sets.
void ModelTexShutdown();

// The texture path as the model file's folder gives it: an archive model's paths and paths that are not
// relative stand as they are; a relative path of a loose model is joined to its folder, normalised and
// lower-cased (A to Z). out holds MAX_PATH characters.
void ModelTexturePathResolve(const wchar *modelName, const wchar *texPath, wchar *out);
// A texture (or cube texture) of the resolved path; loading goes on in the graphics core.
HGrTexture ModelTextureLoad(const wchar *modelName, const wchar *texPath, bool cube, u32 loadFlags);
// Loads what the geometry's materials need for one instance and fills the instance's empty blit slots
// with handles of their own (fastLoad: the instance's create flag 0x80).
void ModelGeomLoadTextures(CModelGeom *geom, bool fastLoad, HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS],
                           u32 instanceFlags);
// The texture a reference stands for (no new reference): missing for a path index beyond the paths, the
// instance's blit texture of its slot when set, else the loaded base texture.
HGrTexture ModelTexRefLookup(u32 pathWord, u32 slotWord, const HGrTexture *baseTexs, u32 texPathCount,
                             const HGrTexture *blitTexs);
// The mip-level view's texture of a texture path (a new reference): levels 1, 2 and 3 on tinted red,
// green and blue; white for what it cannot show.
HGrTexture ModelMipTextureLoad(const wchar *modelName, const wchar *texPath);
// The level count the mip view creates for width x height: up to the first halving to 0 after level 1; 1
// for 1 x 1.
u32 ModelMipLevelCount(u32 width, u32 height);
// Tints levels 1 to levelCount - 1 of a DXT1, DXT3 or DXT5 image of width x height.
void ModelMipTint(void *const *levels, u32 format, u32 width, u32 height, u32 levelCount);
// A white 4 x 4 DXT1 texture of three levels.
HGrTexture ModelWhiteTextureCreate(u32 flags);
