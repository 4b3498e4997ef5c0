#include "base/os/exe/errdump/edreport.h"

#include "base/core/assert.h"
#include "base/os/exe/errdump/edexcept.h"
#include "base/os/osfolder.h"
#include "base/os/osstr.h"
#include "base/os/ossysinfo.h"
#include "base/os/osutil.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "platform/dbghelp/pdbghelp.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

const char ERR_REPORT_FILE_NAME[] = "Kestrova.log";
// The program's own file name as the report names it.
const char ERR_PROGRAM_FILE_NAME[] = "tarnhollow";

const char ERR_DUMP_FILE_NAME[] = "Crash.dmp";
constexpr u32 ERR_DIALOG_TEXT_BYTES = 1024;
constexpr u32 ERR_TRACE_FRAMES = 100;

// Texts of the crash dialog, copied in by ErrSetDialogText. The long ones are written as joined literals.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wstring-concatenation"
char s_dialogTexts[ERR_DIALOG_TEXTS][ERR_DIALOG_TEXT_BYTES] = {
    "&Send report to Kestrova",
    "Don't send",
    "A serious error has occurred that prevents the program from continuing to run; however, your help can "
    "help prevent this error from occurring in the future by reporting the error to Kestrova. Please press "
    "the send button to report this error.",
    "Your assistance in tracking this error is greatly appreciated, and your email address will not be used "
    "for any purpose other than in relation to this error report.",
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Kestrova. Your help is appreciated!",
    "An error prevented your email from being sent to Kestrova!",
    "Cancel send:%u",
    "Sho&w details >>",
};
#pragma clang diagnostic pop

// The user's reply address; empty until the account's address is known (the sender address stands in).
char s_replyAddress[128];

void WriteAll(int fd, const char *data, size_t bytes) {
    while (bytes) {
        ssize_t n = write(fd, data, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        bytes -= (size_t)n;
    }
}

// What the application and system sections need of services that lock or allocate (the module table, the
// processor and system probes, the time zone), gathered once at start-up: the fatal road only reads it.
struct StartupInfo {
    const void *baseAddress;
    OsSystemInfo system;
    i64 utcOffset; // seconds east of UTC at start-up
};
StartupInfo s_startupInfo;

// Dotted IPv4 addresses of this host's interfaces, separated by single spaces, without loopback ones;
// empty when any step fails. Asks the kernel directly: a name lookup would lock and allocate.
void HostAddresses(char *out, size_t chars) {
    out[0] = 0;
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return;
    ifreq requests[32];
    ifconf list{};
    list.ifc_len = sizeof(requests);
    list.ifc_req = requests;
    int result = ioctl(sock, SIOCGIFCONF, &list);
    close(sock);
    if (result != 0) return;
    size_t used = 0;
    for (u32 i = 0; i < (u32)list.ifc_len / sizeof(ifreq); ++i) {
        sockaddr_in address;
        memcpy(&address, &requests[i].ifr_addr, sizeof(address));
        if (address.sin_family != AF_INET) continue;
        u32 value = ntohl(address.sin_addr.s_addr);
        if ((value >> 24) == 127) continue;
        int n = snprintf(out + used, chars - used, "%s%u.%u.%u.%u", used ? " " : "", value >> 24,
                         (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
        if (n < 0 || (size_t)n >= chars - used) {
            out[used] = 0;
            break;
        }
        used += (size_t)n;
    }
}

// The executable's folder with a trailing '/', from the kernel's link (the base folder before one is set).
void ExecutableFolder(char *out, u32 chars) {
    ssize_t n = readlink("/proc/self/exe", out, chars - 1);
    out[n > 0 ? n : 0] = 0;
    char *slash = strrchr(out, '/');
    if (slash) slash[1] = 0;
}

// Opens a report file for writing without following a symbolic link at its path and only when it is a
// regular file; readable by the user only, an existing file included. -1 when it cannot be used.
int OpenReportFile(const char *path, int flags) {
    int fd = open(path, flags | O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fchmod(fd, 0600) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Decimal text of a number, for names built on the fatal road.
void PutDecimal(char *out, u64 value) {
    char digits[24];
    u32 n = 0;
    do digits[n++] = (char)('0' + value % 10);
    while (value /= 10);
    while (n) *out++ = digits[--n];
    *out = 0;
}

// A report file of a name no file has yet beside path: its stem, the process id and a number, then path's
// extension ("Kestrova.4711.0.log"). -1 when none can be made.
int OpenFreshReportFile(const char *path, char *out, u32 chars) {
    const char *slash = strrchr(path, '/');
    const char *dot = strrchr(slash ? slash : path, '.');
    const size_t stem = dot ? (size_t)(dot - path) : strlen(path);
    const char *extension = dot ? dot : "";
    if (stem + strlen(extension) + 48 > chars) return -1;
    for (u64 n = 0; n < 100; ++n) {
        memcpy(out, path, stem);
        char *p = out + stem;
        *p++ = '.';
        PutDecimal(p, (u64)getpid());
        p += strlen(p);
        *p++ = '.';
        PutDecimal(p, n);
        strcat(p, extension);
        const int fd = OpenReportFile(out, O_CREAT | O_EXCL);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return -1;
    }
    return -1;
}

} // namespace

void ErrReportGatherStartupInfo() {
    Dl_info module{};
    if (dladdr((void *)&ErrReportGatherStartupInfo, &module)) s_startupInfo.baseAddress = module.dli_fbase;
    OsGetProcessorInfo(&s_startupInfo.system);
    time_t now = time(nullptr);
    struct tm local {};
    if (localtime_r(&now, &local)) s_startupInfo.utcOffset = local.tm_gmtoff;
}

void ErrBaseFolderPath(const char *name, char *out, u32 chars) {
    wchar base[260];
    char narrow[1024];
    if (OsPeekBaseFolder(arrsize(base), base))
        OsStrWideToAnsi(narrow, base, sizeof(narrow));
    else
        ExecutableFolder(narrow, sizeof(narrow));
    // A path too long for the buffer is cut (and then names no file that exists).
    if (snprintf(out, chars, "%s%s", narrow, name) >= (int)chars) out[chars - 1] = 0;
}

ErrReport *ErrReportAlloc() {
    void *memory =
        mmap(nullptr, sizeof(ErrReport), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    auto *report = (ErrReport *)memory;
    report->used = 0;
    report->text[0] = 0;
    report->text[ERR_REPORT_TEXT_BYTES] = 0;
    char path[1024];
    ErrBaseFolderPath(ERR_REPORT_FILE_NAME, path, sizeof(path));
    OsStrAnsiToWide(report->reportPath, path, arrsize(report->reportPath));
    return report;
}

void ErrReportFree(ErrReport *report) {
    if (report) munmap(report, sizeof(ErrReport));
}

void ErrReportVPrintf(ErrReport *report, const char *format, va_list args) {
    u32 room = ERR_REPORT_TEXT_BYTES - report->used;
    if (room <= 1) return;
    char *start = report->text + report->used;
    int n = vsnprintf(start, room, format, args);
    if (n < 0) {
        *start = 0;
        return;
    }
    u32 written = (u32)n < room ? (u32)n : room - 1;
    // Only "\r\n" breaks a line in a report: a lone line feed becomes a space.
    for (u32 i = 0; i < written; ++i) {
        char prev = (start + i == report->text) ? 0 : *(start + i - 1);
        if (start[i] == '\n' && prev != '\r') start[i] = ' ';
    }
    report->used += written;
}

void ErrReportPrintf(ErrReport *report, const char *format, ...) {
    va_list args;
    va_start(args, format);
    ErrReportVPrintf(report, format, args);
    va_end(args);
}

void ErrReportAppendPrintable(ErrReport *report, const void *bytes, u32 count) {
    if (report->used + count >= ERR_REPORT_TEXT_BYTES) return;
    auto *src = (const unsigned char *)bytes;
    for (u32 i = 0; i < count; ++i) {
        unsigned char c = src[i];
        report->text[report->used++] = (c < 32 || c > 126) ? '.' : (char)c;
    }
}

void ErrReportAppendToFile(ErrReport *report) {
    char path[1024];
    OsStrWideToAnsi(path, report->reportPath, sizeof(path));
    // The report may hold what the user typed and addresses: readable by the user only.
    int fd = OpenReportFile(path, O_CREAT | O_APPEND);
    if (fd < 0) {
        // Something else lies at the path (a link, a pipe, a folder, another user's file): the report goes
        // to a new file beside it, which says so, and later reports of the process follow it there.
        char fresh[1100];
        fd = OpenFreshReportFile(path, fresh, sizeof(fresh));
        if (fd < 0) return;
        static const char NOTE[] = "*--> Report File <--*\r\nNot written to ";
        WriteAll(fd, NOTE, sizeof(NOTE) - 1);
        WriteAll(fd, path, strlen(path));
        static const char WHY[] = ": it is no file of this user's; this report is ";
        WriteAll(fd, WHY, sizeof(WHY) - 1);
        WriteAll(fd, fresh, strlen(fresh));
        WriteAll(fd, "\r\n\r\n", 4);
        OsStrAnsiToWide(report->reportPath, fresh, arrsize(report->reportPath));
    }
    WriteAll(fd, report->text, strlen(report->text));
    close(fd);
}

void ErrStackWalkerOpen(ErrStackWalker *walker) {
    ssize_t n = readlink("/proc/self/exe", walker->programPath, sizeof(walker->programPath) - 1);
    walker->programPath[n > 0 ? n : 0] = 0;
    const char *slash = strrchr(walker->programPath, '/');
    walker->programName = slash ? slash + 1 : walker->programPath;
    size_t folder = (size_t)(walker->programName - walker->programPath);
    memcpy(walker->programFolder, walker->programPath, folder);
    walker->programFolder[folder] = 0;
    walker->stackWalk = DbgStackWalk;
    walker->dumpContext = nullptr;
    walker->dumpThreadId = 0;
    walker->exceptionCode = 0;
    walker->exceptionAddress = 0;
    walker->faultAddress = 0;
    walker->faultWritten = false;
}

void ErrStackWalkerClose(ErrStackWalker *walker) {
    walker->stackWalk = ErrStackWalkFail;
}

bool ErrStackWalkFail(DbgStackFrame *frame) {
    return false;
}

void ErrWriteAppSystemSections(ErrReport *report) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The local time from the zone's offset at start-up: the time zone's own conversion takes a lock.
    constexpr u64 FILE_TIME_1970 = 116444736000000000ull, TICKS_PER_SECOND = 10000000;
    OsTimeDesc local;
    OsTimeToDesc(FILE_TIME_1970 + (u64)(now.tv_sec + s_startupInfo.utcOffset) * TICKS_PER_SECOND, &local);
    // Flags: 1 when a value is kept with the application title.
    ErrReportPrintf(
        report,
        "App: %s\r\nBaseAddr: %p\r\nProgramId: %u\r\nBuild: %u\r\nWhen: %d/%d/%d %02d:%02d:%02d\r\n"
        "Flags: %#x\r\n\r\n",
        ERR_PROGRAM_FILE_NAME, s_startupInfo.baseAddress, ProgramGetId(), ProgramGetBuild(), local.month,
        local.day, local.year, local.hour, local.minute, local.second, OsGetAppValue() ? 1u : 0u);

    char name[129] = "*unknown*";
    if (gethostname(name, sizeof(name) - 1) != 0) strcpy(name, "*unknown*");
    name[128] = 0;
    char addresses[257];
    HostAddresses(addresses, sizeof(addresses));

    const OsSystemInfo &info = s_startupInfo.system;
    ErrReportPrintf(report, "*--> %s <--*\r\n", "System");
    ErrReportPrintf(
        report,
        "Name: %s\r\nIpAddr: %s\r\nProcessors: %u [%.*s:%d:%d:%d]\r\nOSVersion: %d.%d (%s bit)\r\n\r\n", name,
        addresses, (unsigned)info.processors, 12, info.vendor, (info.signature >> 8) & 0xF,
        (info.signature >> 4) & 0xF, info.signature & 0xF, info.osMajor, info.osMinor,
        sizeof(void *) == 8 ? "64" : "32");
}

void ErrWriteThreadSection(ErrReport *report, ErrStackWalker *walker, u64 threadId, const wchar *threadName,
                           const ucontext_t *context) {
    char name[64];
    OsStrWideToAnsi(name, threadName ? threadName : u"", sizeof(name));
    ErrReportPrintf(report, "*--> %sThread %#llx <--*\r\n", name, (unsigned long long)threadId);
    if (!context) {
        // A thread whose registers could not be taken: named only.
        ErrReportPrintf(report, "\r\n");
        return;
    }
    const greg_t *r = context->uc_mcontext.gregs;
    auto reg = [r](int index) { return (unsigned long long)r[index]; };
    // A register may hold eight bytes of whatever the thread was working on, a key or a password among them:
    // their values go to the minidump only (when one is written), never into the text, which the dialog
    // shows and the mail carries.
    ErrReportPrintf(report, "Registers: kept out of this text\r\n\r\n");

    // Memory the registers point at and the raw stack may hold what the user typed, keys and passwords:
    // they go to the local minidump only, never into the report's text, which the dialog shows and the
    // mail carries. For the same reason code bytes are shown only where the instruction pointer lies in
    // code, and the trace gives no stack words.
    ErrReportPrintf(report, "\r\n");
    ErrReportPrintf(report, "*--> %s <--*\r\n", "Code");
    bool inCode = DbgIsCodeAddress(reg(REG_RIP));
    for (int offset = -32; offset <= 48 && inCode; offset += 16) {
        u8 b[16];
        u64 address = reg(REG_RIP) + (u64)(i64)offset;
        if (!DbgIsCodeAddress(address) || !DbgIsCodeAddress(address + sizeof(b) - 1) ||
            !DbgReadMemory(address, b, sizeof(b)))
            continue;
        ErrReportPrintf(report,
                        "%016llx  %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x ",
                        (unsigned long long)address, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8],
                        b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
        ErrReportAppendPrintable(report, b, sizeof(b));
        ErrReportPrintf(report, "\r\n");
    }
    ErrReportPrintf(report, "\r\n");

    ErrReportPrintf(report, "*--> %s <--*\r\n", "Trace");
    DbgStackFrame frame{};
    frame.pc = reg(REG_RIP);
    frame.frame = reg(REG_RBP);
    frame.stack = reg(REG_RSP);
    bool (*walk)(DbgStackFrame *) = walker && walker->stackWalk ? walker->stackWalk : ErrStackWalkFail;
    for (u32 i = 0; i < ERR_TRACE_FRAMES && walk(&frame); ++i) {
        ErrReportPrintf(report, "Pc:%016llx Fr:%016llx Rt:%016llx\r\n", (unsigned long long)frame.pc,
                        (unsigned long long)frame.frame, (unsigned long long)frame.returnAddress);
    }
    ErrReportPrintf(report, "\r\n");

    ErrReportPrintf(report, "*--> %s <--*\r\n", "Stack");
    ErrReportPrintf(report, "\r\n");
}

namespace {

// The error logs section's state: the last four texts written; a message equal to one of them is
// skipped, so a run of repeats is printed once.
struct ErrorLogsWriter {
    ErrReport *report;
    char recent[4][LOG_TEXT_CHARS * 3];
    u32 next;
};

void WriteLogMessage(u32 severity, const char *text, void *param) {
    auto *w = (ErrorLogsWriter *)param;
    for (const char *seen : w->recent) {
        if (!strcmp(seen, text)) return;
    }
    snprintf(w->recent[w->next], sizeof(w->recent[w->next]), "%s", text);
    w->next = (w->next + 1) % arrsize(w->recent);
    ErrReportPrintf(w->report, "(%u) %s\r\n", severity, text);
}

} // namespace

void ErrWriteErrorLogs(ErrReport *report) {
    ErrReportPrintf(report, "*--> %s <--*\r\n", "Error Logs");
    // From the log's crash copy: no lock, no allocation, and no line marked secret.
    ErrorLogsWriter writer;
    writer.report = report;
    for (auto &text : writer.recent) text[0] = 0;
    writer.next = 0;
    LogCrashCopyRead(WriteLogMessage, &writer);
    ErrReportPrintf(report, "\r\n");
}

u32 ErrSaveShowAndDump(ErrReport *report, ErrStackWalker *walker, const void *exceptionInfo, const char *kind,
                       const char *sourceFile, s32 line) {
    ErrReportAppendToFile(report);
    // The dialog and the mail run in a fresh process of the program; the game's window is not hidden
    // from here, as that needs the window layer's lock.
    ErrShowCrashDialogProcess(walker->programName, kind, sourceFile, line, report->text);
    ErrWriteMiniDump(walker, exceptionInfo != nullptr);
    return 0x22;
}

namespace {

// Thread ids of this process from /proc/self/task, read with the system call itself: the directory
// stream of the C library allocates.
template <typename Fn> void ForEachThreadId(Fn fn) {
    int dir = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    alignas(8) char buffer[4096];
    long n;
    while ((n = syscall(SYS_getdents64, dir, buffer, sizeof(buffer))) > 0) {
        for (long at = 0; at < n;) {
            // A record: u64 inode, s64 offset, u16 record length, u8 type, the terminated name.
            u16 length;
            memcpy(&length, buffer + at + 16, sizeof(length));
            const char *name = buffer + at + 19;
            u32 tid = 0;
            for (; *name >= '0' && *name <= '9'; ++name) tid = tid * 10 + (u32)(*name - '0');
            if (tid && !*name && !fn(tid)) {
                close(dir);
                return;
            }
            at += length ? length : n;
        }
    }
    close(dir);
}

} // namespace

void ErrWriteMiniDump(const ErrStackWalker *walker, bool withException) {
    // Written under a new name and renamed over the old dump, so that a link at its path is replaced,
    // never followed.
    char path[1024], temporary[1100];
    ErrBaseFolderPath(ERR_DUMP_FILE_NAME, path, sizeof(path));
    size_t length = strlen(path);
    if (length + 32 > sizeof(temporary)) return;
    memcpy(temporary, path, length);
    temporary[length] = '.';
    PutDecimal(temporary + length + 1, (u64)getpid());
    strcat(temporary, ".tmp");
    int fd = OpenReportFile(temporary, O_CREAT | O_EXCL);
    if (fd < 0 && unlink(temporary) == 0) fd = OpenReportFile(temporary, O_CREAT | O_EXCL);
    if (fd < 0) return;
    // The failing thread first, then every other thread of the process that answers in time.
    constexpr u32 MAX_DUMP_THREADS = 64;
    constexpr u32 OTHER_THREAD_WAIT_MS = 200;
    size_t contextBytes = sizeof(ucontext_t) * MAX_DUMP_THREADS;
    void *memory = mmap(nullptr, contextBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    auto *contexts = memory == MAP_FAILED ? nullptr : (ucontext_t *)memory;
    DbgDumpThread threads[MAX_DUMP_THREADS];
    u32 threadCount = 0;
    if (walker->dumpContext) threads[threadCount++] = {walker->dumpThreadId, walker->dumpContext};
    if (contexts) {
        ForEachThreadId([&](u32 tid) {
            if (threadCount >= MAX_DUMP_THREADS) return false;
            if (tid == walker->dumpThreadId) return true;
            if (ErrCaptureThreadContext(tid, &contexts[threadCount], OTHER_THREAD_WAIT_MS)) {
                threads[threadCount] = {tid, &contexts[threadCount]};
                ++threadCount;
            }
            return true;
        });
    }
    DbgDumpException exception{};
    if (withException) {
        exception.threadId = walker->dumpThreadId;
        exception.code = walker->exceptionCode;
        exception.address = walker->exceptionAddress;
        if (walker->exceptionCode == 0xC0000005) {
            // As the system describes an access violation: read or write, then the address.
            exception.parameterCount = 2;
            exception.parameters[0] = walker->faultWritten ? 1 : 0;
            exception.parameters[1] = walker->faultAddress;
        }
    }
    bool written = DbgMiniDumpWriteDump(fd, DBG_MD_WITH_INDIRECT_MEMORY, threads, threadCount,
                                        withException && walker->dumpContext ? &exception : nullptr);
    close(fd);
    if (!written || rename(temporary, path) != 0) unlink(temporary);
    if (contexts) munmap(contexts, contextBytes);
}

void ErrSetDialogText(u32 index, const char *text) {
    if (index >= ERR_DIALOG_TEXTS) return;
    snprintf(s_dialogTexts[index], ERR_DIALOG_TEXT_BYTES, "%s", text ? text : "");
}

const char *ErrGetDialogText(u32 index) {
    return index < ERR_DIALOG_TEXTS ? s_dialogTexts[index] : "";
}

void ErrSetReplyAddress(const wchar *address) {
    OsStrWideToAnsi(s_replyAddress, address ? address : u"", sizeof(s_replyAddress));
    // An address never adds a line to the mail.
    for (char *p = s_replyAddress; *p; ++p) {
        if (*p == '\r' || *p == '\n') *p = ' ';
    }
}

const char *ErrGetReplyAddress() {
    return s_replyAddress;
}
