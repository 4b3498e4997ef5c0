// The character screens: the account's characters in slots with their summaries, the select screen with its
// info panel, card selector, rename and delete dialogs and purchase offer, and the 3-D preview of a character
// that the pregame stage, the cards and character creation share.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "game/net/cli/gcevent.h"
#include "game/ui/uigame.h" // CharPlayRecord

// Registers the character screens with the interface core (g_uiCharSeam). Called once by the program's entry.
void UiCharRegister();

// ---- The character summary: how a character looks, what it wears and where it was last, as the account
// stores it with the character record.
struct UiChSummaryItem {
    u32 compositeId;
    u32 color;
    u32 value;
};
constexpr u32 UI_CH_SUMMARY_MAP_CODE_NONE = 0x6e657762;
constexpr u32 UI_CH_SUMMARY_MAX_ITEMS = 5;
constexpr u32 UI_CH_MAPS = 877;       // map ids below this name a map
constexpr u32 UI_CH_NO_PROFESSION = 11;

class UiChSummary {
public:
    u32 appearance = 0;
    u32 chapter = 1;
    u8 guildHallId[16] = {};
    TArray<UiChSummaryItem> items{21};
    u32 level = 0;
    u32 mapId = 0;
    u32 mapCode = UI_CH_SUMMARY_MAP_CODE_NONE;
    u32 isPvp = 0;
    u32 profSecondary = 0;
    u32 displayFlag = 0;

    // The stored form (or the 8-byte appearance form, or one zero byte). converted (optional) tells that the
    // stored form had to be converted from an old version: such a summary counts as invalid where it shows.
    bool Decode(u32 bytes, const void *data, bool *converted = nullptr);
    void Encode(TArray<u8> *output) const;
    bool GetItem(u32 index, u32 *compositeId, u32 *color, u32 *value) const;
    u32 GetProfession() const;
    bool HasGuildHall() const;
    // False only when nothing compared changed (the display flag is not compared).
    bool SetFromGame(u32 pvp, u32 updateLocation, u32 newMapId, u32 newMapCode, const u8 newGuildHallId[16],
                     u32 newAppearance, u32 newChapter, u32 itemCount, const u32 *compositeIds,
                     const u32 *colors, const u32 *values, u32 newProfSecondary, u32 newLevel,
                     u32 newDisplayFlag);
};
// A character record's summary: at most the record's 64 bytes (a larger count does not decode).
bool UiChSummaryDecodeRecord(const GcCharacterInfo &record, UiChSummary *summary, bool *converted);

// ---- The list of slots and the slot order.
struct CharListEntry {
    i32 slot; // -1: not assigned yet
    GcCharacterInfo record;
};
static_assert(sizeof(CharListEntry) == 136);
constexpr u32 CHAR_LIST_ROOM = 40;
constexpr u32 CHAR_SLOT_COUNT_MAX = 254; // a slot byte holds slot + 1, zero ends the stored order
enum : u32 { CHAR_SORT_SLOT = 0, CHAR_SORT_NAME = 1, CHAR_SORT_PVP = 2 };

// The account's slots: extra character slots (account feature 1) + 2.
u32 CharListGetSlotCount();
// Appends the listed characters, sorts the whole list by name and adds empty entries up to the slot count;
// returns the character count (the entries before the empty ones).
u32 CharListBuild(TArray<CharListEntry> *list, u32 *slotCount);
bool CharListApplySlotOrder(TArray<CharListEntry> *list);
void CharListStoreSlotOrder(const TArray<CharListEntry> &list);
void CharListSort(TArray<CharListEntry> *list, u32 order);
// > 0 when a sorts after b in the PvP-first order.
i32 CharListCompareForPvpSort(const CharListEntry &a, const CharListEntry &b);
void CharListRemoveFromSlotOrder(const wchar *name);
// The stored slot order's bytes (up to the first zero byte) and its writer.
void CharListReadSlotOrder(TArray<u8> *bytes);
void CharListWriteSlotOrder(const u8 *bytes, u32 count);

// ---- The info panel: the selected character's name, campaign, level, location and professions.
enum : u32 {
    UI_CHAR_INFO_MSG_GET_CHAPTER = 70,
    UI_CHAR_INFO_MSG_GET_PVP = 71,
    UI_CHAR_INFO_MSG_GET_PROF_PRIMARY = 72,
    UI_CHAR_INFO_MSG_GET_PROF_SECONDARY = 73,
    UI_CHAR_INFO_MSG_GET_VALID = 74,
    UI_CHAR_INFO_MSG_SET_CHARACTER = 75, // data: name
};
enum : u32 {
    UI_CHAR_INFO_CHAPTER = 0,
    UI_CHAR_INFO_LEVEL = 1,
    UI_CHAR_INFO_LOCATION = 2,
    UI_CHAR_INFO_NAME = 3,
    UI_CHAR_INFO_PROFESSIONS = 4,
    UI_CHAR_INFO_INVALID = 5,
    UI_CHAR_INFO_KIND = 6,
};
// Create parameter: the character's name.
i32 UiCharInfoProc(const FrameMsgHdr &hdr, void *data, void *out);

// ---- The select screen.
enum : u32 {
    UI_CHAR_SELECT_MSG_CURRENT_SLOT = 70, // out u32
    UI_CHAR_SELECT_MSG_PLAY_NAME = 71,    // data: name
    UI_CHAR_SELECT_MSG_SELECT_NAME = 72,  // data: name or null
};
enum : u32 {
    CHARSELECT_NOTIFY_EDIT_ACCOUNT = 6,
    CHARSELECT_NOTIFY_SLOT = 7,    // value2: const UiCharSlotNote * (game/ui/uiseam.h)
    CHARSELECT_NOTIFY_CREATE = 8,  // value1: slot
    CHARSELECT_NOTIFY_CLEARED = 9,
    CHARSELECT_NOTIFY_REMOVED = 10, // value2: name
    CHARSELECT_NOTIFY_LOGOUT = 11,
    CHARSELECT_NOTIFY_NAME_CHANGED = 13, // value2: const CharRenameRecord *
    CHARSELECT_NOTIFY_PLAY = 14,         // value2: const CharPlayRecord *
    CHARSELECT_NOTIFY_SELECTED = 15,     // value2: name or null
};
enum : u32 {
    UI_CHAR_SELECT_LOGOUT = 6,
    UI_CHAR_SELECT_PLAY = 7,
    UI_CHAR_SELECT_PLAY_NO_CHAR = 8,
    UI_CHAR_SELECT_PURCHASE = 9,
    UI_CHAR_SELECT_CREATE = 10,
    UI_CHAR_SELECT_CREATE_NO_CHAR = 11,
    UI_CHAR_SELECT_DELETE = 12,
    UI_CHAR_SELECT_EDIT_ACCOUNT = 13,
    UI_CHAR_SELECT_INFO = 14,
    UI_CHAR_SELECT_DELETE_DIALOG = 15,
    UI_CHAR_SELECT_RENAME = 16,
    UI_CHAR_SELECT_STATUS_OVERRIDE = 17,
    UI_CHAR_SELECT_PAID_RENAME_DIALOG = 19,
    UI_CHAR_SELECT_RENAME_DIALOG = 20,
    UI_CHAR_SELECT_SELECTOR = 21,
    UI_CHAR_SELECT_SLOT_COUNT = 22,
    UI_CHAR_SELECT_SORT = 23,
    UI_CHAR_SELECT_DELETE_WAIT = 24,
    UI_CHAR_SELECT_PLAY_WAIT = 25,
};
struct CharRenameRecord {
    wchar oldName[20];
    wchar newName[20];
};
i32 UiCharSelectProc(const FrameMsgHdr &hdr, void *data, void *out);
// The sort choice (child 23 of the select screen): a drop list of the three orders and its caption.
i32 UiCharSortProc(const FrameMsgHdr &hdr, void *data, void *out);

// ---- The card selector (child 21 of the select screen).
enum : u32 {
    UI_CHAR_SELECTOR_MSG_ADD = 70,     // data: const UiCharSlotNote * (game/ui/uiseam.h)
    UI_CHAR_SELECTOR_MSG_CLEAR = 71,
    UI_CHAR_SELECTOR_MSG_SELECT = 72,  // data: name or null
    UI_CHAR_SELECTOR_MSG_GET = 73,     // out i32
    UI_CHAR_SELECTOR_MSG_REMOVE = 74,  // data: name
    UI_CHAR_SELECTOR_MSG_RENAME = 75,  // data: const CharRenameRecord *
};
// The selector's notification 7.
struct UiCharSelectorChoice {
    const wchar *name;
    u32 activate;
    i32 slot;
};
i32 UiCharSelectorProc(const FrameMsgHdr &hdr, void *data, void *out);
