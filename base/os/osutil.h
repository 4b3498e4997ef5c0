// Small operating-system services: the performance counter and calendar conversions, GUIDs, computer and
// user names, file access for everyone, the x87 precision guard, the breakpoint filter, the base folder,
// the application title and the process priority.
#pragma once

#include "base/core/types.h"

// Performance counter: 100-ns ticks of the monotonic clock.
u64 OsTimeGetPerfCounter();
u64 OsTimeGetPerfFrequency();
u64 OsTimePerfToMilliseconds(u64 count);
u32 OsTimePerfToMicroseconds(u64 count);

// Calendar times are file times: 100-ns units since 1601-01-01 00:00 UTC.
struct OsTimeDesc {
    u32 year, month, day;
    u32 weekday; // 0 Sunday
    u32 hour, minute, second;
};
// A packed day-minute date: low 16 bits days since 1900-01-01, high 16 bits minutes into the day.
u64 OsTimeFromDayMinute(u32 packed);
// The date of a file time (UTC, or local time); an out-of-range time gives a zeroed record.
void OsTimeToDesc(u64 fileTime, OsTimeDesc *desc);
void OsTimeToLocalDesc(u64 fileTime, OsTimeDesc *desc);
// The file time of a date (weekday ignored); 0 when the date is not valid.
u64 OsTimeFromDesc(const OsTimeDesc *desc);
// Bits of the user's time format: 4 with leading-zero hours ("hh" in either case), 1 for a 24-hour clock
// ('H'), else 2 with an AM/PM marker ('t').
constexpr u32 OS_CLOCK_24_HOUR = 1, OS_CLOCK_AM_PM = 2, OS_CLOCK_LEADING_ZERO = 4;
u32 OsTimeGetClockFormat();
// The same bits for a time picture in the system's letters (H, h, m, s, t).
u32 OsTimeClockFormatOf(const char *picture);
// A C time format (%H, %I, %p, %r, %T ...) written as such a picture.
void OsTimePictureFromFormat(const char *format, char *picture, u32 chars);

// 16 random bytes of a version-4 GUID; 0 with a zero-filled GUID when none can be made.
int OsCreateGuid(u8 guid[16]);
// Host name (at most 15 characters) and user name (at most 256), widened; empty on failure.
void OsGetComputerName(u32 chars, wchar *out);
void OsGetUserName(u32 chars, wchar *out);
// Lets every user read the file (and run it where its owner may); write access stays with the owner.
void OsFileAllowEveryone(const wchar *path);

// x87 precision-control bits (mask 0x300).
u32 OsFpuGetPrecision();
// Sets them when they differ; returns the previous bits.
u32 OsFpuSetPrecision(u32 bits);

// The exception record a filter looks at.
struct OsExceptionInfo {
    u32 code;
    const void *address; // of the faulting instruction
    u64 *instructionPointer;
};
constexpr u32 OS_EXCEPTION_BREAKPOINT = 0x80000003;
constexpr i32 OS_EXCEPTION_EXECUTE_HANDLER = 1;
constexpr i32 OS_EXCEPTION_CONTINUE_EXECUTION = -1;
// Steps over a stray breakpoint instruction; anything else, or a breakpoint followed by a return or
// another breakpoint, goes to the handler.
i32 OsExceptionSkipBreakpoint(OsExceptionInfo *exception);

// The base folder, with a trailing '/'. When none is set yet, the executable's folder is taken, stored
// and created.
void OsGetBaseFolder(u32 chars, wchar *out);
// The base folder once it is set or was read, without taking a lock or creating anything (for the
// fatal-error handler); false before that.
bool OsPeekBaseFolder(u32 chars, wchar *out);
// Ignored when a base folder is already set (or was already read); otherwise stored and created.
void OsSetBaseFolder(const wchar *path);
// Tests: the folder taken instead of the executable's when none is set (null or empty: the executable's
// again), so that the processes of one test executable running side by side keep their crash reports
// and settings apart. Changes nothing once the base folder is chosen.
void OsBaseFolderTestSetDefault(const wchar *path);
// Tests: forgets the chosen base folder, so that the next set or read chooses again (a forked test child
// that keeps its reports apart from its parent's).
void OsBaseFolderTestReset();
// The executable's folder with a trailing '/', narrow (UTF-8).
void OsGetExecutableDirAnsi(char *out, u32 chars);

// The title of the program's message boxes (initially "The application") and the value kept with it,
// which the crash report prints.
void OsSetAppTitle(const char *title, u32 value);
const char *OsGetAppTitle();
u32 OsGetAppValue();

// Starts the media-center shell where the system has one (never here).
void OsLaunchMediaCenter();

// Process priority classes.
constexpr u32 OS_PRIORITY_NORMAL = 0x20, OS_PRIORITY_IDLE = 0x40;
// Every thread of the process runs at the class's scheduling priority. Idle is applied only where the
// process may return to normal afterwards; the class asked for is remembered either way.
void OsSetPriorityClass(u32 priorityClass);
u32 OsGetPriorityClass();
