#include "game/download/dnarchive.h"

#include "base/core/assert.h"
#include "base/os/exe/exeio.h"
#include "base/os/install/install.h"
#include "base/os/osansi.h"
#include "base/os/osutil.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "game/download/dnapi.h"
#include "game/download/dndlg.h"
#include "game/download/dnerror.h"

namespace {

constexpr u32 OPEN_TRIES = 10;
constexpr u32 OPEN_RETRY_MS = 500;
constexpr u32 ARCHIVE_OPEN_FLAGS = FILE_OPEN_READ | FILE_OPEN_WRITE;
constexpr u32 BAR_COLOR = 0xFF464646;
constexpr u32 ID_REPAIR_BAR = 1;

HArchive s_archive;
ExeArchive *s_archiveInterface;
u32 s_archiveRefCount;
wchar s_testPath[MAX_PATH];

// The repair window: made when the first progress arrives, gone when the repair is done.
class RepairWindow : public DownloadWindow {
public:
    RepairWindow() : DownloadWindow(false) {
        AddCommonFrame();
        AlertControl *controls[] = {
            DownloadNewBar(ID_REPAIR_BAR, {80, 330, 404, 334}, BAR_COLOR, 0),
            AlertNewText({80, 298, 404, 326}, BAR_COLOR, ALERT_TEXT_LARGE, DownloadText(DOWNLOAD_TEXT_REPAIRING)),
            nullptr,
        };
        Add(controls);
    }
};
RepairWindow *s_repairWindow;

void Sleep(u32 ms) {
    ExeSleep(ms);
}
void Shown(DownloadWindow *) {}
const DownloadTestProcs s_realProcs{Sleep, OsCheckSingleInstance, DownloadShowError, Shown};
const DownloadTestProcs *s_procs = &s_realProcs;

void ArchivePath(wchar *path, u32 chars) {
    if (s_testPath[0]) return StrCopy(path, s_testPath, chars);
    wchar folder[MAX_PATH], name[MAX_PATH];
    PathGetExecutableDir(folder, arrsize(folder));
    PathCombine(name, folder, ProgramGetShortName(), arrsize(name));
    PathSetExt(path, name, u".dat", chars);
}

} // namespace

const DownloadTestProcs *IDownloadTestProcs() {
    return s_procs;
}

void DownloadTestSetProcs(const DownloadTestProcs *procs) {
    s_procs = procs ? procs : &s_realProcs;
}

void DownloadTestSetArchivePath(const wchar *path) {
    StrCopy(s_testPath, path ? path : u"", arrsize(s_testPath));
}

void IDownloadArchiveRepairProgress(u32 done, u32 total) {
    if (done != total && !s_repairWindow) s_repairWindow = NEW(RepairWindow)();
    if (!s_repairWindow) return;
    s_repairWindow->SetControlValue(ID_REPAIR_BAR, total ? (u32)((u64)done * 4096 / total) : 4096);
    s_repairWindow->ShowIfDirty();
    OsWindowProcessMessages(0);
    if (done == total) {
        delete s_repairWindow;
        s_repairWindow = nullptr;
    }
}

u32 IDownloadArchiveOpen(bool referenceOnly) {
    ++s_archiveRefCount;
    if (s_archive || referenceOnly) return 1;
    wchar path[MAX_PATH];
    ArchivePath(path, arrsize(path));
    for (u32 attempt = 0; attempt < OPEN_TRIES; ++attempt) {
        if (attempt) s_procs->sleep(OPEN_RETRY_MS);
        u32 error = 0;
        s_archive = ArchiveOpen(path, ARCHIVE_OPEN_FLAGS, &error, IDownloadArchiveRepairProgress);
        if (s_archive) break;
        LogPrintf(1, u"Download: the archive %s did not open (error %u)", path, error);
        // Nobody else can have the file locked for long when we could not even write it.
        if (!attempt && !InCanWriteMachineSettings()) return 0;
    }
    if (!s_archive) {
        DownloadShowErrorText(DOWNLOAD_TEXT_CANNOT_OPEN_ARCHIVE, path);
        return 0;
    }
    OsFileAllowEveryone(path);
    ArchiveSetDefault(s_archive);
    s_archiveInterface = ExeFileObjectGetArchive(FileGetArchiveObject(s_archive));
    return 1;
}

void IDownloadArchiveRelease() {
    if (!s_archiveRefCount || --s_archiveRefCount || !s_archive) return;
    ArchiveSetAutoCommit(s_archive, true);
    ArchiveSetDefault(nullptr);
    HandleClose(s_archive);
    s_archive = nullptr;
    s_archiveInterface = nullptr;
}

ExeArchive *DownloadArchiveGet() {
    ASSERTMSG(s_archiveInterface, "s_archiveInterface");
    ASSERTMSG(s_archiveRefCount, "s_archiveRefCount");
    return s_archiveInterface;
}

void DownloadArchiveSetAutoCommit(u32 on) {
    ASSERTMSG(s_archive, "s_archive");
    ASSERTMSG(s_archiveRefCount, "s_archiveRefCount");
    ArchiveSetAutoCommit(s_archive, on != 0);
}
