// The agent view's ground effects: a footprint cut along the 96-unit grid and its diagonals (a print across
// four cells) beside clipping the same quad to one cell's square alone (the floor of the cut's cost); and a
// frame of 32 fitted shadows at the highest level, each hero model rendered from the sun into the shared
// target and copied into its own texture, on the software device.
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "bench/benchdevice.h"
#include "bench/benchmodel.h"
#include "engine/gr/grmatfile.h"
#include "engine/map/map.h"
#include "engine/model/mdlload.h"
#include "engine/model/mdlmtls.h"
#include "engine/model/mdltex.h"
#include "engine/model/model.h"
#include "game/agentview/avfootprint.h"
#include "game/agentview/avshadow.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The archive id the hero's model file is written under, bloated under and turned into a name
// from, so the three uses must agree.
constexpr u32 HERO = 0x7300;
constexpr u32 SHADOWS = 32;

// The ground height callback handed to the cut: level ground at -1 wherever it is asked, so the
// timing holds next to no cost for height queries.
f32 Flat(f32, f32) {
    return -1;
}

// A print 14 x 7 turned by 30 degrees over the corner of four cells.
void Quad(AvFootprintVertex quad[4]) {
    // Cosine and sine of 30 degrees; the centre (96, 96) is a grid corner, so the print reaches
    // into all four cells around it.
    const f32 c = 0.8660254f, s = 0.5f, cx = 96, cy = 96;
    const f32 corners[4][2] = {{-3.5f, 7}, {3.5f, 7}, {3.5f, -7}, {-3.5f, -7}};
    const f32 uv[4][2] = {{0, 0}, {0.25f, 0}, {0.25f, 0.5f}, {0, 0.5f}};
    for (u32 i = 0; i < 4; ++i) {
        const f32 x = corners[i][0], y = corners[i][1];
        // Rotates the corner about the origin, then moves it to the centre: (-3.5, 7) becomes
        // about (89.5, 100.3).
        quad[i] = AvFootprintVertex{{cx + c * x - s * y, cy + s * x + c * y, -1}, uv[i][0], uv[i][1]};
    }
}

void BM_FootprintCut(benchmark::State &state) {
    AvFootprintVertex quad[4];
    Quad(quad);
    TArray<AvFootprintVertex> vertices;
    TArray<u16> indices;
    for (auto _ : state) {
        // Both arrays are emptied before each cut, so that no iteration starts with the output of
        // the one before.
        vertices.Truncate(0);
        indices.Truncate(0);
        benchmark::DoNotOptimize(AvFootprintCut(quad, Flat, 0, &vertices, &indices));
    }
    // One more cut outside the timed loop, made just for its return value.
    state.counters["pieces"] = (f64)AvFootprintCut(quad, Flat, 0, &vertices, &indices);
}
BENCHMARK(BM_FootprintCut);

// The yardstick: the same quad clipped to the square of one cell by its four sides.
void BM_FootprintClipOneCell(benchmark::State &state) {
    AvFootprintVertex quad[4];
    Quad(quad);
    std::vector<AvFootprintVertex> in, out;
    // Cutting a convex polygon by one side adds at most one vertex, so four sides leave at most 8.
    // With 16 reserved in both buffers the timed loop does not allocate.
    in.reserve(16);
    out.reserve(16);
    for (auto _ : state) {
        in.assign(quad, quad + 4);
        // Each row is a, b, c of a side, and a point is inside when a*x + b*y + c >= 0. The second
        // row gives 192 - x, so it keeps x up to 192.
        const f32 planes[4][3] = {{1, 0, -96}, {-1, 0, 192}, {0, 1, -96}, {0, -1, 192}};
        for (const auto &p : planes) {
            out.clear();
            for (size_t i = 0; i < in.size(); ++i) {
                // The modulo joins the last vertex to the first, closing the outline; an empty
                // polygon never gets here, so it does not divide by zero.
                const AvFootprintVertex &a = in[i], &b = in[(i + 1) % in.size()];
                const f32 da = p[0] * a.position.x + p[1] * a.position.y + p[2];
                const f32 db = p[0] * b.position.x + p[1] * b.position.y + p[2];
                if (da >= 0) out.push_back(a);
                // The ends lie on different sides, so da - db cannot be zero and t stays within 0
                // to 1. For the edge from (95.5, 103.8) to (102.5, 91.7) against x >= 96, da is
                // -0.47 and db 6.53, so t is 0.067 and the new point about (96, 103).
                if ((da >= 0) != (db >= 0)) {
                    const f32 t = da / (da - db);
                    AvFootprintVertex v;
                    v.position = {a.position.x + (b.position.x - a.position.x) * t,
                                  a.position.y + (b.position.y - a.position.y) * t, Flat(0, 0)};
                    v.u = a.u + (b.u - a.u) * t;
                    v.v = a.v + (b.v - a.v) * t;
                    out.push_back(v);
                }
            }
            // The result of this side becomes the input of the next; after the last one the
            // finished polygon is in `in`.
            in.swap(out);
        }
        benchmark::DoNotOptimize(in.data());
    }
}
BENCHMARK(BM_FootprintClipOneCell);

// Everything the shadow frame needs, built in the constructor and taken down in the destructor.
// m_models[i] and m_shadows[i] belong together by index.
struct ShadowScene {
    std::string m_folder;
    HArchive m_archive = nullptr;
    HGrDevice m_device = nullptr;
    PropContext *m_context = nullptr;
    std::vector<HModel> m_models;
    std::vector<HShadow> m_shadows;
    ShadowScene() {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        TimeSetContextClock(TimeSecondsToFileTime(1000000000), 1000);
        // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/tn-bench-XXXXXX";
        m_folder = mkdtemp(pattern);
        const std::string path = m_folder + "/content.arc";
        const std::u16string wide(path.begin(), path.end());
        // The archive becomes the default while no context is current; the destructor has to clear
        // it in the same state.
        PropContextSet(nullptr);
        m_archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ArchiveSetDefault(m_archive);
        PropContextSet(m_context);
        BenchDeviceRegister();
        m_device = BenchDeviceCreate(64, 64);
        GrMaterialFileRegister();
        MdlGenModel m;
        if (!MdlGenPreset("char/hero", &m)) abort();
        const MdlBytes shipped = BenchModelBuild(m);
        HFile file = FileOpenInArchive(m_archive, HERO, 0, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, shipped.data(), (u32)shipped.size());
        HandleClose(file);
        if (!MdlBloatFile(HERO, (u32)shipped.size(), shipped.data(), nullptr)) abort();
        if (!MapLoad(u"(null)", nullptr, nullptr, nullptr)) abort();
        AvShadowSetLevel(4);
        AvShadowInitialize();
        wchar name[3];
        MakeArchiveFilePath(HERO, name);
        for (u32 i = 0; i < SHADOWS; ++i) {
            // Rows of eight, 60 units apart: shadow 10 stands at (120, 60). The benchmark loop
            // repeats this formula and must be kept in step with it.
            const GrVec3 at{(f32)(i % 8) * 60, (f32)(i / 8) * 60, 0};
            m_models.push_back(ModelCreate(name, at, 2, nullptr));
            m_shadows.push_back(AvShadowCreate(m_models.back(), at, i == 0));
        }
        // A transition gives every shadow a texture of its own.
        AvShadowBeginTransition(GrVec3{0, 0, 0});
        for (u32 i = 0; i < SHADOWS; ++i) AvShadowTone(AvShadowGet(m_shadows[i]), 0.25f, 0);
        AvShadowFinishTransition();
        for (u32 i = 0; i < SHADOWS; ++i) AvShadowTone(AvShadowGet(m_shadows[i]), 0.25f, 0);
    }
    ~ShadowScene() {
        // Shadows go before the models they were created from, and both before the shadow module,
        // the map and the model caches. The device is closed after those, as idle material sets
        // and built-in textures still live on it.
        for (HShadow s : m_shadows) HandleClose(s);
        for (HModel m : m_models) HandleClose(m);
        AvShadowShutdown();
        AvShadowSetLevel(1);
        MapDestroy();
        ModelPreloadShutdown();
        MdlFlushUnusedFiles();
        ModelMtlsFlushIdle();
        if (ModelTexIsInitialized()) ModelTexShutdown();
        HandleClose(m_device);
        PropContextSet(nullptr);
        ArchiveSetDefault(nullptr);
        PropContextSet(m_context);
        HandleClose(m_archive);
        // Waits for the archive's files to be closed before the folder under them is removed.
        ExeFileWaitAllClosed();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        const std::string command = "rm -rf '" + m_folder + "'";
        // The empty branch only consumes the result: if the removal fails, the folder is left
        // behind and the run goes on.
        if (system(command.c_str())) {
        }
    }
};

void BM_ShadowFrameLevel4(benchmark::State &state) {
    // Built before the timed loop, so the set-up is not measured. The library may call this
    // function several times while settling the iteration count, and each call builds and destroys
    // a whole scene.
    ShadowScene scene;
    // Taken after the scene is built, so the renders made during set-up are left out of the
    // counter.
    const u32 before = AvShadowRenderCount();
    u32 frames = 0;
    for (auto _ : state) {
        for (u32 i = 0; i < SHADOWS; ++i) {
            const GrVec3 at{(f32)(i % 8) * 60, (f32)(i / 8) * 60, 0};
            AvShadowUpdate(scene.m_shadows[i], scene.m_models[i], at, 0, 1.0f / 60, 1, 100);
        }
        // Done once per frame after the last shadow, and inside the timing.
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
        ++frames;
    }
    // The cast comes before the division to keep fractions: 48 renders in 32 frames give 1.5.
    state.counters["renders_per_frame"] = frames ? (f64)(AvShadowRenderCount() - before) / frames : 0;
}
BENCHMARK(BM_ShadowFrameLevel4)->Unit(benchmark::kMillisecond);

} // namespace

// Stands outside the unnamed namespace because the main it defines needs external linkage.
BENCHMARK_MAIN();
