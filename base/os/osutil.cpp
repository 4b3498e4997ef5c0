/*
 * Wraps Linux and POSIX calls into process-wide services, among them the base folder, clock and
 * calendar arithmetic, identity lookups, x87 control and process priority. The base folder is
 * chosen at most once under a lock and then published through an atomic flag, so that a peek can
 * read it without locking. The calendar functions meet in one day count: file times are split into
 * days and ticks, and the days are converted to and from dates relative to 1970. Priority changes
 * have a lock of their own and remember the nice value to go back to. A static initialiser hands
 * the text layer its window callbacks.
 */
#include "base/os/osutil.h"

#include "base/core/assert.h"
#include "base/os/osansi.h"
#include "base/os/ospath.h"
#include "base/os/osstr.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "platform/window/pwindow.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <pwd.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Held through the choice, the directory creation and the copy out, so two first callers cannot
// store different folders.
std::mutex s_baseLock;
bool s_baseSet;
wchar s_baseFolder[MAX_PATH];
// The folder tests take instead of the executable's; empty when none is given.
wchar s_testDefaultFolder[MAX_PATH];
// Set once the folder is stored, which never changes afterwards: readable without the lock.
std::atomic<bool> s_basePublished;

// Stores the folder with a trailing '/' and creates it.
void StoreBaseFolder(const wchar *path) {
    PathMake(s_baseFolder, MAX_PATH, nullptr, path, nullptr, nullptr);
    // If the path comes out empty, as it may when the executable cannot be named, the root is
    // taken, so the stored folder is not empty.
    if (!s_baseFolder[0]) StrCopy(s_baseFolder, u"/", MAX_PATH);
    PathCreateDirectory(s_baseFolder, PATH_CREATE_ALL);
    s_baseSet = true;
    // Comes last, with release order: a thread whose acquire load sees true also sees the finished
    // text.
    s_basePublished.store(true, std::memory_order_release);
}

// The executable's folder with a trailing '/'; empty when the executable cannot be named.
void GetExecutableDir(wchar *out, u32 chars) {
    // Cutting at the file name keeps the slash before it: "/opt/app/run" becomes "/opt/app/".
    PathGetExecutable(out, chars);
    *PathGetFileName(out) = 0;
}

} // namespace

// Works the folder out afresh on each call, so neither a base folder that was set nor the test
// default changes the answer. A failed conversion gives an empty string.
void OsGetExecutableDirAnsi(char *out, u32 chars) {
    ASSERT(chars);
    wchar dir[MAX_PATH];
    GetExecutableDir(dir, MAX_PATH);
    if (!OsPathToNarrow(dir, out, chars)) out[0] = 0;
}

void OsGetBaseFolder(u32 chars, wchar *out) {
    ASSERT(chars);
    std::lock_guard<std::mutex> lock(s_baseLock);
    if (!s_baseSet) {
        wchar exeDir[MAX_PATH];
        if (s_testDefaultFolder[0])
            StrCopy(exeDir, s_testDefaultFolder, MAX_PATH);
        else
            GetExecutableDir(exeDir, MAX_PATH);
        StoreBaseFolder(exeDir);
    }
    StrCopy(out, s_baseFolder, chars);
}

// Copies by hand and takes no lock. The text is cut to chars - 1 characters and terminated, and
// the result is still true: with chars 4, "/opt/" comes out as "/op".
bool OsPeekBaseFolder(u32 chars, wchar *out) {
    if (!chars || !s_basePublished.load(std::memory_order_acquire)) return false;
    u32 i = 0;
    for (; s_baseFolder[i] && i + 1 < chars; ++i) out[i] = s_baseFolder[i];
    out[i] = 0;
    return true;
}

void OsSetBaseFolder(const wchar *path) {
    ASSERT(path);
    std::lock_guard<std::mutex> lock(s_baseLock);
    if (s_baseSet) return;
    StoreBaseFolder(path);
}

// Null is stored as an empty string, which OsGetBaseFolder reads as no test folder.
void OsBaseFolderTestSetDefault(const wchar *path) {
    std::lock_guard<std::mutex> lock(s_baseLock);
    StrCopy(s_testDefaultFolder, path ? path : u"", MAX_PATH);
}

// The flag is withdrawn before the text is cleared, so a later peek returns false instead of an
// empty folder. The test default stays in force for the next choice.
void OsBaseFolderTestReset() {
    std::lock_guard<std::mutex> lock(s_baseLock);
    s_basePublished.store(false, std::memory_order_release);
    s_baseSet = false;
    s_baseFolder[0] = 0;
}

// ---- performance counter

namespace {

constexpr u64 PERF_FREQUENCY = 10000000; // 100-ns ticks
// 1601-01-01 as days before 1970-01-01.
constexpr i64 DAYS_1601_TO_1970 = 134774;
constexpr u64 TICKS_PER_SECOND = 10000000;
constexpr u64 TICKS_PER_DAY = 864000000000ull;
constexpr u64 TICKS_PER_MINUTE = 600000000ull;
// 1601-01-01 to 1900-01-01 is 299 * 365 + 72 leap days = 109207 days, times TICKS_PER_DAY.
constexpr u64 FILETIME_1900 = 94354848000000000ull;
// The largest date the calendar conversions accept.
constexpr u32 YEAR_MIN = 1601, YEAR_MAX = 30827;

// Days since 1970-01-01 of a proleptic Gregorian date.
i64 DaysFromCivil(i64 y, u32 m, u32 d) {
    // Years are counted from March, so January and February belong to the year before. The leap
    // day then ends the year and needs no special case.
    y -= m <= 2;
    i64 era = (y >= 0 ? y : y - 399) / 400;
    u32 yoe = (u32)(y - era * 400);
    // (153 * n + 2) / 5 is the number of days before month n, with March as 0: April gives 155 / 5
    // = 31, May 308 / 5 = 61. For m > 2 the -3 wraps as unsigned and the sum comes back to m - 3.
    u32 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    u32 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 Gregorian years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01 the era is 4 and doe 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + (i64)doe - 719468;
}

// Inverse of DaysFromCivil, with the same March-based years and 400-year eras.
void CivilFromDays(i64 z, i64 *y, u32 *m, u32 *d) {
    z += 719468;
    // Subtracting 146096 first makes the division round down for negative day counts, so doe stays
    // within 0 to 146096.
    i64 era = (z >= 0 ? z : z - 146096) / 146097;
    u32 doe = (u32)(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last term matters on the final day of an
    // era: for doe 146096 it gives 145999 / 365 = 399, where 146000 would give year 400.
    u32 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    u32 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    u32 mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = (i64)yoe + era * 400 + (*m <= 2);
}

bool IsLeap(u32 y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Needs m from 1 to 12. OsTimeFromDesc tests the month before it calls this in the same condition.
u32 DaysInMonth(u32 y, u32 m) {
    static const u8 days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

char s_appTitle[256] = "The application";
u32 s_appValue;
std::mutex s_priorityLock;
u32 s_priorityClass = OS_PRIORITY_NORMAL;
// True while the nice value is really lowered; s_originalNice has a meaning only then.
// s_priorityClass holds the class asked for even when nothing was lowered.
bool s_priorityLowered;
int s_originalNice;

} // namespace

u64 OsTimeGetPerfCounter() {
    timespec ts;
    // The call stands outside ASSERT, so it runs whatever the macro expands to.
    int result = clock_gettime(CLOCK_MONOTONIC, &ts) == 0;
    ASSERT(result);
    return (u64)ts.tv_sec * PERF_FREQUENCY + (u64)ts.tv_nsec / 100;
}

u64 OsTimeGetPerfFrequency() {
    return PERF_FREQUENCY;
}

// Multiplies before dividing to keep fractions of a second: 25000 ticks give 2 ms. The product
// wraps after about 58 years of ticks.
u64 OsTimePerfToMilliseconds(u64 count) {
    return count * 1000 / PERF_FREQUENCY;
}

// Meant for intervals: the 32-bit result wraps after about 71 minutes.
u32 OsTimePerfToMicroseconds(u64 count) {
    return (u32)(count * 1000000 / PERF_FREQUENCY);
}

// ---- calendar

u64 OsTimeFromDayMinute(u32 packed) {
    // 0x003C0001 is day 1, minute 60: 1900-01-02 01:00. Minutes past 1439 run on into the next
    // day.
    return (u64)(packed & 0xFFFF) * TICKS_PER_DAY + (u64)(packed >> 16) * TICKS_PER_MINUTE + FILETIME_1900;
}

void OsTimeToDesc(u64 fileTime, OsTimeDesc *desc) {
    ASSERT(desc);
    memset(desc, 0, sizeof(*desc));
    // Times with the top bit set are out of range and leave the record zeroed.
    if (fileTime >= 0x8000000000000000ull) return;
    u64 days = fileTime / TICKS_PER_DAY;
    u64 rest = (fileTime % TICKS_PER_DAY) / TICKS_PER_SECOND;
    i64 y;
    u32 m, d;
    CivilFromDays((i64)days - DAYS_1601_TO_1970, &y, &m, &d);
    desc->year = (u32)y;
    desc->month = m;
    desc->day = d;
    desc->weekday = (u32)((days + 1) % 7); // 1601-01-01 was a Monday
    desc->hour = (u32)(rest / 3600);
    desc->minute = (u32)(rest / 60 % 60);
    desc->second = (u32)(rest % 60);
}

void OsTimeToLocalDesc(u64 fileTime, OsTimeDesc *desc) {
    ASSERT(desc);
    // The offset in force at that moment in the user's time zone.
    time_t t = (time_t)((i64)(fileTime / TICKS_PER_SECOND) - DAYS_1601_TO_1970 * 86400);
    // If the zone lookup fails the offset is 0 and the result is UTC.
    struct tm local {};
    i64 offset = localtime_r(&t, &local) ? (i64)local.tm_gmtoff : 0;
    i64 shifted = (i64)fileTime + offset * (i64)TICKS_PER_SECOND;
    // A zone west of Greenwich can move the first hours of 1601 below zero; the signed sum shows
    // this instead of wrapping.
    if (shifted < 0) {
        memset(desc, 0, sizeof(*desc));
        return;
    }
    OsTimeToDesc((u64)shifted, desc);
}

u64 OsTimeFromDesc(const OsTimeDesc *desc) {
    ASSERT(desc);
    if (desc->year < YEAR_MIN || desc->year > YEAR_MAX || desc->month < 1 || desc->month > 12 ||
        desc->day < 1 || desc->day > DaysInMonth(desc->year, desc->month) || desc->hour > 23 ||
        desc->minute > 59 || desc->second > 59) {
        return 0;
    }
    // YEAR_MAX keeps the result below the limit OsTimeToDesc accepts. 1601-01-01 00:00:00 gives 0
    // too, the same value as an invalid date.
    i64 days = DaysFromCivil(desc->year, desc->month, desc->day) + DAYS_1601_TO_1970;
    return (u64)days * TICKS_PER_DAY +
           ((u64)desc->hour * 3600 + desc->minute * 60 + desc->second) * TICKS_PER_SECOND;
}

// "HH:mm:ss" gives 4 | 1 = 5 and "h:mm tt" gives 2. An 'H' takes precedence, so a 24-hour picture
// gets no AM/PM bit.
u32 OsTimeClockFormatOf(const char *picture) {
    u32 bits = 0;
    if (StrStrIA(picture, "hh")) bits |= OS_CLOCK_LEADING_ZERO;
    if (StrChrA(picture, 'H')) {
        bits |= OS_CLOCK_24_HOUR;
    } else if (StrChrA(picture, 't')) {
        bits |= OS_CLOCK_AM_PM;
    }
    return bits;
}

// "%I:%M:%S %p" becomes "hh:mm:ss tt". Unlisted conversions are dropped, other characters are
// copied, and a '%' at the very end counts as an ordinary character.
void OsTimePictureFromFormat(const char *format, char *picture, u32 chars) {
    ASSERT(chars);
    picture[0] = 0;
    for (const char *p = format; *p; ++p) {
        const char *piece = nullptr;
        char literal[2] = {*p, 0};
        if (*p == '%' && p[1]) {
            switch (*++p) {
            case 'H': piece = "HH"; break;
            case 'k': piece = "H"; break;
            case 'I': piece = "hh"; break;
            case 'l': piece = "h"; break;
            case 'M': piece = "mm"; break;
            case 'S': piece = "ss"; break;
            case 'p':
            case 'P': piece = "tt"; break;
            case 'r': piece = "hh:mm:ss tt"; break;
            case 'R': piece = "HH:mm"; break;
            case 'T': piece = "HH:mm:ss"; break;
            default: piece = ""; break;
            }
        } else {
            piece = literal;
        }
        StrCatA(picture, piece, chars);
    }
}

u32 OsTimeGetClockFormat() {
    // The user's LC_TIME, without touching the process's locale.
    locale_t locale = newlocale(LC_TIME_MASK, "", (locale_t)0);
    if (!locale) locale = newlocale(LC_TIME_MASK, "C", (locale_t)0);
    char picture[80];
    // The format string belongs to the locale object, so it is translated before freelocale.
    OsTimePictureFromFormat(locale ? nl_langinfo_l(T_FMT, locale) : "%H:%M:%S", picture, arrsize(picture));
    if (locale) freelocale(locale);
    return OsTimeClockFormatOf(picture);
}

// ---- identity and files

int OsCreateGuid(u8 guid[16]) {
    if (getrandom(guid, 16, 0) != 16) {
        memset(guid, 0, 16);
        return 0;
    }
    // The third group is stored low byte first, so its high byte is byte 7: 0xAB becomes 0x4B.
    guid[7] = (u8)((guid[7] & 0x0F) | 0x40); // version 4 in the high nibble of the third group
    guid[8] = (u8)((guid[8] & 0x3F) | 0x80); // variant 1
    return 1;
}

void OsGetComputerName(u32 chars, wchar *out) {
    ASSERT(chars);
    char host[256];
    char name[16] = "";
    if (gethostname(host, sizeof(host)) == 0) {
        // gethostname need not terminate a name it had to cut.
        host[sizeof(host) - 1] = 0;
        StrCopyA(name, host, arrsize(name));
    }
    OsStrAnsiToWide(out, name, chars);
}

void OsGetUserName(u32 chars, wchar *out) {
    ASSERT(chars);
    char name[257] = "";
    char buffer[4096];
    struct passwd entry, *found = nullptr;
    // A user without an entry returns 0 but leaves found null, hence both tests. A name too long
    // for the buffer is left out, not cut.
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found && found->pw_name &&
        StrLenA(found->pw_name) < arrsize(name)) {
        StrCopyA(name, found->pw_name, arrsize(name));
    }
    OsStrAnsiToWide(out, name, chars);
}

void OsFileAllowEveryone(const wchar *path) {
    char narrow[4096];
    if (!path || !OsPathToNarrow(path, narrow, sizeof(narrow))) return;
    struct stat st;
    if (stat(narrow, &st) != 0) return;
    mode_t mode = st.st_mode & 07777;
    mode |= S_IRUSR | S_IRGRP | S_IROTH;
    // Directories need the execute bit to be entered. 0600 becomes 0644 for a file, and 0700
    // becomes 0755.
    if (S_ISDIR(st.st_mode) || (mode & S_IXUSR)) mode |= S_IXUSR | S_IXGRP | S_IXOTH;
    if (mode != (st.st_mode & 07777)) chmod(narrow, mode);
}

// ---- processor state

u32 OsFpuGetPrecision() {
#if defined(__i386__) || defined(__x86_64__)
    u16 control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    return control & 0x300;
#else
    return 0x300;
#endif
}

u32 OsFpuSetPrecision(u32 bits) {
#if defined(__i386__) || defined(__x86_64__)
    u16 control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    u32 previous = control & 0x300;
    if (previous != (bits & 0x300)) {
        // Replaces the two precision bits and keeps the rounding and exception-mask bits as they
        // were.
        control = (u16)((control & ~0x300) | (bits & 0x300));
        __asm__ volatile("fldcw %0" : : "m"(control));
    }
    return previous;
#else
    return 0x300;
#endif
}

i32 OsExceptionSkipBreakpoint(OsExceptionInfo *exception) {
    if (exception->code != OS_EXCEPTION_BREAKPOINT) return OS_EXCEPTION_EXECUTE_HANDLER;
    // Read the two bytes through the kernel so that an unreadable address fails instead of faulting.
    u8 bytes[2];
    iovec local{bytes, 2}, remote{const_cast<void *>(exception->address), 2};
    // Bytes CC C3 or CC CC go to the handler, while CC 90 is stepped over by one byte, the length
    // of the instruction. A read that brings fewer than two bytes is stepped over as well.
    if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == 2 && bytes[0] == 0xCC &&
        (bytes[1] == 0xC3 || bytes[1] == 0xCC)) {
        return OS_EXCEPTION_EXECUTE_HANDLER;
    }
    *exception->instructionPointer += 1;
    return OS_EXCEPTION_CONTINUE_EXECUTION;
}

// ---- application title, media center, priority

void OsSetAppTitle(const char *title, u32 value) {
    StrCopyA(s_appTitle, title ? title : "", arrsize(s_appTitle));
    s_appValue = value;
}

const char *OsGetAppTitle() {
    return s_appTitle;
}

u32 OsGetAppValue() {
    return s_appValue;
}

void OsLaunchMediaCenter() {
    // The media-center shell belongs to one edition of the other system only: the window service never
    // reports that edition, so there is never a shell to start.
    if (!PwGetSystemMetric(PW_SM_MEDIACENTER)) return;
    LogPrintfA(1, "OsLaunchMediaCenter: no media-center shell on this system");
}

namespace {

// Sets the nice value of every thread of the process (the value is per thread here).
void SetProcessNice(int nice) {
    // Threads started later inherit the value from the thread that creates them. Without the task
    // list, just the calling thread is changed.
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks) {
        setpriority(PRIO_PROCESS, 0, nice);
        return;
    }
    while (dirent *entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        setpriority(PRIO_PROCESS, (id_t)atoi(entry->d_name), nice);
    }
    closedir(tasks);
}

} // namespace

void OsSetPriorityClass(u32 priorityClass) {
    std::lock_guard<std::mutex> lock(s_priorityLock);
    s_priorityClass = priorityClass;
    // The s_priorityLowered test keeps a repeated idle request from recording 19 as the value to
    // return to.
    if (priorityClass == OS_PRIORITY_IDLE && !s_priorityLowered) {
        // Lowering is one-way without the right to raise the priority again: then it is not done at all.
        rlimit limit{};
        // -1 is a valid nice value, so errno is what tells a failure apart.
        errno = 0;
        int nice = getpriority(PRIO_PROCESS, 0);
        // A limit of L lets the nice value go down to 20 - L: returning to nice 0 needs a limit of
        // at least 20.
        if (errno == 0 && getrlimit(RLIMIT_NICE, &limit) == 0 &&
            (limit.rlim_cur == RLIM_INFINITY || (i64)limit.rlim_cur >= 20 - nice)) {
            s_originalNice = nice;
            SetProcessNice(19);
            s_priorityLowered = true;
        }
    } else if (priorityClass != OS_PRIORITY_IDLE && s_priorityLowered) {
        SetProcessNice(s_originalNice);
        s_priorityLowered = false;
    }
}

u32 OsGetPriorityClass() {
    std::lock_guard<std::mutex> lock(s_priorityLock);
    return s_priorityClass;
}

// ---- window services of the text layer

namespace {

u32 GetWindowTextProc(void *window, wchar *dst, u32 chars) {
    char narrow[1024];
    if (!PwGetWindowText((PwWindow)window, narrow, sizeof(narrow))) return 0;
    return OsStrAnsiToWide(dst, narrow, chars);
}

bool SetWindowTextProc(void *window, const wchar *text) {
    char narrow[1024];
    OsStrWideToAnsi(narrow, text, sizeof(narrow));
    return PwSetWindowText((PwWindow)window, narrow);
}

// Another instance shows itself by a window of the program's classes titled with the instance name.
bool FindInstanceWindow(const char *title) {
    return PwFindWindow("Kestrova", title, true);
}

// Start-up initialiser: the text layer reaches windows through these from the first call on.
const bool s_windowServicesRegistered = [] {
    OsSetWindowTextProcs(GetWindowTextProc, SetWindowTextProc);
    OsSetInstanceWindowFinder(FindInstanceWindow);
    return true;
}();

} // namespace
