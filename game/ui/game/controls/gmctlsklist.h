// The skill list: a control that shows the skills its owner adds, grouped by one of eight sort methods
// into collapsible groups, as large icons, small icons or detailed rows, with the selected skill on a
// card below. Beside it: the sort methods and their menu buttons, the per-character memory of which
// groups are open, the groups and entries, the skill card, the skill stat figure and the game edit box.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "engine/controls/ctlframelist.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"

// An entry of the list (copied): a skill id (non-zero) and display flags.
struct GmCtlSkListEntry {
    u32 skillId;
    u32 flags;
};
constexpr u32 GM_CTL_SKILL_LIST_ENTRY_DESATURATED = 0x1;
constexpr u32 GM_CTL_SKILL_LIST_ENTRY_TAG_903 = 0x2; // wins over the other tag
constexpr u32 GM_CTL_SKILL_LIST_ENTRY_TAG_904 = 0x4;

constexpr u32 GM_CTL_SKILL_LIST_PREF_TYPES = 5; // 5: none
constexpr u32 SKILL_LIST_SORT_METHODS = 8;      // 8: none
constexpr u32 SKILL_LIST_VIEW_MODES = 3;        // 3: none

// Styles of the list (also given to its groups and entries): no card, and entries that keep no selected look.
constexpr u32 GM_CTL_SKILL_LIST_STYLE_NO_CARD = 0x1000;

// ---- The list (GmCtlSkListProc). Class messages:
enum : u32 {
    GM_CTL_SKILL_LIST_MSG_CLEAR = 70,
    GM_CTL_SKILL_LIST_MSG_ADD = 71,            // const GmCtlSkListEntry *
    GM_CTL_SKILL_LIST_MSG_REMOVE = 72,         // skill id: one copy
    GM_CTL_SKILL_LIST_MSG_IS_EMPTY = 73,       // out u32
    GM_CTL_SKILL_LIST_MSG_GET_SELECTION = 74,  // out GmCtlSkListEntry, zeroed when none
    GM_CTL_SKILL_LIST_MSG_COPY_COUNT = 75,     // skill id, out u32
    GM_CTL_SKILL_LIST_MSG_SELECT = 76,         // skill id
    GM_CTL_SKILL_LIST_MSG_SET_USER = 77,       // agent id
    GM_CTL_SKILL_LIST_MSG_SET_REFRESH = 78,    // refresh flags
    GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE = 79,  // the namespace of the stored group states
    GM_CTL_SKILL_LIST_MSG_SET_LABEL = 80,      // coded text
};
// Children of the list.
enum : u32 {
    GM_CTL_SKILL_LIST_CHILD_VIEW = 0,
    GM_CTL_SKILL_LIST_CHILD_SEALED_MENU = 1,
    GM_CTL_SKILL_LIST_CHILD_SORT_MENU = 2,
    GM_CTL_SKILL_LIST_CHILD_VIEW_MENU = 3,
    GM_CTL_SKILL_LIST_CHILD_CARD = 4,
    GM_CTL_SKILL_LIST_CHILD_LABEL = 5,
};
// Notifications to the owner: 8 selection (value2: const GmCtlSkListEntry *, zeroed when cleared); 6 the
// drag image size (value2: FrameVec2 *, preset 56 x 56) and 7 the drag permission (value2: u32 *, preset
// 0), both while a drag starts.
constexpr u32 GM_CTL_SKILL_LIST_NOTIFY_SELECTION = 8;
constexpr u32 GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE = 6;
constexpr u32 GM_CTL_SKILL_LIST_NOTIFY_DRAG_ALLOW = 7;
// The drag payload of entries and the card: {skill id, agent id, 8}; the drag kind is 8.
struct GmCtlSkListDragPayload {
    u32 skillId, agentId, kind;
};
static_assert(sizeof(GmCtlSkListDragPayload) == 12);
constexpr u32 GM_CTL_SKILL_DRAG_KIND = 8;

i32 GmCtlSkListProc(const FrameMsgHdr &hdr, void *data, void *out);

// Broadcast when a stored group state changed.
struct UiMsgSkillListContext {
    u32 agentId, prefType, sortMethod, groupKey, state;
};
// Broadcast by the sealed-deck menu: {SealedSeed, SealedCount, SealedC0..SealedC4, chosen value}.
struct UiMsgSealedDeckChosen {
    u32 words[8];
};

// ---- Sort methods

// A grouping strategy: for a skill and the list's user, the group key, the group's sort key, its title
// (a coded text of the calling thread's text buffers) and the entries' order. Any out may be null.
using GmCtlSkListGroupingStrategy = void (*)(u32 skillId, u32 agentId, u32 *groupKey, u32 *sortKey,
                                             const TextCoded **title, CtlFrameListSortHandler *compare);
GmCtlSkListGroupingStrategy GmCtlSkListGetGroupingStrategy(u32 sortMethod);
// Entries by their decoded names (item frames of a group's entry list).
i32 GmCtlSkListCompareEntries(u32 itemA, u32 itemB);
// The group key of sort method 2 for a cost: 0x20000 + energy, else 0x10000 + adrenaline strikes (25
// points each, rounded up), else 0.
u32 GmCtlSkListCostGroupKey(u32 energy, u32 adrenaline);
// The group key of sort method 0 for an attribute and a title (51 and 48: none).
u32 GmCtlSkListAttributeGroupKey(u32 attribute, u32 title);

// The menu button of the list's top row. Its class messages set modes 1-5 with the current value (two
// views always 0). Notifies its parent 6 (mode 1), 7 (mode 2), 8 (mode 3) or 9 (modes 4, 5) with the chosen
// value.
enum : u32 {
    GM_CTL_SKILL_LIST_MENU_MSG_RARITY_FILTER = 70, // mode 1
    GM_CTL_SKILL_LIST_MENU_MSG_ON_OFF = 71,        // mode 2
    GM_CTL_SKILL_LIST_MENU_MSG_SORT_METHOD = 72,   // mode 3
    GM_CTL_SKILL_LIST_MENU_MSG_VIEW_MODE = 73,     // mode 4
    GM_CTL_SKILL_LIST_MENU_MSG_TWO_VIEWS = 74,     // mode 5
};
i32 GmCtlSkListMenuProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmCtlSkListMenuItemProc(const FrameMsgHdr &hdr, void *data, void *out);
// The icon code, label and description of a mode's value (mode 1-5); false when the value has none.
struct GmCtlSkListMenuItem {
    u32 iconCode, labelText, descriptionText;
};
bool GmCtlSkListMenuGetItem(u32 mode, u32 value, GmCtlSkListMenuItem *item);

// ---- Group states

class SkillListContext {
public:
    static constexpr u32 SKILL_LIST_USERS = 39;

    struct GroupKey {
        u32 prefType, sortMethod, groupKey;
    };
    struct GroupStateRecord {
        GroupKey key;
        GroupKey copy;
        u32 state;
        THashLink link;
    };
    struct HashKey {
        using Key = const GroupKey &;
        static u32 Hash(const GroupKey &key) { return HashBytes(&key, sizeof(key)); }
        static bool Equal(const GroupStateRecord *node, const GroupKey &key) {
            return node->key.prefType == key.prefType && node->key.sortMethod == key.sortMethod &&
                   node->key.groupKey == key.groupKey;
        }
    };
    struct User {
        User();
        ~User();
        THash<GroupStateRecord, HashKey> states;
        TArray<u32> attributeBits{64};
    };

    SkillListContext();
    ~SkillListContext();

    u32 GetGroupState(u32 agentId, u32 prefType, u32 sortMethod, u32 groupKey);
    void ToggleGroupState(u32 agentId, u32 prefType, u32 sortMethod, u32 groupKey);
    void SetGroupState(User *user, u32 prefType, u32 sortMethod, u32 groupKey, u32 state, u32 agentId);
    void TrackAttribute(User *user, u32 attribute, u32 agentId);
    void RefreshUser(u32 agentId);
    // Every user forgets its group states and attribute bits.
    void Reset();

    // The user index of an agent: 0 the controlled character, hero index + 1 an activated hero,
    // SKILL_LIST_USERS none.
    static u32 UserIndex(u32 agentId);
    User *GetUser(u32 index) { return &m_users[index]; }
    static u32 DefaultState(u32 prefType, u32 sortMethod, u32 groupKey);
    static void Broadcast(u32 agentId, u32 prefType, u32 sortMethod, u32 groupKey, u32 state);

private:
    GroupStateRecord *FindOrCreate(User *user, const GroupKey &key);
    User m_users[SKILL_LIST_USERS];
};
SkillListContext &GmCtlSkListContext();

// Hooks of the game view and its context.
struct GmCtlSkListPlayerAgent {
    u32 agentId, playerId;
};
void GmCtlSkListContextOnAttribute(u32 agentId, u32 attribute);
void GmCtlSkListContextOnPlayerAgent(const GmCtlSkListPlayerAgent *record);
void GmCtlSkListContextRefreshParty();
void GmCtlSkListContextReset();

// ---- Groups and entries

// Create parameter of a group.
struct GmCtlSkListGroupParam {
    u32 sortKey;
    const TextCoded *title; // null: none
    CtlFrameListSortHandler compare;
};
enum : u32 {
    GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER = 0,
    GM_CTL_SKILL_LIST_GROUP_CHILD_LIST = 1,
};
// Class messages of a group. The first two are what its frame list sends its items.
enum : u32 {
    GM_CTL_SKILL_LIST_GROUP_MSG_DESELECT = 70,      // clears its entries' selection
    GM_CTL_SKILL_LIST_GROUP_MSG_SELECT = 71,        // selects its first entry unless one is selected
    GM_CTL_SKILL_LIST_GROUP_MSG_ADD = 72,           // data: const GmCtlSkListEntry *
    GM_CTL_SKILL_LIST_GROUP_MSG_REMOVE = 73,        // data: skill id, one copy
    GM_CTL_SKILL_LIST_GROUP_MSG_IS_EMPTY = 74,      // out: u32
    GM_CTL_SKILL_LIST_GROUP_MSG_GET_TITLE = 75,     // out: TArray<wchar> *, the decoded title
    GM_CTL_SKILL_LIST_GROUP_MSG_GET_SELECTION = 76, // out: GmCtlSkListEntry, zeroed when none
    GM_CTL_SKILL_LIST_GROUP_MSG_COPY_COUNT = 77,    // data: skill id; out: u32
    GM_CTL_SKILL_LIST_GROUP_MSG_GET_ENTRIES = 78,   // data: TArray<GmCtlSkListEntry> *, added to
    GM_CTL_SKILL_LIST_GROUP_MSG_GET_SORT_KEY = 79,  // out: u32
    GM_CTL_SKILL_LIST_GROUP_MSG_SELECT_SKILL = 80,  // data: skill id, its first copy
    GM_CTL_SKILL_LIST_GROUP_MSG_SET_USER = 81,      // data: agent id
    GM_CTL_SKILL_LIST_GROUP_MSG_SET_VIEW_MODE = 82, // data: view mode
    GM_CTL_SKILL_LIST_GROUP_MSG_SET_OPEN = 83,      // data: flag
};
i32 GmCtlSkListGroupProc(const FrameMsgHdr &hdr, void *data, void *out);
// Class messages of an entry. The first two are what its group's frame list sends its items.
enum : u32 {
    GM_CTL_SKILL_LIST_ENTRY_MSG_DESELECT = 70,
    GM_CTL_SKILL_LIST_ENTRY_MSG_SELECT = 71,
    GM_CTL_SKILL_LIST_ENTRY_MSG_GET_NAME = 72,      // out: TArray<wchar> *, the decoded name
    GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY = 73,     // out: GmCtlSkListEntry
    GM_CTL_SKILL_LIST_ENTRY_MSG_SET_USER = 74,      // data: agent id
    GM_CTL_SKILL_LIST_ENTRY_MSG_SET_VIEW_MODE = 75, // data: view mode
};
// Create parameter: const GmCtlSkListEntry *.
i32 GmCtlSkListEntryProc(const FrameMsgHdr &hdr, void *data, void *out);
// The selection highlight of rows.
enum : u32 {
    GM_CTL_SELECTION_MSG_HIGHLIGHT = 70, // data: flag
    GM_CTL_SELECTION_MSG_SELECTED = 71,  // data: flag
};
i32 GmCtlSelectionProc(const FrameMsgHdr &hdr, void *data, void *out);
// The item code of a copy of a skill in a group.
inline u32 GmCtlSkListItemCode(u32 skillId, u32 copyIndex) {
    return copyIndex * 65536 + skillId;
}
// The grid layout and measure of the icon views.
void GmCtlSkListGridLayout(const TArray<u32> &items, const FrameMsgSize &size);
void GmCtlSkListGridMeasure(const TArray<u32> &items, const FrameMsgMeasure &measure);
// The tooltip parameter of an entry: {skill id, 0, 1 without a user, user agent id, 0}.
struct GmTipSkillParam {
    u32 skillId, zero0, noUser, agentId, zero1;
};
static_assert(sizeof(GmTipSkillParam) == 20);

// ---- Skill card, skill stat, game edit

enum : u32 {
    GM_CTL_SKILL_CARD_MSG_SET_AGENT = 70,
    GM_CTL_SKILL_CARD_MSG_SET_FLAGS = 71,
    GM_CTL_SKILL_CARD_MSG_SET_SKILL = 72,
};
enum : u32 {
    GM_CTL_SKILL_CARD_CHILD_ICON = 0,
    GM_CTL_SKILL_CARD_CHILD_STAT2 = 1,
    GM_CTL_SKILL_CARD_CHILD_STAT3 = 2,
    GM_CTL_SKILL_CARD_CHILD_STAT4 = 3,
    GM_CTL_SKILL_CARD_CHILD_STAT1 = 4,
    GM_CTL_SKILL_CARD_CHILD_DESC = 5,
    GM_CTL_SKILL_CARD_CHILD_TAG = 6,
    GM_CTL_SKILL_CARD_CHILD_NAME = 7,
};
i32 GmCtlSkCardProc(const FrameMsgHdr &hdr, void *data, void *out);

// Create parameter of a stat figure.
struct GmCtlSkStatParam {
    u32 skillId, kind;
};
constexpr u32 GM_CTL_SKILL_STAT_KINDS = 10;
enum : u32 {
    GM_CTL_SKILL_STAT_CHILD_ICON = 0,
    GM_CTL_SKILL_STAT_CHILD_TEXT = 1,
};
i32 GmCtlSkStatProc(const FrameMsgHdr &hdr, void *data, void *out);
// The value text and the tooltip text of a stat kind for a skill (coded texts of the thread's buffers).
const TextCoded *GmCtlSkStatValueText(u32 skillId, u32 kind);
const TextCoded *GmCtlSkStatTipText(u32 skillId, u32 kind);
u32 GmCtlSkStatIcon(u32 kind);

// The tip parameter of a stat: the factory that makes the content object, then its skill and kind.
class UiTipContent;
struct GmCtlSkStatTipParam {
    UiTipContent *(*factory)(const void *createParam);
    u32 skillId, kind;
};
static_assert(sizeof(GmCtlSkStatTipParam) == 16);

// The game edit box: gives up the keyboard focus after edit notifications 9, 10 and 11 unless its class
// flags hold 1, 2 or 4 respectively.
i32 GmCtlEditProc(const FrameMsgHdr &hdr, void *data, void *out);

// What the skill controls read of a skill row.
struct GmCtlSkillFigures {
    u32 energy, adrenaline, healthSacrifice, recharge, kind9Value;
    float activation;
    bool upkeep;
};
GmCtlSkillFigures GmCtlSkillGetFigures(u32 skillId);
// The four figure kinds of a card or a row, 0 where the skill has no such figure: cost, activation,
// recharge, upkeep-or-sacrifice.
void GmCtlSkillFigureKinds(u32 skillId, u32 kinds[4]);
