// Inside the guild client: the context record of slot 15 that the guild table, the roster, the invitations,
// the history, the alliance, the territory list and the guild channel's handlers share.
#pragma once

#include "base/core/seam.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/pool.h"
#include "game/mission/cli/mscliapi.h"
#include "game/world/guild/gucliapi.h"

#include <cstddef>

namespace GuildClient {

struct Guild {
    u8 guildGuid[16];
    THashLink link;
    u32 guildId;
    u32 standing;
    u32 status;
    wchar name[GUILD_NAME_CHARS];
    u32 statistic1;
    u32 faction;
    u32 factionPoints;
    u32 statistic3;
    wchar tag[GUILD_TAG_CHARS];
    u32 flags;
    u32 tabard[GUILD_TABARD_WORDS];
    u32 territory;
};

struct MemberNode {
    GuildMember member;
    THashLink link; // in membersByName
};

// Update flags of the pending member update.
constexpr u32 MEMBER_UPDATE_NAME2 = 0x1, MEMBER_UPDATE_NOTE = 0x2, MEMBER_UPDATE_VALUES = 0x4,
              MEMBER_UPDATE_RANK = 0x8;
struct MemberUpdate {
    u32 updateFlags;
    wchar name2[GUILD_MEMBER_NAME_CHARS];
    wchar note[GUILD_NOTE_CHARS];
    u32 memberValue1;
    u32 rank;
    u32 memberValue3;
};

struct Roster {
    TArray<MemberNode *> rosterSlots{64}; // slot 0 reserved, always null
    u32 memberCount = 0;
    u32 rankCounts[GUILD_RANKS] = {};
    TArray<u32> freeSlots{64};
    THashDeclare<MemberNode, HashKeyNone, offsetof(MemberNode, link)> membersByName;
};

struct Invites {
    TArray<GuildInvite *> inviteSlots{64}; // slot 0 reserved
    u32 inviteCounts[GUILD_INVITE_KINDS] = {};
    TArray<u32> freeInviteSlots{64};
};

struct AllianceNode {
    GuildAllianceEntry entry;
    THashLink link; // in allianceByGuid
};
struct Alliance {
    AllianceNode *ownEntry = nullptr;
    TArray<AllianceNode *> allianceEntries{8}; // the leading guild (rank 3) first
    THashDeclare<AllianceNode, HashKeyNone, offsetof(AllianceNode, link)> allianceByGuid;
};

struct Territories {
    TArray<GuildTerritory> territoryEntries{2};
    u32 sideCounts[2] = {};
    u32 territoryValue = 0;
    u32 territoryComplete = 1;
    u32 territoryValue2 = 0;
};

struct GuildCliContext {
    Alliance alliance;
    wchar myName[MISSION_CHAR_NAME_CHARS];
    u32 guildInfoReceived;
    u32 myGuildId;
    u8 myGuildGuid[16];
    u32 hallMapId;
    wchar motd[GUILD_MOTD_CHARS];
    wchar motdAuthor[MISSION_CHAR_NAME_CHARS];
    u32 myRank;
    u32 transferValue;
    Territories territories;
    TArray<GuildEvent *> guildHistory{64};
    u32 markedGuildId;
    CPool pool;
    TArray<Guild *> guilds{64};
    THashDeclare<Guild, HashKeyNone, offsetof(Guild, link)> guildsByGuid;
    Invites invites;
    Roster roster;
    MemberUpdate *memberUpdate;
};

GuildCliContext *Ctx();
u32 GuidHash(const u8 guid[16]);
// The record of a guild id (0 = the own guild), null when the slot is empty or past the end.
Guild *GuildGet(u32 guildId);
Guild *GuildFindByGuid(const u8 guid[16]);

// The roster, invitations, history and message of the day (guroster.cpp).
void RosterAddMember(const GuildMember &fields);
void RosterRemoveMember(const wchar *name);
MemberUpdate *RosterPendingUpdate();
void RosterApplyUpdate(const wchar *name);
void RosterClear(GuildCliContext *ctx);
void RosterFree(GuildCliContext *ctx);
void InviteAdd(const GuildInvite &fields);
void InviteRemove(const u8 guid[16], u32 kind);
void InviteRemoveKind(u32 kind, bool announce);
void InviteDropAll(GuildCliContext *ctx);
void HistoryAdd(u32 value, const wchar *text);
void HistoryClear(GuildCliContext *ctx);
void MotdSet(const wchar *text, const wchar *author);

// The alliance and the territory list (gualliance.cpp).
void AllianceAdd(u32 guildId, const u8 guid[16], u32 rank, u32 value);
void AllianceRemove(const u8 guid[16]);
void AllianceSetOwn(u32 guildId);
void AllianceGuildStored(const Guild *guild);
void AllianceForgetGuildIds(GuildCliContext *ctx);
void AllianceClear(GuildCliContext *ctx, bool announce);
void TerritoryAdd(const GuildTerritory &entry);
void TerritoryClose(u32 value2, u32 value);
void TerritoryFree(GuildCliContext *ctx);

// Leaving the guild (message 280) and its loss (304).
void GuildLeft(bool gone);

} // namespace GuildClient

// The game connection, direct by default; tests record through it.
struct GuildCliGcProcs {
    void (*send)(u32 bytes, const void *record);
};
extern TSeam<GuildCliGcProcs> g_guildCliGcSeam;

// The guild channel's receive handlers (guclimsg.cpp); GuildCliRegister calls it.
void GuildCliRegisterHandlers();
