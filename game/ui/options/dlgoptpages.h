// The pages of the options window. Each is a frame procedure the window creates as one tab's content:
// General, Graphics, Sound, Keys and Customize (the last two are absent before a character is in the
// world). Every page edits the preference store at once.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

i32 DlgOptGeneralProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 DlgOptGrProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 DlgOptSoundProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 DlgKeyProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 DlgOptCustomizeProc(const FrameMsgHdr &hdr, void *data, void *out);
