// The heap's operating-system side: memory status and the live-block report. The allocator itself is
// base/core/heap.h.
#pragma once

#include "base/core/heap.h"

struct MemStatus {
    u32 totalPhysMb;
    u32 availPhysMb;
    u32 totalPageFileMb;
    u32 availPageFileMb;
    u32 totalVirtualMb;
    u32 availVirtualMb;
    u32 memoryLoad; // percent
};

void MemGetStatus(MemStatus *status);

// Writes the live blocks into the named file in the base folder (nothing is written when no block is
// visited).
void MemReportBlocks(const char *reportFileName, bool showBox);
// The out-of-memory report: the live blocks into "MemErr.log".
void MemReportOutOfMemory();
