#include "base/os/exe/errdump/edreport.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osfolder.h"
#include "base/os/osstr.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <cpuid.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <arpa/inet.h>
#include <sys/mman.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

const char ERR_REPORT_FILE_NAME[] = "Kestrova.log";
// The program's own file name as the report names it.
const char ERR_PROGRAM_FILE_NAME[] = "tarnhollow";

const char *s_dialogTexts[10] = {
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
    snprintf(out, chars, "%s%s", narrow, name);
}

ErrReport *ErrReportAlloc() {
    void *memory = mmap(nullptr, sizeof(ErrReport), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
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
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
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
}

void ErrStackWalkerClose(ErrStackWalker *walker) {}

void ErrWriteAppSystemSections(ErrReport *report) {
    Dl_info info{};
    dladdr((void *)&ErrWriteAppSystemSections, &info);
    time_t now = time(nullptr);
    struct tm local{};
    localtime_r(&now, &local);
    // Flags: bit 0 is the value kept with the application title (0 until the window services set one).
    ErrReportPrintf(report,
                    "App: %s\r\nBaseAddr: %p\r\nProgramId: %u\r\nBuild: %u\r\nWhen: %d/%d/%d %02d:%02d:%02d\r\n"
                    "Flags: %#x\r\n\r\n",
                    ERR_PROGRAM_FILE_NAME, info.dli_fbase, ProgramGetId(), ProgramGetBuild(), local.tm_mon + 1,
                    local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, 0u);

    char name[129] = "*unknown*";
    if (gethostname(name, sizeof(name) - 1) != 0) strcpy(name, "*unknown*");
    name[128] = 0;
    char addresses[257];
    HostAddresses(addresses, sizeof(addresses));

    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    char vendor[13] = {};
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
        memcpy(vendor, &ebx, 4);
        memcpy(vendor + 4, &edx, 4);
        memcpy(vendor + 8, &ecx, 4);
    }
    unsigned signature = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) signature = eax;
    long processors = sysconf(_SC_NPROCESSORS_ONLN);

    int major = 0, minor = 0;
    struct utsname uts;
    if (uname(&uts) == 0) sscanf(uts.release, "%d.%d", &major, &minor);

    ErrReportPrintf(report, "*--> %s <--*\r\n", "System");
    ErrReportPrintf(report, "Name: %s\r\nIpAddr: %s\r\nProcessors: %u [%.*s:%d:%d:%d]\r\nOSVersion: %d.%d (%s bit)\r\n\r\n",
                    name, addresses, (unsigned)(processors > 0 ? processors : 1), 12, vendor,
                    (signature >> 8) & 0xF, (signature >> 4) & 0xF, signature & 0xF, major, minor,
                    sizeof(void *) == 8 ? "64" : "32");
}

void ErrWriteThreadSection(ErrReport *report, ErrStackWalker *walker, u64 threadId, const wchar *threadName,
                           const ucontext_t *context, bool memoryDumps) {
    char name[64];
    OsStrWideToAnsi(name, threadName ? threadName : u"", sizeof(name));
    ErrReportPrintf(report, "*--> %sThread %#llx <--*\r\n", name, (unsigned long long)threadId);
    if (context) {
        const greg_t *r = context->uc_mcontext.gregs;
        ErrReportPrintf(report,
                        "rax=%016llx rbx=%016llx rcx=%016llx rdx=%016llx\r\n"
                        "rsi=%016llx rdi=%016llx r8=%016llx r9=%016llx\r\n"
                        "r10=%016llx r11=%016llx r12=%016llx r13=%016llx\r\n"
                        "r14=%016llx r15=%016llx\r\n"
                        "rip=%016llx rsp=%016llx rbp=%016llx efl=%08llx\r\n\r\n",
                        (unsigned long long)r[REG_RAX], (unsigned long long)r[REG_RBX],
                        (unsigned long long)r[REG_RCX], (unsigned long long)r[REG_RDX],
                        (unsigned long long)r[REG_RSI], (unsigned long long)r[REG_RDI],
                        (unsigned long long)r[REG_R8], (unsigned long long)r[REG_R9],
                        (unsigned long long)r[REG_R10], (unsigned long long)r[REG_R11],
                        (unsigned long long)r[REG_R12], (unsigned long long)r[REG_R13],
                        (unsigned long long)r[REG_R14], (unsigned long long)r[REG_R15],
                        (unsigned long long)r[REG_RIP], (unsigned long long)r[REG_RSP],
                        (unsigned long long)r[REG_RBP], (unsigned long long)r[REG_EFL]);
    } else {
        ErrReportPrintf(report, "\r\n");
    }
    // Memory around the registers, the code bytes, the trace and the raw stack are written by the
    // crash-report module once it is in place.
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
    // The crash dialog and the minidump follow once the window and dump stand-ins exist.
    return 0x22;
}

void ErrSetDialogText(u32 index, const char *text) {
    if (index < arrsize(s_dialogTexts)) s_dialogTexts[index] = text;
}
