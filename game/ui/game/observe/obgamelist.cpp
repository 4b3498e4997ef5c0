// The match list of the browser: the observable games in collapsible groups by category (or kind of special
// event), each game an entry with its icon and title, and under the groups a card of the selected game with
// both teams, the map and the time the game has been running.
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/const/programmer/constcolor.h"
#include "game/const/programmer/constobserve.h"
#include "game/const/programmer/consttime.h"
#include "game/mission/cli/mscliapi.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlmissionicon.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/observe/observe.h"
#include "game/ui/uiart.h"
#include "game/ui/uitabard.h"

#include <cstring>

namespace {

// Shows observable games as a tree of frames: a scrolled list of groups, a list of entries in each
// group, and a card for the selected game. Game records travel down by message, from the list to
// the group that ObGameGroup names and on to a new entry, whose child code is the game's key.
// Clicks travel up as notifications, from entry to group to list, which stores the selected key,
// fills the card and tells its parent. Entries and card look their game up again by key, so the
// game table must still hold a game while it is listed.
constexpr u32 TEXT_NONE_SHOWN = 3, TEXT_TIME = 829, TEXT_VERSUS = 833, TEXT_NO_TEAM = 834, TEXT_TEAMS = 835;
constexpr u32 TEXT_SPECIAL_EVENTS = 2663, TEXT_GAME_TYPE = 2670;
// Groups: special events; from CATEGORY_MAPPED_TERM on, those named by their first game's type (10 for
// type 0, 12 for any other type of category 0); 13 for categories beyond the table.
constexpr u32 GROUP_SPECIAL_EVENTS = 0, CATEGORY_MAPPED_TERM = 10, GROUP_OTHER_TYPE = 12, GROUP_OTHER = 13;
constexpr u32 ART_ICONS = 158156, ICONS = 31;
constexpr u32 COLOR_TEXT = 0xFFF0F0F0, COLOR_SELECTED = 0xFFFFEAB8;
constexpr u32 NO_TEAM_COLOR = 7;
constexpr u32 TIMER_MINUTES = 0;
// The card checks the clock twice a minute, so a new minute appears at most about half a minute
// late when the timer runs on time.
constexpr float MINUTES_SECONDS = 30;
constexpr u32 MINUTE_MS = 60000;
constexpr u32 TITLE_FONT = 64;
// The heights of an entry (with the event line of a special event) and of the card, as their forms place
// their children.
constexpr float ENTRY_HEIGHT = 28, EVENT_ENTRY_HEIGHT = 44, CARD_HEIGHT = 80;
// Groups and entries lay their list out again when their size changes.
constexpr u32 ITEM_STYLES = 0x300;
constexpr u32 MAP_TYPE_ARENA = 3, MAP_TYPE_CHALLENGE = 16, MAP_HALL = 75;

const MissionCliProcs &Mission() {
    return *g_missionCliSeam.Get();
}
// Packs a number into the pointer-sized data of a frame message; receivers cast it back instead of
// following it.
void *Value(unsigned_ptr value) {
    return (void *)value;
}

// The fields of a game record the list reads.
u32 MapId(const MissionCliObserveGame &g) {
    return g.value1;
}
u32 Minutes(const MissionCliObserveGame &g) {
    return g.value2;
}
u32 Category(const MissionCliObserveGame &g) {
    return g.value3;
}
u32 GameType(const MissionCliObserveGame &g) {
    return g.value4;
}
u32 TeamKind(const MissionCliObserveGame &g) {
    return g.teamCount;
}
// Type 0 and types above 24 are ordinary games. The range is wider than the icon table of
// ObGameIcon, which ends at 14.
bool SpecialEvent(u32 type) {
    return type >= 1 && type <= 24;
}
// Gives null for an id outside the table, so callers have to test the row before reading it.
// MISSIONS itself therefore serves as the id for no map.
const ConstMissionClientData *MapRow(u32 mapId) {
    return mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
}

// A team's name as it arrived, or text 3 when it is no valid coded text.
const TextCoded *TeamName(const MissionCliObserveTeam &team) {
    if (team.name && TextValidateCoded(team.name)) return team.name;
    LogPrintfA(2, "Observe: a team name that is no coded text");
    return TextEncodeId(TEXT_NONE_SHOWN);
}

// ---- The list

struct List {
    u32 frameId;
    // Key of the selected game, 0 for none. It has to change together with the selection of the
    // groups' list and the card.
    u32 selected;
};

// The groups live in the page inside the scrolling view, not in the view itself, so list calls
// need this frame. It stays 0 if the view gives no answer.
u32 Groups(const List *l) {
    u32 page = 0;
    FrameSendMessage(FrameGetChild(l->frameId, OB_LIST_VIEW), CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
    return page;
}

// A group takes its name from the game that caused its creation. Group 12 gathers every type of
// category 0 that is neither 0 nor a special event, so its caption depends on which game came
// first; a type without a name shows its number.
const TextCoded *GroupName(u32 group, const MissionCliObserveGame &g) {
    if (group == GROUP_SPECIAL_EVENTS) return TextEncodeId(TEXT_SPECIAL_EVENTS);
    if (group >= CATEGORY_MAPPED_TERM && group <= GROUP_OTHER_TYPE) {
        const u32 name = ConstObserveGetGameTypeName(GameType(g));
        if (name != CONST_TEXT_NONE) return TextEncodeId(name);
        return TextEncode(TEXT_GAME_TYPE, {TextParamNumber(1, GameType(g))});
    }
    // The lookup goes by category, not by group code, as the two differ: category 4 lies in group
    // 5 but is named by row 4.
    if (Category(g) < OBSERVE_CATEGORIES) return TextEncodeId(ConstObserveGetCategoryName(Category(g)));
    return TextEncodeId(TEXT_NONE_SHOWN);
}

// The groups' page changed its size: the view places it again.
void Relayout(const List *l) {
    FrameInvalidatePosition(FrameGetChild(l->frameId, OB_LIST_VIEW));
    FrameInvalidatePosition(l->frameId);
}

void ShowCard(const List *l, u32 key) {
    FrameSendMessage(FrameGetChild(l->frameId, OB_LIST_CARD), OB_CARD_MSG_SHOW, Value(key), nullptr);
}

// Every group in list order.
template <typename F> void ForEachGroup(const List *l, F f) {
    const u32 groups = Groups(l);
    u32 item = 0, code = 0;
    CtlFrameListGetItem(groups, CTL_FRAMELIST_FIRST, 0, &item, &code);
    // The loop tests the frame and not the code, because code 0 is a real group, the special
    // events.
    while (item) {
        // The successor is fetched before f runs, since f may remove the current group, as
        // ListRemove does, and the walk could not go on from a removed code.
        u32 next = 0, nextCode = 0;
        CtlFrameListGetItem(groups, CTL_FRAMELIST_AFTER, code, &next, &nextCode);
        f(item, code);
        item = next;
        code = nextCode;
    }
}

struct GroupCreate {
    u32 code;
    const TextCoded *name;
};

// Creates the group on its first game and then hands the record over; the group itself ignores a
// key it already has.
void ListAdd(List *l, const MissionCliObserveGame *game) {
    if (!game) return;
    const u32 groups = Groups(l);
    const u32 code = ObGameGroup(Category(*game), GameType(*game));
    u32 group = CtlFrameListGetItemFrameId(groups, code);
    if (!group) {
        // Lives on the stack for the length of the call. The group's create handler keeps the code
        // and passes the name to its header, so no pointer to this record is stored.
        GroupCreate create{code, GroupName(code, *game)};
        group = CtlFrameListAddItem(groups, ITEM_STYLES, code, ObGameCategoryProc, &create);
    }
    FrameSendMessage(group, OB_GROUP_MSG_ADD, const_cast<MissionCliObserveGame *>(game), nullptr);
    Relayout(l);
}

void ListRemove(List *l, u32 key) {
    const u32 groups = Groups(l);
    // The key alone does not tell its group, so every group is asked and those without it do
    // nothing. A group left empty is removed at once, and its next game creates it anew.
    ForEachGroup(l, [&](u32 group, u32 code) {
        FrameSendMessage(group, OB_GROUP_MSG_REMOVE, Value(key), nullptr);
        u32 empty = 0;
        FrameSendMessage(group, OB_GROUP_MSG_IS_EMPTY, nullptr, &empty);
        if (empty) CtlSendMsg72Value(groups, code);
    });
    Relayout(l);
    // The test for a non-zero key keeps a removal of key 0 from matching the state where nothing
    // is selected. The stored key is reset before the parent hears of it, so a handler that calls
    // back finds the new state.
    if (key && key == l->selected) {
        l->selected = 0;
        CtlFrameListClearSelection(groups);
        ShowCard(l, 0);
        FrameNotifyParent(l->frameId, 8, 0, 0);
    }
}

// Takes the first shown group and lets it select its own first entry. With no group shown, or no
// entry in it, the key is 0, which clears the selection and empties the card.
u32 ListSelectFirst(List *l) {
    const u32 groups = Groups(l);
    u32 group = 0, code = 0, key = 0;
    CtlFrameListGetShownItem(groups, CTL_FRAMELIST_FIRST, 0, &group, &code);
    if (group) FrameSendMessage(group, OB_GROUP_MSG_SELECT_FIRST, nullptr, &key);
    l->selected = key;
    if (key)
        CtlFrameListSetSelection(groups, code);
    else
        CtlFrameListClearSelection(groups);
    ShowCard(l, key);
    return key;
}

// Translates what GroupNotify sends up into this list's own notifications. An entry's double click
// (8) goes on as 7 without the key, a toggled group (9) as 6 with its open state, and a new
// selection (11) as 8 with the key, once the card shows that game.
void ListGroupNote(List *l, const CtlFrameListItemNote &note) {
    switch (note.code) {
    case 8: FrameNotifyParent(l->frameId, 7, 0, 0); return;
    case 9:
        Relayout(l);
        FrameNotifyParent(l->frameId, 6, note.value1, 0);
        return;
    case 10: CtlSendMsg81(Groups(l), note.itemCode); return;
    case 11: {
        const u32 key = note.value1;
        l->selected = key;
        if (key)
            CtlFrameListSetSelection(Groups(l), note.itemCode);
        else
            CtlFrameListClearSelection(Groups(l));
        ShowCard(l, key);
        FrameNotifyParent(l->frameId, 8, key, 0);
        return;
    }
    }
}

// The group code is also the position in the list, so special events (0) come first and categories
// beyond the table (13) last. The handler returns 1 when a belongs after b, otherwise 0.
i32 GroupOrder(u32 a, u32 b) {
    return FrameGetChildCode(a) > FrameGetChildCode(b) ? 1 : 0;
}

void ListLayout(const List *l, const FrameMsgSize &size) {
    const u32 card = FrameGetChild(l->frameId, OB_LIST_CARD), view = FrameGetChild(l->frameId, OB_LIST_VIEW);
    const float w = size.clientWidth, h = size.clientHeight;
    const float ch = FrameMeasure(card, {w, 0}).y;
    // The card sits at the bottom and gives way when it would take more than half the height. At a
    // height of 300 it covers 0 to 80 and the view the other 220; at 159 an 80 high card is hidden
    // and the view gets everything.
    const bool fits = ch <= h / 2;
    FrameShow(card, fits ? 1 : 0);
    if (fits) FrameSetPosition(card, {0, 0}, {w, ch});
    const float bottom = fits ? ch : 0;
    FrameSetPosition(view, {0, bottom}, {w, h - bottom});
}

// ---- A group

struct Group {
    u32 frameId;
    u32 code;
};

// Groups from this code on have no stored flag; they start open and a toggle lasts as long as the
// group does.
bool HasPref(u32 code) {
    return code < OB_GROUPS_WITH_PREF;
}

// The header holds the open state and the group keeps no copy. Without an answer the group counts
// as open.
bool Expanded(const Group *g) {
    u32 open = 1;
    FrameSendMessage(FrameGetChild(g->frameId, OB_GROUP_HEADER), UI_GROUP_HEADER_MSG_IS_OPEN, nullptr, &open);
    return open != 0;
}

u32 Entries(const Group *g) {
    return FrameGetChild(g->frameId, OB_GROUP_ENTRIES);
}

// Entries by ascending minutes; a game missing from the table sorts last.
i32 EntryOrder(u32 a, u32 b) {
    // An entry's child code is its game's key, so sorting reads the minutes from the table and not
    // from the entry.
    const MissionCliObserveGame *lhsGame = Mission().missionCliObserveFindGame(FrameGetChildCode(a));
    const MissionCliObserveGame *rhsGame = Mission().missionCliObserveFindGame(FrameGetChildCode(b));
    if (!lhsGame || !rhsGame) {
        LogPrintfA(2, "Observe: an entry's game is missing from the table");
        // Just a missing left game with a present right one sorts after; two missing games count
        // as equal, which keeps the order consistent.
        return !lhsGame && rhsGame ? 1 : 0;
    }
    return Minutes(*lhsGame) > Minutes(*rhsGame) ? 1 : 0;
}

// Sets the header and the entries together, so that they cannot disagree. The position is
// invalidated because GroupStack counts the entries' height only while they are shown.
void GroupSetExpanded(Group *g, bool expanded) {
    FrameSendMessage(FrameGetChild(g->frameId, OB_GROUP_HEADER), UI_GROUP_HEADER_MSG_SET_OPEN, Value(expanded ? 1 : 0), nullptr);
    FrameShow(Entries(g), expanded ? 1 : 0);
    FrameInvalidatePosition(g->frameId);
}

void GroupCreateChildren(Group *g, const GroupCreate &create) {
    g->code = create.code;
    FrameSetMouseFlags(g->frameId, 0, ~0u);
    const u32 header = FrameCreate(g->frameId, 0x300, OB_GROUP_HEADER, UiCtlGroupHeaderProc, nullptr, nullptr);
    if (create.name) FrameSendMessage(header, UI_GROUP_HEADER_MSG_SET_CAPTION, (void *)create.name, nullptr);
    const u32 entries = FrameCreate(g->frameId, 0x300, OB_GROUP_ENTRIES, CtlFrameListSelectableProc, nullptr, nullptr);
    FrameSetMouseFlags(entries, 0, ~0u);
    CtlFrameListSetSortHandler(entries, EntryOrder);
    // The stored flag means collapsed, so a flag that is not set leaves the group open.
    // GroupNotify writes it with the same inversion.
    const bool expanded = !HasPref(g->code) || !PrefGetFlag(OB_GROUP_PREF_FIRST + g->code);
    GroupSetExpanded(g, expanded);
}

void GroupCollect(const Group *g, const ObKeyQuery &query) {
    ASSERTMSG(query.gameKeys, "gameKeys");
    const bool expanded = Expanded(g);
    // A query for expanded or collapsed groups skips those in the other state, and any other kind
    // takes them all. Keys are appended, so one query sent to several groups gathers all their
    // keys in one array.
    if ((query.kind == OB_KEYS_EXPANDED && !expanded) || (query.kind == OB_KEYS_COLLAPSED && expanded)) return;
    const u32 entries = Entries(g);
    u32 item = 0, code = 0;
    CtlFrameListGetItem(entries, CTL_FRAMELIST_FIRST, 0, &item, &code);
    while (item) {
        query.gameKeys->Add(code);
        CtlFrameListGetItem(entries, CTL_FRAMELIST_AFTER, code, &item, &code);
    }
}

void GroupNotify(Group *g, const FrameNotifyData &n) {
    if (n.childCode == OB_GROUP_HEADER) {
        if (n.notifyId == 6) {
            const bool expanded = n.value1 != 0;
            if (HasPref(g->code)) PrefSetFlag(OB_GROUP_PREF_FIRST + g->code, expanded ? 0 : 1);
            GroupSetExpanded(g, expanded);
            FrameNotifyParent(g->frameId, 9, expanded ? 1 : 0, 0);
        } else if (n.notifyId == 7 && n.value1 == 0) {
            FrameNotifyParent(g->frameId, 10, 0, 0);
        }
        return;
    }
    if (n.childCode != OB_GROUP_ENTRIES) return;
    if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
        const CtlFrameListItemNote *note = (const CtlFrameListItemNote *)n.value2;
        if (note && note->code == 8) FrameNotifyParent(g->frameId, 8, note->itemCode, 0);
    } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
        // The parent's handler may destroy this group and with it g, so the frame id is copied
        // first and checked before the second notification.
        const u32 frame = g->frameId;
        FrameNotifyParent(frame, 7, 0, 0);
        if (FrameIsValid(frame)) FrameNotifyParent(frame, 11, n.value1, 0);
    }
}

// Serves both measuring and placing, so the height asked for and the layout agree. With y upwards
// and a header of 20, three plain entries of 28 give 104: the header lies at 84 to 104 and the
// entries at 0 to 84. A collapsed group measures just the header's 20.
float GroupStack(const Group *g, float width, bool place, float height) {
    const u32 header = FrameGetChild(g->frameId, OB_GROUP_HEADER), entries = Entries(g);
    const float hh = FrameMeasure(header, {width, 0}).y;
    if (place) FrameSetPosition(header, {0, height - hh}, {width, hh});
    float used = hh;
    if (FrameIsShown(entries)) {
        const float eh = FrameMeasure(entries, {width, 0}).y;
        if (place) FrameSetPosition(entries, {0, height - used - eh}, {width, eh});
        used += eh;
    }
    return used;
}

// ---- An entry

HFrameImageList s_imageList;

void EntrySetSelected(u32 frame, bool selected) {
    const u32 color = selected ? COLOR_SELECTED : COLOR_TEXT;
    FrameSendMessage(FrameGetChild(frame, 3), CTLTEXT_MSG_SET_COLOR, const_cast<u32 *>(&color), nullptr);
    FrameSendMessage(FrameGetChild(frame, 1), GM_CTL_SELECTION_MSG_SELECTED, Value(selected ? 1 : 0), nullptr);
}

// Reads no more teams than the record announces: with one team the second name becomes the no-team
// text, and with a count other than 1 or 2 the title is text 3.
const TextCoded *EntryTitle(const MissionCliObserveGame &g) {
    switch (TeamKind(g)) {
    case 1:
        return TextEncode(TEXT_TEAMS, {TextParamCoded(10, TeamName(g.teams[0])), TextParamCoded(11, TextEncodeId(TEXT_NO_TEAM))});
    case 2: return TextEncode(TEXT_TEAMS, {TextParamCoded(10, TeamName(g.teams[0])), TextParamCoded(11, TeamName(g.teams[1]))});
    }
    return TextEncodeId(TEXT_NONE_SHOWN);
}

// The child codes are fixed, 0 icon, 1 selection, 2 event line and 3 title, and other code depends
// on them: EntrySetSelected addresses 1 and 3, and the entry's measuring takes the presence of 2
// as the sign of a special event.
void EntryCreate(u32 frame, const MissionCliObserveGame &g) {
    const bool special = SpecialEvent(GameType(g));
    u32 icon = 0;
    if (ObGameIcon(g, &icon)) {
        CtlImageListImage image{s_imageList, icon};
        FrameCreate(frame, 0x300, 0, CtlImageListProc, &image, u"Icon");
    }
    const u32 select = FrameCreate(frame, 0x300, 1, GmCtlSelectionProc, nullptr, u"Select");
    FrameSetLayer(select, -2);
    if (special) {
        const u32 name = ConstObserveGetGameTypeName(GameType(g));
        const u32 event = FrameCreate(frame, 0xa0000, 2, CtlTextProc, nullptr, u"TxtEvent");
        FrameSetTextStyle(event, 7);
        CtlTextSetCodedText(event, TextEncodeId(name != CONST_TEXT_NONE ? name : TEXT_NONE_SHOWN));
    }
    const u32 title = FrameCreate(frame, special ? 0xa0000 : 0x20000, 3, CtlTextProc, nullptr, u"TxtTitle");
    FrameSendMessage(title, CTLTEXT_MSG_SET_TEXT_FLAGS, Value(TITLE_FONT), nullptr);
    CtlTextSetCodedText(title, EntryTitle(g));
    // The form has to match the height that ObGameEntryProc reports, 44 with the event line and 28
    // without.
    FrameApplyForm(frame, special ? u"ObGameEntry-SpecialEvent" : u"ObGameEntry");
}

// ---- The card

struct Card {
    u32 frameId;
    // Running time as shown, taken from the game record and then advanced by CardTimer.
    u32 minutes;
    // Clock reading in milliseconds at which minutes was last set or advanced.
    u32 lastUpdate;
};

u32 CardChild(const Card *c, const wchar *name) {
    return FrameGetChildByName(c->frameId, name);
}

void CardTime(const Card *c) {
    // The product is formed in 64 bits and then capped, since from 71582789 minutes on the seconds
    // no longer fit into 32 bits and would wrap to a small time.
    const u64 seconds = (u64)c->minutes * 60;
    const u32 shown = seconds > 0xFFFFFFFFu ? 0xFFFFFFFFu : (u32)seconds;
    CtlTextSetCodedText(CardChild(c, u"TxtTime"), TextEncode(TEXT_TIME, {TextParamCoded(10, ConstTimeFormatElapsed(shown))}));
}

void CardTeamText(u32 text, const MissionCliObserveTeam &team) {
    CtlTextSetCodedText(text, TeamName(team));
    // Colour id 0 stands for no team colour, and the name then takes the normal text colour.
    const u32 color = team.value1 ? ConstColorGetTeamLightArgb(team.value1) : COLOR_TEXT;
    FrameSendMessage(text, CTLTEXT_MSG_SET_COLOR, const_cast<u32 *>(&color), nullptr);
}

void CardTabard(u32 tabard, const MissionCliObserveTeam &team) {
    // The emblem's seven words, as the game record holds them.
    const u32 emblem[7] = {team.values[0], team.values[1], team.values[2], team.values[3],
                           team.values[4], team.value16,   team.last};
    // A team with an emblem passes its colour id on unchanged, even 0. Without an emblem, id 0 is
    // replaced by NO_TEAM_COLOR. The emblem pointer refers to a local array and is good only until
    // this function returns.
    UiCtlTabardData data{team.value1, nullptr};
    if (team.flagB) {
        data.tabard = (const u8 *)emblem;
    } else if (!data.teamColorId) {
        data.teamColorId = NO_TEAM_COLOR;
    }
    FrameSendMessage(tabard, UI_TABARD_MSG_SET, &data, nullptr);
}

void CardShow(Card *c, u32 key) {
    const u32 frame = c->frameId;
    // Shows or hides the children and leaves the card's own frame alone, because ListLayout
    // decides on that one by the room available. An empty card therefore still keeps its place at
    // the bottom.
    for (u32 child = FrameGetRelative(frame, 1, 0); child; child = FrameGetRelative(frame, 5, child))
        FrameShow(child, key ? 1 : 0);
    if (!key) {
        FrameTimerKill(frame, TIMER_MINUTES);
        return;
    }
    const MissionCliObserveGame *g = Mission().missionCliObserveFindGame(key);
    if (!g) {
        // The browser keeps the list in step with the table; a game that left it shows no card.
        LogPrintfA(2, "Observe: game %u of the card is missing from the table", key);
        // The children were shown above before the lookup, so they have to be hidden again here.
        for (u32 child = FrameGetRelative(frame, 1, 0); child; child = FrameGetRelative(frame, 5, child)) FrameShow(child, 0);
        FrameTimerKill(frame, TIMER_MINUTES);
        return;
    }
    c->minutes = Minutes(*g);
    // The count starts from the moment the card is filled, so showing a game again takes its
    // minutes afresh from the table.
    c->lastUpdate = TimeGetMs();
    CardTime(c);
    FrameTimerSet(frame, TIMER_MINUTES, MINUTES_SECONDS);
    if (TeamKind(*g) == 2) {
        CardTeamText(CardChild(c, u"TxtTeam1"), g->teams[0]);
        CardTabard(CardChild(c, u"TabardTeam1"), g->teams[0]);
        CardTeamText(CardChild(c, u"TxtTeam2"), g->teams[1]);
        CardTabard(CardChild(c, u"TabardTeam2"), g->teams[1]);
    } else if (TeamKind(*g) == 1) {
        CardTeamText(CardChild(c, u"TxtTeam1"), g->teams[0]);
        CardTabard(CardChild(c, u"TabardTeam1"), g->teams[0]);
        const u32 text = CardChild(c, u"TxtTeam2");
        CtlTextSetCodedText(text, TextEncodeId(TEXT_NO_TEAM));
        const u32 color = COLOR_TEXT;
        FrameSendMessage(text, CTLTEXT_MSG_SET_COLOR, const_cast<u32 *>(&color), nullptr);
        UiCtlTabardData none{NO_TEAM_COLOR, nullptr};
        FrameSendMessage(CardChild(c, u"TabardTeam2"), UI_TABARD_MSG_SET, &none, nullptr);
    }
    const ConstMissionClientData *row = MapRow(MapId(*g));
    CtlTextSetCodedText(CardChild(c, u"TxtMission"), TextEncodeId(row ? row->nameText : TEXT_NONE_SHOWN));
    // An id without a row becomes MISSIONS, the same value with which CardCreate sets up the icon
    // for no map.
    UiCtlMissionIconSetMap(CardChild(c, u"ImgMission"), row ? MapId(*g) : MISSIONS);
}

void CardCreate(Card *c) {
    const u32 frame = c->frameId;
    struct Child {
        const wchar *name;
        u32 styles;
        i32 textStyle;
    };
    // The index in this table becomes the child code, so the order matters: TxtVersus must stay
    // third, as it is fetched below by code 2. A text style of -1 leaves the style untouched.
    const Child texts[] = {{u"TxtTeam1", 0xa0000, 8}, {u"TxtTeam2", 0xa0000, 8}, {u"TxtVersus", 0xa4000, -1},
                           {u"TxtMission", 0xa0000, 7}, {u"TxtTime", 0xa0000, -1}};
    for (u32 i = 0; i < 5; ++i) {
        const u32 text = FrameCreate(frame, texts[i].styles, i, CtlTextProc, nullptr, texts[i].name);
        if (texts[i].textStyle >= 0) FrameSetTextStyle(text, texts[i].textStyle);
    }
    const u32 versus = FrameGetChild(frame, 2);
    CtlTextSetCodedText(versus, TextEncodeId(TEXT_VERSUS));
    FrameSendMessage(versus, CTLTEXT_MSG_SET_TEXT_FLAGS, Value(TITLE_FONT), nullptr);
    FrameSetLayer(FrameCreate(frame, 0, 5, UiCtlTabardProc, nullptr, u"TabardTeam1"), -2);
    FrameSetLayer(FrameCreate(frame, 0, 6, UiCtlTabardProc, nullptr, u"TabardTeam2"), -1);
    u32 noMap = MISSIONS;
    FrameCreate(frame, 0, 7, UiCtlMissionIconProc, &noMap, u"ImgMission");
    // The card starts empty; CardShow reveals the children with the first game.
    for (u32 child = FrameGetRelative(frame, 1, 0); child; child = FrameGetRelative(frame, 5, child)) FrameShow(child, 0);
    FrameApplyForm(frame, u"ObGameCard");
}

void CardTimer(Card *c) {
    const u32 now = TimeGetMs();
    // Unsigned subtraction stays right when the millisecond clock wraps past its 32 bits.
    const u32 passed = now - c->lastUpdate;
    // lastUpdate moves only when minutes are added, so ticks of 30 seconds add up: the first finds
    // 30000 ms and changes nothing, the second finds 60000 and adds 1. A late tick after 125000 ms
    // adds 2.
    if (passed >= MINUTE_MS) {
        c->minutes += passed / MINUTE_MS;
        c->lastUpdate = now;
        CardTime(c);
    }
    FrameTimerSet(c->frameId, TIMER_MINUTES, MINUTES_SECONDS);
}

} // namespace

// The result is the group's child code, its place in the list and, for groups that have one, the
// index of its saved flag, so changing a value moves all three. Categories 1 to 9 each get a group
// of their own, category 8 for example group 2; category 0 is split by game type before the table
// is read.
u32 ObGameGroup(u32 category, u32 gameType) {
    static const u32 s_groups[OBSERVE_CATEGORIES] = {0, 7, 3, 4, 5, 8, 9, 6, 2, 1};
    if (category == 0) {
        if (SpecialEvent(gameType)) return GROUP_SPECIAL_EVENTS;
        return gameType == 0 ? CATEGORY_MAPPED_TERM : GROUP_OTHER_TYPE;
    }
    return category < OBSERVE_CATEGORIES ? s_groups[category] : GROUP_OTHER;
}

// The event type decides first, type 13 for example giving icon 29, and the map is looked at only
// for other types, including the special events 15 to 24. On false the index is left unset and the
// entry gets no icon. Every index has to stay below ICONS.
bool ObGameIcon(const MissionCliObserveGame &g, u32 *index) {
    const u32 type = GameType(g);
    if (type >= 1 && type <= 14) {
        static const u32 s_byType[14] = {22, 23, 24, 4, 5, 6, 7, 8, 9, 10, 11, 12, 29, 28};
        *index = s_byType[type - 1];
        return true;
    }
    const ConstMissionClientData *row = MapRow(MapId(g));
    if (!row) return false;
    // The tests run from the particular to the general: the map's kind, then the one hall map,
    // then the number in its row, where 7 and more give icon 2, 1 to 6 icon 1, and 0 none.
    if (row->kind == MAP_TYPE_ARENA) *index = 0;
    else if (row->kind == MAP_TYPE_CHALLENGE) *index = 30;
    else if (MapId(g) == MAP_HALL) *index = 3;
    else if (row->values[1] >= 7) *index = 2;
    else if (row->values[1] >= 1) *index = 1;
    else return false;
    return true;
}

i32 ObGameListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // The frame's parameter slot holds the record from its creation to its destruction; before
    // that the pointer is null.
    List *l = hdr.param ? (List *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        l = new List{hdr.frameId, 0};
        *hdr.param = l;
        CtlViewFrameDesc page{0x300, CtlFrameListSelectableProc, nullptr};
        const u32 view = FrameCreate(hdr.frameId, 0x20000, OB_LIST_VIEW, UiCtlViewProc, &page, nullptr);
        FrameSubclass(view, UiCtlHighlightProc, 0);
        // The page exists only once the view has been created, so the sort handler has to be set
        // after it.
        CtlFrameListSetSortHandler(Groups(l), GroupOrder);
        FrameCreate(hdr.frameId, 0x300, OB_LIST_CARD, ObGameCardProc, nullptr, nullptr);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete l;
        *hdr.param = nullptr;
        return 0;
    case OB_LIST_MSG_ADD: ListAdd(l, (const MissionCliObserveGame *)data); return 0;
    case OB_LIST_MSG_CLEAR:
        CtlSendMsg70(Groups(l));
        return 0;
    case OB_LIST_MSG_COLLECT:
        ForEachGroup(l, [&](u32 group, u32) { FrameSendMessage(group, OB_GROUP_MSG_COLLECT, data, nullptr); });
        return 0;
    case OB_LIST_MSG_REMOVE: ListRemove(l, (u32)(unsigned_ptr)data); return 0;
    case OB_LIST_MSG_SELECT_FIRST: {
        const u32 key = ListSelectFirst(l);
        if (out) *(u32 *)out = key;
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == OB_LIST_VIEW && n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.value2)
            ListGroupNote(l, *(const CtlFrameListItemNote *)n.value2);
        return 0;
    }
    // Leaves by break, so the default procedure sees the size message too.
    case FRAME_MSG_SIZE: ListLayout(l, *(const FrameMsgSize *)data); break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = {m.availWidth, m.availHeight};
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 ObGameCategoryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Group *g = hdr.param ? (Group *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const GroupCreate *create = *(const GroupCreate **)data;
        ASSERTMSG(create, "msg.createParam");
        // Code 0 is a placeholder until GroupCreateChildren stores the real one, which it needs
        // before it reads the saved flag.
        g = new Group{hdr.frameId, 0};
        *hdr.param = g;
        GroupCreateChildren(g, *create);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete g;
        *hdr.param = nullptr;
        return 0;
    case OB_GROUP_MSG_CLEAR_SELECTION: CtlFrameListClearSelection(Entries(g)); return 0;
    case OB_GROUP_MSG_ADD: {
        const MissionCliObserveGame *game = (const MissionCliObserveGame *)data;
        // A key that is already listed keeps its present entry, so adding a game twice does not
        // double it.
        if (game && !CtlFrameListGetItemFrameId(Entries(g), game->key))
            CtlFrameListAddItem(Entries(g), ITEM_STYLES, game->key, ObGameEntryProc, const_cast<MissionCliObserveGame *>(game));
        FrameInvalidatePosition(g->frameId);
        return 0;
    }
    case OB_GROUP_MSG_COLLECT: GroupCollect(g, *(const ObKeyQuery *)data); return 0;
    case OB_GROUP_MSG_IS_EMPTY:
        ASSERTMSG(out, "isEmpty");
        *(u32 *)out = CtlFrameListIsEmpty(Entries(g));
        return 0;
    case OB_GROUP_MSG_GET_NAME:
        ASSERTMSG(out, "name");
        FrameSendMessage(FrameGetChild(g->frameId, OB_GROUP_HEADER), UI_GROUP_HEADER_MSG_GET_NAME, nullptr, out);
        return 0;
    case OB_GROUP_MSG_SELECTED: {
        ASSERTMSG(out, "selectedGameKey");
        u32 code = 0;
        *(u32 *)out = CtlFrameListGetSelection(Entries(g), &code) ? code : 0;
        return 0;
    }
    case OB_GROUP_MSG_REMOVE: {
        const u32 key = (u32)(unsigned_ptr)data;
        if (CtlFrameListGetItemFrameId(Entries(g), key)) {
            CtlSendMsg72Value(Entries(g), key);
            FrameInvalidatePosition(g->frameId);
        }
        return 0;
    }
    case OB_GROUP_MSG_SELECT_FIRST: {
        u32 item = 0, key = 0;
        // Entries are sorted by ascending minutes, so the first one is the game that has run for
        // the shortest time.
        CtlFrameListGetItem(Entries(g), CTL_FRAMELIST_FIRST, 0, &item, &key);
        if (item) CtlFrameListSetSelection(Entries(g), key);
        if (out) *(u32 *)out = item ? key : 0;
        return 0;
    }
    case FRAME_MSG_NOTIFY: GroupNotify(g, *(const FrameNotifyData *)data); return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        GroupStack(g, size.clientWidth, true, size.clientHeight);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = {m.availWidth, GroupStack(g, m.availWidth, false, 0)};
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 ObGameEntryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!s_imageList, "!s_imageList");
        // One image list serves all entries; it is made when the class is registered and closed
        // when it is unregistered, so entries just refer to it.
        s_imageList = FrameImageListCreateFromArt(19, 7, 18, {24, 24}, {256, 128}, UiArtFile(ART_ICONS), ICONS);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_imageList);
        s_imageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE: {
        const MissionCliObserveGame *game = *(const MissionCliObserveGame **)data;
        ASSERTMSG(game, "msg.createParam");
        EntryCreate(hdr.frameId, *game);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = {m.availWidth, FrameGetChild(hdr.frameId, 2) ? EVENT_ENTRY_HEIGHT : ENTRY_HEIGHT};
        return 1;
    }
    case OB_ENTRY_MSG_DESELECT: EntrySetSelected(hdr.frameId, false); return 0;
    case OB_ENTRY_MSG_SELECT: EntrySetSelected(hdr.frameId, true); return 0;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        // Other buttons, and messages for button 0 without a press, go to the default procedure.
        if (mouse.button != 0 || !mouse.buttonState) break;
        FrameNotifyParent(hdr.frameId, 7, 0, 0);
        // The first notification may lead to this entry being destroyed, hence the check. A double
        // click thus sends 7 for the selection and then 8.
        if ((mouse.doubleClick & 1) && FrameIsValid(hdr.frameId)) FrameNotifyParent(hdr.frameId, 8, 0, 0);
        return 0;
    }
    case FRAME_MSG_MOUSE_HOVER:
        FrameSendMessage(FrameGetChild(hdr.frameId, 1), GM_CTL_SELECTION_MSG_HIGHLIGHT,
                         Value(((const FrameMouseMsg *)data)->over ? 1 : 0), nullptr);
        break;
    }
    return FrameDefProc(hdr, data, out);
}

i32 ObGameCardProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Card *c = hdr.param ? (Card *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        c = new Card{hdr.frameId, 0, 0};
        *hdr.param = c;
        CardCreate(c);
        return 0;
    case FRAME_MSG_DESTROY:
        delete c;
        *hdr.param = nullptr;
        return 0;
    case OB_CARD_MSG_SHOW: CardShow(c, (u32)(unsigned_ptr)data); return 0;
    // The height is the same with or without a game, so selecting one does not move the groups
    // above.
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = {m.availWidth, CARD_HEIGHT};
        return 1;
    }
    case FRAME_MSG_TIMER:
        if (((const FrameMsgTimer *)data)->code == TIMER_MINUTES) CardTimer(c);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}
