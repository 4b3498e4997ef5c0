// A square picture of a map's icon with an optional caption, for map and mission panels.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "game/ui/controls/uictlinstance.h"

constexpr u32 UI_MISSION_ICON_STYLE_NO_HIGHLIGHT = 0x1000;
constexpr u32 UI_MISSION_ICON_STYLE_NO_CAPTION = 0x2000;
// Map 0's icon file.
constexpr u32 UI_MISSION_ICON_MAP0_FILE = 164483;

class UiCtlMissionIcon final : public UiCtlInstance {
public:
    void OnCreate(void *data) override;
    void OnMeasure(void *data) override;
};

// Create parameter: a pointer to a u32 map id (877 = none).
constexpr u32 UI_MISSION_ICON_MSG_SET_MAP = 70; // data: the map id
i32 UiCtlMissionIconProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlMissionIconInstanceProc(const FrameMsgHdr &hdr, void *data, void *out);
void UiCtlMissionIconSetMap(u32 frameId, u32 mapId);
