// Operating-system input events. Two copies of the input state: the operating-system side, from which
// events are made, and s_asyncState, the handler side, which follows the events as they are applied
// (and so also follows a replay). Everything here runs on the worker of the interactive context, inside
// its pass; there is one interactive context, so the state is module-wide.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/osgamepad.h"
#include "base/os/osinput.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/event/evint.h"
#include "engine/gr/grdev.h"

#include <cstring>
#include <limits>

namespace {

constexpr u32 MODIFIER_KEYS = 3; // keys 0 Alt, 1 Ctrl, 2 Shift have modifier bits 1, 2, 4

// The operating-system side. EventOsTranslate and EventGamepadPoll compare incoming input with it
// to drop repeats, to fill in missing releases and to work out which events to post.
struct OsState {
    CBitArray keys;
    u32 modifiers;
    u32 buttons;
    // Last stored mouse position as fractions of the window, y pointing up; releases that carry no
    // usable position report this one.
    float x, y;
    // Client size from the last size message. It stays 0 until one arrives, and Position divides
    // by it.
    u32 width, height;
    u32 capture; // buttons holding the mouse capture
    u32 imeKind, imeValue;
    // The state last reported for each pad; ComparePad posts only differences from it.
    GamepadState pads[OS_INPUT_MAX_GAMEPADS];
    u32 connected[OS_INPUT_MAX_GAMEPADS];
};

struct AsyncState {
    CBitArray keys;
    float mouseX, mouseY;
    u32 buttonState;
    u32 modifiers;
    u32 width, height;
};

OsState s_os;
AsyncState s_asyncState;
// A duplicated handle owned by this module, closed by ReleaseGrDevice.
HGrDevice s_grDevice;

// Key 70 is bit 6 of word 2. A key beyond the array's words was never set, so there is nothing to
// clear.
void KeyRemove(CBitArray *keys, u32 key) {
    if (key / 32 >= keys->Count()) return;
    (*keys)[key / 32] &= ~(1u << (key % 32));
    keys->Trim(keys->Count());
}

bool KeyIsSet(const CBitArray &keys, u32 key) {
    return keys.TestBit(key);
}

// Turns client pixels into window fractions with y pointing up. In an 800x600 window, (400, 599)
// gives x = 0.5 and y = 1 - 600/600 = 0, while the top row gives 1 - 1/600. Until a size is known
// both are 0, which avoids a division by zero.
void Position(i32 clientX, i32 clientY, float *x, float *y) {
    if (!s_os.width || !s_os.height) {
        *x = *y = 0.0f;
        return;
    }
    *x = (float)clientX / (float)s_os.width;
    *y = 1.0f - (float)(clientY + 1) / (float)s_os.height;
}

// Shared layout of the mouse events: posted by PostMouse and read back by EventTrackState. The
// first word is the button for presses and releases and the wheel value for the wheel; the second
// is the double-click flag of a press.
struct MousePayload {
    u32 first;
    u32 second;
    float x, y;
    u32 buttons;
    u32 modifiers;
};
// The struct is copied as raw bytes into the queue and out again, so a change of size changes the
// event's payload.
static_assert(sizeof(MousePayload) == 24);

// The button mask is a parameter because a lost capture reports 0 before s_os.buttons is cleared;
// the modifiers come from s_os.
void PostMouse(EventQueue *queue, u32 id, u32 first, u32 second, float x, float y, u32 buttons) {
    MousePayload payload{first, second, x, y, buttons, s_os.modifiers};
    queue->PostDefault(id, sizeof(payload), &payload);
}

void PostU32(EventQueue *queue, u32 id, u32 value) {
    queue->PostDefault(id, 4, &value);
}

// Builds 12 bytes by hand: the character in 16 bits, 16 zero bits, the message flag at offset 4
// and the modifiers at offset 8.
void PostChar(EventQueue *queue, u32 id, const OsInputMsg *msg) {
    u8 payload[12];
    u16 character = (u16)msg->value, reserved = 0;
    memcpy(payload, &character, 2);
    memcpy(payload + 2, &reserved, 2);
    memcpy(payload + 4, &msg->flag, 4);
    memcpy(payload + 8, &s_os.modifiers, 4);
    queue->PostDefault(id, sizeof(payload), payload);
}

void PostKey(EventQueue *queue, u32 id, u32 key, u32 repeat, u32 modifiers) {
    u32 payload[3] = {key, repeat, modifiers};
    queue->PostDefault(id, sizeof(payload), payload);
}

// An input-method block: a head of headWords u32, the last giving the bytes that follow; the head and
// those bytes are queued and the block is freed.
void PostBlock(EventQueue *queue, u32 id, const OsInputMsg *msg, u32 headWords) {
    if (!msg->data) return;
    u32 head[8];
    // The head size must not exceed the 8 words of the local array; the callers pass 8 or 4.
    memcpy(head, msg->data, headWords * 4);
    // With a 4-word head whose last word is 20, the payload is 16 + 20 = 36 bytes. Post2 copies
    // both pieces before it returns, so the block can be freed whether or not the queue took the
    // event.
    queue->Post2(id, headWords * 4, head, head[headWords - 1], (const u8 *)msg->data + headWords * 4);
    FREE(msg->data);
}

// Like PostBlock, but the incoming head of 8 words ends in two separate lengths. The event gets a
// ninth word with their sum: lengths 10 and 5 give 15, and a payload of 36 + 15 = 51 bytes.
void PostComposition(EventQueue *queue, const OsInputMsg *msg) {
    if (!msg->data) return;
    u32 head[9];
    memcpy(head, msg->data, 8 * 4);
    head[8] = head[6] + head[7]; // text and attribute bytes
    queue->Post2(EVENT_IME_COMPOSITION, sizeof(head), head, head[8], (const u8 *)msg->data + 8 * 4);
    FREE(msg->data);
}

// The state changes before the event is posted, so pressing Ctrl (key 1) already carries modifier
// bit 2. A repeated press is posted again and leaves the state as it was.
void EventOsKeyDown(EventQueue *queue, u32 key, u32 repeat) {
    s_os.keys.SetBit(key);
    if (key < MODIFIER_KEYS) s_os.modifiers |= 1u << key;
    PostKey(queue, EVENT_KEY_DOWN, key, repeat, s_os.modifiers);
}

// A release is passed on only for a key known to be down. This drops the real release of a key
// that a window deactivation has already released.
void EventOsKeyUp(EventQueue *queue, u32 key, u32 repeat) {
    if (!KeyIsSet(s_os.keys, key)) {
        // The system delivers no key-down for Print Screen.
        if (key != KEY_PRINT_SCREEN) return;
        // Makes up the missing press, so that handlers see a press and release pair and the key is
        // set when it is removed below.
        EventOsKeyDown(queue, key, 0);
    }
    KeyRemove(&s_os.keys, key);
    // Cleared before posting: the release of a modifier key reports the modifiers left after it.
    if (key < MODIFIER_KEYS) s_os.modifiers &= ~(1u << key);
    PostKey(queue, EVENT_KEY_UP, key, repeat, s_os.modifiers);
}

// Turns one system message into no, one or several events and updates s_os on the way. Message
// types without a case are dropped.
void EventOsTranslate(const OsInputMsg *msg, EventQueue *queue) {
    switch (msg->type) {
    case OS_INPUT_CHAR: PostChar(queue, EVENT_CHAR, msg); break;
    case OS_INPUT_APP_MESSAGE_0: queue->PostDefault(EVENT_APP_MSG_A, 0, nullptr); break;
    case OS_INPUT_APP_MESSAGE_1: queue->PostDefault(EVENT_APP_MSG_B, 0, nullptr); break;
    case OS_INPUT_IME_CANDIDATE_LIST: PostBlock(queue, EVENT_IME_CANDIDATES, msg, 8); break;
    case OS_INPUT_IME_CANDIDATE_OPEN: PostBlock(queue, EVENT_IME_CANDIDATES_OPEN, msg, 8); break;
    case OS_INPUT_IME_CANDIDATE_CLOSE: queue->PostDefault(EVENT_IME_CANDIDATES_CLOSE, 0, nullptr); break;
    case OS_INPUT_IME_CHAR: PostChar(queue, EVENT_IME_CHAR, msg); break;
    case OS_INPUT_IME_STATE: {
        u32 payload[3] = {(u32)msg->x, msg->value, msg->flag};
        // Kept here as well as posted, because the EventGetIme functions read s_os and not the
        // handler side.
        s_os.imeKind = msg->value;
        s_os.imeValue = msg->flag;
        queue->PostDefault(EVENT_IME_STATE, sizeof(payload), payload);
        break;
    }
    case OS_INPUT_IME_READING: PostBlock(queue, EVENT_IME_READING, msg, 4); break;
    case OS_INPUT_IME_READING_CLOSE: queue->PostDefault(EVENT_IME_READING_CLOSE, 0, nullptr); break;
    case OS_INPUT_IME_COMPOSITION_CURSOR: {
        u32 payload[3] = {(u32)msg->x, msg->value, msg->flag};
        queue->PostDefault(EVENT_IME_CURSOR, sizeof(payload), payload);
        break;
    }
    case OS_INPUT_IME_COMPOSITION: PostComposition(queue, msg); break;
    case OS_INPUT_KEY_DOWN: EventOsKeyDown(queue, msg->value, msg->flag); break;
    case OS_INPUT_KEY_UP: EventOsKeyUp(queue, msg->value, msg->flag); break;
    case OS_INPUT_FOCUS_LOST: queue->PostDefault(EVENT_FOCUS_LOST, 0, nullptr); break;
    case OS_INPUT_BUTTON_DOWN: {
        u32 bit = 1u << msg->value;
        // A second press of a button already held is ignored, so each press is matched by one
        // release.
        if (s_os.buttons & bit) break;
        float x, y;
        Position(msg->x, msg->y, &x, &y);
        if (s_os.capture) {
            // Only x carries the mark; s_os.x and s_os.y keep the last stored position for the
            // release.
            x = std::numeric_limits<float>::infinity(); // position unknown while captured
        } else {
            s_os.x = x;
            s_os.y = y;
        }
        s_os.buttons |= bit;
        PostMouse(queue, EVENT_MOUSE_DOWN, msg->value, msg->flag & OS_INPUT_FLAG_DOUBLE_CLICK, x, y,
                  s_os.buttons);
        break;
    }
    case OS_INPUT_MOUSE_LEAVE: queue->PostDefault(EVENT_MOUSE_LEAVE, 0, nullptr); break;
    case OS_INPUT_MOUSE_MOVE: {
        // Under capture the message holds an offset, not a position. It is scaled to the window
        // and y is negated to point up: 8 pixels right in a window 800 wide is 0.01. The stored
        // position does not move.
        if (s_os.capture) {
            float dx = s_os.width ? (float)msg->x / (float)s_os.width : 0.0f;
            float dy = s_os.height ? -(float)msg->y / (float)s_os.height : 0.0f;
            PostMouse(queue, EVENT_MOUSE_DELTA, 5, 0, dx, dy, s_os.buttons);
            break;
        }
        float x, y;
        Position(msg->x, msg->y, &x, &y);
        // A move message that leaves the position unchanged posts nothing.
        if (x == s_os.x && y == s_os.y) break;
        s_os.x = x;
        s_os.y = y;
        PostMouse(queue, EVENT_MOUSE_MOVE, 5, 0, x, y, s_os.buttons);
        break;
    }
    case OS_INPUT_BUTTON_UP: {
        u32 bit = 1u << msg->value;
        // A button not known to be down has nothing to release, for instance after a lost capture
        // has already released it.
        if (!(s_os.buttons & bit)) break;
        if (s_os.capture & bit) {
            s_os.capture &= ~bit;
            // Several buttons can hold the capture; the cursor comes back when the last of them is
            // released.
            if (!s_os.capture) OsInputShowCursor();
            PostU32(queue, EVENT_MOUSE_CAPTURE, 1);
        } else {
            // Outside its own capture, the button's release carries a real position, which is
            // stored first and then reported.
            Position(msg->x, msg->y, &s_os.x, &s_os.y);
        }
        s_os.buttons &= ~bit;
        PostMouse(queue, EVENT_MOUSE_UP, msg->value, 0, s_os.x, s_os.y, s_os.buttons);
        break;
    }
    // Ends the capture and releases the held buttons in one go. With buttons 0 and 2 down, two
    // releases are posted, both with a button mask of 0.
    case OS_INPUT_CAPTURE_LOST:
        if (s_os.capture) {
            OsInputShowCursor();
            s_os.capture = 0;
            PostU32(queue, EVENT_MOUSE_CAPTURE, 1);
        }
        for (u32 button = 0; button < BUTTONS; ++button) {
            if (s_os.buttons & (1u << button)) PostMouse(queue, EVENT_MOUSE_UP, button, 0, s_os.x, s_os.y, 0);
        }
        s_os.buttons = 0;
        break;
    case OS_INPUT_WHEEL:
        if (s_os.capture) break;
        Position(msg->x, msg->y, &s_os.x, &s_os.y);
        PostMouse(queue, EVENT_MOUSE_WHEEL, msg->value, 0, s_os.x, s_os.y, s_os.buttons);
        break;
    case OS_INPUT_WINDOW_MOVE: {
        i32 payload[2] = {msg->x, msg->y};
        queue->PostDefault(EVENT_WINDOW_MOVE, sizeof(payload), payload);
        break;
    }
    case OS_INPUT_APP_ACTIVATE: PostU32(queue, EVENT_ACTIVATE_APP, msg->value ? 1 : 0); break;
    case OS_INPUT_WINDOW_ACTIVATE:
        // Only the loss of activation needs work.
        if (msg->value) break;
        // Keys held while the window loses activation never see their release: release them now.
        for (u32 key = 0; key < s_os.keys.Count() * 32; ++key) {
            if (KeyIsSet(s_os.keys, key)) PostKey(queue, EVENT_KEY_UP, key, 0, 0);
        }
        // Cleared after the loop, which reads these bits to know what to release.
        s_os.keys.Clear();
        s_os.modifiers = 0;
        break;
    case OS_INPUT_FOCUS_GAINED: queue->PostDefault(EVENT_FOCUS_GAINED, 0, nullptr); break;
    case OS_INPUT_SIZE: {
        // Stored before posting, so that later mouse messages in the same poll are scaled by the
        // new size.
        s_os.width = (u32)msg->x;
        s_os.height = (u32)msg->y;
        u32 payload[2] = {s_os.width, s_os.height};
        queue->PostDefault(EVENT_WINDOW_SIZE, sizeof(payload), payload);
        break;
    }
    default: break; // device change, timer
    }
}

// Posts the differences between a pad's last reported state and the new one. If one axis differs,
// a single event carries all six: 4 bytes of pad number and 24 of floats.
void ComparePad(EventQueue *queue, u32 pad, const GamepadState &now) {
    GamepadState &old = s_os.pads[pad];
    if (old.leftStickX != now.leftStickX || old.leftStickY != now.leftStickY ||
        old.rightStickX != now.rightStickX || old.rightStickY != now.rightStickY ||
        old.leftTrigger != now.leftTrigger || old.rightTrigger != now.rightTrigger) {
        u8 payload[28];
        const float floats[6] = {now.leftStickX,  now.leftStickY,  now.rightStickX,
                                 now.rightStickY, now.leftTrigger, now.rightTrigger};
        memcpy(payload, &pad, 4);
        memcpy(payload + 4, floats, sizeof(floats));
        queue->PostDefault(EVENT_GAMEPAD_STATE, sizeof(payload), payload);
    }
    // Set bits are the buttons that changed. From 0101 to 0110 the difference is 0011: bit 0 was
    // released and bit 1 pressed, giving one event each.
    u32 changed = old.buttons ^ now.buttons;
    for (u32 bit = 0; bit < 32; ++bit) {
        if (!(changed & (1u << bit))) continue;
        u32 payload[2] = {pad, bit};
        queue->PostDefault((now.buttons & (1u << bit)) ? EVENT_GAMEPAD_DOWN : EVENT_GAMEPAD_UP,
                           sizeof(payload), payload);
    }
    // Stored last, since old refers to the state that the comparisons above read.
    old = now;
}

// A pad's connect event comes before its first state. A slot that stays empty compares zeros with
// zeros and posts nothing.
void EventGamepadPoll(EventQueue *queue) {
    for (u32 pad = 0; pad < OS_INPUT_MAX_GAMEPADS; ++pad) {
        GamepadState state{};
        if (OsInputGetGamepad(pad, &state)) {
            if (!s_os.connected[pad]) {
                // Starting from a neutral state makes buttons already held at connection show up
                // as presses.
                s_os.pads[pad] = GamepadState{};
                PostU32(queue, EVENT_GAMEPAD_CONNECT, pad);
                s_os.connected[pad] = 1;
            }
            ComparePad(queue, pad, state);
        } else {
            // A pad that disappears reports its axes at 0 and releases its buttons first.
            ComparePad(queue, pad, GamepadState{});
            if (s_os.connected[pad]) {
                PostU32(queue, EVENT_GAMEPAD_DISCONNECT, pad);
                s_os.connected[pad] = 0;
            }
        }
    }
}

// Registered as the free callback by EventSetGrDevice. Clearing the handle lets a later
// EventSetGrDevice pass its assertion.
void ReleaseGrDevice() {
    ASSERT(s_grDevice);
    HandleClose(s_grDevice);
    s_grDevice = nullptr;
}

} // namespace

// Returns both copies to the state before any input. The window size becomes 0 too, so positions
// are 0 until the next size message. The graphics device is not touched.
void EventInputReset() {
    s_os.keys.Clear();
    s_asyncState.keys.Clear();
    s_os.modifiers = s_os.buttons = s_os.capture = 0;
    s_os.x = s_os.y = 0.0f;
    s_os.width = s_os.height = 0;
    s_os.imeKind = s_os.imeValue = 0;
    for (u32 pad = 0; pad < OS_INPUT_MAX_GAMEPADS; ++pad) {
        s_os.pads[pad] = GamepadState{};
        s_os.connected[pad] = 0;
    }
    s_asyncState.mouseX = s_asyncState.mouseY = 0.0f;
    s_asyncState.buttonState = s_asyncState.modifiers = 0;
    s_asyncState.width = s_asyncState.height = 0;
}

// Gathers one pass of input: pump the windows until they run dry or ask to quit, translate the
// collected messages, then poll the pads.
void EventOsPoll(EventQueue *queue) {
    int quitSeen = 0;
    for (;;) {
        int quit = 0;
        if (!OsInputPumpWindows(&quit)) break;
        if (quit) {
            quitSeen = 1;
            break;
        }
    }
    OsInputMsg msg;
    memset(&msg, 0, sizeof(msg));
    while (OsInputGetNext(&msg)) EventOsTranslate(&msg, queue);
    EventGamepadPoll(queue);
    // Posted last because EVENT_QUIT closes the queue; input posted after it would be refused.
    if (quitSeen) queue->PostDefault(EVENT_QUIT, 0, nullptr);
}

// Applies one event to the handler side. Relative moves under capture are not among the cases, so
// they leave mouseX and mouseY alone.
void EventTrackState(u32 id, const void *payload) {
    switch (id) {
    case EVENT_KEY_DOWN:
    case EVENT_KEY_UP: {
        u32 words[3];
        memcpy(words, payload, sizeof(words));
        // Bounds the key before it becomes a bit index; the state then holds only keys that
        // EventIsKeyDown accepts.
        if (words[0] >= KEYS) break;
        if (id == EVENT_KEY_DOWN)
            s_asyncState.keys.SetBit(words[0]);
        else
            KeyRemove(&s_asyncState.keys, words[0]);
        s_asyncState.modifiers = words[2];
        break;
    }
    case EVENT_MOUSE_DOWN:
    case EVENT_MOUSE_MOVE:
    case EVENT_MOUSE_UP:
    case EVENT_MOUSE_WHEEL: {
        MousePayload mouse;
        memcpy(&mouse, payload, sizeof(mouse));
        s_asyncState.mouseX = mouse.x;
        s_asyncState.mouseY = mouse.y;
        s_asyncState.buttonState = mouse.buttons;
        break;
    }
    case EVENT_WINDOW_SIZE: {
        u32 size[2];
        memcpy(size, payload, sizeof(size));
        s_asyncState.width = size[0];
        s_asyncState.height = size[1];
        break;
    }
    default: break;
    }
}

// Called from the handler side, so it needs an active context. A playback context never takes the
// real mouse.
void EventCaptureMouse(u32 button) {
    EventContext *context = EventContextGetActive();
    if (!context || (context->flags & EVENT_CONTEXT_PLAYBACK)) return;
    if (!CHECKMSG_REPORT(s_asyncState.buttonState, "s_asyncState.buttonState")) return;
    // The handler side can lag behind the system. If the button has been released there already,
    // no release would follow to end the capture, so none is started. The range test comes first
    // to keep the shift valid.
    if (button >= BUTTONS || !(s_os.buttons & (1u << button))) return;
    // Without a hidden cursor there is no capture and no event.
    if (!OsInputHideCursor()) return;
    s_os.capture |= 1u << button;
    // 0 reports that the capture begins; the release paths post 1.
    PostU32(&context->queue, EVENT_MOUSE_CAPTURE, 0);
}

// Answers from the events applied so far, not from the keyboard's present state.
int EventIsKeyDown(u32 key) {
    ASSERT(key < KEYS);
    return s_asyncState.keys.TestBit(key) ? 1 : 0;
}

int EventIsButtonDown(u32 button) {
    ASSERT(button < BUTTONS);
    return (s_asyncState.buttonState >> button) & 1;
}

// Asks the system layer directly, so unlike EventIsKeyDown the answer does not come from replayed
// events.
int EventIsKeyToggled(u32 key) {
    ASSERT(key < KEYS);
    return OsInputIsCapsLockOn(key);
}

void EventGetWindowSize(u32 size[2]) {
    size[0] = s_asyncState.width;
    size[1] = s_asyncState.height;
}

u32 EventGetImeKind() {
    return s_os.imeKind;
}

u32 EventGetImeValue() {
    return s_os.imeValue;
}

// Reads the same field as EventGetImeValue.
u32 EventGetImeLanguage() {
    return s_os.imeValue;
}

// Reads the same field as EventGetImeKind.
u32 EventGetImeConversion() {
    return s_os.imeKind;
}

// Takes the three words in the order of the EVENT_IME_STATE payload; word 0 is not stored.
void EventSetImeState(const u32 record[3]) {
    s_os.imeKind = record[1];
    s_os.imeValue = record[2];
}

// Holds its own duplicate, so the caller's handle stays the caller's to close. Only one device can
// be set until ReleaseGrDevice has run.
void EventSetGrDevice(HGrDevice device) {
    ASSERT(device);
    ASSERT(!s_grDevice);
    s_grDevice = (HGrDevice)HandleDuplicate(device);
    // Registered as soon as the duplicate exists, so that its release is arranged before
    // validation.
    EventSetFreeCallback(ReleaseGrDevice);
    if (!GrDeviceValidate(s_grDevice)) FATAL("Failed to validate Gr device");
}
