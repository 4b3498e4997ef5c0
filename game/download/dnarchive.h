// The local archive: "Tn.dat" in the executable's folder, opened reference-counted with up to ten tries,
// a window that shows its repair and a new archive in place of one nothing could be kept of; and the
// installation of the archive from install discs.
#pragma once

#include "base/core/types.h"

class DownloadWindow;

// Takes a reference; opens the archive unless it is open already or only a reference is wanted. A file
// that holds nothing the repair could keep is renamed "<name>.bad" (or .bad2 to .bad9) and a new archive
// made; that, and a repair that lost content, is said once in the error window. 1 on success (or for a
// reference); 0 when it cannot be opened (the error window has said so) or a quit came while it opened.
u32 IDownloadArchiveOpen(bool referenceOnly);
// Drops a reference; the last one commits and closes the archive.
void IDownloadArchiveRelease();
// The repair window's progress procedure of the open.
void IDownloadArchiveRepairProgress(u32 done, u32 total);

// Copies the archive from the install discs named by the registered install source (a folder per disc
// with its description "CDROM.ini" one folder up) into the local archive: 1 unless the user cancelled.
u32 DownloadInstallFromDiscs();

// What the layer does that tests replace: waiting, the single-instance check, the error window, and a
// look at each window once it shows (its loop runs after).
struct DownloadTestProcs {
    void (*sleep)(u32 ms);
    u32 (*checkSingleInstance)(const char *name, int *undecided);
    void (*showError)(const char *text);
    void (*shown)(DownloadWindow *window);
};
const DownloadTestProcs *IDownloadTestProcs();
// Test controls: the procedures (null: the real ones) and the archive's path (null: beside the executable).
void DownloadTestSetProcs(const DownloadTestProcs *procs);
void DownloadTestSetArchivePath(const wchar *path);
// Whether the repair window is open.
bool DownloadTestRepairWindowOpen();
