// The game view's messages about floating dialogs and panels, guild, party, trade and items, and its child
// notifications.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// Handles one message of the game view's procedure: the game UI messages of these topics and
// FRAME_MSG_NOTIFY. Returns false for a message it does not handle (the view then handles it); otherwise
// *result holds the procedure's answer.
bool GmViewPanelMsg(const FrameMsgHdr &hdr, void *data, void *out, i32 *result);
