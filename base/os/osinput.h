// Keyboard and mouse input of the game window: the raw message buffer the window procedure fills, its
// translation into layout-independent input records, the key-code table, relative mouse motion for
// capture, direct key-state queries and the normalisation of game-pad sticks.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "platform/window/pwindow.h"

// Key codes 0 to 116 (KEYS); 116 stands for any key not in the table.
constexpr u32 KEYS = 117;
constexpr u32 KEY_UNKNOWN = 116;
constexpr u32 KEY_PRINT_SCREEN = 16;
constexpr u32 BUTTONS = 5;
// Bit 31 of a table entry's virtual key marks an extended key (right Alt, numeric-pad Enter, ...).
constexpr u32 VK_EXTENDED = 0x80000000;

// One raw window message as the window procedure saw it; the input-method layer's own records use the
// same form and may carry a data block.
struct OsInputRawRecord {
    PwWindow window;
    u32 message;
    u32 wParam;
    u32 lParam;
    void *data;
};

// Record types of OsInputMsg.
enum : u32 {
    OS_INPUT_CHAR = 0,
    OS_INPUT_DEVICE_CHANGE = 1,
    OS_INPUT_APP_MESSAGE_0 = 2,
    OS_INPUT_APP_MESSAGE_1 = 3,
    OS_INPUT_IME_CANDIDATE_LIST = 4,
    OS_INPUT_IME_CANDIDATE_OPEN = 5,
    OS_INPUT_IME_CANDIDATE_CLOSE = 6,
    OS_INPUT_IME_CHAR = 7,
    OS_INPUT_IME_STATE = 8,
    OS_INPUT_IME_READING = 9,
    OS_INPUT_IME_READING_CLOSE = 10,
    OS_INPUT_IME_COMPOSITION_CURSOR = 11,
    OS_INPUT_IME_COMPOSITION = 12,
    OS_INPUT_KEY_DOWN = 13,
    OS_INPUT_KEY_UP = 14,
    OS_INPUT_FOCUS_LOST = 15,
    OS_INPUT_BUTTON_DOWN = 16,
    OS_INPUT_MOUSE_LEAVE = 17,
    OS_INPUT_MOUSE_MOVE = 18,
    OS_INPUT_BUTTON_UP = 19,
    OS_INPUT_CAPTURE_LOST = 20,
    OS_INPUT_WHEEL = 21,
    OS_INPUT_WINDOW_MOVE = 22,
    OS_INPUT_APP_ACTIVATE = 23,
    OS_INPUT_WINDOW_ACTIVATE = 24,
    OS_INPUT_FOCUS_GAINED = 25,
    OS_INPUT_SIZE = 26,
    OS_INPUT_TIMER = 27,
};

// A translated input record. flag: 0x4000 on key and character records when the key was already down
// (or is released); 1 on button-down records of a double click.
struct OsInputMsg {
    u32 type;
    i32 x;
    i32 y;
    u32 value;
    u32 flag;
    void *data; // input-method records only; owned by the receiver
};
constexpr u32 OS_INPUT_FLAG_REPEAT = 0x4000;
constexpr u32 OS_INPUT_FLAG_DOUBLE_CLICK = 1;

// Messages the input-method layer posts to itself through the buffer.
constexpr u32 OS_INPUT_MSG_IME_CHAR = 0x8003;

// Called by the game window's procedure for every message; offers it to the input-method layer first
// and returns whether that layer consumed it (the procedure then returns without default handling).
int OsInputQueueMessage(PwWindow window, u32 message, uintptr_t wParam, intptr_t lParam);

// The game window's procedure; the graphics back end registers it for its window class. The device's own
// handling of a message runs first (the device registers it; see OsInputGameWindowProcs). Then every
// message of a window that is not hidden goes to OsInputQueueMessage, the ones the device took included.
// When the device or the input-method layer took the message, the procedure returns the device's result
// (0 unless the device gave another); otherwise the default window handling's. A close request is always
// taken: the input buffer destroys the window once the close has been read or dropped.
intptr_t OsInputGameWindowProc(PwWindow window, u32 message, uintptr_t wParam, intptr_t lParam);
struct OsInputGameWindowProcs {
    // The device's action for a message; true when it took the message, *result (0 on entry) then being
    // the procedure's answer. Default: takes nothing.
    bool (*handleMessage)(PwWindow window, u32 message, uintptr_t wParam, intptr_t lParam, intptr_t *result);
    // Whether the window is hidden once the action is done: a hidden window's messages are not input.
    // Default: not hidden.
    bool (*isHidden)(PwWindow window);
};
extern TSeam<OsInputGameWindowProcs> g_osInputGameWindowSeam;
void OsInputQueueRecord(const OsInputRawRecord *record);
// Once per presented frame: drops what was read and what stayed unread for two frames; destroys the
// window once its close message has been read or dropped.
void OsInputCompact(PwWindow window);
// One message step of the calling thread; 0 when no message was waiting. *quit tells whether the quit
// message was taken.
int OsInputPumpWindows(int *quit);
int OsInputGetNext(OsInputMsg *msg);
int OsInputTranslate(const OsInputRawRecord *record, OsInputMsg *msg);

int OsInputHideCursor();
void OsInputShowCursor();
int OsInputIsKeyHeld(u32 key);
int OsInputIsShiftDown(u32 key);
int OsInputIsCapsLockOn(u32 key);
// The character printed, in the user's layout, on the key at the position of this key code.
u32 OsInputKeyToChar(u32 key);
void OsInputSendPageDown();
void OsInputSendPageUp();

struct OsInputStick {
    float x, y;
};
OsInputStick OsInputStickNormalize(i16 x, i16 y);

// Builds the two sorted copies of the key table (also done on first use).
void OsInputBuildKeyTables();
// The key code of a virtual key (VK_EXTENDED for extended keys); KEY_UNKNOWN when not in the table.
u32 OsInputKeyFromVirtualKey(u32 vk);

// The input-method layer's side of this module, registered by ImeInit and withdrawn by ImeShutdown. Until
// then messages pass it by.
struct OsInputImeProcs {
    // A window message as it is queued; non-zero when the layer consumed it. Default: 0.
    int (*filterMessage)(OsInputRawRecord *record);
    // Its window messages and its own (0x8002) records; non-zero when msg was made. Default: 0, no record.
    int (*translateMessage)(const OsInputRawRecord *record, OsInputMsg *msg);
    // Its prepared records 0x8004 to 0x800a. Default: 0, no record.
    int (*translatePrivateMessage)(const OsInputRawRecord *record, OsInputMsg *msg);
    // Message retrieval of the pump; *swallow (0 on entry) set when the layer took the message. Default:
    // the window service's PwGetMessage.
    int (*getMessage)(PwMsg *msg, int *swallow);
    // Whether a message waits, leaving it queued. Default: the window service's PwPeekMessage.
    int (*peekMessage)(PwMsg *msg);
    void (*onSetFocus)(PwWindow window);  // default: nothing
    void (*onKillFocus)(PwWindow window); // default: nothing
    // The three operations the candidate and composition controls reach through this module.
    void (*setText)(const wchar *text, u32 chars);                  // default: nothing
    u32 (*setSelection)(u32 cursor, u32 start, u32 end);            // default: nothing, returns end
    void (*setCaretRect)(i32 left, i32 top, i32 right, i32 bottom); // default: nothing
};
extern TSeam<OsInputImeProcs> g_osInputImeSeam;
void OsInputImeSetText(const wchar *text, u32 chars);
u32 OsInputImeSetSelection(u32 cursor, u32 start, u32 end);
void OsInputImeSetCaretRect(i32 left, i32 top, i32 right, i32 bottom);
