// Frame system: creating and destroying frames, and one position-update pass after a screen-size change.
#include "engine/frame/frame.h"
#include "engine/frame/frint.h"

#include <benchmark/benchmark.h>

static i32 BenchProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Only the measure message gets an answer here, a fixed 10 x 10. It still goes on to the base
    // procedure, as every other message does.
    if (hdr.msgId == FRAME_MSG_MEASURE) *((FrameMsgMeasure *)data)->size = {10, 10};
    return FrameCallBaseProc(hdr, data, out);
}

static constexpr u32 FRAMES = 5000;

// 5,000 frames: 50 panels of 99 children each (plus the panels themselves and a few extra children).
static void BuildTree(u32 *ids) {
    u32 n = 0;
    // One pass adds a panel and up to 99 children, so 5,000 ids are filled after 50 passes.
    while (n < FRAMES) {
        u32 panel = FrameCreate(0, 0, n, BenchProc, nullptr, nullptr);
        FrameSetPosition(panel, {(float)(n % 700), (float)(n % 500)}, {100, 100});
        ids[n++] = panel;
        // The child loop advances n together with c, and its own test of n keeps the writes inside
        // ids.
        for (u32 c = 0; c < 99 && n < FRAMES; ++c, ++n) {
            ids[n] = FrameCreate(panel, 0, c, BenchProc, nullptr, nullptr);
            FramePlacement p{FRAME_PLACE_RIGHT | FRAME_PLACE_TOP, (float)(c % 50 + 10), (float)(c % 40 + 10),
                             0, 0};
            FrameSetPlacement(ids[n], &p);
        }
    }
}

static void BM_FrameCreateDestroy5000(benchmark::State &state) {
    FrameCoreStartup(1024, 768, 1);
    static u32 ids[FRAMES];
    for (auto _ : state) {
        BuildTree(ids);
        FrameDestroyChildren(FrameGetRootId());
        FrameIdSweep();
    }
    FrameCoreShutdown();
    state.SetItemsProcessed(state.iterations() * FRAMES);
}
BENCHMARK(BM_FrameCreateDestroy5000)->Unit(benchmark::kMillisecond);

static void BM_FramePositionPassAfterScreenSize5000(benchmark::State &state) {
    FrameCoreStartup(1024, 768, 1);
    static u32 ids[FRAMES];
    BuildTree(ids);
    // The first layout is settled before timing, so the loop measures only passes caused by a size
    // change.
    FrameUpdatePositions();
    bool wide = false;
    for (auto _ : state) {
        // Flipping the size, first to 1280 x 960 and then back to 1024 x 768, makes each iteration
        // a real change.
        wide = !wide;
        FrameRectSetScreen(wide ? 1280.0f : 1024.0f, wide ? 960.0f : 768.0f, 1);
        FrameRectInvalidateAll();
        FrameUpdatePositions();
    }
    FrameCoreShutdown();
    state.SetItemsProcessed(state.iterations() * FRAMES);
}
BENCHMARK(BM_FramePositionPassAfterScreenSize5000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
