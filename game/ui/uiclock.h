// The clock control: one text label showing the time of day, the local clock or the game server's, as the
// preference ClockMode chooses (1 local, 2 server, anything else hidden). It redraws every second, and at
// once when the preference changes.
#pragma once

#include "base/core/types.h"
#include "engine/controls/ctllayout.h"
#include "engine/frame/frame.h"

struct UiClockInstance {
    u32 m_frameId = 0;
    Ui::CLayout m_layout;
};

// The procedure the control is created with: a change of ClockMode restarts the update timer at 0 s;
// everything else goes to UiClockProc.
i32 UiClockFilterProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiClockProc(const FrameMsgHdr &hdr, void *data, void *out);
