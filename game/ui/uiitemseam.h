// The calls of the icon caches, item images, tabards and character previews into modules that are not
// built yet: the item and guild clients, the composite (character model) service, the model system and
// the item tooltips of the HUD. Each member says what its default does while its module is missing. A
// module fills its members from its own registration (copying Defaults() first); tests register tables
// of fakes and put the defaults back with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlmodel.h"
#include "engine/frame/frame.h"

HANDLE_DECLARE(HComposite); // a character's composite model of the composite service

// The first words of the item client's data block of an item.
constexpr u32 ITEM_FLAG_COMPOSITE = 0x4;
struct UiItemData {
    u32 fileId;   // the item's icon file (or composite file with ITEM_FLAG_COMPOSITE)
    u32 itemType; // the type byte
    u32 flags;
};

// The length of a guild's tabard description.
constexpr u32 GUILD_TABARD_BYTES = 28;

struct UiItemHookProcs {
    // Item client. Defaults: no data (null), not valid, quantity 0.
    const UiItemData *(*itemCliGetData)(u32 itemId);
    u32 (*itemCliValidate)(u32 itemId);
    u32 (*itemCliGetQuantity)(u32 itemId);
    // Guild client: the guild's (0 = own) 28-byte tabard description, or null. Default: null.
    const u8 *(*guildCliGetTabard)(u32 guild);
    // Composite icons, each a new texture the caller closes. Defaults: a texture that shows the graphics
    // core's placeholder block (transparent black).
    HGrTexture (*compositeGetItemIcon)(u32 itemId);
    HGrTexture (*compositeGetIcon)(u32 fileId, u32 itemFlags);
    HGrTexture (*compositeGetIconDyed)(u32 fileId, u32 itemFlags, u32 dye0, u32 dye1);
    // The composite geometry file of a composite item's file. Default: 0 (none).
    u32 (*compositeGetGeometry)(u32 fileId);
    // Shows an item (0 = none) in a slot of a composite. Default: nothing.
    void (*compositeSetSlotItem)(HComposite composite, u32 slot, u32 itemId, u32 dye);
    // The tabard texture of a resolution index (0 full, 1 half size): default an empty texture of the
    // composite's tabard size that stays cleared; the render default draws nothing into it.
    HGrTexture (*compositeTabardTextureCreate)(u32 resolution);
    void (*compositeTabardTextureRender)(HGrTexture texture, u32 resolution, u32 teamColorId,
                                         const u8 *tabard);
    // Model system: the alternative-material mode flag (default 0); the sequences of a model that carry
    // an id (default: count 0); starting a sequence by index (default: nothing).
    u32 (*modelGetMaterialMode)();
    void (*modelGetSequenceRange)(HModel model, u32 sequenceId, u32 *count, u32 *firstIndex);
    void (*modelPlaySequenceIndex)(HModel model, u32 index, u32 playFlags);
    // Item tooltip frames. Defaults: none (null: the item image sets no tip).
    FrameProc gmTipItemProc;       // {item id, 255}
    FrameProc gmTipItemRecordProc; // {item id, count, 255}
    FrameProc gmTipItemProcMode1;  // {item id, 255}
    FrameProc gmTipItemProcMode2;  // {item id, 255}
    // The animated selection marker of the small composite controls. Default: none (null: no marker).
    FrameProc uiCtlAnimSelectionProc;
};
extern TSeam<UiItemHookProcs> g_uiItemHookSeam;

inline const UiItemHookProcs *UiItemHooks() {
    return g_uiItemHookSeam.Get();
}

// The placeholder icon the composite defaults answer: a new texture.
HGrTexture UiItemPlaceholderTexture();
