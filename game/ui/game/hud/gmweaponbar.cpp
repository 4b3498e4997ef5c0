/*
 * Draws the weapon-set bar and turns clicks, drags and bar messages into set changes. The bar
 * frame creates a child slot for each shown set and holds the current set and the one it is
 * waiting for; a slot holds its items, models and key, and passes a click up to the bar as a
 * notification. A selection marks the slots at once, then goes out through the character client,
 * and further selections are ignored until a selected or ready message clears the wait. Slots hear
 * of a selection only from the bar, which must exist first because it loads the two textures they
 * share.
 */
#include "game/ui/game/hud/gmweaponbar.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/seam/charseam.h"
#include "game/ui/game/controls/gmskimage.h"
#include "game/ui/game/hud/gmchat.h"
#include "game/ui/game/hud/gmdoll.h"
#include "game/ui/uiart.h"
#include "game/ui/uiicon.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr u32 KEYS = 117; // entries of the key remap table
constexpr u32 NOTIFY_SELECT = 6;
constexpr u32 TEXTURE_OP = 7;
constexpr u32 MATERIAL_FLAGS = 994;
constexpr u32 LAYER_FLAGS = 410;
constexpr f32 REST_GROW = 0.75f;
constexpr u32 CONTENT_LAYER = 4;
constexpr f32 GLYPH_SIDE = 24;

// Shared by the slots but owned by the bar, which loads them on create and closes them on destroy.
// Either may be null; the slot picture is then built without that part.
HGrTexture s_bgTex;
HGrTexture s_glyphTex;

const UiItemCliProcs &Items() {
    return *g_uiItemCliSeam.Get();
}
const GameCharCliProcs &Chars() {
    return *g_gameCharCliSeam.Get();
}
// The shown flags are consecutive preferences, one per set, so set 2 reads WEAPON_BAR_PREF_FIRST +
// 2.
bool SetShown(u32 set) {
    return PrefGetFlag(WEAPON_BAR_PREF_FIRST + set) != 0;
}

// ---- Slots -----------------------------------------------------------------------------------------------

struct Slot {
    // Size at the last paint, 0 before the first one. A different size at the next paint throws
    // the models away.
    f32 paintedWidth = 0, paintedHeight = 0;
    u32 frameId;
    u32 set;
    // 0 or 1; the value also serves as the frame's layer.
    u32 selected = 0;
    // Frame units per slot unit, updated on each size message; the hit test needs it.
    f32 scale = 1;
    // Drawn share of the full side, from REST_GROW when unselected to 1 when selected.
    f32 grow = REST_GROW;
    // Owned handles, in drawing order. An empty array means the next paint builds the picture, so
    // the handlers that react to changes rebuild only when it is not empty.
    TArray<HGrModel> models;
    ItemCliEquipSet items{};
    // Index into the key remap table, or -1 when no key selects this set.
    i32 key = -1;
};

Slot *SlotOf(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "obj");
    return (Slot *)*hdr.param;
}

// The array holds plain handles, so each one is closed before the array is cleared; clearing alone
// would leak the models.
void DropModels(Slot *slot) {
    for (u32 i = 0; i < slot->models.Count(); ++i) HandleClose(slot->models[i]);
    slot->models.Clear();
}

// Makes a one-texture model that the caller must close. The result is null when either the
// material or the model can't be made, so callers test it before adding it.
HGrModel Quad(HGrTexture texture, const FrameRect &quad, FrameVec2 pos, FrameVec2 size) {
    const i32 transform = 0;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &TEXTURE_OP, &LAYER_FLAGS, nullptr, &transform, MATERIAL_FLAGS, 0);
    if (!material) return nullptr;
    HGrModel model = GmCtlSkImageCreateQuadModel(quad, material, pos, size);
    HandleClose(material);
    return model;
}

// The slot's picture in slot units (52 x 52): the background's left half, the off-hand and then the weapon
// icon over it, and the key glyph in the lower left corner.
void GmWeaponSlotBuildModel(Slot *slot) {
    DropModels(slot);
    const FrameRect full{0, 0, WEAPON_SLOT_SIDE, WEAPON_SLOT_SIDE};
    // The background has to be added first: GmWeaponSlotApplyGrow fades the model at index 0
    // whenever s_bgTex is set.
    if (s_bgTex)
        if (HGrModel m = Quad(s_bgTex, full, {0, 0}, {0.5f, 1})) slot->models.Add(m);
    for (u32 item : {slot->items.offHand, slot->items.weapon}) {
        if (!item) continue;
        HGrTexture icon = UiIconGetItem(item);
        // An item without an icon yet is left out; UI_MSG_ICON_UPDATED for that item rebuilds the
        // picture later.
        if (!icon) continue;
        if (HGrModel m = Quad(icon, full, {0, 0}, {1, 1})) slot->models.Add(m);
        HandleClose(icon);
    }
    if (s_glyphTex) {
        const u32 g = GmWeaponSlotKeyGlyph(slot->key);
        // The glyph sheet is read as rows of five cells, each 0.1875 of the texture wide and high,
        // with a small inset inside the cell. Glyph 12 is column 2, row 2, so both coordinates
        // start at 0.375 plus the inset of about 0.0073.
        const FrameVec2 pos{(f32)(g % 5) * 0.1875f + 0.0390625f * 0.1875f,
                            (f32)(g / 5) * 0.1875f + 0.0390625f * 0.1875f};
        if (HGrModel m = Quad(s_glyphTex, {0, 0, GLYPH_SIDE, GLYPH_SIDE}, pos, {0.1875f, 0.1875f}))
            slot->models.Add(m);
    }
}

// Searches the remap table for the first key bound to this set's action; a second key bound to it
// is not shown. The picture is rebuilt only if the key differs from the stored one.
void RefreshKey(Slot *slot) {
    u32 table[KEYS] = {};
    FrameKeyGetRemapTable(KEYS, table);
    i32 key = -1;
    for (u32 k = 0; k < KEYS; ++k)
        if (table[k] == WEAPON_BAR_KEY_ACTION_FIRST + slot->set) {
            key = (i32)k;
            break;
        }
    if (key != slot->key) {
        slot->key = key;
        if (slot->models.Count()) GmWeaponSlotBuildModel(slot);
        FrameInvalidate(slot->frameId);
    }
}

void RefreshTip(Slot *slot) {
    const UiGameViewProcs &view = *g_uiGameViewSeam.Get();
    // The weapon leads when there is one, otherwise the off-hand item takes its place. A second
    // item therefore exists only beside a weapon, and an empty set clears the tip.
    const u32 first = slot->items.weapon ? slot->items.weapon : slot->items.offHand;
    const u32 second = slot->items.weapon ? slot->items.offHand : 0;
    if (!first) {
        FrameClearTip(slot->frameId);
    } else if (second) {
        const u32 record[3] = {first, second, 255};
        FrameSetTip(slot->frameId, 0, view.gmTipItemPlainProc, record, sizeof(record));
    } else {
        const u32 record[2] = {first, 255};
        FrameSetTip(slot->frameId, 0, view.gmTipItemProc, record, sizeof(record));
    }
}

void ReadItems(Slot *slot) {
    // Cleared first, so nothing of the previous items remains in fields the call does not write.
    slot->items = {};
    Items().itemCliGetEquipSetItems(slot->set, &slot->items);
}

// Scales the picture around the middle of the slot and sets the background's opacity. For a 52 x
// 52 slot at grow 0.75 the offset is 6.5 on both axes and the scale 0.75. Uses the painted size,
// so it has no meaning before the first paint.
void GmWeaponSlotApplyGrow(Slot *slot) {
    const f32 w = slot->paintedWidth, h = slot->paintedHeight, g = slot->grow;
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{w * (1 - g) / 2, h * (1 - g) / 2, 0});
    const f32 s = std::min(w, h) * g / WEAPON_SLOT_SIDE;
    GrTransformScaleXyz(GR_TRANSFORM_WORLD, GrVec3{s, s, 1});
    // Maps grow 0.75 to 1 onto alpha 0 to 255; 0.875 gives 127. The clamp keeps the value within
    // one byte before it is shifted into the colour.
    const u32 alpha = (u32)std::clamp((g - REST_GROW) * 4 * 255, 0.0f, 255.0f);
    for (u32 i = 0; i < slot->models.Count(); ++i) {
        GrModelSetTransform(slot->models[i], 0);
        // The background fades in as the slot grows; icons and glyph stay.
        GrModelSetColor(slot->models[i], i == 0 && s_bgTex ? (alpha << 24) | 0xFFFFFF : 0xFFFFFFFF);
    }
}

void Paint(const FrameMsgHdr &hdr, const FramePaintData &paint) {
    if (!(paint.layers & (1u << CONTENT_LAYER))) return;
    Slot *slot = SlotOf(hdr);
    // Must compare before the new size is stored below, or a resize would go unnoticed.
    if (paint.width != slot->paintedWidth || paint.height != slot->paintedHeight) DropModels(slot);
    slot->paintedWidth = paint.width;
    slot->paintedHeight = paint.height;
    ReadItems(slot);
    if (!slot->models.Count()) GmWeaponSlotBuildModel(slot);
    // A paint takes the selection from the item client, not from the bar's marking, and puts grow
    // straight at its end value.
    slot->selected = slot->set == Items().itemCliGetEquipSet();
    slot->grow = slot->selected ? 1 : REST_GROW;
    FrameSetLayer(hdr.frameId, (i32)slot->selected);
    GmWeaponSlotApplyGrow(slot);
    RefreshTip(slot);
    if (slot->models.Count())
        FrameAddModels(hdr.frameId, slot->models.Count(), slot->models.Ptr(), CONTENT_LAYER);
}

// Moves grow toward its end value by twice the elapsed time, so the full range of 0.25 takes
// 0.125. On arrival the slot stops listening for ticks; the next UI_MSG_EQUIP_SET_SELECTED
// registers it again.
void Animate(const FrameMsgHdr &hdr, f32 elapsed) {
    Slot *slot = SlotOf(hdr);
    bool done;
    if (slot->selected) {
        slot->grow = std::min(1.0f, slot->grow + 2 * elapsed);
        done = slot->grow >= 1;
    } else {
        slot->grow = std::max(REST_GROW, slot->grow - 2 * elapsed);
        done = slot->grow <= REST_GROW;
    }
    // Before the first paint the size is 0 and there is nothing to transform.
    if (slot->paintedWidth > 0) GmWeaponSlotApplyGrow(slot);
    FrameInvalidate(hdr.frameId);
    if (done) FrameUnregisterMessage(hdr.frameId, FRAME_MSG_TICK);
}

// Takes only a dragged item that can be equipped and whose slot mask has bit 0 or bit 1 set. The
// payload is read as an item id, so the kind has to be checked first.
bool DragAccepted(const FrameDragTargetMsg &drag) {
    if (drag.kind != DRAG_KIND_ITEM || !drag.payload) return false;
    const u32 item = *(const u32 *)drag.payload;
    return Items().itemCliCanEquip(item) && (Items().itemCliGetEquipSlotMask(item) & 3);
}

void OnSlotCreate(const FrameMsgHdr &hdr, u32 set) {
    ASSERTMSG(set < ITEM_PLAYER_EQUIP_SETS, "slotIndex < ITEM_PLAYER_EQUIP_SETS");
    Slot *slot = new Slot;
    slot->frameId = hdr.frameId;
    slot->set = set;
    *hdr.param = slot;
    FrameSetMouseFlags(hdr.frameId, 8, 0);
    FrameSetTipPlacement(hdr.frameId, 10, 3, {0, 0});
    // The items and tip are read at once, but no model is built until a paint supplies the size.
    ReadItems(slot);
    RefreshTip(slot);
    FrameRegisterMessage(hdr.frameId, UI_MSG_ICON_UPDATED);
    FrameRegisterMessage(hdr.frameId, UI_MSG_EQUIP_SET_CHANGED);
    RefreshKey(slot);
}

// ---- The bar ---------------------------------------------------------------------------------------------

struct Bar {
    u32 frameId;
    // The last confirmed set; it changes only when a selected message names the pending one.
    u32 current;
    // The set asked for and not yet answered, or -1. While it is 0 or more, GmWeaponBarSelectSet
    // does nothing.
    i32 pending = -1;
};

Bar *BarOf(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "obj");
    return (Bar *)*hdr.param;
}

// Gives 0 for a set whose slot is hidden; callers use that to skip it or to decide whether to
// create it.
u32 SlotFrame(u32 barId, u32 set) {
    return FrameGetChild(barId, WEAPON_SLOT_CHILD_FIRST + set);
}

// Names the frame by a one-based number, so set 0 becomes "Slot1". The set index itself travels in
// the creation parameter, which the slot reads back in FRAME_MSG_CREATE.
void CreateSlot(u32 barId, u32 set) {
    wchar name[8];
    const char *digits = "1234";
    const wchar prefix[] = u"Slot";
    for (u32 i = 0; i < 4; ++i) name[i] = prefix[i];
    name[4] = (wchar)digits[set];
    name[5] = 0;
    FrameCreate(barId, 0, WEAPON_SLOT_CHILD_FIRST + set, GmWeaponSlotProc, (void *)(unsigned_ptr)set, name);
}

void GmWeaponBarMarkSelected(Bar *bar, u32 set) {
    // Slots read the set from the second word, the same layout the bar reads from its own incoming
    // message.
    const u32 payload[2] = {0, set};
    for (u32 s = 0; s < ITEM_PLAYER_EQUIP_SETS; ++s)
        if (const u32 slot = SlotFrame(bar->frameId, s))
            FrameSendMessage(slot, UI_MSG_EQUIP_SET_SELECTED, (void *)payload, nullptr);
}

// Selecting the current set again drops a carried bundle instead of sending a request. With the
// call key down the set's items are also called out, for the current set too, unless both hands
// are empty.
void GmWeaponBarSelectSet(Bar *bar, u32 set) {
    ASSERTMSG(set < ITEM_PLAYER_EQUIP_SETS, "slotIndex < ITEM_PLAYER_EQUIP_SETS");
    if (bar->pending >= 0 || !SetShown(set)) return;
    const u32 agent = Chars().charCliAgentGetControlled();
    if (set == bar->current) {
        if (Chars().charCliAgentGetBundle(agent)) Chars().charCliDropBundle();
    } else {
        // Marked before the answer comes, so the slots react at once; UI_MSG_EQUIP_SET_READY puts
        // the marks back on the current set if the request was not confirmed.
        GmWeaponBarMarkSelected(bar, set);
        bar->pending = (i32)set;
        Chars().charCliSendEquipSetSelect(set);
    }
    if (GmChatIsCallKeyDown()) {
        ItemCliEquipSet items{};
        Items().itemCliGetEquipSetItems(set, &items);
        if (items.weapon || items.offHand)
            Chars().charCliSendWeaponSetCall(agent, items.weapon, items.offHand);
    }
}

void GmWeaponBarCycleSet(Bar *bar, bool next) {
    const u32 current = bar->current;
    ASSERTMSG(current < ITEM_PLAYER_EQUIP_SETS, "currSlot < ITEM_PLAYER_EQUIP_SETS");
    u32 set = current;
    do {
        // Adding the count minus one steps back without going below zero: from set 0, (0 + 3) % 4
        // is 3. Hidden sets are passed over, and the loop ends at the starting set when no other
        // is shown.
        set = (set + (next ? 1 : ITEM_PLAYER_EQUIP_SETS - 1)) % ITEM_PLAYER_EQUIP_SETS;
    } while (set != current && !SetShown(set));
    GmWeaponBarSelectSet(bar, set);
}

void OnBarCreate(const FrameMsgHdr &hdr) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    // Sets come from the server: one past the four is taken as the first.
    u32 current = Items().itemCliGetEquipSet();
    if (current >= ITEM_PLAYER_EQUIP_SETS) {
        LogPrintfA(2, "Weapon bar: the current weapon set %u is not one of the four; set 0 is shown",
                   current);
        current = 0;
    }
    *hdr.param = new Bar{hdr.frameId, current};
    // The textures are module-wide, so a second bar may not be created while one is alive.
    ASSERTMSG(!s_bgTex, "!s_bgTex");
    s_bgTex = GrTextureLoad(UiArtFile(WEAPON_BAR_BACKGROUND_ART).path, 0x10);
    s_glyphTex = GrTextureLoad(UiArtFile(WEAPON_BAR_GLYPH_ART).path, 0x10);
    FrameRegisterMessage(hdr.frameId, UI_MSG_PREF_FLAG_CHANGED);
    FrameRegisterMessage(hdr.frameId, UI_MSG_EQUIP_SET_SELECTED);
    FrameRegisterMessage(hdr.frameId, UI_MSG_EQUIP_SET_READY);
    FrameSetMouseFlags(hdr.frameId, 0, (u32)-1);
    for (u32 set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set)
        if (SetShown(set)) CreateSlot(hdr.frameId, set);
}

void LayoutBar(u32 barId, f32 width, f32 height) {
    const GmWeaponBarGrid grid = GmWeaponBarComputeGrid(width, height);
    // Neighbours overlap by a quarter of a slot. A resting picture is three quarters of the slot
    // wide, so two resting ones just meet, while the selected one spreads over its neighbours.
    const f32 step = 0.75f * grid.size;
    for (u32 i = 0; i < ITEM_PLAYER_EQUIP_SETS; ++i) {
        const u32 slot = SlotFrame(barId, i);
        if (!slot) continue;
        // Rows fill from the top, with y counted from the bottom edge. For two columns, size 40
        // and height 70, set 0 lands at (0, 30) and set 3 at (30, 0). A hidden set keeps its place
        // as a gap.
        FrameSetPosition(
            slot, {(f32)(i % grid.columns) * step, height - (f32)(i / grid.columns) * step - grid.size},
            {grid.size, grid.size});
    }
}

} // namespace

// Picks 1, 2 or 4 columns by comparing the aspect ratio with 0.25, 1 and 4; a tie keeps the fewer
// columns. 200 x 100 has ratio 2, nearest to 1, so it gives 2 columns, 2 rows and a size of about
// 57.1. A height of zero or less returns size 0 before the division.
GmWeaponBarGrid GmWeaponBarComputeGrid(f32 width, f32 height) {
    if (height <= 0) return {4, 1, 0};
    u32 best = 1;
    f32 bestDistance = std::fabs(width / height - 0.25f);
    for (u32 c : {2u, 4u}) {
        const f32 distance = std::fabs(width / height - (f32)(c * c) / 4);
        if (distance < bestDistance) {
            best = c;
            bestDistance = distance;
        }
    }
    const u32 rows = 4 / best;
    // With the quarter overlap, n slots span n - (n - 1) / 4 sides, 3.25 for four. The smaller of
    // the two fits keeps the grid inside both dimensions.
    const f32 size =
        std::min(width / ((f32)best - (f32)(best - 1) / 4), height / ((f32)rows - (f32)(rows - 1) / 4));
    return {best, rows, size};
}

// Maps a key index to a glyph cell: 49 to 57 and 96 to 104 share cells 0 to 8, 48 and 95 share
// cell 9, and 32 to 43 take cells 10 to 21. Other keys, and -1 for no key, get cell 24.
u32 GmWeaponSlotKeyGlyph(i32 key) {
    if (key >= 49 && key <= 57) return (u32)(key - 49);
    if (key >= 96 && key <= 104) return (u32)(key - 96);
    if (key == 48 || key == 95) return 9;
    if (key >= 32 && key <= 43) return (u32)(key - 22);
    return 24;
}

i32 GmWeaponSlotProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: OnSlotCreate(hdr, (u32)(unsigned_ptr) * (void **)data); return 0;
    case FRAME_MSG_DESTROY: {
        Slot *slot = SlotOf(hdr);
        DropModels(slot);
        delete slot;
        *hdr.param = nullptr;
        return 0;
    }
    case UI_MSG_EQUIP_SET_SELECTED: {
        // From the bar: the set now chosen.
        Slot *slot = SlotOf(hdr);
        if (!data) return 0;
        slot->selected = ((const u32 *)data)[1] == slot->set;
        FrameSetLayer(hdr.frameId, (i32)slot->selected);
        // Registered even if the selection did not change; Animate then ends it on the first tick
        // once grow is at its end value.
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_TICK);
        return 0;
    }
    case UI_MSG_EQUIP_SET_CHANGED: {
        Slot *slot = SlotOf(hdr);
        // The second word names the changed set; the other slots ignore the message.
        if (!data || ((const u32 *)data)[1] != slot->set) return 0;
        ReadItems(slot);
        if (slot->models.Count()) GmWeaponSlotBuildModel(slot);
        RefreshTip(slot);
        FrameInvalidate(hdr.frameId);
        return 0;
    }
    case UI_MSG_ICON_UPDATED: {
        Slot *slot = SlotOf(hdr);
        const u32 item = data ? ((const UiMsgIconUpdated *)data)->itemId : 0;
        if (item && (item == slot->items.weapon || item == slot->items.offHand) && slot->models.Count()) {
            GmWeaponSlotBuildModel(slot);
            FrameInvalidate(hdr.frameId);
        }
        return 0;
    }
    case FRAME_MSG_KEY_REMAP: RefreshKey(SlotOf(hdr)); break;
    case FRAME_MSG_TICK: Animate(hdr, ((const FrameTickData *)data)->elapsed); return 0;
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_PAINT: Paint(hdr, *(const FramePaintData *)data); return 0;
    case FRAME_MSG_HIT_TEST: {
        const FrameMsgHitTest &test = *(const FrameMsgHitTest *)data;
        const Slot *slot = SlotOf(hdr);
        const f32 side = WEAPON_SLOT_SIDE * slot->scale;
        // Tests against the drawn square, not the whole frame, because neighbouring frames
        // overlap. At scale 1 and grow 0.75, the inset is 6.5 and the hit area runs from 6.5 to
        // 45.5.
        const f32 inset = side * (1 - slot->grow) / 2;
        const f32 x = test.point.x - inset, y = test.point.y - inset;
        const f32 edge = side * slot->grow;
        *test.result = x > 0 && x < edge && y > 0 && y < edge;
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        SlotOf(hdr)->scale = std::min(size.clientWidth, size.clientHeight) / WEAPON_SLOT_SIDE;
        break;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        if (mouse.button == 0) FrameNotifyParent(hdr.frameId, NOTIFY_SELECT, SlotOf(hdr)->set, 0);
        return 0;
    }
    case FRAME_MSG_DRAG_OVER: {
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        if (drag.accept && DragAccepted(drag)) *drag.accept = 6;
        return 0;
    }
    case FRAME_MSG_DROP: {
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        Slot *slot = SlotOf(hdr);
        if (!DragAccepted(drag)) return 0;
        // Dropping on an unselected slot first asks the bar for this set. This relies on the bar
        // marking the slot before the call returns: selected is tested again below, and if the bar
        // refused, for example while another request is pending, the item is not equipped.
        if (!slot->selected) FrameNotifyParent(hdr.frameId, NOTIFY_SELECT, slot->set, 0);
        if (slot->selected) {
            UiMsgEquipDrop drop{*(const u32 *)drag.payload, Chars().charCliAgentGetControlled()};
            FrameBroadcastMessage(UI_MSG_EQUIP_DROP, &drop, nullptr);
        }
        return 0;
    }
    case GM_WEAPON_SLOT_MSG_QUERY: {
        const Slot *slot = SlotOf(hdr);
        *(GmWeaponSlotState *)out = {slot->set, slot->selected, slot->grow, slot->key,
                                     GmWeaponSlotKeyGlyph(slot->key)};
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 GmWeaponBarProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // Only its slots draw.
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_CREATE: OnBarCreate(hdr); return 0;
    case FRAME_MSG_DESTROY:
        delete BarOf(hdr);
        *hdr.param = nullptr;
        HandleCloseSafe(s_bgTex);
        HandleCloseSafe(s_glyphTex);
        // Reset to null so that the assertion in OnBarCreate holds for the next bar.
        s_bgTex = nullptr;
        s_glyphTex = nullptr;
        return 0;
    case GM_WEAPON_BAR_MSG_SELECT: {
        // The set index is carried in the pointer value itself, not behind it.
        const u32 set = (u32)(unsigned_ptr)data;
        ASSERTMSG(set < ITEM_PLAYER_EQUIP_SETS, "slotIndex < ITEM_PLAYER_EQUIP_SETS");
        GmWeaponBarSelectSet(BarOf(hdr), set);
        return 0;
    }
    // A null data pointer steps to the previous set, anything else to the next.
    case GM_WEAPON_BAR_MSG_CYCLE: GmWeaponBarCycleSet(BarOf(hdr), data != nullptr); return 0;
    case GM_WEAPON_BAR_MSG_QUERY: {
        const Bar *bar = BarOf(hdr);
        *(GmWeaponBarState *)out = {bar->current, bar->pending};
        return 0;
    }
    case UI_MSG_EQUIP_SET_SELECTED: {
        Bar *bar = BarOf(hdr);
        if (!data) return 0;
        const u32 set = ((const u32 *)data)[1];
        // Only the awaited set becomes current. The wait ends below in either case, which lets the
        // next selection through.
        if (bar->pending >= 0 && set == (u32)bar->pending) {
            bar->current = set;
            GmWeaponBarMarkSelected(bar, set);
        }
        bar->pending = -1;
        return 0;
    }
    case UI_MSG_EQUIP_SET_READY: {
        Bar *bar = BarOf(hdr);
        // Ends the wait and marks the slots from current, undoing an early mark that was never
        // confirmed.
        bar->pending = -1;
        GmWeaponBarMarkSelected(bar, bar->current);
        return 0;
    }
    case UI_MSG_PREF_FLAG_CHANGED: {
        const PrefFlagChanged *change = (const PrefFlagChanged *)data;
        if (!change || change->pref < WEAPON_BAR_PREF_FIRST ||
            change->pref >= WEAPON_BAR_PREF_FIRST + ITEM_PLAYER_EQUIP_SETS)
            return 0;
        // The range test above must come first, since other preferences would wrap or exceed the
        // set count here.
        const u32 set = change->pref - WEAPON_BAR_PREF_FIRST;
        const u32 slot = SlotFrame(hdr.frameId, set);
        // Creates or destroys only when the slot's existence disagrees with the flag, so a
        // repeated message makes no second slot.
        if (!change->value && slot)
            FrameDestroy(slot);
        else if (change->value && !slot)
            CreateSlot(hdr.frameId, set);
        FrameInvalidatePosition(hdr.frameId);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        // A set out of range is ignored here, while GM_WEAPON_BAR_MSG_SELECT asserts on it.
        if (note.notifyId == NOTIFY_SELECT && note.value1 < ITEM_PLAYER_EQUIP_SETS)
            GmWeaponBarSelectSet(BarOf(hdr), note.value1);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        LayoutBar(hdr.frameId, size.clientWidth, size.clientHeight);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        // Reports the space the overlapping grid really covers, not the space offered: four
        // columns of size 40 measure 130 x 40.
        const GmWeaponBarGrid g = GmWeaponBarComputeGrid(measure.availWidth, measure.availHeight);
        *measure.size = {(f32)g.columns * g.size - (f32)(g.columns - 1) * g.size / 4,
                         (f32)g.rows * g.size - (f32)(g.rows - 1) * g.size / 4};
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}
