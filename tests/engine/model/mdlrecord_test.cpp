// Model file records on the test clock: the loaded-file table, holders, the unused list's 125 ms, purges,
// flushes with caching off, and child skeletons sharing their parent's arrays.
#include "base/core/heap.h"
#include "base/os/exe/exetime.h"
#include "engine/model/mdlrecord.h"

#include <gtest/gtest.h>

namespace mdlrecord_test {

class MdlRecordTest : public testing::Test {
protected:
    void SetUp() override {
        ExeTimeTestClockSet(1000);
        ModelSetFileCaching(1);
    }
    void TearDown() override {
        MdlFlushUnusedFiles();
        ModelSetFileCaching(0);
        ExeTimeTestClockClear();
    }
    // A skeleton and a geometry of the name in the table, each held once, as an instance holds them.
    static void Load(const wchar *name, CModelSkel **skel, CModelGeom **geom) {
        *skel = MdlSkeletonCreate(name);
        *geom = MdlGeometryCreate(name);
        MdlFileTableInsert(*skel);
        MdlFileTableInsert(*geom);
        MdlFileAddRef(*skel);
        MdlFileAddRef(*geom);
    }
};

TEST_F(MdlRecordTest, TheTableFindsByKindAndNameIgnoringCase) {
    CModelSkel *skel;
    CModelGeom *geom;
    Load(u"Models/Stage.mdl", &skel, &geom);
    EXPECT_EQ(MdlFileTableFind(MDL_FILE_KIND_SKELETON, u"models/STAGE.mdl"), skel);
    EXPECT_EQ(MdlFileTableFind(MDL_FILE_KIND_GEOMETRY, u"MODELS/stage.MDL"), geom);
    EXPECT_EQ(MdlFileTableFind(MDL_FILE_KIND_GEOMETRY, u"models/stage2.mdl"), nullptr);
    EXPECT_EQ(std::u16string(geom->FileName()), u"Models/Stage.mdl");
    // A new skeleton has the default cylinders and is not valid.
    for (const MdlBoundCylinder &c : skel->m_contents.cylinders) {
        EXPECT_EQ(c.radius, 36);
        EXPECT_EQ(c.top, 72);
        EXPECT_EQ(c.bottom, 0);
    }
    EXPECT_FALSE(skel->IsValid());
    MdlFileRelease(skel, true);
    MdlFileRelease(geom, true);
    EXPECT_EQ(MdlFileTableFind(MDL_FILE_KIND_SKELETON, u"Models/Stage.mdl"), nullptr);
    EXPECT_EQ(MdlFileTableFind(MDL_FILE_KIND_GEOMETRY, u"Models/Stage.mdl"), nullptr);
}

TEST_F(MdlRecordTest, UnusedRecordsLastAnEighthOfASecond) {
    struct Case {
        const char *what;
        u32 beforeTakingAgain; // ms after the release; 0: not taken again
        u32 purgeAt;           // ms after the release
        bool alive;
    };
    const Case cases[] = {
        {"purged before it expires", 0, 125, true},
        {"purged after it expires", 0, 126, false},
        {"purged ten seconds on", 0, 10000, false},
        {"taken again in time", 100, 10000, true},
    };
    for (const Case &c : cases) {
        CModelSkel *skel;
        CModelGeom *geom;
        Load(u"\x0101\x0100", &skel, &geom);
        MdlFileRelease(skel, false);
        MdlFileRelease(geom, false);
        EXPECT_EQ(MdlUnusedFileCount(), 2u) << c.what;
        if (c.beforeTakingAgain) {
            ExeTimeTestClockAdvance(c.beforeTakingAgain);
            MdlPurgeUnusedFiles();
            ASSERT_EQ(MdlFileTableFind(MDL_FILE_KIND_GEOMETRY, u"\x0101\x0100"), geom) << c.what;
            MdlFileAddRef(geom);
            MdlFileAddRef(skel);
            ExeTimeTestClockAdvance(c.purgeAt - c.beforeTakingAgain);
        } else {
            ExeTimeTestClockAdvance(c.purgeAt);
        }
        MdlPurgeUnusedFiles();
        EXPECT_EQ(MdlFileTableFind(MDL_FILE_KIND_GEOMETRY, u"\x0101\x0100") != nullptr, c.alive) << c.what;
        EXPECT_EQ(MdlFileTableFind(MDL_FILE_KIND_SKELETON, u"\x0101\x0100") != nullptr, c.alive) << c.what;
        if (c.beforeTakingAgain) {
            EXPECT_EQ(MdlUnusedFileCount(), 0u) << c.what;
            MdlFileRelease(skel, true);
            MdlFileRelease(geom, true);
        }
        MdlFlushUnusedFiles();
    }
}

TEST_F(MdlRecordTest, APurgeStopsAtTheFirstRecordNotExpired) {
    CModelSkel *first, *second;
    CModelGeom *geom1, *geom2;
    Load(u"a.mdl", &first, &geom1);
    Load(u"b.mdl", &second, &geom2);
    MdlFileRelease(first, false);
    ExeTimeTestClockAdvance(100);
    MdlFileRelease(second, false);
    ExeTimeTestClockAdvance(50); // the first expired, the second not
    MdlPurgeUnusedFiles();
    EXPECT_EQ(MdlFileTableFind(MDL_FILE_KIND_SKELETON, u"a.mdl"), nullptr);
    EXPECT_EQ(MdlFileTableFind(MDL_FILE_KIND_SKELETON, u"b.mdl"), second);
    // The clock wraps: expiry is compared by signed difference.
    ExeTimeTestClockSet(0xFFFFFFF0u);
    MdlFileAddRef(second);
    MdlFileRelease(second, false);
    ExeTimeTestClockAdvance(0x20); // past zero, 32 ms on
    MdlPurgeUnusedFiles();
    EXPECT_EQ(MdlFileTableFind(MDL_FILE_KIND_SKELETON, u"b.mdl"), second);
    ExeTimeTestClockAdvance(MDL_UNUSED_MS);
    MdlPurgeUnusedFiles();
    EXPECT_EQ(MdlFileTableFind(MDL_FILE_KIND_SKELETON, u"b.mdl"), nullptr);
    MdlFileRelease(geom1, true);
    MdlFileRelease(geom2, true);
}

TEST_F(MdlRecordTest, TheLastInstanceFlushesWhenCachingIsOff) {
    for (u32 caching : {1u, 0u}) {
        ModelSetFileCaching(caching);
        CModelSkel *skel;
        CModelGeom *geom;
        Load(u"c.mdl", &skel, &geom);
        MdlInstanceCountAdd();
        MdlInstanceCountAdd();
        MdlFileRelease(skel, false);
        MdlFileRelease(geom, false);
        MdlInstanceCountRelease();
        EXPECT_EQ(MdlUnusedFileCount(), 2u) << caching; // another instance remains
        MdlInstanceCountRelease();
        EXPECT_EQ(MdlInstanceCount(), 0u);
        EXPECT_EQ(MdlUnusedFileCount(), caching ? 2u : 0u) << caching;
        EXPECT_EQ(MdlFileTableFind(MDL_FILE_KIND_SKELETON, u"c.mdl") != nullptr, caching != 0) << caching;
        ModelSystemFlush();
        EXPECT_EQ(MdlUnusedFileCount(), 0u);
        EXPECT_EQ(MdlFileTableFind(MDL_FILE_KIND_GEOMETRY, u"c.mdl"), nullptr);
    }
}

TEST_F(MdlRecordTest, AChildSkeletonSharesItsParentsArraysAndHoldsItsLineage) {
    CModelSkel *parent, *lineage;
    CModelGeom *geom, *lineageGeom;
    Load(u"body.mdl", &parent, &geom);
    Load(u"anim.mdl", &lineage, &lineageGeom);
    MdlFileRelease(lineageGeom, true);
    // The parent's contents: nodes, sequences and one lineage entry holding the animation's skeleton.
    MdlSkelContents &p = parent->m_contents;
    p.nodeCount = 2;
    p.nodes = (MdlNodeRecord *)ALLOCZERO(sizeof(MdlNodeRecord) * 2);
    p.sequenceCount = 1;
    p.sequences = (MdlSequenceRecord *)ALLOCZERO(sizeof(MdlSequenceRecord));
    p.lineageCount = 1;
    p.lineage = (CModelSkel **)ALLOCZERO(sizeof(CModelSkel *));
    p.lineage[0] = lineage; // the load's hold on it passes to the lineage
    EXPECT_TRUE(parent->IsValid());

    CModelSkel *child = MdlSkeletonCreateChild(parent);
    EXPECT_EQ(child->m_parent, parent);
    EXPECT_EQ(child->m_contents.nodes, p.nodes);
    EXPECT_EQ(child->m_contents.sequences, p.sequences);
    EXPECT_EQ(parent->m_instanceCount, 2u);
    EXPECT_EQ(lineage->m_instanceCount, 2u);
    MdlFileAddRef(child);

    // The composed instance goes: its child skeleton releases the lineage and the parent, freeing nothing
    // of theirs (the sanitizer would see a double free).
    MdlFileRelease(child, true);
    EXPECT_EQ(parent->m_instanceCount, 1u);
    EXPECT_EQ(lineage->m_instanceCount, 1u);
    EXPECT_EQ(p.nodes[1].flags, 0u);

    // The parent goes: its lineage record becomes unused.
    MdlFileRelease(parent, false);
    MdlFlushUnusedFiles();
    EXPECT_EQ(MdlFileTableFind(MDL_FILE_KIND_SKELETON, u"body.mdl"), nullptr);
    EXPECT_EQ(MdlFileTableFind(MDL_FILE_KIND_SKELETON, u"anim.mdl"), nullptr);
    MdlFileRelease(geom, true);
}

} // namespace mdlrecord_test
