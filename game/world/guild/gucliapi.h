// The guild client's records: the own guild (id, identity, the player's rank, hall, message of the day) and
// a table of every guild the client has heard of on the current game server (name, tag, status, faction,
// cape), filed by id and by identity; the own guild's roster, the invitations received, the guild's history,
// the message of the day, the alliance and the territory list; the guild channel's messages that fill them
// and the requests of the guild panel. One context per thread (property-context slot 15).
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
constexpr u32 GUILD_MEMBER_NAME_CHARS = 20;
constexpr u32 GUILD_NOTE_CHARS = 64;
constexpr u32 GUILD_INVITE_TAG_CHARS = 5;
constexpr u32 GUILD_INVITE_KINDS = 3;
constexpr u32 GUILD_EVENT_TEXT_CHARS = 64;
// Ranks: 5 leads the guild, 4 and up are officers.
constexpr u32 GUILD_RANK_LEADER = 5;
constexpr u32 GUILD_RANK_OFFICER = 4;
// Alliance ranks: 3 leads the alliance; ranks above 1 count for its faction points.
constexpr u32 GUILD_ALLIANCE_RANK_LEADER = 3;
// Result codes the client gives a request it refuses itself.
constexpr u32 GUILD_RESULT_RANK_TOO_LOW = 25;
constexpr u32 GUILD_RESULT_NO_INVITATION = 17;
// The chat channel of the guild's notices, and the string of the message-of-the-day line (author, text).
constexpr u32 GUILD_CHAT_CHANNEL = 10;
constexpr u32 GUILD_MOTD_STRING = 532;

// A member of the own guild's roster, as the interface sees it.
struct GuildMember {
    wchar name[GUILD_MEMBER_NAME_CHARS];
    wchar name2[GUILD_MEMBER_NAME_CHARS]; // the character's name; the first name when none came
    wchar name3[GUILD_MEMBER_NAME_CHARS];
    wchar note[GUILD_NOTE_CHARS];
    u32 memberValue1;
    u32 changeTime; // ms, when added or its values last changed
    u32 memberValue2;
    u32 rank; // below GUILD_RANKS
    u32 memberValue3;
    u32 slot;
};
// An invitation the player received.
struct GuildInvite {
    wchar guildName[GUILD_NAME_CHARS];
    wchar guildTag[GUILD_INVITE_TAG_CHARS];
    wchar inviterName[GUILD_NAME_CHARS];
    u32 inviteValue2;
    u32 receivedTime; // ms
    u32 inviteValue1;
    u32 slot;
    u32 kind; // below GUILD_INVITE_KINDS
    u8 guildGuid[16];
};
// An event of the guild's history.
struct GuildEvent {
    u32 eventValue;
    wchar eventText[GUILD_EVENT_TEXT_CHARS];
    u32 index; // its place in the history
};
// A guild of the own guild's alliance (guild id 0 while the current server has not named it).
struct GuildAllianceEntry {
    u32 guildId;
    u32 allianceValue;
    u32 allianceRank;
    u8 guildGuid[16];
};
// A location of the territory list with the guild that holds it.
struct GuildTerritory {
    u32 holderValue;
    u32 side; // 0 or 1
    u32 holderValue2;
    wchar holderName[GUILD_NAME_CHARS];
    wchar holderTag[GUILD_TAG_CHARS];
    u32 holderTabard[GUILD_TABARD_WORDS];
    u32 locationKey;
};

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

// The mission client's calls into the guild client (g_missionGuildCliSeam) and the guild channel's
// receive handlers; called once at start-up.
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
// The known guilds in id order: the next guild id after *cursor (0 starts), which *cursor then holds; 0 at the
// end.
u32 GuildCliEnum(u32 *cursor);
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

// The roster: a member by slot (null for an empty slot or past the end), the next member at or after the
// cursor (the cursor ends one past it; null at the end), a member by name, the number of officers (ranks
// 3-5).
const GuildMember *GuildCliGetMember(u32 slot);
const GuildMember *GuildCliGetMemberNext(u32 *cursor);
const GuildMember *GuildCliFindMember(const wchar *name);
u32 GuildCliGetMemberCount();
u32 GuildCliGetOfficerCount();
// Invitations: by slot, its guild's GUID, the count of a kind, the next at or after the cursor.
const GuildInvite *GuildCliInviteGet(u32 slot);
const u8 *GuildCliInviteGetGuid(u32 slot);
u32 GuildCliInviteGetCount(u32 kind);
const GuildInvite *GuildCliInviteGetNext(u32 *cursor);
// The history by index (null past the end), the message of the day and its author (the empty text while there
// is no message).
const GuildEvent *GuildCliHistoryGet(u32 index);
u32 GuildCliHistoryGetCount();
const wchar *GuildCliGetMotd();
const wchar *GuildCliGetMotdAuthor();

// The alliance: the leading guild's id (the own guild's without an alliance; 0 without a guild), whether the
// player leads it, its faction and points, an entry's GUID and rank by guild id (0 = own), the entries in
// order (null starts; the own guild alone when the alliance is empty).
u32 GuildCliGetAllianceLeaderId();
bool GuildCliIsAllianceLeader();
void GuildCliGetAllianceFaction(u32 *faction, u32 *points);
const u8 *GuildCliAllianceGetGuid(u32 guildId);
u32 GuildCliAllianceGetRank(u32 guildId);
const GuildAllianceEntry *GuildCliAllianceGetNext(const GuildAllianceEntry *previous);
// The territory list: a location by key (found only once the list is closed and sorted, or by chance), the
// value of the closing message.
const GuildTerritory *GuildCliTerritoryFind(u32 locationKey);
u32 GuildCliTerritoryGetValue();

// The guild panel's requests. Each carries the caller's request id; the server answers with
// UI_MSG_GUILD_TRANSACTION_DONE, and so does the client when it refuses a request itself (rank too low: 25;
// no such invitation: 17).
void GuildCliRequestPlayer177(const wchar *name, u32 requestId);
void GuildCliRequestPlayer178(const wchar *name, u32 requestId);
void GuildCliRequestGuild179Kind0(const wchar *guildName, u32 requestId);
void GuildCliRequestGuild179Kind1(const wchar *guildName, u32 requestId);
void GuildCliRequestGuild179Kind2(const wchar *guildName, u32 requestId);
void GuildCliAcceptInvite(u32 inviteSlot, u32 requestId);
void GuildCliDeclineInvite(u32 inviteSlot, u32 requestId);
void GuildCliRequestPlayer182(const wchar *name, u32 requestId);
void GuildCliRequestValue183(u32 value, u32 requestId);
void GuildCliRequestPlayer184(const wchar *name, u32 requestId);
void GuildCliRequestPlain185(u32 requestId);
void GuildCliLeaveAlliance(u32 requestId);
void GuildCliRequestPlayer187(const wchar *name, u32 requestId);
void GuildCliSetMotd(const wchar *text, u32 requestId);
void GuildCliRequestGuild189Kind0(const wchar *guildName, u32 requestId);
void GuildCliRequestGuild189Kind2(const wchar *guildName, u32 requestId);
