// What the inventory windows share inside the library: the clients they ask, their art and sounds.
#pragma once

#include "game/seam/charseam.h"
#include "game/ui/game/inventory/inventory.h"
#include "game/ui/uiseam.h"

inline const UiItemCliProcs &InvItems() {
    return *g_uiItemCliSeam.Get();
}
inline const GameCharCliProcs &InvChars() {
    return *g_gameCharCliSeam.Get();
}
// The item-data flags and type of an item (0 for a missing item).
u32 InvItemFlags(u32 item);
u32 InvItemType(u32 item);
// The bag slot a bag item fills (21: none) and whether it holds items (a bag the item provides).
u32 InvBagItemSlot(u32 item, bool *providesBag);
// A stack split is asked for only when Shift was held and the stack holds two or more.
u32 InvSplit(u32 item, bool shift);
void InvBroadcastMove(u32 item, u32 bagSlot, u32 slot, u32 split);
void InvPlaySound(u32 fileId);
// A coded text as a frame's tooltip.
void InvSetTextTip(u32 frameId, const TextCoded *text);

// Art (archive file ids) and sounds.
// 20 slot backgrounds of 52 x 64 in the 260 x 256 left part of a sheet: one sheet for each sex of the local
// player's appearance.
constexpr u32 INV_ART_SLOTS = 380101, INV_ART_SLOTS_OTHER = 380102;
constexpr u32 INV_ART_TRASH = 380103;    // 32 x 32
constexpr u32 INV_ART_TABS = 380104;     // 256 x 256: 18 icons of 32 x 32
constexpr u32 INV_ART_ELEMENTS = 380105; // 128 x 128: icons of 16 x 16, 8 a row
constexpr u32 INV_ART_SALVAGE = 380106;  // 64 x 64: the materials picture
constexpr u32 INV_ART_BAG_GRID = 380107; // 64 x 64: the bag's background grid
constexpr u32 INV_ART_CURSOR_ACCEPT = 380108, INV_ART_CURSOR_REFUSE = 380109, INV_ART_CURSOR_TOOL = 380110,
              INV_ART_CURSOR_SALVAGE = 380111, INV_ART_CURSOR_SALVAGE_OTHER = 380112;
constexpr u32 INV_ART_VISIBILITY = 380113;
constexpr u32 INV_ART_ELEMENTS_DIM = 380114; // the element icons' dim variant
// 256 x 256: the equipment pane's background for the controlled player and for a hero.
constexpr u32 INV_ART_EQUIP_PLAYER = 380115, INV_ART_EQUIP_HERO = 380116;
// 32 x 32: the cursors of an identification kit, a dye and an item used on another, and the upgrade cursor
// of components and the other kits.
constexpr u32 INV_ART_CURSOR_IDENTIFY = 380117, INV_ART_CURSOR_DYE = 380118, INV_ART_CURSOR_USE = 380119,
              INV_ART_CURSOR_UPGRADE = 380120;
constexpr u32 INV_SOUND_USE = 380201, INV_SOUND_DYE = 380202, INV_SOUND_TOOL = 380203,
              INV_SOUND_UPGRADE_A = 380204, INV_SOUND_UPGRADE_B = 380205;
