// The alliance page: the guilds of the player's alliance in groups by alliance state, the leading guild's
// tabard, incoming alliance invitations and the alliance actions the player's position allows.
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/panels/guild.h"
#include "game/ui/game/panels/guildalliance.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "game/ui/uitabard.h"
#include "game/world/guild/gucliapi.h"

#include <cstring>

namespace {

// Child codes of the page. The five buttons have to stay contiguous from PAGE_KICK to PAGE_VISIT,
// because the notification handler recognises a button press by that range.
enum : u32 {
    PAGE_LIST = 0,
    PAGE_TABARD = 1,
    PAGE_INVITES = 2,
    PAGE_KICK = 3,
    PAGE_LEAVE = 4,
    PAGE_TRAVEL = 5,
    PAGE_ACCEPT = 6,
    PAGE_VISIT = 7,
    PAGE_CONFIRM = 8,
};
// Child codes of a group. They don't give the visual order: the layout stacks header, note, invite
// box and rows.
enum : u32 { GROUP_HEADER = 0, GROUP_INVITE = 1, GROUP_ROWS = 2, GROUP_NOTE = 3 };
enum : u32 { ROW_SELECTION = 0, ROW_TABARD = 1, ROW_FACTION = 2, ROW_TITLE = 3, ROW_JOINED = 4 };
// State 2 has no constant but is a valid group as well; the loops over the groups run from 1 to 3.
constexpr u32 STATE_ASKING = 1, STATE_LEADER = 3;

// Per-page state, allocated on FRAME_MSG_CREATE and kept behind the frame's parameter until
// FRAME_MSG_DESTROY deletes it.
struct Page {
    // The one guild selected across all three group lists, 0 for none.
    u32 selectedGuildId = 0;
    // The request this page waits for, 0 for none. While it is set, every button is disabled.
    u32 transactionId = 0;
};

u32 List(u32 page) {
    return FrameGetChild(page, PAGE_LIST);
}
// The alliance state doubles as the item code of the group in the list, so a group finds its own
// state with FrameGetChildCode. Callers take 0 to mean that the group doesn't exist.
u32 GroupFrame(u32 page, u32 state) {
    return CtlFrameListGetItemFrameId(List(page), state);
}
u32 Rows(u32 group) {
    return FrameGetChild(group, GROUP_ROWS);
}

bool InHallWithoutFlag() {
    const UiGuildCliProcs &g = GuildCli();
    return g_missionCliSeam.Get()->missionCliGetMapType() == 4 && !g.guildCliHasServerFlagA(g.guildCliGetMyGuildId());
}

// Answers 1 when a belongs after b, as SortRows does for names. Here the lower state goes after
// the higher one, so the groups run 3, 2, 1.
i32 SortGroups(u32 a, u32 b) {
    return FrameGetChildCode(a) < FrameGetChildCode(b) ? 1 : 0;
}
// A row's item code is its guild id, so names are looked up at each comparison. A guild without a
// name compares as the empty string and comes before the named ones.
i32 SortRows(u32 a, u32 b) {
    const wchar *nameA = GuildCli().guildCliGetName(FrameGetChildCode(a));
    const wchar *nameB = GuildCli().guildCliGetName(FrameGetChildCode(b));
    return StrCmp(nameA ? nameA : u"", nameB ? nameB : u"", GUILD_NAME_CHARS) > 0 ? 1 : 0;
}

i32 GroupProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 RowProc(const FrameMsgHdr &hdr, void *data, void *out);

// Besides deciding about the invite box, this keeps the asking group in the list while it has no
// rows.
bool InvitePermission(u32 page) {
    return !GuildObserving() && GuildCli().guildCliIsAllianceLeader();
}

// Counts the rows by walking the list and shows the number only above one: three guilds in state 2
// give text 33692 with title 505 and the number 3, while a single guild gives the plain title 505.
void RefreshGroupHeader(u32 group) {
    const u32 state = FrameGetChildCode(group);
    const u32 title = state == 3 ? 504 : state == 2 ? 505 : 506;
    u32 count = 0, frame = 0, code = 0;
    CtlFrameListGetItem(Rows(group), CTL_FRAMELIST_FIRST, 0, &frame, &code);
    while (frame) {
        ++count;
        // Cleared before each step, so the loop ends when the list has no further item to write
        // into it.
        frame = 0;
        CtlFrameListGetItem(Rows(group), CTL_FRAMELIST_AFTER, code, &frame, &code);
    }
    const TextCoded *text = count > 1 ? TextEncode(33692, {TextParamCoded(10, TextEncodeId(title)), TextParamNumber(1, count)})
                                      : TextEncodeId(title);
    FrameSendMessage(FrameGetChild(group, GROUP_HEADER), UI_GROUP_HEADER_MSG_SET_CAPTION, (void *)text, nullptr);
}

// Only the asking group has a note and an invite box. The note names the first obstacle in the
// order not leader, status below 20, faction 4; text 514 appears when none applies, which is also
// the condition for the box. A leader with status 25 and faction 4 gets 33162 and no box. An
// observer gets neither.
void RefreshAskingNotes(u32 group) {
    if (FrameGetChildCode(group) != STATE_ASKING) return;
    const UiGuildCliProcs &g = GuildCli();
    const u32 own = g.guildCliGetMyGuildId();
    // Starting from 4 makes a guild whose faction isn't filled in count as faction 4, the value
    // tested below.
    u32 faction = 4, points = 0;
    g.guildCliGetFaction(own, &faction, &points);
    const u32 status = g.guildCliGetStatus(own);
    const bool leader = g.guildCliIsAllianceLeader();
    u32 note = 0;
    if (!GuildObserving()) note = !leader ? 33164 : status < 20 ? 33165 : faction == 4 ? 33162 : 514;
    u32 label = FrameGetChild(group, GROUP_NOTE);
    if (note) {
        if (!label) label = GuildLabel(group, 0, GROUP_NOTE, nullptr);
        GuildSetText(label, TextEncodeId(note));
    } else if (label) {
        FrameDestroy(label);
    }
    const bool box = !GuildObserving() && leader && status >= 20 && faction != 4;
    const u32 existing = FrameGetChild(group, GROUP_INVITE);
    if (box && !existing) {
        // The create parameter points to this local, so the box has to read it while it is being
        // created.
        u32 type = 0;
        FrameCreate(group, 0, GROUP_INVITE, GuildInviteEditProc, &type, nullptr);
    } else if (!box && existing) {
        FrameDestroy(existing);
    }
    // A note or box that came or went changes the group's height, so the layout has to run again.
    FrameInvalidatePosition(group);
}

// A set bit means collapsed: with the bits at 4 (1 << 2), the group of state 2 is closed and the
// others are open. Without a context every group is open. The header itself is never hidden, so
// the group can be opened again.
void ApplyCollapsed(u32 group) {
    const u32 state = FrameGetChildCode(group);
    const GuildContext *context = GuildContextGet();
    u32 open = context && (context->collapsedAllianceGroups & (1u << state)) ? 0 : 1;
    FrameSendMessage(FrameGetChild(group, GROUP_HEADER), UI_GROUP_HEADER_MSG_SET_OPEN, &open, nullptr);
    for (u32 code : {GROUP_INVITE, GROUP_ROWS, GROUP_NOTE})
        if (const u32 child = FrameGetChild(group, code)) FrameShow(child, open);
    // The stack layout counts only shown children, so hiding or showing them changes the height.
    FrameInvalidatePosition(group);
}

// Returns the group of the state and creates it when needed, so there is one group per state at
// most. Creation runs GroupProc, which sets the header, notes and collapsed state itself.
u32 EnsureGroup(u32 page, u32 state) {
    if (const u32 group = GroupFrame(page, state)) return group;
    const u32 group = CtlFrameListAddItem(List(page), 0, state, GroupProc, nullptr);
    CtlSendMsg81(List(page), state);
    return group;
}

// Returns the group frame holding the guild's row, or 0 when it isn't listed. The first hit is
// enough because AddGuild takes a guild out of its old group before it enters another.
u32 FindGroupOf(u32 page, u32 guildId) {
    for (u32 state = 1; state <= 3; ++state)
        if (const u32 group = GroupFrame(page, state))
            if (CtlFrameListGetItemFrameId(Rows(group), guildId)) return group;
    return 0;
}

// Does nothing for a guild that isn't listed. It may clear the selection but leaves the buttons
// alone, so the caller has to refresh them.
void RemoveGuild(u32 page, Page &p, u32 guildId) {
    const u32 group = FindGroupOf(page, guildId);
    if (!group) return;
    CtlSendMsg72Value(Rows(group), guildId);
    if (p.selectedGuildId == guildId) p.selectedGuildId = 0;
    const u32 state = FrameGetChildCode(group);
    // Tested after the row was taken out. An emptied group goes away, except the asking group
    // while the player may invite, since that group holds the invite box; a group that stays gets
    // its count renewed.
    if (CtlFrameListIsEmpty(Rows(group)) && !(state == STATE_ASKING && InvitePermission(page)))
        CtlSendMsg72Value(List(page), state);
    else
        RefreshGroupHeader(group);
}

// Brings the list in line with one alliance entry: an unchanged state only refreshes the row, a
// new state moves it. A guild going from state 1 to 2 loses its row in group 1, perhaps along with
// the group, and gets a new one in group 2.
void AddGuild(u32 page, Page &p, const GuildAllianceEntry &entry) {
    // Checked first because the state becomes a group code and a bit number, and FindGroupOf looks
    // only at 1 to 3. A guild with another state is dropped from the page.
    if (entry.allianceRank < 1 || entry.allianceRank > 3) {
        LogPrintfA(2, "Guild: alliance guild %u has the state %u", entry.guildId, entry.allianceRank);
        RemoveGuild(page, p, entry.guildId);
        return;
    }
    if (!entry.guildId) return;
    const u32 old = FindGroupOf(page, entry.guildId);
    if (old && FrameGetChildCode(old) == entry.allianceRank) {
        FrameSendMessage(CtlFrameListGetItemFrameId(Rows(old), entry.guildId), GUILD_ALLIANCE_ROW_MSG_REFRESH, nullptr,
                         nullptr);
        return;
    }
    // Has to be remembered before RemoveGuild, which clears the selection of the guild it removes.
    const bool selected = p.selectedGuildId == entry.guildId;
    if (old) RemoveGuild(page, p, entry.guildId);
    const u32 group = EnsureGroup(page, entry.allianceRank);
    u32 id = entry.guildId;
    CtlFrameListAddItem(Rows(group), 0, entry.guildId, RowProc, &id);
    CtlSendMsg81(Rows(group), entry.guildId);
    RefreshGroupHeader(group);
    if (selected) {
        CtlFrameListSetSelection(Rows(group), entry.guildId);
        p.selectedGuildId = entry.guildId;
    }
}

// Creates the asking group when the player may invite and none exists, and removes it when the
// right is gone and no guild is in it. In the remaining cases an existing group only gets its note
// and box renewed; a new group has done that on creation.
void SetInvitePermission(u32 page, bool on) {
    const u32 group = GroupFrame(page, STATE_ASKING);
    if (on && !group) EnsureGroup(page, STATE_ASKING);
    else if (!on && group && CtlFrameListIsEmpty(Rows(group))) CtlSendMsg72Value(List(page), STATE_ASKING);
    else if (group) RefreshAskingNotes(group);
}

// Shows the tabard of the alliance's leading guild, and hides the frame when that guild has no
// tabard data.
void RefreshTabard(u32 page) {
    const UiGuildCliProcs &g = GuildCli();
    const u8 *tabard = g.guildCliGetTabard(g.guildCliGetAllianceLeaderId());
    const u32 frame = FrameGetChild(page, PAGE_TABARD);
    UiCtlTabardData d{0, tabard};
    FrameSendMessage(frame, UI_TABARD_MSG_SET, &d, nullptr);
    FrameShow(frame, tabard ? 1 : 0);
}

// The invitation list exists only while there are invitations of kind 0. The page's form is
// switched with it, and the layout runs again because the list takes space above the groups.
void RefreshInviteList(u32 page) {
    const bool any = GuildCli().guildCliInviteGetCount(0) != 0;
    const u32 list = FrameGetChild(page, PAGE_INVITES);
    if (any && !list) {
        u32 kind = 0;
        FrameCreate(page, 0, PAGE_INVITES, GuildInviteListProc, &kind, u"InviteList");
    } else if (!any && list) {
        FrameDestroy(list);
    }
    FrameApplyForm(page, any ? u"GuildAlliance-IncomingInvites" : u"GuildAlliance");
    FrameInvalidatePosition(page);
}

} // namespace

// Decides from the selection and the client's guild data alone, without touching a frame. The
// indices are 0 kick, 1 leave, 2 travel, 3 accept and 4 visit, in the order of the codes in
// RefreshButtons. A pending transaction disables buttons but doesn't hide them. For an alliance
// leader with an asking guild selected, kick is hidden, accept is enabled and visit is disabled.
GuildAllianceButtons GuildAllianceButtonsGet(u32 selectedGuildId, bool transactionPending) {
    const UiGuildCliProcs &g = GuildCli();
    GuildAllianceButtons b{};
    const bool L = g.guildCliIsAllianceLeader();
    const bool selected = selectedGuildId != 0;
    const bool own = selected && selectedGuildId == g.guildCliGetMyGuildId();
    const u32 state = selected ? g.guildCliAllianceGetRank(selectedGuildId) : 0;
    const bool ask = selected && state == STATE_ASKING;
    // Common condition of every enabled flag: without a selection, buttons may be shown but can't
    // be pressed.
    const bool ready = selected && !transactionPending;
    const bool rank5 = g.guildCliGetMyRank() == GUILD_RANK_LEADER;
    const bool hall = InHallWithoutFlag();
    // With nothing selected, own and ask are both false, so an alliance leader sees a disabled
    // kick button.
    b.shown[0] = L && !own && !ask;
    b.enabled[0] = ready && L && !own && !ask;
    b.shown[1] = own && rank5;
    // In the leading guild the button is shown to the guild's leader but stays disabled.
    b.enabled[1] = ready && own && rank5 && state != STATE_LEADER;
    b.exists[2] = hall;
    b.shown[2] = hall && own;
    b.enabled[2] = ready && own;
    b.shown[3] = L && ask;
    b.enabled[3] = ready && L && ask;
    b.exists[4] = GuildMapWorld() != 1;
    // The exact counterpart of the travel button: for the own guild in the hall travel is shown
    // instead, so the two never appear together.
    b.shown[4] = b.exists[4] && !(own && hall);
    // ready is tested before the status, so the status is never asked for guild id 0.
    b.enabled[4] = b.shown[4] && ready && g.guildCliGetStatus(selectedGuildId) >= 40 && !ask;
    b.exists[0] = b.exists[1] = b.exists[3] = true;
    return b;
}

namespace {

void RefreshButtons(u32 page, const Page &p) {
    const GuildAllianceButtons b = GuildAllianceButtonsGet(p.selectedGuildId, p.transactionId != 0);
    const u32 codes[5] = {PAGE_KICK, PAGE_LEAVE, PAGE_TRAVEL, PAGE_ACCEPT, PAGE_VISIT};
    for (u32 i = 0; i < 5; ++i) {
        const u32 button = FrameGetChild(page, codes[i]);
        // Travel and visit are created only when the map allows them, so either may be absent.
        if (!button) continue;
        FrameShow(button, b.exists[i] && b.shown[i] ? 1 : 0);
        FrameEnable(button, b.enabled[i] ? 1 : 0);
    }
}

// Asks before a transaction is sent. The type is stored as the box's user data and comes back
// through the page's notification handler to Confirmed. Every type other than kick and leave gets
// the accept text 1850.
void Confirm(u32 page, const Page &p, u32 type) {
    const wchar *name = GuildCli().guildCliGetName(p.selectedGuildId);
    const TextCoded *text = type == TRANSACTION_ALLIANCE_KICK   ? TextEncode(612, {TextParamText(7, name ? name : u"")})
                            : type == TRANSACTION_LEAVE_ALLIANCE ? TextEncodeId(597)
                                                                 : TextEncode(1850, {TextParamText(7, name ? name : u"")});
    GuildConfirm(page, PAGE_CONFIRM, 0x254030, text, type);
}

// The operand depends on the type: a kick passes the guild's id and name, leaving passes the name
// of the alliance's leading guild, and accepting passes the selected guild's name. An unknown type
// returns before the pending id is touched.
void Confirmed(u32 page, Page &p, u32 type) {
    const UiGuildCliProcs &g = GuildCli();
    const wchar *name = g.guildCliGetName(p.selectedGuildId);
    u32 id = 0;
    switch (type) {
    case TRANSACTION_ALLIANCE_KICK: id = GuildTransactionBegin(type, p.selectedGuildId, name); break;
    case TRANSACTION_LEAVE_ALLIANCE:
        id = GuildTransactionBegin(type, 0, g.guildCliGetName(g.guildCliGetAllianceLeaderId()));
        break;
    case TRANSACTION_ALLIANCE_ACCEPT: id = GuildTransactionBegin(type, 0, name); break;
    default: return;
    }
    // An id of 0 means that nothing is left to wait for, so the buttons stay usable; any other id
    // blocks them until the matching UI_MSG_GUILD_TRANSACTION_DONE.
    p.transactionId = id;
    RefreshButtons(page, p);
}

// Kick, leave and accept only open the confirmation here; travel and visit are broadcast at once,
// for other frames to act on.
void Press(u32 page, Page &p, u32 code) {
    switch (code) {
    case PAGE_KICK: Confirm(page, p, TRANSACTION_ALLIANCE_KICK); break;
    case PAGE_LEAVE: Confirm(page, p, TRANSACTION_LEAVE_ALLIANCE); break;
    case PAGE_ACCEPT: Confirm(page, p, TRANSACTION_ALLIANCE_ACCEPT); break;
    case PAGE_TRAVEL: FrameBroadcastMessage(UI_MSG_TRAVEL_REQUEST, nullptr, nullptr); break;
    case PAGE_VISIT: {
        UiMsgGuildSelected msg{};
        // Copies the whole key out of client data, so the selected guild must be one that has a
        // key there.
        memcpy(msg.key, GuildCli().guildCliAllianceGetGuid(p.selectedGuildId), sizeof(msg.key));
        FrameBroadcastMessage(UI_MSG_GUILD_SELECTED, &msg, nullptr);
        break;
    }
    }
}

// Each group has a list with a selection of its own, so the other lists are cleared to keep one
// selected guild on the page. Group 0 with guild 0 clears all of them.
void OnSelected(u32 page, Page &p, u32 group, u32 guildId) {
    for (u32 state = 1; state <= 3; ++state)
        if (const u32 other = GroupFrame(page, state))
            if (other != group) CtlFrameListClearSelection(Rows(other));
    p.selectedGuildId = guildId;
    RefreshButtons(page, p);
}

// A group handles its header and notes itself and passes its rows' selection and clicks up, so
// that the page alone decides about the selection.
i32 GroupProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 group = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        FrameCreate(group, 0, GROUP_HEADER, UiCtlGroupHeaderProc, nullptr, nullptr);
        const u32 rows = FrameCreate(group, 0, GROUP_ROWS, CtlFrameListSelectableProc, nullptr, nullptr);
        CtlFrameListSetSortHandler(rows, SortRows);
        RefreshGroupHeader(group);
        RefreshAskingNotes(group);
        // Runs last, since it hides or shows the children that the calls above created.
        ApplyCollapsed(group);
        // The other groups have no note that depends on these messages.
        if (FrameGetChildCode(group) == STATE_ASKING)
            for (u32 msg : {UI_MSG_ALLIANCE_CHANGED, UI_MSG_GUILD_MY_RANK_CHANGED, UI_MSG_GUILD_FACTION_CHANGED,
                            UI_MSG_GUILD_STATUS_CHANGED})
                FrameRegisterMessage(group, msg);
        return 0;
    }
    case UI_MSG_ALLIANCE_CHANGED:
    case UI_MSG_GUILD_MY_RANK_CHANGED:
    case UI_MSG_GUILD_FACTION_CHANGED:
    case UI_MSG_GUILD_STATUS_CHANGED: RefreshAskingNotes(group); return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == GROUP_HEADER && n.notifyId == 6) {
            // Flips the bit of this state in the shared context, where it outlives the page.
            // Without a context nothing is stored and the group stays open.
            if (GuildContext *context = GuildContextGet())
                context->collapsedAllianceGroups ^= 1u << FrameGetChildCode(group);
            ApplyCollapsed(group);
            return 0;
        }
        // The rows' selection and clicks go on to the page.
        if (n.childCode == GROUP_ROWS && n.notifyId >= CTL_FRAMELIST_NOTIFY_ITEM &&
            n.notifyId <= CTL_FRAMELIST_NOTIFY_SELECTED) {
            FrameNotifyParent(group, n.notifyId, n.value1, n.value2);
            return 0;
        }
        break;
    }
    case FRAME_MSG_SIZE:
        // The same codes in the same order as in FRAME_MSG_MEASURE below; if one list changes, the
        // other has to follow, or the measured height no longer fits the children.
        GuildStackLayout(group, {GROUP_HEADER, GROUP_NOTE, GROUP_INVITE, GROUP_ROWS}, *(const FrameMsgSize *)data);
        return 0;
    case FRAME_MSG_MEASURE:
        return GuildStackMeasure(group, {GROUP_HEADER, GROUP_NOTE, GROUP_INVITE, GROUP_ROWS},
                                 *(const FrameMsgMeasure *)data);
    }
    return FrameDefProc(hdr, data, out);
}

// Reads everything anew by guild id, so it serves both creation and later record messages. The
// labels and the tabard frame must already exist.
void RefreshRow(u32 row) {
    const UiGuildCliProcs &g = GuildCli();
    const u32 id = FrameGetChildCode(row);
    u32 faction = 4, points = 0;
    g.guildCliGetFaction(id, &faction, &points);
    GuildSetText(FrameGetChild(row, ROW_FACTION), TextEncode(34456, {TextParamNumber(1, points)}));
    const wchar *name = g.guildCliGetName(id), *tag = g.guildCliGetTag(id);
    // The title needs both name and tag; while either is missing or empty, text 0 is set instead.
    GuildSetText(FrameGetChild(row, ROW_TITLE), name && tag && *name && *tag ? GuildTitleText(name, tag) : TextEncodeId(0));
    const u8 *tabard = g.guildCliGetTabard(id);
    UiCtlTabardData d{0, tabard};
    FrameSendMessage(FrameGetChild(row, ROW_TABARD), UI_TABARD_MSG_SET, &d, nullptr);
    FrameShow(FrameGetChild(row, ROW_TABARD), tabard ? 1 : 0);
}

i32 RowProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 row = hdr.frameId;
    if (GuildRowItemMessage(hdr, data, ROW_TITLE, ROW_SELECTION)) return 0;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 select = FrameCreate(row, 0, ROW_SELECTION, GmCtlSelectionProc, nullptr, u"Selection");
        FrameSetSiblingOrder(select, 0, 0);
        UiCtlTabardData none{0, nullptr};
        FrameCreate(row, 0, ROW_TABARD, UiCtlTabardProc, &none, u"Tabard");
        FrameSetTextStyle(GuildLabel(row, 0, ROW_FACTION, nullptr, u"TxtFaction"), 2);
        const u32 title = GuildLabel(row, 0, ROW_TITLE, nullptr, u"TxtTitle");
        FrameSetTextStyle(title, 7);
        GuildSetColor(title, 0xFFF0F0F0);
        // The join day of the own alliance entry.
        const u32 id = FrameGetChildCode(row);
        // Chooses the wording of the date, 31678 for an asking guild and 566 otherwise. The choice
        // is made only here, which is enough because AddGuild builds a new row when the state
        // changes.
        const u32 state = GuildCli().guildCliAllianceGetRank(id);
        // An entry whose allianceValue is 0 gets no date label, which is why the size handler
        // looks the label up before placing it.
        for (const GuildAllianceEntry *e = GuildCli().guildCliAllianceGetNext(nullptr); e;
             e = GuildCli().guildCliAllianceGetNext(e))
            if (e->guildId == id && e->allianceValue) {
                const u32 joined = GuildLabel(row, 0, ROW_JOINED,
                                              TextEncode(state == STATE_ASKING ? 31678 : 566,
                                                         {TextParamCoded(10, GuildDateText(e->allianceValue))}),
                                              u"TxtJoinDate");
                FrameSetTextStyle(joined, 2);
            }
        RefreshRow(row);
        FrameApplyForm(row, u"GuildAllianceMember");
        FrameRegisterMessage(row, UI_MSG_GUILD_RECORD_STORED);
        FrameRegisterMessage(row, UI_MSG_GUILD_RECORD_SHORT_STORED);
        return 0;
    }
    case UI_MSG_GUILD_RECORD_STORED:
    case UI_MSG_GUILD_RECORD_SHORT_STORED:
        // The message goes out for every guild, so a row reacts only to its own id.
        if (data && ((const UiMsgValue *)data)->value == FrameGetChildCode(row)) RefreshRow(row);
        return 0;
    case GUILD_ALLIANCE_ROW_MSG_REFRESH: RefreshRow(row); return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth, 40};
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // The tabard is a square of the row's height and the texts share the rest. At 300 by 40,
        // the title is at (40, 20) with 260 by 20, the faction at (40, 0) and the date at (170,
        // 0), each 130 by 20.
        const float w = size.clientWidth, h = size.clientHeight;
        FrameSetPosition(FrameGetChild(row, ROW_SELECTION), {0, 0}, {w, h});
        FrameSetPosition(FrameGetChild(row, ROW_TABARD), {0, 0}, {h, h});
        FrameSetPosition(FrameGetChild(row, ROW_TITLE), {h, h / 2}, {w - h, h / 2});
        FrameSetPosition(FrameGetChild(row, ROW_FACTION), {h, 0}, {(w - h) / 2, h / 2});
        if (const u32 joined = FrameGetChild(row, ROW_JOINED))
            FrameSetPosition(joined, {h + (w - h) / 2, 0}, {(w - h) / 2, h / 2});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// Builds the frames before filling them: AddGuild needs the list, and the refresh calls need the
// buttons and the tabard.
void PageCreate(u32 page, Page &p) {
    CtlViewFrameDesc list{0, CtlFrameListProc, nullptr};
    const u32 view = FrameCreate(page, 0x20000, PAGE_LIST, UiCtlViewProc, &list, nullptr);
    CtlFrameListSortHandler sort = SortGroups;
    // Set before the first AddGuild, so the handler is in place when the groups arrive.
    FrameSendMessage(view, CTL_FRAMELIST_MSG_SET_SORT_HANDLER, (void *)sort, nullptr);
    UiCtlTabardData none{0, nullptr};
    const u32 tabard = FrameCreate(page, 0x6100, PAGE_TABARD, UiCtlTabardProc, &none, u"Tabard");
    FrameSetSiblingOrder(tabard, 0, 0);
    const struct {
        u32 code, text;
    } buttons[] = {{PAGE_KICK, 507}, {PAGE_LEAVE, 565}, {PAGE_ACCEPT, 509}};
    for (const auto &b : buttons) FrameCreate(page, 0x20000, b.code, UiCtlBtnProc, (void *)TextEncodeId(b.text), nullptr);
    if (InHallWithoutFlag()) FrameCreate(page, 0x20000, PAGE_TRAVEL, UiCtlBtnProc, (void *)TextEncodeId(512), nullptr);
    if (GuildMapWorld() != 1) FrameCreate(page, 0x20000, PAGE_VISIT, UiCtlBtnProc, (void *)TextEncodeId(508), nullptr);
    for (const GuildAllianceEntry *e = GuildCli().guildCliAllianceGetNext(nullptr); e;
         e = GuildCli().guildCliAllianceGetNext(e))
        AddGuild(page, p, *e);
    // If the loop already made the asking group, this only renews its note; otherwise a player who
    // may invite gets an empty group here to hold the invite box.
    SetInvitePermission(page, InvitePermission(page));
    RefreshButtons(page, p);
    RefreshInviteList(page);
    RefreshTabard(page);
    for (u32 msg : {UI_MSG_ALLIANCE_CHANGED, UI_MSG_ALLIANCE_GUILD_LEFT, UI_MSG_ALLIANCE_CLEARED,
                    UI_MSG_GUILD_MY_RANK_CHANGED, UI_MSG_GUILD_RECORD_STORED, UI_MSG_GUILD_RECORD_SHORT_STORED,
                    UI_MSG_GUILD_INVITE_ADDED, UI_MSG_GUILD_INVITE_REMOVED, UI_MSG_GUILD_TRANSACTION_DONE})
        FrameRegisterMessage(page, msg);
}

} // namespace

// Keeps the list, the buttons and the tabard in step with the guild messages and turns
// notifications of the children into transactions. The Page pointer is valid between create and
// destroy.
i32 GuildAllianceProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 page = hdr.frameId;
    Page *p = hdr.param ? (Page *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        p = new Page;
        *hdr.param = p;
        PageCreate(page, *p);
        return 0;
    case FRAME_MSG_DESTROY:
        delete p;
        *hdr.param = nullptr;
        return 0;
    case UI_MSG_ALLIANCE_CHANGED:
        if (data && ((const UiMsgGuildAllianceEntry *)data)->entry) {
            const GuildAllianceEntry &e = *((const UiMsgGuildAllianceEntry *)data)->entry;
            AddGuild(page, *p, e);
            // Only the own guild's entry can change what the player may do, so other entries leave
            // the permission alone.
            if (e.guildId == GuildCli().guildCliGetMyGuildId()) {
                SetInvitePermission(page, InvitePermission(page));
                RefreshButtons(page, *p);
            }
            if (e.allianceRank == STATE_LEADER) RefreshTabard(page);
        }
        return 0;
    case UI_MSG_ALLIANCE_GUILD_LEFT:
        if (data) {
            RemoveGuild(page, *p, ((const UiMsgValue *)data)->value);
            // Follows RemoveGuild, which may just have cleared the selection.
            RefreshButtons(page, *p);
        }
        return 0;
    case UI_MSG_ALLIANCE_CLEARED:
        // Forgotten before the list is told, so a deselection reported for the old guild no longer
        // matches and is ignored.
        p->selectedGuildId = 0;
        CtlSendMsg70(List(page));
        // A player who may still invite gets the empty asking group back.
        SetInvitePermission(page, InvitePermission(page));
        RefreshButtons(page, *p);
        return 0;
    case UI_MSG_GUILD_MY_RANK_CHANGED:
        SetInvitePermission(page, InvitePermission(page));
        RefreshButtons(page, *p);
        return 0;
    case UI_MSG_GUILD_RECORD_STORED:
    case UI_MSG_GUILD_RECORD_SHORT_STORED:
        // Rows listen for their own records; the page needs only the leading guild's, for the
        // large tabard.
        if (data && ((const UiMsgValue *)data)->value == GuildCli().guildCliGetAllianceLeaderId()) RefreshTabard(page);
        return 0;
    case UI_MSG_GUILD_INVITE_ADDED:
    case UI_MSG_GUILD_INVITE_REMOVED: RefreshInviteList(page); return 0;
    case UI_MSG_GUILD_TRANSACTION_DONE:
        // Requests of other pages end with the same message, so only the id this page waits for
        // releases the buttons.
        if (data && p->transactionId && ((const UiMsgGuildValues *)data)->value == p->transactionId) {
            p->transactionId = 0;
            RefreshButtons(page, *p);
        }
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == PAGE_CONFIRM) {
            // Only this button goes ahead; any other answer leaves everything as it was. The user
            // data is the transaction type stored by Confirm.
            if (n.notifyId == DLG_MSG_NOTIFY_BTN_6) Confirmed(page, *p, FrameGetUserData(n.childId));
            return 0;
        }
        if (n.childCode >= PAGE_KICK && n.childCode <= PAGE_VISIT && n.notifyId == 6) {
            Press(page, *p, n.childCode);
            return 0;
        }
        // Notes arrive nested: the outer one names the group frame and carries the code the group
        // passed on. For selection and deselection its value1 is the guild id; for a click its
        // value2 is a further note with the row's item code.
        if (n.childCode == PAGE_LIST && n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.value2) {
            // A group's rows report through the group: selection and double clicks.
            const CtlFrameListItemNote &note = *(const CtlFrameListItemNote *)n.value2;
            const u32 group = note.itemId;
            if (note.code == CTL_FRAMELIST_NOTIFY_SELECTED) OnSelected(page, *p, group, note.value1);
            // A deselection counts only while that guild is still the chosen one, so a late report
            // can't wipe a newer selection.
            if (note.code == CTL_FRAMELIST_NOTIFY_DESELECTED && p->selectedGuildId == note.value1)
                OnSelected(page, *p, 0, 0);
            if (note.code == CTL_FRAMELIST_NOTIFY_ITEM && note.value2) {
                const CtlFrameListItemNote &inner = *(const CtlFrameListItemNote *)note.value2;
                if (inner.code == 7) CtlFrameListSetSelection(Rows(group), inner.itemCode);
                if (inner.code == 8) {
                    // Selects first, because the button rules below work from p->selectedGuildId,
                    // which OnSelected sets.
                    CtlFrameListSetSelection(Rows(group), inner.itemCode);
                    const GuildAllianceButtons b = GuildAllianceButtonsGet(p->selectedGuildId, p->transactionId != 0);
                    if (b.exists[2] && b.shown[2]) Press(page, *p, PAGE_TRAVEL);
                    else if (b.exists[4] && b.shown[4]) Press(page, *p, PAGE_VISIT);
                }
            }
        }
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const float w = size.clientWidth, h = size.clientHeight;
        float x = w;
        // Placed from the right edge, 100 wide each, and hidden buttons leave no gap. At width 600
        // with only visit and kick shown, visit is at 500 and kick at 400.
        for (u32 code : {PAGE_VISIT, PAGE_ACCEPT, PAGE_TRAVEL, PAGE_LEAVE, PAGE_KICK}) {
            const u32 button = FrameGetChild(page, code);
            if (!button || !FrameIsShown(button)) continue;
            x -= 100;
            FrameSetPosition(button, {x, 0}, {100, 28});
        }
        // The buttons are 28 high, with 4 left free. An invitation list of 160 and another gap of
        // 4 move the start of the groups from 32 to 196.
        float bottom = 32;
        if (const u32 invites = FrameGetChild(page, PAGE_INVITES)) {
            FrameSetPosition(invites, {0, bottom}, {w, 160});
            bottom += 164;
        }
        // Clamped at 0, so a page too short for the parts above never gives the list a negative
        // height.
        FrameSetPosition(List(page), {0, bottom}, {w, h > bottom ? h - bottom : 0});
        FrameSetPosition(FrameGetChild(page, PAGE_TABARD), {0, bottom}, {w, h > bottom ? h - bottom : 0});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}
