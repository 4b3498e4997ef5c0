// The guild channel: the server's messages into the guild client's records, and the guild panel's requests
// with the client's own rank and invitation checks. A message that names a guild, member or pending update
// the client does not have is out of order on the server's side: it is logged and ignored, as are ranks,
// invitation kinds and territory sides beyond the client's counters.
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "game/gamemsg.h"
#include "game/mission/msrecord.h"
#include "game/net/cli/gcapi.h"
#include "game/world/guild/gucliint.h"
#include "net/msg/msgconn.h"
#include "net/msg/msggamerecv.h"

#include <algorithm>
#include <cstring>

using namespace GuildClient;

namespace {

// The default target of the send seam. With no game connection the record is dropped without a
// word to the caller, and no answer to its request id is made up here.
void GameSend(u32 bytes, const void *record) {
    if (MsgConn *conn = GcGetGameConnection()) MsgConnSend(conn, bytes, record);
}

// The record is usually a temporary that dies at the end of the caller's statement, so whatever
// stands behind the seam has to send or copy the bytes before it returns.
void Send(const MsRecordWriter &record) {
    g_guildCliGcSeam.Get()->send(record.Size(), record.Data());
}

// The message lives on this stack frame, so a listener may read it during the broadcast but must
// not keep its address.
void Broadcast(u32 msgId, u32 value) {
    UiMsgValue msg = {value};
    FrameBroadcastMessage(msgId, &msg, nullptr);
}

void Broadcast2(u32 msgId, u32 value, u32 value2) {
    UiMsgGuildValues msg = {value, value2};
    FrameBroadcastMessage(msgId, &msg, nullptr);
}

// The guild a message names by id (0 names none), logged when it is missing.
Guild *NamedGuild(u32 msgId, u32 guildId) {
    // GuildGet takes id 0 as the own guild, so 0 is filtered out first. Without that, a message
    // with id 0 would overwrite the own guild's record.
    Guild *guild = guildId ? GuildGet(guildId) : nullptr;
    if (!guild) LogPrintfA(2, "Guild message %u: no guild %u", msgId, guildId);
    return guild;
}

bool IsOwn(u32 guildId) {
    // A player without a guild has myGuildId 0, and the first test keeps an id of 0 from matching
    // that.
    return guildId && guildId == Ctx()->myGuildId;
}

// Ranks 0 to 5 pass. The roster keeps one counter per rank in an array of GUILD_RANKS, so a rank
// of 6 must not get further than this.
bool RankInRange(u32 msgId, u32 rank) {
    if (rank < GUILD_RANKS) return true;
    LogPrintfA(2, "Guild message %u: rank %u out of range", msgId, rank);
    return false;
}

// Takes seven words from the record's read position, so the call has to stand exactly where the
// tabard lies among the fields.
void ReadTabard(MsRecord &r, u32 tabard[GUILD_TABARD_WORDS]) {
    for (u32 i = 0; i < GUILD_TABARD_WORDS; ++i) tabard[i] = r.U32();
}

// ---- alliance
// -----------------------------------------------------------------------------------------------

u32 OnAllianceAdd(const void *record, void *) {
    MsRecord r(record);
    u32 guildId = r.U32();
    const u8 *guid = r.Bytes(16);
    // Each read moves the record's position and C++ leaves the order of argument evaluation open.
    // The rank is therefore read in its own statement, and only the last field is read inside the
    // call. The other handlers that read within a call do the same.
    u32 rank = r.U32();
    AllianceAdd(guildId, guid, rank, r.U32());
    return 1;
}

u32 OnAllianceRemove(const void *record, void *) {
    MsRecord r(record);
    AllianceRemove(r.Bytes(16));
    return 1;
}

// ---- the own guild
// -----------------------------------------------------------------------------------------------

u32 OnOwnGuild(const void *record, void *) {
    MsRecord r(record);
    u32 guildId = r.U32();
    const u8 *guid = r.Bytes(16);
    u32 rank = r.U32();
    // Both checks come before the first write, so a rejected message leaves the old guild, rank
    // and alliance as they were.
    if (!RankInRange(279, rank)) return 1;
    const Guild *guild = nullptr;
    // Id 0 is accepted and means the player has no guild. Any other id needs its record in the
    // table already, so message 287 or 288 for that guild has to come before this one.
    if (guildId && !(guild = NamedGuild(279, guildId))) return 1;
    GuildCliContext *ctx = Ctx();
    ctx->myGuildId = guildId;
    memcpy(ctx->myGuildGuid, guid, 16);
    ctx->myRank = rank;
    // The invitations of kind 2 go when the own guild is set, with the announce argument off.
    InviteRemoveKind(2, false);
    StrCopy(ctx->myName, MissionCliGetCharName(), MISSION_CHAR_NAME_CHARS);
    AllianceSetOwn(guildId);
    // Without a guild the message goes out zeroed. With one, name and tag point into the table's
    // record and only the tabard is copied, so a listener that wants to keep the texts must copy
    // them.
    UiMsgGuildChanged msg = {};
    if (guild) {
        msg.name = guild->name;
        msg.tag = guild->tag;
        memcpy(msg.tabard, guild->tabard, sizeof(msg.tabard));
    }
    FrameBroadcastMessage(UI_MSG_GUILD_CHANGED, &msg, nullptr);
    return 1;
}

u32 OnGuildLeft(const void *, void *) {
    GuildLeft(false);
    return 1;
}

u32 OnGuildGone(const void *, void *) {
    GuildLeft(true);
    return 1;
}

u32 OnInfoReceived(const void *, void *) {
    // Set before the broadcast, so that a listener asking GuildCliIsInfoReceived from its handler
    // gets the new state. The rank and hall handlers keep the same order.
    Ctx()->guildInfoReceived = 1;
    FrameBroadcastMessage(UI_MSG_GUILD_CONTEXT_NOTICE, nullptr, nullptr);
    return 1;
}

u32 OnMyRank(const void *record, void *) {
    u32 rank = MsRecord(record).U32();
    if (!RankInRange(284, rank)) return 1;
    Ctx()->myRank = rank;
    Broadcast(UI_MSG_GUILD_MY_RANK_CHANGED, rank);
    return 1;
}

u32 OnHall(const void *record, void *) {
    u32 mapId = MsRecord(record).U32();
    Ctx()->hallMapId = mapId;
    Broadcast(UI_MSG_GUILD_HALL_CHANGED, mapId);
    return 1;
}

u32 OnTransferValue(const void *record, void *) {
    u32 value = MsRecord(record).U32();
    GuildCliContext *ctx = Ctx();
    // Zero resets the value; anything else can only raise it. The sequence 5, 3, 0, 3 leaves 5, 5,
    // 0, 3.
    ctx->transferValue = value ? std::max(ctx->transferValue, value) : 0;
    return 1;
}

// Passes on the server's answer: the caller's request id, then the result code. The client's own
// refusals use the same UI message, so a listener handles both alike.
u32 OnTransactionDone(const void *record, void *) {
    MsRecord r(record);
    u32 requestId = r.U32();
    Broadcast2(UI_MSG_GUILD_TRANSACTION_DONE, requestId, r.U32());
    return 1;
}

// Only a notice: the message's content is not read and the tabards in the guild table stay as they
// are.
u32 OnTabardChanged(const void *, void *) {
    FrameBroadcastMessage(UI_MSG_GUILD_TABARD_CHANGED, nullptr, nullptr);
    return 1;
}

// ---- guild records
// -----------------------------------------------------------------------------------------------

u32 OnGuildRecord(const void *record, void *) {
    MsRecord r(record);
    // Serves both record messages. The full form has one extra word between status and tabard and
    // three more before the server flags. Reading them for a short record would shift every field
    // after them.
    const bool full = r.Id() == 288;
    u32 guildId = r.U32();
    GuildCliRecord g = {};
    memcpy(g.guid, r.Bytes(16), 16);
    g.name = r.Str(GUILD_NAME_CHARS);
    g.tag = r.Str(GUILD_TAG_CHARS);
    g.status = r.U32();
    // A short record has no territory, so it gets the none value, and its standing and statistics
    // stay zero. The full flag goes along to GuildCliStoreGuild so that it can tell these fillers
    // from values the server sent.
    g.territory = full ? r.U32() : GUILD_TERRITORY_NONE;
    ReadTabard(r, g.tabard);
    g.faction = r.U32();
    g.factionPoints = r.U32();
    if (full) {
        g.statistic3 = r.U32();
        g.statistic1 = r.U32();
        g.standing = r.U32();
    }
    g.serverFlags = r.U32();
    // An id the table does not take is not announced, so listeners only hear of guilds that were
    // stored.
    if (!GuildCliStoreGuild(guildId, g, full)) return 1;
    Broadcast(full ? UI_MSG_GUILD_RECORD_STORED : UI_MSG_GUILD_RECORD_SHORT_STORED, guildId);
    return 1;
}

// Messages 285, 292, 303: a value of a guild, announced for the own guild.
u32 OnGuildValue(const void *record, void *) {
    MsRecord r(record);
    // Declarators are evaluated from left to right, so two reads in one declaration keep the
    // record's order, which two reads in one argument list would not.
    u32 guildId = r.U32(), value = r.U32();
    Guild *guild = NamedGuild(r.Id(), guildId);
    if (!guild) return 1;
    u32 msgId;
    switch (r.Id()) {
    case 285:
        guild->statistic3 = value;
        msgId = UI_MSG_GUILD_STATISTIC3_CHANGED;
        break;
    case 292:
        guild->standing = value;
        msgId = UI_MSG_GUILD_STANDING_CHANGED;
        break;
    // Only messages 285, 292 and 303 are routed here, so the default case is 303. A further
    // message routed to this handler needs its own case, or it would overwrite statistic1.
    default:
        guild->statistic1 = value;
        msgId = UI_MSG_GUILD_STATISTIC1_CHANGED;
        break;
    }
    // The UI message carries no guild id, so it can only speak for the own guild. Changes to other
    // guilds are stored silently.
    if (IsOwn(guildId)) Broadcast(msgId, value);
    return 1;
}

u32 OnFaction(const void *record, void *) {
    MsRecord r(record);
    u32 guildId = r.U32(), faction = r.U32(), points = r.U32();
    Guild *guild = NamedGuild(289, guildId);
    if (!guild) return 1;
    guild->faction = faction;
    guild->factionPoints = points;
    if (IsOwn(guildId)) Broadcast2(UI_MSG_GUILD_FACTION_CHANGED, faction, points);
    return 1;
}

u32 OnStatus(const void *record, void *) {
    MsRecord r(record);
    u32 guildId = r.U32(), status = r.U32();
    Guild *guild = NamedGuild(293, guildId);
    if (!guild) return 1;
    guild->status = status;
    // Unlike the other values, a status is announced for any known guild, which is why the guild
    // id goes with it.
    Broadcast2(UI_MSG_GUILD_STATUS_CHANGED, guildId, status);
    return 1;
}

// ---- territories
// -----------------------------------------------------------------------------------------------

u32 OnTerritory(const void *record, void *) {
    MsRecord r(record);
    GuildTerritory t = {};
    t.locationKey = r.U32();
    t.holderValue = r.U32();
    t.side = r.U32();
    t.holderValue2 = r.U32();
    StrCopy(t.holderName, r.Str(GUILD_NAME_CHARS), GUILD_NAME_CHARS);
    StrCopy(t.holderTag, r.Str(GUILD_TAG_CHARS), GUILD_INVITE_TAG_CHARS);
    ReadTabard(r, t.holderTabard);
    // The side picks one of the two side counters of the territory list, so only 0 and 1 may reach
    // TerritoryAdd.
    if (t.side > 1) {
        LogPrintfA(2, "Guild message 281: side %u out of range", t.side);
        return 1;
    }
    TerritoryAdd(t);
    return 1;
}

u32 OnTerritoryClose(const void *record, void *) {
    MsRecord r(record);
    // The first word of the record is value2 and the second is value, the order in which
    // TerritoryClose takes them.
    u32 value2 = r.U32();
    TerritoryClose(value2, r.U32());
    return 1;
}

// ---- history, invitations, roster, message of the day
// -----------------------------------------------------------------------------------------------

u32 OnHistory(const void *record, void *) {
    MsRecord r(record);
    u32 value = r.U32();
    HistoryAdd(value, r.Str(GUILD_EVENT_TEXT_CHARS));
    return 1;
}

u32 OnInviteAdd(const void *record, void *) {
    MsRecord r(record);
    // The message carries neither slot nor receivedTime, so both are still zero when the
    // invitation is handed to InviteAdd.
    GuildInvite invite = {};
    memcpy(invite.guildGuid, r.Bytes(16), 16);
    StrCopy(invite.guildName, r.Str(GUILD_NAME_CHARS), GUILD_NAME_CHARS);
    // The record's tag field is six characters wide and the invitation's five. The copy is bounded
    // by the smaller one, or it could run on into inviterName.
    StrCopy(invite.guildTag, r.Str(GUILD_TAG_CHARS), GUILD_INVITE_TAG_CHARS);
    StrCopy(invite.inviterName, r.Str(GUILD_MEMBER_NAME_CHARS), GUILD_MEMBER_NAME_CHARS);
    invite.inviteValue1 = r.U32();
    invite.inviteValue2 = r.U32();
    invite.kind = r.U32();
    // The kind picks a counter in inviteCounts, so 0 to 2 are the only values let through.
    if (invite.kind >= GUILD_INVITE_KINDS) {
        LogPrintfA(2, "Guild message 290: invitation kind %u out of range", invite.kind);
        return 1;
    }
    InviteAdd(invite);
    return 1;
}

u32 OnInviteRemove(const void *record, void *) {
    MsRecord r(record);
    const u8 *guid = r.Bytes(16);
    // An invitation is identified by guild GUID and kind together, not by its slot, which is known
    // only to the client.
    u32 kind = r.U32();
    if (kind < GUILD_INVITE_KINDS) InviteRemove(guid, kind);
    return 1;
}

u32 OnMemberAdd(const void *record, void *) {
    MsRecord r(record);
    GuildMember m = {};
    StrCopy(m.name, r.Str(GUILD_MEMBER_NAME_CHARS), GUILD_MEMBER_NAME_CHARS);
    StrCopy(m.name2, r.Str(GUILD_MEMBER_NAME_CHARS), GUILD_MEMBER_NAME_CHARS);
    StrCopy(m.name3, r.Str(GUILD_MEMBER_NAME_CHARS), GUILD_MEMBER_NAME_CHARS);
    StrCopy(m.note, r.Str(GUILD_NOTE_CHARS), GUILD_NOTE_CHARS);
    // The word must be read even though nothing uses it. Otherwise memberValue1 would take it and
    // each later field, the rank included, would be one word off.
    r.U32(); // not used
    m.memberValue1 = r.U32();
    m.memberValue2 = r.U32();
    m.memberValue3 = r.U32();
    m.rank = r.U32();
    if (RankInRange(294, m.rank)) RosterAddMember(m);
    return 1;
}

u32 OnMemberRemove(const void *record, void *) {
    // The server names a member by the name alone; the slot is the client's own numbering.
    RosterRemoveMember(MsRecord(record).Str(GUILD_MEMBER_NAME_CHARS));
    return 1;
}

u32 OnMemberUpdate(const void *record, void *) {
    MsRecord r(record);
    // A member changes in steps. Messages 296, 298, 299 and 300 each put a field group into the
    // one pending update and set its flag, without saying whose it is; 297 then names the member
    // and applies it. For example 299, 300, 297 applies an update with flags 0x4 | 0x8 = 0xC,
    // which marks the values and the rank but neither name2 nor the note. A new field needs its
    // own flag as well.
    switch (r.Id()) {
    case 296: {
        MemberUpdate *update = RosterPendingUpdate();
        StrCopy(update->name2, r.Str(GUILD_MEMBER_NAME_CHARS), GUILD_MEMBER_NAME_CHARS);
        update->updateFlags |= MEMBER_UPDATE_NAME2;
        break;
    }
    case 297: RosterApplyUpdate(r.Str(GUILD_MEMBER_NAME_CHARS)); break;
    case 298: {
        // Skips the word in front of the note, so that the text is read from its proper place.
        r.U32(); // not used
        MemberUpdate *update = RosterPendingUpdate();
        StrCopy(update->note, r.Str(GUILD_NOTE_CHARS), GUILD_NOTE_CHARS);
        update->updateFlags |= MEMBER_UPDATE_NOTE;
        break;
    }
    case 299: {
        MemberUpdate *update = RosterPendingUpdate();
        // The record holds memberValue1 and memberValue3 only. The pending update has no place for
        // memberValue2, which stays as it was set with the member.
        update->memberValue1 = r.U32();
        update->memberValue3 = r.U32();
        update->updateFlags |= MEMBER_UPDATE_VALUES;
        break;
    }
    default: {
        u32 rank = r.U32();
        // Checked before the pending update is fetched, so a bad rank leaves the update and its
        // flags untouched.
        if (!RankInRange(300, rank)) break;
        MemberUpdate *update = RosterPendingUpdate();
        update->rank = rank;
        update->updateFlags |= MEMBER_UPDATE_RANK;
        break;
    }
    }
    return 1;
}

u32 OnMotd(const void *record, void *) {
    MsRecord r(record);
    // The text comes before the author in the record, so it is read first, in its own statement.
    const wchar *text = r.Str(GUILD_MOTD_CHARS);
    MotdSet(text, r.Str(MISSION_CHAR_NAME_CHARS));
    return 1;
}

GuildCliRecvProcs MakeGuildRecv() {
    // Starts from the seam's defaults, so a message not listed below keeps its default handler.
    // The member names hold the message number in hexadecimal, while handlers and log lines use
    // decimal: 0x119 is 281.
    GuildCliRecvProcs procs = g_guildCliRecvSeam.Defaults();
    procs.msg0x119 = OnTerritory;
    procs.msg0x11a = OnTerritoryClose;
    procs.msg0x11b = OnInfoReceived;
    procs.msg0x11c = OnMyRank;
    procs.msg0x12e = OnMotd;
    procs.msg0x131 = OnTransactionDone;
    procs.msg0x132 = OnTransferValue;
    return procs;
}

GuCliAllianceRecvProcs MakeAllianceRecv() {
    GuCliAllianceRecvProcs procs = g_guCliAllianceRecvSeam.Defaults();
    procs.msg0x115 = OnAllianceAdd;
    procs.msg0x116 = OnAllianceRemove;
    return procs;
}

GuCliApiRecvProcs MakeApiRecv() {
    // One handler may stand under several numbers, as OnGuildRecord, OnGuildValue and
    // OnMemberUpdate do. Those tell their messages apart by the record's id, so moving an entry
    // here may also call for a change in the handler.
    GuCliApiRecvProcs procs = g_guCliApiRecvSeam.Defaults();
    procs.msg0x117 = OnOwnGuild;
    procs.msg0x118 = OnGuildLeft;
    procs.msg0x11d = OnGuildValue;
    procs.msg0x11e = OnHistory;
    procs.msg0x11f = OnGuildRecord;
    procs.msg0x120 = OnGuildRecord;
    procs.msg0x121 = OnFaction;
    procs.msg0x122 = OnInviteAdd;
    procs.msg0x123 = OnInviteRemove;
    procs.msg0x124 = OnGuildValue;
    procs.msg0x125 = OnStatus;
    procs.msg0x126 = OnMemberAdd;
    procs.msg0x127 = OnMemberRemove;
    procs.msg0x128 = OnMemberUpdate;
    procs.msg0x129 = OnMemberUpdate;
    procs.msg0x12a = OnMemberUpdate;
    procs.msg0x12b = OnMemberUpdate;
    procs.msg0x12c = OnMemberUpdate;
    procs.msg0x12d = OnHall;
    procs.msg0x12f = OnGuildValue;
    procs.msg0x130 = OnGuildGone;
    procs.msg0x133 = OnTabardChanged;
    return procs;
}

// The seams are given the addresses of these tables, so they need static storage and must not
// become locals of the registering function.
const GuildCliRecvProcs s_guildRecv = MakeGuildRecv();
const GuCliAllianceRecvProcs s_allianceRecv = MakeAllianceRecv();
const GuCliApiRecvProcs s_apiRecv = MakeApiRecv();

// ---- requests
// -----------------------------------------------------------------------------------------------

// Whether the player's rank allows a request; a refusal answers the request at once.
bool RankAllows(u32 requestId, bool allowed) {
    if (!allowed) Broadcast2(UI_MSG_GUILD_TRANSACTION_DONE, requestId, GUILD_RESULT_RANK_TOO_LOW);
    return allowed;
}

bool IsLeader() {
    return Ctx()->myRank >= GUILD_RANK_LEADER;
}

bool IsOfficer() {
    return Ctx()->myRank >= GUILD_RANK_OFFICER;
}

void SendName(u32 msgId, const wchar *name, u32 requestId) {
    Send(MsRecordWriter(msgId).U32(requestId).Str(GUILD_MEMBER_NAME_CHARS, name));
}

void SendGuild179(const wchar *guildName, u32 requestId, u32 kind) {
    // Kind 0 is for the leader, the other kinds for officers too. At rank 4, kind 0 is refused
    // with result 25 while kinds 1 and 2 are sent.
    if (RankAllows(requestId, kind == 0 ? IsLeader() : IsOfficer()))
        Send(MsRecordWriter(179).U32(requestId).Str(GUILD_NAME_CHARS, guildName).U32(kind));
}

void SendGuild189(const wchar *guildName, u32 requestId, u32 kind) {
    if (RankAllows(requestId, IsOfficer()))
        Send(MsRecordWriter(189).U32(requestId).U32(kind).Str(GUILD_NAME_CHARS, guildName));
}

void SendInvite(u32 msgId, u32 inviteSlot, u32 requestId) {
    // The slot means nothing to the server, so it is turned into the GUID and kind that identify
    // the invitation. The invitation is not removed here. No rank is checked, as the answer does
    // not depend on one.
    const GuildInvite *invite = GuildCliInviteGet(inviteSlot);
    if (!invite) {
        Broadcast2(UI_MSG_GUILD_TRANSACTION_DONE, requestId, GUILD_RESULT_NO_INVITATION);
        return;
    }
    Send(MsRecordWriter(msgId).U32(requestId).Bytes(invite->guildGuid, 16).U32(invite->kind));
}

} // namespace

// Constant initialisation puts the default sender in place before any constructor or initialiser
// that runs at start-up.
constinit TSeam<GuildCliGcProcs> g_guildCliGcSeam(GuildCliGcProcs{GameSend});

void GuildCliRegisterHandlers() {
    g_guildCliRecvSeam.Register(&s_guildRecv);
    g_guCliAllianceRecvSeam.Register(&s_allianceRecv);
    g_guCliApiRecvSeam.Register(&s_apiRecv);
}

void GuildCliRequestPlayer177(const wchar *name, u32 requestId) {
    if (RankAllows(requestId, IsLeader())) SendName(177, name, requestId);
}
void GuildCliRequestPlayer178(const wchar *name, u32 requestId) {
    // For ranks that passed RankInRange this is the same test as IsLeader, since 5 is the highest
    // of them.
    if (RankAllows(requestId, Ctx()->myRank == GUILD_RANK_LEADER)) SendName(178, name, requestId);
}
void GuildCliRequestGuild179Kind0(const wchar *guildName, u32 requestId) {
    SendGuild179(guildName, requestId, 0);
}
void GuildCliRequestGuild179Kind1(const wchar *guildName, u32 requestId) {
    SendGuild179(guildName, requestId, 1);
}
void GuildCliRequestGuild179Kind2(const wchar *guildName, u32 requestId) {
    SendGuild179(guildName, requestId, 2);
}
void GuildCliAcceptInvite(u32 inviteSlot, u32 requestId) {
    SendInvite(180, inviteSlot, requestId);
}
void GuildCliDeclineInvite(u32 inviteSlot, u32 requestId) {
    SendInvite(181, inviteSlot, requestId);
}
void GuildCliRequestPlayer182(const wchar *name, u32 requestId) {
    if (RankAllows(requestId, IsOfficer())) SendName(182, name, requestId);
}
void GuildCliRequestValue183(u32 value, u32 requestId) {
    // Only the low 16 bits are sent: 0x12345 goes out as 0x2345.
    if (RankAllows(requestId, IsLeader())) Send(MsRecordWriter(183).U32(requestId).U32(value & 0xFFFF));
}
void GuildCliRequestPlayer184(const wchar *name, u32 requestId) {
    if (RankAllows(requestId, IsOfficer())) SendName(184, name, requestId);
}
void GuildCliRequestPlain185(u32 requestId) {
    // Sent at any rank, with no check on the client's side.
    Send(MsRecordWriter(185).U32(requestId));
}
void GuildCliLeaveAlliance(u32 requestId) {
    // The leader id equals the own guild's when that guild leads the alliance or has none, and
    // both are 0 without a guild; nothing is sent in those cases. With own guild 12 and leader 30
    // the request goes out.
    if (GuildCliGetAllianceLeaderId() != Ctx()->myGuildId) Send(MsRecordWriter(186).U32(requestId));
}
void GuildCliRequestPlayer187(const wchar *name, u32 requestId) {
    if (RankAllows(requestId, IsOfficer())) SendName(187, name, requestId);
}
void GuildCliSetMotd(const wchar *text, u32 requestId) {
    if (RankAllows(requestId, IsOfficer()))
        Send(MsRecordWriter(188).U32(requestId).Str(GUILD_MOTD_CHARS, text));
}
void GuildCliRequestGuild189Kind0(const wchar *guildName, u32 requestId) {
    SendGuild189(guildName, requestId, 0);
}
void GuildCliRequestGuild189Kind2(const wchar *guildName, u32 requestId) {
    SendGuild189(guildName, requestId, 2);
}
