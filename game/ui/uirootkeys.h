// The root's global commands: the exit prompt and the options window, by game key or by request message.
// The root pushes the procedure on its own class chain when it is created.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// Game keys: the options window (anywhere but the loading screen), the options window opened on the
// Customize page (in the game only), the exit prompt.
constexpr u32 UI_ROOT_KEY_OPTIONS = 141, UI_ROOT_KEY_OPTIONS_GAME = 193, UI_ROOT_KEY_EXIT = 135;

i32 UiRootKeysProc(const FrameMsgHdr &hdr, void *data, void *out);
// Carries out one key: 135 the exit prompt, 141 and 193 toggle the options window; others are ignored.
void UiRootOnKey(u32 rootId, const FrameKeyMsg &key);
