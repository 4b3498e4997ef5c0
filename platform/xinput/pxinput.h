// Stands in for the game-controller library (XInput): up to four pads, read through the Linux joystick
// interface (/dev/input/js0 to js3) where the system has one. Like the system's library it is found by
// name at run time: a library handle, then the address of its state reader.
#pragma once

#include "base/core/types.h"

struct PxPadState {
    u32 packet; // changes whenever anything else changed
    u16 buttons;
    u8 leftTrigger, rightTrigger;
    i16 thumbLX, thumbLY, thumbRX, thumbRY; // y grows upward
};

constexpr u16 PX_DPAD_UP = 0x0001, PX_DPAD_DOWN = 0x0002, PX_DPAD_LEFT = 0x0004, PX_DPAD_RIGHT = 0x0008;
constexpr u16 PX_START = 0x0010, PX_BACK = 0x0020, PX_LEFT_THUMB = 0x0040, PX_RIGHT_THUMB = 0x0080;
constexpr u16 PX_LEFT_SHOULDER = 0x0100, PX_RIGHT_SHOULDER = 0x0200;
constexpr u16 PX_A = 0x1000, PX_B = 0x2000, PX_X = 0x4000, PX_Y = 0x8000;

constexpr u32 PX_OK = 0;
constexpr u32 PX_NOT_CONNECTED = 1167;
constexpr u32 PX_BAD_ARGUMENTS = 160;
constexpr u32 PX_MAX_PADS = 4;

struct PxLibraryTag;
using PxLibrary = PxLibraryTag *;
using PxGetStateProc = u32 (*)(u32 index, PxPadState *state);

// Loads under any of the system library's names ("xinput1_4", "xinput9_1_0", "xinput1_3", "xinput1_1")
// when the joystick interface exists; null otherwise.
PxLibrary PxLoadLibrary(const char *name);
// "XInputGetState"; null for other names.
PxGetStateProc PxGetProc(PxLibrary library, const char *name);
void PxFreeLibrary(PxLibrary library);
