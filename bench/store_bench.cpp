// The store: a frame of the store window over the whole screen (software device, hidden, 1024 x 768) in a
// catalogue, drawing its five background models and the quad under the pages, beside a frame of clear and
// present alone; and a price-list reply of 78 products applied to the shop cart and the catalogue's price
// tables, beside the yardstick of copying the reply's 10,768 bytes. The models, their textures and the quad's
// art are the kit's (tools/uicontent), in an archive of the run's own.
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "bench/uibenchhost.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlmtls.h"
#include "engine/model/mdlrecord.h"
#include "engine/model/mdltex.h"
#include "engine/sound/sndmain.h"
#include "game/net/cli/gcevent.h"
#include "game/pref/prapi.h"
#include "game/ui/game/store/stapi.h"
#include "game/ui/game/store/stint.h"
#include "tools/uicontent/uicontent.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Measures a store window frame and the applying of a price list, each beside a cheaper yardstick.
// All benchmarks share one StoreWorld, built on first use, which owns the device, the temporary
// archive, the cart and a prepared reply. The store's requests go to empty callbacks, and the
// frame benchmark broadcasts the results itself as application events. main destroys the world
// explicitly once the runs are over, while the systems its teardown calls are still up.
constexpr u32 kWidth = 1024, kHeight = 768;
constexpr float kFrame = 1.0f / 60;

void Noop() {}
// The entries are matched to the members of StoreRequests by position, so their order must follow
// that struct. Nothing is sent; the answers the window needs come from Event.
const StoreRequests s_noRequests = {
    [](u32) {},
    Noop,
    Noop,
    [](const u32 *, const wchar *const *) {},
    [](const wchar *, const wchar *) {},
    [](u32, const u32 *, const u32 *, const u32 *, const wchar *const *) {},
    Noop,
    [](u32, const u32 *, const u32 *) {},
    [](u32, u32) {},
    [](u32, u32, u32, const wchar *) {},
};

// The frame system on the software device, a default archive holding the background's files, and the price
// list's reply.
class StoreWorld {
public:
    // The context comes first, then the fixed clock and the device, because the later steps run
    // inside that context. The archive is filled here, before any store window can ask for its
    // models.
    StoreWorld() {
        m_host = std::make_unique<UiBenchHost>();
        m_host->CreateContext();
        TimeSetContextClock(0x1000000, 0);
        m_device = m_host->Start(kWidth, kHeight);
        PrefInit();
        SndGetGlobalVariable(0);
        StoreSetRequests(&s_noRequests);
        OpenArchive();
        StoreShopCartInit(&m_cart);
        memset(&m_reply, 0, sizeof(m_reply));
        m_reply.currency = 2;
        m_reply.count = NET_SHOP_ITEMS;
        for (u32 i = 0; i < NET_SHOP_ITEMS; ++i) {
            // Codes start at 1. The prices differ by product and by table: i = 2 gives 6.99, 7.99
            // and 8.99, the same in all four columns c.
            m_reply.codes[i] = i + 1;
            for (u32 c = 0; c < 4; ++c) {
                m_reply.regular[c][i] = 4.99f + (float)i;
                m_reply.phone2[c][i] = 5.99f + (float)i;
                m_reply.phone1[c][i] = 6.99f + (float)i;
            }
        }
    }
    // Store data and cached models and textures are dropped before the archive closes, and the
    // host with its device goes last, after everything that was made on it.
    ~StoreWorld() {
        StoreShopCartInit(&m_cart);
        StorePriceTablesClear();
        StoreFileCacheClear();
        StoreSetRequests(nullptr);
        MdlFlushUnusedFiles();
        ModelMtlsFlushIdle();
        if (ModelTexIsInitialized()) ModelTexShutdown();
        CloseArchive();
        m_host.reset();
    }
    static StoreWorld &Get() {
        if (!s_world) s_world = std::make_unique<StoreWorld>();
        return *s_world;
    }
    // Does nothing when no benchmark ran and the world was never built.
    static void End() { s_world.reset(); }

    void Frame(float dt) { m_host->Frame(dt); }
    void ClearAndPresent() {
        GrDeviceValidate(m_device);
        GrDeviceClear(m_device, 3, 0xFF000000);
        GrDeviceEndFrame(m_device);
    }

    StoreShopCart m_cart;
    StorePriceListReply m_reply;

private:
    // The quad's art and the five models with their textures, held read so that they load at once.
    void OpenArchive() {
        // mkdtemp replaces the X's in place and makes a new folder, so parallel runs do not share
        // an archive.
        char folder[] = "/tmp/store_bench.XXXXXX";
        if (!mkdtemp(folder)) abort();
        m_folder = folder;
        const std::string path = m_folder + "/content.dat";
        const std::u16string wide(path.begin(), path.end());
        PropContext *context = PropContextGet();
        // The archive is opened and made the default with no property context set, and the
        // caller's context is put back afterwards. CloseArchive clears the default in the same
        // way.
        PropContextSet(nullptr);
        m_archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        if (!m_archive) abort();
        ArchiveSetDefault(m_archive);
        PropContextSet(context);
        // The write handle is closed before Hold opens the same id for reading. An empty file
        // aborts here rather than showing up later as a missing model.
        const auto put = [&](u32 id, const std::vector<u8> &bytes) {
            HFile file = FileOpenInArchive(m_archive, id, 0, FILE_OPEN_WRITE, nullptr);
            if (!file || bytes.empty()) abort();
            FileWrite(file, bytes.data(), (u32)bytes.size());
            HandleClose(file);
            Hold(id);
        };
        put(200556, UiContentArtFile(*UiContentArtFind(200556)));
        for (const UiContentModel &model : UiContentStoreModels()) {
            const std::vector<u8> file = UiContentModelFile(model);
            put(model.fileId, file);
            put(model.textureId, UiContentModelTexture(model));
            if (!MdlBloatFile(model.fileId, (u32)file.size(), file.data(), nullptr)) abort();
        }
    }
    // Opens the file by its encoded name through the default archive, so ArchiveSetDefault must
    // already have run. The lock and unlock pair gets the data read now, and the handle stays open
    // in m_held until CloseArchive.
    void Hold(u32 id) {
        wchar name[3];
        MakeArchiveFilePath(id, name);
        HFile held = FileOpen(name, FILE_OPEN_READ, nullptr);
        if (!held) abort();
        u32 count;
        FileUnlockData(held, FileLockData(held, &count));
        m_held.push_back(held);
    }
    // The order matters: held files close before their archive, the wait lets pending closes
    // finish before the file is unlinked, and rmdir succeeds only on an empty folder.
    void CloseArchive() {
        for (HFile file : m_held) HandleClose(file);
        m_held.clear();
        PropContext *context = PropContextGet();
        PropContextSet(nullptr);
        ArchiveSetDefault(nullptr);
        PropContextSet(context);
        HandleCloseSafe(m_archive);
        ExeFileWaitAllClosed();
        unlink((m_folder + "/content.dat").c_str());
        rmdir(m_folder.c_str());
    }

    // A pointer rather than a static object, so that End can choose the moment of destruction
    // instead of leaving it to program exit.
    static inline std::unique_ptr<StoreWorld> s_world;
    std::unique_ptr<UiBenchHost> m_host;
    HGrDevice m_device = nullptr;
    HArchive m_archive = nullptr;
    std::vector<HFile> m_held;
    std::string m_folder;
};

StoreWorld &World() {
    return StoreWorld::Get();
}

// The event lives on this stack frame and points at the caller's data without copying it, so a
// handler may use either only until the broadcast returns.
void Event(u32 code, const void *data, u32 bytes) {
    FrameAppEventData event{code, 0, bytes, data};
    FrameMsgBroadcast(FRAME_MSG_APP_EVENT, &event, nullptr);
}

// The store opened, priced and in the first catalogue with an item of the first theme group on show.
void BM_StoreFrame(benchmark::State &state) {
    StoreWorld &world = World();
    StoreOpenParams params{0, 0, 0};
    const u32 store = FrameCreate(0, FRAME_STYLE_NORMALIZED, 4, StoreProc, &params, nullptr);
    FrameSetPosition(store, {0, 0}, {(float)kWidth, (float)kHeight});
    const u32 open[2] = {0, 0};
    Event(GC_EVENT_STORE_RESULT, open, sizeof(open));
    // One product, id 3 at 4.99, is enough to price the catalogue; all other fields stay zero.
    GcStoreCatalogResult catalog{};
    catalog.currency = 1;
    catalog.itemCount = 1;
    catalog.productIds[0] = 3;
    catalog.vectors[0][1][0] = 4.99f;
    Event(GC_EVENT_STORE_CATALOG, &catalog, sizeof(catalog));
    u32 category = 0, item = 7;
    FrameBroadcastMessage(STORE_MSG_SELECT_CATEGORY, &category, nullptr);
    FrameBroadcastMessage(STORE_MSG_SHOW_ITEM, &item, nullptr);
    // Sixty frames of 1/60 s give the window one second of its own time to load and settle before
    // anything is measured.
    for (u32 k = 0; k < 60; ++k) world.Frame(kFrame);
    StoreWindowView view{};
    // 0x1F is five set bits, one for each background model. Without all five and the quad, the
    // loop would time a cheaper picture.
    if (!StoreWindowGetView(store, &view) || view.modelsLoaded != 0x1F || !view.hasQuad) {
        state.SkipWithError("the store's background is not complete");
    }
    // After SkipWithError this loop runs no pass, but control still reaches the cleanup below.
    for (auto _ : state) world.Frame(kFrame);
    // The library may call this function several times while it settles on an iteration count, and
    // the world is shared, so each call must remove the window it created.
    FrameDestroy(store);
    world.Frame(kFrame);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreFrame)->Unit(benchmark::kMicrosecond);

// Goes straight to the device and bypasses the frame system, which gives the floor under
// BM_StoreFrame on the same surface.
void BM_ClearAndPresent(benchmark::State &state) {
    StoreWorld &world = World();
    for (auto _ : state) world.ClearAndPresent();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClearAndPresent)->Unit(benchmark::kMicrosecond);

void BM_StorePriceListApply(benchmark::State &state) {
    StoreWorld &world = World();
    for (auto _ : state) {
        // The cart is not reset between passes, so from the second pass on the same reply lands on
        // a cart that already holds it.
        StoreShopCartApplyPriceList(&world.m_cart, &world.m_reply);
        // Makes the compiler treat the written memory as read, so the stores cannot be dropped.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StorePriceListApply);

void BM_StorePriceListMemcpy(benchmark::State &state) {
    // The size is that of the event's payload struct. Filling both buffers up front touches their
    // pages before timing starts.
    std::vector<u8> from(sizeof(GcStoreCatalogResult), 7), to(sizeof(GcStoreCatalogResult));
    for (auto _ : state) {
        memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StorePriceListMemcpy);

} // namespace

// Written out in place of BENCHMARK_MAIN to make room for StoreWorld::End after the runs.
// Unrecognized arguments return before any world exists, so that path has nothing to clean up.
int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    StoreWorld::End();
    benchmark::Shutdown();
    return 0;
}
