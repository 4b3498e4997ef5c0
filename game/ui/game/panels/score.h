// The match's scores: the score chart (a floating dialog plotting every team's score history), the score
// summary (the game view's one- or two-sided heads-up line) and the score boxes the mission status shows (up
// to six slots, each a label, a team-tinted icon, a value and an optional clock).
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// ---- Score summary -------------------------------------------------------------------------------------
// Create parameter and data of SCORE_SUMMARY_MSG_UPDATE: GameMsgScoreSummary {team A colour (0: none), text
// A, team B colour (0: none), text B, ...}.
constexpr u32 SCORE_SUMMARY_MSG_UPDATE = 70;
enum : u32 {
    SCORE_SUMMARY_CHILD_LEFT = 0,
    SCORE_SUMMARY_CHILD_RIGHT = 1,
    SCORE_SUMMARY_CHILD_FLASH_LEFT = 2,
    SCORE_SUMMARY_CHILD_FLASH_RIGHT = 3,
    SCORE_SUMMARY_CHILD_SINGLE = 4,
};
i32 ScoreSummaryProc(const FrameMsgHdr &hdr, void *data, void *out);

// ---- Score boxes ---------------------------------------------------------------------------------------
// The container (the mission status's child 0) follows UI_MSG_SCORE_CHANGED {slot, record} and
// UI_MSG_SCORE_REMOVED {slot}; each box is its child under the slot's code. A box's create parameter and
// the data of SCORE_BOX_MSG_UPDATE are a UiMsgScoreChanged.
constexpr u32 SCORE_BOX_SLOTS = 6;
constexpr u32 SCORE_BOX_MSG_UPDATE = 70;
enum : u32 {
    SCORE_BOX_CHILD_FLASH = 0,
    SCORE_BOX_CHILD_ICON = 1,
    SCORE_BOX_CHILD_CLOCK = 2,
    SCORE_BOX_CHILD_VALUE = 3,
    SCORE_BOX_CHILD_LABEL = 4,
};
// Record flags.
enum : u32 {
    SCORE_BOX_FLAG_VALUE_STYLE = 0x1,
    SCORE_BOX_FLAG_CLOCK = 0x2,
    SCORE_BOX_FLAG_TIP_SKIN = 0x4,
};
// The container's orientation bits.
enum : u32 {
    SCORE_BOX_ORIENT_RIGHT = 0x1,
    SCORE_BOX_ORIENT_LOWER = 0x2,
    SCORE_BOX_ORIENT_TALL = 0x4,
};
// Class message of the container (tests and tools): out u32, the orientation bits.
constexpr u32 SCORE_BOX_MSG_GET_ORIENTATION = 0x7ffffff0;
// The icon art: 18 images of 52 x 52 in a 512 x 128 file.
constexpr u32 SCORE_BOX_ICON_ART = 146500;
constexpr u32 SCORE_BOX_ICONS = 18;
// Whether an icon kind has an image (0..10, 14, 16, 17).
bool ScoreBoxKindHasIcon(u32 kind);
i32 ScoreBoxProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 ScoreBoxItemProc(const FrameMsgHdr &hdr, void *data, void *out);
