// A dressed player composite's rebuild: the six item components' textures blitted into the body's blit
// textures (argument 0) or that with the geometry list combined again (argument 1), beside ImgBltRect of
// the same regions between plain images (the floor of the blits' cost). Content as the composite tests
// make it: cpsgen's writer, mdlgen's parts, solid 512 x 512 textures.
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "bench/benchcontent.h"
#include "bench/benchdevice.h"
#include "bench/benchmodel.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/img/imgdds.h"
#include "engine/model/mdlload.h"
#include "engine/model/mdlmtls.h"
#include "engine/model/mdlrecord.h"
#include "engine/model/mdltex.h"
#include "game/char/cli/chcliapi.h"
#include "game/composite/cpsapi.h"
#include "game/composite/cpsplayer.h"
#include "game/composite/data/cpsdata.h"
#include "tools/cpsgen/cpsgen.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Measures how long a dressed player takes to rebuild, and how long the bare image blits of the
// same regions take. Content writes a small archive to a temporary folder (two models, the
// composite table and seven solid textures) and starts the composite system on it. BM_Rebuild
// dresses a player in six items from that table and repeatedly marks it changed and rebuilds it.
// BM_ImgBltRect instead copies the texels Content kept in memory, using the built-in blit regions.
// Everything rests on process-wide state such as the default archive, so Content must be built
// first and outlive the players made from it.
constexpr u32 SKELETON = 0x7000, BODY = 0x7001, TEXTURES = 0x7100;
constexpr u32 PROFESSION = 1;
constexpr u32 SIDE = 512;

// Google Benchmark may call a benchmark function several times while it settles the iteration
// count, so the whole setup and teardown has to be repeatable within one process.
struct Content {
    std::string m_folder;
    HArchive m_archive = nullptr;
    HGrDevice m_device = nullptr;
    Content() {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/tn-bench-XXXXXX";
        m_folder = mkdtemp(pattern);
        const std::string path = m_folder + "/content.arc";
        const std::u16string wide(path.begin(), path.end());
        PropContext *context = PropContextGet();
        // The archive is opened and made the default with no property context current; the
        // previous context is put back straight after.
        PropContextSet(nullptr);
        m_archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ArchiveSetDefault(m_archive);
        PropContextSet(context);
        BenchDeviceRegister();
        m_device = BenchDeviceCreate(64, 64);
        GrMaterialFileRegister();
        GrTextureSetThrottle(0);
        for (const auto &[id, preset] :
             std::vector<std::pair<u32, std::string>>{{SKELETON, "parts/skel"}, {BODY, "parts/body"}}) {
            MdlGenModel m;
            if (!MdlGenPreset(preset, &m)) abort();
            const MdlBytes shipped = BenchModelBuild(m);
            Put(id, 0, shipped.data(), (u32)shipped.size());
            if (!MdlBloatFile(id, (u32)shipped.size(), shipped.data(), nullptr)) abort();
        }
        CpsGenData d;
        d.races = 1;
        // An empty record takes index 0, so the indices that part returns start at 1.
        d.records.push_back(CpsGenRecord(0, {}));
        // Appends one record and returns its index. Type 1 gets the skeleton file and no texture;
        // other types get the body and a texture file. The same files go into the second sex's
        // slots. Texture 6, for example, gives file 0x7100 + 12 = 0x710C.
        auto part = [&](u32 type, u32 texture) {
            std::vector<u32> files(COMPOSITE_FILES, 0);
            files[0] = files[COMPOSITE_SLOT_SEX1] = type == 1 ? SKELETON : BODY;
            if (type != 1) files[1] = files[COMPOSITE_SLOT_SEX1 + 1] = TEXTURES + 2 * texture;
            d.records.push_back(CpsGenRecord(CpsGenWord(type, PROFESSION), files));
            return (u16)(d.records.size() - 1);
        };
        // The base parts share texture 6, leaving 0 to 5 to the items below.
        for (u32 type : {1u, 3u, 4u, 5u, 6u, 10u, 11u, 12u, 13u})
            d.lists[{0, PROFESSION, type}] = {part(type, 6)};
        // Types 14 to 19 take textures 0 to 5, so no two items share a colour. The indices kept
        // here are what BM_Rebuild equips.
        for (u32 type = 14; type < 20; ++type) m_items.push_back(part(type, type - 14));
        const std::vector<u8> data = CpsGenDataBytes(d);
        Put(COMPOSITE_DATA_FILE_ID, 0, data.data(), (u32)data.size());
        std::vector<u32> texels((size_t)SIDE * SIDE);
        for (u32 i = 0; i < 7; ++i) {
            // Alpha is always FF. For i = 0 the texel is FF251D13; for i = 6 the product is
            // 0103CB85, whose carry into the top byte is absorbed by the OR, giving FF03CB85.
            for (u32 &t : texels) t = 0xFF000000 | (0x251D13 * (i + 1));
            const void *levels[1] = {texels.data()};
            TArray<u8> dds;
            ImgDdsWrite(levels, nullptr, GR_FORMAT_ARGB8888, {SIDE, SIDE}, 1, &dds);
            // File ids go up in twos, matching the ids that part puts in the records.
            Put(TEXTURES + 2 * i, 0, dds.Ptr(), dds.Count());
            m_images.push_back(texels);
        }
        CompositeDataSetRequestProc([](u32) {});
        CompositeInitialize();
        // Loading is checked right after initialization, so the table and its files must already
        // be in the archive by then.
        if (!CompositeDataIsLoaded()) abort();
    }
    ~Content() {
        // Teardown runs from the users to what they use: composites, models and textures, the
        // device, and last the archive with its folder.
        CompositeShutdown();
        CompositeDataClear();
        // The model system lets go of its files, materials and textures before the archive closes (the wait
        // for the archive's files would not end otherwise).
        ModelPreloadShutdown();
        MdlFlushUnusedFiles();
        ModelMtlsFlushIdle();
        if (ModelTexIsInitialized()) ModelTexShutdown();
        HandleClose(m_device);
        BenchContentClose(m_archive, m_folder);
    }
    void Put(u32 fileId, u8 stream, const void *data, u32 bytes) {
        HFile file = FileOpenInArchive(m_archive, fileId, stream, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, data, bytes);
        // Closed before returning, so no write handle of Put is still open when the archive is
        // read or closed.
        HandleClose(file);
    }
    std::vector<u16> m_items;
    std::vector<std::vector<u32>> m_images;
};

void BM_Rebuild(benchmark::State &state) {
    Content content;
    const u32 appearance = CharCliAppearanceEncode(3, PROFESSION);
    HCompositePlayer h = CompositePlayerCreate(0, 0, appearance, {0, 0, 0}, nullptr, nullptr);
    for (u16 id : content.m_items) CompositeSetItem(h, id, 0, 0);
    // Runs before the timed loop, so its work for the six item changes is not measured.
    CompositeUpdatePending();
    auto *p = (CICompositePlayer *)HandleGetObject(h, 0x636F6D70);
    for (auto _ : state) {
        // Set again on every pass, so that no pass depends on what the previous Rebuild left in
        // the field.
        p->m_blitChanged = 0xFF;
        if (state.range(0)) p->m_geometryChanged = 0xFF;
        p->Rebuild();
        // These two calls are inside the loop, so their time counts towards the result.
        GrTexModResetFrameCount();
        GrTextureFrameUpdate();
    }
    // The player goes first; content is destroyed afterwards, when the function returns.
    HandleClose(h);
}
BENCHMARK(BM_Rebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ImgBltRect(benchmark::State &state) {
    Content content;
    std::vector<u8> dest(SIDE * SIDE); // DXT5: a byte a texel
    void *destLevels[1] = {dest.data()};
    for (auto _ : state) {
        // Component c reads image c - 1, the texture given to the item of the same order; image 6,
        // of the base parts, is not used here.
        for (u32 c = 1; c <= 6; ++c) {
            u32 count = 0;
            const ConstCompositeBlit *regions =
                ConstCompositeGetBlits(PROFESSION, 0, COMPOSITE_BLIT_MAIN, c, &count);
            const CompositeRect bounds = CompositeGetBlitBounds(PROFESSION, 0, COMPOSITE_BLIT_MAIN, c);
            const void *source[1] = {content.m_images[c - 1].data()};
            for (u32 r = 0; r < count; ++r) {
                // Regions are in destination coordinates, and subtracting the corner of the
                // component's bounds gives the source position. With bounds starting at x = 256, a
                // region at x = 300 reads from x = 44. The values are unsigned, so a region must
                // not start before its bounds.
                const u32 x0 = regions[r].x - bounds.x0, y0 = regions[r].y - bounds.y0;
                // The source is ARGB and the destination DXT5, so the time includes encoding the
                // blocks as well as copying.
                ImgBltRect(destLevels, nullptr, GR_FORMAT_DXT5, {regions[r].x, regions[r].y}, {SIDE, SIDE},
                           nullptr, source, nullptr, GR_FORMAT_ARGB8888,
                           {x0, y0, x0 + regions[r].width, y0 + regions[r].height}, {SIDE, SIDE}, nullptr, 1,
                           0, nullptr);
            }
        }
        benchmark::DoNotOptimize(dest.data());
    }
}
BENCHMARK(BM_ImgBltRect)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
