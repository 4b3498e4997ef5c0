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

// ---- Score chart ---------------------------------------------------------------------------------------
// The floating dialog "ScoreChart": a drop list of the score type, the history graph (one curve per team
// over time, drawn with the graphics core) and a scroll bar along the time axis.
constexpr u32 CHAR_SCORES_TEAM = 3; // the score types of a team
enum : u32 {
    SCORE_CHART_CHILD_HISTORY = 0,
    SCORE_CHART_CHILD_DROPLIST = 1,
    SCORE_CHART_CHILD_SCROLLBAR = 2,
};
// Chart message: {team index, enabled}, passed to the history.
constexpr u32 SCORE_CHART_MSG_ENABLE_TEAM = 70;
// History messages.
enum : u32 {
    SCORE_HISTORY_MSG_ENABLE_TEAM = 70, // data: const u32[2] {team index, enabled}
    SCORE_HISTORY_MSG_SET_TYPE = 71,    // data: the score type (< CHAR_SCORES_TEAM)
    SCORE_HISTORY_MSG_SET_OFFSET = 72,  // data: the scroll offset (not negative)
    SCORE_HISTORY_MSG_QUERY = 73,       // out: ScoreHistoryState
};
// The history's notification: the content width beyond the view (0 when it fits).
constexpr u32 SCORE_HISTORY_NOTIFY_WIDTH = 6;
constexpr u32 SCORE_HISTORY_TEAMS_MAX = 32;
struct ScoreHistoryState {
    u32 scoreType, offset, teamCount;
    u32 teams[SCORE_HISTORY_TEAMS_MAX], enabled[SCORE_HISTORY_TEAMS_MAX];
    u32 vertices[SCORE_HISTORY_TEAMS_MAX]; // each curve's vertex count
    u32 labelCount;
    u32 labelSeconds[16];
};
// The score type the next chart opens with (the last one chosen; 2 at first).
u32 ScoreChartLastType();
// A time label: "mm:ss" below an hour, "h:mm:ss" from then on.
void ScoreChartFormatTime(u32 seconds, char *buffer, u32 chars);
i32 ScoreChartProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 ScoreHistoryProc(const FrameMsgHdr &hdr, void *data, void *out);
