// The guild context, the transaction manager and the rules the guild pages decide by.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "game/const/constmissioncli.h"
#include "game/const/programmer/consttime.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/panels/guild.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiboxes.h"
#include "game/ui/uierror.h"
#include "game/ui/uiseam.h"
#include "game/world/guild/gucliapi.h"

#include <vector>

namespace {

// Carries guild requests from the pages to the guild client and their answers back to the player.
// GuildTransactionBegin gives a request an id, records it as pending and sends it.
// GuildTransactionComplete later takes that id with a result code, drops the record and shows a
// guild channel line or an error. The guild context and the transaction manager are single heap
// objects, created once and destroyed before being created again. The remaining functions need
// neither: they decide the roster order, the member menu and invitation times, and help the pages
// with labels, stacking and row messages.
GuildContext *s_context;

// One unanswered request. The name is kept because the answer's text needs it, possibly long after
// the caller's string has gone; an empty name means the request had none.
struct Pending {
    u32 id, type;
    wchar name[GUILD_NAME_CHARS + 1];
};
// Ids start at 1 because 0 means "no transaction" to GuildTransactionBegin's callers. The pending
// list is searched by id and keeps no order.
struct TransactionMgr {
    u32 window = 0;
    u32 nextId = 1;
    std::vector<Pending> pending;
};
TransactionMgr *s_transactionMgr;

constexpr u32 CHANNEL_GUILD = 10;
constexpr u32 ERROR_CHILD = 10;
constexpr u32 RESULT_INTERNAL = 11;
// The result Send reports by itself for a request that never leaves the client.
constexpr u32 RESULT_DROPPED = 20;

struct ResultPair {
    u32 type, result, text;
};
// Failure texts by type and result code.
constexpr ResultPair s_failures[] = {
    {1, 25, 619},    {1, 26, 620},    {1, 29, 621},    {2, 25, 622},    {2, 26, 623},    {3, 10, 1852},
    {3, 19, 643},    {4, 3, 34372},   {4, 17, 642},    {7, 3, 34372},   {7, 17, 642},    {5, 17, 1835},
    {8, 17, 1835},   {6, 3, 1842},    {6, 4, 32230},   {6, 5, 1843},    {6, 6, 32926},   {6, 7, 28236},
    {6, 13, 28234},  {6, 15, 28235},  {6, 22, 31698},  {6, 23, 28237},  {6, 25, 632},    {9, 12, 629},
    {9, 14, 625},    {9, 15, 626},    {9, 16, 628},    {9, 18, 627},    {9, 21, 630},    {9, 23, 631},
    {9, 25, 632},    {9, 26, 633},    {10, 12, 629},   {10, 14, 625},   {10, 15, 626},   {10, 16, 628},
    {10, 18, 627},   {10, 21, 630},   {10, 23, 631},   {10, 25, 632},   {10, 26, 633},   {11, 19, 643},
    {11, 25, 634},   {11, 26, 635},   {13, 19, 643},   {13, 25, 634},   {13, 26, 635},   {12, 13, 28239},
    {12, 25, 28238}, {14, 20, 28240}, {15, 19, 643},   {15, 20, 28241}, {16, 25, 637},   {16, 26, 638},
    {16, 29, 639},   {17, 17, 1838},  {17, 25, 1839},  {18, 17, 27928}, {18, 25, 27929},
};
// Text ids indexed by transaction type, so the order must follow the enum. Index 0 belongs to no
// request. An entry left off the end would compile and read as 0.
constexpr u32 s_success[TRANSACTIONS] = {0,     1836, 1837, 27934, 1846, 1845, 27935, 27932, 27933, 1840,
                                         1841,  1847, 1848, 1849,  27936, 27937, 1851, 27938, 27939};
// Indexed like s_success; the general failure text 617 names the request with these.
constexpr u32 s_typeNames[TRANSACTIONS] = {0,   595, 596, 605, 593,   592, 599, 594,   607,  598,
                                           600, 602, 603, 604, 610,   624, 606, 27532, 27533};

// Indexed by invite type: guild, guest, member. A name length here must not exceed
// GUILD_NAME_CHARS, the size of the buffers the invite box reads names into.
constexpr GuildInviteDef s_inviteDef[3] = {
    {1000, 28231, 32, TRANSACTION_INVITE_GUILD, 523},
    {100, 28232, 20, TRANSACTION_INVITE_GUEST, 524},
    {100, 28233, 20, TRANSACTION_INVITE_MEMBER, 525},
};

// The pointer goes into the vector, so it is good only until a record is added or removed.
Pending *Find(u32 id) {
    if (!s_transactionMgr) return nullptr;
    for (Pending &p : s_transactionMgr->pending)
        if (p.id == id) return &p;
    return nullptr;
}

// Player and guild requests go by name, the others by operandId, such as an invitation's slot, or
// by the id alone. A type without a case sends nothing and its record stays pending.
void Send(u32 type, u32 operandId, const wchar *name, u32 id) {
    const UiGuildCliProcs &g = GuildCli();
    switch (type) {
    case TRANSACTION_KICK_OFFICER: g.guildCliRequestPlayer177(name, id); break;
    case TRANSACTION_KICK_MEMBER: g.guildCliRequestPlayer178(name, id); break;
    case TRANSACTION_LEAVE_GUILD:
    // Both leave types send the same request; the recorded type differs only for the texts shown
    // later.
    case TRANSACTION_LEAVE: g.guildCliRequestPlain185(id); break;
    case TRANSACTION_ACCEPT_INVITE:
    case TRANSACTION_ACCEPT_MEMBERSHIP: g.guildCliAcceptInvite(operandId, id); break;
    case TRANSACTION_INVITE_GUILD: g.guildCliRequestGuild179Kind0(name, id); break;
    case TRANSACTION_DECLINE_INVITE:
    case TRANSACTION_DECLINE_MEMBERSHIP: g.guildCliDeclineInvite(operandId, id); break;
    case TRANSACTION_INVITE_GUEST: g.guildCliRequestGuild179Kind1(name, id); break;
    case TRANSACTION_INVITE_MEMBER: g.guildCliRequestGuild179Kind2(name, id); break;
    case TRANSACTION_PROMOTE: g.guildCliRequestPlayer182(name, id); break;
    case TRANSACTION_ALLIANCE_KICK: g.guildCliRequestValue183(operandId, id); break;
    case TRANSACTION_DEMOTE: g.guildCliRequestPlayer184(name, id); break;
    case TRANSACTION_LEAVE_ALLIANCE:
        // The completion below can run while GuildTransactionBegin is still on the stack, which
        // then returns 0. Find skips it when the record has already gone.
        g.guildCliLeaveAlliance(id);
        // The client sends nothing while the own guild leads the alliance; the page must not wait forever.
        if (g.guildCliGetAllianceLeaderId() == g.guildCliGetMyGuildId() && Find(id))
            GuildTransactionComplete(id, RESULT_DROPPED);
        break;
    case TRANSACTION_LEADER: g.guildCliRequestPlayer187(name, id); break;
    case TRANSACTION_ALLIANCE_ACCEPT: g.guildCliRequestGuild189Kind0(name, id); break;
    case TRANSACTION_INVITED_REMOVE: g.guildCliRequestGuild189Kind2(name, id); break;
    }
}

} // namespace

const UiGuildCliProcs &GuildCli() {
    return *g_uiGuildCliSeam.Get();
}
bool GuildObserving() {
    return g_missionCliSeam.Get()->missionCliIsObserver() != 0;
}
u32 GuildMapWorld() {
    return g_missionCliSeam.Get()->missionCliGetMapWorld();
}
u32 GuildOwnStatus() {
    return GuildCli().guildCliGetStatus(GuildCli().guildCliGetMyGuildId());
}

void GuildContextCreate() {
    ASSERTMSG(!s_context, "!s_context");
    s_context = new GuildContext{};
}
void GuildContextDestroy() {
    delete s_context;
    s_context = nullptr;
}
// Clears the contents but keeps the object, so pointers from GuildContextGet stay valid.
void GuildContextReset() {
    if (s_context) *s_context = GuildContext{};
}
// Null before GuildContextCreate and after GuildContextDestroy.
GuildContext *GuildContextGet() {
    return s_context;
}

// The window is the frame under which failure messages are created.
void GuildTransactionCreate(u32 windowFrame) {
    ASSERTMSG(!s_transactionMgr, "!s_transactionMgr");
    s_transactionMgr = new TransactionMgr;
    s_transactionMgr->window = windowFrame;
}
// Pending requests are dropped without a message. Answers that come while no manager exists find
// no record and are ignored.
void GuildTransactionDestroy() {
    delete s_transactionMgr;
    s_transactionMgr = nullptr;
}
bool GuildTransactionExists() {
    return s_transactionMgr != nullptr;
}
u32 GuildTransactionPendingCount() {
    return s_transactionMgr ? (u32)s_transactionMgr->pending.size() : 0;
}

// Returns the id to wait for, or 0 when there is nothing to wait for: no manager exists, or the
// request was already completed while being sent.
u32 GuildTransactionBegin(u32 type, u32 operandId, const wchar *name) {
    ASSERTMSG(type > TRANSACTION_NONE && type < TRANSACTIONS, "type > TRANSACTION_NONE && type < TRANSACTIONS");
    if (!s_transactionMgr) return 0;
    const u32 id = s_transactionMgr->nextId++;
    Pending p{id, type, {}};
    if (name) StrCopy(p.name, name, GUILD_NAME_CHARS + 1);
    // The record must be in the list before Send, which may complete the request at once and looks
    // it up by id.
    s_transactionMgr->pending.push_back(p);
    // Passes the local copy's name, since a completion inside Send can move or remove the record
    // in the vector.
    Send(type, operandId, p.name, id);
    return Find(id) ? id : 0;
}

u32 GuildTransactionTypeName(u32 type) {
    return type < TRANSACTIONS ? s_typeNames[type] : 0;
}

// Success has one text per type. A failure is looked up by type and result together, so type 6
// with result 4 gives 32230, and falls back to the general texts below when no row matches.
u32 GuildTransactionResultText(u32 type, u32 result, bool *chat) {
    *chat = result == 0;
    if (result == 0) return type < TRANSACTIONS ? s_success[type] : 0;
    for (const ResultPair &r : s_failures)
        if (r.type == type && r.result == result) return r.text;
    // Tested before the internal result, so leaving the guild with result 11 gives 641 and not
    // 71292.
    if (type == TRANSACTION_LEAVE_GUILD) return 641;
    if (result == RESULT_INTERNAL) return 71292;
    return 617;
}

// An unknown id is ignored, so a second answer to the same request does nothing.
void GuildTransactionComplete(u32 id, u32 result) {
    Pending *p = Find(id);
    if (!p) return;
    // Copied first, because the slot is overwritten and the vector shortened before the texts are
    // built.
    const Pending record = *p;
    // The last record takes its place.
    std::vector<Pending> &list = s_transactionMgr->pending;
    *p = list.back();
    // With ids 4, 5 and 6 pending, completing 4 leaves 6 and 5. Completing the last record just
    // assigns it to itself.
    list.pop_back();
    bool chat = false;
    const u32 text = GuildTransactionResultText(record.type, result, &chat);
    const bool named = record.name[0] != 0;
    if (chat) {
        const TextCoded *coded =
            named ? TextEncode(text, {TextParamText(7, record.name)}) : TextEncodeId(text);
        g_uiCommCliSeam.Get()->commCliWriteChannel(CHANNEL_GUILD, coded);
        if (record.type == TRANSACTION_ACCEPT_MEMBERSHIP) UiSoundCreate(GUILD_SOUND_JOIN, nullptr);
        return;
    }
    const TextCoded *coded;
    // The general text takes other parameters than the rest: the request's name, the operand's
    // name and the result number.
    if (text == 617) {
        const TextCoded *typeName = TextEncodeId(s_typeNames[record.type]);
        coded = TextEncode(text, {TextParamCoded(10, typeName), TextParamText(8, record.name),
                                  TextParamNumber(1, result)});
    } else {
        coded = TextEncode(text, {TextParamText(7, record.name)});
    }
    const u32 window = s_transactionMgr->window;
    // The child code must be free for the new message, so the latest failure replaces the one
    // before.
    if (const u32 old = FrameGetChild(window, ERROR_CHILD)) FrameDestroy(old);
    UiErrorShowText(window, ERROR_CHILD, coded, 0, 0);
}

const GuildInviteDef &GuildInviteDefGet(u32 inviteType) {
    ASSERTMSG(inviteType < 3, "(unsigned)inviteType < arrsize(s_inviteDef)");
    return s_inviteDef[inviteType];
}

// ---- Roster rules. The guild client's member values: the first is the minutes since the member was last
// online, the second the day it joined or was invited, the third its online status.
u32 GuildMemberStatus(const GuildMember &member) {
    return member.memberValue3;
}
u32 GuildMemberMinutes(const GuildMember &member) {
    return member.memberValue1;
}

// The guild client's minutes plus the time since they were recorded: 2 minutes noted at 2000 ms
// and read at 5000 ms give 120 + 3 = 123 seconds. The 32-bit subtraction stays right when the
// millisecond clock wraps, and the 64-bit sum holds minute counts whose seconds would overflow 32
// bits.
u64 GuildMemberOfflineSeconds(const GuildMember &member, u32 nowMs) {
    return (u64)(u32)(nowMs - member.changeTime) / 1000 + (u64)member.memberValue1 * 60;
}

void GuildMemberElapsed(const GuildMember &member, u32 nowMs, u32 *unit, u32 *count) {
    const u64 seconds = GuildMemberOfflineSeconds(member, nowMs);
    // Years of absence stay years: the unit's count saturates rather than wrapping.
    TimeGetDurationUnit(seconds > 0xFFFFFFFFull ? 0xFFFFFFFFu : (u32)seconds, unit, count);
}

// True when a belongs below b. Online members come first, then offline ones with a known absence,
// shortest first, then those with 0 minutes, which counts as unknown. Use one nowMs for a whole
// sort, or the order may contradict itself.
bool GuildMemberSortsAfter(const GuildMember &a, const GuildMember &b, u32 nowMs) {
    const bool onlineA = GuildMemberStatus(a) != 0, onlineB = GuildMemberStatus(b) != 0;
    if (onlineA != onlineB) return onlineB;
    if (!onlineA) {
        const bool knownA = GuildMemberMinutes(a) != 0, knownB = GuildMemberMinutes(b) != 0;
        if (knownA != knownB) return knownB;
        if (knownA) {
            u32 unitA, unitB, countA, countB;
            GuildMemberElapsed(a, nowMs, &unitA, &countA);
            GuildMemberElapsed(b, nowMs, &unitB, &countB);
            // Compares unit and count rather than seconds, so members with the same rounded
            // absence are ordered by name.
            if (unitA != unitB) return unitA > unitB;
            if (countA != countB) return countA > countB;
        }
    }
    return StrCmp(a.name, b.name, GUILD_MEMBER_NAME_CHARS) > 0;
}

// Enabled for an online member, for one the player outranks with a rank above 3, and for the
// player's own row.
bool GuildMemberMenuEnabled(const GuildMember &member) {
    const UiGuildCliProcs &g = GuildCli();
    const u32 myRank = g.guildCliGetMyRank();
    if (GuildMemberStatus(member) != 0) return true;
    if (myRank > 3 && myRank > member.rank) return true;
    return StrCmp(member.name, g.guildCliGetMyName(), GUILD_MEMBER_NAME_CHARS) == 0;
}

// Returns how many entries were filled, at most four. For a guild leader and an online member of
// rank 3 these are action 19, leader, demote and kick member.
u32 GuildMemberMenuBuild(const GuildMember &member, GuildMenuEntry entries[8]) {
    const UiGuildCliProcs &g = GuildCli();
    const u32 myRank = g.guildCliGetMyRank();
    u32 count = 0;
    auto add = [&](u32 action, u32 text, u32 enabled, u32 section, u32 param) {
        entries[count++] = {action, text, enabled, section, param};
    };
    if (StrCmp(member.name, g.guildCliGetMyName(), GUILD_MEMBER_NAME_CHARS) == 0) {
        if (myRank == GUILD_RANK_LEADER) {
            u32 others = 0;
            for (const GuildAllianceEntry *e = g.guildCliAllianceGetNext(nullptr); e; e = g.guildCliAllianceGetNext(e))
                if (e->guildId != g.guildCliGetMyGuildId()) ++others;
            // The first match wins: leading an alliance with other guilds, then having more than
            // one officer, each keep the entry visible but disabled, with its own text.
            if (g.guildCliIsAllianceLeader() && others)
                add(TRANSACTION_LEAVE_GUILD, 1852, 0, 3, 2);
            else if (g.guildCliGetOfficerCount() > 1)
                add(TRANSACTION_LEAVE_GUILD, 641, 0, 3, 2);
            else
                add(TRANSACTION_LEAVE_GUILD, 567, 1, 3, 0);
        } else if (myRank >= 3) {
            add(TRANSACTION_LEAVE, 564, 1, 3, 0);
        }
        return count;
    }
    if (GuildMemberStatus(member) != 0) add(19, 443, 1, 0, 1);
    if (myRank <= 3) return count;
    // Rank 1 can only have its invitation removed, so no rank or kick entries follow.
    if (member.rank == 1) {
        add(TRANSACTION_INVITED_REMOVE, 548, 1, 1, 1);
        return count;
    }
    if (member.rank == 3) add(TRANSACTION_LEADER, 568, 1, 2, 1);
    // Strictly lower, so equals cannot promote or demote each other.
    if (member.rank < myRank) {
        if (member.rank == 2) add(TRANSACTION_PROMOTE, 563, 1, 2, 1);
        if (member.rank == 3 || member.rank == 4) add(TRANSACTION_DEMOTE, 562, 1, 2, 1);
    }
    if (myRank == GUILD_RANK_LEADER && member.rank > 2) {
        add(TRANSACTION_KICK_MEMBER, 561, 1, 2, 1);
        if (member.rank == 4) add(TRANSACTION_KICK_OFFICER, 560, 1, 2, 1);
    }
    return count;
}

// Returns 0 for an action that has no confirmation text.
u32 GuildMenuConfirmText(u32 action) {
    switch (action) {
    case 1: return 608;
    case 2: return 609;
    case 3: return 640;
    case 11: return 611;
    case 13: return 613;
    case 15: return 614;
    case 16: return 615;
    case 18: return 616;
    }
    return 0;
}

// Hours are rounded up and are 0 below one hour, which tells the caller to show minutes: 61
// minutes left give 2 hours, 59 give 0. The minutes output is the whole remainder, not the part
// beyond the hours.
void GuildInviteRemaining(const GuildInvite &invite, u32 nowMs, u32 *hours, u32 *minutes) {
    const u64 elapsed = (u64)invite.inviteValue2 + (u32)(nowMs - invite.receivedTime) / 60000;
    const u32 remaining = elapsed >= GUILD_GUEST_MINUTES ? 0 : GUILD_GUEST_MINUTES - (u32)elapsed;
    *hours = remaining >= 60 ? (remaining + 59) / 60 : 0;
    *minutes = remaining;
}

u32 GuildLabel(u32 parent, u32 styles, u32 code, const TextCoded *text, const wchar *name) {
    return FrameCreate(parent, styles, code, UiCtlTextProc, (void *)text, name);
}
void GuildSetText(u32 label, const TextCoded *text) {
    FrameSendMessage(label, CTLTEXT_MSG_SET_CODED_TEXT, (void *)text, nullptr);
}
void GuildSetColor(u32 label, u32 argb) {
    FrameSendMessage(label, CTLTEXT_MSG_SET_COLOR, &argb, nullptr);
}
// Replaces an earlier box under the same code. The value travels as the box's user data for
// whoever handles the answer.
u32 GuildConfirm(u32 parent, u32 code, u32 styles, const TextCoded *text, u32 value) {
    if (const u32 old = FrameGetChild(parent, code)) FrameDestroy(old);
    const u32 box = UiBoxCreate(parent, code, styles, text);
    DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_6, TextEncodeId(25));
    DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_4, TextEncodeId(26));
    FrameSetUserData(box, value);
    return box;
}
const TextCoded *GuildTitleText(const wchar *name, const wchar *tag) {
    return TextEncode(510, {TextParamText(7, name ? name : u""), TextParamText(8, tag ? tag : u"")});
}
const TextCoded *GuildDateText(u32 dayMinutes) {
    return ConstTimeFormatDateNumeric(TimeSecondsToFileTime(dayMinutes * 60), 1);
}

// Returns one of four buffers per thread, so a result lasts until the fourth later call and must
// not be freed. Null text gives an empty string, and nothing longer than 64 characters survives.
const wchar *GuildTextCut(const wchar *text, u32 chars) {
    constexpr u32 RING = 4, LONGEST = 64;
    static thread_local wchar s_ring[RING][LONGEST + 1];
    static thread_local u32 s_next;
    wchar *out = s_ring[s_next++ % RING];
    u32 i = 0;
    for (; text && i < chars && i < LONGEST && text[i]; ++i) out[i] = text[i];
    out[i] = 0;
    return out;
}

// Positions count up from the bottom, so each child is placed by subtracting its height: in 300
// units, heights 20 and 100 give 280 and 180. Missing or hidden children leave no gap.
void GuildStackLayout(u32 frame, std::initializer_list<u32> codes, const FrameMsgSize &size) {
    float top = size.clientHeight;
    for (u32 code : codes) {
        const u32 child = FrameGetChild(frame, code);
        if (!child || !FrameIsShown(child)) continue;
        const FrameVec2 m = FrameMeasure(child, {size.clientWidth, 0});
        top -= m.y;
        FrameSetPosition(child, {0, top}, {size.clientWidth, m.y});
    }
}

// Counts the same children as GuildStackLayout, so pass both the same codes or the stack will not
// fit its frame.
i32 GuildStackMeasure(u32 frame, std::initializer_list<u32> codes, const FrameMsgMeasure &measure) {
    float height = 0;
    for (u32 code : codes) {
        const u32 child = FrameGetChild(frame, code);
        if (child && FrameIsShown(child)) height += FrameMeasure(child, {measure.availWidth, 0}).y;
    }
    *measure.size = {measure.availWidth, height};
    return 1;
}

// Returns true only when the message is fully handled. A mouse press notifies the parent with 7,
// or 8 for a double click, and still returns false so the row's own handling goes on.
bool GuildRowItemMessage(const FrameMsgHdr &hdr, void *data, u32 textCode, u32 selectionCode) {
    switch (hdr.msgId) {
    case CTL_FRAMELIST_ITEM_MSG_DESELECT:
    case CTL_FRAMELIST_ITEM_MSG_SELECT: {
        const u32 on = hdr.msgId == CTL_FRAMELIST_ITEM_MSG_SELECT ? 1 : 0;
        GuildSetColor(FrameGetChild(hdr.frameId, textCode), on ? 0xFFFFEAB8 : 0xFFF0F0F0);
        FrameSendMessage(FrameGetChild(hdr.frameId, selectionCode), GM_CTL_SELECTION_MSG_SELECTED,
                         (void *)(unsigned_ptr)on, nullptr);
        return true;
    }
    case FRAME_MSG_MOUSE_DOWN:
        if (data) FrameNotifyParent(hdr.frameId, ((const FrameMouseMsg *)data)->doubleClick ? 8 : 7, 0, 0);
        return false;
    }
    return false;
}
