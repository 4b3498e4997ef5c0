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

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

const char ERR_REPORT_FILE_NAME[] = "Kestrova.log";
// The program's own file name as the report names it.
const char ERR_PROGRAM_FILE_NAME[] = "tarnhollow";

const char ERR_DUMP_FILE_NAME[] = "Crash.dmp";
constexpr u32 ERR_DIALOG_TEXT_BYTES = 1024;
constexpr u32 ERR_TRACE_FRAMES = 100;
constexpr u32 ERR_STACK_LINES = 64;

// Texts of the crash dialog, copied in by ErrSetDialogText.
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

// The user's reply address; empty until the account's address is known (the sender address stands in).
char s_replyAddress[128];

void WriteAll(int fd, const char *data, size_t bytes) {
    while (bytes) {
        ssize_t n = write(fd, data, bytes);
        if (n <= 0) return;
        data += n;
        bytes -= (size_t)n;
    }
}

// Dotted IPv4 addresses of this host, separated by single spaces; empty when any step fails.
void HostAddresses(char *out, size_t chars) {
    out[0] = 0;
    char host[256];
    if (gethostname(host, sizeof(host)) != 0) return;
    host[sizeof(host) - 1] = 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0) return;
    size_t used = 0;
    for (addrinfo *ai = list; ai; ai = ai->ai_next) {
        char dotted[INET_ADDRSTRLEN];
        auto *sin = (sockaddr_in *)ai->ai_addr;
        if (!inet_ntop(AF_INET, &sin->sin_addr, dotted, sizeof(dotted))) continue;
        int n = snprintf(out + used, chars - used, "%s%s", used ? " " : "", dotted);
        if (n < 0 || (size_t)n >= chars - used) break;
        used += (size_t)n;
    }
    freeaddrinfo(list);
}

// Compares two log texts as the string module's unbounded compare does (0 when equal).
int StrCmpLogText(const wchar *a, const wchar *b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b ? 0 : (*a > *b ? 1 : -1);
}

} // namespace

void ErrBaseFolderPath(const char *name, char *out, u32 chars) {
    wchar base[260];
    OsGetBaseFolder(arrsize(base), base);
    char narrow[1024];
    OsStrWideToAnsi(narrow, base, sizeof(narrow));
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
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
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
    Dl_info module{};
    dladdr((void *)&ErrWriteAppSystemSections, &module);
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // Flags: 1 when a value is kept with the application title.
    ErrReportPrintf(
        report,
        "App: %s\r\nBaseAddr: %p\r\nProgramId: %u\r\nBuild: %u\r\nWhen: %d/%d/%d %02d:%02d:%02d\r\n"
        "Flags: %#x\r\n\r\n",
        ERR_PROGRAM_FILE_NAME, module.dli_fbase, ProgramGetId(), ProgramGetBuild(), local.tm_mon + 1,
        local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
        OsGetAppValue() ? 1u : 0u);

    char name[129] = "*unknown*";
    if (gethostname(name, sizeof(name) - 1) != 0) strcpy(name, "*unknown*");
    name[128] = 0;
    char addresses[257];
    HostAddresses(addresses, sizeof(addresses));

    OsSystemInfo info;
    OsGetSystemInfo(&info);
    ErrReportPrintf(report, "*--> %s <--*\r\n", "System");
    ErrReportPrintf(
        report,
        "Name: %s\r\nIpAddr: %s\r\nProcessors: %u [%.*s:%d:%d:%d]\r\nOSVersion: %d.%d (%s bit)\r\n\r\n", name,
        addresses, (unsigned)info.processors, 12, info.vendor, (info.signature >> 8) & 0xF,
        (info.signature >> 4) & 0xF, info.signature & 0xF, info.osMajor, info.osMinor,
        sizeof(void *) == 8 ? "64" : "32");
}

void ErrWriteThreadSection(ErrReport *report, ErrStackWalker *walker, u64 threadId, const wchar *threadName,
                           const ucontext_t *context, bool memoryDumps) {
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
    unsigned long long segments = reg(REG_CSGSFS);
    ErrReportPrintf(report,
                    "rax=%016llx rbx=%016llx rcx=%016llx rdx=%016llx\r\n"
                    "rsi=%016llx rdi=%016llx r8=%016llx r9=%016llx\r\n"
                    "r10=%016llx r11=%016llx r12=%016llx r13=%016llx\r\n"
                    "r14=%016llx r15=%016llx\r\n"
                    "rip=%016llx rsp=%016llx rbp=%016llx\r\n"
                    "cs=%04llx gs=%04llx fs=%04llx efl=%08llx\r\n\r\n",
                    reg(REG_RAX), reg(REG_RBX), reg(REG_RCX), reg(REG_RDX), reg(REG_RSI), reg(REG_RDI),
                    reg(REG_R8), reg(REG_R9), reg(REG_R10), reg(REG_R11), reg(REG_R12), reg(REG_R13),
                    reg(REG_R14), reg(REG_R15), reg(REG_RIP), reg(REG_RSP), reg(REG_RBP), segments & 0xFFFF,
                    (segments >> 16) & 0xFFFF, (segments >> 32) & 0xFFFF, reg(REG_EFL));

    // Memory the registers point at: six 16-byte lines around each, where readable.
    if (memoryDumps) {
        static const struct {
            const char *name;
            int index;
        } dumped[] = {{"rax", REG_RAX}, {"rbx", REG_RBX}, {"rcx", REG_RCX},
                      {"rdx", REG_RDX}, {"rsi", REG_RSI}, {"rdi", REG_RDI}};
        for (const auto &d : dumped) {
            u64 centre = reg(d.index) & ~3ull;
            for (int offset = -32; offset <= 48; offset += 16) {
                u32 words[4];
                u64 address = centre + (u64)(i64)offset;
                if (!DbgReadMemory(address, words, sizeof(words))) continue;
                ErrReportPrintf(report, "%s%+3d %016llx  %08x %08x %08x %08x \r\n", d.name, offset,
                                (unsigned long long)address, words[0], words[1], words[2], words[3]);
            }
        }
    }

    ErrReportPrintf(report, "\r\n");
    ErrReportPrintf(report, "*--> %s <--*\r\n", "Code");
    for (int offset = -32; offset <= 48; offset += 16) {
        u8 b[16];
        u64 address = reg(REG_RIP) + (u64)(i64)offset;
        if (!DbgReadMemory(address, b, sizeof(b))) continue;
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
        ErrReportPrintf(report, "Pc:%016llx Fr:%016llx Rt:%016llx Arg:%08x %08x %08x %08x \r\n",
                        (unsigned long long)frame.pc, (unsigned long long)frame.frame,
                        (unsigned long long)frame.returnAddress, (u32)frame.args[0], (u32)frame.args[1],
                        (u32)frame.args[2], (u32)frame.args[3]);
    }
    ErrReportPrintf(report, "\r\n");

    ErrReportPrintf(report, "*--> %s <--*\r\n", "Stack");
    u64 sp = reg(REG_RSP);
    for (u32 line = 0; line < ERR_STACK_LINES; ++line, sp += 16) {
        u32 words[4];
        if (!DbgReadMemory(sp, words, sizeof(words))) break;
        ErrReportPrintf(report, "%016llx  %08x %08x %08x %08x ", (unsigned long long)sp, words[0], words[1],
                        words[2], words[3]);
        ErrReportAppendPrintable(report, words, sizeof(words));
        ErrReportPrintf(report, "\r\n");
    }
    ErrReportPrintf(report, "\r\n");
}

void ErrWriteErrorLogs(ErrReport *report) {
    ErrReportPrintf(report, "*--> %s <--*\r\n", "Error Logs");
    // The last four texts written: a message equal to one of them is skipped, so a run of repeats is
    // printed once. Copies, since a text read from the queue lives only until its next read.
    wchar recent[4][LOG_TEXT_CHARS] = {};
    u32 next = 0;
    LogQueue *queue = LogQueueCreate(LOG_QUEUE_FROM_OLDEST);
    u32 severity;
    while (const wchar *text = LogQueueRead(queue, &severity)) {
        bool repeat = false;
        for (const wchar *seen : recent) repeat = repeat || !StrCmpLogText(seen, text);
        if (repeat) continue;
        u32 i = 0;
        for (; text[i] && i < LOG_TEXT_CHARS - 1; ++i) recent[next][i] = text[i];
        recent[next][i] = 0;
        next = (next + 1) % arrsize(recent);
        // The report's printf is the C library's, which cannot print UTF-16: the text is narrowed first.
        char narrow[LOG_TEXT_CHARS * 3];
        OsStrWideToAnsi(narrow, text, sizeof(narrow));
        ErrReportPrintf(report, "(%u) %s\r\n", severity, narrow);
    }
    LogQueueDestroy(queue);
    ErrReportPrintf(report, "\r\n");
}

u32 ErrSaveShowAndDump(ErrReport *report, ErrStackWalker *walker, const void *exceptionInfo, const char *kind,
                       const char *sourceFile, s32 line) {
    ErrReportAppendToFile(report);
    ExeHideTopmostWindow();
    ErrShowCrashDialog(walker->programName, kind, sourceFile, line, ERR_REPORT_TEXT_BYTES, report->text);
    ErrWriteMiniDump(walker, exceptionInfo != nullptr);
    return 0x22;
}

void ErrWriteMiniDump(const ErrStackWalker *walker, bool withException) {
    char path[1024];
    ErrBaseFolderPath(ERR_DUMP_FILE_NAME, path, sizeof(path));
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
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
        if (DIR *tasks = opendir("/proc/self/task")) {
            while (dirent *entry = readdir(tasks)) {
                if (threadCount >= MAX_DUMP_THREADS) break;
                u32 tid = (u32)strtoul(entry->d_name, nullptr, 10);
                if (!tid || tid == walker->dumpThreadId) continue;
                if (!ErrCaptureThreadContext(tid, &contexts[threadCount], OTHER_THREAD_WAIT_MS)) continue;
                threads[threadCount] = {tid, &contexts[threadCount]};
                ++threadCount;
            }
            closedir(tasks);
        }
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
    DbgMiniDumpWriteDump(fd, DBG_MD_WITH_INDIRECT_MEMORY, threads, threadCount,
                         withException && walker->dumpContext ? &exception : nullptr);
    close(fd);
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
