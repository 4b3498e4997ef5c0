#include "base/rtl/log.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exeheap.h"
#include "base/os/osstr.h"
#include "base/rtl/list.h"
#include "base/rtl/time.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>

namespace {

// ---------------------------------------------------------------------------------------------------
// Formatting. Until the string module's bounded printf routines are in place, log texts are formatted
// here: each conversion goes through the C library's snprintf, except the string and character
// conversions, which follow the program's rule that %s and %c take the format's own width and %S and
// %C the other width (UTF-16 text is char16_t, which the C library cannot print).

template <typename C> struct FormatOut {
    C *dst;
    u32 chars;
    u32 used = 0;

    void Put(C c) {
        if (used + 1 < chars) dst[used++] = c;
    }
    void PutAscii(const char *text, u32 count) {
        for (u32 i = 0; i < count; ++i) Put((C)(unsigned char)text[i]);
    }
    // A string of the output's width, cut to precision (when not negative) and padded to width.
    void PutPadded(const C *text, int width, int precision, bool left) {
        u32 length = 0;
        while (text[length] && (precision < 0 || length < (u32)precision)) ++length;
        u32 pad = width > (int)length ? (u32)width - length : 0;
        if (!left)
            for (u32 i = 0; i < pad; ++i) Put(' ');
        for (u32 i = 0; i < length; ++i) Put(text[i]);
        if (left)
            for (u32 i = 0; i < pad; ++i) Put(' ');
    }
};

// Narrows or widens a string argument into the output's width.
const char *ToWidth(const char *text, char *, u32) {
    return text;
}
const wchar *ToWidth(const wchar *text, wchar *, u32) {
    return text;
}
const char *ToWidth(const wchar *text, char *buffer, u32 chars) {
    OsStrWideToAnsi(buffer, text, chars);
    return buffer;
}
const wchar *ToWidth(const char *text, wchar *buffer, u32 chars) {
    OsStrAnsiToWide(buffer, text, chars);
    return buffer;
}

template <typename C, typename Arg>
void PutString(FormatOut<C> &out, const Arg *text, int width, int precision, bool left) {
    static const C NULL_TEXT[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
    // Wide to narrow may take three bytes per unit.
    C buffer[LOG_TEXT_CHARS * (sizeof(C) == 1 ? 3 : 1)];
    const C *converted = text ? ToWidth(text, buffer, arrsize(buffer)) : NULL_TEXT;
    out.PutPadded(converted, width, precision, left);
}

// Formats into dst (chars characters, always terminated when chars > 0); returns the characters
// written. Output that does not fit is cut.
template <typename C> u32 LogVFormat(C *dst, u32 chars, const C *format, va_list args) {
    FormatOut<C> out{dst, chars};
    if (!chars) return 0;
    using OtherC = std::conditional_t<sizeof(C) == 1, wchar, char>;
    const C *p = format;
    while (*p) {
        if (*p != '%') {
            out.Put(*p++);
            continue;
        }
        const C *start = p++;
        char spec[64];
        u32 specLen = 0;
        auto add = [&](char c) {
            if (specLen + 1 < sizeof(spec)) spec[specLen++] = c;
        };
        add('%');
        bool left = false, starLeft = false;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') {
            if (*p == '-') left = true;
            add((char)*p++);
        }
        int width = -1, precision = -1;
        if (*p == '*') {
            width = va_arg(args, int);
            if (width < 0) left = starLeft = true, width = -width;
            ++p;
        } else if (*p >= '0' && *p <= '9') {
            width = 0;
            while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        }
        if (*p == '.') {
            ++p;
            precision = 0;
            if (*p == '*') {
                precision = va_arg(args, int);
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') precision = precision * 10 + (*p++ - '0');
            }
        }
        char widthText[32];
        if (width >= 0) {
            if (starLeft) add('-');
            int n = snprintf(widthText, sizeof(widthText), "%d", width);
            for (int i = 0; i < n; ++i) add(widthText[i]);
        }
        if (precision >= 0) {
            int n = snprintf(widthText, sizeof(widthText), ".%d", precision);
            for (int i = 0; i < n; ++i) add(widthText[i]);
        }
        int longs = 0;
        char size = 0; // h, j, z, t or L
        while (*p == 'h' || *p == 'l' || *p == 'j' || *p == 'z' || *p == 't' || *p == 'L') {
            if (*p == 'l')
                ++longs;
            else
                size = (char)*p;
            add((char)*p++);
        }
        C conversion = *p;
        if (!conversion) {
            // A cut-off conversion is printed as it stands.
            for (const C *q = start; q < p; ++q) out.Put(*q);
            break;
        }
        ++p;
        add((char)conversion);
        spec[specLen] = 0;
        char number[512];
        int n = -1;
        switch (conversion) {
        case '%': out.Put('%'); break;
        case 'd':
        case 'i':
            if (longs >= 2 || size == 'j')
                n = snprintf(number, sizeof(number), spec, va_arg(args, long long));
            else if (longs == 1 || size == 'z' || size == 't')
                n = snprintf(number, sizeof(number), spec, va_arg(args, long));
            else
                n = snprintf(number, sizeof(number), spec, va_arg(args, int));
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            if (longs >= 2 || size == 'j')
                n = snprintf(number, sizeof(number), spec, va_arg(args, unsigned long long));
            else if (longs == 1 || size == 'z' || size == 't')
                n = snprintf(number, sizeof(number), spec, va_arg(args, unsigned long));
            else
                n = snprintf(number, sizeof(number), spec, va_arg(args, unsigned));
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (size == 'L')
                n = snprintf(number, sizeof(number), spec, va_arg(args, long double));
            else
                n = snprintf(number, sizeof(number), spec, va_arg(args, double));
            break;
        case 'p':
            // Upper-case hexadecimal, at least 8 digits.
            n = snprintf(number, sizeof(number), "%08llX",
                         (unsigned long long)(unsigned_ptr)va_arg(args, void *));
            break;
        case 's': PutString(out, va_arg(args, const C *), width, precision, left); break;
        case 'S': PutString(out, va_arg(args, const OtherC *), width, precision, left); break;
        case 'c': {
            C text[2] = {(C)va_arg(args, int), 0};
            out.PutPadded(text, width, -1, left);
            break;
        }
        case 'C': {
            OtherC text[2] = {(OtherC)va_arg(args, int), 0};
            PutString(out, text, width, -1, left);
            break;
        }
        case 'n':
            // Never written through: a log text must not write into the caller's memory.
            (void)va_arg(args, void *);
            break;
        default:
            for (const C *q = start; q < p; ++q) out.Put(*q);
            break;
        }
        if (n > 0) out.PutAscii(number, (u32)n < sizeof(number) ? (u32)n : (u32)sizeof(number) - 1);
    }
    dst[out.used] = 0;
    return out.used;
}

} // namespace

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
    LogVFormat(narrow, arrsize(narrow), format, args);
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
    LogVFormat(text, arrsize(text), format, args);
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
    LogVFormat(narrow, arrsize(narrow), format, args);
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
    LogVFormat(text, arrsize(text), format, args);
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

u32 LogHeldMessageCount() {
    LogState &state = State();
    std::lock_guard<std::recursive_mutex> lock(state.lock);
    u32 count = 0;
    for (LogNode *node = state.messages.Head(); node; node = state.messages.Next(node)) {
        if (node->severity != LOG_NUM_LOGTYPES) ++count;
    }
    return count;
}
