// The game master's tool windows. The sound-distance dialog tunes the distance model of positional sound
// and each sound category's distance at run time; the text-style dialog shows every text style and colour
// class of the interface with its description. Neither stores anything.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

#include <string>

// Child codes in the game view.
constexpr u32 GM_VIEW_CHILD_DEV_SOUND = 16, GM_VIEW_CHILD_DEV_TEXT = 17;

// The sound-distance dialog; one at most.
i32 DlgDevSoundProc(const FrameMsgHdr &hdr, void *data, void *out);
// The text-style dialog ("DevText").
i32 DlgDevTextProc(const FrameMsgHdr &hdr, void *data, void *out);

// The game view's game-master keys: the sound-distance key opens the dialog, or closes it when open; the
// text-style key opens its dialog (placed by the form "GmView-Dialog") unless it is open. Both do nothing
// for a player who is not a game master. They return the dialog's frame (0 when none is open now).
u32 DlgDevSoundToggle(u32 gameViewId);
u32 DlgDevTextOpen(u32 gameViewId);

// The distance model's current values: FallOff, MinDist, MaxDist, DefDist.
void DlgDevSoundGetParams(u32 params[4]);

// The description of one text style as the text-style dialog shows it.
std::string DlgDevTextDescribeStyle(u32 style);
