// Game pads and the clipboard: up to four pads read through the game-controller library bound at run
// time, turned into normalised sticks, trigger pressures and the engine's button bits; and Unicode text
// to and from the clipboard for the edit controls.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

constexpr u32 OS_INPUT_MAX_GAMEPADS = 4;

struct GamepadState {
    float leftStickX, leftStickY; // -1 to 1 after the dead zone
    float rightStickX, rightStickY;
    float leftTrigger, rightTrigger; // 0 to 1
    u32 buttons;                     // GAMEPAD_BUTTON_...
};

// The engine's button bits (bit 0 is never set).
constexpr u32 GAMEPAD_BUTTON_A = 1u << 1, GAMEPAD_BUTTON_B = 1u << 2, GAMEPAD_BUTTON_X = 1u << 3,
              GAMEPAD_BUTTON_Y = 1u << 4, GAMEPAD_BUTTON_START = 1u << 5, GAMEPAD_BUTTON_BACK = 1u << 6,
              GAMEPAD_BUTTON_LEFT_SHOULDER = 1u << 7, GAMEPAD_BUTTON_RIGHT_SHOULDER = 1u << 8,
              GAMEPAD_BUTTON_LEFT_TRIGGER = 1u << 9, GAMEPAD_BUTTON_RIGHT_TRIGGER = 1u << 10,
              GAMEPAD_BUTTON_LEFT_STICK = 1u << 11, GAMEPAD_BUTTON_RIGHT_STICK = 1u << 12,
              GAMEPAD_BUTTON_DPAD_DOWN = 1u << 13, GAMEPAD_BUTTON_DPAD_LEFT = 1u << 14,
              GAMEPAD_BUTTON_DPAD_UP = 1u << 15, GAMEPAD_BUTTON_DPAD_RIGHT = 1u << 16;

// True with the state when the pad is connected.
bool OsInputGetGamepad(u32 index, GamepadState *state);
// Unbinds the library (run at exit once it was bound).
void OsInputGamepadRelease();

// The clipboard's text, at most maxChars - 1 characters, terminated, in an empty array; returns its
// characters (empty when there is none).
const wchar *OsClipboardGetText(u32 maxChars, TArray<wchar> *text);
void OsClipboardSetText(const wchar *text);
