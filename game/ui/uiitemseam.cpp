/*
 * Supplies the default entries of the item hook table, so that callers can call its functions
 * without testing whether a module has registered. Queries answer null or 0, actions do nothing,
 * and the icon and tabard creators return real textures. The trailing frame procedures are null
 * and have to be tested before use.
 */
#include "game/ui/uiitemseam.h"

#include "engine/gr/grtex.h"
#include "game/const/tool/constcomposite.h"

#include <vector>

namespace {

// The composite's tabard texture is blit 2.
constexpr u32 TABARD_BLIT = 2;

const UiItemData *NoItemData(u32) {
    return nullptr;
}
u32 NotValid(u32) {
    return 0;
}
u32 NoQuantity(u32) {
    return 0;
}
const u8 *NoTabard(u32) {
    return nullptr;
}
HGrTexture PlaceholderItemIcon(u32) {
    return UiItemPlaceholderTexture();
}
HGrTexture PlaceholderIcon(u32, u32) {
    return UiItemPlaceholderTexture();
}
HGrTexture PlaceholderIconDyed(u32, u32, u32, u32) {
    return UiItemPlaceholderTexture();
}
u32 NoGeometry(u32) {
    return 0;
}
void NoSlotItem(HComposite, u32, u32, u32) {}
// Any non-zero resolution halves both sides, leaving a quarter of the pixels.
HGrTexture ClearedTabardTexture(u32 resolution) {
    u32 width, height;
    ConstCompositeGetDims(TABARD_BLIT, &width, &height);
    const u32 divisor = resolution ? 2 : 1;
    const ImgDims dims{width / divisor, height / divisor};
    // Cleared: transparent black bits, so that the texture can be unpacked and blitted like a rendered one.
    std::vector<u32> pixels((size_t)dims.cx * dims.cy, 0);
    const void *bits[1] = {pixels.data()};
    return GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1,
                           GR_TEXTURE_NO_MIP_LEVELS | GR_TEXTURE_ENABLE_MODIFICATION);
}
void NoTabardRender(HGrTexture, u32, u32, const u8 *) {}
u32 NoMaterialMode() {
    return 0;
}
// Both outputs are written, so a caller that reads them after the call does not see uninitialised
// values.
void NoSequences(HModel, u32, u32 *count, u32 *firstIndex) {
    *count = 0;
    *firstIndex = 0;
}
void NoSequencePlay(HModel, u32, u32) {}

} // namespace

// A DXT1 block covers 4 x 4 pixels, so one block is the whole image. Each call creates another
// texture because callers close what they get.
HGrTexture UiItemPlaceholderTexture() {
    const void *bits[1] = {g_grTexturePlaceholder};
    return GrTextureCreate(bits, GR_FORMAT_DXT1, ImgDims{4, 4}, 1, GR_TEXTURE_NO_MIP_LEVELS);
}

// The entries are positional and must follow the member order of UiItemHookProcs. NotValid,
// NoQuantity and NoGeometry share one signature, so swapping them would still compile. constinit
// makes the table ready before any dynamic initialiser runs.
constinit TSeam<UiItemHookProcs> g_uiItemHookSeam{{
    NoItemData,           // itemCliGetData
    NotValid,             // itemCliValidate
    NoQuantity,           // itemCliGetQuantity
    NoTabard,             // guildCliGetTabard
    PlaceholderItemIcon,  // compositeGetItemIcon
    PlaceholderIcon,      // compositeGetIcon
    PlaceholderIconDyed,  // compositeGetIconDyed
    NoGeometry,           // compositeGetGeometry
    NoSlotItem,           // compositeSetSlotItem
    ClearedTabardTexture, // compositeTabardTextureCreate
    NoTabardRender,       // compositeTabardTextureRender
    NoMaterialMode,       // modelGetMaterialMode
    NoSequences,          // modelGetSequenceRange
    NoSequencePlay,       // modelPlaySequenceIndex
    nullptr,              // gmTipItemProc
    nullptr,              // gmTipItemRecordProc
    nullptr,              // gmTipItemProcMode1
    nullptr,              // gmTipItemProcMode2
    nullptr,              // uiCtlAnimSelectionProc
}};
