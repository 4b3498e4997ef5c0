// The party panels of the game view: the party window (its roster of the own party in games, the formation
// in outposts), the roster and its entries, the formation with its invite and join panels, the party
// buttons, the battle guide and the redirect dialog. PtRegister puts the window procedures into the game
// view's panel seam (game/ui/game/gmviewseam.h). The panels read and ask the party, character and mission
// clients and the agent views through their seams (game/ui/uiseam.h, game/seam/charseam.h,
// game/const/constmissioncli.h); game/ui/game/hud/gmclient.h lists the calls.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

struct ConstMissionClientData;

void PtRegister();

// The party window (frame "Party", child 89 of the game view).
i32 PtFrameProc(const FrameMsgHdr &hdr, void *data, void *out);
// Its bodies: the roster of a party (create parameter: the party id, 0 the own one) and the formation.
i32 PtRosterProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtFormationProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtFormationInviteProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtJoinProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtHardModeProc(const FrameMsgHdr &hdr, void *data, void *out);
// The roster's entries.
i32 PtPlayerProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtHeroProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtHenchmanProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtTeamAgentProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtPartyEntryProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtAgentStatusProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtAgentCommanderBtnProc(const FrameMsgHdr &hdr, void *data, void *out);
// The local player's list of the account's heroes to add (child 3 of its player entry in outposts).
i32 PtHeroAddProc(const FrameMsgHdr &hdr, void *data, void *out);
constexpr u32 PT_PLAYER_CHILD_HERO_ADD = 3;
// The local player's ready menu (child 1 of its entry in outposts), whose button draws with
// PtReadyButtonProc, and every player entry's assist button (child 2), shown while the player calls a
// target.
constexpr u32 PT_PLAYER_CHILD_READY = 1;
constexpr u32 PT_PLAYER_CHILD_ASSIST = 2;
i32 PtReadyButtonProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtAssistButtonProc(const FrameMsgHdr &hdr, void *data, void *out);
enum : u32 {
    PT_ASSIST_MSG_IS_RIGHT = 81,   // out: u32, the button sits right of its entry
    PT_ASSIST_MSG_SET_RIGHT = 82,  // data: flag
    PT_ASSIST_MSG_SET_LATEST = 83, // data: flag, the party's latest call is this player's
};
// The buttons.
i32 PtPartyButtonProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtModeButtonProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtIconButtonProc(const FrameMsgHdr &hdr, void *data, void *out);
// The battle guide ("PartyBattle") and its entries, and the redirect dialog ("DlgRedirect", child 90).
i32 PtBattleGuideProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtBattleEntryProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtRedirectProc(const FrameMsgHdr &hdr, void *data, void *out);

// The observer panels: the party window's body while observing (a button per side of the observed game, the
// chosen side's roster, a button that opens the chosen party in a window of its own), the minion roster
// ("PartyMinions") and the HUD child "ObservedPartiesHud" with the rosters of the observed game's parties
// in the order of their ranking.
i32 PtObserveProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtObserveSwitchProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtObserveButtonProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtMinionRosterProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtMinionListProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtObservedPartiesHudProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtObservedPartiesBarProc(const FrameMsgHdr &hdr, void *data, void *out);
// Notification 7 of the observer body (value2 points at it): the open button's rectangle in root-frame
// coordinates and the chosen party.
struct PtObserveOpenRecord {
    float x0, y0, x1, y1;
    u32 partyId;
};
// An observed party's team picture: its colour index (7 for a party without one) and, for a guild side, the
// archive file of its emblem (0: none).
struct PtTeamLook {
    u32 colorIndex;
    u32 emblemFile;
};
PtTeamLook PtObserveTeamLook(u32 party);
// The children of a frame in creation order (FrameGetRelative): the first, and the one after a child.
constexpr u32 PT_REL_FIRST_CHILD = 1;
constexpr u32 PT_REL_NEXT_CHILD = 5;

// The party search window ("PartySearch"): the district's listed parties, the account's heroes and the
// outpost's henchmen on three pages, with the buttons that act on each page's selection; the own listing's
// description editor.
i32 PtSearchProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtSearchDescriptionProc(const FrameMsgHdr &hdr, void *data, void *out);
// Its pages: the listed parties by category (the column header, a group per category, a row per listing;
// a row with style PT_SEARCH_PARTY_STYLE_TIP is the listing's tooltip), the heroes and the henchmen.
i32 PtSearchPartyListProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtSearchPartyListHeaderProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtSearchPartyCategoryProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtSearchPartyProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtSearchHeroListProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtSearchHenchmanListProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtSearchHeroProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtSearchHenchmanProc(const FrameMsgHdr &hdr, void *data, void *out);
constexpr u32 PT_SEARCH_PARTY_STYLE_TIP = 0x1000;

// The party search window's pages and children.
enum : u32 {
    PT_SEARCH_LIST_PARTIES = 0,
    PT_SEARCH_LIST_HEROES = 1,
    PT_SEARCH_LIST_HENCHMEN = 2,
    PT_SEARCH_LISTS = 3,
};
enum : u32 {
    PT_SEARCH_ACCEPT = 0,
    PT_SEARCH_ADD_HERO = 1,
    PT_SEARCH_ADD_HENCHMAN = 2,
    PT_SEARCH_DECLINE = 3,
    PT_SEARCH_CLOSE = 4,
    PT_SEARCH_REQUEST = 5,
    PT_SEARCH_REMOVE = 6,
    PT_SEARCH_CANCEL = 7,
    PT_SEARCH_WHISPER = 8,
    PT_SEARCH_VOTE = 9,
    PT_SEARCH_LANGUAGES = 10,
    PT_SEARCH_LIST_OWN = 11,
    PT_SEARCH_DESCRIPTION = 12,
    PT_SEARCH_PAGES = 13,
    PT_SEARCH_HEADING = 14,
};
// The search's categories: how many, and the one that stands for none.
constexpr u32 PT_SEARCH_CATEGORIES = 5;
constexpr u32 PT_SEARCH_CATEGORY_NONE = 5;
// The flag preference "show every language" and the listings' description length.
constexpr u32 PT_SEARCH_PREF_ALL_LANGUAGES = 43;
constexpr u32 PT_SEARCH_DESCRIPTION_CHARS = 32;

// Class messages of the party panels, each control numbering its own from 70.
enum : u32 {
    // The party window.
    PT_FRAME_MSG_PLACEMENT = 70,     // out: u32
    PT_FRAME_MSG_ENTER_MISSION = 71, // data: const u32[2] {mission, value}
    PT_FRAME_MSG_SHOW_PARTY = 72,    // data: the observed party
    PT_FRAME_MSG_BLOCK_ENTER = 73,   // data: flag
    // The formation, and the observer body's two.
    PT_FORMATION_MSG_PLACEMENT = 70,     // out: u32
    PT_FORMATION_MSG_COLLAPSIBLE = 71,   // out: float, the invite panel's height
    PT_FORMATION_MSG_ENTER_MISSION = 72, // data: const u32[2] {mission, value}
    PT_FORMATION_MSG_BLOCK_ENTER = 73,   // data: flag
    PT_OBSERVE_MSG_COLLAPSIBLE = 70,     // out: float
    PT_OBSERVE_MSG_SHOW_PARTY = 71,      // data: the party
    // The observer body's switch of team buttons.
    PT_OBSERVE_SWITCH_MSG_GET_PARTY = 70, // out: u32, the chosen party
    PT_OBSERVE_SWITCH_MSG_CHOOSE = 71,    // data: const u32 *, the party in word 4
    // The roster.
    PT_ROSTER_MSG_GET_SELECTION = 70, // out: PtSelection
    PT_ROSTER_MSG_SIZE_CHANGED = 71,  // out: u32, then cleared
    // The entries and the hero entry's slot.
    PT_ENTRY_MSG_SELECTION = 70, // data: const PtSelection *
    PT_HERO_MSG_SLOT = 72,       // data: the slot index
    // The hard-mode panel: caption and buttons again.
    PT_HARD_MODE_MSG_REFRESH = 70,
    // The party and icon buttons.
    PT_BUTTON_MSG_SELECTION = 81, // data: const PtSelection *
    PT_BUTTON_MSG_PRESS = 82,
    // A battle entry of the guide's list.
    PT_BATTLE_ENTRY_MSG_DESELECT = 70,
    PT_BATTLE_ENTRY_MSG_SELECT = 71,
    // The search's description editor.
    PT_SEARCH_DESC_MSG_GET_TEXT = 70,     // data: PtSearchText
    PT_SEARCH_DESC_MSG_GET_LENGTH = 71,   // out: u32
    PT_SEARCH_DESC_MSG_GET_CATEGORY = 72, // out: u32
    PT_SEARCH_DESC_MSG_RESET = 73,        // data: flag, clear
    // The search's pages (every one answers 70 and 71; the party page 72 too).
    PT_SEARCH_LIST_MSG_GET_SELECTION = 70, // out: u32
    PT_SEARCH_LIST_MSG_OWN_SIZE = 71,      // data: the own party's size without henchmen
    PT_SEARCH_LIST_MSG_REFILTER = 72,
    // A category group of the party page.
    PT_SEARCH_GROUP_MSG_ADD = 70,          // data: const UiMsgPartySearchEntry *
    PT_SEARCH_GROUP_MSG_ADD_FILLING = 71,  // data: const UiMsgPartySearchEntry *
    PT_SEARCH_GROUP_MSG_OWN_LISTING = 72,  // data: the own search id
    PT_SEARCH_GROUP_MSG_OWN_SIZE = 73,     // data: the own size
    PT_SEARCH_GROUP_MSG_SORT = 74,
    PT_SEARCH_GROUP_MSG_SHOWN_COUNT = 75,  // out: u32
    PT_SEARCH_GROUP_MSG_REMOVE = 76,       // data: search id; out: u32 removed
    PT_SEARCH_GROUP_MSG_SELECT_FIRST = 77, // out: u32 the search id, 0 when none
    PT_SEARCH_GROUP_MSG_REQUESTS = 78,     // data: const PtSearchRequestBits *
    PT_SEARCH_GROUP_MSG_SELECT = 79,       // data: search id or 0
    PT_SEARCH_GROUP_MSG_CHANGED_ALL = 80,  // data: change mask
    PT_SEARCH_GROUP_MSG_REFILTER = 81,
    PT_SEARCH_GROUP_MSG_CHANGED = 82,      // data: const u32[2] {search id, change mask}; out: u32 held
    // A listed party's row.
    PT_SEARCH_PARTY_MSG_DESELECT = 70,
    PT_SEARCH_PARTY_MSG_SELECT = 71,
    PT_SEARCH_PARTY_MSG_SIZE = 72,
    PT_SEARCH_PARTY_MSG_REFRESH = 74,
    PT_SEARCH_PARTY_MSG_REQUESTS = 75, // data: const PtSearchRequestBits *
    PT_SEARCH_PARTY_MSG_CHANGED = 76,  // data: change mask
    // A hero's or henchman's row.
    PT_SEARCH_MEMBER_MSG_DESELECT = 70,
    PT_SEARCH_MEMBER_MSG_SELECT = 71,
    PT_SEARCH_MEMBER_MSG_IN_PARTY = 73, // data: flag
};

// The description editor's text: up to chars characters (with the terminator) into buffer.
struct PtSearchText {
    u32 chars;
    wchar *buffer;
};
// A listed party's request bits (1: it asked the own party, 2: the own party asked it): bits =
// (bits & ~clear) | set.
struct PtSearchRequestBits {
    u32 searchId;
    u32 one; // always 1
    u32 set;
    u32 clear;
};
constexpr u32 PT_SEARCH_REQUEST_IN = 1;
constexpr u32 PT_SEARCH_REQUEST_OUT = 2;
constexpr u32 PT_SEARCH_REQUESTS_ALL = 3;

// Member types of the roster's selection record.
enum : u32 {
    MEMBER_TYPE_NONE = 0,
    MEMBER_TYPE_HENCHMAN = 2,
    MEMBER_TYPE_HERO = 3,
    MEMBER_TYPE_INVITE_IN = 4,
    MEMBER_TYPE_INVITE_OUT = 5,
    MEMBER_TYPE_PLAYER = 9,
    MEMBER_TYPES = 10,
};
// The selection record: notification 7 of the roster and its entries (value2 points at it), class message 70
// of the roster (out) and of the entries (data), class message 81 of the party button.
struct PtSelection {
    u32 memberType;
    u32 selected; // 1 select, 0 deselect
    u32 id;       // player, agent or party id, or a hero key
};

// Roster styles.
constexpr u32 ROSTER_STYLE_ENTRY_MASK = 0x7fff;
constexpr u32 ROSTER_STYLE_MINIONS_FLAGGED = 0x1000;
constexpr u32 ROSTER_STYLE_TITLE_DIM = 0x4000;
constexpr u32 ROSTER_STYLE_INCOMING_INVITES_ONLY = 0x8000;
constexpr u32 ROSTER_STYLE_TITLE = 0x10000;

// Party button types.
enum : u32 {
    PARTY_BUTTON_SELECTION = 0,
    PARTY_BUTTON_LEAVE = 1,
    PARTY_BUTTON_SEARCH = 3,
    PARTY_BUTTON_TYPES = 4,
};

// Child codes of the party window's bodies and of the formation.
enum : u32 {
    PT_FRAME_CHILD_ROSTER = 0,
    PT_FRAME_CHILD_FORMATION = 1,
    PT_FRAME_CHILD_OBSERVER = 2,
};
enum : u32 {
    PT_FORMATION_ENTER = 0,
    PT_FORMATION_SELECTION_BUTTON = 1,
    PT_FORMATION_LEAVE = 2,
    PT_FORMATION_SEARCH_BUTTON = 4,
    PT_FORMATION_SEPARATOR = 6,
    PT_FORMATION_HARD_MODE = 7,
    PT_FORMATION_INVITE = 8,
    PT_FORMATION_JOIN = 9,
    PT_FORMATION_TEXT_BOX = 10,
    PT_FORMATION_WARNING_BOX = 11,
};

// The party panels read the current map's row (map type, flags, party sizes, name) from the mission table;
// tests and tools may name another source (null: the mission table).
void PtSetMissionRowSource(const ConstMissionClientData *(*source)(u32 mapId));
