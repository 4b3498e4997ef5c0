// Character creation's appearance picker on the whole frame system (software device, hidden, 800 x 600):
// frames while a picker of sixteen preview dolls refills (one doll rebuilt per 1/32 s, as the picker spreads
// the work), beside a frame of the plain pregame stage, which the creation screen draws over.
#include "base/rtl/time.h"
#include "bench/uibenchhost.h"
#include "engine/frame/frint.h"
#include "game/char/chardata.h"
#include "game/pref/prapi.h"
#include "game/ui/char/crint.h"
#include "game/ui/uipregame.h"
#include "game/ui/uiseam.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr u32 kWidth = 800, kHeight = 600;
constexpr float kFrame = 1.0f / 60;

class CreationWorld {
public:
    CreationWorld() {
        m_host = std::make_unique<UiBenchHost>();
        m_host->CreateContext();
        TimeSetContextClock(0x1000000, 0);
        m_device = m_host->Start(kWidth, kHeight);
        // The creation context sets the character preferences it starts from.
        PrefInit();
        m_account = g_uiAccountSeam.Defaults();
        m_account.actFrLoginProc = nullptr;
        g_uiAccountSeam.Register(&m_account);
        m_chars = g_uiCharSeam.Defaults();
        m_chars.uiCharSelectProc = nullptr;
        g_uiCharSeam.Register(&m_chars);
    }
    ~CreationWorld() {
        g_uiAccountSeam.Register(nullptr);
        g_uiCharSeam.Register(nullptr);
        m_host.reset();
        GrTransformInit();
        GrViewFreeSpares();
    }
    static CreationWorld &Get() {
        if (!s_world) s_world = std::make_unique<CreationWorld>();
        return *s_world;
    }
    static void End() { s_world.reset(); }
    void Frame(float dt) { m_host->Frame(dt); }

private:
    static inline std::unique_ptr<CreationWorld> s_world;
    std::unique_ptr<UiBenchHost> m_host;
    HGrDevice m_device = nullptr;
    UiAccountProcs m_account{};
    UiCharProcs m_chars{};
};

void BM_PregameFrame(benchmark::State &state) {
    CreationWorld &world = CreationWorld::Get();
    const u32 pregame =
        FrameCreate(0, FRAME_STYLE_FILL_PARENT, 5, UiPregameProc, (void *)u"player@example.com", nullptr);
    world.Frame(kFrame);
    for (auto _ : state) world.Frame(kFrame);
    FrameDestroy(pregame);
    world.Frame(kFrame);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PregameFrame)->Unit(benchmark::kMicrosecond);

// The hair colour picker of the third chapter's people (sixteen choices) opened in the appearance state;
// every 32 frames (about half a second) the skin colour changes, so the picker starts its refill again.
void BM_PickerRefillFrame(benchmark::State &state) {
    CreationWorld &world = CreationWorld::Get();
    CharCreateContext context(0);
    context.SetChapter(3);
    context.SetState(3);
    const u32 count = CharCreateAppearanceChoiceCount(context.GetRace(), context.GetSex(),
                                                      context.GetProfession(), CHAR_APPEARANCE_HAIR_COLOR);
    CharCreatePickParam param = {&context, CHAR_APPEARANCE_HAIR_COLOR, 5};
    const u32 picker = FrameCreate(0, 0x100, 0, CharCreateAppearancePickProc, &param, nullptr);
    FrameSetPosition(picker, {20, 200}, {308, 319});
    FrameSendMessage(picker, CHAR_CREATE_PICK_MSG_OPEN, (void *)1, nullptr);
    u32 frame = 0, skin = 0;
    for (auto _ : state) {
        if (++frame % 32 == 0) context.SetAppearanceProperty(CHAR_APPEARANCE_SKIN_COLOR, ++skin % 2);
        world.Frame(kFrame);
    }
    FrameDestroy(picker);
    world.Frame(kFrame);
    state.SetItemsProcessed(state.iterations());
    state.counters["dolls"] = (double)count;
}
BENCHMARK(BM_PickerRefillFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    CreationWorld::End();
    benchmark::Shutdown();
    return 0;
}
