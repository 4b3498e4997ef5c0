/*
 * Tests how materials are built from layers, explicit passes or programs, and how they resolve to
 * shader, texture set and program objects. A fixture registers the material code, makes four
 * texture handles and offers helpers that create materials and programs and record their handles
 * for closing. The tests then look behind the handles, either at the objects' members or through
 * the info functions and services that work by id. Interning is a thread through several of them:
 * handles stay distinct while equal input shares one object.
 */
#include "engine/gr/grhooks.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatprog.h"
#include "engine/gr/grshader.h"
#include "tests/engine/gr/grtestutil.h"

#include <gtest/gtest.h>
#include <vector>

namespace grmaterial_test {

namespace {

// A texture stand-in: an id object of the texture type behind a 'grtx' handle.
HGrTexture MakeTexture() {
    auto *texture = new CIGrIdObject(DDI_ID_TEXTURE);
    // The access key has to match the one later given to HandleGetObject, as
    // TextureSetsAndReadiness does to read a texture's id.
    return (HGrTexture)HandleCreate(texture, "HGrTexture", GR_TEXTURE_ACCESS_KEY, nullptr, nullptr);
}

// The helpers push what they create into m_materials or m_programs. A test that calls a create
// function directly must push the handle itself, or TearDown will not close it.
class GrMaterialTest : public testing::Test {
protected:
    // googletest builds a new fixture object for each test, so the four textures are new each time
    // and the handle lists start empty.
    void SetUp() override {
        GrMaterialRegister();
        for (auto &texture : m_textures) texture = MakeTexture();
    }
    // Materials are closed before the programs and textures they were made from. The seam is reset
    // last, so the closes still run with it as the test left it.
    void TearDown() override {
        for (HGrMaterial material : m_materials) HandleClose(material);
        for (HGrMaterialProgram program : m_programs) HandleClose(program);
        for (auto texture : m_textures) HandleClose(texture);
        g_grMaterialSeam.Register(nullptr);
    }
    // One layer per entry of ops, with layer i using m_textures[i], so ops may hold at most four
    // entries. A non-empty flags needs one entry per layer; an empty one is passed as null.
    HGrMaterial Layers(std::vector<u32> ops, std::vector<u32> flags = {}, u32 materialFlags = 0,
                       u32 sortOrder = 0) {
        HGrMaterial material =
            GrMaterialCreate((u32)ops.size(), m_textures, ops.data(), flags.empty() ? nullptr : flags.data(),
                             nullptr, nullptr, materialFlags, sortOrder);
        m_materials.push_back(material);
        return material;
    }
    // bufferOps and stageCounts run in parallel, one entry per pass, while sources has one entry
    // per stage over all passes. The stage counts should therefore add up to sources.size(): {2}
    // goes with {0, 2}.
    HGrMaterial Passes(std::vector<u32> bufferOps, std::vector<u32> stageCounts, std::vector<i32> sources) {
        const u32 total = (u32)sources.size();
        // These values are the same for every stage, so tests vary only the buffer operation, the
        // split into passes and the sources.
        std::vector<u32> colorOps(total, 0), alphaOps(total, 16), args(total, 1);
        HGrMaterial material = GrMaterialCreateFromPasses(
            (u32)bufferOps.size(), bufferOps.data(), stageCounts.data(), total, args.data(), m_textures,
            colorOps.data(), alphaOps.data(), nullptr, sources.data(), nullptr, 0, 0);
        m_materials.push_back(material);
        return material;
    }
    // The size is passed in bytes, four per token: a program of two tokens is created with 8.
    HGrMaterialProgram Program(u32 kind, std::vector<u32> code, std::vector<const char *> names = {}) {
        HGrMaterialProgram program = GrMaterialProgramCreate(kind, (u32)(4 * code.size()), code.data(),
                                                             (u32)names.size(), names.data());
        m_programs.push_back(program);
        return program;
    }
    static GrMaterialDrawInfo Info(HGrMaterial material) {
        GrMaterialDrawInfo info;
        IGrMaterialGetDrawInfo(GrMaterialGetObject(material), &info);
        return info;
    }
    // Returns the material's own pointer without taking a reference, so use it only while the
    // material's handle is open.
    static CIGrMaterialShader *Shader(HGrMaterial material) {
        return GrMaterialGetObject(material)->m_shader;
    }

    HGrTexture m_textures[4];
    std::vector<HGrMaterial> m_materials;
    std::vector<HGrMaterialProgram> m_programs;
};

TEST_F(GrMaterialTest, ConstantsKeepTheirIndexAndTheSmallerCount) {
    // The index is compared only with later results, not with a fixed number, since names
    // registered earlier in the process may have moved it.
    const u32 index = GrMaterialConstantRegister("tint", 1);
    EXPECT_EQ(GrMaterialConstantRegister("tint", 4), index);
    EXPECT_EQ(GrMaterialConstantGetRegisterCount("tint"), 1u);
    EXPECT_STREQ(IGrMaterialConstantGetName(index), "tint");
    EXPECT_EQ(GrMaterialConstantRegister1("tint2"), index + 1);
    // An index beyond the registered names still yields a string rather than null; EXPECT_STREQ
    // would fail on a null pointer.
    EXPECT_STREQ(IGrMaterialConstantGetName(100000), "");
    // Through the services table, as the back end asks.
    const GrDdiServices *services = GrDdiGetServices();
    // The slot holds an untyped procedure, so the template argument must name the signature that
    // belongs to the slot. Getting the same index back shows that both routes reach one table.
    EXPECT_EQ(GrDdiService<GrDdiSvcMaterialConstantRegister>(services, GR_DDI_SVC_MATERIAL_CONSTANT_REGISTER)(
                  "tint", 2),
              index);
    EXPECT_STREQ(
        GrDdiService<GrDdiSvcMaterialConstantGetName>(services, GR_DDI_SVC_MATERIAL_CONSTANT_GET_NAME)(index),
        "tint");
}

// Programs a and b agree in kind and bytes and share an object. Program c has the same bytes but
// another kind and gets its own, so the kind is part of the key.
TEST_F(GrMaterialTest, ProgramsInternByKindAndBytes) {
    const std::vector<u32> code = {0xFFFF0101, 0x0000FFFF};
    HGrMaterialProgram a = Program(GR_MATERIAL_PROGRAM_PIXEL, code, {"tint", "gloss"});
    HGrMaterialProgram b = Program(GR_MATERIAL_PROGRAM_PIXEL, code, {"tint", "gloss"});
    HGrMaterialProgram c = Program(GR_MATERIAL_PROGRAM_VERTEX, code);
    EXPECT_NE(a, b);
    EXPECT_EQ(GrMaterialProgramGetObject(a), GrMaterialProgramGetObject(b));
    EXPECT_NE(GrMaterialProgramGetObject(a), GrMaterialProgramGetObject(c));
    EXPECT_EQ(GrMaterialProgramGetObject(a)->GetType(), (u32)DDI_ID_PIXEL_PROGRAM);
    EXPECT_EQ(GrMaterialProgramGetObject(c)->GetType(), (u32)DDI_ID_VERTEX_PROGRAM);

    u32 bytes, count;
    const void *bits;
    const char *const *names;
    // The info functions take the object's id, not the handle, and return pointers to data held
    // elsewhere; nothing here frees them.
    IGrPixelProgramGetInfo(GrMaterialProgramGetObject(a)->GetId(), &bytes, &bits, &count, &names);
    EXPECT_EQ(bytes, 8u);
    EXPECT_EQ(memcmp(bits, code.data(), 8), 0);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(names[1], "gloss");
    IGrVertexProgramGetInfo(GrMaterialProgramGetObject(c)->GetId(), &bytes, &bits, &count, &names);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(names, nullptr);
}

// Operation 0 at index 2 is the topmost load, so 7 and 3 beneath it go and {0, 13} remains. The
// texture set shrinks to two along with the layers.
TEST_F(GrMaterialTest, LayersBelowTheTopLoadAreDropped) {
    HGrMaterial material = Layers({7, 3, 0, 13});
    CIGrMaterialShader *shader = Shader(material);
    EXPECT_EQ(shader->m_desc->m_texOp.Count(), 2u);
    EXPECT_EQ(shader->m_desc->m_texOp[0], 0u);
    EXPECT_EQ(shader->m_desc->m_texOp[1], 13u);
    // Operation 7 alone would make the shader translucent, so a clear flag shows that dropped
    // layers do not count in the analysis.
    EXPECT_FALSE(shader->m_shaderFlags & GR_SHADER_TRANSLUCENT);
    EXPECT_EQ(GrMaterialGetObject(material)->m_textureSet->m_texture.Count(), 2u);
}

TEST_F(GrMaterialTest, EqualCreationsShareObjectsAndIds) {
    HGrMaterial a = Layers({0, 13});
    HGrMaterial b = Layers({0, 13});
    EXPECT_NE(a, b);
    EXPECT_EQ(GrMaterialGetObject(a), GrMaterialGetObject(b));
    EXPECT_EQ(Info(a).shaderId, Info(b).shaderId);
    EXPECT_EQ(Info(a).textureSetId, Info(b).textureSetId);
    // Only the second operation differs and the textures are the same, so the shader is new while
    // the texture set is still shared.
    HGrMaterial c = Layers({0, 3});
    EXPECT_NE(Info(c).shaderId, Info(a).shaderId);
    EXPECT_EQ(Info(c).textureSetId, Info(a).textureSetId);
}

TEST_F(GrMaterialTest, SortOrdersResolve) {
    struct Case {
        std::vector<u32> ops;
        u32 materialFlags;
        u32 sortOrder;
        u32 expected;
    };
    // A sort order of 0 asks for the default. A given order that does not suit the material is
    // replaced by that default: {7} with 2 becomes 11, and {0} with 5 becomes 2.
    const Case cases[] = {
        {{7}, 0, 0, 11},        // translucent default
        {{7}, 0, 2, 11},        // logged, corrected
        {{0}, 0, 5, 2},         // logged, corrected
        {{0}, 0, 13, 13},       // stencil orders are fine for opaque materials
        {{0}, 0, 0, 2},         // opaque default
        {{0}, 0x200000, 0, 13}, // stencil decrement
        {{0}, 0x100000, 0, 12}, // stencil increment
        {{7}, 0, 6, 6},         // a later order is fine for translucent materials
    };
    for (const Case &c : cases) {
        HGrMaterial material = Layers(c.ops, {}, c.materialFlags, c.sortOrder);
        EXPECT_EQ(Info(material).sortOrder, c.expected) << c.ops[0] << " " << c.sortOrder;
    }
    // Stencil decrement culls clockwise; without it and without 0x80 counter-clockwise.
    EXPECT_TRUE(Info(Layers({0}, {}, 0x200000)).shaderFlags & GR_SHADER_CULL_CW);
    EXPECT_FALSE(Info(Layers({0}, {}, 0x200000)).shaderFlags & GR_SHADER_CULL_CCW);
    EXPECT_TRUE(Info(Layers({0})).shaderFlags & GR_SHADER_CULL_CCW);
    EXPECT_FALSE(Info(Layers({0}, {}, GR_MATERIAL_DISABLE_CULLING)).shaderFlags & GR_SHADER_CULL_CCW);
    // A requested order of 1 also shows up as a bit in the shader flags, beside the sortOrder
    // field.
    EXPECT_TRUE(Info(Layers({0}, {}, 0, 1)).shaderFlags & GR_SHADER_SORT_1);
}

TEST_F(GrMaterialTest, TranslucencyFlagsAreClearedWithoutMixedBlends) {
    // Two layers of operation 3 are translucent but not mixed blends, as LayerAnalysis checks;
    // here a single one loses 0x20000 and no material flag is left.
    EXPECT_EQ(Info(Layers({3}, {}, 0x20000)).materialFlags, 0u);
    // Translucent with another blend than add or modulate: kept.
    EXPECT_EQ(Info(Layers({7}, {}, 0x20000 | GR_MATERIAL_WAIT_TEXTURES)).materialFlags,
              0x20000u | GR_MATERIAL_WAIT_TEXTURES);
}

TEST_F(GrMaterialTest, LayerAnalysis) {
    struct Case {
        std::vector<u32> ops;
        std::vector<u32> flags;
        u32 set;
        u32 clear;
    };
    // Bits listed in neither set nor clear are not checked, so a row states only what matters to
    // it.
    const Case cases[] = {
        {{7}, {0}, GR_SHADER_TRANSLUCENT | GR_SHADER_ALL_BLEND | GR_SHADER_MIXED_BLENDS, 0},
        {{7}, {GR_TEXFLAG_HIGH_ALPHA_REF}, GR_SHADER_ALL_BLEND, GR_SHADER_TRANSLUCENT},
        {{3, 3}, {0, 0}, GR_SHADER_TRANSLUCENT, GR_SHADER_MIXED_BLENDS},
        {{0, 1}, {0, 0}, 0, GR_SHADER_TRANSLUCENT | GR_SHADER_ALL_BLEND},
        {{0}, {GR_TEXFLAG_OP_ARG_MODULATE | GR_TEXFLAG_ARG_COLOR_VERTEX}, GR_SHADER_VERTEX_COLOR, 0},
        {{0}, {GR_TEXFLAG_OP_ARG_MODULATE | GR_TEXFLAG_ARG_COLOR_FACTOR}, GR_SHADER_TEXTURE_FACTOR, 0},
        {{0}, {GR_TEXFLAG_DXTL}, GR_SHADER_DXTL, GR_SHADER_TEXTURE_FACTOR},
        {{0, 13}, {0, GR_TEXFLAG_NEW_PASS}, GR_SHADER_OWN_PASS, 0},
    };
    for (const Case &c : cases) {
        const u32 flags = Shader(Layers(c.ops, c.flags))->m_shaderFlags;
        // Comparing with c.set demands all of its bits, where a plain truth test would accept one.
        // A row whose set is 0 passes here and rests on the clear mask.
        EXPECT_EQ(flags & c.set, c.set) << std::hex << flags;
        EXPECT_EQ(flags & c.clear, 0u) << std::hex << flags;
    }
    // The high alpha reference stays only on the operations that test alpha.
    EXPECT_TRUE(Shader(Layers({7}, {GR_TEXFLAG_HIGH_ALPHA_REF}))->m_desc->m_texFlags[0] &
                GR_TEXFLAG_HIGH_ALPHA_REF);
    EXPECT_FALSE(Shader(Layers({3}, {GR_TEXFLAG_HIGH_ALPHA_REF}))->m_desc->m_texFlags[0] &
                 GR_TEXFLAG_HIGH_ALPHA_REF);
}

TEST_F(GrMaterialTest, ExplicitPassesStoreSubstitutesAndCheckSources) {
    HGrMaterial material = Passes({21}, {1}, {0});
    // The count is read as the room in defs and overwritten with the number of stages: 7 goes in,
    // 2 comes out, the given stage and a closing one that carries the blend.
    u32 counts[1] = {7}, last = 0;
    GrStageDef defs[7];
    ASSERT_TRUE(Shader(material)->GetPassStages(0, counts, defs, &last));
    ASSERT_EQ(counts[0], 2u);
    EXPECT_EQ(defs[1].colorOp, 7u);
    EXPECT_EQ(defs[1].alphaOp, 24u);
    EXPECT_EQ(last, 1u);
    EXPECT_TRUE(Shader(material)->m_shaderFlags & GR_SHADER_TRANSLUCENT);
    EXPECT_EQ(Shader(material)->m_texArrayRange, 1u);
    // Too little room: no pass.
    counts[0] = 1;
    // The pass needs two definitions, so room for one makes the call return false.
    EXPECT_FALSE(Shader(material)->GetPassStages(0, counts, defs, &last));

    // Sources must be numbered from 0 without gaps. Sources 0 and 2 give the bits 1 + 4 = 5, which
    // is not one less than a power of two, so the check fails.
    TestExpectAssertion([this] { Passes({0}, {2}, {0, 2}); }, "(1u << m_texArrayRange) - 1 == texArrayBits");
}

TEST_F(GrMaterialTest, DxtlWithTheFactorAsserts) {
    TestExpectAssertion(
        [this] {
            // The two flags sit on different layers, so the rule holds across the whole material
            // and not just within a layer.
            Layers({0, 13}, {GR_TEXFLAG_OP_ARG_MODULATE | GR_TEXFLAG_ARG_COLOR_FACTOR, GR_TEXFLAG_DXTL});
        },
        "!anyDxtl || !anyConstant");
}

TEST_F(GrMaterialTest, PassStagesServiceCompletesDefinitions) {
    HGrMaterial material = Layers({0}, {GR_TEXFLAG_OP_ARG_MODULATE | GR_TEXFLAG_ARG_COLOR_VERTEX});
    const u32 shaderId = Info(material).shaderId;
    // The counts array is indexed by pass, so it needs an entry for pass 1 as well, which is asked
    // for further down.
    u32 counts[2] = {7, 7}, flags = 0, last = 0;
    GrStageDef defs[7];
    ASSERT_EQ(IGrShaderGetPassStages(shaderId, 0, counts, (u32 *)defs, &flags, &last), 1u);
    ASSERT_EQ(counts[0], 2u);
    EXPECT_EQ(defs[0].argFlags, 0x1u | 0x400u); // texture by the diffuse colour
    // The layer's own operation is 0, but modulating by the vertex colour turns the stage's into
    // 13. The layer's 0 appears in the closing definition, defs[1].
    EXPECT_EQ(defs[0].colorOp, 13u);
    EXPECT_EQ(defs[0].texArray, 0);
    EXPECT_EQ(defs[0].texTransform, -1);
    EXPECT_EQ(defs[0].pixelProgram, 0xFFFFFFFFu);
    EXPECT_EQ(defs[1].colorOp, 0u);
    EXPECT_EQ(flags, Info(material).shaderFlags);
    // A pass beyond the plan: the fallback pass, the vertex colour.
    EXPECT_EQ(IGrShaderGetPassStages(shaderId, 1, counts, (u32 *)defs, &flags, &last), 0u);
    // Despite the return value of 0, the count and definitions are filled in, so a caller can
    // still draw with them.
    EXPECT_EQ(counts[1], 2u);
    EXPECT_EQ(defs[0].argFlags, 0x10u);
    EXPECT_EQ(defs[0].alphaOp, 16u);
    EXPECT_EQ(defs[0].texLayer, -1);
    EXPECT_EQ(defs[1].alphaOp, 24u);
    EXPECT_EQ(IGrShaderIsBinary(shaderId), 0u);
}

TEST_F(GrMaterialTest, ProgramMaterials) {
    const std::vector<u32> code = {0xFFFF0101, 0x0000FFFF};
    HGrMaterialProgram pixel = Program(GR_MATERIAL_PROGRAM_PIXEL, code);
    // One pass with two textures and blend operation 7. The arrays have one entry per pass, and a
    // null array of vertex programs leaves the pass without one.
    u32 textureCount[1] = {2}, frameBlend[1] = {7};
    HGrMaterial material =
        GrMaterialCreateFromPrograms(1, &pixel, nullptr, textureCount, m_textures, nullptr, nullptr, nullptr,
                                     frameBlend, GR_MATERIAL_VERTEX_COLOR, 0);
    m_materials.push_back(material);
    const u32 flags = Info(material).shaderFlags;
    EXPECT_TRUE(flags & GR_SHADER_PROGRAMS);
    EXPECT_TRUE(flags & GR_SHADER_TRANSLUCENT);
    EXPECT_TRUE(flags & GR_SHADER_VERTEX_COLOR); // kept only by program materials
    u32 counts[1] = {7}, last;
    GrStageDef defs[7];
    ASSERT_TRUE(Shader(material)->GetPassStages(0, counts, defs, &last));
    // Two texture stages plus a closing one, which carries the program ids; an absent program
    // reads as 0xFFFFFFFF.
    ASSERT_EQ(counts[0], 3u);
    EXPECT_EQ(defs[1].texLayer, 1);
    EXPECT_EQ(defs[2].pixelProgram, GrMaterialProgramGetObject(pixel)->GetId());
    EXPECT_EQ(defs[2].vertexProgram, 0xFFFFFFFFu);
    EXPECT_EQ(Shader(material)->m_texArrayRange, 1u);
}

TEST_F(GrMaterialTest, TextureSetsAndReadiness) {
    HGrMaterial material = Layers({0, 13}, {}, GR_MATERIAL_WAIT_TEXTURES);
    u32 count;
    const u32 *ids;
    IGrTextureSetGetIds(Info(material).textureSetId, &count, &ids);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(ids[1], ((CIGrIdObject *)HandleGetObject(m_textures[1], GR_TEXTURE_ACCESS_KEY))->GetId());
    EXPECT_TRUE(GrMaterialIsReady(material));
    u32 shaderId = 0;
    EXPECT_TRUE(GrDeviceHookMaterialShaderReady(GrMaterialGetObject(material), &shaderId));
    EXPECT_EQ(shaderId, Info(material).shaderId);

    // A texture still loading holds back a material that waits for its textures.
    GrTextureProcs textures = g_grTextureSeam.Defaults();
    // The other procedures keep their defaults. The lambda captures nothing, which is what lets it
    // convert to a plain function pointer.
    textures.isReady = [](CIGrIdObject *) { return false; };
    g_grTextureSeam.Register(&textures);
    // (The set of the first two textures stays ready once it was.)
    const u32 ops[2] = {0, 3};
    HGrMaterial waiting =
        GrMaterialCreate(2, m_textures + 2, ops, nullptr, nullptr, nullptr, GR_MATERIAL_WAIT_TEXTURES, 0);
    // Same textures and operations as the waiting material, without the flag: readiness of
    // textures matters only to a material that asked to wait.
    HGrMaterial other = GrMaterialCreate(2, m_textures + 2, ops, nullptr, nullptr, nullptr, 0, 0);
    m_materials.push_back(waiting);
    m_materials.push_back(other);
    EXPECT_FALSE(GrMaterialIsReady(waiting));
    EXPECT_TRUE(GrMaterialIsReady(other));
    EXPECT_TRUE(GrMaterialIsReady(Layers({0, 3}, {}, GR_MATERIAL_WAIT_TEXTURES)));
    // TearDown resets only the material seam, so this one is reset here; otherwise later tests
    // would find their textures never ready.
    g_grTextureSeam.Register(nullptr);
}

} // namespace

} // namespace grmaterial_test
