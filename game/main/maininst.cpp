/*
 * Compares the running program's path with the registered install path at start-up. When they
 * differ and no data archive lies beside the program, or when an uninstall is asked for, the
 * chooser behind the download seam decides. MainInstCheck turns the outcome into go on or stop,
 * while s_locationValid separately remembers that no choice was needed, so MainInstIsLocationValid
 * has meaning once the check has run.
 */
#include "game/main/maininst.h"

#include "base/core/assert.h"
#include "base/os/install/install.h"
#include "base/os/install/ospatch.h"
#include "base/os/ospath.h"
#include "base/rtl/str.h"
#include "game/main/mainhooks.h"
#include "game/param/param.h"

namespace {

// Choices of the install-location chooser.
enum : u32 {
    INST_RUN_REGISTERED = 0,
    INST_REINSTALL = 1,
    INST_UNINSTALL = 2,
    INST_CLOSED = 3,
};

// The early answers of 1 (no registered path, an update image) leave this as it was, so going on
// does not imply a valid location.
u32 s_locationValid;

// The data archive beside the program: its folder, the short name, ".dat".
bool ArchiveBeside(const wchar *program) {
    wchar dir[PATH_PART_CHARS];
    PathSplit(program, nullptr, dir, nullptr, nullptr);
    wchar archive[MAX_PATH];
    PathMake(archive, arrsize(archive), nullptr, dir, ProgramGetShortName(), u".dat");
    return PathFileExists(archive);
}

} // namespace

u32 MainInstCheck(u32 patch) {
    wchar registered[IN_MAX_PATH];
    if (!InGetInstallPath(arrsize(registered), registered)) return 1;
    wchar program[IN_MAX_PATH];
    InGetRunningProgramPath(program, arrsize(program));
    // An update image only copies itself over the program and starts it: there is nothing to decide.
    if (OsPatchIsImagePath(program)) return 1;
    u32 uninstall = ParamGetFlag(PARAM_FLAG_UNINSTALL);
    // StrCmpI gives 0 for equal paths, so a program started from its registered place never looks
    // for the archive.
    bool needed = uninstall || (StrCmpI(program, registered) && !ArchiveBeside(program));
    if (!needed) {
        s_locationValid = 1;
        return 1;
    }
    if (!InCanWriteMachineSettings()) return 0;
    u32 inst = g_mainDownloadSeam.Get()->downloadRunSplash(registered, uninstall, patch);
    switch (inst) {
    case INST_RUN_REGISTERED:
        // With the registered program gone there is nothing to hand over to, so this copy goes on.
        if (!PathFileExists(registered)) return 1;
        OsPatchInstall(nullptr, 0, registered, (int)patch);
        return 0;
    case INST_REINSTALL: s_locationValid = 0; return 1;
    case INST_UNINSTALL: InUninstall(); return 0;
    case INST_CLOSED: return 0;
    default: FATAL("No valid case for switch variable 'inst'");
    }
}

u32 MainInstIsLocationValid() {
    return s_locationValid;
}

void MainInstTestReset() {
    s_locationValid = 0;
}
