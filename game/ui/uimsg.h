// Game-wide UI messages of the interface core (FrameBroadcastMessage / FrameRegisterMessage), with the
// records they carry by pointer; those the world's clients broadcast are in game/gamemsg.h.
#pragma once

#include "base/core/types.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"

// The game-wide messages are numbered from here up, above every class's own.
constexpr u32 UI_MSG_FIRST = 0x10000000;

constexpr u32 UI_MSG_UI_SCREEN_STATE = 0x10000050; // UiMsgScreenState
constexpr u32 UI_MSG_GAME_SESSION_RESET = 0x1000009B;  // UiMsgSessionReset
constexpr u32 UI_MSG_RATING_NOTICE_RESTART = 0x10000142;
constexpr u32 UI_MSG_UI_STATE_CHANGED = 0x10000143;
constexpr u32 UI_MSG_DISTRICT_COUNTS = 0x1000016E;      // UiMsgDistrictCounts
constexpr u32 UI_MSG_UI_GET_STATE = 0x10000170;         // out: i32 state, preset to 10
constexpr u32 UI_MSG_URL_OPEN = 0x1000017B;             // UiMsgUrl
constexpr u32 UI_MSG_URL_DECLINED = 0x1000017C;         // UiMsgUrl
constexpr u32 UI_MSG_URL_LAUNCHED = 0x1000017D;         // UiMsgUrl
constexpr u32 UI_MSG_PROMOTION_NOTICE_SET = 0x1000017E; // UiMsgFlag
constexpr u32 UI_MSG_PROMOTION_NOTICE_GET = 0x10000180; // out: u32 flag
// Options window and exit prompt: the requests the root answers and a changed customize setting (u32 *: the
// new chat filter level). The customize mode (UI_MSG_CUSTOMIZE_MODE) is with the placement controls below.
constexpr u32 UI_MSG_CUSTOMIZE_CHANGED = 0x1000013D;
constexpr u32 UI_MSG_EXIT_PROMPT_REQUEST = 0x1000016C;
constexpr u32 UI_MSG_OPTIONS_WINDOW_REQUEST = 0x1000016D;
// The frame queue: an item was shown (1) or hidden (0).
constexpr u32 UI_MSG_UI_PLACEMENT_CHANGED = 0x1000009A; // UiMsgFlag

// District chooser: travel results that end a pending travel request, and the travel request itself.
// UI_MSG_UI_DISTRICT_CHANGED and UI_MSG_DISTRICT_SELECTED (UiMsgDistrictSelected) are the Game frame's,
// below. Skill images: what makes them judge their requirements again. Status flags carry the agent id first;
// the equipment messages the inventory first and 0 in their third word for the equipped set.
// UI_MSG_AGENT_STATUS_FLAGS and UI_MSG_AGENT_COMBO_STATE are the agent view's (game/gamemsg.h).
// UI_MSG_AGENT_DAMAGE (UiMsgAgentDamage) is the agent view's too.
// The party panels' own messages: to the game view (open or close an agent's or a pet's commander dialog,
// show the battle guide, toggle the party search, whisper a name, interact with an agent), from the
// commander dialogs (asked whether they show an agent, shown, closed) and between the search window and
// its button (closed, opened).
constexpr u32 UI_MSG_WHISPER_TO = 0x10000090;           // const wchar *: the name
constexpr u32 UI_MSG_VIEW_TARGET_AGENT = 0x100000B1;    // u32[2]: {kind, agent}
constexpr u32 UI_MSG_VIEW_INTERACT_AGENT = 0x100000B2;  // UiMsgInteractAgent
constexpr u32 UI_MSG_AGENT_COMMANDER_CLOSED = 0x10000181; // u32 *: the agent
constexpr u32 UI_MSG_AGENT_COMMANDER_QUERY_OPEN = 0x10000182;  // UiMsgCommanderQuery
constexpr u32 UI_MSG_AGENT_COMMANDER_OPENED = 0x10000183; // u32 *: the agent
constexpr u32 UI_MSG_HERO_COMMANDER_CHANGED = 0x10000184; // u32 *: the hero's agent (its commander number moved)
constexpr u32 UI_MSG_OPEN_AGENT_COMMANDER = 0x10000197; // u32 *: the hero
constexpr u32 UI_MSG_CLOSE_AGENT_COMMANDER = 0x10000198;  // u32 *: the hero
constexpr u32 UI_MSG_SHOW_PARTY_BATTLE = 0x100001A3;     // u32 *: 1, or none
constexpr u32 UI_MSG_QUERY_PET_NUMBER = 0x100001A4;   // UiMsgCommanderQuery: the pet's number
constexpr u32 UI_MSG_PARTY_SEARCH_1A5 = 0x100001A5;
constexpr u32 UI_MSG_PARTY_BUTTONS_1A7 = 0x100001A7;
constexpr u32 UI_MSG_TOGGLE_PARTY_SEARCH = 0x100001A8;
constexpr u32 UI_MSG_CLOSE_PET_COMMANDER = 0x100001AA;   // u32 *: the agent
constexpr u32 UI_MSG_PET_COMMANDER_CLOSED = 0x100001AB;  // u32 *: the agent
constexpr u32 UI_MSG_QUERY_PET_COMMANDER = 0x100001AC;   // UiMsgCommanderQuery
constexpr u32 UI_MSG_OPEN_PET_COMMANDER = 0x100001AD;    // u32 *: the agent
constexpr u32 UI_MSG_PET_COMMANDER_SHOWN = 0x100001AE;   // u32 *: the agent
struct UiMsgInteractAgent {
    u32 kind; // 3 with the button's first flag, else 6
    u32 agentId;
};
struct UiMsgCommanderQuery {
    u32 agentId;
    u32 *answer;
};
// UI_MSG_EQUIPMENT_CHANGED, UI_MSG_ITEM_UNEQUIPPED and the gold messages (UiMsgGold) are the item
// client's (game/gamemsg.h).
// The dolls: a character's view was made (u32: the agent), an item was dropped on a doll to be equipped
// (UiMsgEquipDrop); a hero's appearance and the display bits are the character client's (game/gamemsg.h).
constexpr u32 UI_MSG_EQUIP_DROP = 0x1000019D;
// The inventory windows ask the game view: move an item (InvMoveRequest), remember the item under salvage
// ({item, kit}; {0, 0}: none), keep an upgrade selection ({0, kind, base item, component}); and the agent the
// equipment pane shows (out: u32).
constexpr u32 UI_MSG_SALVAGE_ITEM_SET = 0x10000100;
constexpr u32 UI_MSG_INV_EQUIPMENT_19C = 0x1000019C;
constexpr u32 UI_MSG_ITEM_MOVE_REQUEST = 0x1000019E;
constexpr u32 UI_MSG_ITEM_UPGRADE_SELECT = 0x100001A1;
struct InvMoveRequest {
    u32 item, bagSlot, slot, split; // slot 255: any free slot; split: offer the amount
};
// The salvage dialog the game view opens on the item client's salvage notice: the salvaged item, its three
// upgrade components (0: none), the inventory item the salvage was started on and the salvage kit.
struct InvSalvageCreate {
    u32 item;
    u32 components[3];
    u32 inventoryItem;
    u32 kit;
};
// The captions: an agent's level, its professions, a character's skill bar (u32: the agent first).
// UI_MSG_AGENT_LEVEL_CHANGED and UI_MSG_AGENT_PROFESSIONS_CHANGED are the agent view's (game/gamemsg.h).
constexpr u32 UI_MSG_CHAR_SKILLBAR_CHANGED = 0x1000001E;
struct UiMsgEquipDrop {
    u32 itemId, agentId;
};
// A world action that shows the target (u32: the agent).
constexpr u32 UI_MSG_CORE_ACTION = 0x100001A0;
struct UiMsgGold {
    u32 inventory;
    u32 gold;
};

struct UiMsgScreenState {
    u32 a, b;
};
struct UiMsgSessionReset {
    u32 a, b;
};
struct UiMsgDistrictCounts {
    u32 mapId, key;
};
struct UiMsgUrl {
    const char *url;
};
struct UiMsgFlag {
    u32 flag;
};

// The "Game" frame's screens: the messages of the network clients that move it between the pregame, the
// loading screen and the game, the queries it sends character creation, and their records.
// Character creation's answers (out: u32, preset to 0): the user cancelled it; its play request is pending.
constexpr u32 UI_MSG_CHAR_CREATE_QUERY_CANCELLED = 0x10000167;
constexpr u32 UI_MSG_CHAR_CREATE_QUERY_PLAY_PENDING = 0x10000168;
constexpr u32 UI_MSG_UI_DISTRICT_CHANGED = 0x10000171;
constexpr u32 UI_MSG_ATTRIB_GAME_NOTICE = 0x10000176;
constexpr u32 UI_MSG_GUILD_SELECTED = 0x10000177; // UiMsgGuildSelected
constexpr u32 UI_MSG_RETURN_TO_OWN_MAP = 0x10000178;
constexpr u32 UI_MSG_TRAVEL_REQUEST = 0x10000179;
// The mission status panel: a tournament's state (UiMsgValue: 0 lets its button be used), the question
// whether the tournament button may be used (out u32, preset to 0), the formation and tournament-battle
// buttons (u32 *: the item's value), and the query of the panel (out void *: its instance).
constexpr u32 UI_MSG_TOURNAMENT_STATUS = 0x10000188;
constexpr u32 UI_MSG_MISSION_STATUS_TOURN = 0x10000186;
constexpr u32 UI_MSG_OPEN_AUTO_TOURN_BATTLE = 0x10000187;
constexpr u32 UI_MSG_FORMATION_1A2 = 0x100001A2;
constexpr u32 UI_MSG_MISSION_PANELS_1B1 = 0x100001B1;
constexpr u32 UI_MSG_DISTRICT_SELECTED = 0x1000017A; // UiMsgDistrictSelected

struct UiMsgGuildSelected {
    u8 key[16];
};
struct UiMsgDistrictSelected {
    u32 mapId;
    i32 territory, language, district;
};

// Icons, tabards and item images.
constexpr u32 UI_MSG_ICON_UPDATED = 0x10000172; // UiMsgIconUpdated
struct UiMsgIconUpdated {
    u32 itemId;
};
// Skill lists and skill cards.
constexpr u32 UI_MSG_SEALED_DECK_CHOSEN = 0x1000018F;      // UiMsgSealedDeckChosen (gmctlsklist.h)
constexpr u32 UI_MSG_SKILL_LIST_CONTEXT = 0x100001B3;      // UiMsgSkillListContext (gmctlsklist.h)

// Options: keys and customize pages, and the placement controls of the game view's windows.
// UI_MSG_CUSTOMIZE_QUERY asks the game view for its movable windows (UiMsgCustomizeQuery, zeroed by the
// asker); UI_MSG_UI_PLACE_174 ends the customisation (no data); UI_MSG_CUSTOMIZE_MODE shows (1) or hides
// (0) the placement controls (UiMsgFlag).
constexpr u32 UI_MSG_CUSTOMIZE_QUERY = 0x10000169; // UiMsgCustomizeQuery
constexpr u32 UI_MSG_UI_PLACE_174 = 0x10000174;
constexpr u32 UI_MSG_CUSTOMIZE_MODE = 0x10000175; // UiMsgFlag
// Per-window flags of the query's answer.
constexpr u32 UI_CUSTOMIZE_WINDOW_UNLISTED = 0x1; // placed, but given no check box
struct UiMsgCustomizeQuery {
    u32 hostFrameId; // the frame holding the windows (the game view)
    u32 count;
    const u32 *childCodes;   // count window child codes in the host
    const u32 *flags;        // count UI_CUSTOMIZE_WINDOW_* words
    const u32 *prefs;        // count window preference ids
    u32 firstPlaceChildCode; // child codes from here up are free in the host for the placement controls
};

// Messages the HUD's panels send. The chat window: a plain text to add to the message being typed, the
// game master's examine commands, the help guide, and the template-code dialog for a clicked template link.
constexpr u32 UI_MSG_CHAT_INSERT_TEXT = 0x10000189; // UiMsgChatInsertText
constexpr u32 UI_MSG_EXAMINE_AGENT = 0x10000191;
constexpr u32 UI_MSG_TOGGLE_EXAMINE_MODE = 0x10000192;
constexpr u32 UI_MSG_OPEN_HELP_GUIDE = 0x10000196;
constexpr u32 UI_MSG_OPEN_TEMPLATES_CODE = 0x100001B9; // UiMsgOpenTemplatesCode
struct UiMsgChatInsertText {
    const wchar *text;
};
struct UiMsgOpenTemplatesCode {
    u32 agentId; // the build's source agent (0: none)
    u32 templateType; // 0 skills, 1 equipment
    const wchar *code;
    const wchar *name;
};
// The skill bar and the skills window: the agent the skills window shows changed (u32 *: the agent, 0 when
// it closed), the query of that agent (out u32, preset to 0), open or close the skills window for an agent
// (u32 *), a hint names a hot key (u32 *: hot key index + 6), and whether the game view is suppressing
// actions while the key of action 208 is held (out i32, preset to 0).
constexpr u32 UI_MSG_DECK_BUILDER_18B = 0x1000018B;
constexpr u32 UI_MSG_DECK_BUILDER_18C = 0x1000018C;
constexpr u32 UI_MSG_TOGGLE_DECK_BUILDER = 0x1000018D;
constexpr u32 UI_MSG_HINT_SHOWN = 0x1000019A;
constexpr u32 UI_MSG_QUERY_SUPPRESSING_ACTIONS = 0x1000019B;
