// Model material builders: effect keys on layered materials, the see-through, impostor-capture and mip-view
// forms, and binary materials with and without effect entries.
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/model/amet/ametformat.h"
#include "engine/model/mdlbuild.h"
#include "engine/model/mdleffects.h"
#include "engine/model/mdlmtl.h"
#include "engine/model/mdltex.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/engine/model/mdlgeomtest.h"
#include "tests/engine/model/mdltestlog.h"
#include "tests/testutil.h"
#include "tools/mdlgen/ametgen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace mdlbuild_test {

CIGrMaterial *Object(HGrMaterial m) {
    return GrMaterialGetObject(m);
}
// Materials hold texture objects and not handles, so handles are turned into objects before the
// two are compared.
CRefObject *Texture(HGrTexture t) {
    return HandleGetObject(t, GR_TEXTURE_ACCESS_KEY);
}
// The textures of a material, as objects.
std::vector<CRefObject *> Textures(HGrMaterial m) {
    std::vector<CRefObject *> out;
    // A material without a texture set gives an empty list.
    const CIGrTextureSet *set = Object(m)->m_textureSet;
    for (u32 i = 0; set && i < set->m_texture.Count(); ++i) out.push_back(set->m_texture[i]);
    return out;
}

// Provides a test device, a loaded effect table and the built-in textures, and collects the
// materials built by the tests so that they are closed before anything they were built from.
class MdlBuildTest : public testing::Test {
protected:
    void SetUp() override {
        // The device comes first because the built-in textures and materials made below need one;
        // it is stopped last in TearDown.
        m_device.Start(16, 16);
        const std::vector<u8> bytes = AmetGenBuild(AmetGenSample(true));
        std::ofstream(m_dir.File("fx.amet"), std::ios::binary)
            .write((const char *)bytes.data(), (std::streamsize)bytes.size());
        const std::string path = m_dir.File("fx.amet");
        ASSERT_TRUE(ModelEffectsInitialize(MDL_EFFECT_TABLE_ARCHIVE,
                                           std::u16string(path.begin(), path.end()).c_str()));
        ModelTexInitialize();
        // Can be read only once ModelTexInitialize has made the built-ins. The tests recognise a
        // refused material by comparing with this object.
        m_missing = Object(ModelTexGetBuiltins().mtlMissing);
    }
    void TearDown() override {
        // Materials go first, then the geometry, the effect tables and the built-ins. The null
        // check covers builders that returned no material.
        for (HGrMaterial m : m_closeAtEnd)
            if (m) HandleClose(m);
        if (m_geom) MdlFileDestroy(m_geom);
        ModelEffectsDestroyAll();
        ModelTexShutdown();
        // The mode is global state, so it is set back for the next test.
        ModelMaterialModeSet(0);
        m_device.Stop();
    }
    // Only one geometry is alive at a time: a second call destroys the first, and pointers into
    // its contents end with it.
    CModelGeom *Geom(const MdlTestGeomDesc &desc) {
        if (m_geom) MdlFileDestroy(m_geom);
        return m_geom = MdlTestGeomCreate(desc);
    }
    // Builds with the material's own first layer. Without blit textures the empty table is used,
    // and without a result pointer the flags land in a local. The handle belongs to the fixture,
    // so tests must not close it.
    HGrMaterial Layered(u32 material, u32 key, const HGrTexture *blit = nullptr, u32 *result = nullptr) {
        u32 flags = 0;
        HGrMaterial m = ModelBuildLayeredMaterial(m_geom, material, FirstLayer(material), key,
                                                  blit ? blit : m_noBlit, 5, 0, result ? result : &flags);
        m_closeAtEnd.push_back(m);
        return m;
    }
    u32 FirstLayer(u32 material) const {
        return ((const MdlMaterialRecord *)m_geom->m_contents.materials)[material].firstTexture;
    }
    HGrMaterial Keep(HGrMaterial m) {
        m_closeAtEnd.push_back(m);
        return m;
    }

    CTestDevice m_device;
    TestTempDir m_dir;
    CModelGeom *m_geom = nullptr;
    CIGrMaterial *m_missing = nullptr;
    // All entries are null, so a layer that names a slot falls back to its base texture.
    HGrTexture m_noBlit[MODEL_NUM_TEX_BLITIDS] = {};
    std::vector<HGrMaterial> m_closeAtEnd;
};

// An effect is applied unless the sort order is 11 or the first layer's op is 3; the op of later
// layers does not matter. A material that takes no effects ignores the key altogether, even one
// the table lacks.
TEST_F(MdlBuildTest, WhichLayeredMaterialsTakeTheEffect) {
    MdlTestGeomDesc desc;
    // A layer reads op, bits, blit slot and texture path; slot -1 means none.
    desc.layered = {{0, 0, 0, {{0, 0, -1, 0}}},                 // takes effects
                    {0, 11, 0, {{7, 0, -1, 1}}},                // sort order 11: never
                    {0, 0, 0, {{3, 0, -1, 2}}},                 // first op 3: never
                    {0, 0, 0, {{0, 0, -1, 3}, {3, 0, -1, 0}}}}; // op 3 on a later layer: takes them
    Geom(desc);
    const struct {
        u32 material;
        bool takes;
    } cases[] = {{0, true}, {1, false}, {2, false}, {3, true}};
    for (const auto &c : cases) {
        u32 result = 0;
        const HGrMaterial plain = Layered(c.material, 0);
        // Key 0x3 is in the sample table and 0x9 is not.
        const HGrMaterial tinted = Layered(c.material, 0x3, nullptr, &result);
        // (Additive layer shaders are not shared between materials, so the layers are compared.)
        EXPECT_EQ(Textures(tinted) == Textures(plain), !c.takes) << c.material;
        EXPECT_NE(Object(tinted), m_missing) << c.material;
        EXPECT_EQ(result, c.takes ? MDL_EFFECT_RESULT_TINT : 0u) << c.material;
        // A key the table lacks: the material is the missing one, logged once; the others are plain.
        MdlTestLog log;
        const HGrMaterial absent = Layered(c.material, 0x9);
        EXPECT_EQ(Object(absent) == m_missing, c.takes) << c.material;
        EXPECT_EQ(log.Lines(), c.takes ? std::vector<std::string>{"1 no effect found for 0x9"}
                                       : std::vector<std::string>{})
            << c.material;
    }
}

TEST_F(MdlBuildTest, LayersTakeBlitTexturesAndTheMipViewDoesNot) {
    MdlTestGeomDesc desc;
    desc.layered = {{0, 0, 0, {{0, 0, 0, 1}}}}; // slot 0, path 1
    Geom(desc);
    const HGrTexture blit = GrTextureCreateSolidColor(0xFF00FF00);
    // Only slot 0 is filled; the remaining entries are null.
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {blit};
    EXPECT_EQ(Textures(Layered(0, 0, blits)), std::vector<CRefObject *>{Texture(blit)});
    // The same layer with an empty slot 0 shows the base texture of path 1.
    EXPECT_EQ(Textures(Layered(0, 0)), std::vector<CRefObject *>{Texture(m_geom->m_contents.baseTexs[1])});
    // The mip view: the mip texture of path 1 whatever the blit slot; the missing texture before they exist.
    EXPECT_EQ(Textures(Keep(ModelBuildMipMaterial(m_geom, 0, 0))),
              std::vector<CRefObject *>{Texture(ModelTexGetBuiltins().texMissing)});
    MdlGeomContents &c = m_geom->m_contents;
    // The array starts out with null handles, and only path 1, which the material uses, is filled.
    c.mipTexs = MdlTestArray<HGrTexture>(c.texPathCount);
    c.mipTexs[1] = GrTextureCreateSolidColor(0xFF0000FF);
    EXPECT_EQ(Textures(Keep(ModelBuildMipMaterial(m_geom, 0, 0))),
              std::vector<CRefObject *>{Texture(c.mipTexs[1])});
    // The test created this handle itself and closes it; the geometry's textures are left to the
    // geometry.
    HandleClose(blit);
}

TEST_F(MdlBuildTest, ImpostorCaptureForms) {
    MdlTestGeomDesc desc;
    desc.layered = {{0x80, 0, 0, {{0, 0x22, -1, 0}}},                 // first op 0: one white layer
                    {0x80, 0, 0, {{1, 0x22, -1, 1}, {0, 0, -1, 2}}}}; // then the layers and a clear one
    Geom(desc);
    const MdlTexBuiltins b = ModelTexGetBuiltins();
    const HGrMaterial white = Keep(ModelBuildImpostorMaterial(m_geom, 0, 0, m_noBlit, 0));
    // The layer's own texture, path 0, does not appear: a single layer with op 0 is replaced by
    // white.
    EXPECT_EQ(Textures(white), std::vector<CRefObject *>{Texture(b.texWhite)});
    // The record's flags are not used: the build flags and 0x10.
    EXPECT_EQ(Object(white)->m_materialFlags, 0x10u);
    // Material 1 starts at layer 1, behind the single layer of material 0. The build flag 0x2
    // joins the fixed 0x10, which gives the 0x12 checked below.
    const HGrMaterial layers = Keep(ModelBuildImpostorMaterial(m_geom, 1, 1, m_noBlit, 0x2));
    const std::vector<CRefObject *> expected = {Texture(m_geom->m_contents.baseTexs[2]), Texture(b.texClear)};
    // Layer 1 loads (op 0): the core drops the layers below it.
    EXPECT_EQ(Textures(layers), expected);
    EXPECT_EQ(Object(layers)->m_materialFlags, 0x12u);
}

TEST_F(MdlBuildTest, SeeThroughGlowIsOnePassWithTheTexturesReversed) {
    MdlTestGeomDesc desc;
    desc.layered = {{0, 0, 0, {{0, 0, -1, 0}, {5, 0x22, -1, 1}}},  // the glow pass
                    {0, 0, 0, {{0, 0, -1, 0}, {5, 0, -1, 1}}}}; // no glow bits: the layer form
    Geom(desc);
    const MdlGeomContents &c = m_geom->m_contents;
    u32 result = 0;
    // The op 5 layer carries the bits 0x22, so both layers merge into one pass with path 1 before
    // path 0, and the sort order becomes 11 although the record says 0.
    const HGrMaterial glow = Keep(ModelBuildFadeMaterial(m_geom, 0, 0, m_noBlit, 5, 0, &result));
    EXPECT_EQ(Textures(glow), (std::vector<CRefObject *>{Texture(c.baseTexs[1]), Texture(c.baseTexs[0])}));
    EXPECT_EQ(Object(glow)->m_sortOrder, 11u);
    // Material 1 begins at layer 2, after the two layers of material 0.
    const HGrMaterial plain = Keep(ModelBuildFadeMaterial(m_geom, 1, 2, m_noBlit, 5, 0, &result));
    // Equal layer materials share one object, so the same object here proves that the see-through
    // builder fell back to the layered form.
    EXPECT_EQ(Object(plain), Object(Layered(1, 0)));
}

TEST_F(MdlBuildTest, BinaryMaterialsAndTheirEffectVariants) {
    MdlTestGeomDesc desc;
    wchar model[3], glow[3], metal[3];
    MakeArchiveFilePath(0x5000, model);
    MakeArchiveFilePath(0x1200, glow);
    MakeArchiveFilePath(0x1300, metal);
    // The archive path makes the geometry use the archive effect table, the one SetUp filled.
    desc.fileName = model;
    desc.names2 = {glow, metal};
    // The texture references of all materials form one run, {2, 3, 1}: material 0 starts at 0 and
    // material 1 at 2, so a base of 3 for material 1 is past the end. Material 2 asks for name 5
    // where only two names exist.
    desc.binary = {{0x80, 0, {2, 3}, {7}, 3}, {0x80, 1, {1}, {}, 0}, {0x80, 5, {}, {}, 0}};
    Geom(desc);
    const MdlGeomContents &c = m_geom->m_contents;
    const HGrTexture *table = ModelEffectsTextures(MDL_EFFECT_TABLE_ARCHIVE);
    const struct {
        const char *name;
        u32 material, textureBase, transformBase, key;
        bool missing, entry;
        std::vector<HGrTexture> textures;
    } cases[] = {
        {"plain", 0, 0, 0, 0, false, false, {c.baseTexs[2], c.baseTexs[3]}},
        // The entry's textures: table texture 0, then the material's own reference 1.
        {"the variant", 0, 0, 0, 0x3, false, true, {table[0], c.baseTexs[3]}},
        {"no variant of this material", 1, 2, 1, 0x3, true, false, {}},
        {"no effect", 1, 2, 1, 0x9, true, false, {}},
        {"a name past the names", 2, 3, 1, 0, true, false, {}},
        {"a run past the references", 1, 3, 1, 0, true, false, {}},
    };
    for (const auto &cs : cases) {
        // Starts as a pointer that is not null and is never followed, so a builder that forgets to
        // write null for a build without an entry would be caught.
        const u8 *entry = (const u8 *)1;
        // The build flag 0x2 is combined with the record's 0x80, hence the 0x82 expected below;
        // the impostor form drops the record's flags instead.
        const HGrMaterial m = Keep(ModelBuildBinaryMaterial(
            m_geom, cs.material, {cs.textureBase, cs.transformBase}, m_noBlit, 0x2, cs.key, &entry));
        EXPECT_EQ(Object(m) == m_missing, cs.missing) << cs.name;
        EXPECT_EQ(entry != nullptr, cs.entry) << cs.name;
        // The missing material has its own texture, which says nothing about the case.
        if (cs.missing) continue;
        std::vector<CRefObject *> expected;
        for (HGrTexture t : cs.textures) expected.push_back(Texture(t));
        EXPECT_EQ(Textures(m), expected) << cs.name;
        // Material files load with the vertex-shader flag while the alternative mode is off.
        EXPECT_EQ(Object(m)->m_materialFlags & (GR_MATERIAL_DATA_VS_FLAG | 0x82),
                  GR_MATERIAL_DATA_VS_FLAG | 0x82u)
            << cs.name;
    }
}

} // namespace mdlbuild_test
