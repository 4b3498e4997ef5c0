// The mission status panel: up to three status items near the top centre of the screen, the party's entry
// notice (or the line that waits for its leader), the mission's progress notice and the mission clock, each
// a text with an optional countdown and buttons; while neither of the first two shows, the score box shows.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "engine/frame/frame.h"

enum : u32 {
    MISSION_STATUS_CHILD_SCORE = 0,
    MISSION_STATUS_CHILD_REDIRECT = 1,
    MISSION_STATUS_CHILD_PROGRESS = 2,
    MISSION_STATUS_CHILD_CLOCK = 3,
};
// An item's children.
enum : u32 {
    STATUS_ITEM_CHILD_BUTTON = 0,
    STATUS_ITEM_CHILD_CANCEL = 1,
    STATUS_ITEM_CHILD_TOURNAMENT = 2,
    STATUS_ITEM_CHILD_CLOCK = 3,
    STATUS_ITEM_CHILD_TEXT = 4,
};
// Item flags.
enum : u32 {
    STATUS_ITEM_RED = 0x01,
    STATUS_ITEM_BUTTON = 0x02,
    STATUS_ITEM_FLASH = 0x04,
    STATUS_ITEM_CANCEL = 0x08,
    STATUS_ITEM_TIP_SKIN = 0x10,
    STATUS_ITEM_TOURNAMENT = 0x40,
};
enum : u32 {
    TIMER_TYPE_NONE = 0,
    TIMER_TYPE_COUNTDOWN = 1,
    TIMER_TYPE_COUNT_UP = 2,
    TIMER_TYPE_MISSION_CLOCK = 3,
};
constexpr u32 MISSION_STATUS_WAIT_TEXT = 59834;

// Class message 70 of an item: its set record.
constexpr u32 GM_MISSION_STATUS_ITEM_MSG_SET = FRAME_MSG_EX;
struct GmMissionStatusItemSet {
    u32 clockSeconds;
    u32 reserved;
    u32 flags;
    const wchar *text; // coded, may be null
    u32 timerType;
    u32 extra;
};
// Class message of an item (tests): out GmMissionStatusItemState.
constexpr u32 GM_MISSION_STATUS_ITEM_MSG_QUERY = FRAME_MSG_EX + 1;
struct GmMissionStatusItemState {
    u32 flags, timerType, extra;
    f64 timeSec;
    u32 buttonRebuilds;
};
// Class message 70 of the panel: as UI_MSG_PARTY_READY_STATE_CHANGED with the value.
constexpr u32 GM_MISSION_STATUS_MSG_READY_STATE = FRAME_MSG_EX;

// The score box of the scores' panels, which are not built yet: the panel's child 0. Default: an empty frame
// that measures 0 x 0.
struct GmScoreBoxProcs {
    FrameProc scoreBoxProc;
};
extern TSeam<GmScoreBoxProcs> g_gmScoreBoxSeam;

i32 GmMissionStatusProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmMissionStatusItemProc(const FrameMsgHdr &hdr, void *data, void *out);
