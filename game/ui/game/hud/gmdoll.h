// The agent doll (GmAgentDollProc): an agent (the player, a hero or a pet) as a 3-D figure wearing its
// equipment, cape and appearance, kept current from the item, character and guild clients, accepting items
// and gold dropped on it. It wraps the game view's character doll (child 1, the figure) and adds an optional
// highlight behind it (child 0) and a drop-hint overlay (child 2).
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

constexpr u32 AGENT_DOLL_STYLE_ENABLE_BACKGROUND = 0x1000;
constexpr u32 AGENT_DOLL_STYLE_HIGHLIGHT = 0x2000;
constexpr u32 AGENT_DOLL_STYLE_NAME_TIP = 0x4000;

enum : u32 {
    AGENT_DOLL_CHILD_HIGHLIGHT,
    AGENT_DOLL_CHILD_FIGURE,
    AGENT_DOLL_CHILD_HINT,
};

// Class messages of the doll (those of 70 to 83 are the figure's).
constexpr u32 DOLL_MSG_EX = 84;
enum : u32 {
    GM_AGENT_DOLL_MSG_SET_AGENT = DOLL_MSG_EX, // data: the agent
    GM_AGENT_DOLL_MSG_BACKGROUND,              // data: the background's data
    GM_AGENT_DOLL_MSG_HINT_ACCEPT,             // data: flag (overlay flag bit 0)
    GM_AGENT_DOLL_MSG_HINT_SLOT,               // data: flag (overlay flag bit 1)
    GM_AGENT_DOLL_MSG_FIGURE_77,               // data: passed to the figure as its message 77
    GM_AGENT_DOLL_MSG_CAPE,                    // data: a 28-byte cape record, or null
    GM_AGENT_DOLL_MSG_POSE,                    // data: const GmDollPose *
};
// Notifications to the parent (the figure's 6 and 7).
constexpr u32 AGENT_DOLL_NOTIFY_FIGURE6 = 8;
constexpr u32 AGENT_DOLL_NOTIFY_FIGURE7 = 9;

// Messages of the figure the doll sends.
enum : u32 {
    DOLL_FIGURE_MSG_SUMMARY = 71,    // const void *: an appearance summary or costume record
    DOLL_FIGURE_MSG_BACKGROUND = 72, // the background's data
    DOLL_FIGURE_MSG_OFFSET = 73,     // i32
    DOLL_FIGURE_MSG_MODEL = 74,      // a composite handle, or null
    DOLL_FIGURE_MSG_MODEL_ALT = 75,  // the same for hero 16
    DOLL_FIGURE_MSG_SLOT = 76,       // const GmDollSlot *
    DOLL_FIGURE_MSG_77 = 77,
    DOLL_FIGURE_MSG_CAPE = 79, // a 28-byte cape record, or null
    DOLL_FIGURE_MSG_HIDE = 81, // const GmDollHide *
    DOLL_FIGURE_MSG_POSE = 82, // const GmDollPose *
    DOLL_FIGURE_MSG_PART = 83, // const GmDollPart *
};
struct GmDollSlot {
    u32 itemId, slot, extra;
};
struct GmDollHide {
    i32 which; // -1: every part
    u32 hide;
};
struct GmDollPose {
    u32 kind, value;
};
struct GmDollPart {
    u32 part, value, extra;
};

constexpr u32 AGENT_DOLL_HINT_ART = 101033;
constexpr u32 AGENT_DOLL_ACCEPT_GOLD = 5;
constexpr u32 AGENT_DOLL_ACCEPT_ITEM = 6;
constexpr u32 DRAG_KIND_GOLD = 4;
constexpr u32 DRAG_KIND_ITEM = 5;

i32 GmAgentDollProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmAgentDollSlotHintProc(const FrameMsgHdr &hdr, void *data, void *out);
