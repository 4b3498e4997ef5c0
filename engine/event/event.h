// Event contexts: the per-world event loop that runs all interface, game and rendering logic. A context
// lives in slot 3 of a property context and is pumped by an idle procedure of the executive on the one
// worker it binds to; each pass advances its clock, turns operating-system input into events,
// dispatches the queued events, fires due timers and sends the update event.
#pragma once

#include "base/core/types.h"
#include "base/rtl/handle.h"

// The graphics device (engine/gr/grdev.h).
HANDLE_DECLARE(HGrDevice);

// Event ids. Handlers exist for ids below EVENTS; 39 to 41 never reach a handler list.
enum : u32 {
    EVENT_ACTIVATE_APP = 0,
    EVENT_TICK = 1,
    EVENT_UPDATE = 2,
    EVENT_CHAR = 3,
    EVENT_START = 4,
    EVENT_MOUSE_CAPTURE = 5,
    EVENT_QUIT = 6,
    EVENT_UPDATE_MISMATCH = 7,
    EVENT_APP_MSG_A = 8,
    EVENT_APP_MSG_B = 9,
    EVENT_GAMEPAD_CONNECT = 10,
    EVENT_GAMEPAD_DISCONNECT = 11,
    EVENT_GAMEPAD_STATE = 12,
    EVENT_GAMEPAD_DOWN = 13,
    EVENT_GAMEPAD_UP = 14,
    EVENT_IME_CANDIDATES = 15,
    EVENT_IME_CANDIDATES_CLOSE = 16,
    EVENT_IME_CANDIDATES_OPEN = 17,
    EVENT_IME_CHAR = 18,
    EVENT_IME_STATE = 19,
    EVENT_IME_READING = 20,
    EVENT_IME_READING_CLOSE = 21,
    EVENT_IME_CURSOR = 22,
    EVENT_IME_COMPOSITION = 23,
    EVENT_UNUSED_24 = 24,
    EVENT_KEY_DOWN = 25,
    EVENT_KEY_UP = 26,
    EVENT_FOCUS_LOST = 27,
    EVENT_MOUSE_DELTA = 28,
    EVENT_MOUSE_DOWN = 29,
    EVENT_MOUSE_LEAVE = 30,
    EVENT_MOUSE_MOVE = 31,
    EVENT_MOUSE_UP = 32,
    EVENT_MOUSE_WHEEL = 33,
    EVENT_WINDOW_MOVE = 34,
    EVENT_APP = 35,
    EVENT_FOCUS_GAINED = 36,
    EVENT_WINDOW_SIZE = 37,
    EVENT_UNUSED_38 = 38,
    EVENT_TIMER = 39,
    EVENT_SIGNAL = 40,
    EVENT_UPDATE_RESULT = 41,
};
constexpr u32 EVENTS = 40;
constexpr u32 EVENT_IDS = 42;
// Payload size of every id; EVENT_SIZE_VARIABLE marks a variable size.
constexpr u32 EVENT_SIZE_VARIABLE = 0xFFFFFFFF;
extern const u32 s_sizeof[EVENT_IDS];

// EventInfo flags.
constexpr u32 EVENT_INFO_FROM_STREAM = 1; // taken from a recorded stream
constexpr u32 EVENT_INFO_SOURCE = 2;      // came from the context's own live input

// Context flags.
constexpr u32 EVENT_CONTEXT_INTERACTIVE = 0x1;
constexpr u32 EVENT_CONTEXT_PLAYBACK = 0x4;
constexpr u32 EVENT_CONTEXT_END_WITH_STREAM = 0x10;
constexpr u32 EVENT_CONTEXT_STARTED = 0x40;
constexpr u32 EVENT_CONTEXT_QUITTING = 0x80;
constexpr u32 EVENT_CONTEXT_DISPATCH_FROM_STREAM = 0x100;
constexpr u32 EVENT_CONTEXT_DISPATCH_SOURCE = 0x200;
constexpr u32 EVENT_CONTEXT_UNPACED = 0x1000;

struct EventInfo {
    u32 flags;    // EVENT_INFO_...
    u32 id;       // event id
    u32 bytes;    // payload size
    int *handled; // a handler stores nonzero to stop the dispatch
    void *param;  // EVENT_UPDATE: the update-result pair (u32[2]); otherwise null
};
using EventHandlerFn = void (*)(const EventInfo *info, const void *data);

struct EventContext;
struct EventSource;

// Creates the live context (on a thread without a property context, normally the main thread before the
// executive runs). The create handler receives the start event 4; a record file name starts recording.
void EventContextCreate(EventHandlerFn createHandler, u32 startBytes, const void *startData,
                        const wchar *recordFile);
// Creates a context that replays a record file in place of live input.
void EventContextCreatePlayback(EventHandlerFn createHandler, const wchar *recordFile);
// The calling thread's context; null (with a report) when the thread has no property context.
EventContext *EventContextGetActive();
int EventIsPlayback();
void EventContextSetMapId(u32 mapId);
u32 EventContextGetFlags(const EventContext *context);

void EventRegisterHandler(u32 id, EventHandlerFn handler, i32 priority);
void EventUnregisterHandler(u32 id, EventHandlerFn handler);

// Any thread. Queues EVENT_APP {code, source, bytes} + data; 0 when refused (quit queued, or a payload
// too long for one queue record). In a playback context source 0 is accepted and dropped.
int EventPost(EventContext *context, u32 source, u32 code, const void *data, u32 bytes);
void EventSignal(EventContext *context, u32 signal);
// Any thread: feeds records of the record-file format into the stream queue of a playback context;
// *bytes becomes the bytes consumed.
int EventStreamFeed(EventContext *context, const u8 *data, u32 *bytes);
void EventContextQuit();
void EventQuitAll();

// One-shot timers on the context clock; the payload is {u32 parameter, float seconds, float ms}.
void EventTimerAdd(float seconds, EventHandlerFn handler, u32 parameter);
void EventTimerRemove(EventHandlerFn handler, u32 parameter);

void EventSetFrameRateLimit(u32 fps);
void EventPlaybackSetUnpaced();
// Run once when an interactive context is freed.
void EventSetFreeCallback(void (*callback)());

// The event pump, an idle procedure of the executive.
u32 EventIdleProc(u32 nowMs, u32 threadId);
// The pump's exception filter: for a fatal signal on a thread running a pass it adds the "Game Context"
// section (map id, context flags, elapsed time) to the crash report, then takes the crash reporter's
// road (ErrExceptionFilter). The fatal-signal handler has no per-thread filter yet; once it has, the
// pump's thread hands this one to it.
struct ErrExceptionInfo;
int EventIdleExceptionFilter(const ErrExceptionInfo *exception);

// Operating-system input (handler-side state and mouse capture).
void EventCaptureMouse(u32 button);
int EventIsKeyDown(u32 key);
int EventIsButtonDown(u32 button);
int EventIsKeyToggled(u32 key);
void EventGetWindowSize(u32 size[2]);
u32 EventGetImeKind();
u32 EventGetImeValue();
// The same state by what it means: the input method's language (IME_LANG_*; the record's value) and its
// conversion state (the record's kind: a value in the low half, or a state in the high half under the two
// Chinese input methods).
u32 EventGetImeLanguage();
u32 EventGetImeConversion();
// record: {x, kind, value} as the input-method state record carries them.
void EventSetImeState(const u32 record[3]);

// Keeps the graphics device of the frame system while the interactive context lives.
void EventSetGrDevice(HGrDevice device);
