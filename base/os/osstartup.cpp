// The operating-system layer fills the interfaces that the layers below it call through: the fatal-error
// handler's report procedures and the heap's out-of-memory report.
#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exeheap.h"

namespace {

struct OsStartup {
    OsStartup() {
        ErrRegisterReportProcs();
        MemSetOutOfMemoryReportProc(MemReportOutOfMemory);
    }
};
// Before every other start-up initialiser: those may already assert, log or read a clock.
__attribute__((init_priority(101))) OsStartup s_osStartup;

} // namespace

// Nothing calls this: base/CMakeLists.txt names it so that every program linking the layer links this
// file, and with it the registrations above.
extern "C" void OsStartupLink() {}
