// Preference blobs: writing and reading the account blob at its largest beside a memcpy of the same
// bytes; and how many writes a burst of changes costs (one per location per burst is the goal: a slider
// moved for a second, a window dragged for five); and one call of the download bar's estimator.
#include "base/os/exe/exetime.h"
#include "base/rtl/prop.h"
#include "engine/event/event.h"
#include "engine/event/eventtest.h"
#include "engine/event/evint.h"
#include "game/const/programmer/constkey.h"
#include "game/download/dntrack.h"
#include "game/pref/prapi.h"
#include "game/pref/prdata.h"
#include "game/pref/prtest.h"
#include "game/seam/charseam.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Every account preference away from its default, the windows at long positions: the largest blob.
void FillAccount() {
    PrefTestReset();
    PrefInit();
    for (u32 i = 0; i < PREF_FLAGS; ++i) PrefSetFlag(i, 1);
    for (u32 i = 3; i <= 6; ++i) PrefSetValue(i, 0x80000000u + i);
    PrefSetValue(PrefValue::SkillListSortMethod, 3);
    std::vector<u32> keys(PrefGetKeyBindings(), PrefGetKeyBindings() + CONST_KEY_BINDINGS);
    for (u32 &key : keys) key = key == 200 ? 201 : 200;
    PrefSetKeyBindings(CONST_KEY_BINDINGS, keys.data());
    std::u16string slots(254, u'x');
    PrefSetString(PrefString::SlotOrder, slots.c_str());
    for (u32 i = 0; i < PREF_WINDOWS; ++i)
        PrefSetWindow(i, PrefWindow{PREF_WINDOW_SHOWN, -1000.0f - i, -900.0f, 2000.0f + i, 1500.0f});
}

void BM_PrefBlobWrite(benchmark::State &state) {
    FillAccount();
    TArray<u8> blob(256);
    for (auto _ : state) {
        PrefDataBuild(PREF_LOCATION_ACCT, &blob);
        benchmark::DoNotOptimize(blob.Ptr());
    }
    state.SetBytesProcessed(state.iterations() * blob.Count());
    state.counters["blob bytes"] = blob.Count();
}
BENCHMARK(BM_PrefBlobWrite);

void BM_PrefBlobRead(benchmark::State &state) {
    FillAccount();
    TArray<u8> blob(256);
    PrefDataBuild(PREF_LOCATION_ACCT, &blob);
    for (auto _ : state) PrefDataRead(PREF_LOCATION_ACCT, blob.Count(), blob.Ptr());
    state.SetBytesProcessed(state.iterations() * blob.Count());
}
BENCHMARK(BM_PrefBlobRead);

void BM_MemcpyOfTheBlob(benchmark::State &state) {
    FillAccount();
    TArray<u8> blob(256);
    PrefDataBuild(PREF_LOCATION_ACCT, &blob);
    std::vector<u8> copy(blob.Count());
    for (auto _ : state) {
        memcpy(copy.data(), blob.Ptr(), blob.Count());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * blob.Count());
}
BENCHMARK(BM_MemcpyOfTheBlob);

// A download of 1000 files of 15360 bytes, each received in 64 reads, estimated after every read.
void BM_DownloadEstimate(benchmark::State &state) {
    constexpr u32 FILES = 1000, FILE_BYTES = 15360, READS = 64;
    const FileCliProgress baseline = {};
    FileCliProgress progress = {};
    DownloadEstimator estimator = {};
    u32 now = 0, read = 0;
    for (auto _ : state) {
        now += 2;
        progress.totalFileCount = FILES;
        progress.fileBytesTotal = FILE_BYTES;
        progress.fileBytes += FILE_BYTES / READS;
        progress.receivedBytes += FILE_BYTES / READS;
        if (++read == READS) {
            read = 0;
            progress.fileBytes = 0;
            ++progress.downloadIndex;
            ++progress.bloatIndex;
        }
        if (progress.bloatIndex == FILES - 1) { // start the download again
            progress = {};
            estimator = {};
        }
        benchmark::DoNotOptimize(ITrackEstimate(progress, baseline, &estimator, false, now));
    }
}
BENCHMARK(BM_DownloadEstimate);

EventContext *s_context;
u32 s_sends;

void OnStart(const EventInfo *, const void *) {
    s_context = EventContextGetActive();
}

// The character location in a live context on the test clock; its blob sends are counted.
struct BurstContext {
    GameCharCliProcs character = g_gameCharCliSeam.Defaults();
    BurstContext() {
        character.charCliSendPrefBlob = [](u32, const void *) { ++s_sends; };
        g_gameCharCliSeam.Register(&character);
        EventTestSetManualPump(true);
        EventTestReset();
        ExeTimeTestClockSet(0x10000);
        EventContextCreate(OnStart, 0, nullptr, nullptr);
        EventIdleProc(ExeTimeGetMs(), 1);
        PropContextSet(s_context->property);
        PrefTestReset();
        PrefInit();
    }
    ~BurstContext() {
        PropContextSet(nullptr);
        EventQuitAll();
        EventIdleProc(ExeTimeGetMs(), 1);
        EventTestReset();
        EventTestSetManualPump(false);
        ExeTimeTestClockClear();
        g_gameCharCliSeam.Register(nullptr);
    }
    // Passes of the pump for ms of test clock, 16 ms apart.
    static void Pump(u32 ms) {
        for (u32 t = 0; t < ms; t += 16) {
            ExeTimeTestClockAdvance(16);
            PropContextSet(nullptr);
            EventIdleProc(ExeTimeGetMs(), 1);
            PropContextSet(s_context->property);
        }
    }
};

// A setting changed every pass for a second, then left: one write.
void BM_PrefWritesPerSettingBurst(benchmark::State &state) {
    BurstContext context;
    s_sends = 0;
    u32 bursts = 0;
    for (auto _ : state) {
        for (u32 step = 0; step < 60; ++step) {
            PrefSetFlag(11, step & 1);
            BurstContext::Pump(16);
        }
        BurstContext::Pump(3500);
        ++bursts;
    }
    state.counters["writes per burst"] = (double)s_sends / bursts;
    state.counters["changes per burst"] = 60;
}
BENCHMARK(BM_PrefWritesPerSettingBurst)->Unit(benchmark::kMillisecond);

// A window dragged for five seconds, then dropped: one write.
void BM_PrefWritesPerWindowDrag(benchmark::State &state) {
    BurstContext context;
    s_sends = 0;
    u32 bursts = 0;
    for (auto _ : state) {
        for (u32 step = 0; step < 300; ++step) {
            PrefSetWindow(93, PrefWindow{PREF_WINDOW_SHOWN, (float)step, 10, 300, 200});
            BurstContext::Pump(16);
        }
        BurstContext::Pump(31000);
        ++bursts;
    }
    state.counters["writes per burst"] = (double)s_sends / bursts;
    state.counters["changes per burst"] = 300;
}
BENCHMARK(BM_PrefWritesPerWindowDrag)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
