// Model material sets: sharing, idle reuse and ageing on the model clock, the mode switch, result flags,
// animated-constant ranges and the force-ready counter.
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/model/mdlbuild.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdleffects.h"
#include "engine/model/mdlmtl.h"
#include "engine/model/mdlmtls.h"
#include "engine/model/mdlmtlseam.h"
#include "engine/model/mdltex.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/engine/model/mdlgeomtest.h"
#include "tests/testutil.h"
#include "tools/mdlgen/ametgen.h"

#include <gtest/gtest.h>

#include <climits>
#include <deque>
#include <fstream>
#include <string>

namespace mdlmtls_test {

class MdlMtlsTest : public testing::Test {
protected:
    void SetUp() override {
        m_device.Start(16, 16);
        ModelMtlsRegister();
        AmetGenTable table = AmetGenSample(true);
        // Effect 0x305 projects (record flag bit 1) and has no binary variants' tint.
        const std::vector<u8> bytes = AmetGenBuild(table);
        std::ofstream(m_dir.File("fx.amet"), std::ios::binary)
            .write((const char *)bytes.data(), (std::streamsize)bytes.size());
        const std::string path = m_dir.File("fx.amet");
        ASSERT_TRUE(ModelEffectsInitialize(MDL_EFFECT_TABLE_ARCHIVE,
                                           std::u16string(path.begin(), path.end()).c_str()));
        MdlTestGeomDesc desc;
        wchar model[3], glow[3];
        MakeArchiveFilePath(0x5000, model);
        MakeArchiveFilePath(0x1200, glow);
        desc.fileName = model;
        desc.layered = {{0, 0, 0, {{0, 0, 0, 0}}}, {0, 0, 0, {{0, 0, -1, 1}}}};
        desc.names2 = {glow};
        desc.binary = {{0x80, 0, {2, 3}, {7}, 3}};
        m_geom = MdlTestGeomCreate(desc);
    }
    void TearDown() override {
        for (auto &h : m_holders)
            if (h.set) ModelMtlsRelease(m_geom, h.set);
        ModelMtlsFlushIdle();
        EXPECT_EQ(ModelMtlsCount(), 0u);
        MdlFileDestroy(m_geom);
        ModelTexShutdown(); // also drops the effects tables, through the seam
        EXPECT_EQ(ModelEffectsHeader(MDL_EFFECT_TABLE_ARCHIVE), nullptr);
        g_mdlMaterialSetSeam.Register(nullptr);
        ModelSetMaterialMode(0);
        m_device.Stop();
    }
    struct Holder {
        CModelMtls *set = nullptr;
        u32 flags = 0;
        HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    };
    CModelMtls *Acquire(Holder *h, u32 key, u32 createFlags = 0) {
        h->flags = (h->flags & ~0x1E0u) | createFlags; // the create flags the sets read: 0x20 to 0x100
        ModelMtlsAcquire(m_geom, key, h->blits, 4, &h->set, &h->flags);
        return h->set;
    }
    Holder *NewHolder() {
        m_holders.emplace_back();
        return &m_holders.back();
    }
    void Release(Holder *h) {
        ModelMtlsRelease(m_geom, h->set);
        h->set = nullptr;
    }

    CTestDevice m_device;
    TestTempDir m_dir;
    CModelGeom *m_geom = nullptr;
    std::deque<Holder> m_holders;
};

TEST_F(MdlMtlsTest, HoldersOfTheSameRequestShareOneSet) {
    Holder *a = NewHolder(), *b = NewHolder(), *c = NewHolder(), *d = NewHolder();
    const HGrTexture blit = GrTextureCreateSolidColor(0xFF00FF00);
    CModelMtls *shared = Acquire(a, 0);
    EXPECT_EQ(Acquire(b, 0), shared);
    EXPECT_EQ(shared->m_refCount, 2u);
    EXPECT_EQ(shared->m_count, 3u);
    // Another blit texture in one slot, or other create flags, is another set.
    c->blits[5] = blit;
    EXPECT_NE(Acquire(c, 0), shared);
    EXPECT_NE(Acquire(d, 0, 0x40), shared);
    EXPECT_EQ(d->set->m_buildFlags, GR_MATERIAL_WAIT_TEXTURES | 0x1000u);
    EXPECT_EQ(ModelMtlsCount(), 3u);
    // Re-acquiring the same request keeps the holder's set.
    EXPECT_EQ(Acquire(a, 0), shared);
    EXPECT_EQ(shared->m_refCount, 2u);
    // The set holds the blit texture: the handle closed, a new texture's handle cannot match the idle set.
    CModelMtls *withBlit = c->set;
    Release(c);
    HandleClose(blit);
    d->blits[5] = GrTextureCreateSolidColor(0xFF0000FF);
    CModelMtls *other = Acquire(d, 0);
    EXPECT_NE(other, withBlit);
    EXPECT_EQ(other->m_refCount, 1u);
    EXPECT_EQ(ModelMtlsIdleCount(), 2u); // c's set and the one d held before
    Release(d);
    HandleClose(d->blits[5]);
}

TEST_F(MdlMtlsTest, IdleSetsComeBackWithinTenSecondsOfModelTime) {
    Holder *a = NewHolder();
    CModelMtls *first = Acquire(a, 0);
    Release(a);
    EXPECT_EQ(ModelMtlsIdleCount(), 1u);
    ModelMtlsAge(MDL_MTLS_IDLE_TICKS - 1);
    EXPECT_EQ(Acquire(a, 0), first); // the same set, no rebuild
    EXPECT_EQ(ModelMtlsIdleCount(), 0u);
    Release(a);
    ModelMtlsAge(MDL_MTLS_IDLE_TICKS - 1);
    EXPECT_EQ(ModelMtlsCount(), 1u);
    ModelMtlsAge(1);
    EXPECT_EQ(ModelMtlsCount(), 0u);
    Acquire(a, 0);
    EXPECT_EQ(ModelMtlsCount(), 1u);
    // Past 2^31 - 1 ticks the clock starts again and every idle set goes, however recent.
    Holder *b = NewHolder();
    Acquire(b, 0x3);
    ModelMtlsAge(INT32_MAX - 10 - ModelMtlsClock());
    EXPECT_EQ(ModelMtlsClock(), INT32_MAX - 10);
    Release(b);
    ModelMtlsAge(100);
    EXPECT_EQ(ModelMtlsIdleCount(), 0u);
    EXPECT_EQ(ModelMtlsCount(), 1u);
    EXPECT_EQ(ModelMtlsClock(), 0);
    Release(a);
    ModelMtlsAge(MDL_MTLS_IDLE_TICKS - 1);
    EXPECT_EQ(ModelMtlsIdleCount(), 1u); // the clock runs on from 0
}

TEST_F(MdlMtlsTest, AChangeOfModeDropsTheIdleSets) {
    Holder *a = NewHolder(), *b = NewHolder();
    Acquire(a, 0);
    Acquire(b, 0x3);
    Release(b);
    const struct { u32 mode, idleAfter; } steps[] = {{0, 1}, {1, 0}, {1, 1}, {0, 0}, {1, 0}};
    for (const auto &s : steps) {
        if (!ModelMtlsIdleCount()) {
            Acquire(b, 0x3);
            Release(b);
        }
        ModelSetMaterialMode(s.mode);
        EXPECT_EQ(ModelMtlsIdleCount(), s.idleAfter) << s.mode;
        EXPECT_EQ(ModelGetMaterialMode(), s.mode);
    }
    // The set in use keeps its materials; the next acquire of a new request builds with the mode: binary
    // materials then load without the vertex-shader flag.
    CModelMtls *mode1 = Acquire(b, 0, 0x40);
    EXPECT_FALSE(GrMaterialGetObject(mode1->m_mtls[2].mtl)->m_materialFlags & GR_MATERIAL_DATA_VS_FLAG);
    EXPECT_TRUE(GrMaterialGetObject(a->set->m_mtls[2].mtl)->m_materialFlags & GR_MATERIAL_DATA_VS_FLAG);
}

TEST_F(MdlMtlsTest, ResultFlagsFollowTheHeldSet) {
    Holder *a = NewHolder(), *b = NewHolder();
    const u32 other = 0x4; // an instance flag the sets do not own
    a->flags = other;
    Acquire(b, 0);
    EXPECT_EQ(Acquire(a, 0x305)->m_resultFlags, MDL_MTLS_RESULT_PROJECT);
    EXPECT_EQ(a->flags, other | MDL_MTLS_RESULT_PROJECT);
    // Swapping to the reused plain set takes 0x800 away again.
    EXPECT_EQ(Acquire(a, 0), b->set);
    EXPECT_EQ(a->flags, other);
    // A tinting effect with binary materials; the see-through set resends the colours.
    Acquire(a, 0x3);
    EXPECT_EQ(a->flags, other | MDL_MTLS_RESULT_TINT);
    Acquire(a, MDL_KEY_FADE);
    EXPECT_EQ(a->flags, other | MDL_MTLS_RESULT_RESEND_COLORS);
    Acquire(a, MDL_KEY_IMPOSTOR);
    EXPECT_EQ(a->flags, other);
    EXPECT_EQ(ModelMtlsIdleCount(), 3u);
}

TEST_F(MdlMtlsTest, ASetOutlivesTheTableItWasBuiltWith) {
    // A held set built with effect 3 points into the table's bytes; the tables are loaded again.
    Holder *a = NewHolder(), *b = NewHolder();
    CModelMtls *old = Acquire(a, 0x3);
    const u8 *entry = old->m_mtls[2].entry;
    ASSERT_NE(entry, nullptr);
    const u32 firstWord = MdlGetU32(entry);
    const std::string path = m_dir.File("fx.amet");
    ModelEffectsLoad(0, nullptr);
    ASSERT_TRUE(ModelEffectsInitialize(MDL_EFFECT_TABLE_ARCHIVE, std::u16string(path.begin(), path.end()).c_str()));
    EXPECT_EQ(ModelEffectsRetiredCount(), 1u);
    EXPECT_EQ(MdlGetU32(entry), firstWord) << "the old entry is still readable";
    // A new request is built with the table now loaded, not given the old set.
    EXPECT_NE(Acquire(b, 0x3), old);
    Release(a);
    ModelMtlsFlushIdle();
    EXPECT_EQ(ModelEffectsRetiredCount(), 0u);
}

TEST_F(MdlMtlsTest, AnimatedConstantRangesByKey) {
    // The binary material has constants 0..2; the variant of effect 3 animates its constant 2.
    Holder *h = NewHolder();
    const struct {
        u32 key;
        std::vector<u32> constants;
        bool entry;
    } cases[] = {
        {0, {0, 1, 2}, false},
        {0x3, {2}, true},
        // Keys 1 and 2 look their entries up as effect keys; the sample table has neither.
        {MDL_KEY_FADE, {}, false},
        {MDL_KEY_IMPOSTOR, {}, false},
        {MDL_KEY_MIP_VIEW, {0, 1, 2}, false},
        {MDL_KEY_WHITE_VIEW, {}, false},
    };
    for (const auto &c : cases) {
        CModelMtls *set = Acquire(h, c.key);
        const MdlMtlSlot &binary = set->m_mtls[2];
        std::vector<u32> constants(set->m_animConsts.Ptr() + binary.start,
                                   set->m_animConsts.Ptr() + binary.end);
        EXPECT_EQ(constants, c.constants) << c.key;
        EXPECT_EQ(binary.entry != nullptr, c.entry) << c.key;
        EXPECT_EQ(set->m_mtls[0].start, set->m_mtls[0].end) << c.key;
        EXPECT_EQ(set->m_tableHeader != nullptr, c.key != MDL_KEY_MIP_VIEW && c.key != MDL_KEY_WHITE_VIEW)
            << c.key;
    }
    EXPECT_EQ(GrMaterialGetObject(h->set->m_mtls[0].mtl),
              GrMaterialGetObject(ModelTexGetBuiltins().mtlWhiteView));
}

TEST_F(MdlMtlsTest, ForcedReadyMaterialsDoNotWaitForTextures) {
    Holder *a = NewHolder(), *b = NewHolder();
    EXPECT_EQ(Acquire(a, 0)->m_buildFlags & GR_MATERIAL_WAIT_TEXTURES, GR_MATERIAL_WAIT_TEXTURES);
    EXPECT_EQ(Acquire(b, 0, MDL_MTLS_INSTANCE_SYNC)->m_buildFlags & GR_MATERIAL_WAIT_TEXTURES, 0u);
    ModelForceMaterialsReady(1);
    ModelForceMaterialsReady(1);
    EXPECT_TRUE(ModelMtlsReady(a->set, 0, nullptr));
    EXPECT_EQ(Acquire(a, 0x3)->m_buildFlags & GR_MATERIAL_WAIT_TEXTURES, 0u);
    ModelForceMaterialsReady(0);
    EXPECT_EQ(Acquire(a, 0x305)->m_buildFlags & GR_MATERIAL_WAIT_TEXTURES, 0u);
    ModelForceMaterialsReady(0);
    EXPECT_EQ(Acquire(a, 0x305, 0x80)->m_buildFlags & GR_MATERIAL_WAIT_TEXTURES, GR_MATERIAL_WAIT_TEXTURES);
}

TEST_F(MdlMtlsTest, ReleasingASetWithoutHolderIsFatal) {
    Holder *a = NewHolder();
    CModelMtls *set = Acquire(a, 0);
    Release(a);
    TestExpectAssertion([&] { ModelMtlsRelease(m_geom, set); }, "mtl->refCount");
}

} // namespace mdlmtls_test
