// The operating-system services the runtime library builds on: text in the system's narrow code page,
// full paths with the path splitter and joiner, the executable's path, the process's command line and the
// executive's clocks. The operating-system layer (base/os) sits above the runtime library, so it registers
// its implementations here at start-up (base/os/osstartup.cpp); the runtime library never calls up into it
// directly.
#pragma once

#include "base/core/types.h"

// Each slot has the meaning of the operating-system function it stands for: OsStrAnsiToWide
// (base/os/osstr.h); PathFromString, PathSplit, PathMake and PathGetExecutable (base/os/ospath.h);
// OsCmdGetCommandLine (base/os/osansi.h); ExeTimeGetMs and ExeTimeGetSystemTime (base/os/exe/exetime.h).
struct RtlOsProcs {
    u32 (*ansiToWide)(wchar *dst, const char *src, u32 dstChars);
    bool (*pathFromString)(wchar *dst, const wchar *src, u32 dstChars);
    void (*pathSplit)(const wchar *path, wchar *drive, wchar *dir, wchar *fname, wchar *ext);
    void (*pathMake)(wchar *dst, u32 dstChars, const wchar *drive, const wchar *dir, const wchar *fname,
                     const wchar *ext);
    void (*pathGetExecutable)(wchar *dst, u32 dstChars);
    const wchar *(*getCommandLine)();
    u32 (*timeGetMs)();
    u64 (*timeGetSystemTime)();
};
template <typename Procs> class TSeam;
// Until it is registered every service is a fatal error (base/core/seam.h).
extern TSeam<RtlOsProcs> g_rtlOsSeam;
