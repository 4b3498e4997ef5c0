// The automated tournament window "AutoTourn": a list page of the tournaments the mission client knows and a
// tournament page with one tournament's detail, its instances and the parties of the chosen instance, kept
// fresh by a 5-second poll while the tournament page shows. The chosen instance of each tournament is
// remembered in the game UI context across openings.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"

#include <map>

struct MissionCliTournament;
struct MissionCliTournMatch;
struct PrefMapping;

// ---- The window (AtnMainProc)
enum : u32 {
    ATN_CHILD_TOURNAMENT_PAGE = 0,
    ATN_CHILD_LIST_PAGE = 1,
};
// Class message of the window: show a tournament (data: const u32 * tournament id) with the back button
// hidden, as the game view does for a battle.
constexpr u32 ATN_MSG_SHOW_BATTLE = 70;
// Modes of the window.
enum : u32 {
    ATN_MODE_TOURNAMENT = 0,
    ATN_MODE_LIST = 1,
    ATN_MODE_CREATED = 2,
};
constexpr u32 ATN_TIMER_REFRESH = 0;
constexpr float ATN_REFRESH_SECONDS = 5;
constexpr u32 ATN_TEXT_TITLE = 63120;
// The window's state, for tests and the bench: mode, tournament and instance (all 0 when the frame is no
// tournament window).
struct AtnWindowState {
    u32 mode, tournId, instanceId;
};
AtnWindowState AtnMainGetState(u32 frameId);

// ---- The remembered instances, kept in the game UI context: the instance last shown per tournament id (ids
// come from the server, so they key a map rather than index an array grown to them).
struct AtnContext {
    std::map<u32, u32> instances;
};
AtnContext *AtnContextGet();
void AtnContextCreate();
void AtnContextDestroy();
void AtnContextReset();
// The instance last shown for a tournament (0: none); remembering one.
u32 AtnContextGetInstance(u32 tournamentId);
void AtnContextSetInstance(u32 tournamentId, u32 instance);

// ---- The list page (AtnListPageProc) and the tournament list (AtnTournamentListProc)
enum : u32 {
    ATN_LIST_PAGE_CLOSE = 0,
    ATN_LIST_PAGE_VIEW = 1,
    ATN_LIST_PAGE_HEADING = 2,
    ATN_LIST_PAGE_LIST = 3,
};
enum : u32 {
    ATN_TLIST_ITEMS = 0,
    ATN_TLIST_DETAIL = 1,
};
// Class messages of the list page and the tournament list.
enum : u32 {
    ATN_LIST_MSG_REBUILD = 70,
    ATN_LIST_MSG_MARK = 71,
};
// A tournament item: title, selection highlight, registered mark.
enum : u32 {
    ATN_ITEM_HIGHLIGHT = 0,
    ATN_ITEM_TITLE = 1,
    ATN_ITEM_MARK = 2,
};
enum : u32 {
    ATN_ITEM_MSG_SET = 89,  // data: const MissionCliTournament *
    ATN_ITEM_MSG_MARK = 90, // data: flag
};
// The detail's lines.
enum : u32 {
    ATN_DETAIL_DESCRIPTION = 0,
    ATN_DETAIL_EXTRA = 1,
    ATN_DETAIL_TICKET = 2,
    ATN_DETAIL_TITLE = 3,
    ATN_DETAIL_TYPE = 4,
    ATN_DETAIL_STATUS = 5,
};
enum : u32 {
    ATN_DETAIL_MSG_REFRESH = 70,
    ATN_DETAIL_MSG_SET = 71, // data: tournament id
};

// ---- The tournament page (AtnViewPartiesProc)
enum : u32 {
    ATN_PAGE_DETAIL = 0,
    ATN_PAGE_BACK = 1,
    ATN_PAGE_CLOSE = 2,
    ATN_PAGE_STATUS = 3,
    ATN_PAGE_INSTANCES = 4,
    ATN_PAGE_SORT = 5,
    ATN_PAGE_PARTIES = 6,
};
enum : u32 {
    ATN_PAGE_MSG_SHOW_BACK = 70, // data: flag
    ATN_PAGE_MSG_REFRESH = 71,
    ATN_PAGE_MSG_INSTANCE = 72, // data: instance (1-based)
    ATN_PAGE_MSG_SORT = 73,     // data: sort mode
    ATN_PAGE_MSG_CHANGED = 74,
    ATN_PAGE_MSG_TOURNAMENT = 75, // data: tournament id
};
// View states of a tournament.
enum : u32 {
    ATN_VIEW_REGISTRATION = 0,
    ATN_VIEW_NOT_STARTED = 1,
    ATN_VIEW_RUNNING = 2,
    ATN_VIEW_FINISHED = 3,
    ATN_VIEW_NONE = 4, // none computed yet
};
u32 AtnGetViewState(const MissionCliTournament &tourn);
// The party sort preference's value table: {1, 0} and {0, 1}; other preferences leave the outputs as they
// are.
void AtnGetImageList(u32 pref, const PrefMapping **table, u32 *count);

// ---- The party list (AtnPartyListProc) and its pieces
enum : u32 {
    ATN_PARTIES_VIEW = 0,
    ATN_PARTIES_EMPTY = 1,
};
enum : u32 {
    ATN_PARTIES_MSG_REBUILD = 70,
    ATN_PARTIES_MSG_SET = 71,  // data: const u32[2] {tournament id, instance}
    ATN_PARTIES_MSG_SORT = 72, // data: sort mode (0: pairs)
};
enum : u32 {
    ATN_HEADER_MSG_TYPE = 70, // data: tournament type
};
enum : u32 {
    ATN_CATEGORY_HEADER = 0,
    ATN_CATEGORY_ROWS = 1,
};
enum : u32 {
    ATN_CATEGORY_MSG_ADD = 71, // data: const AtnPartyRow *
    ATN_CATEGORY_MSG_CLEAR = 72,
    ATN_CATEGORY_MSG_SETUP = 73, // data: const u32[2] {category, view state}
};
enum : u32 {
    ATN_ROW_NAME = 0,
    ATN_ROW_SEQUENCE = 1,
    ATN_ROW_RECORD = 2,
    ATN_ROW_SCORE = 3,
    ATN_ROW_STATE = 4,
};
constexpr u32 ATN_ROW_MSG_FILL = 70; // data: const AtnPartyRow *
// Slots of a row: 0 or 2 the first party of a pair, 1 or 3 its opponent, 4 a party listed alone.
constexpr u32 ATN_SLOT_ALONE = 4;
// Flag preferences that keep the categories 1 and 2 collapsed.
constexpr u32 ATN_PREF_ACTIVE_COLLAPSED = 0, ATN_PREF_ALL_COLLAPSED = 1;
struct AtnPartyRow {
    u32 category, viewState, slot;
    const MissionCliTournMatch *party;
};
const TextCoded *AtnGetCategoryCaption(u32 viewState, u32 category);
// The rows the party list makes for one category of an instance's parties (index order of the stage), in
// the order it adds them: pairs (sortMode 0) or a plain list.
void AtnCollectRows(u32 tournId, u32 instance, u32 category, u32 viewState, u32 sortMode,
                    void (*add)(void *user, const AtnPartyRow &row), void *user);

// A rectangle of one colour (ARGB) added to a content layer of a frame while it paints.
void AtnAddSolidQuad(u32 frameId, const FrameRect &rect, u32 argb, u32 layer);

// ---- Texts of a tournament
const TextCoded *AtnFormatTitle(const MissionCliTournament &tourn);
const TextCoded *AtnDescribeTournament(const MissionCliTournament &tourn);
// The tournament list's order: non-zero when item a sorts after item b.
i32 AtnTournamentListSort(u32 itemA, u32 itemB);

i32 AtnMainProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 AtnListPageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 AtnTournamentListProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 AtnTournamentItemProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 AtnTournamentDetailProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 AtnViewPartiesProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 AtnSortMenuEntryProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 AtnPartyListProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 AtnPartyListHeaderProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 AtnPartyCategoryProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 AtnPartyItemProc(const FrameMsgHdr &hdr, void *data, void *out);

// Puts the tournament window and the feat board into the game view's dialog seam and the remembered
// instances into the game UI context's sub-contexts.
void AtnPanelsRegister();
