// The content download layer: what the rest of the game uses to get archive files. At start-up it finishes
// a pending self-update, makes sure only one copy runs and opens the local archive ("Tn.dat" beside the
// executable); then it starts the file client and runs the start-up download (dnsplash.h). While the game
// runs, modules ask for files by id with priority and cancel flags, register procedures called when all
// they asked for has arrived, and read a progress estimate (dntrack.h) for loading screens and the network
// icon. Requests are batched while the game is between screens (every mode but 0): a batch becomes one
// file-client task when it is flushed, which every operation here does except a request with the batch's
// own flags.
//
// Everything runs on the game's event thread, except DownloadStartup and DownloadShutdown on the process's
// default context before and after the event loop.
#pragma once

#include "base/core/types.h"
#include "net/filecli/fcapi.h"

struct ExeArchive;

// Request flags.
constexpr u32 DOWNLOAD_FLAG_CANCELABLE = 0x1; // remembered so that it can be cancelled; refused while paused
constexpr u32 DOWNLOAD_FLAG_TRACK = 0x2;      // ends the tracking hold
constexpr u32 DOWNLOAD_FLAG_NO_DEPENDENCIES = 0x4;      // only the named files
constexpr u32 DOWNLOAD_FLAG_LOW_PRIORITY = 0x8;         // file-client priority 0 (must be cancelable)
constexpr u32 DOWNLOAD_FLAG_HIGH_PRIORITY = 0x10;       // file-client priority 2 (wins over low); neither: 1
constexpr u32 DOWNLOAD_FLAG_ALL_FILES = 0x20;           // every file of the dependency list
constexpr u32 DOWNLOAD_FLAG_CANCELABLE_EXTRA = 0x10000; // remembered in the extra list; refused while paused

// Download modes: 0 interactive, no batching; 1 and 2 the screens before a map (1 also restarts the
// background manifests); 3 batching with the interactive writer; 4 a map is loading.
constexpr u32 DOWNLOAD_MODES = 5;

using DownloadDoneProc = void (*)();

// Registers this layer as the game start's download seam (g_mainDownloadSeam, game/main/mainhooks.h).
void DownloadRegister();

// Start and stop (default property context).
u32 DownloadStartup();
void DownloadShutdown();
void DownloadSetEnabled(u32 enabled);
bool DownloadIsEnabled();
// On the game's (interactive) context: starts the file client and runs the start-up download. restart is
// passed on to the installation as the new image's argument; fullyQualified asks for host names with a
// trailing dot.
u32 DownloadStartContent(u32 installMode, u32 imageFlag, u32 updateOrRepair, u32 restart, u32 fullyQualified);
void DownloadCloseStartWindow();

// Requests. The result is the file-client task id (or -1 when refused) of a request passed on at once and
// not remembered; for batched or remembered requests it carries no meaning. Nothing happens (0) for count
// 0 or while downloading is disabled.
u32 DownloadRequest(u32 count, const u32 *fileIds, u32 flags);
void DownloadCancelAll();
void DownloadSetPaused(u32 paused);
void DownloadSetMode(u32 mode);
u32 DownloadQueueManifests();
u32 DownloadRequestGameContent();
// Called (and forgotten) once all that was asked for is stored (allStored set) or downloaded; at once when
// nothing was asked for since the last completion.
void DownloadAddDoneProc(DownloadDoneProc proc, u32 allStored);
void DownloadRemoveDoneProc(DownloadDoneProc proc);
bool DownloadWasRequested();
// The file-client state and progress (progress may be null); *trackedBytes: bytes received since the
// tracking reset while connected (states 2 and 3), else 0.
u32 DownloadGetProgress(u32 *trackedBytes, FileCliProgress *progress = nullptr);
// Every frame on the game's thread: flushes the batch and stores what the file client received.
void DownloadPump();

// The local archive.
ExeArchive *DownloadArchiveGet();
void DownloadArchiveSetAutoCommit(u32 on);

// ---- inside the download layer ---------------------------------------------------------------------------

// What the layer calls of the file client; tests replace it (DownloadTestSetFileClient).
struct DownloadFileCliProcs {
    void (*startup)(ExeArchive *archive, bool fullyQualified);
    void (*shutdown)();
    u32 (*request)(const u32 *fileIds, u32 count, u32 flags);
    u32 (*requestProgram)();
    void (*cancel)(u32 taskId);
    u32 (*getTaskState)(u32 taskId);
    u32 (*getProgramFileId)(u32 *fileId);
    u32 (*getProgress)(FileCliProgress *progress);
    void (*setMode)(u32 mode);
    bool (*pump)(); // the archive writer's event-thread queue
};
const DownloadFileCliProcs *DownloadFileCli();
// Runs the done procedures after a progress reading.
void IDownloadRunDoneProcs(const FileCliProgress &progress, u32 state);
// Flushes the waiting batch.
void IDownloadFlushBatch();

// Test controls: the file client (null: the real one); the layer back to its start state.
void DownloadTestSetFileClient(const DownloadFileCliProcs *procs);
void DownloadTestReset();
// The module's download mode and whether it is paused.
u32 DownloadTestGetMode();
