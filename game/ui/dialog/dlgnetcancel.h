// The network-wait dialog: a message box a screen opens (hidden) while it waits for a server reply. It
// stays invisible for its first 3 seconds, so that quick replies never flash a dialog, then shows its text
// and one button and takes the keyboard focus. The button notifies the parent 7; the screen destroys the
// dialog when the reply arrives.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// The delay before the dialog shows, in seconds.
constexpr float DLG_NET_CANCEL_DELAY = 3.0f;

i32 DlgNetCancelProc(const FrameMsgHdr &hdr, void *data, void *out);
