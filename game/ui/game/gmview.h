// The game view: the frame that exists while the player is in a map. It renders the world from the game
// camera, owns the HUD children, the floating dialogs (gmfloat.h), the world map and the frames attached to
// agents, hides groups of its children (cinematic, world map, the user's HUD customisation) and turns
// input into selection and game commands.
#pragma once

#include "base/core/types.h"
#include "base/rtl/math.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"

// Child codes of the game view.
enum : u32 {
    CONTROL_ANIM_MONITOR = 0,
    CONTROL_CINEMATIC_EFFECTS = 1,
    CONTROL_CREDITS = 2,
    CONTROL_CREDITS_DIALOG = 3,
    CONTROL_ERROR_TEXT = 4,
    CONTROL_PARTY_READY = 6,
    CONTROL_PERF = 7,
    CONTROL_QUEST_COMPLETE = 8,
    CONTROL_OVERLAY = 9,
    CONTROL_BOOK = 10,
    CONTROL_BUNDLE = 11,
    CONTROL_CHAT = 12,
    CONTROL_COMPASS = 13,
    CONTROL_DAMAGE_MONITOR = 14,
    CONTROL_CLOCK = 15,
    CONTROL_DEV_SOUND = 16,
    CONTROL_DEV_TEXT = 17,
    CONTROL_DIALOG_FIRST = 18, // floating dialog id + 18
    CONTROL_EFFECTS = 75,
    CONTROL_DISTRICT = 76,
    CONTROL_DN_STAT = 77,
    CONTROL_LEVEL_PROGRESS = 79,
    CONTROL_MISSION_PROGRESS = 84,
    CONTROL_MISSION_STATUS = 85,
    CONTROL_OBSERVE_AUTO = 86,
    CONTROL_LEAVE_QUESTION = 87,
    CONTROL_OBSERVED_PARTIES = 88,
    CONTROL_PARTY_MAIN = 89,
    CONTROL_DLG_REDIRECT = 90,
    CONTROL_DESTROY_ITEM_QUESTION = 91,
    CONTROL_NPC_DIALOGUE1 = 92,
    CONTROL_NPC_DIALOGUE2 = 93,
    CONTROL_BLURB = 94,
    CONTROL_HINT = 95,
    CONTROL_NOTIFY_TEXT = 96,
    CONTROL_UNLOCK_BLURB = 97,
    CONTROL_SALVAGE_QUESTION1 = 98,
    CONTROL_SALVAGE_QUESTION2 = 99,
    CONTROL_SCORE_SUMMARY = 100,
    CONTROL_SKILL_BAR = 101,
    CONTROL_SKILL_MONITOR = 102,
    CONTROL_SKILL_UPKEEP = 103,
    CONTROL_SKILL_WARMUP = 104,
    CONTROL_GOLD_SPLIT = 105,
    CONTROL_ITEM_SPLIT_DROP = 106,
    CONTROL_ITEM_SPLIT_BAG = 107,
    CONTROL_STAT_ENERGY = 108,
    CONTROL_STAT_HEALTH = 109,
    CONTROL_START_MENU_BAR = 110,
    CONTROL_TARGET = 111,
    CONTROL_BTN_TRADE = 112,
    CONTROL_WEAPON_BAR = 113,
    CONTROL_START_MENU_ICON_FIRST = 114, // start-menu item + 114
    CONTROL_WORLD_MAP = 133,
    CONTROL_DIRECTLY_MAPPED_TERM = 134,
    CONTROL_PARTY_SPAWNED = 134,
    CONTROL_PROMOTION = 270,
};
// Agent-keyed child codes: range start + agent id (GmViewAgentCode).
constexpr u32 CONTROL_AGENT_FLOAT = 0x1000000;
constexpr u32 CONTROL_AGENT_SPEECH = 0x2000000;
constexpr u32 CONTROL_AGENT_NAME_TAG = 0x3000000;
constexpr u32 CONTROL_AGENT_PARTY_TAG = 0x4000000;

// View flags.
enum : u32 {
    GMVIEW_FLAG_MOUSE_MOVED = 0x1,
    GMVIEW_FLAG_HOVER_FORCED = 0x2,
    GMVIEW_FLAG_SKILL_LOG = 0x4,
    GMVIEW_FLAG_EXAMINE = 0x8,
    GMVIEW_FLAG_MATCH_SHOWN = 0x10,
    GMVIEW_FLAG_CINEMATIC_START = 0x20,
    GMVIEW_FLAG_LABEL_WAITS_GUILD = 0x40,
    GMVIEW_FLAG_NO_CLICK_ACT = 0x80,
    GMVIEW_FLAG_MOUSE_OVER = 0x100,
    GMVIEW_FLAG_DRAGGING = 0x200,
    GMVIEW_FLAG_NO_CLICK_WALK = 0x400,
    GMVIEW_FLAG_MAP_GETS_MODELS = 0x800,
    GMVIEW_FLAG_RENDER_RESULT = 0x1000,
    GMVIEW_FLAG_HIGHLIGHT_A = 0x4000,
    GMVIEW_FLAG_HIGHLIGHT_B = 0x8000,
    GMVIEW_FLAG_CALL_ONLY = 0x10000,
    GMVIEW_FLAG_CONCISE_TOGGLE = 0x20000,
    GMVIEW_FLAG_LETTERBOX = 0x40000,
    GMVIEW_FLAG_WORLD_MAP_COVERS = 0x80000,
};

// Show types: the reasons a child with a code below CONTROL_DIRECTLY_MAPPED_TERM is hidden.
enum : u32 {
    SHOW_TYPE_LOGIC = 0,
    SHOW_TYPE_CINEMATIC = 1,
    SHOW_TYPE_WORLD_MAP = 2,
    SHOW_TYPE_CUSTOMIZE = 3,
    SHOW_TYPES = 4,
};

// The view state: module globals, zeroed at program start and reset at each creation.
struct GmViewState {
    u32 flags;
    MathVec3 cameraPosition, cameraTarget;
    f32 fov;
    f32 mouse[2];
    f32 size[2];
    u8 hidden[CONTROL_DIRECTLY_MAPPED_TERM];
    i32 lastHoverKind;
    i32 renderCount;
    f32 clickCounter;
    u32 lastTradeNoticeMs;
    i32 spawnedPartyWindows;
    u32 npcDialogAgent;
    i32 gmMapPoint;
    u32 upgradeSelection[4]; // base item, upgrade kind, upgrade item, component
    u32 salvageSelection[2]; // the item under salvage, the salvage kit
};
GmViewState &GmViewGetState();

// The HUD customisation record of the current mode (playing or observing).
struct GmViewCustomizeInfo {
    u32 frame;
    u32 codeCount;
    const u32 *controlCodes;
    const u32 *alwaysShown; // flags, one per code
    const u32 *windowPrefs;
    u32 term; // 135
};

i32 GmViewProc(const FrameMsgHdr &hdr, void *data, void *out);
void GmViewGetSize(f32 size[2]);
void GmViewSetCamera(u32 frame, const MathVec3 &position, const MathVec3 &target, f32 fov);
u32 GmViewAgentCode(u32 rangeBegin, u32 agentId);
void GmViewSetControlHidden(u32 frame, u32 controlCode, bool shown, u32 showType);
void GmViewHideControls(u32 frame, u32 showType, bool shown);
void GmViewGetCustomizeInfo(u32 frame, GmViewCustomizeInfo *create);
void GmViewRestoreHudElement(u32 frame, u32 index);
u32 GmViewDestroyChild(u32 frame, u32 code);
void GmViewDestroyChildren(u32 frame, u32 code);
void GmViewShowWorldMap(u32 frame, bool open);
void GmViewToggleWorldMap(u32 frame);
bool GmViewIsWorldMapOpen(u32 frame);
// The agents' frames (speech bubble, party tag) and the notices of heroes.
struct GmViewSpeech {
    u32 agentId;
    const TextCoded *text;
    u32 durationMs;
    u32 flag;
};
void GmViewShowSpeech(u32 frame, const GmViewSpeech &speech);
void GmViewShowPartyTag(u32 frame, u32 playerId);

// Input, selection and commands.
enum : u32 {
    GMVIEW_SELECT_DBL_CLICK = 1,    // FLAG_DBL_CLICK
    GMVIEW_SELECT_DUE_TO_CLICK = 2, // FLAG_DUE_TO_CLICK
    GMVIEW_SELECT_NO_INTERACT = 4,  // FLAG_NO_INTERACT
};
void GmViewInteract(u32 agentId, u32 attack, u32 selectFlags);
void GmViewSelectPlayer(u32 agentId, u32 playerId);
void GmViewActivateStartMenuItem(u32 frame, u32 item);
void GmViewConfirmLeave(u32 frame);
void GmViewShowPartyWindow(u32 frame, bool show);
void GmViewTogglePartyWindow(u32 frame);
void GmViewDestroyItemPrompt(u32 frame, u32 itemId);
void GmViewSplitItemPrompt(u32 frame, u32 itemId, u32 bag, u32 slot);
struct GmViewBagDrop {
    u32 itemId;
    u32 bagSlot;
    u32 slot; // 255: any
    u32 split;
};
void GmViewDropItemOnBag(u32 frame, const GmViewBagDrop &drop);
bool GmViewCanTradeWith(u32 agentId);
