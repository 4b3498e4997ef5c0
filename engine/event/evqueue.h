// Event queues and event timers. A queue stores events as packed records in large nodes so that a post
// does not allocate per event; the context's worker takes every pending node in one locked step and
// reads them without the lock. Timers are one-shot and kept in a heap by due time on the context clock.
#pragma once

#include "base/core/types.h"
#include "base/rtl/list.h"
#include "base/rtl/priq.h"
#include "engine/event/event.h"

#include <mutex>

// Record head inside a node: the id (bit 15 the source flag) and the payload size.
struct QueueHdr {
    u16 id;
    u16 bytes;
};
constexpr u32 SOURCE_FLAG = 0x8000;
constexpr u32 EVENT_QUEUE_NODE_BYTES = 8192;
// The largest payload one record can describe.
constexpr u32 EVENT_QUEUE_MAX_PAYLOAD = 0xFFFF;

// Queue flags.
constexpr u32 EVENT_QUEUE_CLOSED = 1 << 0;
constexpr u32 EVENT_QUEUE_DEFAULT_SOURCE = 1 << 1;

struct EventQueueNode {
    TLink m_link;
    u8 *m_curr; // read position
    u8 *m_term; // write position
    u32 m_dataSize;
    u32 m_reserved;
    u8 *Data() { return (u8 *)(this + 1); }
};

class EventQueue;

struct EventQueueReader {
    TLink link; // in the queue's readers
    EventQueue *queue = nullptr;
    TListDeclare<EventQueueNode, 0> nodes; // taken from the queue, oldest first
};

class EventQueue {
public:
    EventQueue();
    ~EventQueue();
    EventQueue(const EventQueue &) = delete;
    EventQueue &operator=(const EventQueue &) = delete;

    // The payload is data followed by data2. 0 when the queue is closed or the payload is too long.
    int Post(u32 id, u32 bytes, const void *data, u32 bytes2, const void *data2, int source);
    int PostDefault(u32 id, u32 bytes, const void *data);
    int Post2(u32 id, u32 bytes, const void *data, u32 bytes2, const void *data2);
    int PostSource(u32 id, u32 bytes, const void *data, int source);
    // EVENT_APP {code, source, total data bytes} followed by the pieces, with the default source flag.
    int PostApp(u32 code, u32 source, u32 count, const u32 sizes[], const void *const datas[]);
    // Posts the complete records of the record-file format; *bytes = bytes consumed (a refused record
    // included). 0 when a post was refused.
    int Feed(const u8 *data, u32 *bytes);
    int IsEmpty();
    u32 PendingBytes();
    void SetDefaultSource(int source);
    u32 GetFlags();

    void BeginRead(EventQueueReader *reader);
    const void *ReadNext(EventQueueReader *reader, u32 *id, u32 *bytes, int *source);
    // Puts the record just read back (its payload a multiple of 4 bytes).
    void Unread(EventQueueReader *reader, u32 id, u32 bytes, int source);
    void EndRead(EventQueueReader *reader);

    // For tests: nodes kept for reuse.
    u32 FreeNodeCount();

private:
    friend void EventQueueReturnNode(EventQueue *queue, EventQueueNode *node);
    int PostLocked(u32 id, u32 bytes, const void *data, u32 bytes2, const void *data2, int source);
    EventQueueNode *NodeFor(u32 totalBytes);

    u32 m_flags = 0;
    TListDeclare<EventQueueReader, 0> m_readers;
    TListDeclare<EventQueueNode, 0> m_data;
    TListDeclare<EventQueueNode, 0> m_free;
    std::mutex m_lock;
};

struct EventTimer {
    TTimePriority<EventTimer> priority; // due time in context ms
    EventHandlerFn handler;
    u32 parameter;
    u32 start; // context time when added
};
using EventTimerQueue = TPriQDeclare<EventTimer, PriQOrderTime, 0>;

void EventTimerQueueAdd(EventTimerQueue *timers, u32 now, float seconds, EventHandlerFn handler,
                        u32 parameter);
void EventTimerQueueRun(EventTimerQueue *timers, u32 now);
void EventTimerQueueRemove(EventTimerQueue *timers, EventHandlerFn handler, u32 parameter);
int EventTimerQueueNextDue(EventTimerQueue *timers, u32 *due);
void EventTimerQueueFree(EventTimerQueue *timers);

// Record files: u32 magic, u32 build, then records {id byte (0x80 the source flag), u16 length for a
// variable-size id, payload}.
constexpr u32 EVENT_RECORD_MAGIC = 0x65767472;
constexpr u32 HDR_ID_FLAG_SOURCE = 0x80;
constexpr u32 EVENT_RECORD_BLOCK_BYTES = 8192;
constexpr u32 EVENT_RECORD_LIMIT = 0x500000;

struct EventRecordBlock {
    TLink m_link;
    u32 m_used;
    u32 m_capacity;
    u8 *Data() { return (u8 *)(this + 1); }
};

struct EventRecordBuffer {
    u32 used = 0;
    u32 limit = 0xFFFFFFFF;
    TListDeclare<EventRecordBlock, 0> blocks;
};

int EventRecordWrite(EventRecordBuffer *buffer, u32 id, u32 bytes, const void *data, int source);
void EventRecordSave(EventRecordBuffer *buffer, const wchar *fileName);
void EventRecordBufferReset(EventRecordBuffer *buffer);
// One record from memory; null (cursor unmoved) when no whole record remains or the id is invalid.
const void *EventRecordNext(const u8 **cursor, const u8 *term, u32 *id, u32 *bytes, int *source);
int EventRecordCheckHeader(const u8 **cursor, const u8 *term, u32 *build);

// What feeds the stream queue of a playback context; the context owns it.
struct EventSource {
    virtual void Destroy() = 0;
    virtual void Attach(EventContext *context) = 0;
    // 0: used up, to be destroyed.
    virtual int Feed(u32 pendingBytes) = 0;

protected:
    virtual ~EventSource() = default;
};

// The playback source of a record file (a disk path or an archive path), read through the file layer
// when the context attaches it. An unreadable file, a bad header or another build's file is a fatal
// error: "Failed to open playback file", "Invalid playback file", "Incorrect build id for playback file".
EventSource *EventPlaybackSourceCreate(const wchar *fileName);
