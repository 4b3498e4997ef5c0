/*
 * Polls game pads through a library found at run time and moves text to and from the clipboard.
 * The first OsInputGetGamepad runs Probe, which leaves the procedure in s_getState; while that is
 * null, pads read as not connected. OsInputGamepadRelease clears all three statics, so a later
 * poll would probe again. The clipboard calls share nothing with the pads and close the clipboard
 * on each path that opened it.
 */
#include "base/os/osgamepad.h"

#include "base/core/assert.h"
#include "base/os/osinput.h"
#include "base/rtl/str.h"
#include "platform/clipboard/pclipboard.h"
#include "platform/xinput/pxinput.h"

#include <cstdlib>
#include <cstring>

namespace {

// The binding: made once per run on the first call, by the event pump only (no lock).
PxLibrary s_library;
PxGetStateProc s_getState;
bool s_probed;

void Probe() {
    // Set before the search, so a machine without the library is searched once and not on every
    // poll.
    s_probed = true;
    const char *names[] = {"xinput1_4", "xinput9_1_0", "xinput1_3", "xinput1_1"};
    for (const char *name : names) {
        s_library = PxLoadLibrary(name);
        // The first name that loads is kept, so the order of the list is the order of preference.
        if (s_library) break;
    }
    if (s_library) s_getState = PxGetProc(s_library, "XInputGetState");
    atexit(OsInputGamepadRelease);
}

} // namespace

bool OsInputGetGamepad(u32 index, GamepadState *state) {
    ASSERT(index < OS_INPUT_MAX_GAMEPADS);
    if (!s_probed) Probe();
    if (!s_getState) return false;
    PxPadState raw;
    if (s_getState(index, &raw) != PX_OK) return false;
    OsInputStick left = OsInputStickNormalize(raw.thumbLX, raw.thumbLY);
    OsInputStick right = OsInputStickNormalize(raw.thumbRX, raw.thumbRY);
    state->leftStickX = left.x;
    state->leftStickY = left.y;
    state->rightStickX = right.x;
    state->rightStickY = right.y;
    // Maps 0 to 255 onto 0 to 1: 51 gives 0.2 and 255 gives exactly 1.
    state->leftTrigger = (float)(raw.leftTrigger / 255.0);
    state->rightTrigger = (float)(raw.rightTrigger / 255.0);
    const struct {
        u16 source;
        u32 bit;
    } map[] = {
        {PX_A, GAMEPAD_BUTTON_A},
        {PX_B, GAMEPAD_BUTTON_B},
        {PX_X, GAMEPAD_BUTTON_X},
        {PX_Y, GAMEPAD_BUTTON_Y},
        {PX_START, GAMEPAD_BUTTON_START},
        {PX_BACK, GAMEPAD_BUTTON_BACK},
        {PX_LEFT_SHOULDER, GAMEPAD_BUTTON_LEFT_SHOULDER},
        {PX_RIGHT_SHOULDER, GAMEPAD_BUTTON_RIGHT_SHOULDER},
        {PX_LEFT_THUMB, GAMEPAD_BUTTON_LEFT_STICK},
        {PX_RIGHT_THUMB, GAMEPAD_BUTTON_RIGHT_STICK},
        {PX_DPAD_DOWN, GAMEPAD_BUTTON_DPAD_DOWN},
        {PX_DPAD_LEFT, GAMEPAD_BUTTON_DPAD_LEFT},
        {PX_DPAD_UP, GAMEPAD_BUTTON_DPAD_UP},
        {PX_DPAD_RIGHT, GAMEPAD_BUTTON_DPAD_RIGHT},
    };
    u32 buttons = 0;
    for (auto &m : map) {
        if (raw.buttons & m.source) buttons |= m.bit;
    }
    // There is no threshold: a raw value of 1 already sets the button bit, though the pressure is
    // only about 0.004.
    if (raw.leftTrigger) buttons |= GAMEPAD_BUTTON_LEFT_TRIGGER;
    if (raw.rightTrigger) buttons |= GAMEPAD_BUTTON_RIGHT_TRIGGER;
    state->buttons = buttons;
    return true;
}

void OsInputGamepadRelease() {
    if (s_library) PxFreeLibrary(s_library);
    s_library = nullptr;
    s_getState = nullptr;
    s_probed = false;
}

const wchar *OsClipboardGetText(u32 maxChars, TArray<wchar> *text) {
    ASSERT(maxChars);
    ASSERT(text);
    ASSERT(!text->Count());
    if (PcIsFormatAvailable(PC_FORMAT_UNICODE_TEXT) && PcOpen()) {
        if (PcBlock block = PcGetData(PC_FORMAT_UNICODE_TEXT)) {
            if (const wchar *data = (const wchar *)PcBlockLock(block)) {
                // The block comes from another program: its text may lack a terminator, so the copy is
                // bounded by the block's size as well.
                u32 units = PcBlockSize(block) / (u32)sizeof(wchar);
                u32 length = 0;
                while (length < units && data[length]) ++length;
                // Leaves room for the terminator added at the end: ten characters with maxChars 4
                // copy three, and maxChars 1 copies none.
                u32 copy = length < maxChars - 1 ? length : maxChars - 1;
                text->AddCount(data, copy);
                PcBlockUnlock(block);
            }
        }
        PcClose();
    }
    // Added on every path, so the returned pointer is a valid, possibly empty text even when the
    // clipboard could not be opened.
    text->Add(0);
    return text->Ptr();
}

void OsClipboardSetText(const wchar *text) {
    ASSERT(text);
    if (!PcOpen()) return;
    if (PcEmpty()) {
        u32 bytes = StrBytes(text);
        PcBlock block = PcBlockAlloc(bytes);
        if (void *data = block ? PcBlockLock(block) : nullptr) {
            memcpy(data, text, bytes);
            PcBlockUnlock(block);
            // The block is freed here only when the clipboard did not take it; after a successful
            // PcSetData it must be left alone.
            if (!PcSetData(PC_FORMAT_UNICODE_TEXT, block)) PcBlockFree(block);
        } else if (block) {
            PcBlockFree(block);
        }
    }
    PcClose();
}
