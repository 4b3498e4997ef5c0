// The reconnect dialog (a message with an icon, Yes and No, and optionally a countdown that keeps Yes
// disabled for three seconds) and the countdown helpers other panels share.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"

// Create parameter of UiReconnectProc.
struct UiReconnectCreateParam {
    u32 countdown; // non-zero: Yes stays disabled for three seconds
    const TextCoded *message;
};
// Notifies the parent 6 when Yes is clicked, 7 when No is.
i32 UiReconnectProc(const FrameMsgHdr &hdr, void *data, void *out);

// A countdown in seconds, negative while time is left, counting up towards 0.
void UiCountdownSet(float *countdown, i32 seconds);
// Adds step seconds; true when the whole seconds (rounded down) changed.
bool UiCountdownAdvance(float *countdown, float step);
i32 UiCountdownGetSeconds(float countdown);
// "mm:ss" of the whole seconds left, as a new coded text (text 1130).
const TextCoded *UiCountdownFormat(float countdown);
