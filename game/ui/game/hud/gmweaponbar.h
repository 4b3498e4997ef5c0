// The weapon-set bar: up to four overlapping square slots, one per weapon set whose preference is on, each
// showing the set's weapon and off-hand icons over a background with the key that selects it. The chosen
// slot grows at once and the request goes to the server; a refusal shrinks it back. Sets are chosen by a
// click, by the game view's key actions, by cycling, and by dropping a weapon on a slot.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "game/item/cli/itcliapi.h"

// ITEM_PLAYER_EQUIP_SETS (4) is the item client's (game/item/cli/itcliapi.h).
constexpr u32 WEAPON_SLOT_CHILD_FIRST = 0x10000000; // + set
constexpr u32 WEAPON_BAR_PREF_FIRST = 13;           // flag preferences 13 to 16: the sets shown
constexpr u32 WEAPON_BAR_KEY_ACTION_FIRST = 129;    // key actions 129 to 132 select sets 1 to 4
constexpr u32 WEAPON_BAR_BACKGROUND_ART = 144758;
constexpr u32 WEAPON_BAR_GLYPH_ART = 143032;
constexpr f32 WEAPON_SLOT_SIDE = 52;

// Bar class messages.
enum : u32 {
    GM_WEAPON_BAR_MSG_SELECT = 70, // data: the set (0..3)
    GM_WEAPON_BAR_MSG_CYCLE = 71,  // data: non-zero the next set, zero the previous
    GM_WEAPON_BAR_MSG_QUERY = 72,  // out GmWeaponBarState (tests)
};
struct GmWeaponBarState {
    u32 current;
    i32 pending; // -1: none
};
// Slot class message (tests): out GmWeaponSlotState.
constexpr u32 GM_WEAPON_SLOT_MSG_QUERY = 73;
struct GmWeaponSlotState {
    u32 set, selected;
    f32 grow;
    i32 key;
    u32 glyph;
};

// The grid of four slots in an area: columns, rows and the slot size.
struct GmWeaponBarGrid {
    u32 columns, rows;
    f32 size;
};
GmWeaponBarGrid GmWeaponBarComputeGrid(f32 width, f32 height);
// The glyph cell (of the glyph art's 5 x 5) that shows a key.
u32 GmWeaponSlotKeyGlyph(i32 key);

i32 GmWeaponBarProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmWeaponSlotProc(const FrameMsgHdr &hdr, void *data, void *out);
