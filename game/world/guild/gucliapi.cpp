// The guild client's context (slot 15): the own guild and the table of guild records, filed by id and by
// GUID, with their queries and resets.
#include "game/world/guild/gucliapi.h"

#include "game/world/guild/gucliint.h"

#include "base/core/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/pool.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "game/const/constdefs.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/cli/mscliseam.h"

#include <cstddef>
#include <cstring>
#include <new>

using namespace GuildClient;

namespace {

// Holds the guild records in an array indexed by guild id, with a second GUID table over the same
// pool objects, beside the own guild's id, rank and texts. The context is made on first use and
// reached through Ctx. Storing a record grows the array, refiles the GUID and then lets the
// alliance update its ids. Queries go through GuildGet, where id 0 stands for the own guild, and
// give neutral values when no record exists. The resets differ in how much they forget, and they
// empty both tables together.
constexpr u32 GUILD_FLAG_ALLIANCE = 0x1, GUILD_FLAG_FULL = 0x2, GUILD_FLAG_SERVER_A = 0x4,
              GUILD_FLAG_SERVER_B = 0x8;
// Least status for each privilege: a guild of status 30 shows its tabard but has no hall.
constexpr u32 GUILD_STATUS_TABARD = 20, GUILD_STATUS_HALL = 40;

void EmptyTable(GuildCliContext *ctx) {
    for (u32 i = 0; i < ctx->guilds.Count(); ++i) {
        if (Guild *guild = ctx->guilds[i]) {
            // Unlinked before the object goes back to the pool, since the GUID table would
            // otherwise still lead to it.
            ctx->guildsByGuid.Unlink(guild);
            ctx->pool.Free(guild);
        }
    }
    ctx->guilds.Clear();
    ctx->pool.FreeAll("GuildClient::Guild");
}

void *GuildCliContextCreate() {
    auto *ctx = new (ALLOCZERO(sizeof(GuildCliContext))) GuildCliContext();
    // Index 0 of the roster and of the invites is taken by a null, so entries added after it start
    // at 1.
    ctx->roster.rosterSlots.Add(nullptr);
    ctx->invites.inviteSlots.Add(nullptr);
    return ctx;
}
void GuildCliContextDestroy(void *value) {
    auto *ctx = (GuildCliContext *)value;
    // The parts are emptied through the context passed in, while it is still whole, and without a
    // broadcast. The destructor and the release of the raw memory come last.
    AllianceClear(ctx, false);
    RosterFree(ctx);
    InviteDropAll(ctx);
    HistoryClear(ctx);
    TerritoryFree(ctx);
    EmptyTable(ctx);
    ctx->~GuildCliContext();
    FREE(ctx);
}
// A static object whose constructor registers the slot's create and destroy procedures during
// static initialization.
const struct GuildCliSlotInit {
    GuildCliSlotInit() {
        PropRegisterCreate(PROP_SLOT_GUILD, GuildCliContextCreate);
        PropRegisterDestroy(PROP_SLOT_GUILD, GuildCliContextDestroy);
    }
} s_slotInit;

// Forgets what belongs to the guild that held the slot. The alliance flag goes too, and
// AllianceGuildStored sets it again if the guild is listed.
void ResetStanding(Guild *guild) {
    guild->flags = 0;
    guild->standing = 0;
    guild->statistic1 = 0;
    guild->territory = GUILD_TERRITORY_NONE;
}

// Message 280's clearing of the own guild; message 304 also forgets the transfer value.
void ClearOwnGuild(GuildCliContext *ctx, bool gone) {
    memset(ctx->myGuildGuid, 0, sizeof(ctx->myGuildGuid));
    ctx->myGuildId = 0;
    // MISSIONS stands for no hall map, the same value GuildCliGetHallMapId returns without a hall.
    ctx->hallMapId = MISSIONS;
    ctx->motd[0] = 0;
    ctx->motdAuthor[0] = 0;
    ctx->myRank = 0;
    if (gone) ctx->transferValue = 0;
}

// Filled by position, so the order must follow the members of MissionGuildCliProcs. Static,
// because its address is registered.
const MissionGuildCliProcs s_missionGuild = {GuildCliGetTransferValue, GuildCliClearOwnGuild,
                                             GuildCliResetGuildTable, GuildCliReset};

} // namespace

namespace GuildClient {

GuildCliContext *Ctx() {
    auto *ctx = (GuildCliContext *)PropGet(PROP_SLOT_GUILD);
    // A property context without a guild client gets one here, so callers use the result without a
    // null check.
    if (!ctx) {
        ctx = (GuildCliContext *)GuildCliContextCreate();
        PropSet(PROP_SLOT_GUILD, ctx);
    }
    return ctx;
}

u32 GuidHash(const u8 guid[16]) {
    return HashBytes(guid, 16);
}

Guild *GuildGet(u32 guildId) {
    GuildCliContext *ctx = Ctx();
    // With no own guild this stays 0, and slot 0 is always empty because GuildCliStoreGuild
    // refuses that id; the answer is then null.
    if (!guildId) guildId = ctx->myGuildId;
    return guildId < ctx->guilds.Count() ? ctx->guilds[guildId] : nullptr;
}

Guild *GuildFindByGuid(const u8 guid[16]) {
    GuildCliContext *ctx = Ctx();
    u32 hash = GuidHash(guid);
    for (Guild *g = ctx->guildsByGuid.FindHash(hash); g; g = ctx->guildsByGuid.FindHashNext(g, hash))
        if (!memcmp(g->guildGuid, guid, 16)) return g;
    return nullptr;
}

// The own guild is cleared first, so handlers of the alliance broadcast already see no guild. With
// gone set, the invites and the transfer value go as well; otherwise they stay and the character
// name is taken afresh. The general change message comes last, when everything is settled.
void GuildLeft(bool gone) {
    GuildCliContext *ctx = Ctx();
    ClearOwnGuild(ctx, gone);
    AllianceClear(ctx, true);
    HistoryClear(ctx);
    RosterClear(ctx);
    if (gone)
        InviteDropAll(ctx);
    else
        StrCopy(ctx->myName, MissionCliGetCharName(), MISSION_CHAR_NAME_CHARS);
    FrameBroadcastMessage(UI_MSG_GUILD_DATA_CHANGED, nullptr, nullptr);
}

} // namespace GuildClient

void GuildCliRegister() {
    g_missionGuildCliSeam.Register(&s_missionGuild);
    GuildCliRegisterHandlers();
}

bool GuildCliStoreGuild(u32 guildId, const GuildCliRecord &record, bool full) {
    // Id 0 is reserved for the own guild in queries. The upper limit bounds the array, which grows
    // to the largest id plus one.
    if (!guildId || guildId >= GUILD_ID_LIMIT) {
        LogPrintfA(2, "GuildCliStoreGuild (guild %u): Invalid guild id", guildId);
        return false;
    }
    GuildCliContext *ctx = Ctx();
    if (ctx->guilds.Count() <= guildId) {
        u32 old = ctx->guilds.Count();
        ctx->guilds.SetCount(guildId + 1);
        // New slots must read as null. With 3 slots and id 7 the array grows to 8, and the 5 slots
        // from 3 to 7 are zeroed.
        ctx->guilds.ZeroRange(old, guildId + 1 - old);
    }
    Guild *guild = ctx->guilds[guildId];
    if (guild) {
        // A short record for the same guild keeps its standing, first statistic, territory and
        // flags. Another GUID under this id means the slot has a new guild, so those are reset. A
        // full record overwrites them anyway.
        if (!full && memcmp(guild->guildGuid, record.guid, 16)) ResetStanding(guild);
    } else {
        guild = new (ctx->pool.Alloc(sizeof(Guild), "GuildClient::Guild")) Guild();
        memset(guild->guildGuid, 0, sizeof(guild->guildGuid));
        ResetStanding(guild);
        ctx->guilds[guildId] = guild;
    }
    memcpy(guild->guildGuid, record.guid, 16);
    guild->status = record.status;
    guild->faction = record.faction;
    guild->factionPoints = record.factionPoints;
    guild->guildId = guildId;
    if (full) {
        guild->standing = record.standing;
        guild->statistic1 = record.statistic1;
        guild->statistic3 = record.statistic3;
        guild->territory = record.territory;
        // Starts the flags afresh; the server's bits are added below and the alliance bit by
        // AllianceGuildStored.
        guild->flags = GUILD_FLAG_FULL;
    } else {
        guild->statistic3 = 0;
    }
    memcpy(guild->tabard, record.tabard, sizeof(guild->tabard));
    StrCopy(guild->name, record.name ? record.name : u"", GUILD_NAME_CHARS);
    StrCopy(guild->tag, record.tag ? record.tag : u"", 5);
    if (record.serverFlags & 1) guild->flags |= GUILD_FLAG_SERVER_A;
    if (record.serverFlags & 2) guild->flags |= GUILD_FLAG_SERVER_B;
    // The GUID may have changed, and with it the hash the guild is filed under, so it is taken out
    // and filed again.
    ctx->guildsByGuid.Unlink(guild);
    ctx->guildsByGuid.Add(guild, GuidHash(guild->guildGuid));
    if (guild->flags & GUILD_FLAG_SERVER_B) ctx->markedGuildId = guildId;
    // Must follow the filing above, because it fetches the guild again by id.
    AllianceGuildStored(guild);
    return true;
}

u32 GuildCliFindByGuid(const u8 guid[16]) {
    const Guild *guild = GuildFindByGuid(guid);
    return guild ? guild->guildId : 0;
}

void GuildCliSetOwnGuild(u32 guildId, const u8 guid[16], u32 rank, u32 hallMapId) {
    GuildCliContext *ctx = Ctx();
    // An id at or past the limit is kept as 0, no guild. The guild's record need not be stored
    // yet; queries answer as unknown until it is.
    ctx->myGuildId = guildId < GUILD_ID_LIMIT ? guildId : 0;
    memcpy(ctx->myGuildGuid, guid, 16);
    ctx->myRank = rank < GUILD_RANKS ? rank : 0;
    ctx->hallMapId = hallMapId;
    StrCopy(ctx->myName, MissionCliGetCharName(), MISSION_CHAR_NAME_CHARS);
}

void GuildCliSetTransferValue(u32 value) {
    Ctx()->transferValue = value;
}

void GuildCliSetInfoReceived() {
    Ctx()->guildInfoReceived = 1;
}

u32 GuildCliGetMyGuildId() {
    return Ctx()->myGuildId;
}
const u8 *GuildCliGetMyGuildKey() {
    return Ctx()->myGuildGuid;
}
u32 GuildCliGetMyRank() {
    return Ctx()->myRank;
}
const wchar *GuildCliGetMyName() {
    const wchar *name = Ctx()->myName;
    return name[0] ? name : nullptr;
}
// Start with the cursor at 0 and call until 0 comes back. With guilds 3 and 7 the calls give 3, 7,
// 0. The end leaves the cursor unchanged, so a further call gives 0 again.
u32 GuildCliEnum(u32 *cursor) {
    GuildCliContext *ctx = Ctx();
    for (u32 id = *cursor + 1; id < ctx->guilds.Count(); ++id)
        if (ctx->guilds[id]) return *cursor = id;
    return 0;
}
const wchar *GuildCliGetName(u32 guildId) {
    const Guild *guild = GuildGet(guildId);
    return guild ? guild->name : nullptr;
}
const wchar *GuildCliGetTag(u32 guildId) {
    const Guild *guild = GuildGet(guildId);
    return guild ? guild->tag : nullptr;
}
u32 GuildCliGetStatus(u32 guildId) {
    const Guild *guild = GuildGet(guildId);
    return guild ? guild->status : 0;
}
const u32 *GuildCliGetTabard(u32 guildId) {
    const Guild *guild = GuildGet(guildId);
    // Points into the guild's record, so it is good only until the table is emptied.
    return guild && guild->status >= GUILD_STATUS_TABARD ? guild->tabard : nullptr;
}
void GuildCliGetFaction(u32 guildId, u32 *faction, u32 *points) {
    const Guild *guild = GuildGet(guildId);
    *faction = guild ? guild->faction : GUILD_FACTION_NONE;
    *points = guild ? guild->factionPoints : 0;
}
u32 GuildCliGetStanding(u32 guildId) {
    const Guild *guild = GuildGet(guildId);
    return guild ? guild->standing : 0;
}
u32 GuildCliGetStatistic1(u32 guildId) {
    const Guild *guild = GuildGet(guildId);
    return guild ? guild->statistic1 : 0;
}
u32 GuildCliGetStatistic3(u32 guildId) {
    const Guild *guild = GuildGet(guildId);
    return guild ? guild->statistic3 : 0;
}
u32 GuildCliGetTerritory(u32 guildId) {
    const Guild *guild = GuildGet(guildId);
    return guild ? guild->territory : GUILD_TERRITORY_NONE;
}
u32 GuildCliIsInAlliance(u32 guildId) {
    const Guild *guild = GuildGet(guildId);
    // The flag is bit 0, so the masked value is already 0 or 1.
    return guild ? guild->flags & GUILD_FLAG_ALLIANCE : 0;
}
u32 GuildCliHasServerFlagA(u32 guildId) {
    const Guild *guild = GuildGet(guildId);
    return guild && (guild->flags & GUILD_FLAG_SERVER_A) ? 1 : 0;
}
u32 GuildCliGetMarkedGuildId() {
    return Ctx()->markedGuildId;
}
u32 GuildCliGetHallMapId() {
    GuildCliContext *ctx = Ctx();
    // Without an own guild there is no hall, whatever map id was left behind. With one, status 39
    // still gives MISSIONS and 40 gives the stored map.
    if (!ctx->myGuildId) return MISSIONS;
    const Guild *guild = GuildGet(0);
    return guild && guild->status >= GUILD_STATUS_HALL ? ctx->hallMapId : MISSIONS;
}
u32 GuildCliGetTransferValue() {
    return Ctx()->transferValue;
}
u32 GuildCliIsInfoReceived() {
    return Ctx()->guildInfoReceived;
}

// Gives the guild's id, not a map: the own guild if its status allows a hall, else 0.
u32 GuildCliGetHall() {
    GuildCliContext *ctx = Ctx();
    const Guild *guild = ctx->myGuildId ? GuildGet(0) : nullptr;
    return guild && guild->status >= GUILD_STATUS_HALL ? ctx->myGuildId : 0;
}
u32 GuildCliIsHallFlagged(u32 guildId) {
    return GuildCliHasServerFlagA(guildId);
}

// Drops id and rank only. The GUID, message of the day and hall map stay, but the hall queries
// test the id and report none.
void GuildCliClearOwnGuild() {
    GuildCliContext *ctx = Ctx();
    ctx->myGuildId = 0;
    ctx->myRank = 0;
}

void GuildCliResetGuildTable() {
    GuildCliContext *ctx = Ctx();
    ctx->myGuildId = 0;
    ctx->myRank = 0;
    // The entries survive with their GUIDs and get ids again as guilds are stored anew, unlike in
    // GuildCliReset, which discards the alliance.
    AllianceForgetGuildIds(ctx);
    EmptyTable(ctx);
}

// The widest reset: name, own guild, transfer value, alliance, history, roster, invites and
// records all go. The final broadcast follows the emptying, so handlers that query then find
// nothing left over.
void GuildCliReset() {
    GuildCliContext *ctx = Ctx();
    ctx->myName[0] = 0;
    ctx->guildInfoReceived = 0;
    ClearOwnGuild(ctx, true);
    AllianceClear(ctx, true);
    HistoryClear(ctx);
    RosterFree(ctx); // the pending member update too
    InviteDropAll(ctx);
    EmptyTable(ctx);
    FrameBroadcastMessage(UI_MSG_GUILD_DATA_CHANGED, nullptr, nullptr);
}
