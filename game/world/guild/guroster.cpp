// The own guild's roster with its pending member update, the invitations received, the guild's history and
// the message of the day.
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/comm/commcli.h"
#include "game/gamemsg.h"
#include "game/world/guild/gucliint.h"

#include <cstring>
#include <new>

using namespace GuildClient;

namespace {

// Different names can share a hash, so the string compare decides which node in the chain is
// meant. Gives null when the name is not in the roster.
MemberNode *FindNode(Roster &roster, const wchar *name) {
    u32 hash = StrHash(name);
    for (MemberNode *n = roster.membersByName.FindHash(hash); n;
         n = roster.membersByName.FindHashNext(n, hash))
        if (!StrCmp(n->member.name, name)) return n;
    return nullptr;
}

// The slot a new entry takes: the last released one, else the next at the end.
template <typename T> u32 TakeSlot(TArray<T *> &slots, TArray<u32> &freeSlots) {
    if (freeSlots.Count()) return freeSlots.Pop();
    return slots.Add(nullptr);
}

// The node was built by placement new in ALLOCZERO memory, so its destructor is called by hand
// before the memory goes back. The slot and the counts are left to the caller.
void FreeMember(MemberNode *node) {
    node->~MemberNode(); // unlinks it from the name table
    FREE(node);
}

// Empties the slot and puts it on the free list, so other invites keep their slot numbers. The
// message goes out last and carries only the slot, since the invite is already freed by then.
void RemoveInviteAt(Invites &invites, u32 slot, bool announce) {
    GuildInvite *invite = invites.inviteSlots[slot];
    invites.inviteSlots[slot] = nullptr;
    invites.freeInviteSlots.Add(slot);
    // The count is unsigned and must not wrap below 0.
    if (invites.inviteCounts[invite->kind]) --invites.inviteCounts[invite->kind];
    FREE(invite);
    if (announce) {
        UiMsgValue msg = {slot};
        FrameBroadcastMessage(UI_MSG_GUILD_INVITE_REMOVED, &msg, nullptr);
    }
}

} // namespace

namespace GuildClient {

void RosterAddMember(const GuildMember &fields) {
    Roster &roster = Ctx()->roster;
    // A member already listed under this name is removed first, so listeners get a removed message
    // and then an added one. The slot just released is the last on the free list and is taken
    // again: a member in slot 4 comes back in slot 4, unless a listener changes the roster in
    // between. The node is a new one, so older pointers to the member no longer hold.
    if (FindNode(roster, fields.name)) RosterRemoveMember(fields.name);
    auto *node = new (ALLOCZERO(sizeof(MemberNode))) MemberNode();
    node->member = fields;
    // Ends the name inside its array before it is copied, hashed and compared.
    node->member.name[GUILD_MEMBER_NAME_CHARS - 1] = 0;
    if (!fields.name2[0]) StrCopy(node->member.name2, node->member.name, GUILD_MEMBER_NAME_CHARS);
    node->member.changeTime = TimeGetMs();
    u32 slot = TakeSlot(roster.rosterSlots, roster.freeSlots);
    node->member.slot = slot;
    roster.rosterSlots[slot] = node;
    roster.membersByName.Add(node, StrHash(node->member.name));
    ++roster.memberCount;
    ++roster.rankCounts[node->member.rank];
    UiMsgGuildMember msg = {&node->member};
    FrameBroadcastMessage(UI_MSG_GUILD_ROSTER_MEMBER_ADDED, &msg, nullptr);
}

// An unknown name is ignored without a message. The slot number is read before the node is freed,
// because the message still needs it, and listeners run when the slot and counts are already up to
// date.
void RosterRemoveMember(const wchar *name) {
    Roster &roster = Ctx()->roster;
    MemberNode *node = FindNode(roster, name);
    if (!node) return;
    u32 slot = node->member.slot;
    roster.freeSlots.Add(slot);
    roster.rosterSlots[slot] = nullptr;
    --roster.memberCount;
    --roster.rankCounts[node->member.rank];
    FreeMember(node);
    UiMsgValue msg = {slot};
    FrameBroadcastMessage(UI_MSG_GUILD_ROSTER_MEMBER_REMOVED, &msg, nullptr);
}

// The record is created zeroed on first use and stays the same one until RosterApplyUpdate
// consumes it, so values and their flags can be gathered over several calls.
MemberUpdate *RosterPendingUpdate() {
    GuildCliContext *ctx = Ctx();
    if (!ctx->memberUpdate) ctx->memberUpdate = (MemberUpdate *)ALLOCZERO(sizeof(MemberUpdate));
    return ctx->memberUpdate;
}

// Copies only the groups flagged in the pending record and then drops the record. The name given
// here decides which member receives the values.
void RosterApplyUpdate(const wchar *name) {
    GuildCliContext *ctx = Ctx();
    MemberNode *node = FindNode(ctx->roster, name);
    if (!node) return; // the update waits for the next apply
    MemberUpdate *update = ctx->memberUpdate;
    if (!update) {
        LogPrintfA(2, "Guild: member update applied without pending values");
        return;
    }
    GuildMember &member = node->member;
    // Filled before anything changes, so it carries the old change time and third value while its
    // pointer leads to the updated member; a listener can compare the two.
    UiMsgGuildMemberUpdated msg = {&member, member.changeTime, member.memberValue3};
    if (update->updateFlags & MEMBER_UPDATE_NAME2)
        StrCopy(member.name2, update->name2, GUILD_MEMBER_NAME_CHARS);
    if (update->updateFlags & MEMBER_UPDATE_NOTE) StrCopy(member.note, update->note, GUILD_NOTE_CHARS);
    if (update->updateFlags & MEMBER_UPDATE_VALUES) {
        member.memberValue1 = update->memberValue1;
        member.changeTime = TimeGetMs();
        member.memberValue3 = update->memberValue3;
    }
    if (update->updateFlags & MEMBER_UPDATE_RANK) {
        // The member moves from one count to another and the total stays: from rank 2 to rank 3,
        // rankCounts[2] drops by one and rankCounts[3] grows by one. The old count must be lowered
        // before the rank is overwritten.
        --ctx->roster.rankCounts[member.rank];
        member.rank = update->rank;
        ++ctx->roster.rankCounts[member.rank];
    }
    FREE(update);
    // Cleared before the broadcast, so a listener that calls RosterPendingUpdate gets a new record
    // and not the freed one.
    ctx->memberUpdate = nullptr;
    FrameBroadcastMessage(UI_MSG_GUILD_ROSTER_MEMBER_UPDATED, &msg, nullptr);
}

// Sends no messages. The name table needs no clearing of its own, as the nodes unlink themselves
// when they are destroyed.
void RosterClear(GuildCliContext *ctx) {
    Roster &roster = ctx->roster;
    for (u32 i = 0; i < roster.rosterSlots.Count(); ++i)
        if (MemberNode *node = roster.rosterSlots[i]) FreeMember(node);
    roster.rosterSlots.Clear();
    // Slot 0 is kept as a null entry, so the first member added after this gets slot 1.
    roster.rosterSlots.Add(nullptr);
    // Old free slots would lie past the end of the shortened array: with one entry left, a
    // leftover 7 handed out by TakeSlot would index outside it.
    roster.freeSlots.Clear();
    roster.memberCount = 0;
    memset(roster.rankCounts, 0, sizeof(roster.rankCounts));
}

// RosterClear alone keeps the pending update; here it goes as well.
void RosterFree(GuildCliContext *ctx) {
    RosterClear(ctx);
    FREE(ctx->memberUpdate);
    ctx->memberUpdate = nullptr;
}

// Keeps its own copy with a new receive time and slot. A second invite from the same guild gets a
// slot of its own, and InviteRemove takes one match per call, the lowest slot first.
void InviteAdd(const GuildInvite &fields) {
    Invites &invites = Ctx()->invites;
    auto *invite = (GuildInvite *)ALLOC(sizeof(GuildInvite));
    *invite = fields;
    invite->receivedTime = TimeGetMs();
    invite->slot = TakeSlot(invites.inviteSlots, invites.freeInviteSlots);
    invites.inviteSlots[invite->slot] = invite;
    ++invites.inviteCounts[invite->kind];
    UiMsgGuildInvite msg = {invite};
    FrameBroadcastMessage(UI_MSG_GUILD_INVITE_ADDED, &msg, nullptr);
}

void InviteRemove(const u8 guid[16], u32 kind) {
    Invites &invites = Ctx()->invites;
    for (u32 slot = 1; slot < invites.inviteSlots.Count(); ++slot) {
        const GuildInvite *invite = invites.inviteSlots[slot];
        if (invite && invite->kind == kind && !memcmp(invite->guildGuid, guid, 16)) {
            RemoveInviteAt(invites, slot, true);
            return;
        }
    }
}

// Removal only nulls a slot and never shortens the array, so the loop can go on while it removes.
void InviteRemoveKind(u32 kind, bool announce) {
    Invites &invites = Ctx()->invites;
    for (u32 slot = 1; slot < invites.inviteSlots.Count(); ++slot) {
        const GuildInvite *invite = invites.inviteSlots[slot];
        if (invite && invite->kind == kind) RemoveInviteAt(invites, slot, announce);
    }
    if (!announce) invites.inviteCounts[kind] = 0;
}

// Sends no messages. Slot 0 is set up again as the null entry, which is why the searches above
// start at 1, and the free list goes together with the array it points into.
void InviteDropAll(GuildCliContext *ctx) {
    Invites &invites = ctx->invites;
    for (u32 slot = 0; slot < invites.inviteSlots.Count(); ++slot) FREE(invites.inviteSlots[slot]);
    invites.inviteSlots.Clear();
    invites.inviteSlots.Add(nullptr);
    invites.freeInviteSlots.Clear();
    memset(invites.inviteCounts, 0, sizeof(invites.inviteCounts));
}

// Events are only appended or cleared together, so the array position stored in the event stays
// right until HistoryClear.
void HistoryAdd(u32 value, const wchar *text) {
    TArray<GuildEvent *> &events = Ctx()->guildHistory;
    auto *event = (GuildEvent *)ALLOC(sizeof(GuildEvent));
    event->eventValue = value;
    StrCopy(event->eventText, text, GUILD_EVENT_TEXT_CHARS);
    event->index = events.Add(event);
    UiMsgGuildEvent msg = {event};
    FrameBroadcastMessage(UI_MSG_GUILD_HISTORY_CHANGED, &msg, nullptr);
}

void HistoryClear(GuildCliContext *ctx) {
    for (u32 i = 0; i < ctx->guildHistory.Count(); ++i) FREE(ctx->guildHistory[i]);
    ctx->guildHistory.Clear();
}

// The chat line and the message both read the context's copies, already cut to their limits. An
// empty text clears the message of the day: nothing is written to the guild chat, but listeners
// are still told, with an empty author.
void MotdSet(const wchar *text, const wchar *author) {
    GuildCliContext *ctx = Ctx();
    StrCopy(ctx->motd, text, GUILD_MOTD_CHARS);
    StrCopy(ctx->motdAuthor, author, MISSION_CHAR_NAME_CHARS);
    if (ctx->motd[0])
        CommCliWriteChannel(GUILD_CHAT_CHANNEL,
                            TextEncode(GUILD_MOTD_STRING, {TextParamText(TEXT_PARAM_STR1, ctx->motdAuthor),
                                                           TextParamText(TEXT_PARAM_STR1 + 1, ctx->motd)}));
    UiMsgGuildMotd msg = {ctx->motd, ctx->motd[0] ? ctx->motdAuthor : u""};
    FrameBroadcastMessage(UI_MSG_GUILD_MOTD_SET, &msg, nullptr);
}

} // namespace GuildClient

// ---- queries
// -----------------------------------------------------------------------------------------------

const GuildMember *GuildCliGetMember(u32 slot) {
    // Slot 0, a released slot and one past the end all give null.
    const Roster &roster = Ctx()->roster;
    const MemberNode *node = slot < roster.rosterSlots.Count() ? roster.rosterSlots[slot] : nullptr;
    return node ? &node->member : nullptr;
}

// Start with a cursor of 0 and pass it back unchanged. With slots {null, A, null, B} the calls
// give A (cursor 2), B (cursor 4) and then null, with the cursor left at 4.
const GuildMember *GuildCliGetMemberNext(u32 *cursor) {
    const Roster &roster = Ctx()->roster;
    for (u32 slot = *cursor; slot < roster.rosterSlots.Count(); ++slot) {
        if (const MemberNode *node = roster.rosterSlots[slot]) {
            *cursor = slot + 1;
            return &node->member;
        }
    }
    *cursor = roster.rosterSlots.Count();
    return nullptr;
}

const GuildMember *GuildCliFindMember(const wchar *name) {
    const MemberNode *node = name ? FindNode(Ctx()->roster, name) : nullptr;
    return node ? &node->member : nullptr;
}

u32 GuildCliGetMemberCount() {
    return Ctx()->roster.memberCount;
}

// Ranks 3, 4 and 5 count as officers: with 4, 2 and 1 members in them the result is 7.
u32 GuildCliGetOfficerCount() {
    const u32 *counts = Ctx()->roster.rankCounts;
    return counts[3] + counts[4] + counts[5];
}

const GuildInvite *GuildCliInviteGet(u32 slot) {
    const Invites &invites = Ctx()->invites;
    return slot < invites.inviteSlots.Count() ? invites.inviteSlots[slot] : nullptr;
}

const u8 *GuildCliInviteGetGuid(u32 slot) {
    const GuildInvite *invite = GuildCliInviteGet(slot);
    return invite ? invite->guildGuid : nullptr;
}

u32 GuildCliInviteGetCount(u32 kind) {
    return kind < GUILD_INVITE_KINDS ? Ctx()->invites.inviteCounts[kind] : 0;
}

const GuildInvite *GuildCliInviteGetNext(u32 *cursor) {
    const Invites &invites = Ctx()->invites;
    for (u32 slot = *cursor; slot < invites.inviteSlots.Count(); ++slot) {
        if (const GuildInvite *invite = invites.inviteSlots[slot]) {
            *cursor = slot + 1;
            return invite;
        }
    }
    *cursor = invites.inviteSlots.Count();
    return nullptr;
}

const GuildEvent *GuildCliHistoryGet(u32 index) {
    const TArray<GuildEvent *> &events = Ctx()->guildHistory;
    return index < events.Count() ? events[index] : nullptr;
}

u32 GuildCliHistoryGetCount() {
    return Ctx()->guildHistory.Count();
}

const wchar *GuildCliGetMotd() {
    return Ctx()->motd;
}

// MotdSet stores the author even for an empty text, so he is hidden here: the empty text itself is
// returned in his place.
const wchar *GuildCliGetMotdAuthor() {
    GuildCliContext *ctx = Ctx();
    return ctx->motd[0] ? ctx->motdAuthor : ctx->motd;
}
