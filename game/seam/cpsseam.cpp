/*
 * Supplies the composite table's defaults, which fall into two groups. Most do nothing or return
 * 0, while the icon and tabard entries create real textures, so interface code can use and close
 * the handles as usual. The three icon defaults ignore their arguments and share one placeholder
 * function.
 */
#include "game/seam/cpsseam.h"

#include "engine/gr/grtex.h"
#include "game/const/tool/constcomposite.h"

#include <vector>

namespace {

// The composite's tabard texture is blit 2.
constexpr u32 TABARD_BLIT = 2;

void Nothing() {}
// Leaves the summary unwritten, so a caller must test for the 0 result before reading it.
u32 NoSummary(const void *, CompositeSummary *) {
    return 0;
}
void NothingPtr(const void *) {}
u32 ZeroOf(u32) {
    return 0;
}
void NothingFloat(float) {}
u32 NoProfessionItem(u32, u32, u32) {
    return 0;
}
void NoManifestFiles(u32, const u32 *, TArray<u32> *) {}
void NoBaseFiles(TArray<u32> *) {}
HGrTexture PlaceholderItemIcon(u32) {
    return CompositePlaceholderIcon();
}
HGrTexture PlaceholderIcon(u32, u32) {
    return CompositePlaceholderIcon();
}
HGrTexture PlaceholderIconDyed(u32, u32, u32, u32) {
    return CompositePlaceholderIcon();
}
void NoSlotItem(HComposite, u32, u32, u32) {}
HGrTexture ClearedTabardTexture(u32 resolution) {
    u32 width, height;
    ConstCompositeGetDims(TABARD_BLIT, &width, &height);
    // Index 0 divides by 1 and any other index by 2, so a 256-wide blit would give 256 or 128.
    const u32 divisor = resolution ? 2 : 1;
    const ImgDims dims{width / divisor, height / divisor};
    // Cleared: transparent black bits, so that the texture can be unpacked and blitted like a rendered one.
    std::vector<u32> pixels((size_t)dims.cx * dims.cy, 0);
    const void *bits[1] = {pixels.data()};
    // The modification flag lets a renderer change the texture's bits after creation.
    return GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1,
                           GR_TEXTURE_NO_MIP_LEVELS | GR_TEXTURE_ENABLE_MODIFICATION);
}
void NoTabardRender(HGrTexture, u32, u32, const u8 *) {}
void NoItemChange(u32) {}

} // namespace

HGrTexture CompositePlaceholderIcon() {
    // DXT1 stores 4x4 pixels in one 8-byte block, so this single block is the whole image.
    const void *bits[1] = {g_grTexturePlaceholder};
    return GrTextureCreate(bits, GR_FORMAT_DXT1, ImgDims{4, 4}, 1, GR_TEXTURE_NO_MIP_LEVELS);
}

// Entries bind by position and must follow the member order of GameCompositeProcs. Neighbours with
// the same signature could be swapped without a compile error.
constinit TSeam<GameCompositeProcs> g_gameCompositeSeam{{
    Nothing,              // compositeInitialize
    Nothing,              // compositeShutdown
    NoSummary,            // compositeGetSummary
    NothingPtr,           // compositeSetControlledPlayer
    ZeroOf,               // compositeIsItem
    NothingFloat,         // compositeUpdatePending
    ZeroOf,               // compositeGetKind
    NoProfessionItem,     // compositeIsProfessionItem
    NoManifestFiles,      // compositeGetManifestFiles
    NoBaseFiles,          // compositeAddMissingBaseFiles
    PlaceholderItemIcon,  // compositeGetItemIcon
    PlaceholderIcon,      // compositeGetIcon
    PlaceholderIconDyed,  // compositeGetIconDyed
    ZeroOf,               // compositeGetGeometry
    NoSlotItem,           // compositeSetSlotItem
    ClearedTabardTexture, // compositeTabardTextureCreate
    NoTabardRender,       // compositeTabardTextureRender
    NoItemChange,         // compositeItemChanged
}};
