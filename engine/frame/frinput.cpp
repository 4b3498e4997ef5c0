// The input events of the frame system: each handler checks its record and hands it to the mouse, key or
// gamepad layer. Records replayed from a record file are outside bytes: a record that does not hold what it
// names (a short input-method block, a key, button or pad button out of range, a position that is not a
// number) is dropped with one log line.
#include "base/rtl/log.h"
#include "engine/event/event.h"
#include "engine/frame/frint.h"

#include <cmath>
#include <cstring>

namespace {

// Turns raw event records into typed calls on the mouse, key and gamepad layers. A table ties
// event ids to handlers; each handler that needs data checks the record's size and ranges through
// a small reader, then calls the overload of its own name that takes decoded values. Input-method
// records become messages for the key focus frame instead, with their text left in place inside
// the event record. Registration copies the table over the default procedures and publishes the
// result to the frame system.
constexpr u32 MOUSE_BUTTONS = 5;
// These byte sizes must agree with the word arrays the heads are copied into: 32 for 8 words, 16
// for 4 and 36 for 9.
constexpr u32 IME_LIST_HEAD = 32;
constexpr u32 IME_READING_HEAD = 16;
constexpr u32 IME_COMPOSITION_HEAD = 36;

// Returns nothing, which lets the void handlers log and leave in one statement with return
// Drop(...).
void Drop(const EventInfo *info, const char *why) {
    LogPrintfA(2, "Input event %u dropped: %s", info->id, why);
}

// Copies by bytes, so the record needs no particular alignment; T must be trivially copyable.
template <typename T> T Read(const void *data) {
    T value;
    memcpy(&value, data, sizeof(T));
    return value;
}

bool ReadMouse(const EventInfo *info, const void *data, FrameMouseEvent *evt) {
    // The exact size is required before the copy, so the read cannot run past the record.
    if (info->bytes != sizeof(FrameMouseEvent)) {
        Drop(info, "size");
        return false;
    }
    *evt = Read<FrameMouseEvent>(data);
    // Comparisons with a NaN are false, so one could slip through later range tests. Infinity is
    // let through because it marks a position outside the window.
    if (std::isnan(evt->x) || std::isnan(evt->y)) {
        Drop(info, "position");
        return false;
    }
    return true;
}

// Kept apart from ReadMouse because the wheel event stores its signed delta in the button field: a
// delta of -120 reads as 4294967176 and would be refused here.
bool ReadMouseButton(const EventInfo *info, const void *data, FrameMouseEvent *evt) {
    if (!ReadMouse(info, data, evt)) return false;
    if (evt->button >= MOUSE_BUTTONS) {
        Drop(info, "button");
        return false;
    }
    return true;
}

// Three words: the key, its flags and the modifiers. Only the key has a range to check.
bool ReadKey(const EventInfo *info, const void *data, u32 words[3]) {
    if (info->bytes != 12) {
        Drop(info, "size");
        return false;
    }
    memcpy(words, data, 12);
    if (words[0] >= FRAME_KEY_COUNT) {
        Drop(info, "key");
        return false;
    }
    return true;
}

bool ReadPadButton(const EventInfo *info, const void *data, u32 words[2]) {
    if (info->bytes != 8) {
        Drop(info, "size");
        return false;
    }
    memcpy(words, data, 8);
    // Word 0 is the pad and is passed on unchecked; word 1 is the button.
    if (words[1] >= GAMEPAD_BUTTON_COUNT) {
        Drop(info, "button");
        return false;
    }
    return true;
}

bool ReadChar(const EventInfo *info, const void *data, FrameCharMsg *msg) {
    if (info->bytes != 12) {
        Drop(info, "size");
        return false;
    }
    // The character is the first two bytes. The next two are skipped, since the flags start at
    // byte 4.
    msg->character = Read<u16>(data);
    msg->flags = Read<u32>((const u8 *)data + 4);
    msg->modifiers = Read<u32>((const u8 *)data + 8);
    return true;
}

// An input-method block: a head of headBytes whose word countWord gives the bytes that follow.
bool ReadImeBlock(const EventInfo *info, const void *data, u32 headBytes, u32 countWord, u32 *words) {
    if (info->bytes < headBytes) {
        Drop(info, "short head");
        return false;
    }
    memcpy(words, data, headBytes);
    // The head check above keeps this unsigned subtraction from wrapping. With 40 bytes and a 32
    // byte head, a count of 8 passes and 9 is dropped; bytes left over are allowed.
    if (words[countWord] > info->bytes - headBytes) {
        Drop(info, "short text");
        return false;
    }
    return true;
}

// Shared by the update and open events, which differ only in the message sent. Word 7 is the byte
// count of the strings.
void ImeCandidates(const EventInfo *info, const void *data, u32 msgId) {
    u32 words[8];
    if (!ReadImeBlock(info, data, IME_LIST_HEAD, 7, words)) return;
    FrameImeCandidatesMsg msg;
    memcpy(msg.words, words, sizeof(words));
    // Points into the event record, not to a copy, so it is good only while the event's data
    // lives.
    msg.strings = (const u8 *)data + IME_LIST_HEAD;
    FrameKeySendIme(msgId, &msg);
}

// The input-method state event has no row: its handler goes into the onImeState member, which the
// frame system's own handler calls.
const struct {
    u32 id;
    EventHandlerFn handler;
} HANDLERS[] = {
    {EVENT_CHAR, FrameKeyOnChar},
    {EVENT_GAMEPAD_CONNECT, FrameGamepadOnConnect},
    {EVENT_GAMEPAD_DISCONNECT, FrameGamepadOnDisconnect},
    {EVENT_GAMEPAD_STATE, FrameGamepadOnState},
    {EVENT_GAMEPAD_DOWN, FrameGamepadOnButtonDown},
    {EVENT_GAMEPAD_UP, FrameGamepadOnButtonUp},
    {EVENT_IME_CANDIDATES, FrameKeyOnImeCandidates},
    {EVENT_IME_CANDIDATES_CLOSE, FrameKeyOnImeCandidatesClose},
    {EVENT_IME_CANDIDATES_OPEN, FrameKeyOnImeCandidatesOpen},
    {EVENT_IME_CHAR, FrameKeyOnImeChar},
    {EVENT_IME_READING, FrameKeyOnImeReading},
    {EVENT_IME_READING_CLOSE, FrameKeyOnImeReadingClose},
    {EVENT_IME_CURSOR, FrameKeyOnImeCursor},
    {EVENT_IME_COMPOSITION, FrameKeyOnImeComposition},
    {EVENT_KEY_DOWN, FrameKeyOnDown},
    {EVENT_KEY_UP, FrameKeyOnUp},
    {EVENT_MOUSE_DELTA, FrameMouseOnDelta},
    {EVENT_MOUSE_DOWN, FrameMouseOnDown},
    {EVENT_MOUSE_LEAVE, FrameMouseOnLeave},
    {EVENT_MOUSE_MOVE, FrameMouseOnMove},
    {EVENT_MOUSE_UP, FrameMouseOnUp},
    {EVENT_MOUSE_WHEEL, FrameMouseOnWheel},
};

} // namespace

void FrameKeyOnChar(const EventInfo *info, const void *data) {
    FrameCharMsg msg;
    // Picks the overload that takes a FrameCharMsg; it is not a recursive call. The other handlers
    // hand over in the same way.
    if (ReadChar(info, data, &msg)) FrameKeyOnChar(msg);
}

void FrameKeyOnImeChar(const EventInfo *info, const void *data) {
    FrameCharMsg msg;
    if (ReadChar(info, data, &msg)) FrameKeyOnImeChar(msg);
}

void FrameGamepadOnConnect(const EventInfo *info, const void *data) {
    if (info->bytes != 4) return Drop(info, "size");
    FrameGamepadOnConnect(Read<u32>(data));
}

void FrameGamepadOnDisconnect(const EventInfo *info, const void *data) {
    if (info->bytes != 4) return Drop(info, "size");
    FrameGamepadOnDisconnect(Read<u32>(data));
}

void FrameGamepadOnState(const EventInfo *info, const void *data) {
    if (info->bytes != 28) return Drop(info, "size");
    u8 record[28];
    memcpy(record, data, sizeof(record));
    FrameGamepadOnState(record);
}

void FrameGamepadOnButtonDown(const EventInfo *info, const void *data) {
    u32 words[2];
    if (ReadPadButton(info, data, words)) FrameGamepadOnButtonDown(words[0], words[1]);
}

void FrameGamepadOnButtonUp(const EventInfo *info, const void *data) {
    u32 words[2];
    if (ReadPadButton(info, data, words)) FrameGamepadOnButtonUp(words[0], words[1]);
}

void FrameKeyOnImeCandidates(const EventInfo *info, const void *data) {
    ImeCandidates(info, data, FRAME_MSG_IME_CANDIDATES);
}

void FrameKeyOnImeCandidatesOpen(const EventInfo *info, const void *data) {
    ImeCandidates(info, data, FRAME_MSG_IME_CANDIDATES_OPEN);
}

void FrameKeyOnImeCandidatesClose(const EventInfo *, const void *) {
    FrameKeySendIme(FRAME_MSG_IME_CANDIDATES_CLOSE, nullptr);
}

void FrameKeyOnImeReading(const EventInfo *info, const void *data) {
    u32 words[4];
    if (!ReadImeBlock(info, data, IME_READING_HEAD, 3, words)) return;
    // Word 1 at zero means there is no reading to show, so the event is sent on as a close. Word
    // 3, checked above, is the byte count of the text.
    if (!words[1]) {
        FrameKeySendIme(FRAME_MSG_IME_READING_CLOSE, nullptr);
        return;
    }
    FrameImeReadingMsg msg;
    memcpy(msg.words, words, sizeof(words));
    msg.text = (const wchar *)((const u8 *)data + IME_READING_HEAD);
    FrameKeySendIme(FRAME_MSG_IME_READING, &msg);
}

void FrameKeyOnImeReadingClose(const EventInfo *, const void *) {
    FrameKeySendIme(FRAME_MSG_IME_READING_CLOSE, nullptr);
}

void FrameKeyOnImeCursor(const EventInfo *info, const void *data) {
    if (info->bytes != 12) return Drop(info, "size");
    FrameImeCursorMsg msg;
    memcpy(msg.words, data, sizeof(msg.words));
    FrameKeySendIme(FRAME_MSG_IME_CURSOR, &msg);
}

// Does its own checks rather than use ReadImeBlock because two counts follow one another here:
// text bytes in word 6, attribute bytes in word 7.
void FrameKeyOnImeComposition(const EventInfo *info, const void *data) {
    if (info->bytes < IME_COMPOSITION_HEAD) return Drop(info, "short head");
    u32 head[9];
    memcpy(head, data, sizeof(head));
    u32 textBytes = head[6], attributeBytes = head[7];
    // Summed in 64 bits: in 32 bits, counts of 0xffffffff and 2 would wrap to 1 and pass.
    if ((u64)textBytes + attributeBytes > info->bytes - IME_COMPOSITION_HEAD) return Drop(info, "short text");
    const u8 *text = (const u8 *)data + IME_COMPOSITION_HEAD;
    FrameImeCompositionMsg msg;
    memcpy(msg.words, head, sizeof(msg.words));
    msg.text = (const wchar *)text;
    // Counts two-byte units. With 6 text bytes and 3 attribute bytes, chars is 3 and the
    // attributes start at byte 36 + 6 = 42 of the record.
    msg.chars = textBytes / 2;
    // Null rather than a pointer to the end of the text when there are no attributes.
    msg.attributes = attributeBytes ? text + textBytes : nullptr;
    msg.attributeBytes = attributeBytes;
    FrameKeySendIme(FRAME_MSG_IME_COMPOSITION, &msg);
}

// The key layer's part of the input-method state event (the frame system's FrameOnImeState calls it).
void FrameKeyOnImeState(const EventInfo *info, const void *data) {
    if (info->bytes != 12) return Drop(info, "size");
    u32 words[3]; // {first, kind, state}
    memcpy(words, data, sizeof(words));
    // The first word is not used.
    FrameKeyOnImeState(words[1], words[2]);
}

void FrameKeyOnDown(const EventInfo *info, const void *data) {
    u32 words[3];
    if (ReadKey(info, data, words)) FrameKeyOnDown(words[0], words[1], words[2]);
}

void FrameKeyOnUp(const EventInfo *info, const void *data) {
    u32 words[3];
    if (ReadKey(info, data, words)) FrameKeyOnUp(words[0], words[1], words[2]);
}

void FrameMouseOnDelta(const EventInfo *info, const void *data) {
    FrameMouseEvent evt;
    if (!ReadMouse(info, data, &evt)) return;
    // Relative motion comes only while a button holds the capture.
    if (!evt.buttonState) return Drop(info, "no button held");
    FrameMouseOnDelta(evt);
}

void FrameMouseOnDown(const EventInfo *info, const void *data) {
    FrameMouseEvent evt;
    if (ReadMouseButton(info, data, &evt)) FrameMouseOnDown(evt);
}

// The event carries nothing that is read, so there is no size to check.
void FrameMouseOnLeave(const EventInfo *, const void *) {
    FrameMouseOnLeave();
}

void FrameMouseOnMove(const EventInfo *info, const void *data) {
    FrameMouseEvent evt;
    if (ReadMouse(info, data, &evt)) FrameMouseOnMove(evt);
}

void FrameMouseOnUp(const EventInfo *info, const void *data) {
    FrameMouseEvent evt;
    if (ReadMouseButton(info, data, &evt)) FrameMouseOnUp(evt);
}

void FrameMouseOnWheel(const EventInfo *info, const void *data) {
    FrameMouseEvent evt;
    if (ReadMouse(info, data, &evt)) FrameMouseOnWheel(evt);
}

namespace {

u32 ImeState() {
    return FrameKeyGetImeState();
}

// A null art name with zero sizes stands for no marker.
void ClearGamepadFocusArt() {
    FrameGamepadSetMarker(nullptr, {0, 0}, {0, 0});
}

FrameInputProcs MakeInputProcs() {
    // Starting from the defaults leaves every event id without a row with its default handler.
    FrameInputProcs procs = g_frameInputSeam.Defaults();
    // The id is used directly as an index, so each id in the table must be below EVENTS.
    for (const auto &row : HANDLERS) procs.handlers[row.id] = row.handler;
    procs.mouseUpdate = FrameMouseOnUpdate;
    procs.imeState = ImeState;
    // The member's type selects the overload that takes the event record, not the one with two
    // numbers.
    procs.onImeState = FrameKeyOnImeState;
    procs.takeKeyFocus = FrameKeySetFocus;
    procs.clearGamepadFocusArt = ClearGamepadFocusArt;
    procs.nonClientState = FrameNonclientGetStateOf;
    return procs;
}

} // namespace

void FrameInputRegisterHooks() {
    // Static because the seam is given its address, so the table must outlive this call; it is
    // filled once, on the first call.
    static const FrameInputProcs s_inputProcs = MakeInputProcs();
    FrameMouseRegister();
    FrameKeyRegisterHooks();
    FrameGamepadRegisterHooks();
    FrameNonclientRegisterHooks();
    g_frameInputSeam.Register(&s_inputProcs);
}

// Frames must be gone before this runs, as FrameMouseReset requires. It clears state only and
// leaves the registered hooks in place.
void FrameInputReset() {
    FrameMouseReset();
    FrameKeyReset();
    FrameGamepadReset();
    FrameNonclientResetState();
}
