// The observer panels of the game view: the match browser "ObserveSelect" (the observable games by group,
// a card of the selected game, observing it, and switching on its own to another game after a countdown),
// its match list, and the HUD child "ObserveAuto" with the automatic camera and hide-UI switches. ObRegister
// puts them into the game view's seams; the observer UI context is one of the game UI context's
// sub-contexts. The panels ask the mission and character clients through their seams
// (game/const/constmissioncli.h, game/seam/charseam.h).
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/frame/frame.h"

struct MissionCliObserveGame;

void ObRegister();

// The observer UI context: created, reset and destroyed with the game UI context.
void ObContextCreate();
void ObContextDestroy();
void ObContextReset();
bool ObContextExists();

// The browser (child 44 of the game view) and its auto-switch panel.
i32 ObGameSelectProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 ObGameSelectAutoProc(const FrameMsgHdr &hdr, void *data, void *out);
// The match list, its groups, entries and card.
i32 ObGameListProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 ObGameCategoryProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 ObGameEntryProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 ObGameCardProc(const FrameMsgHdr &hdr, void *data, void *out);
// The HUD toggles (child 86 of the game view).
i32 ObObserveAutoProc(const FrameMsgHdr &hdr, void *data, void *out);

// Children of the browser and of its auto-switch panel.
enum : u32 {
    OB_SELECT_TITLE = 0,
    OB_SELECT_LIST = 1,
    OB_SELECT_EMPTY = 2,
    OB_SELECT_CLOSE = 3,
    OB_SELECT_OBSERVE = 4,
    OB_SELECT_AUTO = 5,
};
enum : u32 {
    OB_AUTO_CHECK = 0,
    OB_AUTO_COUNTDOWN = 1,
};
// Children of the match list and of a group; the card's children by name.
enum : u32 {
    OB_LIST_VIEW = 0,
    OB_LIST_CARD = 1,
};
enum : u32 {
    OB_GROUP_HEADER = 0,
    OB_GROUP_ENTRIES = 1,
};
// Children of the HUD toggles.
enum : u32 {
    OB_TOGGLE_CAMERA = 0,
    OB_TOGGLE_HIDE_UI = 1,
};

// Class messages.
enum : u32 {
    // The match list.
    OB_LIST_MSG_ADD = 70,          // data: const MissionCliObserveGame *
    OB_LIST_MSG_CLEAR = 71,
    OB_LIST_MSG_COLLECT = 72,      // data: const ObKeyQuery *
    OB_LIST_MSG_REMOVE = 73,       // data: the key
    OB_LIST_MSG_SELECT_FIRST = 74, // out: u32 the key, 0 when none
    // A group.
    OB_GROUP_MSG_CLEAR_SELECTION = 70,
    OB_GROUP_MSG_ADD = 72,        // data: const MissionCliObserveGame *
    OB_GROUP_MSG_COLLECT = 73,    // data: const ObKeyQuery *
    OB_GROUP_MSG_IS_EMPTY = 74,   // out: u32
    OB_GROUP_MSG_GET_NAME = 75,   // out: TArray<wchar> *
    OB_GROUP_MSG_SELECTED = 76,   // out: u32 the key, 0 when none
    OB_GROUP_MSG_REMOVE = 77,     // data: the key
    OB_GROUP_MSG_SELECT_FIRST = 78, // out (optional): u32 the key, 0 when empty
    // An entry.
    OB_ENTRY_MSG_DESELECT = 70,
    OB_ENTRY_MSG_SELECT = 71,
    // The card.
    OB_CARD_MSG_SHOW = 71, // data: the key, 0 for none
    // The auto-switch panel.
    OB_AUTO_MSG_RESTART = 70,
};
// Which keys the list collects: those of collapsed groups, of expanded groups, or all.
enum : u32 {
    OB_KEYS_COLLAPSED = 1,
    OB_KEYS_EXPANDED = 2,
    OB_KEYS_ALL = 3,
};
struct ObKeyQuery {
    u32 kind;
    TArray<u32> *gameKeys;
};

// The group of a game's category and type (0..13), and whether a group keeps its collapsed state in flag
// preference OB_GROUP_PREF_FIRST + group.
u32 ObGameGroup(u32 category, u32 gameType);
constexpr u32 OB_GROUP_PREF_FIRST = 27;
constexpr u32 OB_GROUPS_WITH_PREF = 9;
// An entry's icon index in the list's art (false: none).
bool ObGameIcon(const MissionCliObserveGame &game, u32 *index);
// A rebuild's difference between the listed keys and the table's keys (both ascending): the listed keys
// the table lacks (each once) and the indexes of the table's keys not listed, ascending.
void ObKeyDiff(const u32 *listed, u32 listedCount, const u32 *table, u32 tableCount, TArray<u32> *removed,
               TArray<u32> *added);
// The flag preferences of the auto switch and of the HUD toggles.
constexpr u32 OB_PREF_AUTO_SWITCH = 26;
constexpr u32 OB_PREF_AUTO_CAMERA = 24;
constexpr u32 OB_PREF_HIDE_UI = 25;
// The observer camera mode.
constexpr u32 OB_CAMERA_MODE = 8;
// The auto switch's countdown in seconds.
constexpr i32 OB_AUTO_SWITCH_SECONDS = 15;

// The auto switch's rotation: one for the whole run, shared by every browser. Fresh keys are picked first
// (in queue order, skipping excluded ones); then the pool of keys picked before is walked from its end, and
// shuffled once more per pick when the walk reached its start; the last picked key is never picked twice
// in a row.
class ObAutoRotation {
public:
    // The keys of collapsed groups, never picked while excluded (any order).
    void SetExcluded(const u32 *keys, u32 count);
    // Every listed key: unlisted keys leave, new ones join the fresh keys, which are shuffled.
    void Merge(const u32 *keys, u32 count);
    // The next key to observe, 0 when none.
    u32 Pick();
    void Clear();

    const TArray<u32> &Fresh() const { return m_fresh; }
    const TArray<u32> &Pool() const { return m_pool; }
    u32 Cursor() const { return m_cursor; }
    u32 LastPicked() const { return m_lastPicked; }

private:
    bool Excluded(u32 key) const;
    static void Shuffle(TArray<u32> *keys);

    TArray<u32> m_fresh;
    u32 m_lastPicked = 0;
    TArray<u32> m_excluded; // sorted ascending
    TArray<u32> m_pool;
    u32 m_cursor = 0;
};
ObAutoRotation &ObRotation();
