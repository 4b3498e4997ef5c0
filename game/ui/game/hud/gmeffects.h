// The effects panel: a grid of square icons of what lies on one agent (skill effects counting down and
// blinking before their end, the mission, count and morale icons) or, in its upkeep form, of the buffs the
// agent keeps up on others. Icons pop in, stand in a fixed order of sort groups, and call the effect to the
// party or select its caster when clicked.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// Styles of the panel.
constexpr u32 GM_EFFECTS_STYLE_HUD = 0x1000;
constexpr u32 GM_EFFECTS_STYLE_UPKEEP = 0x2000;
constexpr u32 GM_EFFECTS_STYLE_BIG_ICONS = 0x4000;

// Icon codes.
constexpr u32 CTL_EFFECT_MISSION = 1;
constexpr u32 CTL_EFFECT_COUNT = 2;
constexpr u32 CTL_EFFECT_MORALE = 3;
constexpr u32 CTL_EFFECT_SKILL_FIRST = 4;
constexpr u32 CTL_EFFECT_SKILL_TERM = 0x1000004;
constexpr u32 CTL_EFFECT_UPKEEP_FIRST = 0x1000004;
constexpr u32 CTL_EFFECT_UPKEEP_TERM = 0x2000004;
constexpr u32 GM_EFFECT_SORT_NONE = 14;

// The skill whose effect stands for the mission.
constexpr u32 GM_EFFECT_MISSION_SKILL = 1912;
constexpr f32 GM_EFFECTS_MAX_ICON_SIZE = 52;
// The icons' art: the mission icon's two 56 x 56 images (a 128 x 64 art), the count icon and the morale
// icon's up and down images.
constexpr u32 GM_EFFECT_MISSION_ART = 143786;
constexpr u32 GM_EFFECT_COUNT_ART = 143787;
constexpr u32 GM_EFFECT_MORALE_UP_ART = 143788;
constexpr u32 GM_EFFECT_MORALE_DOWN_ART = 143789;

// Panel class messages.
enum : u32 {
    GM_EFFECTS_MSG_SET_AGENT = 70,     // agent id (by value)
    GM_EFFECTS_MSG_SET_MAX_SIZE = 71,  // const f32 *
    GM_EFFECTS_MSG_GET_CORNERS = 72,   // out u32 (tests)
};
// Icon class messages.
enum : u32 {
    GM_EFFECT_ICON_MSG_ACTIVATE = 70,
    GM_EFFECT_ICON_MSG_CORNERS = 71,  // corner flags (by value)
    GM_EFFECT_ICON_MSG_ADD = 72,      // const BuffTarget * (skill effect icons)
    GM_EFFECT_ICON_MSG_STATE = 73,    // out GmEffectIconState (skill effect icons, tests)
};
enum : u32 {
    GM_EFFECT_NOTIFY_ACTIVATE = 6,
    GM_EFFECT_NOTIFY_REMOVE = 7,
};
// Children of an icon.
enum : u32 {
    GM_EFFECT_ICON_CHILD_SKILL_IMAGE = 0, // skill effect icons; the floater of upkeep icons
    GM_EFFECT_ICON_CHILD_IMAGE = 1,       // the floater of skill effect icons; the image of the others
    GM_EFFECT_ICON_CHILD_BAR = 2,         // mission icon; the text of count and morale icons
    GM_EFFECT_ICON_CHILD_TEXT = 3,        // mission icon
};
// Corner flags.
constexpr u32 GM_EFFECTS_CORNER_RIGHT = 1;
constexpr u32 GM_EFFECTS_CORNER_LOWER = 2;
constexpr u32 GM_EFFECTS_CORNER_TALL = 4;

struct GmEffectIconState {
    u32 records;   // effect records held
    u32 level;     // the shown level
    f32 total, elapsed, duration, nextBlink;
    f32 opacity;   // of the image
    bool ticking;
};

// The sort group of an icon code (skill icons by their skill's type); false for a skill type no group takes.
bool GmEffectSortGroup(u32 code, u32 *group);
// Tooltip placement (anchor, align) of an icon from the panel's corner flags.
void GmEffectTipPlacement(u32 corners, u32 *anchor, u32 *align);
// The lead before the end from which an effect of x seconds blinks: 0.2 x, kept within 2 and 4 seconds.
f32 GmEffectBlinkLead(f32 seconds);

i32 GmEffectsProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmEffectSkillIconProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmEffectUpkeepIconProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmEffectMissionIconProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmEffectCountIconProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmEffectMoraleIconProc(const FrameMsgHdr &hdr, void *data, void *out);
