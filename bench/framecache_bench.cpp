// Render cache and content layers over a 5,000-frame interface on the software device with its draw
// commands dropped (the back end's drawing is not what is measured): an update of the unchanged interface,
// which runs the kept command list, against one whose command list is rebuilt; and the position pass after
// a window-size change with the content part told of every changed rectangle.
#include "engine/frame/frame.h"
#include "engine/frame/frint.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgblt.h"

#include <benchmark/benchmark.h>

namespace {

constexpr u32 FRAMES = 5000;
HGrMaterial s_material;

u32 DropDraw(DxDeviceContext *, const DdiCommand *) {
    return 0;
}

// Each frame paints one quad in layer 0 and, every third frame, one in layer 6.
i32 BenchProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_ADD_CONTENT) return 1;
    if (hdr.msgId == FRAME_MSG_PAINT) {
        const FramePaintData &paint = *(const FramePaintData *)data;
        FrameRecord *frame = FrameFromId(hdr.frameId);
        if (paint.layers & 1) {
            HGrModel model = FrameModelQuad(paint.client, {0, 0}, {1, 1}, s_material);
            FrameContentAddModels(frame, 1, &model, 0, 1);
        }
        if ((paint.layers & 1 << 6) && hdr.frameId % 3 == 0) {
            HGrModel model = FrameModelQuad({0, 0, 4, 4}, {0, 0}, {1, 1}, s_material);
            FrameContentAddModels(frame, 1, &model, 6, 1);
        }
        return 1;
    }
    if (hdr.msgId == FRAME_MSG_MEASURE) *((FrameMsgMeasure *)data)->size = {10, 10};
    return FrameDefProc(hdr, data, out);
}

struct Interface {
    HGrDevice device = nullptr;

    Interface() {
        GrTransformInit();
        ImgRegister();
        DxRegisterHandlers();
        for (u32 type : {DDI_CMD_DRAW_BATCH, DDI_CMD_DRAW_TEXTURE_SET, DDI_CMD_DRAW_DYNAMIC,
                         DDI_CMD_DRAW_GEOSET, DDI_CMD_DRAW_SHADER})
            DxDdiSetHandler(type, DropDraw);
        GrMaterialRegister();
        GrTextureRegister();
        GrModelRegister();
        device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        GrDeviceSetModeMetric(device, GR_MODE_HIDDEN, GR_METRIC_WIDTH, 64);
        GrDeviceSetModeMetric(device, GR_MODE_HIDDEN, GR_METRIC_HEIGHT, 48);
        GrDeviceSetMode(device, GR_MODE_HIDDEN);
        GrDeviceValidate(device);
        s_material = GrMaterialCreateSolidColorFlags(0xFF808080, 0x3e0, 0);
        FrameCacheRegister();
        FrameContentRegister();
        FrameTimerRegister();
        FrameCacheSetDevice(device);
        FrameCoreStartup(1024, 768, 1);
        // 50 panels of 99 children each, with a few children more.
        u32 n = 0;
        while (n < FRAMES) {
            u32 panel = FrameCreate(0, 0, n, BenchProc, nullptr, nullptr);
            FrameSetPosition(panel, {(float)(n % 700), (float)(n % 500)}, {100, 100});
            ++n;
            for (u32 c = 0; c < 99 && n < FRAMES; ++c, ++n) {
                u32 child = FrameCreate(panel, 0, c, BenchProc, nullptr, nullptr);
                FramePlacement p{FRAME_PLACE_RIGHT | FRAME_PLACE_TOP, (float)(c % 50 + 10),
                                 (float)(c % 40 + 10), 0, 0};
                FrameSetPlacement(child, &p);
                if (c % 10 == 0) FrameSetLayer(child, 1);
            }
        }
        Update();
    }
    ~Interface() {
        FrameCoreShutdown();
        HandleClose(s_material);
        FrameCacheSetDevice(nullptr);
        HandleClose(device);
    }
    void Update() {
        FrameRectUpdatePass();
        FrameContentUpdate(1.0f / 60);
        FrameCacheRender(1.0f / 60);
        GrDeviceEndFrame(device);
    }
};

void BM_FrameCacheUnchangedUpdate5000(benchmark::State &state) {
    Interface ui;
    u32 builds = FrameCacheGetBuildCount();
    for (auto _ : state) ui.Update();
    if (FrameCacheGetBuildCount() != builds) state.SkipWithError("the command list was rebuilt");
    state.SetItemsProcessed(state.iterations() * FRAMES);
}
BENCHMARK(BM_FrameCacheUnchangedUpdate5000)->Unit(benchmark::kMicrosecond);

void BM_FrameCacheRebuiltUpdate5000(benchmark::State &state) {
    Interface ui;
    for (auto _ : state) {
        FrameCacheDropCommands();
        ui.Update();
    }
    state.SetItemsProcessed(state.iterations() * FRAMES);
}
BENCHMARK(BM_FrameCacheRebuiltUpdate5000)->Unit(benchmark::kMicrosecond);

// The draw order alone: the walk of the tree, popups and overlays, and the sort by depth.
void BM_FrameCacheDrawOrder5000(benchmark::State &state) {
    Interface ui;
    for (auto _ : state) {
        FrameCacheInvalidateOrder();
        u32 count = 0;
        benchmark::DoNotOptimize(FrameCacheGetOrder(&count));
    }
    state.SetItemsProcessed(state.iterations() * FRAMES);
}
BENCHMARK(BM_FrameCacheDrawOrder5000)->Unit(benchmark::kMicrosecond);

void BM_FramePositionPassAfterResize5000(benchmark::State &state) {
    Interface ui;
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        FrameSetScreenSize(wide ? 1280 : 1024, wide ? 960 : 768);
        FrameRectInvalidateAll();
        FrameRectUpdatePass();
    }
    state.SetItemsProcessed(state.iterations() * FRAMES);
}
BENCHMARK(BM_FramePositionPassAfterResize5000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
