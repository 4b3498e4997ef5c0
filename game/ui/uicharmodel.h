// Services of the interface's 3-D character previews: the item of one equipment slot on a character's
// composite (with the weapon rules of slots 0 and 1), the idle animation that suits the weapon in hand,
// and a reference-counted pair of lights shared by every preview.
#pragma once

#include "base/core/types.h"
#include "engine/controls/ctlmodel.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "game/item/cli/itcliapi.h"
#include "game/seam/cpsseam.h"

constexpr u32 UI_CHAR_SLOTS = 9;
// Equip flags.
constexpr u32 UI_CHAR_EQUIP_HIDE_SLOT4 = 0x1;
constexpr u32 UI_CHAR_EQUIP_IDLE_FLAGS = 0x2; // play flags 18 instead of 16
constexpr u32 UI_CHAR_EQUIP_HIDE_SLOT7 = 0x4;
constexpr u32 UI_CHAR_EQUIP_HIDE_SLOT8 = 0x8;
// The item-data flag of a weapon that takes the off-hand slot too is ITEM_FLAG_TWO_HANDED (the item client's).

// Idle sequences: a letter's sequence id of the skeleton, and what a zero character stands for.
u32 UiCharModelLetterSequence(char letter);
// The idle-stance letters of an item type (46 = no item): 12 characters, letters then zeros.
const char *UiCharModelStanceRow(u32 itemType);

void UiCharModelEquipSlot(HComposite composite, HModel model, const u32 items[UI_CHAR_SLOTS], const u32 *dyes,
                          u32 slot, u32 equipFlags);
void UiCharModelPlayIdle(HModel model, u32 itemId, u32 flag);

void UiCharLightAcquire();
void UiCharLightApply(u32 count, const HGrModel *models);
void UiCharLightRelease();

// The shared lights, for tests: the zone (null without a reference), the two lights and the references.
struct UiCharLights {
    u32 refCount;
    HGrLightZone zone;
    HGrLight lights[2];
};
UiCharLights UiCharLightGet();
