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
// The buttons.
i32 PtPartyButtonProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtModeButtonProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtIconButtonProc(const FrameMsgHdr &hdr, void *data, void *out);
// The battle guide ("PartyBattle") and its entries, and the redirect dialog ("DlgRedirect", child 90).
i32 PtBattleGuideProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtBattleEntryProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PtRedirectProc(const FrameMsgHdr &hdr, void *data, void *out);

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
};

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
