// The line-of-sight solids over model files mdlgen writes into an archive: the build's tree and records, the
// segment test's fractions, classes, states and radius, the loader's refusals and the bloat from props.
#include "engine/map/props/props.h"
#include "engine/map/services/msbytes.h"
#include "engine/map/sight/stapi.h"
#include "tests/engine/map/props/propstestutil.h"
#include "tests/engine/model/mdlbloattest.h"

#include <cstring>
#include <string>
#include <vector>

namespace sight_test {

using propstest::Bytes;

// Hull kinds of the model file and the solid flags they give.
constexpr u32 KIND_BOTH = 0;    // classes 4 and 8
constexpr u32 KIND_STATE_1 = 1; // state 1, classes 4 and 8
constexpr u32 KIND_CLASS_4 = 3;
constexpr u32 KIND_CLASS_8 = 4;

// A box hull of half sizes hx, hy from z -h up to 0 (z grows downward).
MdlHull Box(u32 kind, f32 hx, f32 hy, f32 h = 40) {
    MdlHull hull;
    hull.flags = kind;
    // Each plane is a normal and an offset, and a point is inside where the dot product with the
    // normal plus the offset is at most 0: for hx 20 the first two planes keep x within -20 and
    // 20, and the last two keep z within -h and 0.
    hull.planes = {1, 0, 0, -hx, -1, 0, 0, -hx, 0, 1, 0, -hy, 0, -1, 0, -hy, 0, 0, 1, 0, 0, 0, -1, -h};
    return hull;
}

MdlBytes HullModel(const std::string &name, const std::vector<MdlHull> &hulls) {
    MdlGenModel m = MdlTestPreset("collide");
    m.name = name;
    m.hulls = hulls;
    return MdlTestBuild(m);
}

constexpr u32 BOX_FILE = 0x2A0400, DOOR_FILE = 0x2A0401, CLASS4_FILE = 0x2A0402, CLASS8_FILE = 0x2A0403,
              BEAM_FILE = 0x2A0404, BARE_FILE = 0x2A0405;
const f32 RECT[4] = {0, 0, 8192, 8192};

// Ships six small models into the base fixture's archive and offers helpers that place them, build
// and load the sight data and run one segment against it. The instance held is replaced by each
// Load and destroyed before the base teardown.
class SightTest : public MdlArchiveTest {
protected:
    void SetUp() override {
        MdlArchiveTest::SetUp();
        ASSERT_TRUE(Ship(BOX_FILE, HullModel("box", {Box(KIND_BOTH, 20, 20)})));
        ASSERT_TRUE(Ship(DOOR_FILE, HullModel("door", {Box(KIND_STATE_1, 20, 20)})));
        ASSERT_TRUE(Ship(CLASS4_FILE, HullModel("class4", {Box(KIND_CLASS_4, 20, 20)})));
        ASSERT_TRUE(Ship(CLASS8_FILE, HullModel("class8", {Box(KIND_CLASS_8, 20, 20)})));
        ASSERT_TRUE(Ship(BEAM_FILE, HullModel("beam", {Box(KIND_BOTH, 10, 50)})));
        ASSERT_TRUE(Ship(BARE_FILE, HullModel("bare", {})));
        // The order has to match the enum Model, whose values index m_names in Source.
        for (u32 id : {BOX_FILE, DOOR_FILE, CLASS4_FILE, CLASS8_FILE, BEAM_FILE, BARE_FILE})
            m_names.push_back(ArchiveName(id));
    }
    void TearDown() override {
        SightDestroy(m_sight);
        MdlArchiveTest::TearDown();
    }
    SightSourceRecord Source(u32 model, f32 x, f32 y, i32 key = -1, MathVec3 forward = {0, 1, 0},
                             f32 scale = 1) const {
        // The record holds a pointer into m_names, so the names must stay unchanged until the
        // build is done.
        return {(const wchar *)m_names[model].c_str(), {x, y, 0}, forward, {0, 0, -1}, scale, key};
    }
    // Builds and loads the sources; the loaded form's bytes stay in m_bytes.
    void Load(const std::vector<SightSourceRecord> &sources) {
        TArray<u8> buffer;
        U32(&buffer, SIGHT_MAGIC);
        U32(&buffer, SIGHT_VERSION);
        // The build appends its records between the header above and the end record below; the
        // caller has to write both.
        SightBuild(RECT, (u32)sources.size(), sources.data(), &buffer);
        MsAppendU8(&buffer, 255);
        MsAppendU32(&buffer, 0);
        m_bytes.assign(buffer.Ptr(), buffer.Ptr() + buffer.Count());
        SightDestroy(m_sight);
        m_sight = SightLoad(buffer.Count(), buffer.Ptr());
        ASSERT_NE(m_sight, nullptr);
    }
    static void U32(TArray<u8> *b, u32 v) { MsAppendU32(b, v); }
    f32 Query(const MathVec3 &from, const MathVec3 &to, u32 mask = 0, f32 radius = 0) {
        // An unreachable start value shows whether the call writes the fraction: left at -5 with
        // no hit, it would fail the check below, which ties a hit to a fraction below 1.
        f32 fraction = -5;
        const bool blocked = SightIntersect(m_sight, from, to, mask, &fraction, radius);
        EXPECT_EQ(blocked, fraction < 1);
        return fraction;
    }

    std::vector<std::u16string> m_names;
    SightInstance *m_sight = nullptr;
    Bytes m_bytes;
};

enum Model : u32 { BOX, DOOR, CLASS4, CLASS8, BEAM, BARE };

TEST_F(SightTest, SegmentsAgainstPlacedSolids) {
    // A box at (1000, 1000), a beam 20 x 100 turned a quarter (100 x 20 in the world) at (3000, 1000), one of
    // each class at (1000, 3000) and (2000, 3000), a beam of scale 2 at (5000, 5000).
    Load({Source(BOX, 1000, 1000), Source(BEAM, 3000, 1000, -1, {1, 0, 0}), Source(CLASS4, 1000, 3000),
          Source(CLASS8, 2000, 3000), Source(BEAM, 5000, 5000, -1, {0, 1, 0}, 2)});
    struct Case {
        const char *what;
        MathVec3 from, to;
        u32 mask;
        f32 radius, fraction;
    };
    // Box faces lie 20 from the centre, so a segment from x 900 to 1100 meets the face at 980
    // after 80 of 200, or 0.4. A radius of 10 moves the face at y 980 out to 970: 70 of 200 is
    // 0.35. The turned beam reaches 10 either way along y, so it is met at 990, or 0.45. Scale 2
    // makes the other beam's half sizes 20 and 100, which is why y + 90 still hits. Mask 12 is 4
    // and 8 together.
    const Case cases[] = {
        {"through the box", {900, 1000, -20}, {1100, 1000, -20}, 0, 0, 0.4f},
        {"through it backwards", {1100, 1000, -20}, {900, 1000, -20}, 0, 0, 0.4f},
        {"over it", {900, 1000, -60}, {1100, 1000, -60}, 0, 0, 1},
        {"ending on its face", {900, 1000, -20}, {980, 1000, -20}, 0, 0, 1},
        {"starting inside", {1000, 1000, -20}, {1100, 1000, -20}, 0, 0, 1},
        {"starting inside, with a radius", {1000, 1000, -20}, {1100, 1000, -20}, 0, 5, 0},
        {"passing 5 beside it", {1025, 900, -20}, {1025, 1100, -20}, 0, 0, 1},
        {"passing 5 beside it, radius 4", {1025, 900, -20}, {1025, 1100, -20}, 0, 4, 1},
        {"passing 5 beside it, radius 10", {1025, 900, -20}, {1025, 1100, -20}, 0, 10, 0.35f},
        {"the turned beam along y at x + 40", {3040, 900, -20}, {3040, 1100, -20}, 0, 0, 0.45f},
        {"the turned beam along x at y + 40", {2900, 1040, -20}, {3100, 1040, -20}, 0, 0, 1},
        {"the scaled beam at y + 90", {4900, 5090, -20}, {5100, 5090, -20}, 0, 0, 0.4f},
        {"mask 4: the class-4 box", {900, 3000, -20}, {1100, 3000, -20}, 4, 0, 0.4f},
        {"mask 4: not the class-8 box", {1900, 3000, -20}, {2100, 3000, -20}, 4, 0, 1},
        {"mask 0 means 8: not the class-4 box", {900, 3000, -20}, {1100, 3000, -20}, 0, 0, 1},
        {"mask 0 means 8: the class-8 box", {1900, 3000, -20}, {2100, 3000, -20}, 0, 0, 0.4f},
        {"the nearest of two", {600, 3000, -20}, {2400, 3000, -20}, 12, 0, 380.0f / 1800},
        {"far from all", {7000, 7000, -20}, {7100, 7100, -20}, 12, 0, 1},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(Query(c.from, c.to, c.mask, c.radius), c.fraction, 1e-4f) << c.what;
}

TEST_F(SightTest, PlacementStatesSwitchSolids) {
    Load({Source(DOOR, 1000, 1000, 77), Source(BOX, 3000, 1000, 78)});
    const MathVec3 from = {900, 1000, -20}, to = {1100, 1000, -20};
    struct Step {
        u32 key, state;
        bool blocked;
    };
    // Key 0 sets nothing and tests the state after loading, where the door is open. Key 99 belongs
    // to no placement and 78 to the other box, so neither may change the door, which stays shut
    // from the step before.
    const Step steps[] = {{0, 0, false}, {77, 2, false}, {77, 1, true},
                          {99, 2, true}, {78, 2, true},  {77, 2, false}};
    for (const Step &s : steps) {
        if (s.key) SightSetPlacementState(m_sight, s.key, s.state);
        EXPECT_EQ(Query(from, to) < 1, s.blocked) << s.key << " " << s.state;
    }
    // The box of key 78 has no state flags: any state leaves it solid.
    EXPECT_LT(Query({2900, 1000, -20}, {3100, 1000, -20}), 1);
}

TEST_F(SightTest, TheTreeSplitsAndStoresSpanningPlacementsInBothChildren) {
    // Five boxes fill the root; the sixth splits it at x 4096 (and its children further), the seventh spans
    // the root's split. A model without solids places nothing.
    std::vector<SightSourceRecord> sources;
    for (u32 i = 0; i < 6; ++i) sources.push_back(Source(BOX, 1000 + 500 * (f32)i, 2000));
    sources.push_back(Source(BOX, 4096, 6000));
    sources.push_back(Source(BARE, 4096, 7000));
    Load(sources);
    const SightData *data = m_sight->data;
    EXPECT_EQ(data->placements.Count(), 7u);
    const u8 *root = data->nodes.Ptr();
    // A node holds two child offsets, the split, a count at byte 12 and that many placement
    // indices from byte 16. Offsets count from the start of the nodes, and 0 means no child.
    const u32 childA = MsReadU32(root), childB = MsReadU32(root + 4);
    ASSERT_NE(childA, 0u);
    ASSERT_NE(childB, 0u);
    EXPECT_EQ(MsReadF32(root + 8), 4096);
    EXPECT_EQ(MsReadU32(root + 12), 0u);
    EXPECT_LT(childB, childA) << "child B's subtree is written first";
    // Every node's placements: the spanning box is listed under both children, every other box once.
    std::vector<u32> listed(data->placements.Count(), 0);
    std::vector<u32> pending = {childA, childB};
    while (!pending.empty()) {
        const u32 at = pending.back();
        pending.pop_back();
        const u8 *node = data->nodes.Ptr() + at;
        for (u32 i = 0; i < MsReadU32(node + 12); ++i) ++listed[MsReadU32(node + 16 + 4 * i)];
        for (u32 child : {MsReadU32(node), MsReadU32(node + 4)})
            if (child) pending.push_back(child);
    }
    u32 twice = 0, once = 0;
    // The condition picks the counter and the sum adds 0 or 1. A box listed no times or three
    // times raises neither, so the totals of 1 and 6 would miss it.
    for (u32 n : listed) (n == 2 ? twice : once) += n == 2 || n == 1;
    EXPECT_EQ(twice, 1u);
    EXPECT_EQ(once, 6u);
    // A query along the split meets it (once; the stamp keeps the second node from testing it again).
    EXPECT_NEAR(Query({4096, 5900, -20}, {4096, 6100, -20}), 0.4f, 1e-4f);
    // The nearest box on this line is the last of the six, at x 3500: its face at 3520 is 480
    // along a segment of 3000.
    EXPECT_NEAR(Query({4000, 2000, -20}, {1000, 2000, -20}), 480.0f / 3000, 1e-4f);
}

TEST_F(SightTest, EmptyAndMalformedData) {
    SightInstance *empty = SightCreate();
    f32 fraction = 0;
    EXPECT_FALSE(SightIntersect(empty, {0, 0, 0}, {100, 0, 0}, 0, &fraction, 5));
    // The fraction began at 0, so this shows that it is written even when there is nothing to hit.
    EXPECT_EQ(fraction, 1);
    SightSetPlacementState(empty, 1, 1);
    SightDestroy(empty);

    // Six boxes: the root has children.
    Load({Source(BOX, 1000, 1000, 5), Source(BOX, 5000, 1000), Source(BOX, 1000, 5000),
          Source(BOX, 5000, 5000), Source(BOX, 3000, 3000), Source(BOX, 6000, 6000)});
    const Bytes good = m_bytes;
    // Offsets in the good payload: header 8; tag 0 at 8 (length at 9, nodes from 13).
    const u32 nodesLength = MsReadU32(good.data() + 9), nodes = 13, placements = nodes + nodesLength + 5;
    // A length sits in the 4 bytes before its payload, and 5 bytes of header separate one payload
    // from the next.
    const u32 placementsLength = MsReadU32(good.data() + placements - 4),
              models = placements + placementsLength + 5;
    const u32 childB = MsReadU32(good.data() + nodes + 4);
    ASSERT_NE(childB, 0u);
    // Child B needs a placement of its own, or the word at byte 16 patched below would not be an
    // index.
    ASSERT_NE(MsReadU32(good.data() + nodes + childB + 12), 0u);
    ASSERT_NE(MsReadU32(good.data() + nodes + childB + 12), 0u);
    auto patched = [&](u32 at, u32 value) {
        Bytes b = good;
        MsPutU32(b.data() + at, value);
        return b;
    };
    struct Case {
        const char *what;
        Bytes payload;
    };
    // One byte is added at the end of the placements and their length raised by 1, so the later
    // records still line up and the multiple of 56 is the rule broken.
    Bytes unaligned = good;
    unaligned.insert(unaligned.begin() + models - 5, 0);
    MsPutU32(unaligned.data() + placements - 4, placementsLength + 1);
    // Placement indices run from 0 to 5, so 6 is the first past the end. childB written into that
    // node's own first word makes it its own child; written into the root's first word, it makes
    // both children the same node.
    const Case cases[] = {
        {"bad magic", patched(0, 0x53474855)},
        {"bad version", patched(4, 3)},
        {"short header", Bytes(good.begin(), good.begin() + 7)},
        {"placements not a multiple of 56", unaligned},
        {"no end record", Bytes(good.begin(), good.end() - 5)},
        {"truncated models", Bytes(good.begin(), good.begin() + models + 4)},
        {"a placement index past the placements", patched(nodes + childB + 16, 6)},
        {"a child offset not beyond its node", patched(nodes + childB, childB)},
        {"a node reached twice", patched(nodes, childB)},
        {"a model offset outside the models", patched(placements, 4096)},
        {"a plane count past the models", patched(models + 8 + 4, 1000)},
        {"a solid count past the models", patched(models, 1000)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SightLoad((u32)c.payload.size(), c.payload.data()), nullptr) << c.what;
    }
    EXPECT_EQ(SightLoad(0, nullptr), nullptr);
}

// The bloat over props: the keyed prop is switched through its key; a prop flagged for no sight is left out.
TEST_F(SightTest, TheBloatBuildsFromTheProps) {
    using namespace propstest;
    // The order gives the model numbers: the door is 0, the default, and the box is 1.
    const std::u16string paths = PathList({m_names[DOOR], m_names[BOX]});
    BloatedProp door, box, hidden;
    door.x = 1000, door.y = 1000;
    box.model = 1, box.x = 3000, box.y = 1000;
    hidden.model = 1, hidden.x = 5000, hidden.y = 1000, hidden.flags = PROP_FLAG_NO_SIGHT;
    const Bytes chunk = Bloated({door, box, hidden}, {{300, 0}});
    Props *props = PropsImport(RECT, (u32)chunk.size(), chunk.data(), paths.c_str(), false);
    ASSERT_NE(props, nullptr);
    Bytes stripped;
    // The qualifier is needed: in a fixture's test plain U32 finds the static member of the
    // fixture, which hides the builder of that name.
    propstest::U32(&stripped, SIGHT_MAGIC);
    propstest::U32(&stripped, SIGHT_VERSION);
    propstest::U8(&stripped, 255);
    TArray<u8> out;
    ASSERT_TRUE(SightBloat(RECT, props, nullptr, nullptr, (u32)stripped.size(), stripped.data(), nullptr, &out));
    // 7 bytes are less than the 8-byte header. The load below reads out, so this refusal must
    // leave its contents intact.
    EXPECT_FALSE(SightBloat(RECT, props, nullptr, nullptr, 7, stripped.data(), nullptr, &out));
    Bytes noEnd(stripped.begin(), stripped.end() - 1);
    TArray<u8> ignored;
    EXPECT_FALSE(SightBloat(RECT, props, nullptr, nullptr, (u32)noEnd.size(), noEnd.data(), nullptr, &ignored));
    // The props go before the load: the built payload has to stand without them.
    PropsDestroy(props);
    m_sight = SightLoad(out.Count(), out.Ptr());
    ASSERT_NE(m_sight, nullptr);
    EXPECT_EQ(m_sight->data->placements.Count(), 2u);
    const MathVec3 from = {900, 1000, -20}, to = {5500, 1000, -20};
    // The segment is 4600 long from x 900. The open door lets it reach the box's face at 2980;
    // shut, the door stops it at 980, after 80.
    EXPECT_NEAR(Query(from, to), (2980.0f - 900) / 4600, 1e-4f) << "the door is open";
    SightSetPlacementState(m_sight, 300, 1);
    EXPECT_NEAR(Query(from, to), 80.0f / 4600, 1e-4f) << "the door is shut";
    EXPECT_EQ(Query({4900, 1000, -20}, {5100, 1000, -20}), 1) << "the hidden prop";
}

} // namespace sight_test
