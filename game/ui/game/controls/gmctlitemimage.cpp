/*
 * Draws an item slot from textured quads in one frame and keeps a child marker over it while the
 * item's icon file is not yet available. Messages store the item, flags, hotkey or count and
 * invalidate the frame; the next paint builds what is absent, picks texture cells and adds the
 * models. Materials and quads are shared by the class, so class registration must come before the
 * first paint and unregistration after the last. The marker polls for the icon, then notifies the
 * slot, whose repaint fetches the icon again. Each paint also records what it drew, for the state
 * query.
 */
#include "game/ui/game/controls/gmctlitemimage.h"

#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllayout.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "game/const/constitempvp.h"
#include "game/pref/prapi.h"
#include "game/seam/cpsseam.h"
#include "game/ui/uiicon.h"
#include "game/ui/uiseam.h"

#include <cstring>

namespace {

constexpr u32 ART_TEXTURE_FLAGS = 48;
constexpr u32 TEXTURE_OP = 7;
constexpr u32 MATERIAL_FLAGS = 994;
constexpr u32 ICON_LAYER_FLAGS = 410;
constexpr u32 RENDER_LAYER = 6;
constexpr float SCALE = 1.1111112f;
// Marks an absent value: no stack count override, or no cell drawn in the recorded state.
constexpr u32 NONE = (u32)-1;

// Indexes both MATERIAL_ART and sm_materials, so the order must match the table. MAT_COUNT is
// itself a material, the one for the count digits, and MATS is the number of entries (7).
enum : u32 {
    MAT_BACKGROUND,
    MAT_MARKER_A,
    MAT_HOTKEY,
    MAT_SUBSTITUTE,
    MAT_MARKER_B,
    MAT_OVERLAY,
    MAT_COUNT,
    MATS
};
struct MaterialArt {
    u32 fileId, layerFlags;
};
// The second and last rows name the same art: marker A and the digits are cut from one texture but
// need different layer flags, hence two materials.
constexpr MaterialArt MATERIAL_ART[MATS] = {
    {0x1A678, 0x99A}, {0x1A30E, 0x19A}, {0x22EB7, 0x99A}, {0x30462, 0x19A},
    {0x525EF, 0x19A}, {0x1A67A, 0x99A}, {0x1A30E, 0x99A},
};

// Indexes the shared quads and each slot's models alike. The digit models run from MODEL_DIGIT0 to
// the end, leftmost first, so they must stay last.
enum : u32 {
    MODEL_BACKGROUND,
    MODEL_HOTKEY,
    MODEL_ICON,
    MODEL_OVERLAY,
    MODEL_MARKER_A,
    MODEL_MARKER_B,
    MODEL_DIGIT0
};

// Position and texture rectangles {x0, y0, x1, y1}; positions grow upwards, texture v downwards.
struct QuadRects {
    float pos[4], tex[4];
};
// Rectangles are in units of the slot's scaled height. Texture rectangles cover the first cell of
// an art, and SetTextureOffset moves them to another cell. The background and overlay take 51 x 63
// texels of a 52 x 64 cell, which leaves room for the half texel inset added in Paint.
QuadRects ModelRects(u32 model) {
    switch (model) {
    case MODEL_BACKGROUND:
    case MODEL_OVERLAY: return {{0, 0, 0.734375f, 1}, {0, 0, 51.0f / 128, 63.0f / 128}};
    case MODEL_HOTKEY: return {{0.34375f, -0.03125f, 0.84375f, 0.46875f}, {0, 0, 0.1875f, 0.1875f}};
    case MODEL_ICON: return {{0, 0, 0.8125f, 1}, {0, 0, 0.8125f, 1}};
    case MODEL_MARKER_A: return {{0.4375f, 0.0625f, 0.75f, 0.375f}, {0.78125f, 0.3125f, 0.9375f, 0.625f}};
    case MODEL_MARKER_B: return {{0.3125f, 0, 0.8125f, 0.5f}, {0, 0, 1, 1}};
    default: {
        // Digits advance by 0.1875 but are 0.3125 wide, so neighbouring quads overlap by 0.125:
        // digit 0 spans 0 to 0.3125 and digit 1 spans 0.1875 to 0.5. The texture size is one 20 x
        // 20 cell of a 128 x 64 art.
        const float k = (float)(model - MODEL_DIGIT0);
        return {{0.1875f * k, 0.625f, 0.1875f * k + 0.3125f, 0.9375f}, {0, 0, 0.15625f, 0.3125f}};
    }
    }
}

// Class-wide resources.
HGrMaterial sm_materials[MATS];
// One quad per model, not just for the icon; slots share them and differ by transform, texture
// offset and material.
HGrGeoset sm_iconGeosets[ITEM_MODELS];
HFrameImageList sm_imageList;

// Builds a single-layer material. The caller keeps its own texture handle and must still close it,
// and it owns the material returned.
HGrMaterial MakeMaterial(HGrTexture texture, u32 layerFlags) {
    const i32 transform = 0;
    return GrMaterialCreate(1, &texture, &TEXTURE_OP, &layerFlags, nullptr, &transform, MATERIAL_FLAGS, 0);
}

HGrGeoset MakeQuad(const QuadRects &r) {
    struct Vertex {
        float x, y, z, u, v;
    };
    // Top left, top right, bottom left, bottom right.
    const Vertex vertices[4] = {{r.pos[0], r.pos[3], 0, r.tex[0], r.tex[1]},
                                {r.pos[2], r.pos[3], 0, r.tex[2], r.tex[1]},
                                {r.pos[0], r.pos[1], 0, r.tex[0], r.tex[3]},
                                {r.pos[2], r.pos[1], 0, r.tex[2], r.tex[3]}};
    // Two triangles, bottom left, top left, bottom right and bottom right, top left, top right.
    // Both wind the same way, so a change to one must be matched in the other.
    static const u16 indices[6] = {2, 0, 3, 3, 0, 1};
    return GrGeosetCreate(4, 0x101, vertices, 6, indices, 0);
}

void ClassRegister() {
    for (u32 i = 0; i < MATS; ++i) {
        wchar path[3];
        MakeArchiveFilePath(MATERIAL_ART[i].fileId, path);
        HGrTexture texture = GrTextureLoad(path, ART_TEXTURE_FLAGS);
        sm_materials[i] = MakeMaterial(texture, MATERIAL_ART[i].layerFlags);
        // Only the material is kept; the local texture handle is released here so that it does not
        // leak.
        HandleClose(texture);
    }
    for (u32 i = 0; i < ITEM_MODELS; ++i) sm_iconGeosets[i] = MakeQuad(ModelRects(i));
}

void ClassUnregister() {
    for (u32 i = 0; i < ITEM_MODELS; ++i) {
        // Registration builds every quad, so a null here means that unregistration ran twice or
        // without it. Materials are closed with the null-tolerant call instead.
        ASSERTMSG(sm_iconGeosets[i], "sm_iconGeosets[i]");
        HandleClose(sm_iconGeosets[i]);
        sm_iconGeosets[i] = nullptr;
    }
    for (u32 i = 0; i < MATS; ++i) {
        HandleCloseSafe(sm_materials[i]);
        sm_materials[i] = nullptr;
    }
}

// The texture rectangle's origin of cell i of a grid of cells w x h in an art of W x H.
FrameVec2 GridCell(u32 i, float W, float H, float w, float h) {
    // Cells are counted row by row, and a partial column at the right edge is dropped. For 52 x 64
    // cells in 128 x 128 there are 2 columns, so cell 3 is column 1, row 1 and gives {0.40625,
    // 0.5}. For 20 x 20 cells in 128 x 64 there are 6 columns, so digit 7 gives {0.15625, 0.3125}.
    const u32 columns = (u32)(W / w);
    return {(float)(i % columns) * w / W, (float)(i / columns) * h / H};
}

// The offset is built on the texture transform stack and handed to the model from there; the push
// and pop leave the stack as other drawing code had it.
void SetTextureOffset(HGrModel model, FrameVec2 offset) {
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, {offset.x, offset.y, 0});
    GrModelSetTextureTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

struct ItemImage {
    u32 m_frameId;
    u32 flags;
    u32 hotkey;
    // Owned by the slot; rebuilt on each paint and dropped when the item changes.
    HGrMaterial iconMaterial;
    // Owned by the slot and built on demand; entries stay null until a paint needs them.
    HGrModel models[ITEM_MODELS];
    u32 m_itemId;
    FrameVec2 measured;
    // Passed on only for the icon of a type 1 item.
    u32 variant;
    u32 m_stackCountOverride;
    // Selects what m_itemId means: 0 is an item id looked up in the client's item data, 1 a PvP
    // item index, 2 a PvP unlock index. It may hold an unknown type, but only while m_itemId is 0.
    u32 m_type;
    Ui::CLayout layout;
    // What the last paint drew, so a change made since then does not show here until the next
    // paint.
    GmCtlItemImageState shown;
};

// The marker keeps its own copy of id and type, so it can poll without asking the slot.
struct PendingMarker {
    u32 frameId;
    u32 m_itemId;
    HGrMaterial m_material;
    u32 m_type;
};
struct PendingCreate {
    u32 itemId, type;
    // Borrowed from the slot for the length of the create call; the marker duplicates it.
    HGrMaterial material;
};

// The item's flags word for the rarity tint (type 2 has none).
u32 ItemFlags(u32 itemId, u32 type) {
    // Item data may be absent for an id, which gives 0 and so a white tint. A PvP index needs no
    // check here because SetItem has already cleared one that is out of range.
    if (type == 0) {
        const UiItemData *data = g_uiItemCliSeam.Get()->itemCliGetData(itemId);
        return data ? data->flags : 0;
    }
    if (type == 1) return ConstItemPvpGetItem(itemId)->properties;
    return 0;
}

// An override wins even for an empty slot. Without one, only a type 0 item has a quantity to ask
// for; other types count as 0 and show no digits.
u32 StackCount(const ItemImage *img) {
    if (img->m_stackCountOverride != NONE) return img->m_stackCountOverride;
    if (!img->m_itemId || img->m_type != 0) return 0;
    return g_uiItemCliSeam.Get()->itemCliGetQuantity(img->m_itemId);
}

void UpdateTip(ItemImage *img) {
    // With either flag the tip is left as it is, neither set nor cleared.
    if (img->flags & (GM_ITEM_IMAGE_DIMMED | GM_ITEM_IMAGE_NO_TIP)) return;
    const u32 frameId = img->m_frameId;
    if (!img->m_itemId) {
        FrameClearTip(frameId);
        return;
    }
    FrameProc proc = nullptr;
    // The plain record is the first two words, {id, 255}. With a count override it becomes three
    // words, {id, count, 255}, and goes to a different tip procedure, so the byte count must
    // change together with the procedure.
    u32 record[3] = {img->m_itemId, 255, 0};
    u32 bytes = 2 * sizeof(u32);
    switch (img->m_type) {
    case 0:
        if (img->m_stackCountOverride != NONE) {
            proc = g_uiGameViewSeam.Get()->gmTipItemRecordProc;
            record[1] = img->m_stackCountOverride;
            record[2] = 255;
            bytes = 3 * sizeof(u32);
        } else {
            proc = g_uiGameViewSeam.Get()->gmTipItemProc;
        }
        break;
    case 1: proc = g_uiGameViewSeam.Get()->gmTipItemProcMode1; break;
    default: proc = g_uiGameViewSeam.Get()->gmTipItemProcMode2; break;
    }
    if (!proc) {
        FrameClearTip(frameId);
        return;
    }
    FrameSetTip(frameId, 4096, proc, record, bytes);
    if (img->flags & GM_ITEM_IMAGE_TIP_OTHER_WAY)
        FrameSetTipPlacement(frameId, 10, 5, {0, 0});
    else
        FrameSetTipPlacement(frameId, 12, 3, {0, 0});
}

// A PvP index, unlock index or item id from a server that no row answers clears the item.
bool IndexInRange(u32 itemId, u32 type) {
    // Indices count from 0, so an index equal to the row count is already out of range. Type 0 ids
    // are not indices and pass unchecked.
    if (type == 1 && itemId >= ITEM_PVP_ITEM_COUNT) {
        LogPrintfA(2, "Item image: PvP item %u is out of range", itemId);
        return false;
    }
    if (type == 2 && itemId >= ITEM_PVP_UNLOCK_COUNT) {
        LogPrintfA(2, "Item image: PvP unlock %u is out of range", itemId);
        return false;
    }
    return true;
}

// Replaces the item and drops what belonged to the former one. An item id of 0 empties the slot
// without a log entry, and an unknown type or bad index is logged and treated the same way. The
// type is still stored then, so other code must test m_itemId before it trusts m_type.
void SetItem(ItemImage *img, u32 variant, u32 itemId, u32 type) {
    img->variant = variant;
    img->m_itemId = itemId;
    img->m_type = type;
    if (itemId && (type >= GM_CTL_ITEM_TYPES || !IndexInRange(itemId, type))) {
        if (type >= GM_CTL_ITEM_TYPES) LogPrintfA(2, "Item image: item type %u is unknown", type);
        img->m_itemId = 0;
    }
    // Must follow the range check, since the row is read by index. A PvP item without an image
    // file, directly or after the composite lookup, also empties the slot.
    if (img->m_itemId && type == 1) {
        const ConstItemPvpItem *row = ConstItemPvpGetItem(img->m_itemId);
        u32 file = row->key;
        if (file && (row->properties & ITEM_FLAG_COMPOSITE))
            file = g_gameCompositeSeam.Get()->compositeGetGeometry(file);
        if (!file) img->m_itemId = 0;
    }
    HandleCloseSafe(img->iconMaterial);
    img->iconMaterial = nullptr;
    FrameInvalidate(img->m_frameId);
    // Child 0 is the pending marker, which polls for the former item; left alive it would stop the
    // next paint from creating one for the new item.
    if (u32 pending = FrameGetChild(img->m_frameId, 0)) FrameDestroy(pending);
    // Comes last because it reads the item id after the checks above may have cleared it.
    UpdateTip(img);
}

// Returns a handle that the slot owns in either case. The shared substitute is duplicated so that
// closing the slot's icon does not release the class's own handle.
HGrMaterial IconMaterial(ItemImage *img) {
    if (img->flags & GM_ITEM_IMAGE_SUBSTITUTE)
        return (HGrMaterial)HandleDuplicate(sm_materials[MAT_SUBSTITUTE]);
    HGrTexture iconTexture = nullptr;
    switch (img->m_type) {
    case 0: iconTexture = UiIconGetItem(img->m_itemId); break;
    case 1: iconTexture = UiIconGetPvpItem(img->m_itemId, img->variant); break;
    default: iconTexture = UiIconGetPvpUnlock(img->m_itemId); break;
    }
    ASSERTMSG(iconTexture, "iconTexture");
    const i32 transform = 0;
    HGrMaterial material = GrMaterialCreate(1, &iconTexture, &TEXTURE_OP, &ICON_LAYER_FLAGS, nullptr,
                                            &transform, MATERIAL_FLAGS, 0);
    HandleClose(iconTexture);
    return material;
}

// Lends a handle without adding a reference; the caller must not close it. The default case covers
// the digits.
HGrMaterial ModelMaterial(ItemImage *img, u32 model) {
    switch (model) {
    case MODEL_BACKGROUND: return sm_materials[MAT_BACKGROUND];
    case MODEL_HOTKEY: return sm_materials[MAT_HOTKEY];
    case MODEL_ICON: return img->iconMaterial;
    case MODEL_OVERLAY: return sm_materials[MAT_OVERLAY];
    case MODEL_MARKER_A: return sm_materials[MAT_MARKER_A];
    case MODEL_MARKER_B: return sm_materials[MAT_MARKER_B];
    default: return sm_materials[MAT_COUNT];
    }
}

void BuildModel(ItemImage *img, u32 model) {
    // An existing model is kept with the material it was made with. To change a material, the
    // model must be closed and nulled first, as Paint does for the icon.
    if (img->models[model]) return;
    const void *geometry[1] = {sm_iconGeosets[model]};
    HGrMaterial material = ModelMaterial(img, model);
    img->models[model] = GrModelCreate(1, geometry, &material, nullptr, nullptr);
    ASSERTMSG(img->models[model], "model");
    GrModelSetLayer(img->models[model], RENDER_LAYER);
}

// An empty slot needs only background and overlay. With an item every model is built, even if the
// flags hide it, so Paint can use any of them once it has passed its empty-slot return.
void BuildModels(ItemImage *img) {
    BuildModel(img, MODEL_BACKGROUND);
    if (!img->m_itemId) {
        BuildModel(img, MODEL_OVERLAY);
        return;
    }
    // The icon material must exist before the loop, as BuildModel takes it for MODEL_ICON.
    if (!img->iconMaterial) img->iconMaterial = IconMaterial(img);
    for (u32 m = 1; m < ITEM_MODELS; ++m) BuildModel(img, m);
}

void Add(ItemImage *img, u32 model, u32 layer) {
    FrameAddModels(img->m_frameId, 1, &img->models[model], layer);
}

void Paint(ItemImage *img, const FramePaintData &paint) {
    // Other paint passes leave both the models and the recorded state untouched.
    if (!(paint.layers & (1u << 5))) return;
    GmCtlItemImageState &shown = img->shown;
    memset(&shown, 0, sizeof(shown));
    // Zero is a valid cell and a valid hotkey image, so the cleared record needs explicit values
    // for "not drawn".
    shown.backgroundCell = shown.overlayCell = NONE;
    shown.hotkeyImage = -1;

    // The icon is fetched anew on each paint, so a repaint after the file arrives shows it. The
    // model goes too, because BuildModel would otherwise keep the one with the old material.
    HandleCloseSafe(img->iconMaterial);
    img->iconMaterial = nullptr;
    HandleCloseSafe(img->models[MODEL_ICON]);
    img->models[MODEL_ICON] = nullptr;
    BuildModels(img);

    // One unit of the quads becomes the paint height times 10/9. At a height of 90, s is 100: the
    // background is about 73 wide and 100 high. Width plays no part, so the proportions hold.
    const float s = paint.height * SCALE;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformScaleXyz(GR_TRANSFORM_WORLD, {s, s, 1});
    for (u32 m = 0; m < ITEM_MODELS; ++m)
        if (img->models[m]) GrModelSetTransform(img->models[m], 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);

    const u32 flags = img->flags;
    if (!(flags & GM_ITEM_IMAGE_NO_BACKGROUND)) {
        // Flag CELL_2 wins over CELL_3 here, while the overlay below tests CELL_3 first; with both
        // set the slot shows background 2 and overlay 3.
        const u32 cell = flags & GM_ITEM_IMAGE_CELL_2 ? 2 : flags & GM_ITEM_IMAGE_CELL_3 ? 3 : 0;
        FrameVec2 at = GridCell(cell, 128, 128, 52, 64);
        // The half texel keeps sampling off the neighbouring cells. For cell 3, u runs from 52.5
        // to 103.5 of 128 and v from 64.5 to 127.5.
        SetTextureOffset(img->models[MODEL_BACKGROUND], {at.x + 0.5f / 128, at.y + 0.5f / 128});
        u32 color = 0xFFFFFFFF;
        // Only the plain background of a filled slot is tinted, and only while the preference is
        // on.
        if (img->m_itemId && cell == 0 && PrefGetFlag(GM_ITEM_IMAGE_RARITY_PREF))
            color = GmCtlItemImageRarityTint(ItemFlags(img->m_itemId, img->m_type));
        GrModelSetColor(img->models[MODEL_BACKGROUND], color);
        Add(img, MODEL_BACKGROUND, 1);
        shown.backgroundCell = cell;
        shown.backgroundColor = color;
    }
    // Exactly one overlay is drawn, also for an empty slot or one without background. The first
    // matching flag decides, so a dimmed slot ignores OVERLAY_1.
    const u32 overlay = flags & GM_ITEM_IMAGE_CELL_3      ? 3
                        : flags & GM_ITEM_IMAGE_DIMMED    ? 2
                        : flags & GM_ITEM_IMAGE_OVERLAY_1 ? 1
                                                          : 0;
    const FrameVec2 at = GridCell(overlay, 128, 128, 52, 64);
    SetTextureOffset(img->models[MODEL_OVERLAY], {at.x + 0.5f / 128, at.y + 0.5f / 128});
    Add(img, MODEL_OVERLAY, 4);
    shown.overlayCell = overlay;

    shown.itemId = img->m_itemId;
    shown.type = img->m_type;
    shown.flags = flags;
    shown.hotkey = img->hotkey;
    if (!img->m_itemId) return;

    shown.iconAlpha = flags & GM_ITEM_IMAGE_DIMMED ? 192 : 255;
    GrModelSetAlpha(img->models[MODEL_ICON], shown.iconAlpha);
    Add(img, MODEL_ICON, 2);
    // At most one marker is drawn, and B hides A. The record stays 0 when neither flag is set.
    if (flags & GM_ITEM_IMAGE_MARKER_B) {
        Add(img, MODEL_MARKER_B, 5);
        shown.marker = 5;
    } else if (flags & GM_ITEM_IMAGE_MARKER_A) {
        Add(img, MODEL_MARKER_A, 5);
        shown.marker = 4;
    }

    // Key 0 means no hotkey. A key without an image also gives -1 and draws nothing.
    const i32 hotkey = img->hotkey ? GmCtlItemImageHotkeyImage(img->hotkey) : -1;
    if (hotkey >= 0) {
        SetTextureOffset(img->models[MODEL_HOTKEY], GridCell((u32)hotkey, 128, 128, 24, 24));
        Add(img, MODEL_HOTKEY, 5);
        shown.hotkeyImage = hotkey;
    }

    if (flags & GM_ITEM_IMAGE_COUNT) {
        // Digits come most significant first and fill the models from the left, so a short number
        // stays at the left edge. Each digit has its own model because the texture offset is
        // stored per model.
        shown.digitCount = GmCtlItemImageCountDigits(StackCount(img), shown.digits);
        for (u32 i = 0; i < shown.digitCount; ++i) {
            ASSERTMSG(shown.digits[i] <= 9, "num <= 9");
            SetTextureOffset(img->models[MODEL_DIGIT0 + i], GridCell(shown.digits[i], 128, 64, 20, 20));
            Add(img, MODEL_DIGIT0 + i, 6);
        }
    }

    // The child test keeps repaints from stacking markers. The slot may drop its icon material at
    // the next paint, since the marker takes its own reference during creation.
    if (!GmCtlItemImageHasIcon(img->m_itemId, img->m_type) && !FrameGetChild(img->m_frameId, 0)) {
        PendingCreate create{img->m_itemId, img->m_type, img->iconMaterial};
        const u32 child = FrameCreate(img->m_frameId, 128, 0, GmCtlItemImagePendingProc, &create, nullptr);
        FrameSetLayer(child, 1);
        FrameSetMouseFlags(child, 0, ~0u);
    }
}

void Destroy(ItemImage *img) {
    for (u32 m = 0; m < ITEM_MODELS; ++m) HandleCloseSafe(img->models[m]);
    HandleCloseSafe(img->iconMaterial);
}

} // namespace

// Tells whether the icon's file can be read now, which both Paint and the marker's timer ask. The
// id must be nonzero and, for types 1 and 2, within its table. Item data that is absent leaves the
// file at 0 and counts as no icon.
bool GmCtlItemImageHasIcon(u32 itemId, u32 type) {
    ASSERTMSG(itemId && type < GM_CTL_ITEM_TYPES, "itemId && type < GM_CTL_ITEM_TYPES");
    u32 file = 0, flags = 0;
    if (type == 0) {
        if (const UiItemData *data = g_uiItemCliSeam.Get()->itemCliGetData(itemId)) {
            file = data->fileId;
            flags = data->flags;
        }
    } else if (type == 1) {
        const ConstItemPvpItem *row = ConstItemPvpGetItem(itemId);
        file = row->key;
        flags = row->properties;
    } else {
        const ConstItemPvpUnlock *row = ConstItemPvpGetUnlock(itemId);
        file = row->imageFile;
        flags = row->properties;
    }
    // A composite item's file is only a key; the file to look for is the one the composite lookup
    // returns, which may be 0.
    if (flags & ITEM_FLAG_COMPOSITE) file = g_gameCompositeSeam.Get()->compositeGetGeometry(file);
    if (!file) return false;
    return ArchiveHasStream(nullptr, file, 0);
}

// Maps a key code to a cell of the hotkey art, or -1 if it has none. Two key ranges share images 0
// to 8, so 53 and 100 both give 4, and 48 and 95 share image 9. Codes 32 to 43 follow as 10 to 21,
// so 40 gives 18.
i32 GmCtlItemImageHotkeyImage(u32 key) {
    if (key >= 49 && key <= 57) return (i32)(key - 49);
    if (key >= 96 && key <= 104) return (i32)(key - 96);
    if (key == 48 || key == 95) return 9;
    if (key >= 32 && key <= 43) return (i32)(key - 32 + 10);
    return -1;
}

u32 GmCtlItemImageCountDigits(u32 n, u32 digits[4]) {
    // Four digit models: a larger count from a server shows as the largest that fits.
    if (n > GM_CTL_ITEM_COUNT_SHOWN_MAX) n = GM_CTL_ITEM_COUNT_SHOWN_MAX;
    // Each test looks at the whole number, not at the digit, so inner zeros are kept: 1005 gives
    // 1, 0, 0, 5 and 10 gives 1, 0. Counts of 0 and 1 give no digits at all.
    u32 count = 0;
    if (n >= 1000) digits[count++] = n / 1000;
    if (n >= 100) digits[count++] = (n % 1000) / 100;
    if (n > 9) digits[count++] = (n % 100) / 10;
    if (n > 1) digits[count++] = n % 10;
    return count;
}

// The tests run in order of precedence, and the first match decides. Bit 0x10000000 matters only
// together with 0x10. White leaves the background art as it is.
u32 GmCtlItemImageRarityTint(u32 itemFlags) {
    if (itemFlags & 0x10) return itemFlags & 0x10000000 ? 0xFFED1C24 : 0xFF00FF00;
    if (itemFlags & 0x400000) return 0xFFAF78FF;
    if (itemFlags & 0x20000) return 0xFFFFD232;
    return 0xFFFFFFFF;
}

void GmCtlItemImageGetState(u32 frameId, GmCtlItemImageState *state) {
    // The state goes in the data argument, not in out, and the handler writes through it.
    FrameSendMessage(frameId, GM_CTL_ITEM_IMAGE_MSG_GET_STATE, state, nullptr);
}

i32 GmCtlItemImageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER: ClassRegister(); return 0;
    case FRAME_MSG_CLASS_UNREGISTER: ClassUnregister(); return 0;
    case FRAME_MSG_CREATE: {
        ItemImage *img = CtlInstance<ItemImage>::Create(hdr);
        img->m_frameId = hdr.frameId;
        img->measured = {1, 1};
        img->m_stackCountOverride = NONE;
        // An out-of-range type stands for "no item yet" until SetItem stores a real one.
        img->m_type = GM_CTL_ITEM_TYPES;
        img->layout.SetFrame(hdr.frameId);
        // The data points to a pointer, which may be null; the slot then starts empty. Flags must
        // be set before SetItem, because its tip update reads them.
        if (const GmCtlItemImageCreate *param = *(const GmCtlItemImageCreate *const *)data) {
            img->flags = param->flags;
            SetItem(img, param->variant, param->itemId, param->type);
        }
        return 0;
    }
    case FRAME_MSG_DESTROY:
        Destroy(CtlInstance<ItemImage>::Ptr(hdr));
        CtlInstance<ItemImage>::Destroy(hdr);
        return 0;
    case FRAME_MSG_PAINT: Paint(CtlInstance<ItemImage>::Ptr(hdr), *(const FramePaintData *)data); return 0;
    case FRAME_MSG_MEASURE:
        *((const FrameMsgMeasure *)data)->size = CtlInstance<ItemImage>::Ptr(hdr)->measured;
        return 0;
    case FRAME_MSG_SIZE: {
        ItemImage *img = CtlInstance<ItemImage>::Ptr(hdr);
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        img->layout.Arrange({0, 0, size.clientWidth, size.clientHeight});
        return 0;
    }
    case FRAME_MSG_NOTIFY:
        // The pending marker sends 6 once the icon file is there; the repaint then fetches the
        // real icon.
        if (((const FrameNotifyData *)data)->notifyId == 6) FrameInvalidate(hdr.frameId);
        return 0;
    case GM_CTL_ITEM_IMAGE_MSG_GET_ITEM_ID:
        *(u32 *)out = CtlInstance<ItemImage>::Ptr(hdr)->m_itemId;
        return 1;
    case GM_CTL_ITEM_IMAGE_MSG_GET_STACK_COUNT:
        *(u32 *)out = StackCount(CtlInstance<ItemImage>::Ptr(hdr));
        return 1;
    case GM_CTL_ITEM_IMAGE_MSG_SET_STACK_COUNT: {
        ItemImage *img = CtlInstance<ItemImage>::Ptr(hdr);
        // The value travels in the pointer itself. NONE removes the override, and the tip is
        // rebuilt because its record carries the count.
        const u32 count = (u32)(unsigned_ptr)data;
        ASSERTMSG(count <= ITEM_STACK_SIZE_MAX || count == NONE,
                  "m_stackCountOverride <= ITEM_STACK_SIZE_MAX || m_stackCountOverride == (unsigned)-1");
        img->m_stackCountOverride = count;
        UpdateTip(img);
        FrameInvalidate(hdr.frameId);
        return 0;
    }
    case GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS: {
        ItemImage *img = CtlInstance<ItemImage>::Ptr(hdr);
        img->flags = (u32)(unsigned_ptr)data;
        FrameInvalidate(hdr.frameId);
        return 0;
    }
    case GM_CTL_ITEM_IMAGE_MSG_SET_HOTKEY:
        CtlInstance<ItemImage>::Ptr(hdr)->hotkey = (u32)(unsigned_ptr)data;
        FrameInvalidate(hdr.frameId);
        return 0;
    case GM_CTL_ITEM_IMAGE_MSG_SET_ITEM: {
        ASSERTMSG(data, "data");
        const GmCtlItemImageItem &item = *(const GmCtlItemImageItem *)data;
        SetItem(CtlInstance<ItemImage>::Ptr(hdr), item.variant, item.itemId, item.type);
        return 0;
    }
    case GM_CTL_ITEM_IMAGE_MSG_SET_MEASURED_SIZE: {
        ASSERTMSG(data, "data");
        CtlInstance<ItemImage>::Ptr(hdr)->measured = *(const FrameVec2 *)data;
        FrameUpdatePosition(hdr.frameId);
        return 0;
    }
    case GM_CTL_ITEM_IMAGE_MSG_GET_STATE:
        *(GmCtlItemImageState *)data = CtlInstance<ItemImage>::Ptr(hdr)->shown;
        return 1;
    default: return FrameDefProc(hdr, data, out);
    }
}

// ---- The pending marker -------------------------------------------------------------------------------

i32 GmCtlItemImagePendingProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        wchar path[3];
        MakeArchiveFilePath(0x3EC94, path);
        // One image list serves all markers and lives as long as the class.
        sm_imageList = FrameImageListCreateFromArt(GR_FORMAT_DXT5, 7, 410, {56, 56}, {64, 64}, path, 1);
        return 0;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(sm_imageList);
        sm_imageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE: {
        const PendingCreate &create = **(const PendingCreate *const *)data;
        PendingMarker *marker = CtlInstance<PendingMarker>::Create(hdr);
        marker->frameId = hdr.frameId;
        marker->m_itemId = create.itemId;
        marker->m_type = create.type;
        // An own reference, closed on destroy, so the marker does not depend on how long the slot
        // keeps its icon.
        marker->m_material = create.material ? (HGrMaterial)HandleDuplicate(create.material) : nullptr;
        ASSERTMSG(marker->m_itemId, "m_itemId");
        ASSERTMSG(marker->m_type < GM_CTL_ITEM_TYPES, "m_type < GM_CTL_ITEM_TYPES");
        ASSERTMSG(marker->m_material, "m_material");
        FrameTimerSet(hdr.frameId, 0, 0.1f);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        HandleCloseSafe(CtlInstance<PendingMarker>::Ptr(hdr)->m_material);
        CtlInstance<PendingMarker>::Destroy(hdr);
        return 0;
    case FRAME_MSG_TIMER: {
        const PendingMarker *marker = CtlInstance<PendingMarker>::Ptr(hdr);
        // Polls every 0.1 s. Once the file is there the timer is not set again, so the slot is
        // notified once while the marker fades out over it.
        if (GmCtlItemImageHasIcon(marker->m_itemId, marker->m_type)) {
            FrameFadeOpacity(hdr.frameId, 1, 0, 0.75f, 1);
            FrameNotifyParent(hdr.frameId, 6, 0, 0);
        } else {
            FrameTimerSet(hdr.frameId, 0, 0.1f);
        }
        return 0;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (paint.layers & 1) FrameAddImage(hdr.frameId, paint.client, sm_imageList, 0, 0, nullptr);
        return 0;
    }
    default: return FrameDefProc(hdr, data, out);
    }
}
