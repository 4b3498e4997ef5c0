// The graphics page of the options window (DlgOptGrProc, declared with the other pages in dlgoptpages.h):
// display mode and resolution, refresh rate, multisampling, interface scale and one quality slider over
// six detail settings, with the advanced panel below it. Mode changes that could leave a black screen are
// applied at once and kept only when the user confirms them in a countdown dialog within 15 seconds.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"

// One entry of the resolution list: a windowed style, or a full-screen size with its refresh rates.
struct DlgOptGrResolution {
    u32 mode;         // GR_MODE_FULLSCREEN or GR_MODE_WINDOWED
    u32 windowStyle;  // windowed entries: 0 windowed, 1 and 2 the alternative styles
    u32 width, height;
    u32 refreshFirst; // index of its first rate in the page's refresh array
    u32 refreshCount;
};

// Child codes of the graphics page.
enum : u32 {
    DLG_OPT_GR_ADVANCED = 0,
    DLG_OPT_GR_TXT_RESOLUTION = 1,
    DLG_OPT_GR_TXT_REFRESH = 2,
    DLG_OPT_GR_TXT_MULTISAMPLE = 3,
    DLG_OPT_GR_TXT_QUALITY = 4,
    DLG_OPT_GR_TXT_QUALITY_LOW = 5,
    DLG_OPT_GR_TXT_QUALITY_HIGH = 6,
    DLG_OPT_GR_TXT_SCALE = 7,
    DLG_OPT_GR_COUNTDOWN = 8,
    DLG_OPT_GR_REFUSED = 9,
    DLG_OPT_GR_TXT_HEADER = 10,
    DLG_OPT_GR_RESOLUTION = 11,
    DLG_OPT_GR_REFRESH = 12,
    DLG_OPT_GR_MULTISAMPLE = 13,
    DLG_OPT_GR_QUALITY = 14,
    DLG_OPT_GR_SCALE = 15,
};

// Seconds the countdown gives the user to keep a new display mode.
constexpr u32 DLG_OPT_GR_CONFIRM_SECONDS = 15;

// The advanced panel (child DLG_OPT_GR_ADVANCED of the page). Message DLG_OPT_GR_ADVANCED_MSG_READ makes
// it read its controls again from the device and the preferences; after each change it applies, it
// notifies its parent 6.
i32 DlgOptGrAdvancedProc(const FrameMsgHdr &hdr, void *data, void *out);
constexpr u32 DLG_OPT_GR_ADVANCED_MSG_READ = 70;

// Child codes of the advanced panel.
enum : u32 {
    DLG_OPT_GR_ADV_TXT_HEADER = 0,
    DLG_OPT_GR_ADV_CHK_FORCE_FILTERING = 8,
    DLG_OPT_GR_ADV_CHK_POST_PROCESS = 9,
    DLG_OPT_GR_ADV_CHK_VSYNC = 10,
    DLG_OPT_GR_ADV_CHK_PLAYER_RESOLUTION = 11,
    DLG_OPT_GR_ADV_CHK_NO_LOD = 12,
    DLG_OPT_GR_ADV_TXT_INTERFACE = 13,
    DLG_OPT_GR_ADV_BTN_AUTO_DETECT = 14,
    DLG_OPT_GR_ADV_TERRAIN = 15,
    DLG_OPT_GR_ADV_REFLECTIONS = 16,
    DLG_OPT_GR_ADV_TEXTURE = 17,
    DLG_OPT_GR_ADV_SHADOWS = 18,
    DLG_OPT_GR_ADV_SHADER = 19,
    DLG_OPT_GR_ADV_FPS = 20,
    DLG_OPT_GR_ADV_GAMMA = 21,
};

// Gamma between the slider (0..1000) and the device's 16.16 value (0.5 to 3.5; 0 stands for 1.0).
u32 DlgOptGrGammaFromSlider(i32 position);
i32 DlgOptGrGammaToSlider(u32 gamma);

// The countdown dialog: a game message box whose create parameter is the message (copied). Started with
// DlgTimeoutStart, it counts the seconds down in its body; when none are left it notifies its parent 9,
// as its revert button does, and closes. The keep button notifies 11.
i32 DlgTimeoutProc(const FrameMsgHdr &hdr, void *data, void *out);
void DlgTimeoutStart(u32 dialogId, u32 seconds);
constexpr u32 DLG_TIMEOUT_NOTIFY_REVERT = 9, DLG_TIMEOUT_NOTIFY_KEEP = 11;
