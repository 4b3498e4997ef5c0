// Internals of the event layer shared by its modules and its tests.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/priq.h"
#include "base/rtl/prop.h"
#include "engine/event/event.h"
#include "engine/event/evqueue.h"

#include <mutex>

struct EventHandlerNode {
    TLink link;
    u32 marker; // 0 a handler; 1 the cursor of a running dispatch
    EventHandlerFn handler;
    i32 priority;
};

// Scheduler order: by due time (signed difference), then by sequence number.
struct EventSchedKey {
    u32 due;
    u32 sequence;
};
struct EventSchedOrder {
    using Value = EventSchedKey;
    static bool Before(const EventSchedKey &a, const EventSchedKey &b) {
        i32 diff = (i32)(a.due - b.due);
        if (diff) return diff < 0;
        return (i32)(a.sequence - b.sequence) < 0;
    }
};
struct EventSchedEntry {
    TPriorityLink<EventSchedEntry, EventSchedOrder> link;
    EventContext *context;
};

struct EventContext {
    u32 flags;
    PropContext *property;
    TListDeclare<EventHandlerNode, 0> handlers[EVENTS]; // each by descending priority
    EventQueue queue;
    EventQueue stream;
    EventTimerQueue timers;
    EventSchedEntry sched;
    u32 updateResult[2];
    u32 lastTime;    // real ms at the start of the last pass
    u32 startTime;   // real ms at creation
    u32 contextTime; // the context's own clock
    u64 lastFrame;   // performance counter when the frame-rate limit last let the context run
    u32 mapId;
    EventSource *source;
    std::mutex lock; // guards the signal set
    CBitArray signals;
    u32 awaitedSignal;
    u32 boundWorker; // 1 or 2; 0 = not yet bound
    EventRecordBuffer record;
    wchar recordFile[260];
};

// Builds a context (with the calling thread's property context restored afterwards); null on failure.
EventContext *EventContextInit(u32 flags, u32 mapId, EventHandlerFn createHandler, u32 startBytes,
                               const void *startData, EventSource *source, const wchar *recordFile);
// Creates a playback context around a source (what EventContextCreatePlayback does with a file's).
void EventContextCreateWithSource(EventHandlerFn createHandler, EventSource *source);
void EventDispatch(EventContext *context, u32 flags, u32 id, u32 bytes, const void *data, void *param);
int EventContextPump(EventContext *context, u32 now);

// Operating-system input (evinput.cpp).
void EventOsPoll(EventQueue *queue);
void EventTrackState(u32 id, const void *payload);
// Clears both input-state copies (at context creation and in tests).
void EventInputReset();

// Formats the context's crash-report section ("MapId", "Flags", "ElapsedTime").
void EventFormatGameContext(const EventContext *context, char *text, u32 chars);
