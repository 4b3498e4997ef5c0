// The skill bar: the eight skill hot keys of one agent (the controlled character or a hero) as square
// slots, each a skill image. A click uses the skill in game maps; in outposts slots take skills by drag and
// drop; the bar paints its art by the screen edge it sits at. All skill state is the character client's;
// the bar only mirrors it from the client's UI messages.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// Styles of the bar; the bar copies the first three onto its slots.
constexpr u32 SKILL_BAR_STYLE_ALWAYS_TIP = 0x1000;           // slot tooltips even with preference 52 set
constexpr u32 SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON = 0x2000; // a click opens the skills window
constexpr u32 SKILL_BAR_STYLE_USE = 0x4000;                  // in game maps a click uses the skill
constexpr u32 SKILL_BAR_STYLE_BACKGROUND = 0x8000;           // the bar paints its art
constexpr u32 SKILL_BAR_STYLE_SINGLE_ROW = 0x10000;          // always 8 columns by 1 row

// Screen edges and mode types: locked in game maps, unlocked (editable) in outposts.
constexpr u32 MODE_EDGES = 4;
constexpr u32 MODE_TYPES = 2;
enum : u32 { MODE_EDGE_BOTTOM = 0, MODE_EDGE_LEFT = 1, MODE_EDGE_RIGHT = 2, MODE_EDGE_TOP = 3 };
enum : u32 { MODE_TYPE_LOCKED = 0, MODE_TYPE_UNLOCKED = 1 };

// Class messages of the bar.
enum : u32 {
    GM_SKILL_BAR_MSG_GET_ICON_SIZE = FRAME_MSG_EX + 0, // out: FrameVec2, the size of slot 0
    GM_SKILL_BAR_MSG_SET_AGENT = FRAME_MSG_EX + 1,     // data: agent id
    GM_SKILL_BAR_MSG_QUERY = 99,                       // out: GmSkillBarStatus (tests and the bench)
};
// Class messages of a slot.
enum : u32 {
    GM_SKILL_SLOT_MSG_SET_AGENT = FRAME_MSG_EX + 0, // data: agent id
    GM_SKILL_SLOT_MSG_SET_MODE = FRAME_MSG_EX + 1,  // data: const GmSkillSlotMode *
};
struct GmSkillSlotMode {
    u32 modeEdge, modeType;
};
struct GmSkillBarStatus {
    u32 agentId, modeEdge, modeType;
};

// The slot's skill image child; the darkening picture while the skills window shows an agent.
enum : u32 {
    GM_SKILL_SLOT_CHILD_DARKENER = 0,
    GM_SKILL_SLOT_CHILD_IMAGE = 2,
};

// The payload of a skill drag: the hot key is 8 when the skill comes from outside the bar.
struct GmSkillDragPayload {
    u32 skillId, agentId, hotkeyIndex;
};
static_assert(sizeof(GmSkillDragPayload) == 12);

// The grid for an available size: columns and rows of the eight slots and the slot size.
struct GmSkillBarGrid {
    u32 columns, rows;
    float size;
};
GmSkillBarGrid GmSkillBarGetGrid(float width, float height, bool singleRow);
// The screen edge a bar of this rectangle sits at in its parent.
u32 GmSkillBarGetEdge(const FrameMsgMoved &moved);

i32 GmSkillBarProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmSkillSlotProc(const FrameMsgHdr &hdr, void *data, void *out);
