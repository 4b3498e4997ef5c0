// The skeleton step of the combination: kept geo-anims, pop counts, transforms, action points and emitters,
// renumbered transform lists and texture animations, and the limits that fail a combination.
#include "base/core/heap.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlcombskel.h"
#include "engine/model/mdlformat.h"
#include "engine/model/mdlrecord.h"
#include "tests/engine/model/mdltestlog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace mdlcombskel_test {

// A skeleton record (not in the table) of geo-anims with the given 1-based parents, and action points on
// the given transforms.
CModelSkel *Skeleton(const std::vector<u32> &parents, const std::vector<u32> &actionPoints) {
    // The caller owns the record and has to end it with MdlFileDestroy, on the failing paths too.
    CModelSkel *skel = MdlSkeletonCreate(u"/models/skel.mdl");
    MdlSkelContents &c = skel->m_contents;
    c.nodeCount = (u32)parents.size();
    // The extra element, here and for the action points, keeps the size above zero when the list
    // is empty.
    c.nodes = (MdlNodeRecord *)ALLOCZERO(sizeof(MdlNodeRecord) * (parents.size() + 1));
    for (size_t i = 0; i < parents.size(); ++i) {
        c.nodes[i].pivot[0] = (f32)i;
        // The low bits hold the parent's number counted from 1, with 0 for a root. The high bit is
        // put there so that a test can see it come through unchanged.
        c.nodes[i].flags = parents[i] | 0x40000000;
        // A made-up address that is compared but not read. With the pivot it shows which input
        // geo-anim ended up in which place.
        c.nodes[i].keys = (const u8 *)(uintptr_t)(0x1000 + i);
    }
    c.actionPointCount = (u32)actionPoints.size();
    // Both pointers name the same block, as the skeleton owns its points.
    c.ownActionPoints = c.actionPoints = (u8 *)ALLOCZERO(MDL_ACTION_POINT_BYTES * (actionPoints.size() + 1));
    for (size_t i = 0; i < actionPoints.size(); ++i) {
        // Ids from 100 up cannot be confused with the id 0 that an emitter's point gets.
        MdlPutU32(c.actionPoints + MDL_ACTION_POINT_BYTES * i, 100 + (u32)i);
        MdlPutU32(c.actionPoints + MDL_ACTION_POINT_BYTES * i + 16, actionPoints[i]);
    }
    return skel;
}

u32 PopCount(const MdlNodeRecord &n) {
    return n.flags & MDLEXP_GEOANIMFLAG_POPCOUNTMASK;
}

TEST(MdlCombineSkeleton, KeptGeoAnimsAndTheirPopCounts) {
    const struct {
        const char *name;
        std::vector<u32> parents, used, actionPoints;
        std::vector<u32> emitters;
        bool ok;
        // The low bits count the levels to pop before the geo-anim: parents {0, 1, 1} give 0, 0,
        // 1, and a second root after a child gives 2. From bit 8 comes the number of action
        // points, so 0x100 is one. 0x10000000 marks a geo-anim kept without a transform.
        std::vector<u32> flags; // per kept geo-anim, without the kept input bits
        // One entry per input geo-anim. -1 stands for no transform, whether the geo-anim was
        // dropped or was kept as a parent or an action point's carrier.
        std::vector<i32> transforms;
        // The levels still open after the last geo-anim: 5 for the chain of five, 1 when a second
        // root comes last.
        u32 depth;
    } cases[] = {
        {"chain of five, the last used",
         {0, 1, 2, 3, 4},
         {4},
         {},
         {},
         true,
         {0x10000000, 0x10000000, 0x10000000, 0x10000000, 0},
         {-1, -1, -1, -1, 0},
         5},
        {"siblings under a root", {0, 1, 1}, {1, 2}, {}, {}, true, {0x10000000, 0, 1}, {-1, 0, 1}, 2},
        {"a second root pops the stack", {0, 1, 0}, {1, 2}, {}, {}, true, {0x10000000, 0, 2}, {-1, 0, 1}, 1},
        {"unused leaves go", {0, 1, 1, 3}, {1}, {}, {}, true, {0x10000000, 0}, {-1, 0, -1, -1}, 2},
        {"an action point's carrier",
         {0, 1, 1},
         {1},
         {2},
         {},
         true,
         {0x10000000, 0, 0x10000000 | 0x100 | 1},
         {-1, 0, -1},
         2},
        {"an emitter's carrier", {0, 1}, {}, {}, {1}, true, {0x10000000, 0x10000000 | 0x100}, {-1, -1}, 2},
        {"30 action points", {0}, {0}, std::vector<u32>(30, 0), {}, true, {30 << 8}, {0}, 1},
        {"31 action points", {0}, {0}, std::vector<u32>(30, 0), {0}, false, {}, {}, 0},
        {"a parent after its child", {2, 0}, {0}, {}, {}, false, {}, {}, 0},
        {"an action point past the geo-anims", {0}, {0}, {1}, {}, false, {}, {}, 0},
    };
    for (const auto &c : cases) {
        CModelSkel *skel = Skeleton(c.parents, c.actionPoints);
        std::vector<TransformRemap> remap(c.parents.size());
        for (u32 u : c.used) remap[u].state = MDL_REMAP_USED;
        std::vector<MdlCombineEmitter> emitters;
        for (u32 t : c.emitters) emitters.push_back({{1, 2, 3}, t});
        // The extra element gives the call a valid pointer when there are no emitters.
        std::vector<u32> map(emitters.size() + 1, 99);
        u32 transforms = 0;
        MdlTestLog log;
        EXPECT_EQ(MdlCombineSkeleton(skel, false, emitters.data(), (u32)emitters.size(), nullptr, 0,
                                     remap.data(), map.data(), &transforms),
                  c.ok)
            << c.name;
        if (!c.ok) {
            // A refused combination says why exactly once.
            EXPECT_EQ(log.Lines().size(), 1u) << c.name;
            MdlFileDestroy(skel);
            continue;
        }
        const MdlSkelContents &s = skel->m_contents;
        ASSERT_EQ(s.nodeCount, c.flags.size()) << c.name;
        for (u32 i = 0; i < s.nodeCount; ++i) {
            // The two top bits come from the input and are checked apart from the rest, on the
            // next line.
            EXPECT_EQ(s.nodes[i].flags & ~0xC0000000u, c.flags[i]) << c.name << " " << i;
            EXPECT_EQ(s.nodes[i].flags & 0xC0000000u, 0x40000000u) << c.name;
        }
        for (size_t i = 0; i < c.transforms.size(); ++i)
            EXPECT_EQ(remap[i].transform, c.transforms[i]) << c.name;
        EXPECT_EQ(s.classFlags & MDLEXP_CHUNKFLAG_LASTPOPCOUNTMASK, c.depth) << c.name;
        // Parents and action point carriers are kept but not counted, so the number equals that of
        // the used geo-anims.
        EXPECT_EQ(transforms, (u32)c.used.size()) << c.name;
        EXPECT_EQ(s.actionPointCount, c.actionPoints.size() + c.emitters.size()) << c.name;
        // Each kept geo-anim keeps its own pivot and key data.
        u32 kept = 0;
        for (u32 i = 0; i < c.parents.size(); ++i) {
            // A negative number marks a dropped geo-anim. The kept ones are numbered upwards in
            // input order, which the running count follows.
            if (remap[i].geoAnim < 0) continue;
            EXPECT_EQ(remap[i].geoAnim, (i32)kept) << c.name;
            EXPECT_EQ(s.nodes[kept].pivot[0], (f32)i) << c.name;
            EXPECT_EQ(s.nodes[kept].keys, (const u8 *)(uintptr_t)(0x1000 + i)) << c.name;
            ++kept;
        }
        MdlFileDestroy(skel);
    }
}

TEST(MdlCombineSkeleton, EmittersJoinTheActionPointsInTransformOrder) {
    // The skeleton's points on transforms 3 and 1; emitters on 2, 0 and 3.
    CModelSkel *skel = Skeleton({0, 1, 2, 3}, {3, 1});
    // No geo-anim is marked as used, so what is kept here is kept for action points and emitters,
    // along with their parents.
    std::vector<TransformRemap> remap(4);
    const MdlCombineEmitter emitters[] = {{{1, 0, 0}, 2}, {{2, 0, 0}, 0}, {{3, 0, 0}, 3}};
    u32 map[3], transforms = 0;
    ASSERT_TRUE(MdlCombineSkeleton(skel, false, emitters, 3, nullptr, 0, remap.data(), map, &transforms));
    const MdlSkelContents &c = skel->m_contents;
    ASSERT_EQ(c.actionPointCount, 5u);
    std::vector<u32> order;
    for (u32 i = 0; i < 5; ++i) order.push_back(MdlGetU32(c.actionPoints + MDL_ACTION_POINT_BYTES * i + 16));
    EXPECT_EQ(order, (std::vector<u32>{0, 1, 2, 3, 3}));
    EXPECT_EQ(map[1], 0u); // the emitter on transform 0 sorts first
    // The map is indexed by emitter and gives the place after sorting: the first emitter, on
    // transform 2, lands behind the points on 0 and 1.
    EXPECT_EQ(map[0], 2u);
    EXPECT_EQ(MdlGetU32(c.actionPoints), 0u); // an emitter's point has id 0
    // The position follows the id, at byte 4. The emitter on transform 0 was given x 2.
    EXPECT_EQ(MdlGetF32(c.actionPoints + 4), 2.0f);
    // The skeleton's own point is on transform 3 as well, and the order of points on the same
    // transform is left open.
    EXPECT_TRUE(map[2] == 3 || map[2] == 4);
    MdlFileDestroy(skel);
    // Under geometry flag 0x10 the skeleton's own points are left out.
    skel = Skeleton({0, 1, 2, 3}, {3, 1});
    // A fresh table, as the first call wrote its results into the other one.
    std::vector<TransformRemap> again(4);
    ASSERT_TRUE(MdlCombineSkeleton(skel, true, emitters, 1, nullptr, 0, again.data(), map, &transforms));
    // Without the flag it would be 3: the two points of the skeleton and the emitter's.
    EXPECT_EQ(skel->m_contents.actionPointCount, 1u);
    EXPECT_EQ(map[0], 0u);
    MdlFileDestroy(skel);
}

TEST(MdlCombineSkeleton, TransformListsAndTextureAnimations) {
    CModelSkel *skel = Skeleton({0, 1, 1, 3}, {});
    MdlSkelContents &c = skel->m_contents;
    // One list {three words, n = 4, ids 1..4} in a block of the file's.
    std::vector<u8> list(16 + 16);
    // The count sits behind the three leading words, at byte 12, and the ids follow from byte 16.
    MdlPutU32(list.data() + 12, 4);
    for (u32 k = 0; k < 4; ++k) MdlPutU32(list.data() + 16 + 4 * k, k + 1);
    c.indexLists.count = 1;
    // The block comes from the heap like the skeleton's other arrays, so that the skeleton can own
    // it.
    c.indexLists.block = (u8 *)ALLOC(list.size());
    memcpy(c.indexLists.block, list.data(), list.size());
    c.indexLists.records = (const u8 **)ALLOC(sizeof(u8 *));
    c.indexLists.records[0] = c.indexLists.block;
    // Texture animations 7, 8 and 9; the result uses 9 and 7.
    c.textureAnimCount = 3;
    c.textureAnims = (MdlTextureAnimRecord *)ALLOCZERO(sizeof(MdlTextureAnimRecord) * 3);
    for (u32 i = 0; i < 3; ++i) MdlPutU32(c.textureAnims[i].record, 7 + i);
    // Given in the opposite order to the skeleton's, to show which of the two orders the result
    // follows.
    const u32 used[] = {9, 7};
    std::vector<TransformRemap> remap(4);
    remap[1].state = MDL_REMAP_USED; // geo-anims 0 and 1 are kept, 2 and 3 dropped
    u32 transforms = 0;
    ASSERT_TRUE(MdlCombineSkeleton(skel, false, nullptr, 0, used, 2, remap.data(), nullptr, &transforms));
    const u8 *out = c.indexLists.records[0];
    std::vector<u32> ids;
    for (u32 k = 0; k < 4; ++k) ids.push_back(MdlGetU32(out + 16 + 4 * k));
    // Ids count from 1, which leaves 0 free for a geo-anim that is gone. The list keeps its
    // length, so ids 3 and 4 turn into 0 and are not removed.
    EXPECT_EQ(ids, (std::vector<u32>{1, 2, 0, 0}));
    ASSERT_EQ(c.textureAnimCount, 2u);
    // The animations stay in the skeleton's order, 7 before 9, and the unused 8 is gone.
    EXPECT_EQ(MdlGetU32(c.textureAnims[0].record), 7u);
    EXPECT_EQ(MdlGetU32(c.textureAnims[1].record), 9u);
    MdlFileDestroy(skel);
}

TEST(MdlCombineSkeleton, ALineageOfAnotherSizeFailsTheCombination) {
    CModelSkel *skel = Skeleton({0, 1}, {});
    CModelSkel *kin = Skeleton({0}, {});
    // The reference stands for the one a skeleton holds on each entry of its lineage.
    MdlFileAddRef(kin);
    MdlSkelContents &c = skel->m_contents;
    c.lineageCount = 1;
    c.lineage = (CModelSkel **)ALLOCZERO(sizeof(CModelSkel *));
    c.lineage[0] = kin;
    std::vector<TransformRemap> remap(2);
    // Geo-anim 1 exists in skel but not in kin, which has a single one, so the same renumbering
    // cannot be applied to both.
    remap[1].state = MDL_REMAP_USED;
    u32 transforms = 0;
    MdlTestLog log;
    EXPECT_FALSE(MdlCombineSkeleton(skel, false, nullptr, 0, nullptr, 0, remap.data(), nullptr, &transforms));
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(kin->m_contents.nodeCount, 1u); // untouched
    MdlFileDestroy(skel);
    // Runs after skel is gone, when kin is no longer held through the lineage.
    MdlFlushUnusedFiles();
}

} // namespace mdlcombskel_test
