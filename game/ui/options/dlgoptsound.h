// The Sound page's children (DlgOptSoundProc is declared with the other pages) and the outside music
// library's status icon it holds.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

enum : u32 {
    DLG_SOUND_CHILD_HEADER = 0,
    DLG_SOUND_CHILD_MASTER_LABEL = 1,
    DLG_SOUND_CHILD_MASTER = 2,
    DLG_SOUND_CHILD_MUSIC = 4,
    DLG_SOUND_CHILD_BACKGROUND = 6,
    DLG_SOUND_CHILD_EFFECT = 8,
    DLG_SOUND_CHILD_DIALOG = 10,
    DLG_SOUND_CHILD_UI = 12,
    DLG_SOUND_CHILD_GLOBAL_FOCUS = 13, // shows the negation of global focus
    DLG_SOUND_CHILD_DEVICE_LABEL = 14,
    DLG_SOUND_CHILD_DEVICE_NOTE = 15,
    DLG_SOUND_CHILD_DETAIL_LABEL = 16,
    DLG_SOUND_CHILD_DETAIL = 17,
    DLG_SOUND_CHILD_STEREO = 18,
    DLG_SOUND_CHILD_OUTPUT = 19,
    DLG_SOUND_CHILD_HARDWARE_3D = 20,
    DLG_SOUND_CHILD_EAX = 21,
    DLG_SOUND_CHILD_RESET = 22,
    DLG_SOUND_CHILD_LIBRARY = 23,
};

// The icon: a picture of the library's state 1, 2 or 3 with its tooltip; nothing for any other state.
i32 DlgOptSoundLibraryProc(const FrameMsgHdr &hdr, void *data, void *out);
