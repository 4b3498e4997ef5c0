// Progress tracking for loading screens, the network icon and the start-up window: a bar that moves one
// 4095th each time the bytes received cover an equal share of the estimated rest, never ahead of what the
// archive writer has stored, and reaches 4096 only when every file is stored; the transfer rate over the
// last eight samples; and a change key so that callers redraw only when something shown changed.
#pragma once

#include "base/core/types.h"
#include "net/filecli/fcapi.h"

// Phases of DownloadTrackGetStatus.
constexpr u32 DOWNLOAD_PHASE_CONNECTING = 0, DOWNLOAD_PHASE_DOWNLOADING = 2, DOWNLOAD_PHASE_DECOMPRESSING = 3,
              DOWNLOAD_PHASE_LOADING = 4, DOWNLOAD_PHASE_FAILED = 5;
// The raw progress of a full bar.
constexpr u32 DOWNLOAD_PROGRESS_FULL = 4096;

struct DownloadTrackStatus {
    u32 changeKey;
    u32 percent;   // 0..100
    u32 phase;     // DOWNLOAD_PHASE_*
    u32 bytes;     // received since the tracking reset
    u32 rate;      // bytes a second
    u32 remaining; // files still to be stored, or (u32)-1 while that is not known
    u32 progress;  // the raw progress 0..4096
};

// Resets tracking: hold freezes the bar until a request with DOWNLOAD_FLAG_TRACK; loadingScreen is what
// ITrackIsLoadingScreenActive answers meanwhile. Commits to the archive are batched until DownloadTrackEnd.
void DownloadTrackBegin(u32 hold, u32 loadingScreen);
void DownloadTrackEnd();
// Reads the progress (flushing the batch and pumping the writer first), fills the status and runs the done
// procedures. Returns the file-client state.
u32 DownloadTrackGetStatus(DownloadTrackStatus *status);
bool ITrackIsLoadingScreenActive();

// ---- inside the download layer ---------------------------------------------------------------------------

// The estimator's record.
struct DownloadEstimator {
    u32 lastBloat;   // bloatIndex seen last
    u32 time;        // ms of that
    u32 credit;      // files stored without a transfer (already present) faster than one per 10 ms
    u32 accumulated; // bytes the bar has been moved for
    u32 progress;    // 0..4096
};
// One estimate at time now from the progress pr and the baseline br taken at the reset.
u32 ITrackEstimate(const FileCliProgress &pr, const FileCliProgress &br, DownloadEstimator *e, bool hold,
                   u32 now);
// The tracking hold ends (a request with DOWNLOAD_FLAG_TRACK).
void ITrackClearHold();
// The baseline's receivedBytes.
u32 ITrackGetBaselineBytes();
void ITrackReset();
