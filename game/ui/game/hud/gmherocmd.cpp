/*
 * Keeps one record for each of the player's heroes that holds a commander slot, in step with the
 * party roster. The game context holds the state twice: the records sorted by hero id, and a slot
 * table with the hero id in each slot, 0 meaning free. Lookup by id is a binary search, while
 * lookup by slot reads the table and then searches by id, so both must change together. Refresh
 * reconciles everything with the roster; add and remove handle a single hero. A hero keeps its
 * slot while its record lives, but its roster index moves as others leave.
 */
#include "game/ui/game/hud/gmherocmd.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/seam/charseam.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

#include <iterator>

namespace {

constexpr u32 OWN_PARTY = 0;

GmContext *Context() {
    GmContext *context = g_gmViewPanelSeam.Get()->gmContextGet();
    ASSERTMSG(context, "context");
    return context;
}

// The lower bound of a hero id among the records (sorted by hero id).
u32 LowerBound(const GmContext *context, u32 heroId) {
    // With ids 3, 7 and 12, searching 7 gives 1, 8 gives 2 and 20 gives 3. The last equals the
    // count, so callers check the range before they compare the id.
    u32 low = 0, high = context->heroCommanders.Count();
    while (low < high) {
        const u32 mid = (low + high) / 2;
        if (context->heroCommanders[mid].heroId < heroId)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// The player's heroes of the own party in roster order, at most the slots' count (more are logged).
u32 ListPlayerHeroes(u32 heroes[GM_HERO_COMMANDER_SLOTS]) {
    const u32 player = g_missionCliSeam.Get()->missionCliGetPlayerId();
    u32 count = 0;
    for (u32 index = 0;; ++index) {
        const PartyHero *hero = g_uiPartyCliSeam.Get()->partyCliGetHero(OWN_PARTY, index);
        if (!hero) break;
        // Other players' heroes take no number: owners me, other, me yield roster indexes 0 and 1
        // for mine.
        if (hero->ownerPlayerId != player) continue;
        if (count == GM_HERO_COMMANDER_SLOTS) {
            LogPrintfA(2, "Hero commanders: hero %u exceeds the %u slots", hero->heroId,
                       GM_HERO_COMMANDER_SLOTS);
            // Goes on rather than stopping, so that each surplus hero is logged.
            continue;
        }
        heroes[count++] = hero->heroId;
    }
    return count;
}

u32 RosterIndex(u32 heroId) {
    u32 heroes[GM_HERO_COMMANDER_SLOTS];
    const u32 count = ListPlayerHeroes(heroes);
    for (u32 i = 0; i < count; ++i)
        if (heroes[i] == heroId) return i;
    return GM_HERO_COMMANDER_NO_ROSTER;
}

// Returns the hero's record, or null when every slot is taken. A new record gets the lowest free
// slot and no roster index yet; the callers set that.
GmHeroCommanderRecord *GetOrCreate(GmContext *context, u32 heroId) {
    const u32 at = LowerBound(context, heroId);
    if (at < context->heroCommanders.Count() && context->heroCommanders[at].heroId == heroId)
        return &context->heroCommanders[at];
    u32 slot = 0;
    while (slot < GM_HERO_COMMANDER_SLOTS && context->heroCommanderSlot[slot]) ++slot;
    if (slot == GM_HERO_COMMANDER_SLOTS) {
        LogPrintfA(2, "Hero commanders: no free slot for hero %u", heroId);
        return nullptr;
    }
    context->heroCommanderSlot[slot] = heroId;
    // Inserting at the lower bound keeps the ids sorted, which the binary search depends on.
    return context->heroCommanders.Insert(GmHeroCommanderRecord{GM_HERO_COMMANDER_NO_ROSTER, heroId, slot},
                                          at);
}

// Takes the index of a record, not a slot. The slot number must be read before the record is
// deleted.
void FreeSlot(GmContext *context, u32 index) {
    const u32 slot = context->heroCommanders[index].slotIndex;
    ASSERTMSG(slot < std::size(context->heroCommanderSlot),
              "commander->slotIndex < arrsize(context->heroCommanderSlot)");
    context->heroCommanderSlot[slot] = 0;
    context->heroCommanders.DeleteOrdered(index);
}

u32 WindowPref(u32 slot) {
    // The upper range adds the whole slot number, so slot 3 maps to HIGH + 3, not HIGH + 0.
    return slot < 3 ? GM_HERO_COMMANDER_WINDOW_PREF_LOW + slot : GM_HERO_COMMANDER_WINDOW_PREF_HIGH + slot;
}

// The agent of a hero of the account, 0 when unknown.
u32 HeroAgent(u32 heroId) {
    u32 cursor = 0;
    while (const CharHeroData *data = g_gameCharCliSeam.Get()->charCliHeroDataEnum(&cursor))
        if (data->hero == heroId) return data->agent;
    return 0;
}

} // namespace

GmHeroCommanderRecord *GmHeroCommanderAdd(u32 heroId) {
    GmContext *context = Context();
    // Checked before a record is created, so a hero outside the player's roster never occupies a
    // slot.
    const u32 roster = RosterIndex(heroId);
    if (roster == GM_HERO_COMMANDER_NO_ROSTER) {
        LogPrintfA(2, "Hero commanders: hero %u is none of the player's", heroId);
        return nullptr;
    }
    GmHeroCommanderRecord *record = GetOrCreate(context, heroId);
    if (record) record->heroIndex = roster;
    return record;
}

// Walks the occupied slots in slot order; start with the index at 0 and call until null.
GmHeroCommanderRecord *GmHeroCommanderEnum(u32 *enumIndex) {
    ASSERTMSG(enumIndex, "enumIndex");
    for (; *enumIndex < GM_HERO_COMMANDER_SLOTS; ++*enumIndex) {
        if (!Context()->heroCommanderSlot[*enumIndex]) continue;
        // The index moves past this slot before returning, so the next call resumes behind it.
        GmHeroCommanderRecord *commander = GmHeroCommanderGetSlot((*enumIndex)++);
        ASSERTMSG(commander, "commander");
        return commander;
    }
    return nullptr;
}

GmHeroCommanderRecord *GmHeroCommanderFind(u32 heroId) {
    GmContext *context = Context();
    const u32 at = LowerBound(context, heroId);
    if (at < context->heroCommanders.Count() && context->heroCommanders[at].heroId == heroId)
        return &context->heroCommanders[at];
    return nullptr;
}

GmHeroCommanderRecord *GmHeroCommanderGetSlot(u32 slot) {
    if (slot >= GM_HERO_COMMANDER_SLOTS) return nullptr;
    const u32 heroId = Context()->heroCommanderSlot[slot];
    return heroId ? GmHeroCommanderFind(heroId) : nullptr;
}

void GmHeroCommanderRefresh() {
    GmContext *context = Context();
    u32 heroes[GM_HERO_COMMANDER_SLOTS];
    const u32 count = ListPlayerHeroes(heroes);
    // Runs backwards because a deletion shifts only the later records, which are already checked.
    // Stale heroes go first so that their slots are free for the new ones below.
    for (u32 i = context->heroCommanders.Count(); i-- > 0;) {
        const u32 heroId = context->heroCommanders[i].heroId;
        bool listed = false;
        for (u32 h = 0; h < count && !listed; ++h) listed = heroes[h] == heroId;
        if (!listed) FreeSlot(context, i);
    }
    for (u32 roster = 0; roster < count; ++roster) {
        GmHeroCommanderRecord *record = GetOrCreate(context, heroes[roster]);
        if (!record) continue;
        record->heroIndex = roster;
        if (!PrefIsWindowVisible(WindowPref(record->slotIndex))) continue;
        u32 hero = heroes[roster];
        FrameBroadcastMessage(UI_MSG_CLOSE_AGENT_COMMANDER, &hero, nullptr);
    }
}

void GmHeroCommanderRemove(u32 heroId) {
    GmContext *context = Context();
    const u32 at = LowerBound(context, heroId);
    if (at >= context->heroCommanders.Count() || context->heroCommanders[at].heroId != heroId) return;
    // Read before the deletion, which shifts another record into this place or leaves it past the
    // end.
    const u32 roster = context->heroCommanders[at].heroIndex;
    FreeSlot(context, at);
    for (u32 i = 0; i < context->heroCommanders.Count(); ++i) {
        GmHeroCommanderRecord &record = context->heroCommanders[i];
        // Closes the gap in the roster order: removing index 1 of 0, 1, 2 leaves 0 alone and turns
        // 2 into 1. Without a known index on either side nothing shifts.
        if (record.heroIndex == GM_HERO_COMMANDER_NO_ROSTER || roster == GM_HERO_COMMANDER_NO_ROSTER ||
            record.heroIndex <= roster)
            continue;
        --record.heroIndex;
        u32 agent = HeroAgent(record.heroId);
        if (!agent) {
            LogPrintfA(2, "Hero commanders: hero %u has no agent", record.heroId);
            // The lowered index stays; only the broadcast, which needs an agent, is skipped.
            continue;
        }
        FrameBroadcastMessage(UI_MSG_HERO_COMMANDER_CHANGED, &agent, nullptr);
    }
}
