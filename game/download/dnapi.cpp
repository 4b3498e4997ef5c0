/*
 * Takes requests for file ids, batches them outside mode 0 and passes them to the file client
 * through a replaceable procedure table. A request goes from DownloadRequest through the batch or
 * straight to Submit, then to PassOn; Submit also remembers cancelable ones, so that they can be
 * cancelled or asked for again after a pause. Progress readings lead back: when they show
 * everything downloaded or stored, the waiting done procedures run, and the remembered lists are
 * emptied once all is stored. DownloadStartup must come before DownloadStartContent, which needs
 * the open archive, and DownloadShutdown gives the archive reference back.
 */
#include "game/download/dnapi.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/install/ospatch.h"
#include "base/os/osansi.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "game/const/constmanifest.h"
#include "game/download/dnarchive.h"
#include "game/download/dndlg.h"
#include "game/download/dnerror.h"
#include "game/download/dnsplash.h"
#include "game/download/dntrack.h"
#include "game/main/mainhooks.h"
#include "net/filecli/fcarchive.h"

#include <initializer_list>

namespace {

// The file client's priorities and the flags the request flags map to.
constexpr u32 PRIORITY_LOW = 0, PRIORITY_NORMAL = 1, PRIORITY_HIGH = 2;
// FileCliSetMode values per download mode: the writer's threshold, interactive flag and window index.
constexpr u32 FILECLI_MODE_FOREGROUND = 1;
constexpr u32 FILECLI_MODE_SCREENS = FILECLI_MODE_INTERACTIVE | 2;
constexpr u32 FILECLI_MODE_MAP_LOAD = FILECLI_MODE_WINDOW_INDEX | FILECLI_MODE_INTERACTIVE | 2;
// The start-up set and the two background sets of the constant tables.
constexpr u32 MANIFEST_BACKGROUND = 1, MANIFEST_BACKGROUND_LOW = 2;
// Stands for a request without a file-client task; it is never passed to getTaskState or cancel.
constexpr u32 REFUSED = (u32)-1;

// A cancelable request, kept so that it can be cancelled, paused and requested again.
struct Remembered {
    TArray<u32> ids{64};
    u32 flags = 0;
    u32 task = REFUSED;
};
using RememberedList = TArray<Remembered *>;

bool s_enabled;
bool s_paused;
u32 s_mode;
TArray<u32> s_batch{64};
u32 s_batchFlags;
// True from a request passed on until a progress reading finds everything downloaded; while it is
// false, done procedures run as soon as they are added.
bool s_requested;
// Set by a request, cleared with a log line once everything asked for is stored.
bool s_storePending;
// The file client runs from DownloadStartContent; a start that ended earlier has nothing to stop.
bool s_fileCliStarted;
RememberedList s_cancelable;
RememberedList s_extra;
// Sorted by address, each procedure once.
TArray<DownloadDoneProc> s_allStored;
TArray<DownloadDoneProc> s_allDownloaded;

void Startup(ExeArchive *archive, bool fullyQualified) {
    FileCliStartup(archive, fullyQualified);
}
bool Pump() {
    return FcArchivePump();
}
u32 Request(const u32 *ids, u32 count, u32 flags) {
    return FileCliRequest(ids, count, flags);
}
const DownloadFileCliProcs s_realFileCli{Startup,
                                         FileCliShutdown,
                                         Request,
                                         FileCliRequestProgram,
                                         FileCliCancel,
                                         FileCliGetTaskState,
                                         FileCliGetProgramFileId,
                                         FileCliGetProgress,
                                         FileCliSetMode,
                                         Pump};
const DownloadFileCliProcs *s_fileCli = &s_realFileCli;

u32 FileCliFlags(u32 flags) {
    u32 priority = (flags & DOWNLOAD_FLAG_HIGH_PRIORITY)  ? PRIORITY_HIGH
                   : (flags & DOWNLOAD_FLAG_LOW_PRIORITY) ? PRIORITY_LOW
                                                          : PRIORITY_NORMAL;
    return priority | (flags & DOWNLOAD_FLAG_NO_DEPENDENCIES ? FILECLI_REQUEST_NO_DEPENDS : 0) |
           (flags & DOWNLOAD_FLAG_ALL_FILES ? FILECLI_REQUEST_ALL : 0);
}

// Hands a request to the file client; -1 for a cancelable one while paused.
u32 PassOn(const u32 *ids, u32 count, u32 flags) {
    ASSERTMSG(count && DownloadIsEnabled(), "count && DownloadIsEnabled()");
    ASSERTMSG(!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) ||
                  (flags & (DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA)),
              "!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || (flags & (DOWNLOAD_FLAG_CANCELABLE | "
              "DOWNLOAD_FLAG_CANCELABLE_EXTRA))");
    ASSERTMSG(!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || !ITrackIsLoadingScreenActive(),
              "!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || !ITrackIsLoadingScreenActive()");
    // Returning here leaves s_requested alone, so a refused request does not keep done procedures
    // waiting.
    if (s_paused && (flags & (DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA))) return REFUSED;
    u32 task = s_fileCli->request(ids, count, FileCliFlags(flags));
    s_requested = true;
    s_storePending = true;
    return task;
}

u32 Submit(const u32 *ids, u32 count, u32 flags) {
    u32 task = PassOn(ids, count, flags);
    RememberedList *list = (flags & DOWNLOAD_FLAG_CANCELABLE_EXTRA) ? &s_extra
                           : (flags & DOWNLOAD_FLAG_CANCELABLE)     ? &s_cancelable
                                                                    : nullptr;
    // A refused request is kept too, with task REFUSED, so that unpausing can hand it on. With
    // both cancelable flags set, the extra list takes it.
    if (list) {
        Remembered *entry = NEW(Remembered)();
        entry->ids.Copy(ids, count);
        entry->flags = flags;
        entry->task = task;
        list->Add(entry);
    }
    if (flags & DOWNLOAD_FLAG_TRACK) ITrackClearHold();
    return task;
}

bool TaskIncomplete(u32 task) {
    return task != REFUSED && s_fileCli->getTaskState(task) != FILECLI_STATE_COMPLETE;
}

void EmptyList(RememberedList *list) {
    for (u32 i = 0; i < list->Count(); ++i) delete (*list)[i];
    list->Clear();
}

void CancelList(RememberedList *list) {
    for (u32 i = 0; i < list->Count(); ++i) {
        if (TaskIncomplete((*list)[i]->task)) s_fileCli->cancel((*list)[i]->task);
    }
    // Forgetting the entries keeps a later unpause from asking for them again.
    EmptyList(list);
}

void AddSorted(TArray<DownloadDoneProc> *list, DownloadDoneProc proc) {
    u32 i = 0;
    while (i < list->Count() && (uintptr_t)(*list)[i] < (uintptr_t)proc) ++i;
    // The list is sorted, so a duplicate can only be at the place of insertion: adding a procedure
    // twice still calls it once.
    if (i < list->Count() && (*list)[i] == proc) return;
    list->Insert(proc, i);
}

void Remove(TArray<DownloadDoneProc> *list, DownloadDoneProc proc) {
    for (u32 i = 0; i < list->Count(); ++i) {
        if ((*list)[i] == proc) return list->DeleteOrdered(i);
    }
}

// From the last to the first; a procedure may add or remove others meanwhile.
void CallAndEmpty(TArray<DownloadDoneProc> *list) {
    while (list->Count()) list->Pop()();
}

u32 RequestManifest(u32 manifest, u32 flags) {
    u32 count = 0;
    const u32 *ids = ConstManifestGetFileIds(manifest, &count);
    return DownloadRequest(count, ids, flags);
}

} // namespace

const DownloadFileCliProcs *DownloadFileCli() {
    return s_fileCli;
}

void DownloadTestSetFileClient(const DownloadFileCliProcs *procs) {
    s_fileCli = procs ? procs : &s_realFileCli;
}

void DownloadTestReset() {
    s_enabled = s_paused = s_requested = s_storePending = s_fileCliStarted = false;
    s_mode = 0;
    s_batch.Clear();
    s_batchFlags = 0;
    EmptyList(&s_cancelable);
    EmptyList(&s_extra);
    s_allStored.Clear();
    s_allDownloaded.Clear();
    ITrackReset();
}

u32 DownloadTestGetMode() {
    return s_mode;
}

void IDownloadFlushBatch() {
    if (!s_batch.Count()) return;
    // The ids move to a local array and the batch is emptied before Submit, so a flush reached
    // while it runs finds nothing and cannot send them twice.
    TArray<u32> ids(s_batch);
    s_batch.Clear();
    Submit(ids.Ptr(), ids.Count(), s_batchFlags);
}

void IDownloadRunDoneProcs(const FileCliProgress &progress, u32 state) {
    // Index 9 of 10 files still waits; 10 of 10 goes on, as does 0 of 0.
    if (progress.downloadIndex != progress.totalFileCount) return;
    // Cleared before the procedures run: a request made by one of them sets it again, and clearing
    // it later would lose that.
    s_requested = false;
    CallAndEmpty(&s_allDownloaded);
    // Downloaded but not yet stored: the stored procedures stay listed for a later reading.
    if (state != FILECLI_STATE_COMPLETE) return;
    // During a pause the lists hold requests cancelled by the pause, which unpausing still needs.
    if (!s_paused) {
        EmptyList(&s_cancelable);
        EmptyList(&s_extra);
    }
    if (s_storePending) {
        s_storePending = false;
        LogPrintfA(1, "Download: every file asked for is stored (%u files)", progress.totalFileCount);
    }
    CallAndEmpty(&s_allStored);
}

u32 DownloadStartup() {
    ASSERTMSG(PropIsDefault(), "PropIsDefault()");
    bool goOn = true;
    if (!OsPatchFinish()) {
        // This process was the new image and has started the program again.
        goOn = false;
    } else {
        int undecided = 0;
        // Checked before the archive is opened, so a second copy leaves it untouched.
        u32 other = IDownloadTestProcs()->checkSingleInstance("Tarnhollow", &undecided);
        if (undecided) {
            DownloadShowErrorText(DOWNLOAD_TEXT_ALREADY_RUNNING, nullptr);
            goOn = false;
        } else if (other) {
            goOn = false;
        }
    }
    // A reference even when stopping, so that DownloadShutdown balances it.
    if (!goOn) {
        IDownloadArchiveOpen(true);
        return 0;
    }
    return IDownloadArchiveOpen(false);
}

void DownloadShutdown() {
    ASSERTMSG(PropIsDefault(), "PropIsDefault()");
    DownloadCloseStartWindow();
    // The file client was given the archive at its start, so it is stopped before the archive is
    // released.
    if (s_fileCliStarted) s_fileCli->shutdown();
    s_fileCliStarted = false;
    IDownloadArchiveRelease();
    EmptyList(&s_cancelable);
    EmptyList(&s_extra);
}

void DownloadSetEnabled(u32 enabled) {
    s_enabled = enabled != 0;
    if (!s_enabled) {
        EmptyList(&s_cancelable);
        EmptyList(&s_extra);
    }
}

bool DownloadIsEnabled() {
    return s_enabled;
}

u32 DownloadStartContent(u32 installMode, u32 imageFlag, u32 updateOrRepair, u32 restart,
                         u32 fullyQualified) {
    ASSERTMSG(!PropIsDefault(), "!PropIsDefault()");
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    if (!s_enabled) return 1;
    // DownloadArchiveGet asserts an open archive, so DownloadStartup must have succeeded.
    s_fileCli->startup(DownloadArchiveGet(), fullyQualified != 0);
    s_fileCliStarted = true;
    IDownloadFlushBatch();
    s_mode = 0;
    s_fileCli->setMode(FILECLI_MODE_FOREGROUND);
    return DownloadRunStartup(installMode, imageFlag, updateOrRepair, restart);
}

void DownloadCloseStartWindow() {
    IDownloadDestroyStartWindow();
}

u32 DownloadRequest(u32 count, const u32 *fileIds, u32 flags) {
    if (!count || !s_enabled) return 0;
    // A batch has one set of flags. In mode 1, two requests of 3 and 2 ids with the same flags
    // wait as one batch of 5; a third with other flags sends those 5 off as one task and starts a
    // new batch.
    if (s_batch.Count() && (!s_mode || flags != s_batchFlags)) IDownloadFlushBatch();
    if (s_mode) {
        s_batch.AddCount(fileIds, count);
        s_batchFlags = flags;
        return 0;
    }
    return Submit(fileIds, count, flags);
}

void DownloadCancelAll() {
    // A waiting batch may be cancelable; once sent on, it is remembered and cancelled with the
    // rest.
    IDownloadFlushBatch();
    CancelList(&s_cancelable);
    CancelList(&s_extra);
}

void DownloadSetPaused(u32 paused) {
    IDownloadFlushBatch();
    if (paused) {
        s_paused = true;
        for (RememberedList *list : {&s_cancelable, &s_extra}) {
            // Backwards, because DeleteOrdered moves the later entries down and a forward loop
            // would skip one.
            for (u32 i = list->Count(); i-- > 0;) {
                Remembered *entry = (*list)[i];
                if (entry->task == REFUSED) continue;
                if (TaskIncomplete(entry->task)) {
                    s_fileCli->cancel(entry->task);
                } else {
                    // Complete requests are forgotten.
                    delete entry;
                    list->DeleteOrdered(i);
                }
            }
        }
        return;
    }
    // Must come before the loop, as PassOn refuses cancelable requests while this is set.
    s_paused = false;
    for (RememberedList *list : {&s_cancelable, &s_extra}) {
        for (u32 i = 0; i < list->Count(); ++i) {
            Remembered *entry = (*list)[i];
            // PassOn rather than Submit, which would remember each request a second time and grow
            // the list being walked.
            entry->task = PassOn(entry->ids.Ptr(), entry->ids.Count(), entry->flags);
        }
    }
}

void DownloadSetMode(u32 mode) {
    // The batch leaves under the old mode, so that none is left waiting once mode 0 stops the
    // batching.
    IDownloadFlushBatch();
    u32 fileCliMode = 0;
    switch (mode) {
    case 0:
    case 3: fileCliMode = FILECLI_MODE_FOREGROUND; break;
    case 1:
    case 2: fileCliMode = FILECLI_MODE_SCREENS; break;
    case 4: fileCliMode = FILECLI_MODE_MAP_LOAD; break;
    default: FATAL("No valid case for switch variable 'mode'");
    }
    s_mode = mode;
    s_fileCli->setMode(fileCliMode);
}

u32 DownloadQueueManifests() {
    IDownloadFlushBatch();
    // Drops an earlier call's requests, which would otherwise be remembered twice.
    CancelList(&s_extra);
    // While batching, the different flags of the second request send this one off; the second
    // waits for the next flush.
    RequestManifest(MANIFEST_BACKGROUND, DOWNLOAD_FLAG_CANCELABLE_EXTRA);
    return RequestManifest(MANIFEST_BACKGROUND_LOW,
                           DOWNLOAD_FLAG_CANCELABLE_EXTRA | DOWNLOAD_FLAG_LOW_PRIORITY);
}

u32 DownloadRequestGameContent() {
    IDownloadFlushBatch();
    CancelList(&s_extra);
    // No cancelable flag: these files are asked for even during a pause, and DownloadCancelAll
    // does not reach them.
    return RequestManifest(MANIFEST_BACKGROUND, 0);
}

void DownloadAddDoneProc(DownloadDoneProc proc, u32 allStored) {
    // Passing the batch on sets s_requested; without this the procedure could run at once, ahead
    // of the files still waiting here.
    IDownloadFlushBatch();
    if (!s_requested) return proc();
    AddSorted(allStored ? &s_allStored : &s_allDownloaded, proc);
}

void DownloadRemoveDoneProc(DownloadDoneProc proc) {
    IDownloadFlushBatch();
    Remove(&s_allStored, proc);
    Remove(&s_allDownloaded, proc);
}

bool DownloadWasRequested() {
    return s_requested;
}

u32 DownloadGetProgress(u32 *trackedBytes, FileCliProgress *progress) {
    IDownloadFlushBatch();
    s_fileCli->pump();
    FileCliProgress pr{};
    u32 state = s_fileCli->getProgress(&pr);
    bool connected = state == FILECLI_STATE_CONNECTED || state == FILECLI_STATE_COMPLETE;
    // Counts from the tracking baseline: 900 bytes received with a baseline of 600 give 300.
    if (trackedBytes) *trackedBytes = connected ? pr.receivedBytes - ITrackGetBaselineBytes() : 0;
    if (progress) *progress = pr;
    // Last, since the procedures may make new requests; the caller's values are already taken.
    IDownloadRunDoneProcs(pr, state);
    return state;
}

// Does not run the done procedures itself; those wait for a progress reading such as
// DownloadGetProgress makes.
void DownloadPump() {
    IDownloadFlushBatch();
    s_fileCli->pump();
}

void DownloadRegister() {
    // Static because its address is registered and must stay valid after this returns; the entries
    // follow the field order of MainDownloadProcs.
    static const MainDownloadProcs s_procs = {
        DownloadSetEnabled,       // downloadSetEnabled
        DownloadStartup,          // downloadStartup
        DownloadStartContent,     // downloadStartContent
        DownloadCloseStartWindow, // downloadCloseStartWindow
        DownloadShutdown,         // downloadShutdown
        DownloadRunSplash,        // downloadRunSplash
    };
    g_mainDownloadSeam.Register(&s_procs);
}
