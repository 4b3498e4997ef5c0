/*
 * Builds the friends panel from nested frames that talk by messages. The dialog holds either the
 * friend list or a sign-in panel; the list holds a status line and one group per display state,
 * and each group holds its entries. Player actions climb as notifications from entry to group,
 * which calls the friend client; rows are not touched at that point, but change when
 * UI_MSG_FRIEND_ messages reach the list and are passed down to the groups. Entries and groups
 * keep a heap record in their frame's param slot from create to destroy. Which groups are open is
 * a mask shared by them all that outlives the dialog.
 */
#include "game/ui/game/hud/gmfriends.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/net/cli/gcapi.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/hud/gmfriendrename.h"
#include "game/ui/uimsg.h"
#include "game/ui/uireauth.h"
#include "game/ui/uiseam.h"
#include "game/world/friend/friendtable.h"
#include "net/gamelib/gmname.h"

#include <algorithm>
#include <cstring>

namespace {

// One row per display state. itemCode is the group's item in the list's page, headerText and
// prompt are text ids, and category is where a name typed into the group's add line goes.
struct Group {
    u32 itemCode, headerText, flags, prompt, category;
};
// Indexed by the result of GmFriendDisplayState, so the rows must keep the order of the display
// states. No row sets both add flags, and the rows without an add line have prompt 0.
constexpr Group s_groups[FRIEND_DISPLAY_STATES] = {
    {2, 486, 0x6D, 497, FRIEND_CATEGORY_FRIEND},  {3, 487, 0x2C, 0, FRIEND_CATEGORY_FRIEND},
    {4, 488, 0xB2, 498, FRIEND_CATEGORY_IGNORED}, {5, 59771, 0x0B, 0, FRIEND_CATEGORY_LOCAL_A},
    {6, 59772, 0x0B, 0, FRIEND_CATEGORY_LOCAL_B},
};
constexpr u32 GROUP_FLAG_WHISPER = 0x01, GROUP_FLAG_FRIEND_ADD = 0x40, GROUP_FLAG_IGNORE_ADD = 0x80;
// The low six bits go to the character action button, so 0x6D passes 0x2D and 0xB2 passes 0x32.
// The whisper bit lies inside the mask: it reaches the button and also turns on the double click
// in GmFriendEntryProc.
constexpr u32 GROUP_ACTION_MASK = 0x3F;
constexpr u32 DISPLAY_GROUP_FRIENDS = FRIEND_DISPLAY_ONLINE, DISPLAY_GROUP_IGNORED = FRIEND_DISPLAY_IGNORED;

// The status line's choices: texts and the statuses they stand for.
constexpr u32 s_statusTexts[FRIEND_STATUSES] = {494, 491, 492, 493};
// Runs parallel to s_statusTexts. The drop list reports a position, not a status: position 1 shows
// text 491 and stands for status 3.
constexpr u32 s_statusValues[FRIEND_STATUSES] = {1, 3, 2, 0};

constexpr u32 TEXT_LITERAL = 8, TEXT_NAME_AND_CHARACTER = 489, TEXT_MAP = 2067, TEXT_STATUS_LABEL = 490;
constexpr u32 TEXT_STATUS_2 = 496, TEXT_STATUS_3 = 495;
constexpr u32 STYLE_LIST = 0x80, STYLE_VIEW = 0x20080, STYLE_GROUP_LIST = 0x300, STYLE_EDIT = 0x92E000;
constexpr u32 STYLE_TEXT = 0xA0000, STYLE_TEXT_PLAIN = 0xA0002, STYLE_RENAME = 0x30;
constexpr u32 FONT_VALUE_NAME = 16, TEXT_STYLE_STATUS_NAME = 8;
constexpr u32 STATUS_TEXT_COLOR = 0xFFF0F0F0, STATUS_NAME_COLOR = 0xFFFFEAB8;
constexpr float ENTRY_INSET = 1;
constexpr float STATUS_LINE_HEIGHT = 48;

u32 s_instanceCount = 0;
// Bit n is set while group n is open. All groups start open, which for five groups is 0x1F.
u32 s_openGroups = (1u << FRIEND_DISPLAY_STATES) - 1;

const UiFriendCliProcs &Friends() {
    return *g_uiFriendCliSeam.Get();
}

// Carries a small number in a message's data pointer; the receiver casts it back. Zero and false
// arrive as null, which the handlers of FRIEND_GROUP_MSG_ENABLE and FRIEND_GROUP_MSG_CLEAR test
// for.
void *Value(u32 v) {
    return (void *)(unsigned_ptr)v;
}

// Folds only a to z; other letters, accented ones included, are compared by their code unit.
wchar FoldAz(wchar c) {
    return c >= u'a' && c <= u'z' ? (wchar)(c - u'a' + u'A') : c;
}

// A name's order ignoring the case of A to Z.
i32 CompareNames(const wchar *a, const wchar *b) {
    for (; *a && *b; ++a, ++b)
        if (FoldAz(*a) != FoldAz(*b)) return FoldAz(*a) < FoldAz(*b) ? -1 : 1;
    // One name has ended, so the shorter sorts first: "Ann" against "anna" matches for three
    // characters and gives -1. Two names that end together give 0.
    return *a ? 1 : *b ? -1 : 0;
}

// Climbs the parents until it meets the friend list, since a group sits inside the page and view
// and is not its direct child. Returns 0 when no ancestor has that class.
u32 FriendListFrame(u32 frameId) {
    for (u32 id = FrameGetParent(frameId); id; id = FrameGetParent(id))
        if (FrameHasClass(id, GmFriendListProc)) return id;
    return 0;
}

// ---- The entry -----------------------------------------------------------------------------------------

struct Entry {
    u32 frameId;
    // Borrowed: the record is deleted without touching it, so the friend data must outlive the
    // frame.
    const FriendData *entry;
    // Taken once at creation and not updated. When a friend's status changes, the list removes the
    // entry and adds it anew.
    u32 display;
    u32 groupFlags;
};
constexpr u32 ENTRY_MSG_GET_NAME = 70;  // out: const wchar *
constexpr u32 ENTRY_MSG_GET_ENTRY = 71; // out: const FriendData *

// Valid only between the frame's create and destroy messages; outside them the param slot is empty
// and the assertion fires.
Entry *EntryOf(const FrameMsgHdr &hdr) {
    Entry *e = hdr.param ? (Entry *)*hdr.param : nullptr;
    ASSERTMSG(e, "ptr");
    return e;
}

// Hover wins over the display state, but only while the entry is enabled.
u32 NameColor(const Entry &e) {
    if (FrameIsEnabled(e.frameId) && FrameIsMouseOver(e.frameId)) return FRIEND_NAME_COLOR_HOVER;
    if (e.display == FRIEND_DISPLAY_ONLINE) return FRIEND_NAME_COLOR_ONLINE;
    if (e.display == FRIEND_DISPLAY_OFFLINE) return FRIEND_NAME_COLOR_OFFLINE;
    return FRIEND_NAME_COLOR_OTHER;
}

void ShowNameColor(const Entry &e) {
    const u32 color = NameColor(e);
    CtlTextSetColor(FrameGetChild(e.frameId, FRIEND_ENTRY_CHILD_NAME), &color);
}

// The entry's caption: its name, for friends online and the local categories with the character's name
// when it differs, and then the map the character is on.
void EntryCaption(const FriendData &entry, u32 display, TArray<wchar> *caption) {
    // Offline and ignored entries show the bare name, with neither character nor map.
    const bool withCharacter = display != FRIEND_DISPLAY_OFFLINE && display != FRIEND_DISPLAY_IGNORED;
    // The comparison ignores case, so friend name "Bob" with character "bob" shows just "Bob",
    // while a character "Alice" selects the text with both names.
    if (withCharacter && entry.characterName[0] && CompareNames(entry.friendName, entry.characterName))
        TextEncodeInto(caption, TEXT_NAME_AND_CHARACTER,
                       {TextParamText(TEXT_PARAM_STR1, entry.friendName),
                        TextParamText(TEXT_PARAM_STR1 + 1, entry.characterName)});
    else
        TextEncodeInto(caption, TEXT_LITERAL, {TextParamText(TEXT_PARAM_STR1, entry.friendName)});
    // A map id of 0 means there is no map to show; an id of MISSIONS or above is not looked up,
    // and the caption then stays as it is.
    if (!withCharacter || !entry.mapId) return;
    const ConstMissionClientData *map =
        entry.mapId < MISSIONS ? ConstMissionGetClientData(entry.mapId) : nullptr;
    if (!map) return;
    TArray<wchar> where;
    TextEncodeInto(&where, TEXT_MAP,
                   {TextParamText(TEXT_PARAM_STR1, u""),
                    TextParamCoded(TEXT_PARAM_CODED1 + 1, TextEncodeId(map->nameText))});
    // Coded strings follow one another: drop the first one's terminator.
    if (caption->Count() && !(*caption)[caption->Count() - 1]) caption->Truncate(caption->Count() - 1);
    caption->AddCount(where.Ptr(), where.Count());
}

void EntryCreate(const FrameMsgHdr &hdr, const FriendData *entry) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    ASSERTMSG(entry, "entry");
    // The record must be in the param slot before any later message reaches EntryOf. Flags start
    // at 0 because they depend on the display state computed here.
    Entry *e = new Entry{hdr.frameId, entry, GmFriendDisplayState(*entry), 0};
    *hdr.param = e;
    // The group's flags come from the entry's display state.
    e->groupFlags = e->display < FRIEND_DISPLAY_STATES ? s_groups[e->display].flags : 0;
    // This struct and the caption below are locals: the pointers given to the children hold only
    // until EntryCreate returns.
    GmFriendActionParam action{e->groupFlags & GROUP_ACTION_MASK, entry->friendName};
    FrameCreate(hdr.frameId, 0, FRIEND_ENTRY_CHILD_ACTION, g_gmViewPanelSeam.Get()->charActionProc, &action,
                nullptr);
    TArray<wchar> caption;
    EntryCaption(*entry, e->display, &caption);
    const u32 name =
        FrameCreate(hdr.frameId, e->groupFlags & GROUP_FLAG_WHISPER ? STYLE_TEXT : STYLE_TEXT_PLAIN,
                    FRIEND_ENTRY_CHILD_NAME, CtlTextProc, caption.Ptr(), nullptr);
    FrameSetTextStyle(name, (i32)FONT_VALUE_NAME);
    FrameSetMouseFlags(name, 0, (u32)-1);
    ShowNameColor(*e);
    // Only statuses 2 and 3 get a text of their own at the right edge; for the others no status
    // child exists, and the size handler must cope with that.
    const u32 statusText = entry->status == 2 ? TEXT_STATUS_2 : entry->status == 3 ? TEXT_STATUS_3 : 0;
    if (statusText) {
        const u32 status = FrameCreate(hdr.frameId, STYLE_TEXT, FRIEND_ENTRY_CHILD_STATUS, CtlTextProc,
                                       (void *)TextEncodeId(statusText), nullptr);
        CtlTextSetColor(status, &STATUS_TEXT_COLOR);
        FrameSetMouseFlags(status, 0, (u32)-1);
    }
}

// A missing child counts as width 0, so the layout reserves no room for it.
float MeasuredWidth(u32 id) {
    return id ? FrameMeasureUnbounded(id).x : 0;
}

} // namespace

// Maps an entry to its row in s_groups. Friends split in two by status, while the other categories
// map straight to one group. An unknown category returns FRIEND_DISPLAY_STATES, which is not a
// valid index, so callers check the range before using it.
u32 GmFriendDisplayState(const FriendData &entry) {
    switch (entry.category) {
    case FRIEND_CATEGORY_FRIEND:
        return entry.status == 0 || entry.status == FRIEND_STATUS_UNKNOWN ? FRIEND_DISPLAY_OFFLINE
                                                                          : FRIEND_DISPLAY_ONLINE;
    case FRIEND_CATEGORY_IGNORED: return FRIEND_DISPLAY_IGNORED;
    case FRIEND_CATEGORY_LOCAL_A: return FRIEND_DISPLAY_CATEGORY3;
    case FRIEND_CATEGORY_LOCAL_B: return FRIEND_DISPLAY_CATEGORY4;
    }
    return FRIEND_DISPLAY_STATES;
}

u32 GmFriendsGetOpenGroups() {
    return s_openGroups;
}

// Replaces the whole mask but sends nothing to groups already on screen; a group reads its bit
// when it is created and whenever RefreshShown runs.
void GmFriendsSetOpenGroups(u32 mask) {
    s_openGroups = mask;
}

// Handles one row: action button at the left, name in the middle, optional status text at the
// right. Whatever the player does here is reported to the parent as FRAME_NOTIFY_EX with an action
// code, which the group carries out in OnEntryAction.
i32 GmFriendEntryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // The data points to a slot that holds the create parameter, hence the extra dereference.
    case FRAME_MSG_CREATE: EntryCreate(hdr, *(const FriendData **)data); return 0;
    case FRAME_MSG_DESTROY:
        delete EntryOf(hdr);
        *hdr.param = nullptr;
        return 0;
    case ENTRY_MSG_GET_NAME: *(const wchar **)out = EntryOf(hdr)->entry->friendName; return 0;
    case ENTRY_MSG_GET_ENTRY: *(const FriendData **)out = EntryOf(hdr)->entry; return 0;
    // Adds to the insets already there and breaks, so the default handler still runs.
    case FRAME_MSG_GET_INSETS: {
        FrameInsets &insets = *(FrameInsets *)out;
        insets.y0 += ENTRY_INSET;
        insets.y1 += ENTRY_INSET;
        break;
    }
    case FRAME_MSG_MOUSE_HOVER: ShowNameColor(*EntryOf(hdr)); break;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        const Entry *e = EntryOf(hdr);
        // Groups without the whisper bit, offline and ignored, do not react to a double click.
        if (mouse.button == 0 && mouse.doubleClick && (e->groupFlags & GROUP_FLAG_WHISPER))
            FrameNotifyParent(hdr.frameId, FRAME_NOTIFY_EX, FRIEND_ACTION_WHISPER, 0);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &notify = *(const FrameNotifyData *)data;
        // The action button's choice arrives in value1 and is passed up under the entry's own
        // notification id, so the group sees menu choices and double clicks in the same form.
        if (notify.childCode == FRIEND_ENTRY_CHILD_ACTION && notify.notifyId == FRAME_NOTIFY_EX + 3)
            FrameNotifyParent(hdr.frameId, FRAME_NOTIFY_EX, notify.value1, 0);
        return 0;
    }
    // An entry takes the full width offered; only its height comes from its children.
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const u32 action = FrameGetChild(hdr.frameId, FRIEND_ENTRY_CHILD_ACTION);
        float height = action ? FrameMeasureUnbounded(action).y : 0;
        // Without a character action button of its own the name gives the height.
        if (height <= 0)
            height =
                FrameMeasure(FrameGetChild(hdr.frameId, FRIEND_ENTRY_CHILD_NAME), {measure.availWidth, 0}).y;
        *measure.size = {measure.availWidth, height};
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const u32 action = FrameGetChild(hdr.frameId, FRIEND_ENTRY_CHILD_ACTION);
        const u32 status = FrameGetChild(hdr.frameId, FRIEND_ENTRY_CHILD_STATUS);
        const float left = MeasuredWidth(action), right = MeasuredWidth(status);
        if (action) FrameSetPosition(action, {0, 0}, {left, size.clientHeight});
        if (status) FrameSetPosition(status, {size.clientWidth - right, 0}, {right, size.clientHeight});
        // The name gets what the two sides leave: with a width of 200, an action of 20 and a
        // status of 50 it starts at 20 and is 130 wide. In a row narrower than both sides the
        // width is held at 0 instead of going negative.
        FrameSetPosition(FrameGetChild(hdr.frameId, FRIEND_ENTRY_CHILD_NAME), {left, 0},
                         {std::max(0.0f, size.clientWidth - left - right), size.clientHeight});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The group -------------------------------------------------------------------------------------------

namespace {

// The record behind a group frame. The outer list holds the header, the add line if the group has
// one, and the entry list as its items.
struct GroupRecord {
    u32 frameId;
    // Row in s_groups and also the bit number in s_openGroups.
    u32 group;
    u32 list;    // the group's frame list
    u32 entries; // the entry list
};

GroupRecord *GroupOf(const FrameMsgHdr &hdr) {
    GroupRecord *g = hdr.param ? (GroupRecord *)*hdr.param : nullptr;
    ASSERTMSG(g, "ptr");
    return g;
}

bool IsOpen(const GroupRecord &g) {
    return (s_openGroups >> g.group) & 1;
}

// Returns the frame of the group's add line, or 0 for a group whose flags give it none.
u32 AddLine(const GroupRecord &g) {
    const u32 flags = s_groups[g.group].flags;
    const u32 code = flags & GROUP_FLAG_FRIEND_ADD   ? FRIEND_GROUP_ITEM_FRIEND_ADD
                     : flags & GROUP_FLAG_IGNORE_ADD ? FRIEND_GROUP_ITEM_IGNORE_ADD
                                                     : 0;
    return code ? CtlFrameListGetItemFrameId(g.list, code) : 0;
}

// Items other than the header show while enabled and the group is open; the group hides itself when its
// entry list is empty and no add line is enabled.
void RefreshShown(GroupRecord &g) {
    // Has to run after each change to the entries, the open bit or the enabled state of the add
    // line, since all three decide what is shown.
    const bool open = IsOpen(g);
    const u32 line = AddLine(g);
    if (line) CtlFrameListShowItem(g.list, FrameGetChildCode(line), open && FrameIsEnabled(line));
    CtlFrameListShowItem(g.list, FRIEND_GROUP_ITEM_ENTRIES, open);
    const bool empty = CtlFrameListIsEmpty(g.entries) != 0;
    // The open bit plays no part in hiding the group, so a closed group that has entries keeps its
    // header and can be opened again.
    FrameShow(g.frameId, !(empty && !(line && FrameIsEnabled(line))));
    // The group's height follows its entries: the lists around it lay out again.
    for (u32 id : {g.entries, g.list, g.frameId, FrameGetParent(g.frameId)}) FrameInvalidatePosition(id);
}

// Answers 1 only when A belongs after B; equal names give 0. The empty strings stand in if an item
// does not answer the message.
i32 SortByName(u32 itemA, u32 itemB) {
    const wchar *a = u"", *b = u"";
    FrameSendMessage(itemA, ENTRY_MSG_GET_NAME, nullptr, &a);
    FrameSendMessage(itemB, ENTRY_MSG_GET_NAME, nullptr, &b);
    return CompareNames(a, b) > 0;
}

void GroupCreate(const FrameMsgHdr &hdr, u32 group) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    ASSERTMSG(group < FRIEND_DISPLAY_STATES, "group < FRIEND_DISPLAY_STATES");
    GroupRecord *g = new GroupRecord{hdr.frameId, group, 0, 0};
    *hdr.param = g;
    const Group &row = s_groups[group];
    g->list = FrameCreate(hdr.frameId, STYLE_GROUP_LIST, FRIEND_GROUP_CHILD_LIST, CtlFrameListProc, nullptr,
                          nullptr);
    const u32 header = CtlFrameListAddItem(g->list, 0, FRIEND_GROUP_ITEM_HEADER, UiCtlGroupHeaderProc,
                                           (void *)TextEncodeId(row.headerText));
    // The header takes its state from the shared mask, so a rebuilt panel shows the groups as the
    // player left them.
    FrameSendMessage(header, UI_GROUP_HEADER_MSG_SET_OPEN, Value(IsOpen(*g)), nullptr);
    for (u32 flag : {GROUP_FLAG_FRIEND_ADD, GROUP_FLAG_IGNORE_ADD}) {
        if (!(row.flags & flag)) continue;
        const u32 code =
            flag == GROUP_FLAG_FRIEND_ADD ? FRIEND_GROUP_ITEM_FRIEND_ADD : FRIEND_GROUP_ITEM_IGNORE_ADD;
        const u32 edit = CtlFrameListAddItem(g->list, STYLE_EDIT, code, UiCtlEditProc, nullptr);
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_HINT, (void *)TextEncodeId(row.prompt), nullptr);
        // The same figure as the buffer size in OnAddLineConfirm; change the two together.
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, Value(FRIEND_NAME_CHARS + 1), nullptr);
    }
    g->entries = CtlFrameListAddItem(g->list, 0, FRIEND_GROUP_ITEM_ENTRIES, CtlFrameListProc, nullptr);
    // Set while the list is still empty, before the first entry can arrive by
    // FRIEND_GROUP_MSG_ADD.
    CtlFrameListSetSortHandler(g->entries, SortByName);
    // Needs both list and entries set in the record, so it comes last.
    RefreshShown(*g);
}

// Affects only the add lines the group really has; for a group without one it does nothing.
void EnableLines(GroupRecord &g, u32 enable) {
    for (u32 code : {FRIEND_GROUP_ITEM_FRIEND_ADD, FRIEND_GROUP_ITEM_IGNORE_ADD})
        if (const u32 line = CtlFrameListGetItemFrameId(g.list, code)) FrameEnable(line, enable);
}

void OnAddLineConfirm(GroupRecord &g, u32 line) {
    wchar name[FRIEND_NAME_CHARS + 1] = {};
    CtlEditGetText(line, FRIEND_NAME_CHARS + 1, name);
    if (!name[0]) return;
    // The name is tested before and after trimming: the second test stops input that consisted of
    // spaces alone.
    GmNameTrimSpaces(name);
    if (!name[0]) return;
    // Stays disabled while the request is pending, so the same name cannot be confirmed twice. The
    // list's FRIEND_GROUP_MSG_CLEAR enables it again on success and on failure.
    FrameEnable(line, 0);
    GmFriendAddName add{g.group, name};
    if (const u32 list = FriendListFrame(g.frameId))
        FrameSendMessage(list, FRIEND_LIST_MSG_ADD_NAME, &add, nullptr);
}

// entryId is the friend id, which serves as the item code in the entry list. Nothing happens if
// that item is gone. Move and remove only ask the client; the row itself goes when the list
// receives the matching message.
void OnEntryAction(GroupRecord &g, u32 entryId, u32 action) {
    const u32 item = CtlFrameListGetItemFrameId(g.entries, entryId);
    if (!item) return;
    const FriendData *data = nullptr;
    FrameSendMessage(item, ENTRY_MSG_GET_ENTRY, nullptr, &data);
    if (!data) return;
    switch (action) {
    case FRIEND_ACTION_WHISPER:
        // Whispers go to the character's name, not to the friend name shown first in the caption.
        FrameBroadcastMessage(UI_MSG_WHISPER_TO, (void *)data->characterName, nullptr);
        break;
    case FRIEND_ACTION_MAKE_FRIEND: Friends().friendMove(data->friendId, FRIEND_CATEGORY_FRIEND); break;
    case FRIEND_ACTION_REMOVE:
    case FRIEND_ACTION_REMOVE2: Friends().friendRemove(data->friendId); break;
    case FRIEND_ACTION_IGNORE: Friends().friendMove(data->friendId, FRIEND_CATEGORY_IGNORED); break;
    case FRIEND_ACTION_RENAME:
        // A dialog still open for another entry is destroyed first, so a group has at most one and
        // it belongs to the entry just chosen.
        if (const u32 open = FrameGetChild(g.frameId, FRIEND_GROUP_CHILD_RENAME)) FrameDestroy(open);
        if (const u32 rename = FrameCreate(g.frameId, STYLE_RENAME, FRIEND_GROUP_CHILD_RENAME,
                                           GmFriendRenameProc, (void *)data, nullptr))
            FrameSetPosition(rename, {0, 0}, FrameMeasureUnbounded(rename));
        break;
    }
}

// Notes arrive nested: the group's list wraps what its item reported, and for the entry list that
// report wraps a second note from the entry. Each layer's code is checked before the next is read.
void GroupNotify(GroupRecord &g, const FrameNotifyData &notify) {
    if (notify.childCode != FRIEND_GROUP_CHILD_LIST || notify.notifyId != CTL_FRAMELIST_NOTIFY_ITEM) return;
    const CtlFrameListItemNote &item = *(const CtlFrameListItemNote *)notify.value2;
    switch (item.itemCode) {
    case FRIEND_GROUP_ITEM_HEADER:
        if (item.code != FRAME_NOTIFY_EX) return;
        // Sets or clears just this group's bit: closing group 2 with the mask at 0x1F gives 0x1F &
        // ~0x04 = 0x1B.
        s_openGroups = item.value1 ? s_openGroups | (1u << g.group) : s_openGroups & ~(1u << g.group);
        RefreshShown(g);
        return;
    case FRIEND_GROUP_ITEM_FRIEND_ADD:
    case FRIEND_GROUP_ITEM_IGNORE_ADD:
        if (item.code == CTL_EDIT_NOTIFY_ENTER) {
            OnAddLineConfirm(g, item.itemId);
        } else if (item.code == CTL_EDIT_NOTIFY_ESCAPE) {
            // Escape discards the text and gives up the focus, whereas Tab below gives up the
            // focus and keeps the text.
            CtlEditSetText(item.itemId, u"");
            if (FrameHasKeyFocus(item.itemId)) FrameSetKeyFocus(0);
        } else if (item.code == CTL_EDIT_NOTIFY_TAB) {
            if (FrameHasKeyFocus(item.itemId)) FrameSetKeyFocus(0);
        }
        return;
    case FRIEND_GROUP_ITEM_ENTRIES: {
        if (item.code != CTL_FRAMELIST_NOTIFY_ITEM || !item.value2) return;
        const CtlFrameListItemNote &entry = *(const CtlFrameListItemNote *)item.value2;
        // Here itemCode is the friend id and value1 the action code that GmFriendEntryProc sent.
        if (entry.code == FRAME_NOTIFY_EX) OnEntryAction(g, entry.itemCode, entry.value1);
        return;
    }
    }
}

} // namespace

i32 GmFriendGroupProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // The slot holds the group number itself, packed by Value, and not a pointer to it.
    case FRAME_MSG_CREATE: GroupCreate(hdr, (u32)(unsigned_ptr) * (void **)data); return 0;
    case FRAME_MSG_DESTROY:
        delete GroupOf(hdr);
        *hdr.param = nullptr;
        return 0;
    case FRIEND_GROUP_MSG_ADD: {
        GroupRecord &g = *GroupOf(hdr);
        const FriendData *entry = (const FriendData *)data;
        // The friend id is the item code, so an entry already present is not added a second time.
        if (!CtlFrameListGetItemFrameId(g.entries, entry->friendId))
            CtlFrameListAddItem(g.entries, 0, entry->friendId, GmFriendEntryProc, (void *)entry);
        RefreshShown(g);
        return 0;
    }
    case FRIEND_GROUP_MSG_ENABLE:
        // Enabling comes before RefreshShown, which shows the line only if it is enabled.
        EnableLines(*GroupOf(hdr), data != nullptr);
        RefreshShown(*GroupOf(hdr));
        return 0;
    case FRIEND_GROUP_MSG_REMOVE: {
        GroupRecord &g = *GroupOf(hdr);
        const u32 id = (u32)(unsigned_ptr)data;
        // The list sends a removal to all groups without knowing which one holds the entry, so a
        // group that lacks the id is normal.
        if (CtlFrameListGetItemFrameId(g.entries, id)) CtlSendMsg72Value(g.entries, id);
        RefreshShown(g);
        return 0;
    }
    case FRIEND_GROUP_MSG_CLEAR: {
        GroupRecord &g = *GroupOf(hdr);
        // Enables the lines whatever the friend limits say; the sender applies the limits
        // afterwards. With non-null data the typed text and the focus are dropped as well.
        EnableLines(g, 1);
        if (data)
            for (u32 code : {FRIEND_GROUP_ITEM_FRIEND_ADD, FRIEND_GROUP_ITEM_IGNORE_ADD})
                if (const u32 line = CtlFrameListGetItemFrameId(g.list, code)) {
                    CtlEditSetText(line, u"");
                    if (FrameHasKeyFocus(line)) FrameSetKeyFocus(0);
                }
        RefreshShown(g);
        return 0;
    }
    case FRAME_MSG_NOTIFY: GroupNotify(*GroupOf(hdr), *(const FrameNotifyData *)data); return 0;
    // The group has no size of its own: it measures as its list does and, when sized, gives the
    // list the whole area.
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = FrameMeasure(GroupOf(hdr)->list, {measure.availWidth, measure.availHeight});
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(GroupOf(hdr)->list, {0, 0}, {size.clientWidth, size.clientHeight});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The status line --------------------------------------------------------------------------------------

i32 GmFriendStatusLineProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const TextCoded *player =
            g_gameCharCliSeam.Get()->charCliPlayerGetName(g_missionCliSeam.Get()->missionCliGetPlayerId());
        const u32 name = FrameCreate(
            hdr.frameId, STYLE_TEXT, FRIEND_STATUS_CHILD_NAME, CtlTextProc,
            // The player's coded name.
            (void *)(player ? player : TextEncode(TEXT_LITERAL, {TextParamText(TEXT_PARAM_STR1, u"")})),
            u"CharName");
        CtlTextSetColor(name, &STATUS_NAME_COLOR);
        FrameSetTextStyle(name, (i32)TEXT_STYLE_STATUS_NAME);
        FrameCreate(hdr.frameId, STYLE_TEXT, FRIEND_STATUS_CHILD_LABEL, CtlTextProc,
                    (void *)TextEncodeId(TEXT_STATUS_LABEL), u"StatusLabel");
        const u32 list =
            FrameCreate(hdr.frameId, 0, FRIEND_STATUS_CHILD_LIST, UiCtlDropListProc, nullptr, u"StatusList");
        for (u32 i = 0; i < FRIEND_STATUSES; ++i)
            CtlDropListAddItem(list, TextEncodeId(s_statusTexts[i]), s_statusValues[i]);
        // A status outside the known range leaves the selection unset. Otherwise the status is
        // turned back into its position: status 1 selects position 0, status 3 position 1.
        const u32 status = Friends().friendGetMyStatus();
        if (status < FRIEND_STATUSES)
            for (u32 i = 0; i < FRIEND_STATUSES; ++i)
                if (s_statusValues[i] == status) CtlDropListSetSelection(list, (i32)i);
        // Applied last, when the named children exist.
        FrameApplyForm(hdr.frameId, u"FriendsListStatus");
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        // The form's default height across the width given.
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        // The upper 16 bits hold the height: 0x003C00C8 gives 60. If they are zero,
        // STATUS_LINE_HEIGHT is used.
        const u32 def = FrameGetDefSize(hdr.frameId);
        *measure.size = {measure.availWidth, def >> 16 ? (float)(def >> 16) : STATUS_LINE_HEIGHT};
        return 1;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &notify = *(const FrameNotifyData *)data;
        // value1 is a list position and is checked against the table before it is turned into a
        // status.
        if (notify.childCode == FRIEND_STATUS_CHILD_LIST && notify.notifyId == CTL_DROPLIST_NOTIFY_SELECT &&
            notify.value1 < FRIEND_STATUSES)
            Friends().friendSetMyStatus(s_statusValues[notify.value1]);
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The friend list frame
// ----------------------------------------------------------------------------------

namespace {

constexpr u32 LIST_CHILD_VIEW = 0;

u32 Page(u32 listFrame) {
    return CtlViewGetPage(FrameGetChild(listFrame, LIST_CHILD_VIEW));
}

// Groups are found by item code, not by position: group 0 has code 2. The result may be 0, and
// callers test for it.
u32 GroupFrame(u32 listFrame, u32 group) {
    return CtlFrameListGetItemFrameId(Page(listFrame), s_groups[group].itemCode);
}

void ToEveryGroup(u32 listFrame, u32 msg, void *data) {
    for (u32 group = 0; group < FRIEND_DISPLAY_STATES; ++group)
        if (const u32 id = GroupFrame(listFrame, group)) FrameSendMessage(id, msg, data, nullptr);
}

void GiveToGroup(u32 listFrame, const FriendData *entry) {
    const u32 display = GmFriendDisplayState(*entry);
    // An entry whose category has no group is left out of the panel.
    if (display >= FRIEND_DISPLAY_STATES) return;
    if (const u32 id = GroupFrame(listFrame, display))
        FrameSendMessage(id, FRIEND_GROUP_MSG_ADD, (void *)entry, nullptr);
}

// The add lines follow the limits: a friend line while fewer than 100 friends, an ignore line while fewer
// than 20 ignored players.
void RefreshAddLines(u32 listFrame) {
    // The count is compared with the limit before a further add: 99 friends leave the line
    // enabled, 100 disable it. False becomes null data, which the group reads as disable.
    const UiFriendCliProcs &f = Friends();
    if (const u32 id = GroupFrame(listFrame, DISPLAY_GROUP_FRIENDS))
        FrameSendMessage(id, FRIEND_GROUP_MSG_ENABLE,
                         Value(f.friendGetCategoryCount(FRIEND_CATEGORY_FRIEND) < FRIEND_LIMIT_FRIENDS),
                         nullptr);
    if (const u32 id = GroupFrame(listFrame, DISPLAY_GROUP_IGNORED))
        FrameSendMessage(id, FRIEND_GROUP_MSG_ENABLE,
                         Value(f.friendGetCategoryCount(FRIEND_CATEGORY_IGNORED) < FRIEND_LIMIT_IGNORED),
                         nullptr);
}

void ClearAddLines(u32 listFrame, u32 empty) {
    // This order matters: the clear message enables every add line, and RefreshAddLines then
    // disables those at their limit. The other way round, a full list would accept names again.
    ToEveryGroup(listFrame, FRIEND_GROUP_MSG_CLEAR, Value(empty));
    RefreshAddLines(listFrame);
}

void ListCreate(const FrameMsgHdr &hdr) {
    const u32 view = FrameCreate(hdr.frameId, STYLE_VIEW, LIST_CHILD_VIEW, UiCtlViewProc, nullptr, nullptr);
    CtlViewCreatePage(view, 0, CtlFrameListProc, nullptr);
    const u32 page = CtlViewGetPage(view);
    CtlFrameListAddItem(page, 0, FRIEND_ITEM_STATUS_LINE, GmFriendStatusLineProc, nullptr);
    // The groups have to exist before the entries are handed out, because GiveToGroup silently
    // skips a group it cannot find.
    for (u32 group = 0; group < FRIEND_DISPLAY_STATES; ++group)
        CtlFrameListAddItem(page, 0, s_groups[group].itemCode, GmFriendGroupProc, Value(group));
    // friendEnum keeps its place in index and ends the loop by returning null.
    u32 index = 0;
    while (const FriendData *entry = Friends().friendEnum(&index)) GiveToGroup(hdr.frameId, entry);
    RefreshAddLines(hdr.frameId);
    for (u32 msg : {UI_MSG_FRIEND_ADDED, UI_MSG_FRIEND_REQUEST_FAILED, UI_MSG_FRIEND_REMOVED,
                    UI_MSG_FRIEND_STATUS_CHANGED})
        FrameRegisterMessage(hdr.frameId, msg);
}

void AddName(const GmFriendAddName &add) {
    ASSERTMSG(add.group < FRIEND_DISPLAY_STATES, "group < FRIEND_DISPLAY_STATES");
    const u32 newCategory = s_groups[add.group].category;
    ASSERTMSG(newCategory != FRIEND_CATEGORY_NONE, "newCategory != FRIEND_CATEGORY_NONE");
    // A character already known is moved to the new category instead of being added again, so
    // typing an ignored player's name into the friend line turns that entry into a friend. A new
    // entry uses the typed name for both of its names.
    if (FriendData *known = Friends().friendFindByCharacterName(add.name))
        Friends().friendMove(known->friendId, newCategory);
    else
        Friends().friendAdd(add.name, add.name, newCategory);
}

} // namespace

i32 GmFriendListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: ListCreate(hdr); return 0;
    case FRIEND_LIST_MSG_ADD_NAME: AddName(*(const GmFriendAddName *)data); return 0;
    case UI_MSG_FRIEND_ADDED:
        GiveToGroup(hdr.frameId, (const FriendData *)data);
        ClearAddLines(hdr.frameId, 1);
        return 0;
    // The 0 keeps the typed text, so the player can correct a name that was refused; the other
    // outcomes empty the line.
    case UI_MSG_FRIEND_REQUEST_FAILED: ClearAddLines(hdr.frameId, 0); return 0;
    case UI_MSG_FRIEND_REMOVED:
        ToEveryGroup(hdr.frameId, FRIEND_GROUP_MSG_REMOVE, Value(*(const u32 *)data));
        ClearAddLines(hdr.frameId, 1);
        return 0;
    case UI_MSG_FRIEND_STATUS_CHANGED: {
        const GameMsgFriendStatus &msg = *(const GameMsgFriendStatus *)data;
        // Removed from all groups first, because the previous group is not known here, then added
        // to the group for the new status. This also rebuilds the caption and colour, which an
        // entry sets up at creation. Adding first would let the removal take the new row away too.
        ToEveryGroup(hdr.frameId, FRIEND_GROUP_MSG_REMOVE, Value(msg.entry->friendId));
        GiveToGroup(hdr.frameId, msg.entry);
        ClearAddLines(hdr.frameId, 1);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(FrameGetChild(hdr.frameId, LIST_CHILD_VIEW), {0, 0},
                         {size.clientWidth, size.clientHeight});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The dialog
// ---------------------------------------------------------------------------------------------

namespace {

// Destroys whatever is shown and builds one of the two panels from scratch, so a new connection
// reads the friend entries afresh.
void ShowPanel(u32 frameId, bool connected) {
    FrameDestroyChildren(frameId);
    if (connected)
        FrameCreate(frameId, STYLE_LIST, FRIENDS_CHILD_LIST, GmFriendListProc, nullptr, nullptr);
    else
        FrameCreate(frameId, STYLE_LIST, FRIENDS_CHILD_REAUTH, UiReauthProc, nullptr, nullptr);
    FrameInvalidatePosition(frameId);
}

} // namespace

i32 GmFriendsProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // Names the dialog class as base, which is why unhandled messages go to FrameCallBaseProc and
    // not to FrameDefProc as in the other handlers.
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefDlgProc; return 0;
    case FRAME_MSG_CREATE:
        ASSERTMSG(!s_instanceCount++, "!s_instanceCount++");
        ShowPanel(hdr.frameId, GcHasCurrentCharacter());
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_APP_EVENT);
        break;
    case FRAME_MSG_DESTROY: ASSERTMSG(!--s_instanceCount, "!--s_instanceCount"); break;
    case FRAME_MSG_APP_EVENT: {
        const FrameAppEventData &event = *(const FrameAppEventData *)data;
        if (event.code != FRIENDS_APP_EVENT_CONNECTION) break;
        // The first four bytes of the event tell whether there is a connection. A missing or
        // shorter payload leaves 0 and brings up the sign-in panel.
        u32 first = 0;
        if (event.data && event.bytes >= sizeof(first)) memcpy(&first, event.data, sizeof(first));
        ShowPanel(hdr.frameId, first != 0);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // Only one of the two panels exists at a time; the lookup skips the other.
        for (u32 code : {FRIENDS_CHILD_LIST, FRIENDS_CHILD_REAUTH})
            if (const u32 child = FrameGetChild(hdr.frameId, code))
                FrameSetPosition(child, {0, 0}, {size.clientWidth, size.clientHeight});
        break;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
