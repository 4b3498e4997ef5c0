// The pregame and the card carousel on the whole frame system (software device, hidden, 800 x 600): one
// frame of the empty pregame stage (camera springs, lights, the plain post-processing path and its clear),
// and one frame of a carousel of 12 cards (path, fade, hit tests, the draw of faces and frames); and the
// idle cost: the processor time of one second of passes at the 60-pass cap (the frame system's whole pass,
// FrameRenderPass) for a still pregame (character select's camera, settled) and a moving one (the login view
// turning), with every pass drawn (the draw policy of tools and of the program before) and with passes drawn
// on change (the program's). The present's copy to a window and the event loop's wait are not in it.
#include "base/rtl/time.h"
#include "bench/uibenchhost.h"
#include "engine/frame/frint.h"
#include "engine/gr/grbuild.h"
#include "game/ui/uicardselect.h"
#include "game/ui/uipregame.h"
#include "game/ui/uiseam.h"

#include "platform/d3d9/pd3dtest.h"

#include <benchmark/benchmark.h>
#include <ctime>

#include <memory>
#include <vector>

namespace {

constexpr u32 kWidth = 800, kHeight = 600;
constexpr u32 kCards = 12;

class PregameWorld {
public:
    PregameWorld() {
        m_host = std::make_unique<UiBenchHost>();
        m_host->CreateContext();
        // A fixed clock for the context, as the interface tests use.
        TimeSetContextClock(0x1000000, 0);
        m_device = m_host->Start(kWidth, kHeight);
        // The dialogs and the icon are other modules' work: without them the pregame shows its stage alone.
        m_account = g_uiAccountSeam.Defaults();
        m_account.actFrLoginProc = nullptr;
        g_uiAccountSeam.Register(&m_account);
        m_chars = g_uiCharSeam.Defaults();
        m_chars.uiCharSelectProc = nullptr;
        g_uiCharSeam.Register(&m_chars);
    }
    ~PregameWorld() {
        g_uiAccountSeam.Register(nullptr);
        g_uiCharSeam.Register(nullptr);
        m_host.reset();
        // As the test device's end does: the transform stacks back to their start, which lets go of the
        // last view snapshot the 3-D draws made.
        GrTransformInit();
        GrViewFreeSpares();
    }
    // Made by the first benchmark; ended by main after the runs, while the graphics core's own statics (the
    // spare list of view snapshots among them) still exist: ended at exit it would come after them and
    // leave the snapshots it gives back unreachable.
    static PregameWorld &Get() {
        if (!s_world) s_world = std::make_unique<PregameWorld>();
        return *s_world;
    }
    static void End() { s_world.reset(); }
    // One update of the frame system as its event pass runs it: the per-frame message, positions, content
    // and the cached draw.
    void Frame(float dt) { m_host->Render(dt); }

private:
    static inline std::unique_ptr<PregameWorld> s_world;
    std::unique_ptr<UiBenchHost> m_host;
    HGrDevice m_device = nullptr;
    UiAccountProcs m_account{};
    UiCharProcs m_chars{};
};

void BM_PregameFrame(benchmark::State &state) {
    PregameWorld &world = PregameWorld::Get();
    const u32 pregame =
        FrameCreate(0, FRAME_STYLE_FILL_PARENT, 5, UiPregameProc, (void *)u"player@example.com", nullptr);
    FrameSendMessage(pregame, UI_PREGAME_MSG_SET_CAMERA, (void *)(unsigned_ptr)PREGAME_CAMERA_SELECT,
                     nullptr);
    world.Frame(1.0f / 60);
    for (auto _ : state) world.Frame(1.0f / 60);
    FrameDestroy(pregame);
    world.Frame(1.0f / 60); // the device lets go of the last frame's models and views
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PregameFrame)->Unit(benchmark::kMicrosecond);

// The processor time of every thread of the process, in milliseconds.
double ProcessMs() {
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double)now.tv_sec * 1e3 + (double)now.tv_nsec / 1e6;
}

// Arguments: the draw policy (FRAME_DRAW_EVERY_PASS or FRAME_DRAW_ON_CHANGE), and 1 for the turning login
// view, 0 for the still stage. One iteration is one second of passes: "cores" is the processor time of all
// threads over that second, "presents/s" the frames presented in it.
void BM_IdleSecond(benchmark::State &state) {
    PregameWorld &world = PregameWorld::Get();
    const bool moving = state.range(1) != 0;
    FrameSetDrawPolicy((u32)state.range(0));
    const u32 pregame =
        FrameCreate(0, FRAME_STYLE_FILL_PARENT, 5, UiPregameProc, (void *)u"player@example.com", nullptr);
    if (!moving)
        FrameSendMessage(pregame, UI_PREGAME_MSG_SET_CAMERA, (void *)(unsigned_ptr)PREGAME_CAMERA_SELECT,
                         nullptr);
    const HGrDevice device = FrameCacheGetDevice();
    // Ten seconds for the camera to come to rest.
    for (u32 i = 0; i < 100; ++i) FrameRenderPass(device, 0.1f);
    const u32 presents = Pd3dTestGetCallCount("Present");
    const double startMs = ProcessMs();
    for (auto _ : state)
        for (u32 i = 0; i < 60; ++i) FrameRenderPass(device, 1.0f / 60);
    const double seconds = (double)state.iterations();
    state.counters["cores"] = seconds ? (ProcessMs() - startMs) / 1000 / seconds : 0.0;
    state.counters["presents/s"] = seconds ? (Pd3dTestGetCallCount("Present") - presents) / seconds : 0.0;
    FrameDestroy(pregame);
    FrameSetDrawPolicy(FRAME_DRAW_EVERY_PASS);
    world.Frame(1.0f / 60);
}
BENCHMARK(BM_IdleSecond)
    ->Args({FRAME_DRAW_EVERY_PASS, 0})
    ->Args({FRAME_DRAW_ON_CHANGE, 0})
    ->Args({FRAME_DRAW_EVERY_PASS, 1})
    ->Args({FRAME_DRAW_ON_CHANGE, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CarouselFrame(benchmark::State &state) {
    PregameWorld &world = PregameWorld::Get();
    UiCardSelectParams params{0.5f, 0.6f, 0.0f, 0.2f, 1.0f, 5};
    const u32 carousel = FrameCreate(0, 0, 0, UiCardSelectProc, &params, nullptr);
    FrameSetPosition(carousel, {0, 0}, {(float)kWidth, (float)kHeight});
    std::vector<HGrMaterial> materials;
    for (u32 i = 0; i < kCards; ++i) {
        materials.push_back(GrMaterialCreateSolidColor(0xFF000000 | (i * 0x151B23 & 0xFFFFFF)));
        UiCardSelectAdd add{i % 3 != 2, materials.back(), 0, 0, 1, 1};
        FrameSendMessage(carousel, UI_CARD_MSG_ADD, &add, nullptr);
    }
    FrameSendMessage(carousel, UI_CARD_MSG_SELECT, (void *)(unsigned_ptr)6, nullptr);
    // The cards have faded in before the measured frames.
    for (u32 i = 0; i < 60; ++i) world.Frame(0.05f);
    for (auto _ : state) world.Frame(1.0f / 60);
    FrameDestroy(carousel);
    world.Frame(1.0f / 60);
    for (HGrMaterial material : materials) HandleClose(material);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CarouselFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    PregameWorld::End();
    benchmark::Shutdown();
    return 0;
}
