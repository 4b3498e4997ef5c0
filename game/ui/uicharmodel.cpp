/*
 * Turns equipment into what a character preview shows, and owns the lights the previews share.
 * Equipping a slot puts its validated item on the composite; for slots 0 and 1 it goes on to
 * choose an idle animation, looking up the item type's row of letters, turning the letters into
 * sequence ids and playing the first one the model has. The lights are file-wide state behind a
 * reference count: acquire first, apply to models while a reference is held, and release once per
 * acquire.
 */
#include "game/ui/uicharmodel.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "game/seam/cpsseam.h"
#include "game/seam/mdlseam.h"
#include "game/ui/uiseam.h"

namespace {

constexpr u32 NO_ITEM_TYPE = 46;
constexpr u32 ZERO_SEQUENCE = 0x33E46F23;
constexpr u32 PLAY_FLAGS = 16, PLAY_FLAGS_ALT = 18;

// The rows below give 7 letters each; the string initialiser fills the other 5 characters with
// zeros, which the search maps to ZERO_SEQUENCE.
struct StanceRow {
    u32 types[4];
    u32 typeCount;
    char letters[12];
};
// Letters in order of preference; the last row is for every other type and for no item.
const StanceRow s_stances[] = {
    {{1, 2, 12, 27}, 4, "wstuhcr"}, {{5}, 1, "bswuhcr"},  {{6}, 1, "phbuscr"},  {{15}, 1, "hbwsucr"},
    {{22}, 1, "rswcubh"},           {{24}, 1, "stuhbcr"}, {{26}, 1, "crswuhb"}, {{28}, 1, "tsrcubh"},
    {{32}, 1, "dswtuhc"},           {{35}, 1, "yhcwsur"}, {{36}, 1, "atrswch"}, {{}, 0, "usthbcr"},
};

struct LightRow {
    u8 color[3];
    f32 intensity;
    GrVec3 direction;
    u8 ambient[3];
};
const LightRow s_lightRows[2] = {
    {{134, 164, 209}, 0.347f, {0.219465f, -0.845841f, 0.484308f}, {112, 98, 98}},
    {{255, 205, 125}, 0.323232f, {0, -1, 0}, {0, 0, 0}},
};

u32 s_charLightRefCount;
HGrLightZone s_zone;
HGrLight s_lights[2];
u32 s_materialMode;

// Packs the bytes with a full top byte: {134, 164, 209} becomes 0xFF86A4D1.
u32 Argb(const u8 rgb[3]) {
    return 0xFF000000u | (u32)rgb[0] << 16 | (u32)rgb[1] << 8 | rgb[2];
}

u32 ValidOrZero(u32 itemId) {
    return itemId && g_uiItemCliSeam.Get()->itemCliValidate(itemId) ? itemId : 0;
}

// An id that fails validation is replaced by 0, so it does not reach the composite.
void Show(HComposite composite, u32 slot, u32 itemId, u32 dye) {
    g_gameCompositeSeam.Get()->compositeSetSlotItem(composite, slot, ValidOrZero(itemId), dye);
}

} // namespace

// The ids do not follow the alphabet evenly: 'h' lies 7 above 'a', but 'p' lies 14 above it and
// not 15. A letter newly used in s_stances therefore needs its own case, or it ends in FATAL.
u32 UiCharModelLetterSequence(char letter) {
    switch (letter) {
    case 'a': return 0x8985FC25;
    case 'b': return 0x8985FC26;
    case 'c': return 0x8985FC27;
    case 'd': return 0x8985FC28;
    case 'h': return 0x8985FC2C;
    case 'p': return 0x8985FC33;
    case 'r': return 0x8985FC35;
    case 's': return 0x8985FC36;
    case 't': return 0x8985FC37;
    case 'u': return 0x8985FC38;
    case 'w': return 0x8985FC39;
    case 'y': return 0x8985FC3B;
    case 0: return ZERO_SEQUENCE;
    default: FATAL("letter");
    }
}

// typeCount bounds the search, so the zeros that fill a short types array match nothing. Type 12
// gives "wstuhcr"; type 46 is in no row and gives the last one, as does type 0.
const char *UiCharModelStanceRow(u32 itemType) {
    for (const StanceRow &row : s_stances) {
        for (u32 i = 0; i < row.typeCount; ++i)
            if (row.types[i] == itemType) return row.letters;
    }
    return s_stances[arrsize(s_stances) - 1].letters;
}

void UiCharModelPlayIdle(HModel model, u32 itemId, u32 flag) {
    ASSERTMSG(model, "model");
    u32 type = NO_ITEM_TYPE;
    if (itemId) {
        if (const UiItemData *data = g_uiItemCliSeam.Get()->itemCliGetData(itemId)) type = data->itemType;
    }
    const char *row = UiCharModelStanceRow(type);
    // Index 0 is what plays when the model has none of the row's sequences. For type 5 the search
    // tries 'b', then 's' if the model lacks it, and after the 7 letters ZERO_SEQUENCE.
    u32 index = 0;
    for (u32 i = 0; i < 12; ++i) {
        u32 count = 0, first = 0;
        g_gameModelSeam.Get()->modelGetSequenceRange(model, UiCharModelLetterSequence(row[i]), &count,
                                                     &first);
        if (count) {
            index = first;
            break;
        }
    }
    g_gameModelSeam.Get()->modelPlaySequenceIndex(model, index, flag ? PLAY_FLAGS_ALT : PLAY_FLAGS);
}

void UiCharModelEquipSlot(HComposite composite, HModel model, const u32 items[UI_CHAR_SLOTS], const u32 *dyes,
                          u32 slot, u32 equipFlags) {
    ASSERTMSG(slot < UI_CHAR_SLOTS, "slot < arrsize(m_slotItemId)");
    auto dye = [dyes](u32 s) { return dyes ? dyes[s] : 0u; };
    if ((slot == 4 && (equipFlags & UI_CHAR_EQUIP_HIDE_SLOT4)) ||
        (slot == 7 && (equipFlags & UI_CHAR_EQUIP_HIDE_SLOT7)) ||
        (slot == 8 && (equipFlags & UI_CHAR_EQUIP_HIDE_SLOT8))) {
        Show(composite, slot, 0, 0);
        return;
    }
    if (slot >= 2) {
        Show(composite, slot, items[slot], dye(slot));
        return;
    }
    // Slots 0 and 1 are settled together, whichever was asked for, because a two-handed weapon in
    // slot 0 empties slot 1 even when items[1] holds an item.
    const u32 flag = equipFlags & UI_CHAR_EQUIP_IDLE_FLAGS;
    const u32 weapon = ValidOrZero(items[0]);
    const u32 offHand = ValidOrZero(items[1]);
    const UiItemData *weaponData = weapon ? g_uiItemCliSeam.Get()->itemCliGetData(weapon) : nullptr;
    if (weaponData && (weaponData->flags & ITEM_FLAG_TWO_HANDED)) {
        Show(composite, 1, 0, 0);
        Show(composite, 0, weapon, dye(0));
        UiCharModelPlayIdle(model, weapon, flag);
        return;
    }
    Show(composite, 1, offHand, dye(1));
    Show(composite, 0, weapon, dye(0));
    UiCharModelPlayIdle(model, items[slot], flag);
    // The weapon's stance wins over the off-hand's.
    if (slot == 1 && weapon) UiCharModelPlayIdle(model, weapon, flag);
}

void UiCharLightAcquire() {
    s_materialMode = g_gameModelSeam.Get()->modelGetMaterialMode();
    // The first reference creates the lights, so their scale stays that of the material mode found
    // then: a non-zero mode halves the first light's intensity from 0.347 to 0.1735.
    if (s_charLightRefCount++) return;
    s_zone = GrLightZoneCreate(1);
    const f32 scale = s_materialMode ? 0.5f : 1.0f;
    for (u32 i = 0; i < 2; ++i) {
        const LightRow &row = s_lightRows[i];
        s_lights[i] = GrLightCreateInZone(s_zone, 0, Argb(row.color), row.intensity * scale);
        GrLightSetAmbient(s_lights[i], Argb(row.ambient), scale);
        GrLightSetDirection(s_lights[i], row.direction, false);
    }
}

void UiCharLightApply(u32 count, const HGrModel *models) {
    if (!CHECKMSG_REPORT(s_charLightRefCount, "s_charLightRefCount")) return;
    if (!CHECKMSG_REPORT(count && models, "count && models")) return;
    GrModelSetLightZone(count, models, s_zone);
}

void UiCharLightRelease() {
    // The test keeps an unmatched release from wrapping the unsigned count below 0.
    if (!CHECKMSG_REPORT(s_charLightRefCount, "s_charLightRefCount")) return;
    if (--s_charLightRefCount) return;
    // The lights are closed before their zone, and the variables are cleared so that
    // UiCharLightGet reports null handles when no reference is left.
    for (HGrLight &light : s_lights) {
        HandleCloseSafe(light);
        light = nullptr;
    }
    HandleCloseSafe(s_zone);
    s_zone = nullptr;
}

UiCharLights UiCharLightGet() {
    return {s_charLightRefCount, s_zone, {s_lights[0], s_lights[1]}};
}
