// The operating-system layer fills the interfaces that the layers below it call through: the fatal-error
// handler's report procedures and the heap's out-of-memory report (base/core), the runtime library's
// operating-system services (base/rtl/rtlos.h) and the file layer's executive file operations
// (base/rtl/arc/exefileops.h).
#include "base/core/seam.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exeheap.h"
#include "base/os/exe/exeio.h"
#include "base/os/exe/exetime.h"
#include "base/os/osansi.h"
#include "base/os/ospath.h"
#include "base/os/osstr.h"
#include "base/rtl/rtlos.h"

namespace {

const RtlOsProcs s_rtlOsProcs = {OsStrAnsiToWide,   PathFromString,      PathSplit,    PathMake,
                                 PathGetExecutable, OsCmdGetCommandLine, ExeTimeGetMs, ExeTimeGetSystemTime};

const ExeFileOps s_exeFileOps = {ExeFileOpen,
                                 ExeFileClose,
                                 ExeFileRead,
                                 ExeFileWrite,
                                 ExeFileFlush,
                                 ExeFileQueueMarker,
                                 ExeFileDelete,
                                 ExeMapLastError,
                                 ExeWaitRequests,
                                 ExeSleep,
                                 ExeFileGetPendingRequests};

const MemReportProcs s_memReportProcs = {MemReportOutOfMemory};

struct OsStartup {
    OsStartup() {
        ErrRegisterReportProcs();
        g_memReportSeam.Register(&s_memReportProcs);
        g_rtlOsSeam.Register(&s_rtlOsProcs);
        g_exeFileOpsSeam.Register(&s_exeFileOps);
    }
};
// Before every other start-up initialiser: those may already assert, log or read a clock.
__attribute__((init_priority(101))) OsStartup s_osStartup;

} // namespace

// Nothing calls this: base/CMakeLists.txt names it so that every program linking the layer links this
// file, and with it the registrations above.
extern "C" void OsStartupLink() {}
