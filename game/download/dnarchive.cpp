#include "game/download/dnarchive.h"

#include "base/core/assert.h"
#include "base/os/exe/exeio.h"
#include "base/os/install/install.h"
#include "base/os/osansi.h"
#include "base/os/osutil.h"
#include "base/os/oswindow.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/profile.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "game/download/dnapi.h"
#include "game/download/dndlg.h"
#include "game/download/dnerror.h"

#include <cerrno>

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
            AlertNewText({80, 298, 404, 326}, BAR_COLOR, ALERT_TEXT_LARGE,
                         DownloadText(DOWNLOAD_TEXT_REPAIRING)),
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

void CloseRepairWindow() {
    delete s_repairWindow;
    s_repairWindow = nullptr;
}

void IDownloadArchiveRepairProgress(u32 done, u32 total) {
    if (done != total && !s_repairWindow) s_repairWindow = NEW(RepairWindow)();
    if (!s_repairWindow) return;
    s_repairWindow->SetControlValue(ID_REPAIR_BAR, total ? (u32)((u64)done * 4096 / total) : 4096);
    s_repairWindow->ShowIfDirty();
    OsWindowProcessMessages(0);
    if (done == total) CloseRepairWindow();
}

bool DownloadTestRepairWindowOpen() {
    return s_repairWindow != nullptr;
}

namespace {

// Names for a file set aside: "<path>.bad", then "<path>.bad2" and on, so that an earlier one stays.
constexpr u32 SET_ASIDE_NAMES = 9;

// Moves a file that holds no archive the repair could keep out of the archive's way, beside it. Its
// name is written to name; false (logged) when no name is free or the file cannot be moved.
bool SetAside(const wchar *path, wchar *name, u32 chars) {
    for (u32 i = 1; i <= SET_ASIDE_NAMES; ++i) {
        wchar aside[MAX_PATH];
        if (i == 1)
            StrPrintf(aside, arrsize(aside), u"%s.bad", path);
        else
            StrPrintf(aside, arrsize(aside), u"%s.bad%u", path, i);
        bool moved = OsMoveFile(path, aside);
        int why = errno;
        if (moved) {
            PathGetFileNameExt(name, aside, chars);
            LogPrintf(1, u"Download: the archive %s holds nothing the repair could keep: moved to %s", path,
                      aside);
            return true;
        }
        if (why != EEXIST) {
            LogPrintf(2, u"Download: the archive %s cannot be moved to %s (errno %d)", path, aside, why);
            return false;
        }
    }
    LogPrintf(2, u"Download: the archive %s cannot be moved aside: %u files of its name are there already",
              path, SET_ASIDE_NAMES);
    return false;
}

// Tells the user once what opening the archive cost: the archive replaced (the old file kept under the
// name setAside), or damage repaired by giving up an earlier commit's changes or damaged files. The window
// names the files; the log has their paths.
void TellWhatWasLost(const wchar *path, const wchar *setAside, u32 report) {
    wchar name[MAX_PATH];
    PathGetFileNameExt(name, path, arrsize(name));
    if (setAside[0]) {
        DownloadShowErrorText(DOWNLOAD_TEXT_ARCHIVE_REPLACED, name, setAside);
    } else if (report & (ARCHIVE_REPORT_ROLLED_BACK | ARCHIVE_REPORT_FILES_DROPPED)) {
        LogPrintf(1, u"Download: the archive %s was repaired at a loss (report 0x%x)", path, report);
        DownloadShowErrorText(DOWNLOAD_TEXT_ARCHIVE_REPAIRED, name);
    }
}

} // namespace

u32 IDownloadArchiveOpen(bool referenceOnly) {
    ++s_archiveRefCount;
    if (s_archive || referenceOnly) return 1;
    wchar path[MAX_PATH];
    ArchivePath(path, arrsize(path));
    wchar setAside[MAX_PATH] = {};
    for (u32 attempt = 0; attempt < OPEN_TRIES;) {
        u32 error = 0;
        s_archive = ArchiveOpen(path, ARCHIVE_OPEN_FLAGS, &error, IDownloadArchiveRepairProgress);
        // A repair that found nothing to keep never reports its end: its window goes with the attempt.
        CloseRepairWindow();
        if (s_archive) break;
        LogPrintf(1, u"Download: the archive %s did not open (error %u)", path, error);
        // The file holds nothing the repair could keep, which no wait changes: it goes aside, and a new
        // archive takes its place at once.
        bool invalid = error == FILE_ERROR_ARCHIVE_OPEN;
        if (invalid && !setAside[0] && SetAside(path, setAside, arrsize(setAside))) continue;
        // Nobody else can have the file locked for long when we could not even write it.
        if (!attempt && !InCanWriteMachineSettings()) return 0;
        if (invalid || ++attempt == OPEN_TRIES) break;
        s_procs->sleep(OPEN_RETRY_MS);
    }
    if (!s_archive) {
        DownloadShowErrorText(DOWNLOAD_TEXT_CANNOT_OPEN_ARCHIVE, path);
        return 0;
    }
    OsFileAllowEveryone(path);
    ArchiveSetDefault(s_archive);
    s_archiveInterface = ExeFileObjectGetArchive(FileGetArchiveObject(s_archive));
    TellWhatWasLost(path, setAside, ArchiveGetOpenReport(s_archive));
    // Asked to quit while a window of the open showed (the repair, the word on what was lost): the start
    // goes no further.
    if (OsWindowIsQuitting()) {
        LogPrintfA(1, "Download: quit while the archive was opened");
        return 0;
    }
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

// ---- installation from discs ----------------------------------------------------------------------------

namespace {

constexpr u32 ID_DISC_PERCENT = 2, ID_PROMPT_OK = 1;
constexpr u32 DISC_LIGHT = 0xFFE0E0E0, DISC_FRAME = 0xFF464646;
constexpr u32 DISC_PUMP_MS = 10, DISC_PROGRESS_MS = 500;
constexpr u32 HIDE_PATTERN[4] = {0xFF737373, 0xFF737373, 0xFF7D7D7D, 0xFF7D7D7D};

class DiscWindow : public DownloadWindow {
public:
    DiscWindow() : DownloadWindow(true) { BuildDiscScreen(); }
    void BuildDiscScreen() {
        ClearControls();
        AddCommonFrame();
        AlertControl *controls[] = {
            DownloadNewPercentBar(ID_DISC_PERCENT, {28, 254, 484, 278}, DISC_FRAME, DISC_LIGHT, 0),
            AlertNewText({28, 234, 484, 254}, DISC_LIGHT, ALERT_TEXT_BOLD,
                         DownloadText(DOWNLOAD_TEXT_INSTALLING_ARCHIVE)),
            AlertNewText({56, 310, 484, 350}, DISC_LIGHT, OS_TEXT_WRAP | ALERT_TEXT_BOLD,
                         DownloadText(DOWNLOAD_TEXT_VIRUS_SCANNER)),
            nullptr,
        };
        Add(controls);
    }
    // Asks for the disc: true to try again, false when the window is gone.
    bool Prompt(u32 disc) {
        char text[128];
        StrPrintfA(text, sizeof(text), DownloadText(DOWNLOAD_TEXT_INSERT_DISC), disc);
        AlertControl *controls[] = {
            DownloadNewPattern({0, 230, 512, 360}, 4, HIDE_PATTERN),
            AlertNewText({28, 250, 484, 300}, DISC_LIGHT, OS_TEXT_WRAP | ALERT_TEXT_LARGE, text),
            DownloadNewButton(ID_PROMPT_OK, {350, 308, 484, 332}, DISC_FRAME, DISC_LIGHT, ALERT_CTL_DEFAULT,
                              DownloadText(DOWNLOAD_TEXT_OK)),
            nullptr,
        };
        Add(controls);
        m_prompting = true;
        m_retry = false;
        s_procs->shown(this);
        while (!m_retry && Exists()) {
            ShowIfDirty();
            if (!OsWindowProcessMessages(0)) break;
            if (!m_retry) s_procs->sleep(DISC_PUMP_MS);
        }
        m_prompting = false;
        if (!m_retry || !Exists()) return false;
        BuildDiscScreen();
        return true;
    }
    bool OnCloseRequested() override {
        // While asking, the close box means "try again"; while copying it cancels.
        if (!m_prompting) return true;
        m_retry = true;
        return false;
    }
    void Activate(u32 id) override {
        if (id == ID_PROMPT_OK && m_prompting) m_retry = true;
    }
    bool m_prompting = false;
    bool m_retry = false;
};

struct CopyProgress {
    DiscWindow *window;
    u32 lastShown;
    bool shownOnce;
    u64 start;
    u32 discBytes;
    u32 seriesBytes;
};

bool DiscCopyProgress(void *user, u64 done, u64 total) {
    CopyProgress *copy = (CopyProgress *)user;
    u32 now = TimeGetMs();
    if (copy->shownOnce && now - copy->lastShown < DISC_PROGRESS_MS) return copy->window->Exists();
    copy->shownOnce = true;
    copy->lastShown = now;
    float fraction = total ? (float)done / (float)total : 1.0f;
    float percent = (fraction * (float)copy->discBytes / (float)copy->seriesBytes +
                     (float)copy->start / (float)copy->seriesBytes) *
                    100.0f;
    if (percent > 100.0f) percent = 100.0f;
    if (!copy->window->Exists()) return false;
    copy->window->SetControlValue(ID_DISC_PERCENT, (u32)percent);
    copy->window->ShowIfDirty();
    OsWindowProcessMessages(0);
    return copy->window->Exists();
}

} // namespace

u32 DownloadInstallFromDiscs() {
    wchar source[MAX_PATH];
    InGetCdPath(source, arrsize(source));
    if (!source[0]) return 1;
    DiscWindow window;
    s_procs->shown(&window);
    wchar iniPath[MAX_PATH];
    PathCombine(iniPath, source, u"../CDROM.ini", arrsize(iniPath));
    u32 seriesBytes = 0, discCount = 0;
    i32 chapter = 0;
    u64 start = 0;
    for (u32 disc = 1;; ++disc) {
        // The description of the disc in the drive: the right number of the right chapter.
        u32 discBytes = 0;
        for (;;) {
            HProfile profile = ProfileCreate();
            bool opened = ProfileAddFile(profile, iniPath);
            bool right = false;
            if (opened) {
                discBytes = ProfileGetUnsigned(profile, u"CDROM", u"Bytes", 1, 0);
                u32 series = ProfileGetUnsigned(profile, u"CDROM", u"Bytes", 0, 1);
                u32 number = ProfileGetUnsigned(profile, u"CDROM", u"Disc", 0, 0);
                u32 count = ProfileGetUnsigned(profile, u"CDROM", u"Disc", 0, 1);
                i32 discChapter = ProfileGetInt(profile, u"CDROM", u"Chapter", 0, 0);
                if (disc == 1) {
                    seriesBytes = series;
                    discCount = count;
                    chapter = discChapter;
                }
                // A description with no series size, or one this disc's start lies past, is no disc of
                // this series either.
                right = number == disc && discChapter == chapter && start < seriesBytes;
            }
            HandleClose(profile);
            if (right) break;
            if (!window.Prompt(disc)) return 0;
        }
        // The disc's archive.
        wchar name[MAX_PATH], path[MAX_PATH];
        if (disc > 1) {
            StrPrintf(name, arrsize(name), u"%s%u", ProgramGetShortName(), disc);
        } else {
            StrCopy(name, ProgramGetShortName(), arrsize(name));
        }
        PathCombine(path, source, name, arrsize(path));
        PathSetDefaultExt(path, path, u".dat", arrsize(path));
        HArchive discArchive = nullptr;
        for (;;) {
            u32 error = 0;
            discArchive = ArchiveOpen(path, FILE_OPEN_READ, &error, nullptr);
            if (discArchive) break;
            if (!window.Prompt(disc)) return 0;
        }
        ExeArchive *from = ExeFileObjectGetArchive(FileGetArchiveObject(discArchive));
        TArray<ArchiveFileRecord> records;
        ExeArchiveGetFiles(from, &records);
        CopyProgress copy{&window, 0, false, start, discBytes, seriesBytes};
        bool canceled = false;
        ExeArchiveCopyFiles(from, DownloadArchiveGet(), records, DiscCopyProgress, &copy, &canceled);
        HandleClose(discArchive);
        if (canceled || !window.Exists()) return 0;
        if (disc >= discCount) {
            InRegisterChapter(chapter);
            return 1;
        }
        start += discBytes;
    }
}
