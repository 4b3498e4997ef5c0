#include "base/rtl/log.h"

#include "base/core/seam.h"
#include "base/rtl/str.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/list.h"
#include "base/rtl/rtlos.h"
#include "base/rtl/time.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>

// ---------------------------------------------------------------------------------------------------
// The message list, the recent list and the sink table.

// A node of the message list: a message (severity 0..3, maybe with LOG_SECRET, its text behind the node)
// or a queue cursor (severity LOG_NUM_LOGTYPES).
struct LogNode {
    TLink link;
    u32 severity;
    u64 copyEnd; // a message's: the crash copy's end behind its entry (or where it would have been)
};

struct LogQueue : LogNode {
    u32 reserved;
    u32 delivered; // 1 when the message right after the cursor was returned by the last read
};

namespace {

wchar *MessageText(LogNode *node) {
    return (wchar *)(node + 1);
}

struct LogRecent {
    TLink link;
    const char *sourceFile; // compared by address
    s32 line;
    u32 time; // TimeGetMs when logged
};

wchar *RecentText(LogRecent *entry) {
    return (wchar *)(entry + 1);
}

struct LogState {
    // Re-entrant: the sink takes it, and so may code reached from inside it.
    std::recursive_mutex lock;
    TListDeclare<LogNode, 0> messages;
    TListDeclare<LogRecent, 0> recent; // oldest first
    u32 queueCount = 0;
};

// Built on first use and never destroyed: any module may log from its start-up or exit code.
LogState &State() {
    static LogState *s_state = NEW(LogState);
    return *s_state;
}

// Read without the lock by the logging calls, written under it.
std::atomic<LogSinkProc> s_sinks[LOG_NUM_LOGTYPES];

// The crash report's copy of the held messages: a ring of entries {u32 entry bytes, u16 severity, u16 text
// bytes, UTF-8 text}, each 8-byte aligned, at positions that only grow (the ring offset is the position
// modulo the ring's size). An entry never wraps: the room left before the ring's end becomes a padding
// entry. Written under the log lock; read without it: the writer moves `begin` past what it is about to
// overwrite before it writes and publishes `end` after, so a reader that finds `begin` moved past an entry
// it has just copied drops that entry. Zero-initialised static storage: usable before any constructor runs.
constexpr u32 COPY_HEADER_BYTES = 8;
constexpr u16 COPY_PADDING = 0xFFFF;
struct CrashCopy {
    alignas(8) u8 ring[LOG_CRASH_COPY_BYTES];
    std::atomic<u64> begin;
    std::atomic<u64> end;
};
CrashCopy s_crashCopy;

u32 CopyEntryBytesAt(u64 position) {
    u32 bytes;
    memcpy(&bytes, s_crashCopy.ring + position % LOG_CRASH_COPY_BYTES, sizeof(bytes));
    return bytes;
}

void CopyPutHeader(u64 position, u32 bytes, u16 severity, u16 textBytes) {
    u8 *at = s_crashCopy.ring + position % LOG_CRASH_COPY_BYTES;
    memcpy(at, &bytes, 4);
    memcpy(at + 4, &severity, 2);
    memcpy(at + 6, &textBytes, 2);
}

// Appends a message and returns the copy's new end. Under the lock.
u64 CopyAppend(u32 severity, const wchar *text) {
    char utf8[LOG_TEXT_CHARS * 3];
    u32 textBytes = StrToUtf8Joined(utf8, text, sizeof(utf8));
    u32 entry = (COPY_HEADER_BYTES + textBytes + 7) & ~7u;
    u64 end = s_crashCopy.end.load(std::memory_order_relaxed);
    u32 offset = (u32)(end % LOG_CRASH_COPY_BYTES);
    u32 padding = offset + entry > LOG_CRASH_COPY_BYTES ? LOG_CRASH_COPY_BYTES - offset : 0;
    u64 begin = s_crashCopy.begin.load(std::memory_order_relaxed);
    while (end + padding + entry - begin > LOG_CRASH_COPY_BYTES) begin += CopyEntryBytesAt(begin);
    s_crashCopy.begin.store(begin, std::memory_order_relaxed);
    // The new begin is visible before any byte it gave up is overwritten.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (padding) CopyPutHeader(end, padding, COPY_PADDING, 0);
    u64 at = end + padding;
    CopyPutHeader(at, entry, (u16)severity, (u16)textBytes);
    memcpy(s_crashCopy.ring + at % LOG_CRASH_COPY_BYTES + COPY_HEADER_BYTES, utf8, textBytes);
    s_crashCopy.end.store(at + entry, std::memory_order_release);
    return at + entry;
}

// A trimmed message leaves the copy too. Under the lock.
void CopyRelease(u64 copyEnd) {
    if (copyEnd > s_crashCopy.begin.load(std::memory_order_relaxed))
        s_crashCopy.begin.store(copyEnd, std::memory_order_release);
}

u32 TextBytes(const wchar *text) {
    u32 chars = 0;
    while (text[chars]) ++chars;
    return (chars + 1) * (u32)sizeof(wchar);
}

bool TextEqual(const wchar *a, const wchar *b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

void FreeNode(LogNode *node) {
    CopyRelease(node->copyEnd);
    node->~LogNode();
    FREE(node);
}

void LogDeliver(u32 severity, const wchar *text) {
    for (auto &entry : s_sinks) {
        if (LogSinkProc sink = entry.load()) sink(severity, text);
    }
}

void LogQueueSink(u32 severity, const wchar *text) {
    u32 bytes = TextBytes(text);
    void *block = ALLOC((u32)sizeof(LogNode) + bytes);
    auto *node = new (block) LogNode;
    node->severity = severity;
    memcpy(MessageText(node), text, bytes);
    LogState &state = State();
    std::lock_guard<std::recursive_mutex> lock(state.lock);
    state.messages.LinkTail(node);
    node->copyEnd = (severity & LOG_SECRET) ? s_crashCopy.end.load(std::memory_order_relaxed)
                                            : CopyAppend(severity, text);
}

// Frees the messages every open queue has read (all of them when no queue is open). Under the lock.
void LogTrim(LogState &state) {
    while (LogNode *head = state.messages.Head()) {
        if (head->severity == LOG_NUM_LOGTYPES) break;
        FreeNode(head);
    }
}

// 1 when the same text came from the same place within the last LOG_REPEAT_MS. Under the lock.
u32 LogCheckRepeat(LogState &state, const char *sourceFile, s32 line, const wchar *text) {
    u32 now = TimeGetMs();
    while (LogRecent *head = state.recent.Head()) {
        if (now - head->time < LOG_REPEAT_MS) break;
        head->~LogRecent();
        FREE(head);
    }
    for (LogRecent *entry = state.recent.Head(); entry; entry = state.recent.Next(entry)) {
        if (entry->sourceFile == sourceFile && entry->line == line && TextEqual(RecentText(entry), text))
            return 1;
    }
    u32 bytes = TextBytes(text);
    void *block = ALLOC((u32)sizeof(LogRecent) + bytes);
    auto *entry = new (block) LogRecent;
    entry->sourceFile = sourceFile;
    entry->line = line;
    entry->time = now;
    memcpy(RecentText(entry), text, bytes);
    state.recent.LinkTail(entry);
    return 0;
}

void LogDeliverUnlessRepeat(u32 severity, const char *sourceFile, s32 line, const wchar *text) {
    LogState &state = State();
    u32 repeat;
    {
        std::lock_guard<std::recursive_mutex> lock(state.lock);
        repeat = LogCheckRepeat(state, sourceFile, line, text);
    }
    if (!repeat) LogDeliver(severity, text);
}

void AssertSeverity(u32 severity) {
    ASSERTMSG((severity & ~LOG_SECRET) < LOG_NUM_LOGTYPES, "severity >= 0 && severity < LOG_NUM_LOGTYPES");
}

void LogVPrintfNarrow(u32 severity, const char *format, va_list args) {
    char narrow[LOG_TEXT_CHARS];
    StrVPrintfA(narrow, arrsize(narrow), format, args);
    wchar text[LOG_TEXT_CHARS];
    g_rtlOsSeam.Get()->ansiToWide(text, narrow, arrsize(text));
    LogDeliver(severity, text);
}

// At exit the recent entries are deleted and the held messages freed; open cursors are only unlinked,
// their owners free them.
struct LogShutdown {
    ~LogShutdown() {
        LogState &state = State();
        std::lock_guard<std::recursive_mutex> lock(state.lock);
        while (LogRecent *entry = state.recent.Head()) {
            entry->~LogRecent();
            FREE(entry);
        }
        while (LogNode *node = state.messages.Head()) {
            if (node->severity == LOG_NUM_LOGTYPES)
                state.messages.Unlink(node);
            else
                FreeNode(node);
        }
    }
} s_logShutdown;

} // namespace

void LogPrintfA(u32 severity, const char *format, ...) {
    ASSERT(format);
    AssertSeverity(severity);
    va_list args;
    va_start(args, format);
    LogVPrintfNarrow(severity, format, args);
    va_end(args);
}

void LogVPrintf(u32 severity, const wchar *format, va_list args) {
    ASSERT(format);
    ASSERTMSG(args, "argListPtr");
    AssertSeverity(severity);
    wchar text[LOG_TEXT_CHARS];
    StrVPrintf(text, arrsize(text), format, args);
    LogDeliver(severity, text);
}

void LogPrintf(u32 severity, const wchar *format, ...) {
    va_list args;
    va_start(args, format);
    LogVPrintf(severity, format, args);
    va_end(args);
}

void LogPrintfAtA(u32 severity, const char *sourceFile, s32 line, const char *format, ...) {
    ASSERT(format);
    AssertSeverity(severity);
    char narrow[LOG_TEXT_CHARS];
    va_list args;
    va_start(args, format);
    StrVPrintfA(narrow, arrsize(narrow), format, args);
    va_end(args);
    wchar text[LOG_TEXT_CHARS];
    g_rtlOsSeam.Get()->ansiToWide(text, narrow, arrsize(text));
    LogDeliverUnlessRepeat(severity, sourceFile, line, text);
}

void LogPrintfAt(u32 severity, const char *sourceFile, s32 line, const wchar *format, ...) {
    ASSERT(format);
    AssertSeverity(severity);
    wchar text[LOG_TEXT_CHARS];
    va_list args;
    va_start(args, format);
    StrVPrintf(text, arrsize(text), format, args);
    va_end(args);
    LogDeliverUnlessRepeat(severity, sourceFile, line, text);
}

LogQueue *LogQueueCreate(u32 flags) {
    auto *queue = NEW(LogQueue);
    queue->severity = LOG_NUM_LOGTYPES;
    queue->reserved = 0;
    queue->delivered = 0;
    LogState &state = State();
    std::lock_guard<std::recursive_mutex> lock(state.lock);
    if (flags & LOG_QUEUE_FROM_OLDEST)
        state.messages.LinkHead(queue);
    else
        state.messages.LinkTail(queue);
    if (++state.queueCount == 1) {
        for (auto &entry : s_sinks) {
            if (!entry.load()) {
                entry = LogQueueSink;
                break;
            }
        }
    }
    return queue;
}

const wchar *LogQueueRead(LogQueue *queue, u32 *severity) {
    ASSERTMSG(queue, "logQ");
    LogState &state = State();
    std::lock_guard<std::recursive_mutex> lock(state.lock);
    LogNode *answer = nullptr;
    for (LogNode *node = state.messages.Next(queue); node; node = state.messages.Next(node)) {
        if (node->severity == LOG_NUM_LOGTYPES) continue;
        if (queue->delivered) {
            // Returned by the previous read.
            queue->delivered = 0;
            continue;
        }
        answer = node;
        break;
    }
    // The cursor stays just before the answer, so that the text outlives this call.
    if (answer)
        state.messages.Link(queue, LIST_LINK_BEFORE, answer);
    else
        state.messages.LinkTail(queue);
    LogTrim(state);
    if (!answer) {
        *severity = LOG_NUM_LOGTYPES;
        queue->delivered = 0;
        return nullptr;
    }
    *severity = answer->severity;
    queue->delivered = 1;
    return MessageText(answer);
}

void LogQueueDestroy(LogQueue *queue) {
    ASSERTMSG(queue, "logQ");
    LogState &state = State();
    std::lock_guard<std::recursive_mutex> lock(state.lock);
    delete queue;
    LogTrim(state);
    if (--state.queueCount == 0) {
        for (auto &entry : s_sinks) {
            if (entry.load() == LogQueueSink) entry = nullptr;
        }
    }
}

bool LogSinkAdd(LogSinkProc sink) {
    ASSERT(sink);
    LogState &state = State();
    std::lock_guard<std::recursive_mutex> lock(state.lock);
    for (auto &entry : s_sinks) {
        if (entry.load() == sink) return false;
    }
    for (auto &entry : s_sinks) {
        if (!entry.load()) {
            entry = sink;
            return true;
        }
    }
    return false;
}

void LogSinkRemove(LogSinkProc sink) {
    LogState &state = State();
    std::lock_guard<std::recursive_mutex> lock(state.lock);
    for (auto &entry : s_sinks) {
        if (entry.load() == sink) entry = nullptr;
    }
}

void LogCrashCopyRead(LogCrashCopyProc proc, void *param) {
    u64 end = s_crashCopy.end.load(std::memory_order_acquire);
    u64 position = s_crashCopy.begin.load(std::memory_order_acquire);
    char text[LOG_TEXT_CHARS * 3 + 1];
    while (position < end) {
        u32 offset = (u32)(position % LOG_CRASH_COPY_BYTES);
        u32 bytes;
        u16 severity, textBytes;
        memcpy(&bytes, s_crashCopy.ring + offset, 4);
        memcpy(&severity, s_crashCopy.ring + offset + 4, 2);
        memcpy(&textBytes, s_crashCopy.ring + offset + 6, 2);
        bool sane = bytes >= COPY_HEADER_BYTES && !(bytes & 7) && offset + bytes <= LOG_CRASH_COPY_BYTES &&
                    bytes <= end - position && textBytes <= bytes - COPY_HEADER_BYTES &&
                    textBytes < sizeof(text);
        if (sane) memcpy(text, s_crashCopy.ring + offset + COPY_HEADER_BYTES, textBytes);
        // Overwritten while it was copied: go on at the oldest entry still whole.
        std::atomic_thread_fence(std::memory_order_acquire);
        u64 begin = s_crashCopy.begin.load(std::memory_order_relaxed);
        if (begin > position) {
            position = begin;
            continue;
        }
        if (!sane) return;
        if (severity != COPY_PADDING) {
            text[textBytes] = 0;
            proc(severity, text, param);
        }
        position += bytes;
    }
}

u32 LogHeldMessageCount() {
    LogState &state = State();
    std::lock_guard<std::recursive_mutex> lock(state.lock);
    u32 count = 0;
    for (LogNode *node = state.messages.Head(); node; node = state.messages.Next(node)) {
        if (node->severity != LOG_NUM_LOGTYPES) ++count;
    }
    return count;
}
