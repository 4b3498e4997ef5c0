// The district chooser. A map runs in parallel instances, districts, named by territory (server region),
// district language and instance number. UiCtlDistrictListProc is a drop list showing the current
// district, its numbered instances, a few likely alternatives and a choose entry that opens the selection
// dialog UiCtlDistrictProc (region, language and instance lists). Embedded in a travel window the list
// reports the choice to its parent; with frame style UI_DISTRICT_STYLE_GAME_VIEW it is the game view's
// district switcher: it asks for confirmation and broadcasts the choice as a travel request.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

struct UiDistrict {
    u32 mission;   // map id; 877 = none
    i32 territory; // 0..6, -2 international; 7 = none
    u32 language;  // district language 0..17; 18 = none
    u32 instance;  // 1 and up; 0 any; 0xFFFFFFFF none
};
constexpr u32 DISTRICT_INSTANCE_NONE = 0xFFFFFFFF;
constexpr u32 DISTRICT_REGIONS = 6; // also "no region"
constexpr u32 WAIT_TYPES = 4;

constexpr u32 UI_DISTRICT_STYLE_GAME_VIEW = 0x2000; // list: the game view's switcher
constexpr u32 UI_DISTRICT_STYLE_FULL_WIDTH = 0x1000; // list: the drop list takes the frame's width

// Class message of both: data points at a UiDistrict (the list's current district, the dialog's start).
constexpr u32 UI_DISTRICT_MSG_SET = 70;

// The list's notification to its parent (embedded): value2 points at the chosen UiDistrict.
constexpr u32 UI_DISTRICT_NOTIFY_CHOSEN = 6;
// The dialog's notifications to its parent: accepted (value2 points at the district; the dialog then
// destroys itself), cancelled (then destroyed), the district its lists show now (value2, after changes).
constexpr u32 UI_DISTRICT_NOTIFY_ACCEPT = 70;
constexpr u32 UI_DISTRICT_NOTIFY_CANCEL = 71;
constexpr u32 UI_DISTRICT_NOTIFY_SHOWN = 72;

i32 UiCtlDistrictListProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlDistrictProc(const FrameMsgHdr &hdr, void *data, void *out);
