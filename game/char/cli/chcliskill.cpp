// Skill bars: hot keys per agent with recharge, adrenaline and pending uses, and the skill inventory.
#include "game/char/cli/chcliskill.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "game/char/charmsg.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/constskill.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/seam/avseam.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

void Broadcast(u32 msg, const void *data) {
    FrameBroadcastMessage(msg, const_cast<void *>(data), nullptr);
}

void BarChanged(u32 agent) {
    GameMsgAgent msg = {agent};
    Broadcast(UI_MSG_SKILL_BAR_CHANGED, &msg);
}

void ItemChanged(u32 agent) {
    GameMsgAgent msg = {agent};
    Broadcast(UI_MSG_SKILL_BAR_ITEM_CHANGED, &msg);
}

// Null for an agent without a bar. The array is sorted by agent, and the pointer leads into it, so
// it must not be kept across an insert or a delete.
HotKeyState *StateOf(u32 agent) {
    return CharCliGetContext()->hotKeyStateArray.FindSorted(agent, nullptr);
}

bool OnGameMap() {
    return MissionCliGetMap() == MISSION_MAP_GAME;
}

// Placing skills is allowed in outposts, and anywhere for a synthetic client.
bool MayPlaceSkills() {
    return MissionCliGetMap() == MISSION_MAP_OUTPOST ||
           (CharCliGetContext()->clientFlags & CHAR_CLIENT_FLAG_SYNTH);
}

// The server's hot keys and skill ids, checked before they index anything.
bool ServerHotKeyValid(const char *operation, u32 agent, u32 hotKey) {
    // Bad server input is logged and dropped, while the interface's own hot keys are asserted on:
    // a faulty message should not bring the client down.
    if (hotKey < SKILL_HOT_KEYS) return true;
    LogPrintfA(2, "%s (agent %u, hotKey %u): Hot key out of range", operation, agent, hotKey);
    return false;
}
bool ServerSkillValid(const char *operation, u32 agent, u32 skill) {
    if (skill < SKILLS) return true;
    LogPrintfA(2, "%s (agent %u, skill %u): Skill id out of range", operation, agent, skill);
    return false;
}

// The first hot key holding the skill copy, or SKILL_HOT_KEY_NONE.
u32 HotKeyOf(const HotKeyState *state, u32 skill, u32 copy) {
    for (u32 i = 0; i < SKILL_HOT_KEYS; ++i)
        if (state->hotKey[i].skill == skill && state->hotKey[i].copy == copy) return i;
    return SKILL_HOT_KEY_NONE;
}

u32 PendingKey(u32 skill, u32 copy) {
    // Skill in the high half, copy in the low one: skill 5, copy 2 gives 327682. Sorting by this
    // key orders by skill, then copy, as long as a copy stays below 65536.
    return (skill << 16) + copy;
}

void ClearHotKey(HotKeyState *state, u32 hotKey) {
    // All zero means an empty slot: no skill, ready, no adrenaline. The slot's bit in the disabled
    // mask lies outside and stays as it was.
    memset(&state->hotKey[hotKey], 0, sizeof(SkillHotKey));
}

// A recharge end never lands on the two values that mean ready and disabled until further notice.
u32 RechargeEnd(u32 ms) {
    // No duration gives 0, the mark of a ready skill.
    if (!ms) return 0;
    // The sum may wrap round the 32-bit clock; SkillBarGetRechargeRemaining takes a signed
    // difference to allow for that. Stepping past a reserved value costs a millisecond or so.
    u32 end = TimeGetMs() + ms;
    while (end == 0 || end == SKILL_RECHARGE_UNTIL_NOTICE) ++end;
    return end;
}

void ClearAdrenaline(u32 agent, SkillHotKey *key) {
    // Remembered before the reset, so the interface is told only if a visible value went away.
    bool shown = key->adrenalineShown != 0;
    key->adrenaline = key->adrenalineShown = 0;
    if (shown) ItemChanged(agent);
}

void RechargeSet(u32 agent, u32 skill, u32 copy, float total, float remaining) {
    GameMsgSkillRecharge msg = {agent, skill, copy, total, remaining};
    Broadcast(UI_MSG_SKILL_RECHARGE_SET, &msg);
}

// Runs from the agent view's action queue, once per queued gain: the shown adrenaline catches up.
void AdrenalineUpdate() {
    CharCliContext *ctx = CharCliGetContext();
    ASSERT(ctx->skillAdrenalineUpdateArray.Count());
    // One entry is used up per run, oldest first. It leaves the queue before the bar is looked up,
    // so an agent whose bar has gone cannot block the ones behind it.
    u32 agent = ctx->skillAdrenalineUpdateArray[0];
    ctx->skillAdrenalineUpdateArray.DeleteOrdered(0);
    HotKeyState *state = StateOf(agent);
    if (!state) return; // the bar went while the gain waited
    // Copies the full current value, not one gain: if two gains wait, the first run already shows
    // both and the second changes nothing more.
    for (SkillHotKey &key : state->hotKey) key.adrenalineShown = key.adrenaline;
    ItemChanged(agent);
}

void PreloadPlaced(const HotKeyState *state) {
    // Effects are loaded ahead only in a game map, where the skills can be used.
    if (!OnGameMap()) return;
    for (const SkillHotKey &key : state->hotKey)
        if (key.skill) CharCliSkillPreloadEffects(key.skill);
}

// The skill inventory's known bits.
void KnownSet(u32 skill) {
    CharCliGetContext()->skillInventory.SetBit(skill);
}
void KnownClear(u32 skill) {
    CBitArray &bits = CharCliGetContext()->skillInventory;
    // The array may be shorter than the id range; a word that is not there holds only unknown
    // skills.
    if (skill / 32 >= bits.Count()) return;
    bits[skill / 32] &= ~(1u << (skill % 32));
    bits.Trim(bits.Count());
}
bool KnownTest(u32 skill) {
    const CBitArray &bits = CharCliGetContext()->skillInventory;
    return skill / 32 < bits.Count() && bits.TestBit(skill);
}
// Looks in the array sorted by skill. When nothing is found, the index is the place where an
// insert keeps the order, which CountSet relies on.
SkillCopies *CountEntry(u32 skill, u32 *index) {
    return CharCliGetContext()->m_inventoryCountSortArray.FindSorted(skill, index);
}
// Entries exist only for two copies or more; a known skill without an entry has exactly one.
// Callers keep to this by using CountRemove for smaller counts.
void CountSet(u32 skill, u32 copies) {
    u32 index;
    if (SkillCopies *entry = CountEntry(skill, &index)) {
        entry->copies = copies;
        return;
    }
    CharCliGetContext()->m_inventoryCountSortArray.Insert({skill, copies}, index);
}
void CountRemove(u32 skill) {
    u32 index;
    if (CountEntry(skill, &index)) CharCliGetContext()->m_inventoryCountSortArray.DeleteOrdered(index);
}

} // namespace

// ---- queries
// -----------------------------------------------------------------------------------------------

void SkillBarGetSkill(u32 agent, u32 hotKey, u32 *skill, u32 *copy) {
    ASSERT(hotKey < SKILL_HOT_KEYS);
    const HotKeyState *state = StateOf(agent);
    *skill = state ? state->hotKey[hotKey].skill : 0;
    *copy = state ? state->hotKey[hotKey].copy : 0;
}

// Gives the shown value, which lags behind the real one until AdrenalineUpdate has run.
u32 SkillBarGetAdrenaline(u32 agent, u32 hotKey) {
    ASSERT(hotKey < SKILL_HOT_KEYS);
    const HotKeyState *state = StateOf(agent);
    return state ? state->hotKey[hotKey].adrenalineShown : 0;
}

// Milliseconds left, 0 when ready or without a bar, and a special value for a skill disabled until
// further notice.
u32 SkillBarGetRechargeRemaining(u32 agent, u32 hotKey) {
    ASSERT(hotKey < SKILL_HOT_KEYS);
    const HotKeyState *state = StateOf(agent);
    if (!state) return 0;
    u32 end = state->hotKey[hotKey].rechargeEndMs;
    if (!end) return 0;
    if (end == SKILL_RECHARGE_UNTIL_NOTICE) return SKILL_RECHARGE_REMAINING_UNTIL_NOTICE;
    // The signed difference stays right when the clock wraps between now and the end.
    i32 left = (i32)(end - TimeGetMs());
    // A recharge that has run out still answers 1 until SkillBarRechargeDone clears it: with the
    // end at 5000 and the clock at 5200 the difference is -200, the answer 1. The server's word,
    // not the local clock, makes a skill ready.
    return left < 1 ? 1 : (u32)left;
}

bool SkillBarIsDisabled(u32 agent, u32 hotKey) {
    ASSERT(hotKey < SKILL_HOT_KEYS);
    const HotKeyState *state = StateOf(agent);
    return state && (state->disabledMask >> hotKey) & 1;
}

bool SkillBarIsActive(u32 agent, u32 hotKey) {
    ASSERT(hotKey < SKILL_HOT_KEYS);
    const HotKeyState *state = StateOf(agent);
    return state && state->activeHotKey == hotKey;
}

bool SkillBarIsPending(u32 agent, u32 hotKey) {
    ASSERT(hotKey < SKILL_HOT_KEYS);
    HotKeyState *state = StateOf(agent);
    if (!state) return false;
    const SkillHotKey &key = state->hotKey[hotKey];
    // Pending uses are found by skill and copy, not by slot, so the mark follows a skill that is
    // moved on the bar.
    return state->pendingArray->FindSorted(PendingKey(key.skill, key.copy), nullptr) != nullptr;
}

// Start with position 0 and call until it returns false; each call leaves the position just past
// the skill it found.
bool SkillInventoryEnum(u32 *position, u32 *skill, u32 *copies) {
    const CBitArray &bits = CharCliGetContext()->skillInventory;
    if (*position / 32 >= bits.Count()) return false;
    // The mask hides the bits below the position in its first word: position 37 searches from word
    // 1 with the low five bits masked off.
    int found = bits.FindSet(*position / 32, ~0u << (*position % 32));
    if (found < 0) return false;
    *skill = (u32)found;
    *copies = SkillInventoryGetCopies(*skill);
    *position = *skill + 1;
    return true;
}

u32 SkillInventoryGetCopies(u32 skill) {
    // Tested first, so an unknown skill gives 0 even if a count entry for it exists.
    if (!KnownTest(skill)) return 0;
    const SkillCopies *entry = CountEntry(skill, nullptr);
    return entry ? entry->copies : 1;
}

// ---- the user's requests
// -----------------------------------------------------------------------------------

void SkillBarUse(u32 agent, u32 hotKey, u32 target) {
    // Only sends: the slot names the skill and copy for the message, and no local state changes
    // until the server answers.
    ASSERT(hotKey < SKILL_HOT_KEYS);
    const HotKeyState *state = StateOf(agent);
    if (!state || !OnGameMap()) return;
    const SkillHotKey &key = state->hotKey[hotKey];
    CharMsgSendOut26(agent, key.skill, key.copy, target);
}

void SkillBarStopActive(u32 agent, u32 hotKey) {
    ASSERT(hotKey < SKILL_HOT_KEYS);
    const HotKeyState *state = StateOf(agent);
    if (!state || !OnGameMap()) return;
    const SkillHotKey &key = state->hotKey[hotKey];
    CharMsgSendOut27(agent, key.skill, key.copy);
}

// Sends the placement and applies it locally without waiting. The slot starts afresh, so recharge,
// adrenaline and the disabled bit of what was there before are gone.
void SkillBarSetHotKey(u32 agent, u32 hotKey, u32 skill, u32 copy) {
    ASSERT(hotKey < SKILL_HOT_KEYS);
    HotKeyState *state = StateOf(agent);
    if (!state || !MayPlaceSkills()) return;
    CharMsgSendOut90(agent, hotKey, skill, copy);
    ClearHotKey(state, hotKey);
    state->hotKey[hotKey].skill = skill;
    state->hotKey[hotKey].copy = copy;
    state->disabledMask &= ~(1u << hotKey);
    BarChanged(agent);
}

// Replaces the whole bar: slots past the count end up empty, and recharges and adrenaline are lost
// even for skills that stay.
void SkillBarSetAll(u32 agent, u32 count, const u32 *skills) {
    HotKeyState *state = StateOf(agent);
    if (!state || !MayPlaceSkills()) return;
    if (count > SKILL_HOT_KEYS) count = SKILL_HOT_KEYS;
    CharMsgSendOut91(agent, count, skills);
    for (u32 n = 0; n < SKILL_HOT_KEYS; ++n) {
        ClearHotKey(state, n);
        if (n >= count) continue;
        u32 copy = 0;
        // Numbers repeated skills by how often they appeared further left: {7, 9, 7} gets copies
        // 0, 0, 1. The message carries only the skills, without these numbers.
        for (u32 i = 0; i < n; ++i)
            if (skills[i] == skills[n]) ++copy;
        state->hotKey[n].skill = skills[n];
        state->hotKey[n].copy = copy;
    }
    state->disabledMask = 0;
    BarChanged(agent);
}

// Exchanges two slots with their recharge and adrenaline. It asks for no particular map, unlike
// the two placing requests.
void SkillBarSwap(u32 agent, u32 hotKey1, u32 hotKey2) {
    ASSERT(hotKey1 < SKILL_HOT_KEYS && hotKey2 < SKILL_HOT_KEYS);
    HotKeyState *state = StateOf(agent);
    if (!state) return;
    SkillHotKey &a = state->hotKey[hotKey1], &b = state->hotKey[hotKey2];
    // Two filled slots are exchanged, a single one is moved to the other hot key, and two empty
    // ones send nothing. This must come before the swap, since both references name slots, not
    // skills.
    if (a.skill && b.skill) {
        CharMsgSendOut92(agent, a.skill, a.copy, b.skill, b.copy);
    } else if (a.skill) {
        CharMsgSendOut93(agent, a.skill, a.copy, hotKey2);
    } else if (b.skill) {
        CharMsgSendOut93(agent, b.skill, b.copy, hotKey1);
    }
    std::swap(a, b);
    // The disabled bits sit outside the slots and have to be moved by hand. Swapping hot keys 1
    // and 3 turns mask 0b0010 into 0b1000.
    u32 bit1 = (state->disabledMask >> hotKey1) & 1, bit2 = (state->disabledMask >> hotKey2) & 1;
    state->disabledMask &= ~((1u << hotKey1) | (1u << hotKey2));
    state->disabledMask |= (bit1 << hotKey2) | (bit2 << hotKey1);
    BarChanged(agent);
}

// ---- what the server drives
// --------------------------------------------------------------------------------

void SkillBarLoad(u32 agent, u32 count, const u32 *skills, const u32 *copies, bool create) {
    if (count > SKILL_HOT_KEYS) count = SKILL_HOT_KEYS;
    // All ids are checked before anything is touched, so one bad id leaves the old bar whole.
    for (u32 n = 0; n < count; ++n)
        if (!ServerSkillValid("SkillBarLoad", agent, skills[n])) return;
    CharCliContext *ctx = CharCliGetContext();
    u32 index;
    HotKeyState *state = ctx->hotKeyStateArray.FindSorted(agent, &index);
    if (!state) {
        if (!create) return;
        HotKeyState fresh = {};
        fresh.agent = agent;
        fresh.activeHotKey = SKILL_HOT_KEY_NONE;
        // The bar owns this array through a plain pointer; moving the bar's record within the
        // sorted array does not free it, and SkillBarRemove deletes it.
        fresh.pendingArray = new TArray<SkillPending>(32);
        // The index from the failed search keeps the array sorted by agent.
        state = ctx->hotKeyStateArray.Insert(fresh, index);
    }
    SkillHotKey old[SKILL_HOT_KEYS];
    if (!create) {
        // The old slots must be copied out before the reset below wipes them; sorting them lets
        // each new slot find its match by binary search.
        memcpy(old, state->hotKey, sizeof(old));
        std::sort(old, old + SKILL_HOT_KEYS, [](const SkillHotKey &x, const SkillHotKey &y) {
            return x.skill != y.skill ? x.skill < y.skill : x.copy < y.copy;
        });
    }
    state->activeHotKey = SKILL_HOT_KEY_NONE;
    state->disabledMask = 0;
    memset(state->hotKey, 0, sizeof(state->hotKey));
    for (u32 n = 0; n < count; ++n) {
        SkillHotKey &key = state->hotKey[n];
        key.skill = skills[n];
        key.copy = copies[n];
        if (create || !key.skill) continue;
        // Uses the same order as the sort above, skill and then copy; if the two differed, matches
        // would be missed.
        const SkillHotKey *match =
            std::lower_bound(old, old + SKILL_HOT_KEYS, key, [](const SkillHotKey &x, const SkillHotKey &y) {
                return x.skill != y.skill ? x.skill < y.skill : x.copy < y.copy;
            });
        // The search gives the first slot not below the wanted one, which may be another skill,
        // hence the test for equality. The whole slot is then taken over: a skill recharging in
        // slot 2 goes on recharging in slot 5.
        if (match != old + SKILL_HOT_KEYS && match->skill == key.skill && match->copy == key.copy)
            key = *match;
    }
    PreloadPlaced(state);
    BarChanged(agent);
}

// Unlike SkillBarSetHotKey it sends nothing and leaves the disabled bit alone, as the server
// steers that through its own calls.
void SkillBarSetHotKeyFromServer(u32 agent, u32 hotKey, u32 skill, u32 copy) {
    const char *op = "SkillBarSetHotKeyFromServer";
    if (!ServerHotKeyValid(op, agent, hotKey) || !ServerSkillValid(op, agent, skill)) return;
    HotKeyState *state = StateOf(agent);
    if (!state) return;
    ClearHotKey(state, hotKey);
    state->hotKey[hotKey].skill = skill;
    state->hotKey[hotKey].copy = copy;
    if (OnGameMap() && skill) CharCliSkillPreloadEffects(skill);
    BarChanged(agent);
}

void SkillBarRemove(u32 agent) {
    CharCliContext *ctx = CharCliGetContext();
    u32 index;
    HotKeyState *state = ctx->hotKeyStateArray.FindSorted(agent, &index);
    if (!state) return;
    // Deleted before the record goes, since the record holds the pointer to it.
    delete state->pendingArray;
    ctx->hotKeyStateArray.DeleteOrdered(index);
}

// Broadcasts the state on every call, even when the bit already had it.
void SkillBarSetDisabled(u32 agent, u32 hotKey, bool on) {
    if (!ServerHotKeyValid("SkillBarSetDisabled", agent, hotKey)) return;
    HotKeyState *state = StateOf(agent);
    if (!state) return;
    if (on) {
        state->disabledMask |= 1u << hotKey;
    } else {
        state->disabledMask &= ~(1u << hotKey);
    }
    GameMsgSkillHotkeyState msg = {agent, hotKey, on ? 1u : 0u};
    Broadcast(UI_MSG_SKILL_HOTKEY_STATE, &msg);
}

void SkillBarSetDisabledMask(u32 agent, u32 mask) {
    HotKeyState *state = StateOf(agent);
    if (!state) return;
    // Only slots whose bit differs are broadcast: from 0b0101 to 0b0110 slot 0 is reported as
    // enabled and slot 1 as disabled, while slot 2 stays silent.
    u32 changed = state->disabledMask ^ mask;
    state->disabledMask = mask;
    for (u32 i = 0; i < SKILL_HOT_KEYS; ++i) {
        if (!((changed >> i) & 1)) continue;
        GameMsgSkillHotkeyState msg = {agent, i, (mask >> i) & 1};
        Broadcast(UI_MSG_SKILL_HOTKEY_STATE, &msg);
    }
}

// Keeps at most one hot key active. A skill that is not on the bar, or is already active, changes
// nothing.
void SkillBarSetActive(u32 agent, u32 skill, u32 copy) {
    HotKeyState *state = StateOf(agent);
    if (!state) return;
    u32 hotKey = HotKeyOf(state, skill, copy);
    if (hotKey == SKILL_HOT_KEY_NONE || hotKey == state->activeHotKey) return;
    u32 previous = state->activeHotKey;
    state->activeHotKey = hotKey;
    // The old skill is reported off before the new one is reported on, so listeners never see two
    // active at once.
    if (previous != SKILL_HOT_KEY_NONE) {
        const SkillHotKey &old = state->hotKey[previous];
        GameMsgSkillFlag msg = {agent, old.skill, old.copy, 0};
        Broadcast(UI_MSG_SKILL_HOTKEY_ACTIVE, &msg);
    }
    GameMsgSkillFlag msg = {agent, skill, copy, 1};
    Broadcast(UI_MSG_SKILL_HOTKEY_ACTIVE, &msg);
}

void SkillBarClearActive(u32 agent) {
    HotKeyState *state = StateOf(agent);
    if (!state || state->activeHotKey == SKILL_HOT_KEY_NONE) return;
    const SkillHotKey &old = state->hotKey[state->activeHotKey];
    // Reset before the broadcast, so a listener that asks SkillBarIsActive gets the new state.
    state->activeHotKey = SKILL_HOT_KEY_NONE;
    GameMsgSkillFlag msg = {agent, old.skill, old.copy, 0};
    Broadcast(UI_MSG_SKILL_HOTKEY_ACTIVE, &msg);
}

// Counts overlapping uses of one skill copy. Only the first is broadcast; further ones raise the
// count, and SkillBarPendingRemove reports the end when the last is gone. CharCliUseSkill calls
// this for the user's own uses.
void SkillBarPendingAdd(u32 agent, u32 skill, u32 copy) {
    if (!ServerSkillValid("SkillBarPendingAdd", agent, skill)) return;
    HotKeyState *state = StateOf(agent);
    if (!state) return;
    u32 index;
    if (SkillPending *entry = state->pendingArray->FindSorted(PendingKey(skill, copy), &index)) {
        ++entry->refCount;
        return;
    }
    state->pendingArray->Insert({PendingKey(skill, copy), 1}, index);
    GameMsgSkillFlag msg = {agent, skill, copy, 1};
    Broadcast(UI_MSG_SKILL_CASTING, &msg);
}

void SkillBarPendingRemove(u32 agent, u32 skill, u32 copy) {
    HotKeyState *state = StateOf(agent);
    if (!state) return;
    u32 index;
    SkillPending *entry = state->pendingArray->FindSorted(PendingKey(skill, copy), &index);
    if (!entry) {
        LogPrintfA(2, "Pending skill %u copy %d not found", skill, (i32)copy);
        return;
    }
    if (!entry->refCount) {
        // Entries at 0 are removed as they reach it; one left there is kept as it is.
        LogPrintfA(2, "SkillBarPendingRemove (agent %u, skill %u, copy %u): Pending count already 0", agent,
                   skill, copy);
        return;
    }
    // Other uses of the same copy are still waiting, so the interface keeps its mark.
    if (--entry->refCount) return;
    state->pendingArray->DeleteOrdered(index);
    GameMsgSkillFlag msg = {agent, skill, copy, 0};
    Broadcast(UI_MSG_SKILL_CASTING, &msg);
}

void SkillBarRechargeStart(u32 agent, u32 skill, u32 copy, u32 seconds) {
    HotKeyState *state = StateOf(agent);
    if (!state) return;
    u32 hotKey = HotKeyOf(state, skill, copy);
    if (hotKey == SKILL_HOT_KEY_NONE) return;
    SkillHotKey &key = state->hotKey[hotKey];
    ClearAdrenaline(agent, &key);
    // Multiplied in 64 bits, since above 4294967 seconds the milliseconds no longer fit in 32:
    // 5000000 seconds give 5000000000 and are cut to the limit.
    u64 ms = (u64)seconds * 1000;
    key.rechargeEndMs = RechargeEnd(ms > 0xFFFFFF00u ? 0xFFFFFF00u : (u32)ms);
    RechargeSet(agent, skill, copy, (float)seconds, (float)seconds);
}

// Takes fractions of a second and a separate total, so a recharge already under way can be shown.
// Adrenaline is left alone, unlike in SkillBarRechargeStart.
void SkillBarRechargeStartExact(u32 agent, u32 skill, u32 copy, float total, float seconds) {
    HotKeyState *state = StateOf(agent);
    if (!state) return;
    u32 hotKey = HotKeyOf(state, skill, copy);
    if (hotKey == SKILL_HOT_KEY_NONE) return;
    // The server's seconds: a value that is no number or below 0 recharges at once.
    float ms = std::isfinite(seconds) && seconds > 0 ? std::round(seconds * 1000.0f) : 0;
    // The limit is the same number as 0xFFFFFF00, the largest float below 2 to the 32nd. The
    // comparison has to come first, because converting a larger float to u32 is undefined.
    state->hotKey[hotKey].rechargeEndMs = RechargeEnd(ms >= 4294967040.0f ? 0xFFFFFF00u : (u32)ms);
    RechargeSet(agent, skill, copy, total, seconds);
}

void SkillBarRechargeDone(u32 agent, u32 skill, u32 copy) {
    HotKeyState *state = StateOf(agent);
    if (!state) return;
    u32 hotKey = HotKeyOf(state, skill, copy);
    // Also ends a disabling until further notice, which sits in the same field.
    if (hotKey != SKILL_HOT_KEY_NONE) state->hotKey[hotKey].rechargeEndMs = 0;
}

void SkillBarDisableUntilNotice(u32 agent, u32 skill, u32 copy) {
    HotKeyState *state = StateOf(agent);
    if (!state) return;
    u32 hotKey = HotKeyOf(state, skill, copy);
    if (hotKey == SKILL_HOT_KEY_NONE) return;
    SkillHotKey &key = state->hotKey[hotKey];
    ClearAdrenaline(agent, &key);
    // No clock ends this state; it lasts until a later call writes the recharge end again. The
    // infinite times in the broadcast say the same to the interface.
    key.rechargeEndMs = SKILL_RECHARGE_UNTIL_NOTICE;
    RechargeSet(agent, skill, copy, INFINITY, INFINITY);
}

// Raises the real adrenaline at once, but the shown value only when the queued AdrenalineUpdate
// runs.
void SkillBarAdrenalineGain(u32 agent, u32 units) {
    HotKeyState *state = StateOf(agent);
    if (!state) return;
    bool changed = false;
    for (SkillHotKey &key : state->hotKey) {
        // Empty slots gain nothing, nor do skills still recharging or disabled until further
        // notice.
        if (key.rechargeEndMs || !key.skill) continue;
        u32 cost = ConstSkillGet(key.skill)->adrenaline;
        if (!cost) continue;
        // Stops at the skill's cost: 90 units plus 25 with a cost of 100 gives 100.
        u32 value = key.adrenaline + units < cost ? key.adrenaline + units : cost;
        if (value == key.adrenaline) continue;
        key.adrenaline = value;
        changed = true;
    }
    // When every slot is full or takes no adrenaline, nothing is broadcast or queued.
    if (!changed) return;
    GameMsgSkillAdrenalineGained msg = {agent, (float)SKILL_ADRENALINE_STRIKE};
    Broadcast(UI_MSG_SKILL_ADRENALINE_GAINED, &msg);
    // One entry for each queued callback, and the entry first: AdrenalineUpdate asserts that the
    // array is not empty.
    CharCliGetContext()->skillAdrenalineUpdateArray.Add(agent);
    g_gameAvSeam.Get()->avQueueCallback(AdrenalineUpdate);
}

void SkillBarAdrenalineClear(u32 agent) {
    HotKeyState *state = StateOf(agent);
    if (!state) return;
    for (SkillHotKey &key : state->hotKey) key.adrenaline = key.adrenalineShown = 0;
    ItemChanged(agent);
}

void SkillBarAdrenalineSet(u32 agent, u32 skill, u32 copy, u32 units) {
    HotKeyState *state = StateOf(agent);
    if (!state) return;
    u32 hotKey = HotKeyOf(state, skill, copy);
    if (hotKey == SKILL_HOT_KEY_NONE) return;
    // Sets both values, so the change shows without passing through the queue.
    state->hotKey[hotKey].adrenaline = state->hotKey[hotKey].adrenalineShown = units;
    ItemChanged(agent);
}

// Empties the skill used and takes one strike from every other placed skill.
void SkillBarAdrenalineSpend(u32 agent, u32 skill, u32 copy) {
    HotKeyState *state = StateOf(agent);
    if (!state) return;
    for (SkillHotKey &key : state->hotKey) {
        if (!key.skill) continue;
        // A slot holding no more than a strike goes straight to 0, as the unsigned subtraction
        // would otherwise wrap to a huge value.
        u32 value = (key.skill == skill && key.copy == copy) || key.adrenaline <= SKILL_ADRENALINE_STRIKE
                        ? 0
                        : key.adrenaline - SKILL_ADRENALINE_STRIKE;
        key.adrenaline = key.adrenalineShown = value;
    }
    ItemChanged(agent);
}

void SkillInventorySetAll(u32 wordCount, const u32 *words) {
    CBitArray &bits = CharCliGetContext()->skillInventory;
    // Skill ids stop below SKILLS: words beyond them are dropped.
    const u32 maxWords = (SKILLS + 31) / 32;
    if (wordCount > maxWords) {
        LogPrintfA(2, "SkillInventorySetAll (%u words): Beyond the skill ids", wordCount);
        wordCount = maxWords;
    }
    bits.Truncate(0);
    bits.AddCount(words, wordCount);
    // Clears the bits past the last skill id in the last word: with 5 ids in that word the mask is
    // 0x1F. This counts on SKILLS not being a multiple of 32, where the mask would be 0 and wipe
    // the word.
    if (wordCount == maxWords) bits[maxWords - 1] &= (1u << (SKILLS % 32)) - 1;
    bits.Trim(bits.Count());
    Broadcast(UI_MSG_SKILLS_KNOWN_CHANGED, nullptr);
}

// Records the new total after a copy was gained and announces it. A total of 0 is ignored; removal
// goes through the other calls.
void SkillInventorySetCopies(u32 skill, u32 copies) {
    if (!ServerSkillValid("SkillInventorySetCopies", 0, skill) || !copies) return;
    KnownSet(skill);
    if (copies >= 2) {
        CountSet(skill, copies);
    } else {
        CountRemove(skill);
    }
    // Copies are numbered from 0, so the newest of three is copy 2.
    GameMsgSkillCopy msg = {skill, copies - 1, 0xFFFFFFFF};
    Broadcast(UI_MSG_SKILL_COPIED, &msg);
}

// Sets the count without any broadcast; here 0 copies makes the skill unknown.
void SkillInventorySet(u32 skill, u32 copies) {
    if (!ServerSkillValid("SkillInventorySet", 0, skill)) return;
    if (copies) {
        KnownSet(skill);
    } else {
        KnownClear(skill);
    }
    if (copies > 1) {
        CountSet(skill, copies);
    } else {
        CountRemove(skill);
    }
}

void SkillInventoryRemove(u32 skill) {
    if (!ServerSkillValid("SkillInventoryRemove", 0, skill)) return;
    KnownClear(skill);
    const SkillCopies *entry = CountEntry(skill, nullptr);
    // Read before CountRemove deletes the entry the pointer leads to.
    u32 n = entry ? entry->copies : 1;
    CountRemove(skill);
    // Reports the copies from the highest down: three copies give 2, 1, 0. The test comes before
    // the decrement, so the unsigned counter ends cleanly at 0.
    for (u32 copy = n; copy-- > 0;) {
        GameMsgSkillCopy msg = {skill, copy, 0};
        Broadcast(UI_MSG_SKILL_COPY_REMOVED, &msg);
    }
}

// Turns one copy of the source skill into the target skill, first in the inventory, then on the
// controlled character's bar. All checks come first, so a refused call changes nothing.
void SkillInventoryReplace(u32 target, u32 source, u32 copy) {
    const char *op = "SkillInventoryReplace";
    if (!ServerSkillValid(op, 0, target) || !ServerSkillValid(op, 0, source)) return;
    if (target == source || CountEntry(target, nullptr)) {
        LogPrintfA(2, "%s (target %u, source %u, copy %u): Target already held", op, target, source, copy);
        return;
    }
    SkillCopies *entry = CountEntry(source, nullptr);
    u32 copies = entry ? entry->copies : 1;
    if (copy >= copies) {
        LogPrintfA(2, "%s (target %u, source %u, copy %u): No such copy", op, target, source, copy);
        return;
    }
    KnownSet(target);
    GameMsgSkillCopy copied = {target, 0, 0xFFFFFFFF};
    Broadcast(UI_MSG_SKILL_COPIED, &copied);
    // Three copies or more just lose one, which keeps the entry at two or above.
    if (entry && entry->copies > 2) {
        --entry->copies;
    } else if (entry) {
        CountRemove(source); // two copies become one: a known skill without an entry
    } else {
        // The only copy went, so the skill itself is no longer known.
        KnownClear(source);
    }
    GameMsgSkillCopy removed = {source, copy, 0};
    Broadcast(UI_MSG_SKILL_COPY_REMOVED, &removed);

    CharObject *controlled = CharCliGetContext()->playerControlledChar;
    if (!controlled) return;
    HotKeyState *state = StateOf(controlled->m_agent);
    if (!state) return;
    // Keeps the bar in step with the copy numbers. If copy 0 of two is replaced, its slot now
    // holds the target as copy 0, and the slot with copy 1 is renumbered to 0, keeping its
    // recharge and adrenaline.
    for (SkillHotKey &key : state->hotKey) {
        if (key.skill != source) continue;
        if (key.copy == copy) {
            // The new skill starts ready and without adrenaline; the cleared copy number 0 is
            // right for its first copy.
            memset(&key, 0, sizeof(key));
            key.skill = target;
        } else if (key.copy > copy) {
            --key.copy;
        }
    }
    CharCliSkillPreloadEffects(target);
    BarChanged(controlled->m_agent);
}

// ---- the character client's skill calls
// ---------------------------------------------------------------------

namespace {

// Agent 0 names a bar only in a synthetic client.
void CheckAgent(u32 agent) {
    ASSERT(agent || (CharCliGetContext()->clientFlags & CHAR_CLIENT_FLAG_SYNTH));
}

} // namespace

// The queries from here on assert that an agent is named; the requests after them pass straight
// through and do nothing for an agent without a bar.
void CharCliSkillHotkeyGet(u32 agent, u32 hotKey, u32 *skill, u32 *copy) {
    CheckAgent(agent);
    SkillBarGetSkill(agent, hotKey, skill, copy);
}
u32 CharCliSkillGetAdrenaline(u32 agent, u32 hotKey) {
    CheckAgent(agent);
    return SkillBarGetAdrenaline(agent, hotKey);
}
bool CharCliSkillIsDisabled(u32 agent, u32 hotKey) {
    CheckAgent(agent);
    return SkillBarIsDisabled(agent, hotKey);
}
bool CharCliSkillIsPending(u32 agent, u32 hotKey) {
    CheckAgent(agent);
    return SkillBarIsPending(agent, hotKey);
}
bool CharCliSkillIsActive(u32 agent, u32 hotKey) {
    CheckAgent(agent);
    return SkillBarIsActive(agent, hotKey);
}
u32 CharCliSkillGetRechargeRemaining(u32 agent, u32 hotKey) {
    CheckAgent(agent);
    return SkillBarGetRechargeRemaining(agent, hotKey);
}
void CharCliSkillUseHotkey(u32 agent, u32 hotKey, u32 target) {
    SkillBarUse(agent, hotKey, target);
}
void CharCliSkillStopActive(u32 agent, u32 hotKey) {
    SkillBarStopActive(agent, hotKey);
}
void CharCliSkillSetHotkey(u32 agent, u32 hotKey, u32 skill, u32 copy) {
    SkillBarSetHotKey(agent, hotKey, skill, copy);
}
void CharCliSkillSetBar(u32 agent, u32 count, const u32 *skills) {
    SkillBarSetAll(agent, count, skills);
}
void CharCliSkillSwapHotkeys(u32 agent, u32 hotKey1, u32 hotKey2) {
    SkillBarSwap(agent, hotKey1, hotKey2);
}
bool CharCliSkillInventoryEnum(u32 *position, u32 *skill, u32 *copies) {
    return SkillInventoryEnum(position, skill, copies);
}
u32 CharCliSkillInventoryGetCopies(u32 skill) {
    return SkillInventoryGetCopies(skill);
}
