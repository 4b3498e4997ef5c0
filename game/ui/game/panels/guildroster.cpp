// The roster page: the guild's members in collapsible groups by rank, their online state and offline time,
// and each member's menu of the actions the player's rank allows, confirmed and sent as a transaction.
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "game/const/programmer/consttime.h"
#include "game/gamemsg.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/panels/guild.h"
#include "game/ui/game/panels/guildroster.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "game/ui/uitabard.h"
#include "game/ui/uitip.h"
#include "game/world/guild/gucliapi.h"

namespace {

// Shows the guild's members as a list of rank groups, each with its own list of rows, and carries
// out what the player picks in a row's menu. Groups are keyed by rank and rows by member slot, and
// the member data is looked up in the guild client whenever it is needed. GuildRosterProc turns
// the client's messages into AddMember and RemoveRow, which keep rows and header counts in step,
// while a timer renews the offline times. A menu choice passes from RowProc through Choose to a
// confirmation box, and from there to Confirmed, which begins the transaction.
enum : u32 { ROSTER_MEMBERS = 0, ROSTER_TABARD = 1 };
enum : u32 { GROUP_HEADER = 0, GROUP_INVITE = 1, GROUP_ROWS = 2, GROUP_NOTE = 3 };
enum : u32 { ROW_MENU = 0, ROW_NAME = 1, ROW_STATUS = 2, ROW_CONFIRM = 3 };
constexpr u32 TIMER_TICK = 1;
constexpr float TICK_SECONDS = 60;
constexpr u32 COLOR_ONLINE = 0xFFFFEAB8, COLOR_OFFLINE = 0xFFA0A0A0, COLOR_NAME = 0xFFFFEAB8;
constexpr u32 COLOR_TEXT = 0xFFF0F0F0;

// The title and header are text ids, and key is the place in the list, which does not follow the
// rank: rank 5 comes first with key 0, but rank 1 (key 3) stands before rank 2 (key 4). Header
// 35880 shows online and total counts, 33692 the total alone.
struct GroupInfo {
    u32 rank, title, key, header;
};
// Groups by order key; header 0 = the title only.
constexpr GroupInfo s_groups[] = {
    {5, 36697, 0, 0}, {4, 36699, 1, 35880}, {3, 36696, 2, 35880}, {1, 35881, 3, 33692}, {2, 36692, 4, 35880},
};
// Null for a rank without an entry, which is how EnsureGroup and AddMember tell that a rank can
// have no group.
const GroupInfo *GroupOf(u32 rank) {
    for (const GroupInfo &g : s_groups)
        if (g.rank == rank) return &g;
    return nullptr;
}
// Indexed by GuildMemberStatus, where 0 counts as offline throughout this page. Users of the table
// fall back to entry 1 for a status of 4 or more.
constexpr u32 s_statusTexts[4] = {493, 494, 492, 491};

// State of one row frame, allocated in RowProc on creation and deleted with the frame. It holds
// the slot and no member pointer, so a member that has gone is noticed at the next lookup.
struct Row {
    u32 slot;
    u32 shownUnit = ~0u, shownCount = ~0u;
    // Compared with 0 and 1 in RefreshRow; ~0u is neither, so a fresh row passes for not yet
    // drawn.
    u32 shownOnline = ~0u;
    // The action waiting for the answer of the confirmation box, 0 when there is none.
    u32 action = 0;
};

u32 Members(u32 roster) {
    return FrameGetChild(roster, ROSTER_MEMBERS);
}
u32 GroupFrame(u32 roster, u32 rank) {
    return CtlFrameListGetItemFrameId(Members(roster), rank);
}
u32 Rows(u32 group) {
    return FrameGetChild(group, GROUP_ROWS);
}

// The rows of a group, as frame ids.
template <class F> void ForEachRow(u32 group, F f) {
    const u32 rows = Rows(group);
    u32 frame = 0, code = 0;
    CtlFrameListGetItem(rows, CTL_FRAMELIST_FIRST, 0, &frame, &code);
    while (frame) {
        // The next row is fetched before f runs, so the walk does not depend on the current row
        // afterwards. Clearing frame first makes a fetch that finds nothing end the loop.
        const u32 current = frame;
        frame = 0;
        CtlFrameListGetItem(rows, CTL_FRAMELIST_AFTER, code, &frame, &code);
        f(current);
    }
}
template <class F> void ForEachGroup(u32 roster, F f) {
    for (const GroupInfo &g : s_groups)
        if (const u32 group = GroupFrame(roster, g.rank)) f(group, g);
}

// Returns 1 when A belongs after B. The user data is the slot RowProc stored; if either member is
// gone the pair counts as in order.
i32 SortRows(u32 itemA, u32 itemB) {
    const GuildMember *a = GuildCli().guildCliGetMember(FrameGetUserData(itemA));
    const GuildMember *b = GuildCli().guildCliGetMember(FrameGetUserData(itemB));
    if (!a || !b) return 0;
    return GuildMemberSortsAfter(*a, *b, TimeGetMs()) ? 1 : 0;
}
// An item's child code is its rank, but the order comes from the keys: rank 2 (key 4) sorts after
// rank 1 (key 3).
i32 SortGroups(u32 itemA, u32 itemB) {
    const GroupInfo *a = GroupOf(FrameGetChildCode(itemA)), *b = GroupOf(FrameGetChildCode(itemB));
    return a && b && a->key > b->key ? 1 : 0;
}

u32 MyRank() {
    return GuildCli().guildCliGetMyRank();
}

// Counts the rows, not the client's member list, so the header agrees with what is displayed. A
// row whose member is gone still adds to the total, but not to the online count.
void GroupCounts(u32 group, u32 *total, u32 *online) {
    *total = *online = 0;
    ForEachRow(group, [&](u32 row) {
        ++*total;
        const GuildMember *m = GuildCli().guildCliGetMember(FrameGetUserData(row));
        if (m && GuildMemberStatus(*m) != 0) ++*online;
    });
}

// An empty group shows its bare title. With 7 rows of which 3 are online, header 35880 gets 3 as
// number 1 and 7 as number 2, while 33692 gets 7 as number 1.
void RefreshHeader(u32 group, const GroupInfo &info) {
    u32 total, online;
    GroupCounts(group, &total, &online);
    const TextCoded *title = TextEncodeId(info.title);
    const TextCoded *text = title;
    if (total && info.header == 35880)
        text = TextEncode(35880, {TextParamCoded(10, title), TextParamNumber(1, online), TextParamNumber(2, total)});
    else if (total && info.header == 33692)
        text = TextEncode(33692, {TextParamCoded(10, title), TextParamNumber(1, total)});
    FrameSendMessage(FrameGetChild(group, GROUP_HEADER), UI_GROUP_HEADER_MSG_SET_CAPTION, (void *)text, nullptr);
}

// Brings the note and the invite box in line with the player's rank and the guild's status, and
// can be called repeatedly. Both exist for ranks 1 and 2 alone and are removed while observing. A
// box already there is kept instead of being made anew.
void RefreshNotes(u32 group, u32 rank) {
    const bool observing = GuildObserving();
    u32 note = 0;
    if (!observing && rank == 1) note = MyRank() < 4 ? 36693 : 516;
    // For the rank 2 group, a player of rank 3 gets note 36694; one of rank 4 gets 36695 at guild
    // status 39 and 515 at status 40.
    if (!observing && rank == 2) note = MyRank() <= 3 ? 36694 : GuildOwnStatus() < 40 ? 36695 : 515;
    u32 label = FrameGetChild(group, GROUP_NOTE);
    if (!note) {
        if (label) FrameDestroy(label);
    } else {
        if (!label) label = GuildLabel(group, 0, GROUP_NOTE, nullptr);
        GuildSetText(label, TextEncodeId(note));
    }
    // -1 means no box. The tests below match those above, so a box appears exactly where note 516
    // or 515 does; a change to one set has to be made in the other.
    i32 inviteType = -1;
    if (!observing && rank == 1 && MyRank() > 3) inviteType = 2;
    if (!observing && rank == 2 && MyRank() >= 4 && GuildOwnStatus() >= 40) inviteType = 1;
    const u32 box = FrameGetChild(group, GROUP_INVITE);
    if (inviteType < 0) {
        if (box) FrameDestroy(box);
    } else if (!box) {
        u32 type = (u32)inviteType;
        FrameCreate(group, 0, GROUP_INVITE, GuildInviteEditProc, &type, nullptr);
    }
    FrameInvalidatePosition(group);
}

// Each rank has its own bit: rank 3 is collapsed when the bit with value 8 is set. Without a
// context the group is open. The header stays visible, since it is what the player clicks to open
// the group again.
void ApplyCollapsed(u32 group, u32 rank) {
    const GuildContext *context = GuildContextGet();
    const bool collapsed = context && (context->collapsedMemberGroups & (1u << rank));
    u32 open = collapsed ? 0 : 1;
    FrameSendMessage(FrameGetChild(group, GROUP_HEADER), UI_GROUP_HEADER_MSG_SET_OPEN, &open, nullptr);
    for (u32 code : {GROUP_INVITE, GROUP_ROWS, GROUP_NOTE})
        if (const u32 child = FrameGetChild(group, code)) FrameShow(child, open);
    FrameInvalidatePosition(group);
}

i32 GroupProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 RowProc(const FrameMsgHdr &hdr, void *data, void *out);

// Returns the rank's group, creating it on first need, or 0 for a rank missing from s_groups. The
// rank becomes the item's code, by which GroupFrame finds it and SortGroups places it.
u32 EnsureGroup(u32 roster, u32 rank) {
    if (const u32 group = GroupFrame(roster, rank)) return group;
    if (!GroupOf(rank)) return 0;
    const u32 group = CtlFrameListAddItem(Members(roster), 0, rank, GroupProc, nullptr);
    FrameSendMessage(Members(roster), CTL_FRAMELIST_MSG_SORT_ITEM, (void *)(unsigned_ptr)rank, nullptr);
    return group;
}

// Where a member's row is, searching every group.
u32 FindRow(u32 roster, u32 slot, u32 *groupOut) {
    u32 found = 0;
    ForEachGroup(roster, [&](u32 group, const GroupInfo &) {
        // The walk cannot be stopped from inside the lambda, so the groups after a hit are passed
        // over here.
        if (found) return;
        if (const u32 row = CtlFrameListGetItemFrameId(Rows(group), slot)) {
            found = row;
            if (groupOut) *groupOut = group;
        }
    });
    return found;
}

// An unknown slot is ignored. The group stays even when its last row goes, and its header then
// falls back to the bare title.
void RemoveRow(u32 roster, u32 slot) {
    u32 group = 0;
    if (!FindRow(roster, slot, &group)) return;
    CtlSendMsg72Value(Rows(group), slot);
    // Follows the removal because the counts are taken from the rows. The dereference relies on
    // EnsureGroup making groups just for ranks listed in s_groups.
    RefreshHeader(group, *GroupOf(FrameGetChildCode(group)));
}

// Adds or refreshes a member; its group's header follows when header is set.
void AddMember(u32 roster, const GuildMember &member, bool header) {
    const GroupInfo *info = GroupOf(member.rank);
    if (!info) {
        // Ranks outside 1-5 have no group.
        LogPrintfA(2, "Guild: member %u has the rank %u, which has no group", member.slot, member.rank);
        RemoveRow(roster, member.slot);
        return;
    }
    u32 oldGroup = 0;
    // A member whose rank is unchanged is refreshed in place. One going from rank 2 to rank 3
    // loses the row in the old group and gets a new one below.
    if (const u32 row = FindRow(roster, member.slot, &oldGroup)) {
        if (FrameGetChildCode(oldGroup) == member.rank) {
            FrameSendMessage(row, GUILD_ROW_MSG_REFRESH, nullptr, nullptr);
            CtlSendMsg81(Rows(oldGroup), member.slot);
            if (header) RefreshHeader(oldGroup, *info);
            return;
        }
        // This also updates the old group's header, whatever the header argument says.
        RemoveRow(roster, member.slot);
    }
    const u32 group = EnsureGroup(roster, member.rank);
    if (!group) return;
    // RowProc copies the slot into its Row on creation and keeps no pointer to this local.
    u32 slot = member.slot;
    CtlFrameListAddItem(Rows(group), 0, member.slot, RowProc, &slot);
    CtlSendMsg81(Rows(group), member.slot);
    if (header) RefreshHeader(group, *info);
}

// A player who may invite sees groups 1 and 2 even when they are empty, because they hold the
// invite boxes. Without that right an empty group is removed, while one with rows stays and has
// its notes renewed. A newly made group needs no such call, as GroupProc does it on creation.
void SetInvitePermission(u32 roster, bool allowed) {
    for (u32 rank : {1u, 2u}) {
        const u32 group = GroupFrame(roster, rank);
        if (allowed && !group) {
            EnsureGroup(roster, rank);
        } else if (!allowed && group && CtlFrameListIsEmpty(Rows(group))) {
            CtlSendMsg72Value(Members(roster), rank);
        } else if (group) {
            RefreshNotes(group, rank);
        }
    }
}
bool InvitePermission() {
    return MyRank() >= 4 && !GuildObserving();
}

// Without a tabard the frame is still sent the null pointer, replacing what it was given before,
// and is then hidden.
void RefreshTabard(u32 roster) {
    const u8 *tabard = GuildCli().guildCliGetTabard(0);
    const u32 frame = FrameGetChild(roster, ROSTER_TABARD);
    UiCtlTabardData d{0, tabard};
    FrameSendMessage(frame, UI_TABARD_MSG_SET, &d, nullptr);
    FrameShow(frame, tabard ? 1 : 0);
}

// Offline times grow without a message from the client, so the rows are asked to check theirs. The
// sort comes after, since SortRows passes the current time to its comparison.
void Tick(u32 roster) {
    ForEachGroup(roster, [](u32 group, const GroupInfo &) {
        ForEachRow(group, [](u32 row) { FrameSendMessage(row, GUILD_ROW_MSG_TICK, nullptr, nullptr); });
        CtlFrameListSort(Rows(group));
    });
}

void RosterCreate(u32 roster) {
    CtlViewFrameDesc list{0, CtlFrameListProc, nullptr};
    const u32 view = FrameCreate(roster, 0x20000, ROSTER_MEMBERS, UiCtlViewProc, &list, u"Members");
    CtlFrameListSortHandler sort = SortGroups;
    // Set before the members are added, because EnsureGroup asks for a sort as soon as it makes a
    // group.
    FrameSendMessage(view, CTL_FRAMELIST_MSG_SET_SORT_HANDLER, (void *)sort, nullptr);
    UiCtlTabardData none{0, nullptr};
    const u32 tabard = FrameCreate(roster, 0x6000, ROSTER_TABARD, UiCtlTabardProc, &none, u"Tabard");
    FrameSetSiblingOrder(tabard, 0, 0);
    // Headers are left out during the fill and done once afterwards. Recounting after each member
    // would visit 1 + 2 + ... + 50 = 1275 rows for a group of 50, against 50 now.
    u32 cursor = 0;
    while (const GuildMember *m = GuildCli().guildCliGetMemberNext(&cursor)) AddMember(roster, *m, false);
    ForEachGroup(roster, [](u32 group, const GroupInfo &info) { RefreshHeader(group, info); });
    SetInvitePermission(roster, InvitePermission());
    RefreshTabard(roster);
    for (u32 msg : {UI_MSG_GUILD_ROSTER_MEMBER_ADDED, UI_MSG_GUILD_ROSTER_MEMBER_REMOVED,
                    UI_MSG_GUILD_ROSTER_MEMBER_UPDATED, UI_MSG_GUILD_MY_RANK_CHANGED, UI_MSG_GUILD_RECORD_STORED})
        FrameRegisterMessage(roster, msg);
    // Set again in GuildRosterProc each time it fires.
    FrameTimerSet(roster, TIMER_TICK, TICK_SECONDS);
    FrameApplyForm(roster, u"GuildRoster");
}

// ---- Groups.
i32 GroupProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 group = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // The group keeps no state of its own: its rank is its child code, and its collapsed bit
        // lives in the context.
        const u32 rank = FrameGetChildCode(group);
        const GroupInfo *info = GroupOf(rank);
        FrameCreate(group, 0, GROUP_HEADER, UiCtlGroupHeaderProc, (void *)TextEncodeId(info ? info->title : 100298),
                    nullptr);
        const u32 rows = FrameCreate(group, 0, GROUP_ROWS, CtlFrameListSelectableProc, nullptr, nullptr);
        CtlFrameListSetSortHandler(rows, SortRows);
        // ApplyCollapsed has to follow RefreshNotes, or the note and the invite box just made
        // would stay visible in a collapsed group.
        RefreshNotes(group, rank);
        ApplyCollapsed(group, rank);
        if (info) RefreshHeader(group, *info);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == GROUP_HEADER && n.notifyId == 6) {
            const u32 rank = FrameGetChildCode(group);
            // Flips this rank's bit alone, value 4 for rank 2. As it is kept in the context, the
            // group comes back in the same state when the roster is rebuilt.
            if (GuildContext *context = GuildContextGet()) context->collapsedMemberGroups ^= 1u << rank;
            ApplyCollapsed(group, rank);
            return 0;
        }
        break;
    }
    case FRAME_MSG_SIZE:
        // Header, invite box, rows and note stacked from the top.
        GuildStackLayout(group, {GROUP_HEADER, GROUP_INVITE, GROUP_ROWS, GROUP_NOTE}, *(const FrameMsgSize *)data);
        return 0;
    case FRAME_MSG_MEASURE:
        return GuildStackMeasure(group, {GROUP_HEADER, GROUP_INVITE, GROUP_ROWS, GROUP_NOTE},
                                 *(const FrameMsgMeasure *)data);
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Member rows.
const GuildMember *RowMember(const Row &r) {
    return GuildCli().guildCliGetMember(r.slot);
}

// MemberTipFactory receives a pointer to this whole struct and takes the slot from it.
struct MemberTipParam {
    UiTipContent *(*factory)(const void *createParam);
    u32 slot;
};
// Keeps the slot and builds the text at each request, so the offline time is current. OnMessage
// answers 1 just for an update of its own member.
class MemberTip : public UiTipContent {
public:
    explicit MemberTip(u32 slot) : m_slot(slot) {}
    const TextCoded *GetText() override { return GuildMemberTipText(m_slot, TimeGetMs()); }
    u32 OnMessage(const FrameMsgHdr &hdr, void *data, void *) override {
        if (hdr.msgId != UI_MSG_GUILD_ROSTER_MEMBER_UPDATED || !data) return 0;
        const GuildMember *m = ((const UiMsgGuildMemberUpdated *)data)->member;
        return m && m->slot == m_slot;
    }
    void GetMessages(TArray<u32> *messages) override { messages->Add(UI_MSG_GUILD_ROSTER_MEMBER_UPDATED); }

private:
    u32 m_slot;
};
UiTipContent *MemberTipFactory(const void *param) {
    return NEW(MemberTip)(((const MemberTipParam *)param)->slot);
}

void PlaceTip(u32 row) {
    // Right of the screen's middle the tip opens to the left.
    const FrameRect rect = FrameGetFrameRect(row);
    const FrameRect screen = FrameGetFrameRect(FrameGetRootId());
    // Compares the centres: on a screen from 0 to 1000, a row from 700 to 900 has its centre at
    // 800, past 500, and takes the first pair of values.
    const bool right = (rect.x0 + rect.x1) / 2 > (screen.x0 + screen.x1) / 2;
    FrameSetTipPlacement(row, right ? 3 : 5, right ? 12 : 10, {0, 0});
}

// With force the row is written regardless; without it, just when the shown state would change. A
// member gone from the client leaves the row untouched.
void RefreshRow(u32 row, Row &r, bool force) {
    const GuildMember *m = RowMember(r);
    if (!m) return;
    // Rows of rank 1 are created without a status label, hence the tests of status below.
    const u32 name = FrameGetChild(row, ROW_NAME), status = FrameGetChild(row, ROW_STATUS);
    const u32 online = GuildMemberStatus(*m) != 0 ? 1 : 0;
    if (online) {
        // The tick does not notice a change from one online status to another; that text is
        // renewed by GUILD_ROW_MSG_REFRESH, which AddMember sends when the member is updated.
        if (force || r.shownOnline != 1) {
            const u32 s = GuildMemberStatus(*m);
            if (status) GuildSetText(status, TextEncodeId(s < 4 ? s_statusTexts[s] : s_statusTexts[1]));
            if (m->rank != 1) GuildSetColor(name, COLOR_ONLINE);
            if (status) GuildSetColor(status, COLOR_ONLINE);
        }
        r.shownOnline = 1;
        return;
    }
    u32 unit = 0, count = 0;
    GuildMemberElapsed(*m, TimeGetMs(), &unit, &count);
    // Most ticks end here: the text is rewritten when the unit or the count differs from what is
    // shown.
    if (!force && r.shownOnline == 0 && unit == r.shownUnit && count == r.shownCount) return;
    r.shownOnline = 0;
    r.shownUnit = unit;
    r.shownCount = count;
    if (status) {
        // With no recorded minutes or a count of 0 there is no time to show, so the plain offline
        // text 493 takes its place.
        const bool known = GuildMemberMinutes(*m) != 0 && count != 0;
        GuildSetText(status, known ? ConstTimeFormatElapsedDesc({unit, count}) : TextEncodeId(493));
        GuildSetColor(status, COLOR_OFFLINE);
    }
    GuildSetColor(name, COLOR_OFFLINE);
}

void RefreshMenuEnable(u32 row, const Row &r) {
    const GuildMember *m = RowMember(r);
    FrameEnable(FrameGetChild(row, ROW_MENU), m && GuildMemberMenuEnabled(*m) ? 1 : 0);
}

void FillMenu(u32 menu, const Row &r) {
    const GuildMember *m = RowMember(r);
    if (!m) return;
    // GuildMemberMenuBuild must not write more than eight entries.
    GuildMenuEntry entries[8];
    const u32 count = GuildMemberMenuBuild(*m, entries);
    const UiGuildCliProcs &g = GuildCli();
    for (u32 i = 0; i < count; ++i) {
        // A divider goes wherever the section changes, never before the first entry: sections 1,
        // 1, 2 get one, ahead of the third.
        if (i && entries[i].section != entries[i - 1].section)
            FrameSendMessage(menu, UI_DROP_MENU_MSG_ADD_DIVIDER, nullptr, nullptr);
        const GuildMenuEntry &e = entries[i];
        // A param of 1 puts the member's name into the text, 2 the name of the player's guild;
        // other values take the text as it is.
        const TextCoded *text = e.param == 1   ? TextEncode(e.text, {TextParamText(7, GuildText(m->name))})
                                : e.param == 2 ? TextEncode(e.text, {TextParamText(7, g.guildCliGetName(g.guildCliGetMyGuildId()))})
                                               : TextEncodeId(e.text);
        UiCtlDropMenuEntry entry{e.action, {nullptr, nullptr, nullptr, text}};
        FrameSendMessage(menu, e.enabled ? UI_DROP_MENU_MSG_ADD : UI_DROP_MENU_MSG_ADD_DISABLED, &entry, nullptr);
    }
}

// Reached from the menu and from a double click; an offline member is ignored in both cases.
void Whisper(const GuildMember &m) {
    if (GuildMemberStatus(m) == 0) return;
    FrameBroadcastMessage(UI_MSG_WHISPER_TO, (void *)GuildText(m.name), nullptr);
}

// Action 19 is carried out at once. The others need a confirmation text, and one without it does
// nothing. The action is stored in the row before the box opens, for Confirmed to pick up.
void Choose(u32 row, Row &r, u32 action) {
    const GuildMember *m = RowMember(r);
    if (!m) return;
    if (action == 19) {
        Whisper(*m);
        return;
    }
    const u32 text = GuildMenuConfirmText(action);
    if (!text) return;
    r.action = action;
    // The two leaving actions concern the player's own guild, so their question carries no member
    // name.
    const bool own = action == TRANSACTION_LEAVE_GUILD || action == TRANSACTION_LEAVE;
    GuildConfirm(row, ROW_CONFIRM, 0x294030, own ? TextEncodeId(text) : TextEncode(text, {TextParamText(7, GuildText(m->name))}),
                 action);
}

// The member is looked up again, as he may have gone while the box was open. Clearing the action
// first means one choice starts at most one transaction. Leaving is sent with the guild's name,
// the other actions with the member's.
void Confirmed(Row &r) {
    const GuildMember *m = RowMember(r);
    const u32 action = r.action;
    r.action = 0;
    if (!m || !action) return;
    if (action == TRANSACTION_LEAVE_GUILD || action == TRANSACTION_LEAVE) {
        const UiGuildCliProcs &g = GuildCli();
        GuildTransactionBegin(action, 0, g.guildCliGetName(g.guildCliGetMyGuildId()));
    } else {
        GuildTransactionBegin(action, 0, GuildText(m->name));
    }
}

i32 RowProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 row = hdr.frameId;
    // The frame's param slot holds the Row pointer; it is set on creation, so r is replaced in
    // that case.
    Row *r = hdr.param ? (Row *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        r = new Row{*GuildCreateParam<u32>(data)};
        *hdr.param = r;
        // SortRows and GroupCounts read the slot from here, so it must be set before the list is
        // sorted or counted.
        FrameSetUserData(row, r->slot);
        const GuildMember *m = RowMember(*r);
        UiCtlDropMenuParam menu{UiCtlToggleBtnProc, nullptr};
        FrameCreate(row, 0, ROW_MENU, UiCtlDropMenuProc, &menu, nullptr);
        const u32 name = GuildLabel(row, 0, ROW_NAME, TextEncode(8, {TextParamText(7, m ? GuildText(m->name) : u"")}));
        GuildSetColor(name, m && m->rank == 1 ? COLOR_TEXT : COLOR_NAME);
        if (!m || m->rank != 1) GuildLabel(row, 0, ROW_STATUS, nullptr);
        RefreshRow(row, *r, true);
        RefreshMenuEnable(row, *r);
        const MemberTipParam tip{MemberTipFactory, r->slot};
        FrameSetTip(row, 0, UiTipCustomProc, &tip, sizeof(tip));
        // Each row listens by itself, because what its menu allows depends on the player's rank.
        FrameRegisterMessage(row, UI_MSG_GUILD_MY_RANK_CHANGED);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        // The row owns its Row; the slot is cleared with it so that no freed pointer stays behind.
        delete r;
        *hdr.param = nullptr;
        return 0;
    case GUILD_ROW_MSG_REFRESH:
        RefreshRow(row, *r, true);
        RefreshMenuEnable(row, *r);
        return 0;
    case GUILD_ROW_MSG_TICK: RefreshRow(row, *r, false); return 0;
    case UI_MSG_GUILD_MY_RANK_CHANGED: RefreshMenuEnable(row, *r); return 0;
    case FRAME_MSG_MOUSE_DOWN:
        if (data && ((const FrameMouseMsg *)data)->doubleClick)
            if (const GuildMember *m = RowMember(*r)) Whisper(*m);
        break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == ROW_MENU && n.notifyId == UI_DROP_MENU_NOTIFY_FILL) FillMenu(n.childId, *r);
        if (n.childCode == ROW_MENU && n.notifyId == UI_DROP_MENU_NOTIFY_CHOSEN) Choose(row, *r, n.value1);
        if (n.childCode == ROW_CONFIRM) {
            // This button alone carries out the stored action; another notification from the box
            // drops it.
            if (n.notifyId == DLG_MSG_NOTIFY_BTN_6) Confirmed(*r);
            else r->action = 0;
        }
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const float h = size.clientHeight;
        // The side the tip opens to depends on where the row lies, so it is chosen again at each
        // layout.
        PlaceTip(row);
        FrameSetPosition(FrameGetChild(row, ROW_MENU), {0, 0}, {h, h});
        // The menu button is a square as wide as the row is high, and name and status share the
        // rest. A row of 224 by 24 has the name at 24 and the status at 124, each 100 wide.
        const float half = (size.clientWidth - h) / 2;
        FrameSetPosition(FrameGetChild(row, ROW_NAME), {h, 0}, {half, h});
        if (const u32 status = FrameGetChild(row, ROW_STATUS))
            FrameSetPosition(status, {h + half, 0}, {half, h});
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        // Rows take the offered width and are 24 high whatever they contain.
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth, 24};
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}

} // namespace

i32 GuildRosterProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 roster = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: RosterCreate(roster); return 0;
    // Added and updated members both go to AddMember, which finds out for itself whether a row
    // exists and whether its rank still fits.
    case UI_MSG_GUILD_ROSTER_MEMBER_ADDED:
        if (data && ((const UiMsgGuildMember *)data)->member)
            AddMember(roster, *((const UiMsgGuildMember *)data)->member, true);
        return 0;
    case UI_MSG_GUILD_ROSTER_MEMBER_REMOVED:
        if (data) RemoveRow(roster, ((const UiMsgValue *)data)->value);
        return 0;
    case UI_MSG_GUILD_ROSTER_MEMBER_UPDATED:
        if (data && ((const UiMsgGuildMemberUpdated *)data)->member) {
            const GuildMember &m = *((const UiMsgGuildMemberUpdated *)data)->member;
            AddMember(roster, m, true);
        }
        return 0;
    // Only the groups and their invite boxes are handled here; the rows get the same message and
    // update their own menus.
    case UI_MSG_GUILD_MY_RANK_CHANGED: SetInvitePermission(roster, InvitePermission()); return 0;
    case UI_MSG_GUILD_RECORD_STORED:
        if (data && ((const UiMsgValue *)data)->value == GuildCli().guildCliGetMyGuildId()) RefreshTabard(roster);
        return 0;
    case FRAME_MSG_TIMER:
        Tick(roster);
        FrameTimerSet(roster, TIMER_TICK, TICK_SECONDS);
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // The list and the tabard are both given the whole area, one over the other.
        FrameSetPosition(Members(roster), {0, 0}, {size.clientWidth, size.clientHeight});
        FrameSetPosition(FrameGetChild(roster, ROSTER_TABARD), {0, 0}, {size.clientWidth, size.clientHeight});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// Returns the group's frame, or 0 with both counts set to 0 when the rank has no group.
u32 GuildRosterGroupCounts(u32 roster, u32 rank, u32 *total, u32 *online) {
    const u32 group = GroupFrame(roster, rank);
    if (group) GroupCounts(group, total, online);
    else *total = *online = 0;
    return group;
}
u32 GuildRosterFindRow(u32 roster, u32 slot) {
    return FindRow(roster, slot, nullptr);
}

// The result lies in a buffer that the next call on the same thread overwrites, so it has to be
// used or copied before then. An unknown slot gives text 0.
const TextCoded *GuildMemberTipText(u32 slot, u32 nowMs) {
    const GuildMember *m = GuildCli().guildCliGetMember(slot);
    if (!m) return TextEncodeId(0);
    static thread_local TArray<TextCoded> s_buffer;
    s_buffer.SetCount(0);
    auto line = [](bool first) {
        if (!first) TextAppendId(&s_buffer, 2);
    };
    TextAppend(&s_buffer, 8, {TextParamText(7, GuildText(m->name))});
    // The second name gets its own line when it differs from the first within
    // GUILD_MEMBER_NAME_CHARS characters.
    if (StrCmp(m->name, m->name2, GUILD_MEMBER_NAME_CHARS) != 0) {
        line(false);
        TextAppend(&s_buffer, 559, {TextParamText(7, GuildText(m->name2))});
    }
    line(false);
    TextAppend(&s_buffer, m->rank <= 2 ? 553 : 554, {TextParamCoded(10, GuildDateText(m->memberValue2))});
    line(false);
    TextAppend(&s_buffer, 555, {TextParamText(7, GuildText(m->name3))});
    // Ranks 1 and 2 end here, without a note or a status line.
    if (m->rank > 2) {
        if (m->note[0]) {
            line(false);
            TextAppend(&s_buffer, 8, {TextParamText(7, GuildText(m->note))});
        }
        const u32 s = GuildMemberStatus(*m);
        const TextCoded *status = TextEncodeId(s < 4 ? s_statusTexts[s] : s_statusTexts[1]);
        line(false);
        // Without recorded minutes the status stands alone; otherwise the elapsed time is added to
        // it.
        if (GuildMemberMinutes(*m)) {
            // The time is held at the 32-bit maximum: 5000000000 seconds become 4294967295, where
            // a bare cast would wrap to 705032704.
            const u64 seconds = GuildMemberOfflineSeconds(*m, nowMs);
            TextAppend(&s_buffer, 38395,
                       {TextParamCoded(10, status),
                        TextParamCoded(11, ConstTimeFormatElapsed(seconds > 0xFFFFFFFFull ? 0xFFFFFFFFu : (u32)seconds))});
        } else {
            TextAppend(&s_buffer, 557, {TextParamCoded(10, status)});
        }
    }
    return s_buffer.Ptr();
}
