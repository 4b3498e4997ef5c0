// The step buttons of the game's multi-step screens (account creation and editing, character creation, the
// store): game buttons with a fixed caption and look, and the screens' title bar. Each is a class whose base
// is the game button (or the title label); the screen creates it like any child.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// "Next" (caption 28, emphasised), "Previous" (27) and "Cancel" (24), framed.
i32 UiBtnNextProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiBtnPrevProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiBtnCancelProc(const FrameMsgHdr &hdr, void *data, void *out);
// The title bar of the creation screens: a title label showing text 348 until the screen sets its text
// (CtlTextSetCodedText).
i32 CharCreateTitleProc(const FrameMsgHdr &hdr, void *data, void *out);
