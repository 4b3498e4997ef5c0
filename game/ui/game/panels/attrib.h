// The character's attributes, stats, factions and titles: the attribute tooltip and the stat control, the
// attributes window with its faction and title pages, and the attribute list with its point buttons.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"

struct CharTitle;

// ---- Attribute tooltip: sections by tooltip style (none of them: name and description).
constexpr u32 ATTRIB_TIP_LEVEL = 0x1000;
constexpr u32 ATTRIB_TIP_LOWER = 0x2000;
constexpr u32 ATTRIB_TIP_RAISE = 0x4000;
const TextCoded *GmTipCharAttribText(u32 agentId, u32 attribute, u32 sections);
// Puts the attribute tooltip on a frame: sections, placement (anchor, align) and offset.
void GmTipCharAttribSet(u32 frameId, u32 agentId, u32 attribute, u32 sections, u32 anchor, u32 align,
                        FrameVec2 offset);

// ---- Character stat control (create parameter: the stat index); child 0 the stat line.
i32 GmCharStatProc(const FrameMsgHdr &hdr, void *data, void *out);
u32 GmCharStatNameText(u32 stat);

// ---- Attribute list (style 0x1000: no highlight painting).
constexpr u32 ATTRIB_LIST_MSG_SET_AGENT = 70; // data: the agent id
i32 AttribListProc(const FrameMsgHdr &hdr, void *data, void *out);
// Shows an agent's attributes in a list (its class message 70); the same agent again changes nothing.
void AttribListSetAgent(u32 list, u32 agentId);
// The row of an attribute (0: none) and its children.
u32 AttribListGetRow(u32 list, u32 attribute);
enum : u32 { ATTRIB_ROW_DEC = 0, ATTRIB_ROW_INC = 1, ATTRIB_ROW_LEVEL = 2, ATTRIB_ROW_NAME = 3 };
// The level display's colour for a level and base rank.
u32 AttribLevelColor(i32 level, i32 base);
// The point buttons' skin (pushed on their button): the art sheet of 128 x 64, a row of four 32 x 32 states
// (normal, hover or focus, pushed, disabled) per kind (0 decrease, 1 increase), and the caption drawn into
// the image.
constexpr u32 ATTRIB_ART_POINT_BUTTONS = 164450;
i32 AttribBtnSkinProc(const FrameMsgHdr &hdr, void *data, void *out);

// ---- Attributes window, faction and title pages.
i32 AttributesProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 AttribFactionPageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 AttribTitlePageProc(const FrameMsgHdr &hdr, void *data, void *out);
// The page shown when the window last closed (initially 1, factions).
u32 AttributesGetRememberedPage();
void AttributesSetRememberedPage(u32 page);

// Title record words (the character client's eight words of a title).
enum : u32 {
    TITLE_WORD_FLAGS = 0,
    TITLE_WORD_POINTS = 1,
    TITLE_WORD_TIER = 2,
    TITLE_WORD_TIER_START = 3,
    TITLE_WORD_NEXT_TIER = 4,
    TITLE_WORD_NEXT_POINTS = 5, // 0xFFFFFFFF at the highest tier
    TITLE_WORD_LOWEST_SHOWN = 6,
};
// Whether title a sorts after title b (records and their current tiers' rank values).
bool AttribTitleSortsAfter(const CharTitle &a, u32 rankA, const CharTitle &b, u32 rankB);
// A title's progress bar: maximum and value.
void AttribTitleProgress(const CharTitle &title, u32 *maximum, u32 *value);
// The experience bar's maximum and value for an experience; false when the range does not hold it.
bool AttribExperienceBar(u32 xp, u32 start, u32 term, u32 *maximum, u32 *value);
