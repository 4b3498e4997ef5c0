// The own guild's alliance (its entries by GUID, the leading guild first, and the entry of the own guild
// alone) and the territory list the server sends in runs closed by a sorting message.
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "game/gamemsg.h"
#include "game/world/guild/gucliint.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace GuildClient;

namespace {

// Keeps two views of the alliance: a list of entries also filed in a GUID table, and a separate
// entry for the own guild that stands in when the list is empty. Changes arrive by GUID and are
// broadcast to the interface as they happen, while guild ids in the entries are refreshed whenever
// a guild record is stored. The leader must sit at index 0, where the leader and faction queries
// look. Territories are gathered one by one, then sorted by location key on closing, which the
// later binary search depends on.
constexpr u32 GUILD_FLAG_ALLIANCE = 0x1;

// The node comes back in neither list nor table; the caller files it. Its memory is raw heap with
// the object built in place, so it must go back through FreeEntry.
AllianceNode *NewEntry(u32 guildId, const u8 guid[16], u32 rank, u32 value) {
    auto *node = new (ALLOCZERO(sizeof(AllianceNode))) AllianceNode();
    node->entry.guildId = guildId;
    node->entry.allianceValue = value;
    node->entry.allianceRank = rank;
    memcpy(node->entry.guildGuid, guid, 16);
    return node;
}

void FreeEntry(AllianceNode *node) {
    node->~AllianceNode(); // unlinks it from the GUID table
    FREE(node);
}

AllianceNode *FindEntry(Alliance &alliance, const u8 guid[16]) {
    u32 hash = GuidHash(guid);
    // The hash only narrows the candidates; the full 16 bytes decide, since different GUIDs can
    // share a hash.
    for (AllianceNode *n = alliance.allianceByGuid.FindHash(hash); n;
         n = alliance.allianceByGuid.FindHashNext(n, hash))
        if (!memcmp(n->entry.guildGuid, guid, 16)) return n;
    return nullptr;
}

// The message points into the node itself, so the node must stay alive through the broadcast.
void Announce(u32 msgId, const AllianceNode *node) {
    UiMsgGuildAllianceEntry msg = {&node->entry};
    FrameBroadcastMessage(msgId, &msg, nullptr);
}

void AnnounceLeft(u32 guildId) {
    UiMsgValue msg = {guildId};
    FrameBroadcastMessage(UI_MSG_ALLIANCE_GUILD_LEFT, &msg, nullptr);
}

// Takes an entry out of the list and the table, announces it gone (and the own guild alone again when it led
// the alliance) and frees it.
void Drop(Alliance &alliance, AllianceNode *node) {
    for (u32 i = 0; i < alliance.allianceEntries.Count(); ++i) {
        if (alliance.allianceEntries[i] == node) {
            // Ordered removal keeps the remaining entries in sequence, so a leader at index 0
            // stays there.
            alliance.allianceEntries.DeleteOrdered(i);
            break;
        }
    }
    // The node leaves list and table before the broadcasts, so handlers that query the alliance no
    // longer find it. It is freed last, because the announcements still read it.
    alliance.allianceByGuid.Unlink(node);
    AnnounceLeft(node->entry.guildId);
    if (node->entry.allianceRank == GUILD_ALLIANCE_RANK_LEADER && alliance.ownEntry)
        Announce(UI_MSG_ALLIANCE_CHANGED, alliance.ownEntry);
    FreeEntry(node);
}

// Frees the listed entries only; each destructor also clears its GUID table link. The own entry
// survives.
void FreeList(Alliance &alliance) {
    for (u32 i = 0; i < alliance.allianceEntries.Count(); ++i) FreeEntry(alliance.allianceEntries[i]);
    alliance.allianceEntries.Clear();
}

// The entry of a guild id (0 = own): the first of the list, else the own entry when it matches.
const GuildAllianceEntry *EntryOf(u32 guildId) {
    GuildCliContext *ctx = Ctx();
    if (!guildId) guildId = ctx->myGuildId;
    const Alliance &alliance = ctx->alliance;
    // The list is searched first because its entry has the rank the server gave. The own entry is
    // made with the leader rank and would hide the real one.
    for (u32 i = 0; i < alliance.allianceEntries.Count(); ++i)
        if (alliance.allianceEntries[i]->entry.guildId == guildId) return &alliance.allianceEntries[i]->entry;
    if (alliance.ownEntry && alliance.ownEntry->entry.guildId == guildId) return &alliance.ownEntry->entry;
    return nullptr;
}

} // namespace

namespace GuildClient {

void AllianceAdd(u32 guildId, const u8 guid[16], u32 rank, u32 value) {
    // Id 0 is caught here because GuildGet would take it for the own guild. The guild's record
    // must already be stored, or the entry is refused.
    Guild *guild = guildId ? GuildGet(guildId) : nullptr;
    if (!guild) {
        LogPrintfA(2, "Guild: %d Rank: %d", (int)guildId, (int)rank);
        return;
    }
    Alliance &alliance = Ctx()->alliance;
    if (rank == 2) InviteRemoveKind(0, true);
    // A repeated GUID replaces its entry instead of doubling it; the interface sees the old one
    // leave and the new one arrive.
    if (AllianceNode *old = FindEntry(alliance, guid)) Drop(alliance, old);
    AllianceNode *node = NewEntry(guildId, guid, rank, value);
    if (rank == GUILD_ALLIANCE_RANK_LEADER) {
        if (alliance.ownEntry) AnnounceLeft(alliance.ownEntry->entry.guildId);
        alliance.allianceEntries.Insert(node, 0);
    } else {
        alliance.allianceEntries.Add(node);
    }
    alliance.allianceByGuid.Add(node, GuidHash(guid));
    Announce(UI_MSG_ALLIANCE_CHANGED, node);
    guild->flags |= GUILD_FLAG_ALLIANCE;
}

void AllianceRemove(const u8 guid[16]) {
    GuildCliContext *ctx = Ctx();
    Alliance &alliance = ctx->alliance;
    // Done before the entry is looked for, so the flag is cleared even when the alliance holds no
    // such entry.
    if (Guild *guild = GuildFindByGuid(guid)) guild->flags &= ~GUILD_FLAG_ALLIANCE;
    AllianceNode *node = FindEntry(alliance, guid);
    // Remembers whether the node came from the list. The own entry is never filed in the table, so
    // it is compared separately and must not reach Drop.
    bool inTable = node != nullptr;
    if (!node && alliance.ownEntry && !memcmp(alliance.ownEntry->entry.guildGuid, guid, 16))
        node = alliance.ownEntry;
    if (!node) return;
    if (node->entry.guildId == ctx->myGuildId) {
        // The own guild left its alliance.
        FreeList(alliance);
        FrameBroadcastMessage(UI_MSG_ALLIANCE_CLEARED, nullptr, nullptr);
        // The own entry outlived FreeList and is shown again as a guild standing alone.
        if (alliance.ownEntry) Announce(UI_MSG_ALLIANCE_CHANGED, alliance.ownEntry);
    } else if (inTable) {
        Drop(alliance, node);
    }
}

void AllianceSetOwn(u32 guildId) {
    Alliance &alliance = Ctx()->alliance;
    if (alliance.ownEntry) FreeEntry(alliance.ownEntry);
    alliance.ownEntry = nullptr;
    if (const Guild *guild = guildId ? GuildGet(guildId) : nullptr)
        alliance.ownEntry = NewEntry(guildId, guild->guildGuid, GUILD_ALLIANCE_RANK_LEADER, 0);
}

// Called once a guild record is filed. Entries are matched by GUID because the id of a guild can
// change or have been forgotten; the new id is written into the listed and own entries.
void AllianceGuildStored(const Guild *stored) {
    Alliance &alliance = Ctx()->alliance;
    if (AllianceNode *node = FindEntry(alliance, stored->guildGuid)) {
        node->entry.guildId = stored->guildId;
        // Storing a record can wipe its flags, so membership is marked again here.
        GuildGet(stored->guildId)->flags |= GUILD_FLAG_ALLIANCE;
    }
    if (alliance.ownEntry && !memcmp(alliance.ownEntry->entry.guildGuid, stored->guildGuid, 16))
        alliance.ownEntry->entry.guildId = stored->guildId;
}

// Ids are slots of the guild table and mean nothing once it is emptied. The GUIDs stay, and
// AllianceGuildStored fills the ids in again from them.
void AllianceForgetGuildIds(GuildCliContext *ctx) {
    Alliance &alliance = ctx->alliance;
    for (u32 i = 0; i < alliance.allianceEntries.Count(); ++i) alliance.allianceEntries[i]->entry.guildId = 0;
    if (alliance.ownEntry) alliance.ownEntry->entry.guildId = 0;
}

void AllianceClear(GuildCliContext *ctx, bool announce) {
    Alliance &alliance = ctx->alliance;
    FreeList(alliance);
    if (alliance.ownEntry) FreeEntry(alliance.ownEntry);
    alliance.ownEntry = nullptr;
    if (announce) FrameBroadcastMessage(UI_MSG_ALLIANCE_CLEARED, nullptr, nullptr);
}

void TerritoryAdd(const GuildTerritory &entry) {
    Territories &list = Ctx()->territories;
    // The first entry after a close starts a new run. Until then the previous list stays readable.
    if (list.territoryComplete) {
        list.territoryEntries.Clear();
        list.sideCounts[0] = list.sideCounts[1] = 0;
        list.territoryComplete = 0;
    }
    list.territoryEntries.Add(entry);
    // The side is used as an index and must be 0 or 1, the two counts reset above.
    ++list.sideCounts[entry.side];
}

void TerritoryClose(u32 value2, u32 value) {
    Territories &list = Ctx()->territories;
    list.territoryValue2 = value2;
    list.territoryValue = value;
    list.territoryComplete = 1;
    // GuildCliTerritoryFind needs this order, so it is made before the broadcast. Equal keys keep
    // their order of arrival: keys 7, 3, 7 become 3, 7, 7 with the first 7 still ahead.
    std::stable_sort(
        list.territoryEntries.Ptr(), list.territoryEntries.Term(),
        [](const GuildTerritory &a, const GuildTerritory &b) { return a.locationKey < b.locationKey; });
    FrameBroadcastMessage(UI_MSG_GUILD_TERRITORIES_READY, nullptr, nullptr);
}

void TerritoryFree(GuildCliContext *ctx) {
    ctx->territories.territoryEntries.Clear();
}

} // namespace GuildClient

u32 GuildCliGetAllianceLeaderId() {
    const Alliance &alliance = Ctx()->alliance;
    // The head of the list counts only when it has the leader rank; otherwise the own guild is
    // taken as leading itself.
    if (alliance.allianceEntries.Count() &&
        alliance.allianceEntries[0]->entry.allianceRank == GUILD_ALLIANCE_RANK_LEADER)
        return alliance.allianceEntries[0]->entry.guildId;
    return alliance.ownEntry ? alliance.ownEntry->entry.guildId : 0;
}

bool GuildCliIsAllianceLeader() {
    GuildCliContext *ctx = Ctx();
    // The own id is tested for nonzero first, since with no guild and no alliance the leader id is
    // 0 too and would match.
    return ctx->myGuildId && ctx->myRank == GUILD_RANK_LEADER &&
           GuildCliGetAllianceLeaderId() == ctx->myGuildId;
}

void GuildCliGetAllianceFaction(u32 *faction, u32 *points) {
    *faction = GUILD_FACTION_NONE;
    *points = 0;
    const Alliance &alliance = Ctx()->alliance;
    if (!alliance.allianceEntries.Count()) {
        const Guild *own = alliance.ownEntry ? GuildGet(alliance.ownEntry->entry.guildId) : nullptr;
        // An entry id of 0 is ruled out because GuildGet answers it with the own guild.
        if (own && alliance.ownEntry->entry.guildId) {
            *faction = own->faction;
            *points = own->factionPoints;
        }
        return;
    }
    u32 headId = alliance.allianceEntries[0]->entry.guildId;
    // An entry whose id was forgotten must not resolve to the own guild; the result then stays at
    // no faction and 0 points.
    const Guild *head = headId ? GuildGet(headId) : nullptr;
    if (!head) return;
    *faction = head->faction;
    for (u32 i = 0; i < alliance.allianceEntries.Count(); ++i) {
        const GuildAllianceEntry &entry = alliance.allianceEntries[i]->entry;
        const Guild *guild = entry.guildId ? GuildGet(entry.guildId) : nullptr;
        // Sums guilds ranked above 1 that share the head's faction. With ranks 1, 2, 3 and 900,
        // 200, 300 points in one faction the total is 500; were the third guild of another
        // faction, it would be 200.
        if (entry.allianceRank > 1 && guild && guild->faction == head->faction)
            *points += guild->factionPoints;
    }
}

const u8 *GuildCliAllianceGetGuid(u32 guildId) {
    const GuildAllianceEntry *entry = EntryOf(guildId);
    return entry ? entry->guildGuid : nullptr;
}

u32 GuildCliAllianceGetRank(u32 guildId) {
    const GuildAllianceEntry *entry = EntryOf(guildId);
    return entry ? entry->allianceRank : 0;
}

// Null starts the walk and null ends it. An empty list yields the own entry once. The previous
// entry is found by address, so a pointer to an entry dropped meanwhile must not be passed back
// in.
const GuildAllianceEntry *GuildCliAllianceGetNext(const GuildAllianceEntry *previous) {
    const Alliance &alliance = Ctx()->alliance;
    const TArray<AllianceNode *> &entries = alliance.allianceEntries;
    if (!entries.Count()) return !previous && alliance.ownEntry ? &alliance.ownEntry->entry : nullptr;
    if (!previous) return &entries[0]->entry;
    for (u32 i = 0; i + 1 < entries.Count(); ++i)
        if (&entries[i]->entry == previous) return &entries[i + 1]->entry;
    return nullptr;
}

// Valid on a closed run, which TerritoryClose has sorted. The bound is the first key not below the
// wanted one, so the key is compared again: among 3 and 7, a search for 5 lands on 7 and returns
// null.
const GuildTerritory *GuildCliTerritoryFind(u32 locationKey) {
    const TArray<GuildTerritory> &entries = Ctx()->territories.territoryEntries;
    const GuildTerritory *at =
        std::lower_bound(entries.Ptr(), entries.Term(), locationKey,
                         [](const GuildTerritory &t, u32 key) { return t.locationKey < key; });
    return at != entries.Term() && at->locationKey == locationKey ? at : nullptr;
}

// Set when a run closes, so it still tells of the previous run while a new one is arriving.
u32 GuildCliTerritoryGetValue() {
    return Ctx()->territories.territoryValue;
}
