// The hero pool, the hero activations and the pets.
#include "game/char/cli/chclihero.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "game/char/chardata.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/clientseam.h"
#include "game/const/constcostume.h"
#include "game/const/consthero.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"

#include <cmath>
#include <cstring>

namespace {

// The equip slots whose items give the five look words, and the costume slots.
constexpr u32 s_lookSlots[HERO_LOOK_SLOTS] = {2, 3, 4, 5, 6};
constexpr u32 CHAR_EQUIP_SLOT_COSTUME_BODY = 7;
constexpr u32 CHAR_EQUIP_SLOT_COSTUME_HAT = 8;
// Display bits of the costume body and hat.
constexpr u32 CHAR_STATS_VIS_COSTUME_BODY = 0x10;
constexpr u32 CHAR_STATS_VIS_COSTUME_HAT = 0x40;

// Receivers get a pointer, not a copy. It may lead into the context's own arrays, as in
// HeroDisable, and such a pointer holds only until that array next gains or loses an entry.
void Broadcast(u32 msg, const void *data) {
    FrameBroadcastMessage(msg, const_cast<void *>(data), nullptr);
}

// Activations are sorted by agent, their second word.
CharHeroActivation *ActivationOf(u32 agent, u32 *index) {
    TArray<CharHeroActivation> &array = CharCliGetContext()->heroActivationArray;
    u32 lo = 0, hi = array.Count();
    // Finds the first entry whose agent is not below the one sought. With agents 10, 20, 30 and a
    // search for 25, mid 1 (20) moves lo to 2, then mid 2 (30) moves hi to 2, and the search ends
    // at index 2 without a match.
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        if (array[mid].agent >= agent) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    // The index is set even when nothing matches. It is then the place where the agent belongs,
    // and HeroActivate inserts there to keep the array sorted.
    if (index) *index = lo;
    return lo < array.Count() && array[lo].agent == agent ? &array[lo] : nullptr;
}

// The pool is kept sorted by hero id. When the hero is missing, the index tells where to insert
// it, which HeroDataAdd relies on.
CharHeroData *PoolEntry(u32 hero, u32 *index = nullptr) {
    return CharCliGetContext()->heroPool.FindSorted(hero, index);
}

// Pets are sorted by agent, and PetAdd uses the index of a failed search as its insert position.
CharPetData *PetOf(u32 agent, u32 *index = nullptr) {
    return CharCliGetContext()->petArray.FindSorted(agent, index);
}

void CopyName(wchar *dst, const wchar *name) {
    // Clearing the whole buffer leaves no tail of a longer earlier name behind, and makes a null
    // name an empty one. The extra character is the terminator.
    memset(dst, 0, (HERO_NAME_CHARS + 1) * sizeof(wchar));
    if (name) StrCopy(dst, name, HERO_NAME_CHARS + 1);
}

// HeroDeactivate and HeroRemoveAgent share this and differ only in whether an agent without an
// activation is logged.
void Deactivate(u32 agent, bool log) {
    u32 index;
    CharHeroActivation *activation = ActivationOf(agent, &index);
    if (!activation) {
        if (log) LogPrintfA(2, "HeroDeactivate (agent %d): Hero not activated", (i32)agent);
        return;
    }
    // The found pointer leads into the array, and after the deletion that slot holds the next
    // entry or lies past the end. The copy keeps the removed activation for the broadcast.
    CharHeroActivation copy = *activation;
    CharHeroData *entry = PoolEntry(copy.hero);
    // HeroActivate refuses a hero that is not in the pool, and nothing here takes heroes out of
    // it, so an activation has its pool entry.
    ASSERT(entry);
    // The hero stays in the pool with no agent and can be activated again later.
    entry->agent = 0;
    // The ordered deletion keeps the remaining agents sorted, which the binary search depends on.
    CharCliGetContext()->heroActivationArray.DeleteOrdered(index);
    Broadcast(UI_MSG_HERO_DEACTIVATED, &copy);
}

void RemovePet(u32 agent, bool log) {
    u32 index;
    CharPetData *pet = PetOf(agent, &index);
    if (!pet) {
        if (log) LogPrintfA(2, "PetRemove (agent %d): Pet not added", (i32)agent);
        return;
    }
    // The entry owns its name, which PetAdd duplicated. It has to be freed while the entry can
    // still be reached, or the text would leak.
    FREE(pet->name);
    CharCliGetContext()->petArray.DeleteOrdered(index);
    UiMsgValue msg = {agent};
    Broadcast(UI_MSG_PET_REMOVED, &msg);
}

} // namespace

// ---- queries
// -----------------------------------------------------------------------------------------------

const CharHeroActivation *CharCliHeroGetByAgent(u32 agent) {
    return ActivationOf(agent, nullptr);
}

const CharHeroData *CharCliHeroDataGet(u32 hero) {
    return PoolEntry(hero);
}

bool CharCliHeroIsDisabled(u32 hero) {
    const CharHeroData *entry = PoolEntry(hero);
    // A hero that is not in the pool is reported as not disabled, so false does not prove that the
    // hero is there.
    return entry && (entry->flags & CHAR_HERO_FLAG_DISABLED);
}

const CharHeroActivation *CharCliHeroEnum(u32 *cursor) {
    TArray<CharHeroActivation> &array = CharCliGetContext()->heroActivationArray;
    // The caller starts with a cursor of 0 and gets null at the end. Deleting during a walk shifts
    // entries: if the first is removed after it was returned, the cursor is 1, the former second
    // entry is now at 0, and it is skipped.
    return *cursor < array.Count() ? &array[(*cursor)++] : nullptr;
}

const CharHeroData *CharCliHeroDataEnum(u32 *cursor) {
    TArray<CharHeroData> &array = CharCliGetContext()->heroPool;
    return *cursor < array.Count() ? &array[(*cursor)++] : nullptr;
}

u32 CharCliHeroGetActiveCount() {
    return CharCliGetContext()->heroActivationArray.Count();
}

u32 CharCliHeroGetMaxActive() {
    return 7;
}

u32 CharCliHeroDataGetCount() {
    return CharCliGetContext()->heroPool.Count();
}

bool CharCliPetGet(u32 agent, CharPetData *out) {
    // The caller gets a copy of the struct, but its name pointer still leads to the text the
    // stored pet owns, so it must not be freed or kept past a rename or removal. Without a match,
    // the output is left untouched.
    const CharPetData *pet = PetOf(agent);
    if (!pet) return false;
    *out = *pet;
    return true;
}

u32 CharCliPetEnum(u32 *cursor, CharPetData *out) {
    TArray<CharPetData> &array = CharCliGetContext()->petArray;
    // The end of the walk is reported as 0 in place of an agent id. The output may be null for a
    // caller that needs just the ids.
    if (*cursor >= array.Count()) return 0;
    const CharPetData &pet = array[(*cursor)++];
    if (out) *out = pet;
    return pet.agent;
}

// ---- heroes
// ------------------------------------------------------------------------------------------------

void HeroDataAdd(u32 hero, u32 level, u32 primary, u32 secondary, u32 valueA, u32 appearance, u32 valueB,
                 bool disabled, bool customLook, const u32 *lookItems, const u32 *lookColors,
                 const wchar *name) {
    u32 index;
    // Valid ids run from 1 to HEROES inclusive; 0 is refused.
    if (hero == 0 || hero > HEROES) {
        LogPrintfA(2, "HeroDataAdd (hero %d, level %d): No such hero", (i32)hero, (i32)level);
        return;
    }
    // The failed search leaves the insert position in index. Nothing may change the pool between
    // here and the insertion, or the order would break.
    if (PoolEntry(hero, &index)) {
        LogPrintfA(2, "HeroDataAdd (hero %d, level %d): Hero already added", (i32)hero, (i32)level);
        return;
    }
    // Zeroing gives the new hero agent 0, the same state that Deactivate restores, and an empty
    // name and look.
    CharHeroData entry = {};
    entry.hero = hero;
    entry.level = level;
    entry.profPrimary = primary;
    entry.profSecondary = secondary;
    entry.heroValueA = valueA;
    entry.appearance = appearance;
    entry.heroValueB = valueB;
    entry.flags = disabled ? CHAR_HERO_FLAG_DISABLED : 0;
    entry.usesCustomLook = customLook ? 1 : 0;
    if (lookItems) memcpy(entry.lookItem, lookItems, sizeof(entry.lookItem));
    if (lookColors) memcpy(entry.lookColor, lookColors, sizeof(entry.lookColor));
    // The name is kept only together with a custom look; otherwise it stays empty. The look words
    // above are copied whenever the pointers are given, whatever the flag says.
    if (customLook) CopyName(entry.name, name);
    CharHeroData *added = CharCliGetContext()->heroPool.Insert(entry, index);
    Broadcast(UI_MSG_HERO_DATA_ADDED, added);
}

void HeroActivate(u32 hero, u32 agent, u32 inventoryId, u32 aiMode) {
    u32 index;
    // Besides catching a repeat, the search yields the sorted position for the insertion further
    // down.
    if (ActivationOf(agent, &index)) {
        LogPrintfA(2, "HeroActivate (hero %d, agent %d, inventoryId %d, aiMode %d): Hero already activated",
                   (i32)hero, (i32)agent, (i32)inventoryId, (i32)aiMode);
        return;
    }
    CharHeroData *entry = PoolEntry(hero);
    if (!entry) {
        // The server's guarantee; a hero outside the pool would leave an activation without its entry.
        LogPrintfA(2, "HeroActivate (hero %d, agent %d, inventoryId %d, aiMode %d): Hero not in hero pool",
                   (i32)hero, (i32)agent, (i32)inventoryId, (i32)aiMode);
        return;
    }
    // Links the pool entry to its agent, so the hero can be followed both ways: from agent to
    // activation and from pool entry to agent.
    entry->agent = agent;
    // The command point starts with infinite coordinates until CommandMoveToPoint stores a real
    // one, and the target starts at 0.
    CharHeroActivation activation = {hero, agent, inventoryId, aiMode, {INFINITY, INFINITY, 0, 0}, 0};
    CharHeroActivation *added = CharCliGetContext()->heroActivationArray.Insert(activation, index);
    Broadcast(UI_MSG_HERO_ACTIVATED, added);
}

void HeroDeactivate(u32 agent) {
    Deactivate(agent, true);
}

void HeroRemoveAgent(u32 agent) {
    Deactivate(agent, false);
}

void HeroDisable(u32 hero) {
    CharHeroData *entry = PoolEntry(hero);
    if (!entry) {
        LogPrintfA(2, "HeroDisable (hero %d): Hero not in hero pool", (i32)hero);
        return;
    }
    // Sets this one bit and keeps the others. The broadcast follows even if the hero was already
    // disabled.
    entry->flags |= CHAR_HERO_FLAG_DISABLED;
    Broadcast(UI_MSG_HERO_DISABLED, entry);
}

void HeroEnable(u32 hero) {
    CharHeroData *entry = PoolEntry(hero);
    if (!entry) {
        LogPrintfA(2, "HeroEnable (hero %d): Hero not in hero pool", (i32)hero);
        return;
    }
    entry->flags &= ~CHAR_HERO_FLAG_DISABLED;
    Broadcast(UI_MSG_HERO_ENABLED, entry);
}

void HeroSetAppearance(u32 hero, u32 value) {
    CharHeroData *entry = PoolEntry(hero);
    if (!entry) {
        LogPrintfA(2, "HeroEnable (hero %d): Hero not in hero pool", (i32)hero);
        return;
    }
    entry->appearance = value;
    Broadcast(UI_MSG_HERO_APPEARANCE_CHANGED, entry);
}

void HeroSetPlayerLook(u32 hero, bool on) {
    CharHeroData *entry = PoolEntry(hero);
    if (!entry) {
        LogPrintfA(2, "HeroEnable (hero %d): Hero not in hero pool", (i32)hero);
        return;
    }
    entry->usesCustomLook = on ? 1 : 0;
    // Switching off zeroes the look words and leaves the name as it was; no message is sent.
    if (!on) {
        memset(entry->lookItem, 0, sizeof(entry->lookItem));
        memset(entry->lookColor, 0, sizeof(entry->lookColor));
        return;
    }
    const ClientItemProcs *items = g_clientItemSeam.Get();
    const u32 inventory = items->itemCliGetPlayerInventoryId();
    // Without a player inventory there is nothing to copy, so the flag is already set while the
    // look words and the name keep their previous contents.
    if (!inventory) return;
    // Gives null for an empty slot. The visibility that the inventory call returns is not used;
    // costumes are decided by the display bits below.
    auto equipped = [&](u32 slot) -> const ClientItemData * {
        bool visible = false;
        u32 item = items->itemCliInventoryGetEquipped(inventory, slot, &visible);
        return item ? items->itemCliGetData(item) : nullptr;
    };
    for (u32 i = 0; i < HERO_LOOK_SLOTS; ++i) {
        const ClientItemData *data = equipped(s_lookSlots[i]);
        // The file id fills the low bits and the material starts at bit 16: file id 0x1234 with
        // material 2 gives 0x21234. An empty slot writes 0, which also removes what an earlier
        // look left there.
        entry->lookItem[i] = data ? data->fileId | ((u32)data->material << 16) : 0;
        entry->lookColor[i] = data ? data->color : 0;
    }
    // The primary profession of the player's character, as its appearance word carries it.
    const u32 playerId = MissionCliGetPlayerId();
    const u32 *playerData = CharCliPlayerGetData(playerId);
    const u32 primary =
        playerData ? CharDataAppearanceDecode(CHAR_APPEARANCE_PROFESSION, playerData[CHAR_DATA_APPEARANCE])
                   : 0;
    // Costumes come after the normal equipment because they overwrite its look words. Missing
    // player data gives profession 0, which fails this test and leaves the equipment look
    // standing.
    if (primary >= 1 && primary < CHAR_PROFESSIONS) {
        // The costume lookups count professions from 0, so profession 1 is passed as 0.
        const u32 p = primary - 1;
        const u32 vis = CharCliGetStatsVis();
        const ClientItemData *body =
            (vis & CHAR_STATS_VIS_COSTUME_BODY) ? equipped(CHAR_EQUIP_SLOT_COSTUME_BODY) : nullptr;
        // A hidden costume, an empty slot and an item that belongs to no costume set all end in 0
        // here and leave the equipment look alone.
        if (u32 set = body ? ConstCostumeFindBody(body->fileId, p) : 0) {
            const u32 dye = (u32)body->material << 16;
            // Costume pieces 3, 1, 0 and 2 go into the first, second, fourth and fifth look words.
            static const u32 s_piece[4] = {3, 1, 0, 2}, s_word[4] = {0, 1, 3, 4};
            // For i = 2, piece 0 goes into look word 3. Word 2 is not touched by any step, as it
            // belongs to the head piece handled next. The material and color of the one body item
            // apply to all four pieces.
            for (u32 i = 0; i < 4; ++i) {
                entry->lookItem[s_word[i]] = ConstCostumeGetBodyPart(set, s_piece[i], p) | dye;
                entry->lookColor[s_word[i]] = body->color;
            }
        }
        const ClientItemData *hat =
            (vis & CHAR_STATS_VIS_COSTUME_HAT) ? equipped(CHAR_EQUIP_SLOT_COSTUME_HAT) : nullptr;
        if (u32 set = hat ? ConstCostumeFindHat(hat->fileId, p) : 0) {
            // Writes the one word that the body costume skips, so a hat and a body costume can be
            // shown together or separately.
            entry->lookItem[2] = ConstCostumeGetHatItem(set, p) | ((u32)hat->material << 16);
            entry->lookColor[2] = hat->color;
        }
    }
    // The name is copied with or without a costume, and CopyName turns a missing one into an empty
    // name.
    CopyName(entry->name, CharCliPlayerGetCharacterName(playerId));
}

void HeroSetLevel(u32 agent, u32 level) {
    const CharHeroActivation *activation = ActivationOf(agent, nullptr);
    if (!activation) return;
    // The level is kept in the pool entry and not in the activation, so it is reached through the
    // activation's hero id and outlasts a deactivation. No message is sent for it.
    CharHeroData *entry = PoolEntry(activation->hero);
    ASSERT(entry);
    entry->level = level;
}

void HeroSetAiMode(u32 agent, u32 mode) {
    CharHeroActivation *activation = ActivationOf(agent, nullptr);
    if (!activation) return;
    activation->aiMode = mode;
    Broadcast(UI_MSG_HERO_AI_MODE_CHANGED, activation);
}

void HeroSetTarget(u32 agent, u32 target) {
    CharHeroActivation *activation = ActivationOf(agent, nullptr);
    if (!activation) return;
    activation->targetAgent = target;
    Broadcast(UI_MSG_HERO_TARGET_CHANGED, activation);
}

void CommandMoveToPoint(u32 agent, const CharPos &point) {
    CharHeroActivation *activation = ActivationOf(agent, nullptr);
    if (!activation) {
        LogPrintfA(2, "CommandMoveToPoint (agent %d, point %f, %f): Hero not activated", (i32)agent,
                   (double)point.x, (double)point.y);
        return;
    }
    activation->commandPoint = point;
    // The stored point does not say whose it is, so the message repeats its parts next to the
    // agent.
    GameMsgHeroMoveToPoint msg = {agent, point.x, point.y, point.plane, point.word};
    Broadcast(UI_MSG_HERO_MOVE_TO_POINT, &msg);
}

// ---- pets
// --------------------------------------------------------------------------------------------------

void PetAdd(u32 agent, u32 owner, const wchar *name, u32 valueA, u32 valueB, u32 aiMode) {
    u32 index;
    if (PetOf(agent, &index)) {
        LogPrintfA(2, "PetAdd (agent %d, aiMode %d): Pet already added", (i32)agent, (i32)aiMode);
        return;
    }
    // The name is duplicated because the entry keeps it after the caller's text is gone. The local
    // struct and the inserted entry share that one copy, which RemovePet frees.
    CharPetData pet = {agent, owner, CharCliStrDup(name), valueA, valueB, aiMode, 0};
    CharCliGetContext()->petArray.Insert(pet, index);
    // The message points at the pet's own copy of the name, not at the text passed in.
    GameMsgPetAdded msg = {agent, owner, pet.name, valueA, valueB, aiMode};
    Broadcast(UI_MSG_PET_ADDED, &msg);
}

void PetRemove(u32 agent) {
    RemovePet(agent, true);
}

void PetRemoveIfPresent(u32 agent) {
    RemovePet(agent, false);
}

void PetRename(u32 agent, const wchar *name) {
    CharPetData *pet = PetOf(agent);
    if (!pet) {
        LogPrintfA(2, "PetRename (agent %d): Pet data not reported", (i32)agent);
        return;
    }
    // RemovePet will free whatever the entry holds, so the text must be set through this helper;
    // storing the caller's pointer directly would break that ownership.
    CharCliStrSet(&pet->name, name);
    UiMsgValue msg = {agent};
    Broadcast(UI_MSG_PET_RENAMED, &msg);
}

void PetSetAiMode(u32 agent, u32 mode) {
    CharPetData *pet = PetOf(agent);
    if (!pet) return;
    pet->aiMode = mode;
    // Pet changes are announced as an agent and value pair, whereas the hero counterpart sends the
    // activation entry itself.
    GameMsgPair msg = {agent, mode};
    Broadcast(UI_MSG_PET_MODE_CHANGED, &msg);
}

void PetSetTarget(u32 agent, u32 target) {
    CharPetData *pet = PetOf(agent);
    if (!pet) return;
    // The target is stored before the broadcast, so a receiver that asks for the pet's data gets
    // the new one.
    pet->targetAgent = target;
    GameMsgPair msg = {agent, target};
    Broadcast(UI_MSG_PET_CHANGED, &msg);
}
