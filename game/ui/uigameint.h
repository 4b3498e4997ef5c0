// The "Game" frame's screens of this module's neighbours, and its test controls.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "game/ui/uigame.h"


// The procedures the Game frame makes its own screens with; tests put recording frames in their place
// (null: the real ones).
struct UiGameScreenProcs {
    FrameProc pregame;
    FrameProc loadScreen;
    FrameProc netCancel;
};
void UiGameTestSetScreens(const UiGameScreenProcs *procs);

struct UiGameTestState {
    u32 flags;
    u32 missionConnectFlags;
    UiDestination destination;
    u32 downloadMode;
    u32 downloadModeFrameCount;
};
UiGameTestState UiGameTestGetState();
