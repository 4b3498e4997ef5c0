// The quest log window, its list of groups and the groups: entries are gathered in collapsible groups by
// the quest's flags and group text; selecting one shows its details and makes a quest the active one; the
// abandon button asks first and works only in an outpost.
#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/panels/quest.h"
#include "game/ui/uitip.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr u32 TEXT_ABANDON = 1117, TEXT_CONFIRM = 1118, TEXT_NOT_OUTPOST = 1119, TEXT_LIST_HEADING = 1120;
constexpr u32 TEXT_GROUP_MAP = 1123, TEXT_GROUP_PRIMARY = 1124, TEXT_GROUP_OTHER = 1125;
constexpr u32 TEXT_DETAILS_HEADING = 1128, TEXT_GROUP_TITLED = 71288, TEXT_NO_ABANDON = 73947;
constexpr u32 TEXT_OK = 23, TEXT_CANCEL = 24;
constexpr u32 BUTTON_STYLES = 0x20100, CONFIRM_STYLES = 0x89000, VIEW_STYLES = 0x20100,
              HEADING_STYLES = 0x90100;
constexpr u32 GROUP_LIST_STYLES = 0x380, HEADER_STYLES = 0x300;
constexpr i32 HEADING_TEXT_STYLE = 8;
constexpr u32 HEADING_COLOR = 0xFFFFEAB8;
constexpr u32 PARAM_TEXT = 10;
constexpr u32 TIP_ANCHOR = 4;
constexpr f32 TIP_GAP = 2;
// Group kinds, the first sort key.
enum : u32 { KIND_MAP = 0, KIND_PRIMARY = 1, KIND_TITLED = 2, KIND_OTHER = 3 };
// GROUP_CHILD_ENTRIES is also used by QuestLog::Listed, which looks into a group from outside, so
// both codes must match what Group::OnCreate creates.
enum : u32 { GROUP_CHILD_HEADER = 0, GROUP_CHILD_ENTRIES = 1 };
constexpr u32 LIST_CHILD_GROUPS = 0;
// Notifications: an entry (to its list), a group (to the group list) and the quest list (to the log).
enum : u32 { ENTRY_NOTIFY_SELECT = 7, ENTRY_NOTIFY_RESORT = 8 };
// GROUP_NOTIFY_TAG and GROUP_NOTIFY_DROPPED carry the quest type in value1 and the id in value2.
// GROUP_NOTIFY_SELECTED and GROUP_NOTIFY_RESORT carry zeros.
enum : u32 {
    GROUP_NOTIFY_SELECTED = 7,
    GROUP_NOTIFY_DROPPED = 8,
    GROUP_NOTIFY_TAG = 9,
    GROUP_NOTIFY_RESORT = 10,
};
enum : u32 { LIST_NOTIFY_DROPPED = 6, LIST_NOTIFY_SELECTED = 7 };
enum : u32 { HEADER_NOTIFY_TOGGLED = 6, HEADER_NOTIFY_DECODED = 7 };
// Layout, in units.
constexpr f32 GAP_HEADING = 4, LIST_INSET = 2, LIST_SHARE = 0.4f, LIST_MIN = 80, GAP_ROW = 4, GAP_DETAILS = 5;
constexpr f32 BUTTON_MIN_WIDTH = 100;

const GameCharCliProcs &Char() {
    return *g_gameCharCliSeam.Get();
}

void *Ptr(const void *p) {
    return const_cast<void *>(p);
}

// Rebuilds a tag from the two values of a notification. The second is pointer sized, and the id
// sits in its low 32 bits.
QuestTag TagOf(u32 value1, unsigned_ptr value2) {
    return {value1, (u32)value2};
}

// Gives the item code of an entry within its group. Each mission tag maps to 0, so a group can
// hold only one mission entry, while a challenge gets ITEM_CODE_CHALLENGE_FIRST plus its id. The
// id must be below QUEST_ID_LIMIT; callers handling ids from outside check that first.
u32 ItemCode(const QuestTag &tag) {
    ASSERTMSG(tag.questType <= QUEST_TYPE_MISSION, "tag.questType <= QUEST_TYPE_MISSION");
    if (tag.questType == QUEST_TYPE_MISSION) return 0;
    ASSERTMSG(tag.id < QUEST_ID_LIMIT, "questId < ITEM_CODE_CHALLENGE_TERM - ITEM_CODE_CHALLENGE_FIRST");
    return ITEM_CODE_CHALLENGE_FIRST + tag.id;
}

void Destroy(u32 parent, u32 code) {
    if (const u32 child = FrameGetChild(parent, code)) FrameDestroy(child);
}

// ---- The group expansion table ---------------------------------------------------------------------------

struct Expansion {
    // Hash of the coded title, the same text that Group keeps in m_title.
    u32 key;
    u32 expanded;
};
// The table is created on first use and lives until the program ends, so a group keeps its open or
// closed state when the log is closed and built again.
TArray<Expansion> &Expansions() {
    static TArray<Expansion> s_table(8);
    return s_table;
}
// Looks a title up by its hash, with null treated as the empty string. With make set, a missing
// title is added as expanded and the result is never null; without it the result may be null. The
// pointer leads into the table's storage, so use it at once and don't keep it across a call that
// may add an entry.
Expansion *FindExpansion(const wchar *codedTitle, bool make) {
    const u32 key = StrHash(codedTitle ? codedTitle : u"");
    TArray<Expansion> &table = Expansions();
    for (u32 i = 0; i < table.Count(); ++i)
        if (table[i].key == key) return &table[i];
    if (!make) return nullptr;
    table.Add({key, 1});
    return &table[table.Count() - 1];
}

// ---- Where an entry belongs --------------------------------------------------------------------------

struct GroupPlace {
    // The code is the group's item code in the list of groups; the kind only decides the sorting.
    // Group::OnCreate makes its own copy of the title.
    u32 code, kind;
    const wchar *title; // coded
};

// Falls back to an empty string when the map id is out of range or has no client data, so the map
// group still gets a title.
const wchar *MapName(u32 mapId) {
    if (mapId >= MISSIONS) return u"";
    const ConstMissionClientData *row = ConstMissionGetClientData(mapId);
    return row ? TextEncodeId(row->nameText) : u"";
}

// Decides the group of a quest afresh from its present flags and group text. Adding, selecting and
// Listed all go through here, so they find the same group only while those inputs give the same
// code.
GroupPlace PlaceOf(const QuestTag &tag) {
    const wchar *name = nullptr, *group = nullptr;
    u32 flags = 0;
    // When the quest info cannot be read the flags count as 0, which leads to the last case,
    // KIND_OTHER.
    if (tag.questType == QUEST_TYPE_CHALLENGE && !Char().charCliQuestGetInfo(tag.id, &name, &group, &flags))
        flags = 0;
    if (!group) group = u"";
    // The tests run in order of precedence: a quest with both the map and the primary flag lands
    // in the map group. These two groups have the fixed codes 0 and 1, whatever the quest's group
    // text is.
    if (tag.questType == QUEST_TYPE_MISSION || (flags & QUEST_FLAG_MAP_GROUP))
        return {
            0, KIND_MAP,
            TextEncode(TEXT_GROUP_MAP,
                       {TextParamCoded(PARAM_TEXT, MapName(g_missionCliSeam.Get()->missionCliGetMapId()))})};
    if (flags & QUEST_FLAG_PRIMARY_GROUP) return {1, KIND_PRIMARY, TextEncodeId(TEXT_GROUP_PRIMARY)};
    // The code comes from the plain group text, not from the formatted title, so quests with the
    // same text share a group.
    const u32 code = StrHash(group);
    if (flags & QUEST_FLAG_TITLED_GROUP)
        return {code, KIND_TITLED, TextEncode(TEXT_GROUP_TITLED, {TextParamCoded(PARAM_TEXT, group)})};
    return {code, KIND_OTHER, TextEncode(TEXT_GROUP_OTHER, {TextParamCoded(PARAM_TEXT, group)})};
}

// ---- A group ---------------------------------------------------------------------------------------------

struct GroupCreate {
    const wchar *title;
    u32 kind;
};

// The tag is set to none before asking, so a zero entry leaves a defined result that callers can
// pass on.
u32 EntryFrameTag(u32 entry, QuestTag *tag) {
    *tag = QUEST_TAG_NONE;
    if (entry) FrameSendMessage(entry, QUEST_ENTRY_MSG_GET_TAG, nullptr, tag);
    return entry;
}

// Sort handler for entries. A guide entry ranks as the lesser one, ahead of the name comparison:
// if only b is a guide the result is 1, if only a is one it is 0. With equal guide state the
// result is 1 when a's name compares greater than b's.
i32 EntryOrder(u32 a, u32 b) {
    u32 guideA = 0, guideB = 0;
    FrameSendMessage(a, QUEST_ENTRY_MSG_IS_GUIDE, nullptr, &guideA);
    FrameSendMessage(b, QUEST_ENTRY_MSG_IS_GUIDE, nullptr, &guideB);
    if (guideA != guideB) return guideB ? 1 : 0;
    TArray<wchar> nameA, nameB;
    FrameSendMessage(a, QUEST_ENTRY_MSG_GET_NAME, nullptr, &nameA);
    FrameSendMessage(b, QUEST_ENTRY_MSG_GET_NAME, nullptr, &nameB);
    // The added zero ends the string, so an entry that supplied no name compares as an empty one.
    nameA.Add(0);
    nameB.Add(0);
    return StrCmp(nameA.Ptr(), nameB.Ptr()) > 0;
}

// One collapsible group: a header above a selectable list of entries. It turns what happens in its
// list into notifications carrying quest tags for the group list, and answers the QUEST_GROUP_MSG
// messages that QuestList sends down. The open state lives in the expansion table and is mirrored
// in the header and in the visibility of the entry list.
class Group : public UiCtlInstance {
public:
    void OnCreate(void *data) override {
        // The message data points to the creation parameter, which is itself a pointer, hence the
        // double dereference.
        const GroupCreate &create = **(const GroupCreate **)data;
        // The title is copied because the caller's GroupCreate is a local, and because the text is
        // needed later as the key into the expansion table. It must be complete before the header
        // is created from it.
        for (const wchar *c = create.title ? create.title : u""; *c; ++c) m_title.Add(*c);
        m_title.Add(0);
        m_kind = create.kind;
        FrameCreate(m_frameId, HEADER_STYLES, GROUP_CHILD_HEADER, UiCtlGroupHeaderProc, (void *)m_title.Ptr(),
                    nullptr);
        const u32 list =
            FrameCreate(m_frameId, 0, GROUP_CHILD_ENTRIES, CtlFrameListSelectableProc, nullptr, nullptr);
        CtlFrameListSetSortHandler(list, EntryOrder);
        // A title seen for the first time starts expanded; any other takes up its stored state.
        // Header and entry list are then both set from this one value so that they agree.
        const bool expanded = FindExpansion(m_title.Ptr(), true)->expanded;
        u32 open = expanded;
        FrameSendMessage(Header(), UI_GROUP_HEADER_MSG_SET_OPEN, Ptr((const void *)(unsigned_ptr)open),
                         nullptr);
        FrameShow(list, expanded);
    }

    void OnNotify(void *data) override {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        if (note.childCode == GROUP_CHILD_HEADER) {
            if (note.notifyId == HEADER_NOTIFY_TOGGLED) {
                // value1 is the new open state. It is applied to the list and stored under the
                // title, so the next group created with that title starts the same way.
                FrameShow(Entries(), note.value1);
                FindExpansion(m_title.Ptr(), true)->expanded = note.value1 ? 1 : 0;
                // A hidden entry list is left out of OnMeasure, so toggling changes the group's
                // height and the layout has to be redone.
                FrameInvalidatePosition(m_frameId);
            } else if (note.notifyId == HEADER_NOTIFY_DECODED) {
                // GroupOrder compares the names held by the headers, so a newly decoded name can
                // change this group's place. The parent does the sorting.
                FrameNotifyParent(m_frameId, GROUP_NOTIFY_RESORT, 0, 0);
            }
            return;
        }
        if (note.childCode != GROUP_CHILD_ENTRIES) return;
        switch (note.notifyId) {
        case CTL_FRAMELIST_NOTIFY_SELECTED: {
            QuestTag tag;
            EntryFrameTag(CtlFrameListGetItemFrameId(Entries(), note.value1), &tag);
            // Two notifications go up: the first says that this group holds the selection, the
            // second names the quest. QuestList passes only the second on to the log.
            FrameNotifyParent(m_frameId, GROUP_NOTIFY_SELECTED, 0, 0);
            FrameNotifyParent(m_frameId, GROUP_NOTIFY_TAG, tag.questType, tag.id);
            break;
        }
        case CTL_FRAMELIST_NOTIFY_DESELECTED: {
            QuestTag tag;
            EntryFrameTag(CtlFrameListGetItemFrameId(Entries(), note.value1), &tag);
            FrameNotifyParent(m_frameId, GROUP_NOTIFY_DROPPED, tag.questType, tag.id);
            break;
        }
        case CTL_FRAMELIST_NOTIFY_ITEM: {
            const CtlFrameListItemNote &item = *(const CtlFrameListItemNote *)note.value2;
            // The entry reports that something it is sorted by has changed; its own item code says
            // which entry to place again.
            if (item.code == ENTRY_NOTIFY_RESORT) CtlSendMsg81(Entries(), item.itemCode);
            break;
        }
        }
    }

    i32 OnClassMsg(const FrameMsgHdr &hdr, void *data, void *out) {
        const u32 entries = Entries();
        switch (hdr.msgId) {
        case QUEST_GROUP_MSG_CLEAR_SELECTION: CtlFrameListClearSelection(entries); return 0;
        // Does nothing if an entry is already selected. Otherwise it takes the first shown entry,
        // or failing that the first entry of all, and an empty group ends here.
        case QUEST_GROUP_MSG_SELECT_FIRST: {
            u32 code = 0;
            if (CtlFrameListGetSelection(entries, &code)) return 0;
            u32 first = 0;
            CtlFrameListGetShownItem(entries, CTL_FRAMELIST_FIRST, 0, &first, &code);
            if (!first) CtlFrameListGetItem(entries, CTL_FRAMELIST_FIRST, 0, &first, &code);
            if (!first) return 0;
            QuestTag tag;
            EntryFrameTag(first, &tag);
            // Only a visible entry is really selected, but its tag is reported either way, so the
            // details can follow even when the entry is hidden.
            if (FrameIsShown(first)) CtlFrameListSetSelection(entries, code);
            FrameNotifyParent(m_frameId, GROUP_NOTIFY_TAG, tag.questType, tag.id);
            return 0;
        }
        case QUEST_GROUP_MSG_ADD: {
            const QuestTag &tag = *(const QuestTag *)data;
            const u32 code = ItemCode(tag);
            // A quest that is already listed is left alone, which makes repeated adds harmless to
            // the order and the selection.
            if (CtlFrameListGetItemFrameId(entries, code)) return 0;
            CtlFrameListAddItem(entries, 0, code,
                                tag.questType == QUEST_TYPE_CHALLENGE ? QuestChallengeEntryProc
                                                                      : QuestMissionEntryProc,
                                Ptr(&tag));
            // Puts the new entry in its sorted place, since it was added without regard to
            // EntryOrder.
            CtlSendMsg81(entries, code);
            return 0;
        }
        case QUEST_GROUP_MSG_IS_EMPTY: *(u32 *)out = CtlFrameListIsEmpty(entries); return 0;
        // The title is asked of the header, not taken from m_title, which holds the coded text.
        case QUEST_GROUP_MSG_GET_TITLE:
            FrameSendMessage(Header(), UI_GROUP_HEADER_MSG_GET_NAME, nullptr, out);
            return 0;
        case QUEST_GROUP_MSG_GET_SELECTED: {
            QuestTag &tag = *(QuestTag *)out;
            // Preset to none, so the caller gets a valid answer when nothing is selected.
            tag = QUEST_TAG_NONE;
            u32 code = 0;
            if (CtlFrameListGetSelection(entries, &code))
                EntryFrameTag(CtlFrameListGetItemFrameId(entries, code), &tag);
            return 0;
        }
        case QUEST_GROUP_MSG_GET_KIND: *(u32 *)out = m_kind; return 0;
        // QuestList sends this to every group without knowing which one holds the quest, so a
        // missing entry is normal and ignored.
        case QUEST_GROUP_MSG_REMOVE: {
            const u32 code = ItemCode(*(const QuestTag *)data);
            if (CtlFrameListGetItemFrameId(entries, code)) CtlSendMsg72Value(entries, code);
            return 0;
        }
        case QUEST_GROUP_MSG_SELECT: {
            const u32 code = ItemCode(*(const QuestTag *)data);
            const u32 entry = CtlFrameListGetItemFrameId(entries, code);
            // The entry must already be in this group; callers add it or check Listed beforehand.
            ASSERTMSG(entry, "entry");
            CtlFrameListSetSelection(entries, code);
            FrameNotifyParent(m_frameId, GROUP_NOTIFY_SELECTED, 0, 0);
            return 0;
        }
        }
        return UiCtlInstanceFrameProc<Group>(hdr, data, out);
    }

    // Positions count from the bottom edge upward, so the header at the top gets the highest y.
    // With a height of 100 and a header of 20, the header lies at 80 and the entries fill 0 to 80.
    void OnSize(void *data) override {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const f32 w = size.clientWidth, h = size.clientHeight;
        const f32 headerH = FrameMeasure(Header(), {w, 0}).y;
        FrameSetPosition(Header(), {0, h - headerH}, {w, headerH});
        if (FrameIsShown(Entries())) FrameSetPosition(Entries(), {0, 0}, {w, std::max(0.f, h - headerH)});
    }
    // Takes the full width on offer. With a header of 20 and entries of 60 the height is 80 when
    // open and 20 when collapsed.
    void OnMeasure(void *data) override {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        f32 h = FrameMeasure(Header(), {measure.availWidth, 0}).y;
        if (FrameIsShown(Entries())) h += FrameMeasure(Entries(), {measure.availWidth, 0}).y;
        *measure.size = {measure.availWidth, h};
    }

private:
    u32 Header() const { return FrameGetChild(m_frameId, GROUP_CHILD_HEADER); }
    u32 Entries() const { return FrameGetChild(m_frameId, GROUP_CHILD_ENTRIES); }

    // Coded title with its ending zero. It is the key into the expansion table for as long as the
    // group lives, so it must not change after OnCreate.
    TArray<wchar> m_title;
    u32 m_kind = KIND_OTHER;
};

// ---- The list of groups --------------------------------------------------------------------------------

i32 GroupOrder(u32 a, u32 b) {
    // Sort handler for groups: the kind decides first, so a map group (0) ranks before any titled
    // group (2) whatever their names. Groups of equal kind are compared by title.
    u32 kindA = 0, kindB = 0;
    FrameSendMessage(a, QUEST_GROUP_MSG_GET_KIND, nullptr, &kindA);
    FrameSendMessage(b, QUEST_GROUP_MSG_GET_KIND, nullptr, &kindB);
    if (kindA != kindB) return kindA > kindB;
    TArray<wchar> titleA, titleB;
    FrameSendMessage(a, QUEST_GROUP_MSG_GET_TITLE, nullptr, &titleA);
    FrameSendMessage(b, QUEST_GROUP_MSG_GET_TITLE, nullptr, &titleB);
    // As with entry names, the zero makes an unanswered title an empty string.
    titleA.Add(0);
    titleB.Add(0);
    return StrCmp(titleA.Ptr(), titleB.Ptr()) > 0;
}

// The list of groups, the middle layer between the log and the groups. Going down, it finds or
// creates the group for a tag and hands the message on; going up, it translates group
// notifications into the LIST_NOTIFY codes that the log understands. It also discards groups that
// have lost their last entry.
class QuestList : public UiCtlInstance {
public:
    void OnCreate(void *) override {
        const u32 groups = FrameCreate(m_frameId, GROUP_LIST_STYLES, LIST_CHILD_GROUPS,
                                       CtlFrameListSelectableProc, nullptr, nullptr);
        CtlFrameListSetSortHandler(groups, GroupOrder);
    }

    void OnNotify(void *data) override {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        if (note.childCode != LIST_CHILD_GROUPS || note.notifyId != CTL_FRAMELIST_NOTIFY_ITEM) return;
        // Notifications from a group arrive wrapped by the frame list: value2 points to a note
        // with the group's item code, the notification code and its two values.
        const CtlFrameListItemNote &item = *(const CtlFrameListItemNote *)note.value2;
        switch (item.code) {
        case GROUP_NOTIFY_DROPPED:
            FrameNotifyParent(m_frameId, LIST_NOTIFY_DROPPED, item.value1, item.value2);
            break;
        case GROUP_NOTIFY_TAG:
            FrameNotifyParent(m_frameId, LIST_NOTIFY_SELECTED, item.value1, item.value2);
            break;
        case GROUP_NOTIFY_RESORT: CtlSendMsg81(Groups(), item.itemCode); break;
        }
    }

    i32 OnClassMsg(const FrameMsgHdr &hdr, void *data, void *out) {
        switch (hdr.msgId) {
        case QUEST_LIST_MSG_ADD: {
            const QuestTag &tag = *(const QuestTag *)data;
            const GroupPlace place = PlaceOf(tag);
            u32 group = CtlFrameListGetItemFrameId(Groups(), place.code);
            if (!group) {
                // This local only has to last through CtlFrameListAddItem, as the group copies
                // what it needs when it is created.
                GroupCreate create{place.title, place.kind};
                group = CtlFrameListAddItem(Groups(), 0, place.code, QuestEntryGroupProc, &create);
                CtlSendMsg81(Groups(), place.code);
            }
            if (group) FrameSendMessage(group, QUEST_GROUP_MSG_ADD, data, nullptr);
            return 0;
        }
        case QUEST_LIST_MSG_GET_SELECTED: {
            QuestTag &tag = *(QuestTag *)out;
            tag = QUEST_TAG_NONE;
            u32 code = 0;
            // The answer takes two steps: the selected group, then the selected entry inside it.
            // If either is missing, the tag stays none.
            if (CtlFrameListGetSelection(Groups(), &code))
                FrameSendMessage(CtlFrameListGetItemFrameId(Groups(), code), QUEST_GROUP_MSG_GET_SELECTED,
                                 nullptr, &tag);
            return 0;
        }
        case QUEST_LIST_MSG_REMOVE: {
            // Empty groups are collected here and removed after the loop, because the loop steps
            // from one group to the next and needs the current one to still exist.
            TArray<u32> empty;
            const u32 list = Groups();
            for (u32 group = FrameGetRelative(list, 1, 0); group; group = FrameGetRelative(list, 5, group)) {
                // Every group is asked, instead of the one PlaceOf would name, so removal does not
                // depend on the quest's info still being readable or unchanged.
                FrameSendMessage(group, QUEST_GROUP_MSG_REMOVE, data, nullptr);
                u32 isEmpty = 0;
                FrameSendMessage(group, QUEST_GROUP_MSG_IS_EMPTY, nullptr, &isEmpty);
                if (isEmpty) empty.Add(FrameGetChildCode(group));
            }
            for (u32 i = 0; i < empty.Count(); ++i) CtlSendMsg72Value(list, empty[i]);
            return 0;
        }
        case QUEST_LIST_MSG_SELECT: {
            const QuestTag &tag = *(const QuestTag *)data;
            // Selecting the none tag means clearing the selection.
            if (tag.questType == QUEST_TYPE_NONE) {
                CtlFrameListClearSelection(Groups());
                return 0;
            }
            // The quest must be listed under the group its present flags give, or the assertion
            // fires. Callers ensure this by adding the quest first or by testing Listed.
            const u32 group = CtlFrameListGetItemFrameId(Groups(), PlaceOf(tag).code);
            ASSERTMSG(group, "group");
            FrameSendMessage(group, QUEST_GROUP_MSG_SELECT, data, nullptr);
            return 0;
        }
        }
        return UiCtlInstanceFrameProc<QuestList>(hdr, data, out);
    }

    void OnSize(void *data) override {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(Groups(), {0, 0}, {size.clientWidth, size.clientHeight});
    }
    void OnMeasure(void *data) override {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth, FrameMeasure(Groups(), {measure.availWidth, 0}).y};
    }

private:
    u32 Groups() const { return FrameGetChild(m_frameId, LIST_CHILD_GROUPS); }
};

// ---- The abandon confirmation ----------------------------------------------------------------------------

struct Confirm {
    // The quest being asked about, fixed when the dialog opens, so a later change of selection
    // cannot redirect the answer to another quest.
    QuestTag tag;
};

// ---- The log
// -----------------------------------------------------------------------------------------------

class QuestLog : public UiCtlInstance {
public:
    // Creates the child frames first, since the later steps look them up by their codes, then
    // fills the list, picks the entry to open with and registers for the quest messages.
    void OnCreate(void *) override {
        const u32 id = m_frameId;
        FrameCreate(id, BUTTON_STYLES, QUEST_LOG_CHILD_ABANDON, UiCtlBtnProc, Ptr(TextEncodeId(TEXT_ABANDON)),
                    nullptr);
        const u32 view = FrameCreate(id, VIEW_STYLES, QUEST_LOG_CHILD_LIST, UiCtlViewProc, nullptr, nullptr);
        FrameSubclass(view, UiCtlHighlightProc, 0);
        // The quest list is the page inside this view. Listed fetches that page to reach the
        // groups, while the QUEST_LIST_MSG messages are addressed to the view.
        CtlViewCreatePage(view, 0, QuestListProc, nullptr);
        for (u32 code : {QUEST_LOG_CHILD_LIST_HEADING, QUEST_LOG_CHILD_DETAILS_HEADING}) {
            const u32 text =
                FrameCreate(id, HEADING_STYLES, code, CtlTextProc,
                            Ptr(TextEncodeId(code == QUEST_LOG_CHILD_LIST_HEADING ? TEXT_LIST_HEADING
                                                                                  : TEXT_DETAILS_HEADING)),
                            nullptr);
            FrameSetTextStyle(text, HEADING_TEXT_STYLE);
            CtlTextSetColor(text, &HEADING_COLOR);
        }
        FrameCreate(id, VIEW_STYLES, QUEST_LOG_CHILD_DETAILS, UiCtlViewProc, nullptr, nullptr);

        for (u32 cursor = 0;; ++cursor) {
            // The cursor runs from 0 until a negative value marks the end. Ids too large to list
            // are skipped by AddQuest without ending the loop.
            const i32 quest = Char().charCliQuestEnum(cursor);
            if (quest < 0) break;
            AddQuest((u32)quest);
        }
        // The mission entry exists only if there is at least one keyed string. Every mission tag
        // built in the log uses the id -1.
        const bool mission = Char().charCliKeyedStringEnum(0) >= 0;
        if (mission) Add({QUEST_TYPE_MISSION, (u32)-1});

        QuestTag initial = QUEST_TAG_NONE;
        u32 active = 0;
        // The x and y values start out infinite, so a position that is never filled in counts as
        // no place at all.
        float position[4] = {INFINITY, INFINITY, 0, 0};
        // Listed is tested because ShowDetails is about to select this quest, and selecting one
        // that is not in the list would assert.
        if (Char().charCliQuestGetActive(&active, position, nullptr) &&
            Listed({QUEST_TYPE_CHALLENGE, active})) {
            // An active quest without a place gives way to the mission entry. With both values
            // infinite and a mission present the mission is opened; without a mission, or with a
            // position such as 120, 40, the quest itself is.
            const bool placeless = std::isinf(position[0]) && std::isinf(position[1]);
            initial = placeless && mission ? QuestTag{QUEST_TYPE_MISSION, (u32)-1}
                                           : QuestTag{QUEST_TYPE_CHALLENGE, active};
        } else if (mission) {
            initial = {QUEST_TYPE_MISSION, (u32)-1};
        }
        // If there is neither an active quest nor a mission, the tag is still none, which clears
        // the selection and leaves the details empty.
        ShowDetails(initial, true);
        UpdateAbandon();
        for (u32 msg :
             {UI_MSG_QUEST_ADDED, UI_MSG_QUEST_REMOVED, UI_MSG_QUEST_CHANGED, UI_MSG_QUEST_MISSION_ADDED})
            FrameRegisterMessage(id, msg);
    }

    // Handles the registered quest messages. The data starts with the quest id; a message without
    // data is ignored, including the mission one, which does not use the id.
    void OnQuestMessage(u32 msg, const void *data) {
        if (!data) return;
        const u32 quest = *(const u32 *)data;
        switch (msg) {
        case UI_MSG_QUEST_ADDED:
            // A newly added quest is selected and shown at once, unless its id could not be
            // listed.
            if (AddQuest(quest)) ShowDetails({QUEST_TYPE_CHALLENGE, quest}, true);
            break;
        case UI_MSG_QUEST_REMOVED: {
            // Such an id was never listed, and ItemCode would assert on it.
            if (quest >= QUEST_ID_LIMIT) return;
            const QuestTag tag{QUEST_TYPE_CHALLENGE, quest};
            FrameSendMessage(List(), QUEST_LIST_MSG_REMOVE, Ptr(&tag), nullptr);
            if (const u32 confirm = FrameGetChild(m_frameId, QUEST_LOG_CHILD_CONFIRM)) {
                QuestTag asked = QUEST_TAG_NONE;
                FrameSendMessage(confirm, QUEST_CONFIRM_MSG_GET_TAG, nullptr, &asked);
                // An open confirmation is closed only if it asks about the quest just removed; one
                // about another quest stays.
                if (asked == tag) FrameDestroy(confirm);
            }
            UpdateAbandon();
            break;
        }
        case UI_MSG_QUEST_CHANGED:
            // Brings a changed quest to the front, provided it is found in the group its current
            // flags lead to.
            if (Listed({QUEST_TYPE_CHALLENGE, quest})) ShowDetails({QUEST_TYPE_CHALLENGE, quest}, true);
            break;
        case UI_MSG_QUEST_MISSION_ADDED: {
            Add({QUEST_TYPE_MISSION, (u32)-1});
            QuestTag selected = QUEST_TAG_NONE;
            FrameSendMessage(List(), QUEST_LIST_MSG_GET_SELECTED, nullptr, &selected);
            // The mission entry takes the selection only if nothing else has it.
            if (selected.questType == QUEST_TYPE_NONE) ShowDetails({QUEST_TYPE_MISSION, (u32)-1}, true);
            break;
        }
        }
    }

    void OnNotify(void *data) override {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        switch (note.childCode) {
        case QUEST_LOG_CHILD_LIST:
            if (note.notifyId == LIST_NOTIFY_SELECTED) {
                const QuestTag tag = TagOf(note.value1, note.value2);
                // The notification comes from the list, which already holds this selection, so it
                // is not told to select again.
                ShowDetails(tag, false);
                if (tag.questType == QUEST_TYPE_CHALLENGE) {
                    u32 active = 0;
                    // Set only when another quest or none is active, so choosing the active quest
                    // again sends no needless request.
                    if (!Char().charCliQuestGetActive(&active, nullptr, nullptr) || active != tag.id)
                        Char().charCliQuestSetActive(tag.id);
                } else if (tag.questType == QUEST_TYPE_MISSION) {
                    // The mission entry is not a quest that could be active, so choosing it leaves
                    // no quest active.
                    Char().charCliQuestClearActive();
                }
            } else if (note.notifyId == LIST_NOTIFY_DROPPED) {
                ShowDetails(QUEST_TAG_NONE, false);
            }
            break;
        case QUEST_LOG_CHILD_ABANDON:
            if (note.notifyId == 6) OpenConfirm();
            break;
        case QUEST_LOG_CHILD_CONFIRM:
            if (note.notifyId == DLG_MSG_NOTIFY_BTN_5) {
                QuestTag tag = QUEST_TAG_NONE;
                // The quest comes from the dialog and not from the list, whose selection may have
                // moved since the question was asked.
                FrameSendMessage(note.childId, QUEST_CONFIRM_MSG_GET_TAG, nullptr, &tag);
                ASSERTMSG(tag.questType == QUEST_TYPE_CHALLENGE, "tag.questType == QUEST_TYPE_CHALLENGE");
                Char().charCliQuestSendLogAction(tag.id);
            }
            break;
        }
    }

    // Stacks the parts from the top down, with top as the upper edge of the space still free. With
    // a height of 500, a heading of 20 and a button row of 24: the heading lies at 480, top
    // becomes 476, the list takes 190.4 and starts at 285.6, the row starts at 257.6, and the
    // details get 0 to 252.6.
    void OnSize(void *data) override {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const f32 w = size.clientWidth, h = size.clientHeight, u = 1;
        f32 top = h;
        const u32 heading = FrameGetChild(m_frameId, QUEST_LOG_CHILD_LIST_HEADING);
        const f32 headingH = FrameMeasure(heading, {w, 0}).y;
        FrameSetPosition(heading, {0, top - headingH}, {w, headingH});
        top -= headingH + GAP_HEADING * u;
        // The list gets two fifths of the space, but at least 80: with 150 left the share would be
        // 60, so 80 is used.
        const f32 listH = std::max(LIST_MIN * u, std::max(0.f, top) * LIST_SHARE);
        FrameSetPosition(List(), {LIST_INSET * u, top - listH},
                         {std::max(0.f, w - 2 * LIST_INSET * u), listH});
        top -= listH + GAP_ROW * u;
        const u32 details = FrameGetChild(m_frameId, QUEST_LOG_CHILD_DETAILS_HEADING);
        const u32 button = FrameGetChild(m_frameId, QUEST_LOG_CHILD_ABANDON);
        const FrameVec2 buttonSize = FrameMeasureUnbounded(button);
        // The button keeps its minimum width and the details heading gets what remains: at a width
        // of 300, a button measuring 70 is given 100 and the heading 200.
        const f32 buttonW = std::max(BUTTON_MIN_WIDTH * u, buttonSize.x);
        const f32 detailsH = FrameMeasure(details, {w, 0}).y;
        const f32 rowH = std::max(detailsH, buttonSize.y);
        FrameSetPosition(details, {0, top - rowH}, {std::max(0.f, w - buttonW), rowH});
        FrameSetPosition(button, {w - buttonW, top - rowH}, {buttonW, rowH});
        top -= rowH + GAP_DETAILS * u;
        FrameSetPosition(FrameGetChild(m_frameId, QUEST_LOG_CHILD_DETAILS), {0, 0}, {w, std::max(0.f, top)});
    }

private:
    u32 List() const { return FrameGetChild(m_frameId, QUEST_LOG_CHILD_LIST); }

    // Returns whether the id can be listed, not whether the entry is new; a quest already in the
    // list also gives true.
    bool AddQuest(u32 quest) {
        // The list's item codes hold the quest id above 0x80000000; an id past them cannot be listed.
        if (quest >= QUEST_ID_LIMIT) {
            LogPrintfA(2, "Quest log: quest %u has no item code; not listed", quest);
            return false;
        }
        Add({QUEST_TYPE_CHALLENGE, quest});
        return true;
    }
    void Add(const QuestTag &tag) { FrameSendMessage(List(), QUEST_LIST_MSG_ADD, Ptr(&tag), nullptr); }

    // Follows the frames down from page to group to entry, and any missing level means not listed.
    // The id limit is tested first because ItemCode asserts on larger ids.
    bool Listed(const QuestTag &tag) const {
        if (tag.questType == QUEST_TYPE_CHALLENGE && tag.id >= QUEST_ID_LIMIT) return false;
        const GroupPlace place = PlaceOf(tag);
        const u32 page = CtlViewGetPage(List());
        const u32 groups = page ? FrameGetChild(page, LIST_CHILD_GROUPS) : 0;
        const u32 group = groups ? CtlFrameListGetItemFrameId(groups, place.code) : 0;
        return group && CtlFrameListGetItemFrameId(FrameGetChild(group, GROUP_CHILD_ENTRIES), ItemCode(tag));
    }

    // Shows the page for a tag, or none. With select set, the list selection is moved first; this
    // must precede UpdateAbandon, which reads the selected quest back from the list. Selecting
    // needs a tag that is listed, or none.
    void ShowDetails(const QuestTag &tag, bool select) {
        if (select) FrameSendMessage(List(), QUEST_LIST_MSG_SELECT, Ptr(&tag), nullptr);
        const u32 view = FrameGetChild(m_frameId, QUEST_LOG_CHILD_DETAILS);
        QuestTag shown = QUEST_TAG_NONE;
        // Without a page there is nobody to answer, and the shown tag stays none.
        if (CtlViewGetPage(view)) FrameSendMessage(view, QUEST_PAGE_MSG_GET_TAG, nullptr, &shown);
        if (tag.questType == QUEST_TYPE_NONE) {
            // No entry: no page.
            if (const u32 page = CtlViewGetPage(view)) FrameDestroy(page);
        } else if (!(shown == tag) || !CtlViewGetPage(view)) {
            // Reached only when another quest or nothing was shown, so the page of the same quest
            // is kept and not rebuilt.
            CtlViewCreatePage(view, 0,
                              tag.questType == QUEST_TYPE_CHALLENGE ? QuestChallengePageProc
                                                                    : QuestMissionPageProc,
                              Ptr(&tag));
        }
        UpdateAbandon();
    }

    // Brings the button in line with the selected entry. It is hidden for anything but a readable
    // challenge outside the map group, otherwise shown, and enabled only if there is no reason
    // against abandoning; that reason becomes its tip.
    void UpdateAbandon() {
        const u32 button = FrameGetChild(m_frameId, QUEST_LOG_CHILD_ABANDON);
        QuestTag tag = QUEST_TAG_NONE;
        FrameSendMessage(List(), QUEST_LIST_MSG_GET_SELECTED, nullptr, &tag);
        const wchar *name = nullptr, *group = nullptr;
        u32 flags = 0;
        if (tag.questType != QUEST_TYPE_CHALLENGE ||
            !Char().charCliQuestGetInfo(tag.id, &name, &group, &flags) || (flags & QUEST_FLAG_MAP_GROUP)) {
            FrameShow(button, 0);
            FrameClearTip(button);
            return;
        }
        FrameShow(button, 1);
        u32 tip = 0;
        // The quest's own ban is tested first, since it holds in an outpost too and going there
        // would not help.
        if (flags & QUEST_FLAG_NO_ABANDON)
            tip = TEXT_NO_ABANDON;
        else if (g_missionCliSeam.Get()->missionCliGetMap() != MISSION_MAP_OUTPOST)
            tip = TEXT_NOT_OUTPOST;
        FrameEnable(button, tip == 0);
        if (!tip) {
            FrameClearTip(button);
            return;
        }
        const wchar *coded = TextEncodeId(tip);
        // The size is in bytes and includes the ending zero: a coded text of 3 characters gives (3
        // + 1) * 2 = 8.
        FrameSetTip(button, 0, UiTipTextProc, coded, (StrLen(coded) + 1) * sizeof(wchar));
        FrameSetTipPlacement(button, TIP_ANCHOR, 0, {0, TIP_GAP});
    }

    // Relies on UpdateAbandon having enabled the button only in an outpost, and asserts it.
    void OpenConfirm() {
        ASSERTMSG(g_missionCliSeam.Get()->missionCliGetMap() == MISSION_MAP_OUTPOST, "MissionCliIsOutpost()");
        QuestTag tag = QUEST_TAG_NONE;
        FrameSendMessage(List(), QUEST_LIST_MSG_GET_SELECTED, nullptr, &tag);
        if (tag.questType != QUEST_TYPE_CHALLENGE) return;
        // Only one confirmation exists at a time; an older one is removed before its child code is
        // used again.
        Destroy(m_frameId, QUEST_LOG_CHILD_CONFIRM);
        FrameCreate(m_frameId, CONFIRM_STYLES, QUEST_LOG_CHILD_CONFIRM, QuestAbandonConfirmProc, &tag,
                    nullptr);
    }
};

} // namespace

// ---- Group expansion --------------------------------------------------------------------------------------

bool QuestGroupIsExpanded(const wchar *codedTitle) {
    // A title without an entry counts as expanded, matching the default for new entries, and
    // asking does not add one.
    const Expansion *e = FindExpansion(codedTitle, false);
    return !e || e->expanded;
}

// Changes only the stored state. A group already on screen is not touched; the value is read when
// a group with this title is created.
void QuestGroupSetExpanded(const wchar *codedTitle, bool expanded) {
    FindExpansion(codedTitle, true)->expanded = expanded ? 1 : 0;
}

// ---- Procedures ----------------------------------------------------------------------------------------

i32 QuestLogProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case UI_MSG_QUEST_ADDED:
    case UI_MSG_QUEST_REMOVED:
    case UI_MSG_QUEST_CHANGED:
    case UI_MSG_QUEST_MISSION_ADDED:
        // Quest messages are passed on only once the frame has its instance; before that they are
        // dropped.
        if (hdr.param && *hdr.param) UiCtlInstanceFromMsg<QuestLog>(hdr)->OnQuestMessage(hdr.msgId, data);
        return 0;
    }
    return UiCtlInstanceFrameProc<QuestLog>(hdr, data, out);
}

i32 QuestListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // The range test relies on the list messages being numbered in one run from ADD to SELECT.
    if (hdr.msgId >= QUEST_LIST_MSG_ADD && hdr.msgId <= QUEST_LIST_MSG_SELECT && hdr.param && *hdr.param) {
        // OnClassMsg uses these pointers unchecked: GET_SELECTED writes through out, and the other
        // messages read a tag from data.
        if (!data && hdr.msgId != QUEST_LIST_MSG_GET_SELECTED) return 0;
        if (!out && hdr.msgId == QUEST_LIST_MSG_GET_SELECTED) return 0;
        return UiCtlInstanceFromMsg<QuestList>(hdr)->OnClassMsg(hdr, data, out);
    }
    return UiCtlInstanceFrameProc<QuestList>(hdr, data, out);
}

i32 QuestEntryGroupProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // As for the list, the group messages must be numbered in one run. Without an instance they go
    // to the general procedure instead.
    if (hdr.msgId >= QUEST_GROUP_MSG_CLEAR_SELECTION && hdr.msgId <= QUEST_GROUP_MSG_SELECT && hdr.param &&
        *hdr.param)
        return UiCtlInstanceFromMsg<Group>(hdr)->OnClassMsg(hdr, data, out);
    return UiCtlInstanceFrameProc<Group>(hdr, data, out);
}

// The confirmation is a message dialog with one addition: it keeps the tag of the quest in the
// frame's parameter and hands it out on request. Whatever it does not handle itself goes to the
// base procedure.
i32 QuestAbandonConfirmProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = UiCtlDlgMsgProc;
        *base.baseCreateParam = Ptr(TextEncodeId(TEXT_CONFIRM));
        return 0;
    }
    case FRAME_MSG_CREATE: {
        // The tag is copied here, because OpenConfirm passes the address of a local. A null
        // parameter gives the none tag.
        const QuestTag *tag = *(const QuestTag **)data;
        *hdr.param = NEW(Confirm){tag ? *tag : QUEST_TAG_NONE};
        DlgMsgSetButtonText(hdr.frameId, DLG_MSG_CHILD_BTN_5, TextEncodeId(TEXT_OK));
        DlgMsgSetButtonText(hdr.frameId, DLG_MSG_CHILD_BTN_2, TextEncodeId(TEXT_CANCEL));
        FrameSubclass(hdr.frameId, UiCtlDlgProc, 0);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        // The frame owns its Confirm, so it is freed here, and the parameter is cleared so that a
        // later request for the tag finds nothing.
        delete (Confirm *)*hdr.param;
        *hdr.param = nullptr;
        return FrameCallBaseProc(hdr, data, out);
    case QUEST_CONFIRM_MSG_GET_TAG:
        // Without a Confirm the output is left as it was, which is why callers set it to none
        // beforehand.
        if (out && *hdr.param) *(QuestTag *)out = ((const Confirm *)*hdr.param)->tag;
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}
