// The panel that takes the friends list's place while the client has no usable login: an explanatory
// text and one button that opens the connection-wait box of the login screens.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

constexpr u32 UI_REAUTH_CHILD_BUTTON = 0;
constexpr u32 UI_REAUTH_CHILD_TEXT = 1;
constexpr u32 UI_REAUTH_CHILD_WAIT = 2;

i32 UiReauthProc(const FrameMsgHdr &hdr, void *data, void *out);
