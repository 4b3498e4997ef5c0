// Diagnostic messages, delivered to up to four sinks. The one sink the program registers keeps every
// message in a shared message list that any number of log queues read independently; the list holds
// each message until every open queue has passed it.
#pragma once

#include "base/core/types.h"

#include <cstdarg>

// Severities 0 to 3: 2 for most failures the caller recovers from, 1 for notices. A queue cursor in
// the message list carries LOG_NUM_LOGTYPES, and LogQueueRead reports it when there is no message.
constexpr u32 LOG_NUM_LOGTYPES = 4;
// Longer messages are cut to LOG_TEXT_CHARS - 1 characters.
constexpr u32 LOG_TEXT_CHARS = 1024;
// A repeat of the same text from the same source line within this time is dropped by LogPrintfAt.
constexpr u32 LOG_REPEAT_MS = 10000;

// Severity flag of a line that holds a credential (a password, a token, a key, an account's address with
// its password). Every caller that logs one passes it, e.g. LogPrintfA(2 | LOG_SECRET, ...). The line
// reaches the sinks (their severity carries the flag) and the log queues (LogQueueRead gives it back), but
// never the crash report's copy below, so no crash report, dialog or mail carries it.
constexpr u32 LOG_SECRET = 1u << 8;

// LogQueueCreate flags.
constexpr u32 LOG_QUEUE_FROM_OLDEST = 1 << 0; // read every message still held, not only new ones

using LogSinkProc = void (*)(u32 severity, const wchar *text);
struct LogQueue;

void LogPrintfA(u32 severity, const char *format, ...) __attribute__((format(printf, 2, 3)));
void LogPrintf(u32 severity, const wchar *format, ...);
void LogVPrintf(u32 severity, const wchar *format, va_list args);
// Like LogPrintfA and LogPrintf, but a message logged from the same source file (compared by address)
// and line with the same text within the last LOG_REPEAT_MS of TimeGetMs is dropped.
void LogPrintfAtA(u32 severity, const char *sourceFile, s32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
void LogPrintfAt(u32 severity, const char *sourceFile, s32 line, const wchar *format, ...);

// Opens a queue: it reads the messages logged from now on, or with LOG_QUEUE_FROM_OLDEST every message
// still held. The first open queue registers the message list's sink.
LogQueue *LogQueueCreate(u32 flags);
// The queue's next message, or null (severity LOG_NUM_LOGTYPES). The text stays valid until this
// queue reads again or is destroyed.
const wchar *LogQueueRead(LogQueue *queue, u32 *severity);
// Closing the last queue frees every held message and unregisters the sink.
void LogQueueDestroy(LogQueue *queue);

// Adds a sink in the first empty entry of the sink table; false when the table is full or holds it
// already. Sinks run on the logging thread, without the lock.
bool LogSinkAdd(LogSinkProc sink);
void LogSinkRemove(LogSinkProc sink);

// Number of messages the list holds (for tests and diagnostics).
u32 LogHeldMessageCount();

// The crash report's copy of the held messages: the newest LOG_CRASH_COPY_BYTES of them as UTF-8, less
// the secret lines. It is read without taking a lock or allocating, so a fatal-signal handler can print
// it whatever state the log and the heap are in. A message being written while it is read is left out.
constexpr u32 LOG_CRASH_COPY_BYTES = 256 * 1024;
using LogCrashCopyProc = void (*)(u32 severity, const char *textUtf8, void *param);
void LogCrashCopyRead(LogCrashCopyProc proc, void *param);
