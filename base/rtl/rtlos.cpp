/*
 * Defines the table of operating-system services, with every slot holding a stub that ends in a
 * fatal error until a real implementation is registered.
 */
#include "base/rtl/rtlos.h"

#include "base/core/seam.h"

namespace {

constexpr char UNREGISTERED[] = "the operating-system services are registered";
template <typename Proc> constexpr Proc Fatal = &TSeamFatal<Proc, UNREGISTERED>::Call;
using P = RtlOsProcs;

} // namespace

// constinit fills the table before any dynamic initialiser runs; the entries follow the field
// order of RtlOsProcs.
constinit TSeam<RtlOsProcs> g_rtlOsSeam({Fatal<decltype(P::ansiToWide)>, Fatal<decltype(P::pathFromString)>,
                                         Fatal<decltype(P::pathSplit)>, Fatal<decltype(P::pathMake)>,
                                         Fatal<decltype(P::pathGetExecutable)>,
                                         Fatal<decltype(P::getCommandLine)>, Fatal<decltype(P::timeGetMs)>,
                                         Fatal<decltype(P::timeGetSystemTime)>});
