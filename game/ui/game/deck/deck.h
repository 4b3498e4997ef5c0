// The game view's skill windows and the mission choice: DeckRegister puts their procedures into the game
// view's dialog seam (game/ui/game/gmfloat.h); what it leaves unset keeps the view's placeholder.
//
// The deck builder ("DeckBuilder") shows an agent's attributes, secondary profession and party roster around
// the skills page, which lists the skills the agent may put on its bar next to the bar itself. The skill
// capture ("DlgSkillCapture"), placement ("DlgSkillPlace") and tome ("SkillTome") dialogs each pick one
// skill or bar slot and send one request; the mission choice ("SelectMission") hands a mission and a foe
// option back to the game view.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/frame/frame.h"

void DeckRegister();

// ---- The deck builder. Create parameter: null, or a pointer to the agent id to show first.
enum : u32 {
    DECK_CHILD_ATTRIB_PANEL = 0,
    DECK_CHILD_PROFESSIONS = 1,
    DECK_CHILD_BORDER = 2,
    DECK_CHILD_CAPTION = 3,
    DECK_CHILD_ROSTER = 4,
    DECK_CHILD_SKILLS_PAGE = 5,
    DECK_CHILD_TEMPLATE_MENU = 6,
};
// Class message of the window's children: the agent they show (data: the agent id).
constexpr u32 DECK_MSG_SET_AGENT = FRAME_MSG_EX + 0;
// The window answers the shown agent (tests).
constexpr u32 DECK_MSG_GET_AGENT = 99; // out: u32
i32 GmDeckBuilderProc(const FrameMsgHdr &hdr, void *data, void *out);

// The attribute panel: the attribute list (the attribute panels' procedure through the game view's panel
// seam) under a group header with the agent's unspent and total attribute points.
enum : u32 {
    DECK_ATTRIB_CHILD_LIST = 0,
    DECK_ATTRIB_CHILD_HEADER = 1,
};
i32 GmDeckAttribPanelProc(const FrameMsgHdr &hdr, void *data, void *out);

// The skills page and its parts.
enum : u32 {
    DECK_PAGE_CHILD_TOGGLE = 0,
    DECK_PAGE_CHILD_STRIP_VIEW = 1,
    DECK_PAGE_CHILD_SKILL_BAR = 2,
    DECK_PAGE_CHILD_SKILL_LIST = 3,
    DECK_PAGE_CHILD_EMPTY_TIP = 4,
    DECK_PAGE_CHILD_HINT = 5,
};
// The page's sealed deck (tests): seed (0: none), size, the five pool flags and the show-all flag.
struct GmDeckParams {
    u32 seed, size, pools[5], showAll;
};
constexpr u32 DECK_PAGE_MSG_GET_PARAMS = 99; // out: GmDeckParams
i32 GmDeckSkillsPageProc(const FrameMsgHdr &hdr, void *data, void *out);
// The bar strip: per hot key a skill image (children 0..7) and its caption (children 8..15).
constexpr u32 DECK_STRIP_CHILD_TEXT_FIRST = 8;
i32 GmDeckBarStripProc(const FrameMsgHdr &hdr, void *data, void *out);
// The button that switches the page between its list and bar views.
i32 GmDeckViewToggleProc(const FrameMsgHdr &hdr, void *data, void *out);
// The toggle's image for its state (0..3): 3 less 1 without the mouse over it, less 2 while not pressed.
u32 GmDeckViewToggleImage(bool mouseOver, bool pressed);

// The skills the page lists for an agent, in the order it adds them (the list's entries are skill ids); the
// same rules fill the page's list.
struct GmDeckFillInput {
    u32 agentId;
    u32 controlledId;
    bool hero;
    bool deckMap;
    bool counterparts; // skills with a linked skill are listed as it
    GmDeckParams params;
};
void GmDeckListSkills(const GmDeckFillInput &input, TArray<u32> *skills);
// The skill a map that lists counterparts shows in place of a skill.
u32 GmDeckCounterpart(u32 skillId);

// ---- The skill capture. Create parameter: const GameMsgSkillCapture * read as {boss count, bosses, skill
// count, skills}.
enum : u32 {
    CAPTURE_CHILD_OK = 0,
    CAPTURE_CHILD_CANCEL = 1,
    CAPTURE_CHILD_BOSSES = 2,
    CAPTURE_CHILD_SKILLS = 3,
    CAPTURE_CHILD_LABEL = 4,
    CAPTURE_CHILD_SUMMARY = 5,
};
i32 GmSkillCaptureProc(const FrameMsgHdr &hdr, void *data, void *out);

// ---- The skill placement. Create parameter: const GameMsgWords * {skill, agent, learned}.
enum : u32 {
    PLACE_CHILD_TITLE = 0,
    PLACE_CHILD_LEARNED = 1,
    PLACE_CHILD_CARD = 2,
    PLACE_CHILD_NO_ROOM = 3,
    PLACE_CHILD_LATER = 4,
    PLACE_CHILD_EQUIP = 5,
    PLACE_CHILD_CANCEL = 6,
    PLACE_CHILD_BORDER = 7,
    PLACE_CHILD_PREVIEW = 8,
    PLACE_CHILD_SLOT_FIRST = 9, // 9..16: the eight bar slots
};
// The chosen slot (tests): -1 while none.
constexpr u32 PLACE_MSG_GET_CHOSEN = 99; // out: i32
i32 GmSkillPlaceProc(const FrameMsgHdr &hdr, void *data, void *out);
// A bar slot of the placement: a skill image that grows while the mouse is over it.
i32 GmSkillPlaceSlotProc(const FrameMsgHdr &hdr, void *data, void *out);

// ---- The skill tome. Create parameter: const u32 * {tome item, profession, elite}.
enum : u32 {
    TOME_CHILD_OK = 0,
    TOME_CHILD_CANCEL = 1,
    TOME_CHILD_SKILLS = 2,
    TOME_CHILD_TEXT = 3,
};
i32 GmSkillTomeProc(const FrameMsgHdr &hdr, void *data, void *out);

// ---- The mission choice.
// A foe option the server offers: its value and the texts of its name and description.
struct SelectMissionFoeOption {
    u32 value, nameText, descriptionText;
};
static_assert(sizeof(SelectMissionFoeOption) == 12);
enum : u32 {
    SELECT_MISSION_CHILD_OK = 0,
    SELECT_MISSION_CHILD_CANCEL = 1,
    SELECT_MISSION_CHILD_LIST = 2,
    SELECT_MISSION_CHILD_FOE = 3,
};
// Create parameter: the party client's tournament formation (UiMsgTournamentFormation): its values are the
// missions offered, its triples the foe options {value, name text, description text}.
// The choice goes to the parent as notification 6: value1 the mission, value2 the foe option's value.
constexpr u32 SELECT_MISSION_NOTIFY_CHOSEN = FRAME_NOTIFY_EX;
constexpr u32 SELECT_MISSION_CHANCE = 0; // the list's entry that lets chance pick the mission
i32 SelectMissionProc(const FrameMsgHdr &hdr, void *data, void *out);
// An entry of the list. Create parameter: the mission id (0: chance) as the pointer's value.
enum : u32 {
    SELECT_MISSION_ENTRY_CHILD_HIGHLIGHT = 0,
    SELECT_MISSION_ENTRY_CHILD_DESCRIPTION = 1,
    SELECT_MISSION_ENTRY_CHILD_NAME = 2,
    SELECT_MISSION_ENTRY_CHILD_ICON = 3,
};
i32 SelectMissionEntryProc(const FrameMsgHdr &hdr, void *data, void *out);
// The foe panel. Create parameter: the dialog's (its triples are the options).
enum : u32 {
    SELECT_FOE_CHILD_LIST = 0,
    SELECT_FOE_CHILD_DESCRIPTION = 1,
    SELECT_FOE_CHILD_LABEL = 2,
    SELECT_FOE_CHILD_MISSION = 3,
};
enum : u32 {
    SELECT_FOE_MSG_GET_VALUE = FRAME_MSG_EX + 0,    // out: u32, the chosen option's value
    SELECT_FOE_MSG_SHOW_MISSION = FRAME_MSG_EX + 1, // data: the mission (0: chance)
};
i32 SelectMissionFoeProc(const FrameMsgHdr &hdr, void *data, void *out);
