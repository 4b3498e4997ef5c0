// The game view's messages about floating dialogs and panels, guild, party, trade and items, and its child
// notifications, with the helpers they use: the merchant dialog and the promotion notice.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"

// Game UI messages of these topics that no client defines (their ids are the interface's).
constexpr u32 UI_MSG_OPEN_ANNOUNCEMENT = 0x10000028; // the announcement's data, passed on
constexpr u32 UI_MSG_DIALOG_CLOSED = 0x10000083;     // u32 *: the dialog frame
constexpr u32 UI_MSG_NOTICE_UNLOCK_ADDED = 0x10000144;
constexpr u32 UI_MSG_NOTICE_UNLOCK_CHANGED = 0x10000145;
constexpr u32 UI_MSG_TOGGLE_AUTO_TOURN = 0x1000016A;
constexpr u32 UI_MSG_OPEN_CREDITS_DIALOG = 0x1000016B;
constexpr u32 UI_MSG_OPEN_DYE = 0x10000190; // the dye window's data, passed on
constexpr u32 UI_MSG_SHOW_HAIR_STYLE = 0x10000193;
constexpr u32 UI_MSG_TOGGLE_AGENT_COMMANDER = 0x10000199;   // u32 *: the hero
constexpr u32 UI_MSG_TOGGLE_PET_COMMANDER = 0x100001AF;     // u32 *: the pet's agent
constexpr u32 UI_MSG_OPEN_TEMPLATES_DIALOG = 0x100001B4;    // u32 *: the templates dialog index
constexpr u32 UI_MSG_QUERY_TEMPLATES_DIALOG = 0x100001B5;   // GmViewMsgQueryTemplates
constexpr u32 UI_MSG_OPEN_TEMPLATES_LOAD = 0x100001B6;      // GmViewMsgTemplates
constexpr u32 UI_MSG_OPEN_TEMPLATES_MANAGE = 0x100001B7;    // the manager's data, passed on
constexpr u32 UI_MSG_OPEN_TEMPLATES_SAVE = 0x100001B8;      // GmViewMsgTemplates
constexpr u32 UI_MSG_PARTY_SPAWNED = 0x10000178;            // no record
constexpr u32 UI_MSG_PARTY_MEMBERSHIP_CHANGED = 0x10000116; // u32 *: the lock, or none

// The create parameter of an unlock blurb: its kind (0 hero, 1 PvP item, 2 mission, 3 skill) and the
// message's data.
struct GmViewUnlockBlurb {
    u32 kind;
    const void *data;
};
struct GmViewMsgQueryTemplates {
    u32 index;
    u32 *isShown; // out
};
struct GmViewMsgTemplates {
    u32 kind; // 1 equipment, 0 skills
    u32 agentId;
};

// What an observer's party window notifies when a party is dragged out of it: the rectangle it was dropped
// on (root-frame coordinates) and the party.
struct GmViewObservedPartyOpen {
    f32 x0, y0, x1, y1;
    u32 partyId;
};

// The notice of the last trade request, and the time a trade dialog last noticed one.
constexpr u32 GM_VIEW_TRADE_SOUND = 134899;

// Handles one message of the game view's procedure: the game UI messages of these topics and
// FRAME_MSG_NOTIFY. Returns false for a message it does not handle (the view then handles it); otherwise
// *result holds the procedure's answer.
bool GmViewPanelMsg(const FrameMsgHdr &hdr, void *data, void *out, i32 *result);

// The promotion notice (child 270) in form 0 (centred) or another form (bottom left), replacing one shown.
void GmViewShowPromotion(u32 frame, u32 form, void *data);
// Opens the pet's commander: the player's own pet in its dialog, a hero's pet in the dialog of the hero's
// commander slot; nothing for a pet or owner the clients do not know.
void GmViewOpenPetCommander(u32 frame, u32 petAgentId);
// Closes every pet commander dialog that shows the pet.
void GmViewClosePetCommander(u32 frame, u32 petAgentId);

// The merchant dialog for a merchant record {kind, agent, .., new-interaction flag}.
void GmViewOpenMerchant(u32 frame, const u32 record[4], const void *data);
