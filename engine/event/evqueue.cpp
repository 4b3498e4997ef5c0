/*
 * Carries events from posters to a reader, runs timers, and records and replays event streams.
 * Posts append headed records to heap nodes under the queue's lock; BeginRead moves those nodes to
 * a reader, ReadNext walks them without holding the lock, and EndRead puts unread ones back in
 * front. Used-up nodes return to a free list for later posts. Timers sit in a priority queue on a
 * wrapping millisecond clock. Recordings use a tighter byte format, written to memory blocks,
 * saved behind a header, and later decoded by EventQueue::Feed back into ordinary queue records.
 */
#include "engine/event/evqueue.h"

#include "engine/event/event.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/osstr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
constexpr u32 Align4(u32 value) {
    return (value + 3) & ~3u;
}

// Aligns the offset within the node, not the address, so record positions do not depend on where
// the node lies in memory.
u8 *AlignPtr4(u8 *base, u8 *ptr) {
    return base + Align4((u32)(ptr - base));
}

// Takes header and data in one allocation. A record larger than the standard node gets a node of
// its own size rounded up to 1024 bytes: 5000 becomes 5120.
EventQueueNode *NodeAlloc(u32 totalBytes) {
    u32 dataSize =
        totalBytes <= EVENT_QUEUE_NODE_BYTES ? EVENT_QUEUE_NODE_BYTES : (totalBytes + 1023) & ~1023u;
    void *memory = ALLOC(sizeof(EventQueueNode) + dataSize);
    auto *node = new (memory) EventQueueNode;
    node->m_dataSize = dataSize;
    node->m_reserved = 0;
    // Equal read and write positions mean an empty node.
    node->m_curr = node->m_term = node->Data();
    return node;
}

// The node was built with placement new inside a raw block, so it is destroyed by hand before the
// block is freed.
void NodeFree(EventQueueNode *node) {
    node->~EventQueueNode();
    FREE(node);
}

// The loop ends because destroying a node takes it off its list.
void FreeAll(TList<EventQueueNode> *list) {
    while (EventQueueNode *node = list->Head()) NodeFree(node);
}

} // namespace

// A null queue means that the queue was destroyed while the reader was open, so the node goes to
// the heap. Otherwise this takes the queue's lock, so the caller must not hold it.
void EventQueueReturnNode(EventQueue *queue, EventQueueNode *node) {
    if (!queue) {
        NodeFree(node);
        return;
    }
    std::lock_guard<std::mutex> lock(queue->m_lock);
    queue->m_free.LinkTail(node);
}

EventQueue::EventQueue() = default;

EventQueue::~EventQueue() {
    std::lock_guard<std::mutex> lock(m_lock);
    FreeAll(&m_data);
    FreeAll(&m_free);
    // A reader still open keeps its nodes; it frees them itself.
    while (EventQueueReader *reader = m_readers.Head()) {
        // From here on the reader's used-up nodes go to the heap instead of to this queue's free
        // list.
        reader->queue = nullptr;
        m_readers.Unlink(reader);
    }
}

// Finds room for one whole record; a record never spans two nodes. Only the last node may be
// appended to, since filling an earlier one would break the order of events. After that comes the
// first free node that is large enough, then a new one. The caller holds the lock.
EventQueueNode *EventQueue::NodeFor(u32 totalBytes) {
    EventQueueNode *node = m_data.Tail();
    if (node && node->m_term + totalBytes <= node->Data() + node->m_dataSize) return node;
    node = nullptr;
    for (EventQueueNode *free = m_free.Head(); free; free = m_free.Next(free)) {
        if (free->m_dataSize >= totalBytes) {
            node = free;
            break;
        }
    }
    if (!node) node = NodeAlloc(totalBytes);
    // A reused node still has the positions of its last use.
    node->m_curr = node->m_term = node->Data();
    m_data.LinkTail(node);
    ASSERTMSG(node->m_dataSize >= totalBytes, "ptr->dataSize >= totalBytes");
    return node;
}

// Appends one record made of two adjoining pieces and returns 1, or 0 if it is refused. The caller
// holds the lock, which lets Feed post many records under one lock.
int EventQueue::PostLocked(u32 id, u32 bytes, const void *data, u32 bytes2, const void *data2, int source) {
    ASSERTMSG(!bytes || data, "!bytes || data");
    ASSERTMSG(!bytes2 || data2, "!bytes2 || data2");
    QueueHdr hdr;
    ASSERTMSG(id < SOURCE_FLAG, "hdr.id < SOURCE_FLAG");
    // The sum can wrap: 0xFFFFFFF0 + 0x20 gives 0x10. That is less than the first size, which is
    // how the test below notices it.
    u32 payload = bytes + bytes2;
    // A longer payload would not fit the record's 16-bit length: writing it would break the framing of
    // every record behind it, so it is refused.
    if (payload > EVENT_QUEUE_MAX_PAYLOAD || payload < bytes) {
        LogPrintfA(2, "Event %u refused: payload of %u bytes does not fit a queue record", id, payload);
        return 0;
    }
    if (m_flags & EVENT_QUEUE_CLOSED) return 0;
    // The quit event itself is still written; every later post returns 0.
    if (id == EVENT_QUIT) m_flags |= EVENT_QUEUE_CLOSED;
    hdr.id = (u16)(id | (source ? SOURCE_FLAG : 0));
    hdr.bytes = (u16)payload;
    EventQueueNode *node = NodeFor(payload + sizeof(QueueHdr));
    memcpy(node->m_term, &hdr, sizeof(hdr));
    u8 *at = node->m_term + sizeof(hdr);
    if (bytes) memcpy(at, data, bytes);
    if (bytes2) memcpy(at + bytes, data2, bytes2);
    // The next header starts at a multiple of 4: an end at offset 9 moves to 12. The header keeps
    // the unpadded length.
    node->m_term = AlignPtr4(node->Data(), at + payload);
    return 1;
}

int EventQueue::Post(u32 id, u32 bytes, const void *data, u32 bytes2, const void *data2, int source) {
    std::lock_guard<std::mutex> lock(m_lock);
    return PostLocked(id, bytes, data, bytes2, data2, source);
}

int EventQueue::PostDefault(u32 id, u32 bytes, const void *data) {
    return Post2(id, bytes, data, 0, nullptr);
}

int EventQueue::Post2(u32 id, u32 bytes, const void *data, u32 bytes2, const void *data2) {
    std::lock_guard<std::mutex> lock(m_lock);
    // The default source flag is read under the same lock as the post, so a concurrent
    // SetDefaultSource falls wholly before or after it.
    return PostLocked(id, bytes, data, bytes2, data2, (m_flags & EVENT_QUEUE_DEFAULT_SOURCE) != 0);
}

int EventQueue::PostSource(u32 id, u32 bytes, const void *data, int source) {
    return Post(id, bytes, data, 0, nullptr, source);
}

// Gathers several pieces into one application event behind a head of three words. Pieces of 5 and
// 7 bytes give a total of 12 and a payload of 24, with the second piece at offset 17: there is no
// padding between them.
int EventQueue::PostApp(u32 code, u32 source, u32 count, const u32 sizes[], const void *const datas[]) {
    // Summed in 64 bits so that large sizes cannot wrap past the limit test.
    u64 total = 0;
    for (u32 i = 0; i < count; ++i) {
        ASSERTMSG(!sizes[i] || datas[i], "!bytes || data");
        total += sizes[i];
    }
    u32 head[3] = {code, source, (u32)total};
    u64 payload = sizeof(head) + total;
    std::lock_guard<std::mutex> lock(m_lock);
    if (payload > EVENT_QUEUE_MAX_PAYLOAD) {
        LogPrintfA(2, "Event %u refused: payload of %llu bytes does not fit a queue record", EVENT_APP,
                   (unsigned long long)payload);
        return 0;
    }
    if (m_flags & EVENT_QUEUE_CLOSED) return 0;
    // The whole record is sized before it is written, so it always lands in one node that holds it.
    EventQueueNode *node = NodeFor((u32)payload + sizeof(QueueHdr));
    ASSERTMSG(node->m_dataSize >= (u32)payload + sizeof(QueueHdr), "node->dataSize >= totalBytes");
    QueueHdr hdr{(u16)(EVENT_APP | ((m_flags & EVENT_QUEUE_DEFAULT_SOURCE) ? SOURCE_FLAG : 0)), (u16)payload};
    memcpy(node->m_term, &hdr, sizeof(hdr));
    u8 *at = node->m_term + sizeof(hdr);
    memcpy(at, head, sizeof(head));
    at += sizeof(head);
    for (u32 i = 0; i < count; ++i) {
        ASSERTMSG(at + sizes[i] <= node->Data() + node->m_dataSize,
                  "node->term + bytes <= node->data + node->dataSize");
        if (sizes[i]) memcpy(at, datas[i], sizes[i]);
        at += sizes[i];
    }
    node->m_term = AlignPtr4(node->Data(), at);
    return 1;
}

// Posts as many whole records as the data holds and sets bytes to the amount used. If 100 bytes
// hold 90 bytes of whole records and the start of another, bytes becomes 90 and the result is 1.
// The result is 0 when the queue refuses a record.
int EventQueue::Feed(const u8 *data, u32 *bytes) {
    const u8 *cursor = data;
    const u8 *term = data + *bytes;
    int result = 1;
    {
        // Held for the whole run, so no other post lands between two fed records.
        std::lock_guard<std::mutex> lock(m_lock);
        for (;;) {
            u32 id, size;
            int source;
            const u8 *start = cursor;
            const void *payload = EventRecordNext(&cursor, term, &id, &size, &source);
            if (!payload) {
                cursor = start;
                break;
            }
            if (!PostLocked(id, size, payload, 0, nullptr, source)) {
                result = 0;
                break;
            }
        }
    }
    *bytes = (u32)(cursor - data);
    return result;
}

// Looks only at nodes still in the queue; those taken by an open reader do not count.
int EventQueue::IsEmpty() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_data.Head() == nullptr;
}

// Counts headers and alignment padding along with the payloads.
u32 EventQueue::PendingBytes() {
    std::lock_guard<std::mutex> lock(m_lock);
    u32 bytes = 0;
    for (EventQueueNode *node = m_data.Head(); node; node = m_data.Next(node))
        bytes += (u32)(node->m_term - node->m_curr);
    return bytes;
}

void EventQueue::SetDefaultSource(int source) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (source)
        m_flags |= EVENT_QUEUE_DEFAULT_SOURCE;
    else
        m_flags &= ~EVENT_QUEUE_DEFAULT_SOURCE;
}

u32 EventQueue::GetFlags() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_flags;
}

u32 EventQueue::FreeNodeCount() {
    std::lock_guard<std::mutex> lock(m_lock);
    u32 count = 0;
    for (EventQueueNode *node = m_free.Head(); node; node = m_free.Next(node)) ++count;
    return count;
}

// Hands the whole backlog to the reader. Events posted meanwhile go to other nodes and wait for
// the next read, so handlers can post while a pass is reading.
void EventQueue::BeginRead(EventQueueReader *reader) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Events keep arriving: the cached empty nodes go back to the heap.
    if (m_data.Head() && m_free.Head()) FreeAll(&m_free);
    reader->queue = this;
    // Registered so that the destructor can find the reader and cut its link to the queue.
    m_readers.LinkTail(reader);
    reader->nodes.MoveRange(&m_data, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
}

// Returns the next payload, or null when the reader has run dry. The pointer leads into the node
// itself and holds until the next ReadNext or EndRead, which may hand the node back for reuse.
const void *EventQueue::ReadNext(EventQueueReader *reader, u32 *id, u32 *bytes, int *source) {
    ASSERT(id);
    ASSERT(bytes);
    EventQueueNode *node;
    for (;;) {
        node = reader->nodes.Head();
        if (!node) return nullptr;
        ASSERTMSG(node->m_curr != nullptr, "node->curr != NULL");
        // A used-up node is dropped only on the call after its last record, because the caller may
        // still be using that payload.
        if (node->m_curr != node->m_term) break;
        reader->nodes.Unlink(node);
        EventQueueReturnNode(reader->queue, node);
    }
    ASSERTMSG(node->m_curr + sizeof(QueueHdr) <= node->m_term, "hdr");
    QueueHdr hdr;
    memcpy(&hdr, node->m_curr, sizeof(hdr));
    u8 *payload = node->m_curr + sizeof(hdr);
    ASSERTMSG(payload + hdr.bytes <= node->m_term, "data");
    *id = hdr.id & ~SOURCE_FLAG;
    *bytes = hdr.bytes;
    if (source) *source = (hdr.id & SOURCE_FLAG) ? 1 : 0;
    node->m_curr = AlignPtr4(node->Data(), payload + hdr.bytes);
    return payload;
}

void EventQueue::Unread(EventQueueReader *reader, u32 id, u32 bytes, int source) {
    EventQueueNode *node = reader->nodes.Head();
    ASSERT(node);
    ASSERTMSG((int)(bytes + sizeof(QueueHdr)) <= node->m_curr - node->Data(),
              "(int)(bytes + sizeof(QueueHdr)) <= node->curr - node->data");
    node->m_curr -= bytes + sizeof(QueueHdr);
}

void EventQueue::EndRead(EventQueueReader *reader) {
    // Done before the lock is taken: EventQueueReturnNode locks the same mutex, which is not
    // recursive, so doing this under the lock would deadlock.
    EventQueueNode *first = reader->nodes.Head();
    if (first && first->m_curr == first->m_term) {
        reader->nodes.Unlink(first);
        EventQueueReturnNode(reader->queue, first);
    }
    std::lock_guard<std::mutex> lock(m_lock);
    // Unread records come before everything posted during the read.
    m_data.MoveRange(&reader->nodes, nullptr, nullptr, LIST_LINK_AFTER, nullptr);
    m_readers.Unlink(reader);
    reader->queue = nullptr;
}

// Timers.

void EventTimerQueueAdd(EventTimerQueue *timers, u32 now, float seconds, EventHandlerFn handler,
                        u32 parameter) {
    auto *timer = NEW(EventTimer);
    timer->handler = handler;
    timer->parameter = parameter;
    // Kept so that the handler can be told the time that really passed.
    timer->start = now;
    // Truncation toward zero in extended precision; only the low 32 bits count on the wrapping clock.
    i64 ms = (i64)((long double)seconds * 1000.0L);
    // The due time may wrap: 500 ms after 0xFFFFFF00 is 0xF4.
    timer->priority.SetPriority(now + (u32)(u64)ms);
    timers->Add(timer);
}

void EventTimerQueueRun(EventTimerQueue *timers, u32 now) {
    // One info record for every timer call: timers have no handled flag and no parameter.
    static EventInfo s_timerInfo{0, EVENT_TIMER, 8, nullptr, nullptr};
    while (EventTimer *timer = timers->Root()) {
        // The signed difference orders times across the wrap. With due 0xF4 and now 0xFFFFFFF0 it
        // is 260, so the timer still waits. The root is the earliest, so the loop can stop at the
        // first one not due.
        if ((i32)(timer->priority.GetPriority() - now) > 0) break;
        // Filled before the timer is deleted. Started at 1000 and run at 1250, it reports 0.25
        // seconds and 250 ms.
        struct {
            u32 parameter;
            float seconds;
            float ms;
        } payload{timer->parameter, (float)(now - timer->start) / 1000.0f, (float)(now - timer->start)};
        EventHandlerFn handler = timer->handler;
        // The timer is gone before its handler runs, so the handler may add it again.
        timers->Dequeue();
        delete timer;
        ASSERT(handler);
        // A timer that the handler adds with a due time no later than now runs within this same
        // loop.
        handler(&s_timerInfo, &payload);
    }
}

// Removes one timer that matches both handler and parameter. Further duplicates stay, and no match
// is not an error.
void EventTimerQueueRemove(EventTimerQueue *timers, EventHandlerFn handler, u32 parameter) {
    for (u32 i = 0; i < timers->Count(); ++i) {
        EventTimer *timer = (*timers)[i];
        if (timer->handler == handler && timer->parameter == parameter) {
            timers->Remove(i);
            delete timer;
            return;
        }
    }
}

// Returns 0 and leaves due untouched when there are no timers.
int EventTimerQueueNextDue(EventTimerQueue *timers, u32 *due) {
    EventTimer *timer = timers->Root();
    if (!timer) return 0;
    *due = timer->priority.GetPriority();
    return 1;
}

void EventTimerQueueFree(EventTimerQueue *timers) {
    while (EventTimer *timer = timers->Dequeue()) delete timer;
}

// Record buffer and record files.

int EventRecordWrite(EventRecordBuffer *buffer, u32 id, u32 bytes, const void *data, int source) {
    ASSERTMSG(id < EVENT_IDS, "id < arrsize(s_sizeof)");
    // The reader takes a fixed size from this table and not from the record, so a wrong size here
    // would shift every record behind it.
    ASSERTMSG(s_sizeof[id] == (unsigned)-1 || s_sizeof[id] == bytes,
              "s_sizeof[id] == (unsigned)-1 || s_sizeof[id] == bytes");
    bool variable = s_sizeof[id] == EVENT_SIZE_VARIABLE;
    // One byte of id, plus two of length for a variable event: 300 bytes take 303, while a fixed
    // event of 12 takes 13.
    u32 size = bytes + 1 + (variable ? 2 : 0);
    // A full buffer refuses the record whole and stays unchanged. The 64-bit sum cannot wrap.
    if ((u64)buffer->used + size > buffer->limit) return 0;
    EventRecordBlock *block = buffer->blocks.Tail();
    // A record is never split between blocks; what is left of the old block stays unused.
    if (!block || block->m_capacity - block->m_used < size) {
        u32 capacity = size <= EVENT_RECORD_BLOCK_BYTES ? EVENT_RECORD_BLOCK_BYTES : (size + 1023) & ~1023u;
        void *memory = ALLOC(sizeof(EventRecordBlock) + capacity);
        block = new (memory) EventRecordBlock;
        block->m_used = 0;
        block->m_capacity = capacity;
        buffer->blocks.LinkTail(block);
    }
    // The top bit of the id byte carries the source, so ids must stay below it.
    ASSERTMSG(id < HDR_ID_FLAG_SOURCE, "id < HDR_ID_FLAG_SOURCE");
    u8 *at = block->Data() + block->m_used;
    *at++ = (u8)(id | (source ? HDR_ID_FLAG_SOURCE : 0));
    if (variable) {
        *at++ = (u8)bytes;
        *at++ = (u8)(bytes >> 8);
    }
    if (bytes) memcpy(at, data, bytes);
    block->m_used += size;
    buffer->used += size;
    return 1;
}

// Frees the blocks, each leaving the list as it is destroyed, and keeps the limit, so the buffer
// can be filled again.
void EventRecordBufferReset(EventRecordBuffer *buffer) {
    while (EventRecordBlock *block = buffer->blocks.Head()) {
        block->~EventRecordBlock();
        FREE(block);
    }
    buffer->used = 0;
}

// Writes the magic and the build number, then the used part of each block in order. Because blocks
// hold whole records, the file reads as one unbroken stream. A file that cannot be opened is
// skipped silently, and the buffer is not emptied.
void EventRecordSave(EventRecordBuffer *buffer, const wchar *fileName) {
    ASSERTMSG(fileName, "filename");
    char path[260];
    OsStrWideToAnsi(path, fileName, arrsize(path));
    FILE *file = fopen(path, "wb");
    if (!file) return;
    u8 header[8];
    u32 magic = EVENT_RECORD_MAGIC, build = ProgramGetBuild();
    memcpy(header, &magic, 4);
    memcpy(header + 4, &build, 4);
    if (fwrite(header, 1, sizeof(header), file) == sizeof(header)) {
        for (EventRecordBlock *block = buffer->blocks.Head(); block; block = buffer->blocks.Next(block)) {
            if (fwrite(block->Data(), 1, block->m_used, file) != block->m_used) break;
        }
    }
    fclose(file);
}

// Decodes the record at the cursor. On null the cursor has not moved and id and bytes are 0, so
// the caller can retry with more data. An event without payload still returns a pointer, so test
// the pointer and not the size.
const void *EventRecordNext(const u8 **cursor, const u8 *term, u32 *id, u32 *bytes, int *source) {
    ASSERTMSG(cursor && *cursor, "ptr");
    ASSERT(term);
    ASSERT(id);
    ASSERT(bytes);
    *id = 0;
    *bytes = 0;
    const u8 *at = *cursor;
    if (at >= term) return nullptr;
    u32 head = *at++;
    // A head byte of 0x85 is event 5 with the source flag set.
    u32 eventId = head & 0x7F;
    if (eventId >= EVENT_IDS) {
        LogPrintfA(2, "Event log file invalid");
        return nullptr;
    }
    u32 size = s_sizeof[eventId];
    if (size == EVENT_SIZE_VARIABLE) {
        if (term - at < 2) return nullptr;
        // Low byte first, as written: 0x2C, 0x01 is 300.
        size = (u32)at[0] | ((u32)at[1] << 8);
        at += 2;
    }
    // A record cut off at the end of the data is left where it is.
    if ((u64)(term - at) < size) return nullptr;
    *cursor = at + size;
    *id = eventId;
    *bytes = size;
    if (source) *source = (int)(head >> 7);
    return at;
}

// Returns 1 only for a header of this build. On 0, build tells the cases apart: 0 for data that is
// too short or has the wrong magic, otherwise the build found in the file.
int EventRecordCheckHeader(const u8 **cursor, const u8 *term, u32 *build) {
    ASSERTMSG(build, "buildId");
    *build = 0;
    if (term - *cursor < 8) return 0;
    u32 magic;
    memcpy(&magic, *cursor, 4);
    memcpy(build, *cursor + 4, 4);
    *cursor += 8;
    if (magic != EVENT_RECORD_MAGIC) {
        *build = 0;
        return 0;
    }
    return *build == ProgramGetBuild();
}

namespace {

// Reports a bad playback file as a fatal error: a replay of the wrong file would not reproduce anything.
[[noreturn]] void PlaybackFailed(const char *format, const wchar *fileName, u32 found = 0, u32 expected = 0) {
    char name[260 * 3];
    OsStrWideToAnsi(name, fileName, sizeof(name));
    char text[256];
    // The two numbers are passed for every message; a format that names only the file ignores
    // them.
    snprintf(text, sizeof(text), format, name, found, expected);
    ErrReportAssertion(text, __FILE__, __LINE__);
}

// Replays a record file: the whole file is taken into memory when the context attaches it and handed to
// the context's stream queue, which takes every complete record at once.
class EventPlaybackSource : public EventSource {
public:
    // Only copies the name; the file is opened in Attach.
    explicit EventPlaybackSource(const wchar *fileName) {
        StrCopy(m_fileName, fileName, arrsize(m_fileName));
    }

    // The data is unlocked before its file is closed, and both steps are skipped if Attach never
    // got that far. The object then deletes itself and must not be used again.
    void Destroy() override {
        if (m_file) {
            if (m_data) FileUnlockData(m_file, m_data);
            HandleClose(m_file);
        }
        delete this;
    }

    // May run once per source. It leaves m_curr on the first record behind the header, and each
    // failure ends in PlaybackFailed, which does not return.
    void Attach(EventContext *context) override {
        ASSERT(!m_context);
        ASSERT(!m_file);
        m_context = context;
        m_file = FileOpen(m_fileName, FILE_OPEN_READ, nullptr);
        if (!m_file) PlaybackFailed("Failed to open playback file '%s'", m_fileName);
        u32 bytes = 0;
        m_data = (const u8 *)FileLockData(m_file, &bytes);
        ASSERT(m_data);
        m_curr = m_data;
        m_term = m_data + bytes;
        u32 build = 0;
        if (!EventRecordCheckHeader(&m_curr, m_term, &build)) {
            // A nonzero build means that the magic was right and only the build differs, which
            // earns the more exact message.
            if (build) {
                PlaybackFailed("Incorrect build id for playback file '%s': found %u, expected %u", m_fileName,
                               build, ProgramGetBuild());
            }
            PlaybackFailed("Invalid playback file '%s'", m_fileName);
        }
        EventPlaybackSetUnpaced();
    }

    // Offers everything not yet taken and moves on by what was used. It returns 1 only on
    // progress, so a cut-off record at the end of the file yields 0 instead of being offered
    // forever.
    int Feed(u32 pendingBytes) override {
        ASSERT(m_context);
        ASSERT(m_file);
        u32 bytes = (u32)(m_term - m_curr);
        if (!bytes || !EventStreamFeed(m_context, m_curr, &bytes)) return 0;
        m_curr += bytes;
        ASSERT(m_curr <= m_term);
        return bytes ? 1 : 0;
    }

private:
    // Private, so that outside code has to go through Destroy.
    ~EventPlaybackSource() override = default;

    EventContext *m_context = nullptr;
    HFile m_file = nullptr;
    const u8 *m_data = nullptr;
    // Next byte to feed, between m_data and m_term.
    const u8 *m_curr = nullptr;
    const u8 *m_term = nullptr;
    wchar m_fileName[260];
};

} // namespace

// The source is released through Destroy. A missing or unsuitable file shows up only at Attach.
EventSource *EventPlaybackSourceCreate(const wchar *fileName) {
    return NEW(EventPlaybackSource)(fileName);
}
