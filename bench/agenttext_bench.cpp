// The texts over agents' per-frame pass: AtAvoidUpdate ordering and moving 50, 200 and 500 tags (each over an
// agent scattered in a crowd, all of a name tag's size) beside Boost.Geometry's R-tree answering the same
// overlap queries (each box asked against every box before it in the order), when libboost-dev is there.
#include "bench/uibenchhost.h"
#include "game/ui/game/hud/atbase.h"
#include "game/ui/uiseam.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#ifdef TN_BENCH_BOOST_GEOMETRY
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>
#endif

namespace {

constexpr f32 kWidth = 1280, kHeight = 720;

// A tag whose box the crowd sets; the pass lays it out and moves it.
class CrowdTag : public AtAvoid {
public:
    using AtAvoid::AtAvoid;
    void Layout() override {
        m_x0 = box.x0, m_y0 = box.y0, m_x1 = box.x1, m_y1 = box.y1;
        m_placedX = m_x0, m_placedY = m_y0;
    }
    FrameRect box{};
};
i32 CrowdProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_CREATE) *hdr.param = new CrowdTag(hdr.frameId, 0);
    if (hdr.msgId == FRAME_MSG_DESTROY) {
        delete (CrowdTag *)*hdr.param;
        *hdr.param = nullptr;
    }
    return FrameDefProc(hdr, data, out);
}

std::vector<FrameRect> Crowd(u32 n) {
    std::mt19937 random(n);
    std::uniform_real_distribution<f32> x(0, kWidth - 120), y(kHeight / 3, kHeight / 2);
    std::vector<FrameRect> boxes;
    for (u32 i = 0; i < n; ++i) {
        const f32 x0 = x(random), y0 = y(random);
        boxes.push_back({x0, y0, x0 + 90, y0 + 18});
    }
    return boxes;
}

struct World {
    World() {
        host.CreateContext();
        host.Start((u32)kWidth, (u32)kHeight);
        view = FrameCreate(0, 0, 0, FrameDefProc, nullptr, u"GameView");
        FrameSetPosition(view, {0, 0}, {kWidth, kHeight});
        AtInitialize();
    }
    UiBenchHost host;
    u32 view = 0;
};
World &TheWorld() {
    static World s_world;
    return s_world;
}

void BM_AtAvoidUpdate(benchmark::State &state) {
    World &world = TheWorld();
    const std::vector<FrameRect> boxes = Crowd((u32)state.range(0));
    std::vector<u32> frames;
    for (u32 i = 0; i < boxes.size(); ++i) {
        const u32 frame = FrameCreate(world.view, 0, 0x3000000 + i, CrowdProc, nullptr, nullptr);
        ((CrowdTag *)AtFind(frame))->box = boxes[i];
        frames.push_back(frame);
    }
    for (auto _ : state) AtAvoidUpdate();
    state.SetItemsProcessed(state.iterations() * (i64)boxes.size());
    for (u32 frame : frames) FrameDestroy(frame);
}
BENCHMARK(BM_AtAvoidUpdate)->Arg(50)->Arg(200)->Arg(500);

#ifdef TN_BENCH_BOOST_GEOMETRY
namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using Point = bg::model::point<f32, 2, bg::cs::cartesian>;
using Box = bg::model::box<Point>;

// The same overlap questions through an R-tree: the boxes in order of their centres, each one asked against
// the tree of those before it and moved up past the ones it overlaps, then added.
void BM_BoostRtreeOverlaps(benchmark::State &state) {
    std::vector<FrameRect> boxes = Crowd((u32)state.range(0));
    std::stable_sort(boxes.begin(), boxes.end(),
                     [](const FrameRect &a, const FrameRect &b) { return a.y0 + a.y1 < b.y0 + b.y1; });
    for (auto _ : state) {
        bgi::rtree<Box, bgi::quadratic<16>> tree;
        std::vector<Box> hits;
        for (FrameRect r : boxes) {
            for (;;) {
                hits.clear();
                const Box query(Point(r.x0, r.y0), Point(r.x1, r.y1));
                tree.query(bgi::intersects(query), std::back_inserter(hits));
                f32 top = r.y0;
                for (const Box &hit : hits)
                    if (hit.min_corner().get<0>() < r.x1 && r.x0 < hit.max_corner().get<0>() &&
                        hit.min_corner().get<1>() < r.y1 && r.y0 < hit.max_corner().get<1>())
                        top = std::max(top, hit.max_corner().get<1>());
                if (top == r.y0) break;
                r.y1 += top - r.y0;
                r.y0 = top;
            }
            tree.insert(Box(Point(r.x0, r.y0), Point(r.x1, r.y1)));
        }
        benchmark::DoNotOptimize(tree.size());
    }
    state.SetItemsProcessed(state.iterations() * (i64)boxes.size());
}
BENCHMARK(BM_BoostRtreeOverlaps)->Arg(50)->Arg(200)->Arg(500);
#endif

} // namespace

BENCHMARK_MAIN();
