/*
 * Keeps one entry per agent in the context's sorted professionTable. ProfessionSet must come first
 * for an agent, since it alone creates entries; the bits message just updates one. Both setters
 * store first and then broadcast, so a listener that calls the getters sees the new values.
 */
#include "game/char/cli/chcliprof.h"

#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/constdefs.h"
#include "game/gamemsg.h"

namespace {

// When the search fails, index receives the place where the agent belongs, which ProfessionSet
// passes to Insert to keep the table sorted.
ProfessionEntry *Find(u32 agent, u32 *index = nullptr) {
    return CharCliGetContext()->professionTable.FindSorted(agent, index);
}

void Broadcast(u32 msg, const void *data) {
    FrameBroadcastMessage(msg, const_cast<void *>(data), nullptr);
}

} // namespace

void ProfessionSet(u32 agent, u32 primary, u32 secondary, bool flag) {
    u32 index = 0;
    ProfessionEntry *entry = Find(agent, &index);
    // The range check guards insertion alone; an agent already listed has passed it.
    if (!entry && agent >= CHAR_TABLE_ID_LIMIT) {
        LogPrintfA(2, "ProfessionSet (agent %u): Agent id out of range", agent);
        return;
    }
    // An existing entry keeps its secondaryBits, because the writes below don't touch them.
    if (!entry) entry = CharCliGetContext()->professionTable.Insert(ProfessionEntry{agent, 0, 0, 0, 0}, index);
    entry->profPrimary = primary;
    entry->profSecondary = secondary;
    entry->professionFlags = flag ? 1 : 0;
    u32 msg[3] = {agent, primary, secondary};
    Broadcast(UI_MSG_AGENT_PROFESSIONS_SET, msg);
}

void OnProfessionSecondaryBits(u32 agent, u32 bits) {
    ProfessionEntry *entry = Find(agent);
    // Bits that arrive before ProfessionSet are dropped, not kept for later.
    if (!entry) {
        LogPrintfA(2, "OnProfessionSecondaryBits (agent %d, secondaryBits %d): Agent not found in sort array",
                   (int)agent, (int)bits);
        return;
    }
    entry->secondaryBits = bits;
    u32 msg[2] = {agent, bits};
    Broadcast(UI_MSG_PROFESSION_SECONDARY_BITS, msg);
}

void ProfessionRemove(u32 agent) {
    u32 index = 0;
    if (Find(agent, &index)) CharCliGetContext()->professionTable.DeleteOrdered(index);
}

u32 ProfessionGetPrimary(u32 agent) {
    const ProfessionEntry *entry = Find(agent);
    return entry ? entry->profPrimary : CHAR_PROFESSION_ANY;
}

u32 ProfessionGetSecondary(u32 agent) {
    const ProfessionEntry *entry = Find(agent);
    return entry ? entry->profSecondary : CHAR_PROFESSION_ANY;
}

u32 ProfessionGetSecondaryBits(u32 agent) {
    const ProfessionEntry *entry = Find(agent);
    return entry ? entry->secondaryBits : 0;
}

u32 ProfessionGetFlags(u32 agent) {
    const ProfessionEntry *entry = Find(agent);
    return entry ? entry->professionFlags : 0;
}

bool ProfessionHas(u32 agent, u32 profession) {
    const ProfessionEntry *entry = Find(agent);
    // An unlisted agent matches nothing, not even CHAR_PROFESSION_ANY, although the getters return
    // that value for it.
    return entry && (entry->profPrimary == profession || entry->profSecondary == profession);
}

u32 CharCliAgentGetProfessionPrimary(u32 agent) {
    return ProfessionGetPrimary(agent);
}

u32 CharCliAgentGetProfessionSecondary(u32 agent) {
    return ProfessionGetSecondary(agent);
}

u32 CharCliAgentGetSecondaryProfessionBits(u32 agent) {
    return ProfessionGetSecondaryBits(agent);
}
