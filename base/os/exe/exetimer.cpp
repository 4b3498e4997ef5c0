#include "base/os/exe/exetimer.h"

#include "base/os/exe/exeheap.h"
#include "base/rtl/array.h"

#include <mutex>

namespace {

std::mutex s_idleLock;
TArray<ExeIdleProc> *s_idleProcs;

TArray<ExeIdleProc> &IdleProcs() {
    if (!s_idleProcs) s_idleProcs = new TArray<ExeIdleProc>;
    return *s_idleProcs;
}

} // namespace

void ExeIdleProcAdd(ExeIdleProc proc) {
    ExeEnsureStarted();
    std::lock_guard<std::mutex> lock(s_idleLock);
    IdleProcs().Add(proc);
}

void ExeIdleProcRemove(ExeIdleProc proc) {
    std::lock_guard<std::mutex> lock(s_idleLock);
    TArray<ExeIdleProc> &procs = IdleProcs();
    for (u32 i = 0; i < procs.Count(); ++i) {
        if (procs[i] == proc) {
            procs.DeleteUnordered(i);
            return;
        }
    }
}

u32 ExeIdleProcsCount() {
    std::lock_guard<std::mutex> lock(s_idleLock);
    return IdleProcs().Count();
}

u32 ExeIdleProcsRun(u32 timeMs, u32 worker) {
    // A snapshot, so that procedures may add or remove idle procedures while they run.
    ExeIdleProc snapshot[64];
    TArray<ExeIdleProc> spill;
    ExeIdleProc *procs = snapshot;
    u32 count;
    {
        std::lock_guard<std::mutex> lock(s_idleLock);
        count = IdleProcs().Count();
        if (count > arrsize(snapshot)) {
            spill.Copy(IdleProcs().Ptr(), count);
            procs = spill.Ptr();
        } else {
            for (u32 i = 0; i < count; ++i) snapshot[i] = IdleProcs()[i];
        }
    }
    u32 result = EXE_IDLE_NO_WISH;
    for (u32 i = 0; i < count; ++i) {
        u32 wish = procs[i](timeMs, worker);
        if (wish < result) result = wish;
    }
    return result;
}
