// The guild window (floating dialog "Guild"): the guild context that keeps the chosen page and the collapsed
// groups while the window is closed, the transaction manager that numbers every guild request and reports
// its result, and the four pages (roster, status, invitations, alliance) with the rules they decide by.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"

#include <initializer_list>

struct GuildMember;
struct GuildInvite;
struct UiGuildCliProcs;

// The create parameter a frame was made with (FRAME_MSG_CREATE's data points at it), or null.
template <class T> const T *GuildCreateParam(const void *data) {
    return data ? (const T *)*(void *const *)data : nullptr;
}

// ---- The guild context (one while the game UI runs).
struct GuildContext {
    u32 selectedPage;            // 0-3
    u32 collapsedAllianceGroups; // bit = alliance state
    u32 collapsedMemberGroups;   // bit = rank
};
void GuildContextCreate();
void GuildContextDestroy();
void GuildContextReset();
// The context, or null outside the game UI.
GuildContext *GuildContextGet();

// ---- Transactions.
enum GuildTransaction : u32 {
    TRANSACTION_NONE = 0,
    TRANSACTION_KICK_OFFICER = 1,      // 177
    TRANSACTION_KICK_MEMBER = 2,       // 178
    TRANSACTION_LEAVE_GUILD = 3,       // 185 (the leader)
    TRANSACTION_ACCEPT_INVITE = 4,     // 180, alliance or guest invitation
    TRANSACTION_ACCEPT_MEMBERSHIP = 5, // 180
    TRANSACTION_INVITE_GUILD = 6,      // 179 kind 0
    TRANSACTION_DECLINE_INVITE = 7,    // 181
    TRANSACTION_DECLINE_MEMBERSHIP = 8,
    TRANSACTION_INVITE_GUEST = 9,  // 179 kind 1
    TRANSACTION_INVITE_MEMBER = 10, // 179 kind 2
    TRANSACTION_PROMOTE = 11,       // 182
    TRANSACTION_ALLIANCE_KICK = 12, // 183
    TRANSACTION_DEMOTE = 13,        // 184
    TRANSACTION_LEAVE_ALLIANCE = 14, // 186
    TRANSACTION_LEAVE = 15,          // 185 (an officer or member)
    TRANSACTION_LEADER = 16,         // 187
    TRANSACTION_ALLIANCE_ACCEPT = 17, // 189 kind 0
    TRANSACTION_INVITED_REMOVE = 18,  // 189 kind 2
    TRANSACTIONS = 19,
};
// The operand: a name (the transaction's name is sent), an id, or nothing.
struct GuildTransactionOperand {
    u32 id;
    const wchar *name;
};
// The manager exists while a guild window does.
void GuildTransactionCreate(u32 windowFrame);
void GuildTransactionDestroy();
bool GuildTransactionExists();
// Sends the type's request; the id, or 0 when the request finished while it was being sent (its result is
// already shown) or no manager exists.
u32 GuildTransactionBegin(u32 type, u32 operandId, const wchar *name);
// UI_MSG_GUILD_TRANSACTION_DONE: shows the result of the pending transaction with that id, if any.
void GuildTransactionComplete(u32 id, u32 result);
u32 GuildTransactionPendingCount();
// The texts of a result: success goes to chat channel 10 (chat true), failure to an error box. The text id.
u32 GuildTransactionResultText(u32 type, u32 result, bool *chat);
u32 GuildTransactionTypeName(u32 type);
// The UI sound (archive file id) played when an accepted membership invitation succeeds.
constexpr u32 GUILD_SOUND_JOIN = 144764;

// ---- Roster rules.
// Elapsed offline seconds of a member at now (ms): (now - arrival) / 1000 + minutes x 60, 64-bit.
u64 GuildMemberOfflineSeconds(const GuildMember &member, u32 nowMs);
// The offline time as (TIME_UNIT_..., count).
void GuildMemberElapsed(const GuildMember &member, u32 nowMs, u32 *unit, u32 *count);
// Whether member a sorts after member b (both of one group) at now.
bool GuildMemberSortsAfter(const GuildMember &a, const GuildMember &b, u32 nowMs);
// A member's status (0 offline) and the minutes since it was last online (0: none given).
u32 GuildMemberStatus(const GuildMember &member);
u32 GuildMemberMinutes(const GuildMember &member);
// The menu of a member's row: entries {action, text, enabled, section, parameter: 0 none, 1 member name,
// 2 own guild name}.
struct GuildMenuEntry {
    u32 action, text, enabled, section, param;
};
u32 GuildMemberMenuBuild(const GuildMember &member, GuildMenuEntry entries[8]);
bool GuildMemberMenuEnabled(const GuildMember &member);
// The confirmation text of a menu action, 0 for none.
u32 GuildMenuConfirmText(u32 action);

// ---- Invitations.
constexpr u32 GUILD_GUEST_MINUTES = 480;
// The remaining time of a guest invitation at now: hours (0: show minutes) and minutes.
void GuildInviteRemaining(const GuildInvite &invite, u32 nowMs, u32 *hours, u32 *minutes);
struct GuildInviteDef {
    u32 cost, noGoldText, nameChars, transaction, confirmText;
};
const GuildInviteDef &GuildInviteDefGet(u32 inviteType);

// ---- Frame procedures.
i32 GuildPanelProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GuildNavProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GuildRosterProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GuildStatusProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GuildInvitePageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GuildInviteListProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GuildInviteEditProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GuildAllianceProc(const FrameMsgHdr &hdr, void *data, void *out);

// Child codes of the window and the guild page.
enum : u32 {
    GUILD_CHILD_CONTENT = 0,
    GUILD_NAV_TITLE = 0,
    GUILD_NAV_STATUS = 1,
    GUILD_NAV_TRAVEL = 2,
    GUILD_NAV_PAGES = 3,
};
// Shared helpers of the guild files.
const UiGuildCliProcs &GuildCli();
bool GuildObserving();
// The world of the current map (of the own map's mission data while observing).
u32 GuildMapWorld();
u32 GuildOwnStatus();
// A text of a client record's fixed array, cut at its end when it has no terminator (a ring of four
// buffers of the calling thread: valid until the fourth call after).
const wchar *GuildTextCut(const wchar *text, u32 chars);
template <u32 N> const wchar *GuildText(const wchar (&text)[N]) {
    return GuildTextCut(text, N);
}
// A game text label child (create parameter: the coded text or null); its text and colour.
u32 GuildLabel(u32 parent, u32 styles, u32 code, const TextCoded *text, const wchar *name = nullptr);
void GuildSetText(u32 label, const TextCoded *text);
void GuildSetColor(u32 label, u32 argb);
// A confirmation box (buttons texts 25 and 26) under parent; its user data holds value.
u32 GuildConfirm(u32 parent, u32 code, u32 styles, const TextCoded *text, u32 value);
// The shown children of the codes stacked from the top at the frame's full width (FRAME_MSG_SIZE), and the
// height they take (FRAME_MSG_MEASURE).
void GuildStackLayout(u32 frame, std::initializer_list<u32> codes, const FrameMsgSize &size);
i32 GuildStackMeasure(u32 frame, std::initializer_list<u32> codes, const FrameMsgMeasure &measure);
// A selectable row's answers to its list: select and deselect (the text's colour and the selection frame),
// and a click (notification 7) or double click (8) to the list. True when the message was one of these.
bool GuildRowItemMessage(const FrameMsgHdr &hdr, void *data, u32 textCode, u32 selectionCode);
// Guild name and tag as text 510, each empty when missing.
const TextCoded *GuildTitleText(const wchar *name, const wchar *tag);
// An amount of gold as money.
const TextCoded *GuildGoldText(u32 amount);
// A day-minute time as the numeric date.
const TextCoded *GuildDateText(u32 dayMinutes);
