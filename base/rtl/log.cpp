#include "base/rtl/log.h"

#include "base/rtl/str.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/osstr.h"
#include "base/rtl/list.h"
#include "base/rtl/time.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>

// ---------------------------------------------------------------------------------------------------
// The message list, the recent list and the sink table.

// A node of the message list: a message (severity 0..3, its text behind the node) or a queue cursor
// (severity LOG_NUM_LOGTYPES).
struct LogNode {
    TLink link;
    u32 severity;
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
    static LogState *s_state = new LogState;
    return *s_state;
}

// Read without the lock by the logging calls, written under it.
std::atomic<LogSinkProc> s_sinks[LOG_NUM_LOGTYPES];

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
    node->~LogNode();
    MemFree(node);
}

void LogDeliver(u32 severity, const wchar *text) {
    for (auto &entry : s_sinks) {
        if (LogSinkProc sink = entry.load()) sink(severity, text);
    }
}

void LogQueueSink(u32 severity, const wchar *text) {
    u32 bytes = TextBytes(text);
    void *block = MemAlloc((u32)sizeof(LogNode) + bytes, 0, __FILE__, __LINE__);
    auto *node = new (block) LogNode;
    node->severity = severity;
    memcpy(MessageText(node), text, bytes);
    LogState &state = State();
    std::lock_guard<std::recursive_mutex> lock(state.lock);
    state.messages.LinkTail(node);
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
        MemFree(head);
    }
    for (LogRecent *entry = state.recent.Head(); entry; entry = state.recent.Next(entry)) {
        if (entry->sourceFile == sourceFile && entry->line == line && TextEqual(RecentText(entry), text))
            return 1;
    }
    u32 bytes = TextBytes(text);
    void *block = MemAlloc((u32)sizeof(LogRecent) + bytes, 0, __FILE__, __LINE__);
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
    ASSERTMSG(severity < LOG_NUM_LOGTYPES, "severity >= 0 && severity < LOG_NUM_LOGTYPES");
}

void LogVPrintfNarrow(u32 severity, const char *format, va_list args) {
    char narrow[LOG_TEXT_CHARS];
    StrVPrintfA(narrow, arrsize(narrow), format, args);
    wchar text[LOG_TEXT_CHARS];
    OsStrAnsiToWide(text, narrow, arrsize(text));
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
            MemFree(entry);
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
    OsStrAnsiToWide(text, narrow, arrsize(text));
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
    auto *queue = new LogQueue;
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

u32 LogHeldMessageCount() {
    LogState &state = State();
    std::lock_guard<std::recursive_mutex> lock(state.lock);
    u32 count = 0;
    for (LogNode *node = state.messages.Head(); node; node = state.messages.Next(node)) {
        if (node->severity != LOG_NUM_LOGTYPES) ++count;
    }
    return count;
}
