// The guild client's records: the own guild (id, identity, the player's rank, hall, message of the day) and
// a table of every guild the client has heard of on the current game server (name, tag, status, faction,
// cape), filed by id and by identity. One context per thread (property-context slot 15). The roster,
// invitations, history, alliance, territories and the guild messages join it later.
#pragma once

#include "base/core/types.h"

constexpr u32 GUILD_RANKS = 6;
constexpr u32 GUILD_NAME_CHARS = 32;
constexpr u32 GUILD_TAG_CHARS = 6;
constexpr u32 GUILD_MOTD_CHARS = 256;
constexpr u32 GUILD_TABARD_WORDS = 7;
constexpr u32 GUILD_FACTION_NONE = 4;
constexpr u32 GUILD_TERRITORY_NONE = 7;
// Guild ids name slots of the table; the server's ids stay below this.
constexpr u32 GUILD_ID_LIMIT = 65536;

// A guild record as messages 287 (short) and 288 (full) give it.
struct GuildCliRecord {
    u8 guid[16];
    const wchar *name;
    const wchar *tag;
    u32 status;
    u32 tabard[GUILD_TABARD_WORDS];
    u32 faction;
    u32 factionPoints;
    u32 serverFlags;
    // The full form only.
    u32 standing;
    u32 statistic1;
    u32 statistic3;
    u32 territory;
};

// The mission client's calls into the guild client (g_missionGuildCliSeam); called once at start-up.
void GuildCliRegister();

// Stores a guild record under its id (short form: full false); false for an id the table does not take.
bool GuildCliStoreGuild(u32 guildId, const GuildCliRecord &record, bool full);
// The guild of a GUID on the current server, 0 when none.
u32 GuildCliFindByGuid(const u8 guid[16]);
// The own guild: id, GUID, rank, hall (the messages of the guild client set them).
void GuildCliSetOwnGuild(u32 guildId, const u8 guid[16], u32 rank, u32 hallMapId);
void GuildCliSetTransferValue(u32 value);
void GuildCliSetInfoReceived();

u32 GuildCliGetMyGuildId();
const u8 *GuildCliGetMyGuildKey();
u32 GuildCliGetMyRank();
const wchar *GuildCliGetMyName();
const wchar *GuildCliGetName(u32 guildId);
const wchar *GuildCliGetTag(u32 guildId);
u32 GuildCliGetStatus(u32 guildId);
const u32 *GuildCliGetTabard(u32 guildId);
void GuildCliGetFaction(u32 guildId, u32 *faction, u32 *points);
u32 GuildCliGetStanding(u32 guildId);
u32 GuildCliGetStatistic1(u32 guildId);
u32 GuildCliGetStatistic3(u32 guildId);
u32 GuildCliGetTerritory(u32 guildId);
u32 GuildCliIsInAlliance(u32 guildId);
u32 GuildCliHasServerFlagA(u32 guildId);
u32 GuildCliGetMarkedGuildId();
u32 GuildCliGetHallMapId();
u32 GuildCliGetTransferValue();
u32 GuildCliIsInfoReceived();
// The own guild's hall as the Game frame asks for it: the own guild's id while its hall exists (status 40
// and up), else 0; and whether that guild carries the server's first flag.
u32 GuildCliGetHall();
u32 GuildCliIsHallFlagged(u32 guildId);
void GuildCliClearOwnGuild();
void GuildCliResetGuildTable();
void GuildCliReset();
