#include "base/os/exe/exeheap.h"

#include "base/os/exe/errdump/edreport.h"
#include "base/rtl/log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {

struct MemReport {
    int file = -1;
    bool showBox = false;
    const char *fileName = nullptr;
};

void BlockReporter(void *context, s32 line, const char *sourceFile, u32 bytes, const void *block) {
    auto *report = (MemReport *)context;
    if (report->file < 0) {
        char path[4096];
        ErrBaseFolderPath(report->fileName, path, sizeof(path));
        report->file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (report->file < 0)
            LogPrintfA(2, "Unable to create file '%s' (%u)", report->fileName, (unsigned)errno);
    }
    char text[512];
    int n = snprintf(text, sizeof(text), "offset %p size %u %s:%d\r\n", block, bytes,
                     sourceFile ? sourceFile : "", line);
    if (n < 0) return;
    if (n >= (int)sizeof(text)) n = sizeof(text) - 1;
    if (report->file >= 0 && write(report->file, text, (size_t)n) < 0) {
        // A report that cannot be written is dropped; the program is ending anyway.
    }
}

} // namespace

void MemGetStatus(MemStatus *status) {
    memset(status, 0, sizeof(*status));
    struct sysinfo info;
    if (sysinfo(&info) != 0) return;
    u64 unit = info.mem_unit ? info.mem_unit : 1;
    u64 total = info.totalram * unit, avail = (info.freeram + info.bufferram) * unit;
    status->totalPhysMb = (u32)(total >> 20);
    status->availPhysMb = (u32)(avail >> 20);
    status->totalPageFileMb = (u32)((info.totalswap * unit) >> 20);
    status->availPageFileMb = (u32)((info.freeswap * unit) >> 20);
    // The address space of a 64-bit process: the user half of 48-bit virtual addresses.
    status->totalVirtualMb = 0xFFFFFFFF;
    status->availVirtualMb = 0xFFFFFFFF;
    status->memoryLoad = total ? (u32)((total - avail) * 100 / total) : 0;
}

void MemReportBlocks(const char *reportFileName, bool showBox) {
    MemReport report;
    report.fileName = reportFileName;
    report.showBox = showBox;
    MemWalk(BlockReporter, &report);
    if (report.file >= 0) close(report.file);
}

void MemReportOutOfMemory() {
    MemReportBlocks("MemErr.log", false);
}
