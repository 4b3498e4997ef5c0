/*
 * Turns the file client's raw counters into what a progress display needs: a bar value that never
 * runs backwards within one tracking period, a transfer rate, a phase and a key that tells whether
 * anything changed. DownloadTrackBegin records a baseline, and later counts are taken relative to
 * it. Each DownloadTrackGetStatus call pumps the client and updates the estimator and speed
 * samples, so it has to be called regularly. Archive changes are committed in batches from begin
 * to DownloadTrackEnd.
 */
#include "game/download/dntrack.h"

#include "base/core/assert.h"
#include "base/rtl/time.h"
#include "game/download/dnapi.h"

namespace {

constexpr u32 TRACK_HOLD = 0x1;
constexpr u32 TRACK_LOADING_SCREEN = 0x2;
// Pending archive changes are committed this often while tracking batches them.
constexpr u32 COMMIT_INTERVAL_MS = 5000;
// The bytes a file is taken to have before any was transferred, and the count of transferred files
// below which the measured average is blended toward it (a power of two: the blend is a shift).
constexpr u32 ASSUMED_FILE_BYTES = 15360;
constexpr u32 BLEND_FILES = 32, BLEND_SHIFT = 5;
// Added to the estimate while files are left: the dependency lists and the last file's overhead.
constexpr u32 FILES_LEFT_OVERHEAD = 131072;
// A file stored faster than this after the last one was already present, not transferred.
constexpr u32 STORE_MS_PER_FILE = 10;
constexpr u32 SPEED_SAMPLES = 8;

// Bytes received since the baseline, at a given time. Zero bytes mark an empty slot, as only
// growing counts are stored.
struct SpeedSample {
    u32 bytes;
    u32 time;
};

u32 s_flags;
FileCliProgress s_baseline;
DownloadEstimator s_estimator;
u32 s_lastCommit;
SpeedSample s_samples[SPEED_SAMPLES];
// The samples form a ring: s_next is the slot to be written next, so in a full ring it holds the
// oldest sample.
u32 s_newest = SPEED_SAMPLES - 1, s_next;

// Adds up the gaps between neighbouring samples, from oldest to newest. With 1000, 3000 and 5000
// bytes at 0, 100 and 200 ms, f is 4000, o is 200 and i is 2. At 300 ms the rate is 20000 bytes a
// second; at 600 ms the silence of 400 exceeds 200, o becomes 400 and the rate halves to 10000.
u32 Rate(u32 now) {
    u32 f = 0, o = 0, i = 0;
    for (u32 k = 0; k + 1 < SPEED_SAMPLES; ++k) {
        const SpeedSample &older = s_samples[(s_next + k) % SPEED_SAMPLES];
        const SpeedSample &newer = s_samples[(s_next + k + 1) % SPEED_SAMPLES];
        if (!older.bytes) continue;
        f += newer.bytes - older.bytes;
        o += newer.time - older.time;
        ++i;
    }
    if (!i) return 0;
    // A transfer that has stopped slows the rate down: the silence beyond twice the mean gap counts.
    u32 silent = now - s_samples[s_newest].time;
    if (silent > 2 * o / i) o += silent - 2 * o / i;
    if (!o) return 0;
    // 64-bit: a thousand times the bytes of eight samples passes 32 bits above 4 MB.
    return (u32)(((u64)1000 * f + o / 2) / o);
}

} // namespace

u32 ITrackEstimate(const FileCliProgress &pr, const FileCliProgress &br, DownloadEstimator *e, bool hold,
                   u32 now) {
    // A hold or a busy client freezes the bar, and the estimator is left untouched until both are
    // over.
    if (hold || pr.busy) return e->progress;
    if (pr.bloatIndex == pr.totalFileCount) return e->progress = DOWNLOAD_PROGRESS_FULL;
    if (e->progress == DOWNLOAD_PROGRESS_FULL) return e->progress;
    u32 received = pr.receivedBytes - br.receivedBytes;
    u32 n = (pr.downloadIndex - pr.skippedCount) - (br.downloadIndex - br.skippedCount);
    u32 avg = ASSUMED_FILE_BYTES;
    if (n) {
        // The part of the current file is taken out, so only finished files are averaged. For 8
        // files of 23552 bytes the blend gives (23552 * 8 + 15360 * 24) / 32 = 17408.
        avg = (received - pr.fileBytes) / n;
        // Wrapping arithmetic: the sum is avg * n + 15360 * (32 - n), never negative.
        if (n < BLEND_FILES)
            avg = ((avg - ASSUMED_FILE_BYTES) * n + ASSUMED_FILE_BYTES * BLEND_FILES) >> BLEND_SHIFT;
    }
    // The file in transfer is counted by its known size and not by the average, so it is left out
    // of the files still to come.
    u32 downloadingFile = pr.downloadIndex != pr.totalFileCount && pr.fileBytesTotal ? 1 : 0;
    ASSERTMSG(pr.downloadIndex + downloadingFile <= pr.totalFileCount,
              "progress.downloadIndex + downloadingFile <= progress.totalFileCount");
    u32 left = pr.totalFileCount - pr.downloadIndex - downloadingFile;
    u32 estimate = left * avg + (left ? FILES_LEFT_OVERHEAD : 0) + pr.fileBytesTotal - pr.fileBytes;

    // If 50 files are stored in 200 ms, 20 count as transferred and 30 go to the credit, which
    // keeps files already present from lifting the ceiling.
    u32 stored = pr.bloatIndex - e->lastBloat, elapsed = (now - e->time) / STORE_MS_PER_FILE;
    if (stored > elapsed) e->credit += stored - elapsed;
    e->lastBloat = pr.bloatIndex;
    e->time = now;
    u32 a = pr.bloatIndex - e->credit - br.bloatIndex;
    u32 m = (pr.totalFileCount - pr.bloatIndex) + a;
    // Caps the bar by the share of files stored, with one file of lead. With a = 9 and 31 files to
    // store, m is 40 and the cap is 10 * 4096 / 40 = 1024.
    u32 ceiling = m ? ((a + 1) * DOWNLOAD_PROGRESS_FULL + m / 2) / m : DOWNLOAD_PROGRESS_FULL;

    constexpr u32 LAST = DOWNLOAD_PROGRESS_FULL - 1;
    while (e->progress != LAST) {
        // The price of one step in bytes: unspent plus expected bytes, divided by the steps left
        // and rounded up. With 8190 unspent and 32760 expected at progress 0, a step costs 10, so
        // 819 steps are taken, a fifth of the way. The loop stops one short of full, which is
        // reached only when all files are stored.
        u32 step = (received - e->accumulated - e->progress + estimate + LAST - 1) / (LAST - e->progress);
        if (received - e->accumulated < step || e->progress >= ceiling) break;
        ++e->progress;
        e->accumulated += step;
    }
    return e->progress;
}

void ITrackReset() {
    s_flags = 0;
    s_baseline = {};
    s_estimator = {};
    s_lastCommit = 0;
    for (SpeedSample &s : s_samples) s = {};
    s_newest = SPEED_SAMPLES - 1;
    s_next = 0;
}

void ITrackClearHold() {
    s_flags &= ~TRACK_HOLD;
}

u32 ITrackGetBaselineBytes() {
    return s_baseline.receivedBytes;
}

bool ITrackIsLoadingScreenActive() {
    return (s_flags & TRACK_LOADING_SCREEN) != 0;
}

// The baseline is taken after a pump, and estimator, commit time and samples restart with it, so
// nothing from an earlier period counts. Pair it with DownloadTrackEnd, which turns committing
// after each change back on.
void DownloadTrackBegin(u32 hold, u32 loadingScreen) {
    IDownloadFlushBatch();
    DownloadArchiveSetAutoCommit(0);
    s_flags = (hold ? TRACK_HOLD : 0) | (loadingScreen ? TRACK_LOADING_SCREEN : 0);
    const DownloadFileCliProcs *fc = DownloadFileCli();
    fc->pump();
    fc->getProgress(&s_baseline);
    u32 now = TimeGetMs();
    s_estimator = {s_baseline.bloatIndex, now, 0, 0, 0};
    s_lastCommit = now;
    for (SpeedSample &s : s_samples) s = {};
    s_newest = SPEED_SAMPLES - 1;
    s_next = 0;
}

void DownloadTrackEnd() {
    DownloadArchiveSetAutoCommit(1);
    s_flags = 0;
}

u32 DownloadTrackGetStatus(DownloadTrackStatus *status) {
    bool hold = (s_flags & TRACK_HOLD) != 0;
    // With downloading off the fields are filled from the hold flag alone, and neither the client
    // nor the baseline is used.
    if (!DownloadIsEnabled()) {
        status->percent = hold ? 0 : 100;
        status->progress = hold ? 0 : DOWNLOAD_PROGRESS_FULL;
        status->phase = DOWNLOAD_PHASE_LOADING;
        status->changeKey = status->percent;
        status->bytes = status->rate = 0;
        status->remaining = (u32)-1;
        return FILECLI_STATE_COMPLETE;
    }
    IDownloadFlushBatch();
    const DownloadFileCliProcs *fc = DownloadFileCli();
    fc->pump();
    FileCliProgress pr{};
    u32 state = fc->getProgress(&pr);
    u32 now = TimeGetMs();
    if (now - s_lastCommit >= COMMIT_INTERVAL_MS) {
        // Turning commit-after-every-change off again commits what is pending.
        DownloadArchiveSetAutoCommit(0);
        s_lastCommit = now;
    }
    u32 progress = ITrackEstimate(pr, s_baseline, &s_estimator, hold, now);
    status->progress = progress;
    status->percent = progress * 100 / DOWNLOAD_PROGRESS_FULL;

    u32 tracked = pr.receivedBytes - s_baseline.receivedBytes;
    // A stalled transfer adds no sample, so the newest one ages and Rate sees the silence.
    if (tracked > s_samples[s_newest].bytes) {
        s_newest = s_next;
        s_samples[s_newest] = {tracked, now};
        s_next = (s_next + 1) % SPEED_SAMPLES;
    }
    status->bytes = status->rate = 0;
    status->remaining = (u32)-1;
    switch (state) {
    case FILECLI_STATE_CONNECTED:
    case FILECLI_STATE_COMPLETE:
        status->bytes = tracked;
        status->rate = Rate(now);
        if (pr.downloadIndex != pr.totalFileCount) {
            status->phase = DOWNLOAD_PHASE_DOWNLOADING;
        } else if (pr.bloatIndex != pr.totalFileCount) {
            status->phase = DOWNLOAD_PHASE_DECOMPRESSING;
        } else {
            status->phase =
                progress == DOWNLOAD_PROGRESS_FULL ? DOWNLOAD_PHASE_LOADING : DOWNLOAD_PHASE_CONNECTING;
        }
        if (!hold && !pr.busy) status->remaining = pr.totalFileCount - pr.bloatIndex;
        break;
    case FILECLI_STATE_CONNECT_FAILURE: status->phase = DOWNLOAD_PHASE_FAILED; break;
    case FILECLI_STATE_LOOKUP:
    case FILECLI_STATE_CONNECTING: status->phase = DOWNLOAD_PHASE_CONNECTING; break;
    default: FATAL("No valid case for switch variable 'state'");
    }
    // Multiplying by 819200 and masking puts the percentage into the top seven bits: progress 2048
    // gives 50 << 25. The phase starts at bit 22, and the other values are added on top, so the
    // key is good only for comparing with an earlier one.
    status->changeKey = status->phase * 0x400000 + ((progress * 819200) & 0xFE000000) + status->bytes +
                        status->rate + status->remaining;
    IDownloadRunDoneProcs(pr, state);
    return state;
}
