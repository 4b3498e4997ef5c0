#include "base/rtl/rtlos.h"

#include "base/core/assert.h"

#include <atomic>

namespace {

std::atomic<const RtlOsProcs *> s_procs{nullptr};

} // namespace

void RtlSetOsProcs(const RtlOsProcs *procs) {
    s_procs = procs;
}

const RtlOsProcs &RtlOs() {
    const RtlOsProcs *procs = s_procs.load();
    ASSERTMSG(procs, "the operating-system services are registered");
    return *procs;
}
