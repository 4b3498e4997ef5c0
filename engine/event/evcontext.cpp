/*
 * Runs event contexts: creates them, schedules their passes, dispatches events to handlers by
 * priority, and records or replays the event stream. EventIdleProc takes the next due context out
 * of the scheduler queue, runs EventContextPump with the scheduler lock released, and puts the
 * context back if it is still alive. A live pass polls system input, then applies a tick, the
 * queued events, due timers and the update, recording what it applies when a record file is set; a
 * replay pass applies recorded events up to one update. A quit sets a flag that the end of the
 * pass checks before it destroys the property context, which owns the event context in one of its
 * slots. The last context to go switches the clock back and requests shutdown.
 */
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/exe/errdump/edexcept.h"
#include "base/os/exe/exeio.h"
#include "base/os/exe/exetime.h"
#include "base/os/osutil.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/event/eventtest.h"
#include "engine/event/evint.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The scheduler lock guards the scheduler queue, the context count, quit-all, due times and sequence
// numbers. It is never held while a pass runs.
std::mutex s_schedLock;
// Holds the contexts waiting for a pass. The pump removes a context for the length of its pass, so
// WakeAll does not reach one that is running.
TPriQDeclare<EventSchedEntry, EventSchedOrder, 0> s_sched;
// Counts allocated contexts, queued or not. The steps from 0 to 1 and from 1 to 0 switch the clock
// and add or remove the idle procedure.
u32 s_contextCount;
// Stays set once raised, until EventTestReset. Each pass reads it first, without the scheduler
// lock.
std::atomic<u32> s_quitAll;
// May wrap around, so sequence numbers are compared by signed difference.
std::atomic<u32> s_sequence;
// Kept as given because the period cannot return it: 7000 passes a second become 142 microseconds,
// which would read back as 7042.
std::atomic<u32> s_fps;
std::atomic<u64> s_periodUs;
void (*s_freeCallback)();
// Tested both when the idle procedure is added and when it is removed, so it must not change while
// a context exists.
bool s_manualPump;
u32 s_shutdownRequests;

// The context whose pass runs on this thread, for the crash report.
thread_local EventContext *t_pumping;

u32 NextSequence() {
    return s_sequence.fetch_add(1);
}

// Reads the slot directly and gives null without a report when the thread has no property context,
// unlike EventContextGetActive.
EventContext *SlotContext() {
    PropContext *property = PropContextGet();
    return property ? (EventContext *)property->slots[PROP_SLOT_EVENT] : nullptr;
}

// Callers hold the scheduler lock.
void SchedSet(EventContext *context, u32 due, u32 sequence) {
    context->sched.link.SetPriority(EventSchedKey{due, sequence});
}

void WakeAll(u32 due) {
    // The pointers are copied out first because a changed priority can move entries while the
    // queue is walked by index. Each context keeps its sequence number; only the due time changes.
    TArray<EventContext *> contexts;
    for (u32 i = 0; i < s_sched.Count(); ++i) contexts.Add(s_sched[i]->context);
    for (u32 i = 0; i < contexts.Count(); ++i)
        SchedSet(contexts[i], due, contexts[i]->sched.link.GetPriority().sequence);
}

// Brings a waiting context forward to now, but leaves an overdue one in its place. With now 1000,
// a due time of 1016 gives -16 and becomes 1000, while 990 gives 10 and stays. The signed
// difference keeps working when the millisecond counter wraps.
void Wake(EventContext *context) {
    std::lock_guard<std::mutex> lock(s_schedLock);
    u32 now = TimeGetRealMs();
    if ((i32)(now - context->sched.link.GetPriority().due) <= 0) SchedSet(context, now, NextSequence());
}

void *EventContextAlloc() {
    {
        std::lock_guard<std::mutex> lock(s_schedLock);
        // The first context puts the time functions on the context clock and starts the pump;
        // EventContextFree undoes both with the last one.
        if (s_contextCount++ == 0) {
            TimeUseContextClock();
            if (!s_manualPump) ExeIdleProcAdd(EventIdleProc);
        }
    }
    auto *context = NEWZERO(EventContext)();
    context->sched.context = context;
    // Under a frame rate limit the first pass is timed from this moment.
    context->lastFrame = OsTimeGetPerfCounter();
    return context;
}

// Destroy callback of the slot. It takes the scheduler lock several times for short stretches, so
// the caller must not hold it.
void EventContextFree(void *value) {
    auto *context = (EventContext *)value;
    if (context->flags & EVENT_CONTEXT_INTERACTIVE) {
        // The pointer is cleared before the call, so the callback runs once even if it leads back
        // here. The scheduler lock is not held yet, which leaves the callback free to use
        // functions that take it.
        if (void (*callback)() = s_freeCallback) {
            s_freeCallback = nullptr;
            callback();
        }
        std::lock_guard<std::mutex> lock(s_schedLock);
        // The end of the interactive context ends every other one.
        if (!s_quitAll) {
            // The others are made due at a time already reached; their next pass sees the flag and
            // applies its own quit.
            s_quitAll = 1;
            WakeAll(context->lastTime);
        }
    }
    // The source received this context in Attach, so it is destroyed while the context is still
    // whole.
    if (context->source) context->source->Destroy();
    context->source = nullptr;
    EventRecordBufferReset(&context->record);
    {
        std::lock_guard<std::mutex> lock(s_schedLock);
        // A context destroyed outside a pass may still be queued, and its entry must be gone
        // before the memory is.
        context->sched.link.Unlink();
    }
    EventTimerQueueFree(&context->timers);
    for (u32 id = 0; id < EVENTS; ++id) {
        // The loop ends because deleting a node also takes it out of its list;
        // EventUnregisterHandler relies on the same.
        while (EventHandlerNode *node = context->handlers[id].Head()) {
            delete node;
        }
    }
    delete context;

    // The count drops after the context is deleted, so shutdown is requested once nothing of the
    // last one remains.
    std::lock_guard<std::mutex> lock(s_schedLock);
    if (!CHECK_REPORT(s_contextCount)) return;
    if (--s_contextCount == 0) {
        if (!s_manualPump) ExeIdleProcRemove(EventIdleProc);
        TimeUseSystemClock();
        ++s_shutdownRequests;
        ExeRequestShutdown();
    }
}

// The static instance registers the slot callbacks during static initialisation, ahead of the
// first context.
struct EventStartup {
    EventStartup() {
        PropRegisterCreate(PROP_SLOT_EVENT, EventContextAlloc);
        PropRegisterDestroy(PROP_SLOT_EVENT, EventContextFree);
        // A fatal signal during a pass carries the game's context into the crash report.
        ErrSetExceptionFilter(EventIdleExceptionFilter);
    }
} s_eventStartup;

// Keeps the list in falling priority, with equal priorities in order of registration: adding 5 to
// 10, 5, 0 puts it just before the 0. Cursors of running dispatches are skipped in the comparison.
// A handler added during a dispatch still runs in it if it lands behind the cursor, and otherwise
// waits for the next event.
void EventHandlerAdd(EventContext *context, u32 id, EventHandlerFn handler, i32 priority) {
    auto *node = NEWZERO(EventHandlerNode);
    node->marker = 0;
    node->handler = handler;
    node->priority = priority;
    TList<EventHandlerNode> &list = context->handlers[id];
    for (EventHandlerNode *at = list.Head(); at; at = list.Next(at)) {
        if (at->marker == 0 && at->priority < priority) {
            list.Link(node, LIST_LINK_BEFORE, at);
            return;
        }
    }
    list.LinkTail(node);
}

void Record(EventContext *context, u32 id, u32 bytes, const void *data, int source) {
    if (!context->recordFile[0]) return;
    if (!EventRecordWrite(&context->record, id, bytes, data, source)) {
        // Past the limit the whole recording is dropped.
        EventRecordBufferReset(&context->record);
        // An empty name turns off recording for the rest of the context's life and also keeps the
        // end of the context from saving a file.
        context->recordFile[0] = 0;
    }
}

// Applies one event from the event queue (fromStream 0) or a replayed record (fromStream 1).
void ApplyEvent(EventContext *context, int fromStream, u32 id, u32 bytes, const void *data, int source) {
    // State is tracked and the context updated before the event is recorded and dispatched, so
    // handlers run with the event already in effect.
    EventTrackState(id, data);
    void *param = nullptr;
    switch (id) {
    case EVENT_TICK: {
        u32 ms;
        // The copy reads the payload without depending on its alignment.
        memcpy(&ms, data, 4);
        context->contextTime = TimeAdvance(ms);
        break;
    }
    case EVENT_UPDATE:
        // Due timers fire ahead of the update handlers. The result pair is zeroed after them, so
        // it holds what the update handlers store through param.
        EventTimerQueueRun(&context->timers, context->contextTime);
        context->updateResult[0] = context->updateResult[1] = 0;
        param = context->updateResult;
        break;
    case EVENT_START: {
        u64 systemTime;
        u32 ms;
        memcpy(&systemTime, data, 8);
        memcpy(&ms, (const u8 *)data + 8, 4);
        // The clock is set from the payload and not from the system, so a replay starts at the
        // recorded time.
        TimeSetContextClock(systemTime, ms);
        context->flags |= EVENT_CONTEXT_STARTED;
        context->contextTime = ms;
        break;
    }
    case EVENT_QUIT: context->flags |= EVENT_CONTEXT_QUITTING; break;
    case EVENT_UPDATE_RESULT: {
        u32 recorded[2];
        memcpy(recorded, data, 8);
        // Compares the recorded result with the one this replay's last update produced. If the
        // record says 5, 7 and the replay got 5, 8, the handlers receive 5, 7, 5, 8. The mismatch
        // event is dispatched directly and is not itself recorded.
        if (recorded[0] != context->updateResult[0] || recorded[1] != context->updateResult[1]) {
            u32 mismatch[4] = {recorded[0], recorded[1], context->updateResult[0], context->updateResult[1]};
            EventDispatch(context, 0, EVENT_UPDATE_MISMATCH, sizeof(mismatch), mismatch, nullptr);
        }
        break;
    }
    default: break;
    }
    Record(context, id, bytes, data, source);
    // Ids from EVENT_SIGNAL up have no handler list; dispatching them would index past the end of
    // the handler array.
    if (id < EVENT_SIGNAL) {
        // Both bits are cleared first, so they describe the current event and keep nothing from
        // the one before.
        context->flags &= ~(EVENT_CONTEXT_DISPATCH_FROM_STREAM | EVENT_CONTEXT_DISPATCH_SOURCE);
        if (fromStream) context->flags |= EVENT_CONTEXT_DISPATCH_FROM_STREAM;
        if (source) context->flags |= EVENT_CONTEXT_DISPATCH_SOURCE;
        EventDispatch(context, (fromStream ? EVENT_INFO_FROM_STREAM : 0) | (source ? EVENT_INFO_SOURCE : 0),
                      id, bytes, data, param);
    }
}

// Drains the queue to its end. A quit event sets the flag without stopping the loop, so callers
// test EVENT_CONTEXT_QUITTING afterwards.
void ProcessQueue(EventContext *context) {
    EventQueueReader reader;
    context->queue.BeginRead(&reader);
    u32 id, bytes;
    int source;
    while (const void *data = context->queue.ReadNext(&reader, &id, &bytes, &source))
        ApplyEvent(context, 0, id, bytes, data, source);
    context->queue.EndRead(&reader);
}

// A pass's own event: bookkeeping, record, dispatch with the context's own source flag.
void DispatchOwn(EventContext *context, int own, u32 id, u32 bytes, const void *data, void *param) {
    Record(context, id, bytes, data, own);
    context->flags &= ~(EVENT_CONTEXT_DISPATCH_FROM_STREAM | EVENT_CONTEXT_DISPATCH_SOURCE);
    if (own) context->flags |= EVENT_CONTEXT_DISPATCH_SOURCE;
    EventDispatch(context, own ? EVENT_INFO_SOURCE : 0, id, bytes, data, param);
}

// For a quit the pass decides on itself, under quit-all or at the end of a replay. The flag is set
// before the quit handlers run.
void ApplyOwnQuit(EventContext *context, int own) {
    EventTrackState(EVENT_QUIT, nullptr);
    context->flags |= EVENT_CONTEXT_QUITTING;
    DispatchOwn(context, own, EVENT_QUIT, 0, nullptr, nullptr);
}

bool SignalIsSet(EventContext *context, u32 signal) {
    // EventSignal sets these bits under the same lock. The test leaves the bit set.
    std::lock_guard<std::mutex> lock(context->lock);
    return context->signals.TestBit(signal);
}

// Applies recorded events until one update is done, a signal has to be waited for, or the stream
// runs out. A record that cannot be applied yet is put back, and the next pass begins with it.
void Replay(EventContext *context) {
    EventQueueReader reader;
    context->stream.BeginRead(&reader);
    u32 id, bytes;
    int source;
    while (const void *data = context->stream.ReadNext(&reader, &id, &bytes, &source)) {
        if (id == EVENT_UPDATE) {
            // Local events made since the last update come first.
            ProcessQueue(context);
            if (context->flags & EVENT_CONTEXT_QUITTING) {
                context->stream.Unread(&reader, id, bytes, source);
                break;
            }
            ApplyEvent(context, 1, id, bytes, data, source);
            break; // one update per pass
        }
        // A recorded quit is passed over: the replay ends in EventContextPump once the source is
        // gone and the stream is empty.
        if (id == EVENT_QUIT || id == EVENT_UNUSED_24 || id == EVENT_UNUSED_38) continue;
        if (id == EVENT_SIGNAL) {
            u32 signal;
            memcpy(&signal, data, 4);
            // Stored before the bit is tested. In the other order, a signal arriving between the
            // two steps would find nobody waiting and would not wake the context.
            context->awaitedSignal = signal;
            if (!SignalIsSet(context, signal)) {
                context->stream.Unread(&reader, id, bytes, source);
                break; // waits for EventSignal
            }
            context->awaitedSignal = 0;
        }
        ApplyEvent(context, 1, id, bytes, data, source);
    }
    context->stream.EndRead(&reader);
    // The source is told how much is still unread and may add more. When it returns false it is
    // dropped, and later passes replay what is left in the stream.
    if (context->source && !context->source->Feed(context->stream.PendingBytes())) {
        context->source->Destroy();
        context->source = nullptr;
    }
}

// Schedules a context that ran a pass (scheduler lock held).
void SchedAfterPass(EventContext *context) {
    // The fresh number is not below the one the running idle call took at its start, so that call
    // will not run this context a second time.
    u32 sequence = NextSequence();
    u32 due = context->lastTime;
    if (u64 period = s_periodUs.load()) {
        // lastFrame is the start of the pass, so the time the pass took is already deducted. With
        // a period of 16666 microseconds and a pass of 4000, 12666 remain and the due time moves
        // 12 ms on; the pump waits out the fraction.
        i64 remaining =
            (i64)period - (i64)OsTimePerfToMicroseconds(OsTimeGetPerfCounter() - context->lastFrame);
        if (remaining > 0) due += (u32)(remaining / 1000);
    }
    context->sched.link.SetPriority(EventSchedKey{due, sequence});
    s_sched.Add(&context->sched);
}

} // namespace

void EventFormatGameContext(const EventContext *context, char *text, u32 chars) {
    // Unsigned subtraction stays right across one wrap of the counter. For example, 3725000 ms are
    // 3725 seconds and print as 01:02:05.
    u32 seconds = (context->lastTime - context->startTime) / 1000;
    snprintf(text, chars, "MapId: %u\r\nFlags: 0x%x\r\nElapsedTime: %02u:%02u:%02u\r\n", context->mapId,
             context->flags, seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// The pump's exception filter: a fatal signal inside a pass adds the Game Context section to the crash
// report and then takes the crash reporter's own road; the pump has no handler of its own.
int EventIdleExceptionFilter(const ErrExceptionInfo *exception) {
    // A trap, as a breakpoint raises it, goes on before anything is added to the report.
    if (exception->signal == SIGTRAP) return ERR_FILTER_CONTINUE;
    if (EventContext *context = t_pumping) {
        if (context->flags & EVENT_CONTEXT_INTERACTIVE) {
            // The longest text just fits: a ten-digit map id, eight hex digits of flags and 1193
            // hours, the most that 32-bit milliseconds can hold, make 63 characters and the
            // terminator.
            char text[64];
            EventFormatGameContext(context, text, sizeof(text));
            ErrLogAddSection("Game Context", text);
        }
    }
    return ErrExceptionFilter(exception);
}

// Builds a context with its create handler and, if live, its start event, but does not schedule
// it; the callers do that. The new property context is current only inside this function, and both
// exits after the switch restore the previous one.
EventContext *EventContextInit(u32 flags, u32 mapId, EventHandlerFn createHandler, u32 startBytes,
                               const void *startData, EventSource *source, const wchar *recordFile) {
    PropContext *property =
        PropContextCreate((flags & EVENT_CONTEXT_INTERACTIVE) ? PROP_CONTEXT_INTERACTIVE : 0);
    if (!CHECK_REPORT(property)) return nullptr;
    PropContext *previous = PropContextGet();
    PropContextSet(property);
    auto *context = (EventContext *)PropGet(PROP_SLOT_EVENT);
    if (!CHECK_REPORT(context)) {
        PropContextSet(previous);
        return nullptr;
    }
    context->flags = flags;
    context->property = property;
    context->lastTime = context->startTime = TimeGetRealMs();
    context->mapId = mapId;
    context->queue.SetDefaultSource(!(flags & EVENT_CONTEXT_PLAYBACK));
    {
        std::lock_guard<std::mutex> lock(s_schedLock);
        // The key is set before the entry is added, with the present time as due time, so the
        // first pass can run at once.
        context->sched.link.SetPriority(EventSchedKey{context->lastTime, NextSequence()});
    }
    if (recordFile) {
        StrCopy(context->recordFile, recordFile, arrsize(context->recordFile));
        context->record.limit = EVENT_RECORD_LIMIT;
    }
    if (source) {
        context->source = source;
        source->Attach(context);
    }
    // The create handler is an ordinary EVENT_START handler of priority 0.
    EventHandlerAdd(context, EVENT_START, createHandler, 0);
    // A replay takes its start event from the recording instead.
    if (!(flags & EVENT_CONTEXT_PLAYBACK)) {
        EventInputReset();
        // Layout: system time in bytes 0 to 7, context milliseconds in 8 to 11, size of the start
        // data in 12 to 15, then the data itself. ApplyEvent reads the first twelve.
        u8 head[16];
        u64 systemTime = ExeTimeGetSystemTime();
        memcpy(head, &systemTime, 8);
        memcpy(head + 8, &context->lastTime, 4);
        memcpy(head + 12, &startBytes, 4);
        context->queue.Post2(EVENT_START, sizeof(head), head, startBytes, startData);
    }
    PropContextSet(previous);
    return context;
}

void EventContextCreate(EventHandlerFn createHandler, u32 startBytes, const void *startData,
                        const wchar *recordFile) {
    if (!CHECKMSG_REPORT(!PropContextGet(), "!PropContextGet()")) return;
    if (!CHECK_REPORT(createHandler)) return;
    EventContext *context = EventContextInit(EVENT_CONTEXT_INTERACTIVE, 0, createHandler, startBytes,
                                             startData, nullptr, recordFile);
    if (!CHECK_REPORT(context)) return;
    // Taken only now because EventContextInit locks the same non-recursive mutex.
    std::lock_guard<std::mutex> lock(s_schedLock);
    // Left to the implementer: a live context created after quit-all stays unscheduled.
    if (!s_quitAll) s_sched.Add(&context->sched);
}

void EventContextCreateWithSource(EventHandlerFn createHandler, EventSource *source) {
    EventContext *context =
        EventContextInit(EVENT_CONTEXT_INTERACTIVE | EVENT_CONTEXT_PLAYBACK | EVENT_CONTEXT_END_WITH_STREAM,
                         0, createHandler, 0, nullptr, source, nullptr);
    if (!CHECK_REPORT(context)) return;
    {
        // The block releases the lock before the property context is destroyed below, since the
        // slot's destroy callback takes it again.
        std::lock_guard<std::mutex> lock(s_schedLock);
        if (!s_quitAll) {
            s_sched.Add(&context->sched);
            return;
        }
    }
    // Quit-all is already set: the context ends at once.
    if (context->recordFile[0]) EventRecordSave(&context->record, context->recordFile);
    PropContextDestroy(context->property);
}

void EventContextCreatePlayback(EventHandlerFn createHandler, const wchar *recordFile) {
    if (!CHECKMSG_REPORT(PropIsDefault(), "PropIsDefault()")) return;
    if (!CHECK_REPORT(createHandler)) return;
    if (!CHECKMSG_REPORT(recordFile, "recordFilename")) return;
    EventSource *source = EventPlaybackSourceCreate(recordFile);
    if (!CHECKMSG_REPORT(source, "playbackSource")) return;
    // Once attached, the source belongs to the context: Replay destroys it when it has no more to
    // feed, or EventContextFree does.
    EventContextCreateWithSource(createHandler, source);
}

EventContext *EventContextGetActive() {
    if (!CHECKMSG_REPORT(PropContextGet(), "PropContextGet()")) return nullptr;
    return (EventContext *)PropGet(PROP_SLOT_EVENT);
}

u32 EventContextGetFlags(const EventContext *context) {
    return context->flags;
}

int EventIsPlayback() {
    EventContext *context = EventContextGetActive();
    return context && (context->flags & EVENT_CONTEXT_PLAYBACK) ? 1 : 0;
}

void EventContextSetMapId(u32 mapId) {
    if (EventContext *context = EventContextGetActive()) context->mapId = mapId;
}

void EventRegisterHandler(u32 id, EventHandlerFn handler, i32 priority) {
    EventContext *context = SlotContext();
    if (!CHECK_REPORT(context)) return;
    if (!CHECK_REPORT(id < EVENTS)) return;
    // The timer id has a list index but no registered handlers; each timer brings its own through
    // EventTimerAdd.
    if (!CHECK_REPORT(id != EVENT_TIMER)) return;
    if (!CHECK_REPORT(handler)) return;
    EventHandlerAdd(context, id, handler, priority);
}

void EventUnregisterHandler(u32 id, EventHandlerFn handler) {
    EventContext *context = SlotContext();
    if (!CHECK_REPORT(context)) return;
    if (!CHECK_REPORT(id < EVENTS)) return;
    if (!CHECK_REPORT(id != EVENT_TIMER)) return;
    if (!CHECK_REPORT(handler)) return;
    TList<EventHandlerNode> &list = context->handlers[id];
    // Removes the first match, so a handler registered twice needs two calls.
    for (EventHandlerNode *node = list.Head(); node; node = list.Next(node)) {
        if (node->marker == 0 && node->handler == handler) {
            delete node;
            return;
        }
    }
}

// Walks the list with a cursor node that is itself linked into it. The cursor moves past a handler
// before calling it, so the handler may remove itself or others and the walk still knows its
// place. A handler that stores nonzero in handled ends the walk.
void EventDispatch(EventContext *context, u32 flags, u32 id, u32 bytes, const void *data, void *param) {
    int handled = 0;
    EventInfo info{flags, id, bytes, &handled, param};
    TList<EventHandlerNode> &list = context->handlers[id];
    EventHandlerNode cursor;
    cursor.marker = 1;
    cursor.handler = nullptr;
    cursor.priority = 0;
    list.LinkHead(&cursor);
    for (;;) {
        EventHandlerNode *node = list.Next(&cursor);
        // Another cursor belongs to an outer dispatch of the same id further down the stack.
        if (!node || node->marker != 0) break;
        list.Link(&cursor, LIST_LINK_AFTER, node);
        node->handler(&info, data);
        if (handled) break;
    }
    // The cursor lives in this stack frame and must leave the list before the function returns.
    list.Unlink(&cursor);
}

int EventPost(EventContext *context, u32 source, u32 code, const void *data, u32 bytes) {
    if (!CHECK_REPORT(context)) return 0;
    // A playback context already has the events of its own sources in the recording.
    if ((context->flags & EVENT_CONTEXT_PLAYBACK) && source == 0) return 1;
    const u32 sizes[1] = {bytes};
    const void *const datas[1] = {data};
    return context->queue.PostApp(code, source, 1, sizes, datas);
}

// On a live context the signal becomes a queued event, which fixes its place in the recording. On
// a replay that place is already recorded, so the real signal sets a bit that lets Replay go past
// the record.
void EventSignal(EventContext *context, u32 signal) {
    if (!CHECK_REPORT(context)) return;
    if (!(context->flags & EVENT_CONTEXT_PLAYBACK)) {
        context->queue.PostDefault(EVENT_SIGNAL, 4, &signal);
        return;
    }
    bool awaited;
    {
        std::lock_guard<std::mutex> lock(context->lock);
        context->signals.SetBit(signal);
        awaited = context->awaitedSignal == signal;
    }
    // Called after the context lock is released, so that lock is not held while Wake takes the
    // scheduler lock.
    if (awaited) Wake(context);
}

int EventStreamFeed(EventContext *context, const u8 *data, u32 *bytes) {
    if (!CHECK_REPORT(context)) return 0;
    if (!CHECKMSG_REPORT(data, "streamData")) return 0;
    if (!CHECKMSG_REPORT(bytes, "streamBytes")) return 0;
    if (!context->stream.Feed(data, bytes)) return 0;
    Wake(context);
    return 1;
}

void EventContextQuit() {
    EventContext *context = EventContextGetActive();
    if (!context) return;
    context->queue.PostDefault(EVENT_QUIT, 0, nullptr);
    // lastTime has already been reached, so a waiting context becomes due and applies the quit
    // without sitting out its period.
    std::lock_guard<std::mutex> lock(s_schedLock);
    SchedSet(context, context->lastTime, context->sched.link.GetPriority().sequence);
}

void EventQuitAll() {
    EventContext *current = SlotContext();
    // A call made from inside a replay is ignored, so replayed game code cannot end the program
    // this way.
    if (current && (current->flags & EVENT_CONTEXT_PLAYBACK)) return;
    std::lock_guard<std::mutex> lock(s_schedLock);
    s_quitAll = 1;
    // With contexts alive, each ends in its own pass and the last one freed requests shutdown.
    // With none, no pass would ever do so, and it is requested here.
    if (s_contextCount) {
        WakeAll(TimeGetRealMs());
    } else {
        ++s_shutdownRequests;
        ExeRequestShutdown();
    }
}

void EventTimerAdd(float seconds, EventHandlerFn handler, u32 parameter) {
    EventContext *context = SlotContext();
    if (!CHECK_REPORT(context)) return;
    if (!CHECK_REPORT(handler)) return;
    // The delay counts from the context clock, which moves with ticks, so a replay that applies
    // the recorded ticks measures it on the same time.
    EventTimerQueueAdd(&context->timers, context->contextTime, seconds, handler, parameter);
}

void EventTimerRemove(EventHandlerFn handler, u32 parameter) {
    EventContext *context = SlotContext();
    if (!CHECK_REPORT(context)) return;
    EventTimerQueueRemove(&context->timers, handler, parameter);
}

void EventSetFrameRateLimit(u32 fps) {
    s_fps = fps;
    // Whole microseconds, rounded down: 60 gives 16666. Zero means no limit.
    s_periodUs = fps ? 1000000ull / fps : 0;
}

void EventPlaybackSetUnpaced() {
    if (EventContext *context = SlotContext()) context->flags |= EVENT_CONTEXT_UNPACED;
}

void EventSetFreeCallback(void (*callback)()) {
    s_freeCallback = callback;
}

// Runs one pass and returns 1, or returns 0 after destroying the context, when the pointer must
// not be used again.
int EventContextPump(EventContext *context, u32 now) {
    // Signed, so a clock that stepped back gives 0, not a huge step. From 1016 to 1000 is -16 and
    // becomes 0; a gap of 900000 ms is cut to 600000, ten minutes.
    i32 elapsed = (i32)(now - context->lastTime);
    if (elapsed < 1)
        elapsed = 0;
    else if (elapsed > 599999)
        elapsed = 600000;
    // Takes the full new time even when the step was cut, so the lost part is not made up later.
    context->lastTime = now;
    // Handlers find their context through the thread's current property context.
    PropContextSet(context->property);

    EventOsPoll(&context->queue);
    int own = (context->flags & EVENT_CONTEXT_PLAYBACK) ? 0 : 1;
    u32 ms = (u32)elapsed;

    // Quit-all comes before all else: no tick, queued event or update is applied in this pass.
    if (s_quitAll) {
        ApplyOwnQuit(context, own);
    } else if (!context->source && context->stream.IsEmpty()) {
        if (context->flags & EVENT_CONTEXT_PLAYBACK) {
            ApplyOwnQuit(context, 0); // the replay has ended
        } else if (!(context->flags & EVENT_CONTEXT_STARTED)) {
            // This pass has no tick or update. The start event sets the clock, and ticks begin
            // with the next pass.
            ProcessQueue(context); // the start event and the create handler
        } else {
            // The tick comes before the queued events, so their handlers see the advanced clock,
            // and the recording keeps that order.
            EventTrackState(EVENT_TICK, &ms);
            context->contextTime = TimeAdvance(ms);
            DispatchOwn(context, own, EVENT_TICK, 4, &ms, nullptr);
            ProcessQueue(context);
            // A quit among the queued events cancels the timers and update of this pass.
            if (!(context->flags & EVENT_CONTEXT_QUITTING)) {
                EventTrackState(EVENT_UPDATE, &ms);
                // Timers, cleared result and dispatch follow the same order as the update case of
                // ApplyEvent. The two must stay in step, or a replay would differ from the live
                // run.
                EventTimerQueueRun(&context->timers, context->contextTime);
                context->updateResult[0] = context->updateResult[1] = 0;
                DispatchOwn(context, own, EVENT_UPDATE, 4, &ms, context->updateResult);
                EventTrackState(EVENT_UPDATE_RESULT, context->updateResult);
                // Written right behind the update, where ApplyEvent later compares it with the
                // replay's own result. It is recorded but not dispatched.
                Record(context, EVENT_UPDATE_RESULT, 8, context->updateResult, own);
            }
        }
    } else {
        // The elapsed time is not used here; a replay's clock moves by its recorded ticks.
        Replay(context);
    }

    if (!(context->flags & EVENT_CONTEXT_QUITTING)) return 1;
    // The recording is saved first, because destroying the property context frees its buffer.
    if ((context->flags & EVENT_CONTEXT_INTERACTIVE) && context->recordFile[0])
        EventRecordSave(&context->record, context->recordFile);
    PropContextDestroy(context->property);
    return 0;
}

u32 EventIdleProc(u32 now, u32 threadId) {
    if (!CHECK_REPORT(threadId)) return EXE_IDLE_NO_WISH;
    // Taken before any pass runs. A context rescheduled during this call gets a number at or above
    // it, which limits each to one pass per call.
    u32 s0 = NextSequence();
    bool interactive = false;
    u32 result;
    u32 periodWaitMs = 0; // the whole milliseconds left of the pass period, slept rather than yielded
    std::unique_lock<std::mutex> lock(s_schedLock);
    for (;;) {
        EventSchedEntry *entry = s_sched.Root();
        if (!entry) {
            result = EXE_IDLE_NO_WISH;
            break;
        }
        EventContext *context = entry->context;
        if (context->boundWorker != threadId) {
            if (context->boundWorker) {
                result = 1; // the other worker owns it
                break;
            }
            // The first worker to meet a context keeps it; from then on its passes run on that
            // thread.
            context->boundWorker = threadId;
        }
        // Set for any context bound to this thread, whatever its flags.
        interactive = true;
        EventSchedKey key = entry->link.GetPriority();
        i32 untilDue = (i32)(key.due - now);
        // Ends the call when the first entry has already had its turn or is not due yet. The wait
        // is passed on only under a frame rate limit; otherwise the result is 0.
        if ((i32)(key.sequence - s0) >= 0 || untilDue > 0) {
            result = (untilDue > 0 && s_periodUs.load()) ? (u32)untilDue : 0;
            break;
        }
        if (u64 period = s_periodUs.load()) {
            u64 counter = OsTimeGetPerfCounter();
            // With a period of 16666 microseconds and 10000 gone since the last frame, 6666
            // remain: the call gives up and sleeps (6666 - 250) / 1000 = 6 ms.
            i64 remaining = (i64)period - (i64)OsTimePerfToMicroseconds(counter - context->lastFrame);
            if (remaining > 250) {
                result = 1;
                periodWaitMs = (u32)((remaining - 250) / 1000);
                break;
            }
            // The last quarter millisecond is waited out exactly.
            while (remaining > 0) {
                counter = OsTimeGetPerfCounter();
                remaining = (i64)period - (i64)OsTimePerfToMicroseconds(counter - context->lastFrame);
            }
            context->lastFrame = counter;
        }
        // Out of the queue, the context cannot be picked up by another thread while the lock is
        // released, and the pass is free to destroy it.
        s_sched.Remove(entry->link.GetIndex());
        lock.unlock();
        t_pumping = context;
        int alive = EventContextPump(context, now);
        t_pumping = nullptr;
        lock.lock();
        // After a 0 the context no longer exists, so only a live one goes back.
        if (alive) SchedAfterPass(context);
    }
    lock.unlock();
    // The last pass left its property context current on this thread; later work here must not
    // take it for its own.
    PropContextSet(nullptr);
    // The wait happens here, after the lock is released, and the result becomes 0 because it is
    // over. A result of 1 sleeps the milliseconds worked out above, possibly none; a larger one
    // sleeps 1 ms, and the due time is checked again on the next call.
    if (interactive && result) {
        // A pass that did not draw leaves most of its period: yielding through it would spin a core.
        ExeSleep(result == 1 ? periodWaitMs : 1);
        result = 0;
    }
    return result;
}

void EventTestSetManualPump(bool on) {
    s_manualPump = on;
}

void EventTestReset() {
    std::lock_guard<std::mutex> lock(s_schedLock);
    // Clearing quit-all under a live context would let it carry on. The sequence and the shutdown
    // count are not reset, so tests have to compare the count before and after.
    ASSERT(!s_contextCount);
    s_quitAll = 0;
    s_fps = 0;
    s_periodUs = 0;
    s_freeCallback = nullptr;
}

u32 EventTestContextCount() {
    std::lock_guard<std::mutex> lock(s_schedLock);
    return s_contextCount;
}

u32 EventTestGetFrameRateLimit() {
    return s_fps;
}

bool EventTestQuitAllRequested() {
    return s_quitAll != 0;
}

u32 EventTestShutdownRequests() {
    std::lock_guard<std::mutex> lock(s_schedLock);
    return s_shutdownRequests;
}
