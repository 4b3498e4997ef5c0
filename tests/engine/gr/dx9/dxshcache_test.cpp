// The shader cache: records interned by tokens and constants, ids reused, constant lists, vertex-shader
// variants with the reduction of refused generated programs, on the software device.
#include "engine/gr/dx9/dxshcache.h"

#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxfvf.h"
#include "engine/gr/dx9/dxstate.h"
#include "engine/gr/dx9/dxvsgen.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatprog.h"
#include "platform/d3d9/pd3dtoken.h"
#include "tests/platform/d3d9/pd3dtestutil.h"
#include "tools/d3dasm/d3dasm.h"

namespace dxshcache_test {

namespace {

// Passed as the shader id, this asks the cache for a generated program instead of a record's own.
// In the table of refusals it marks the case that ends without a shader.
constexpr u32 NO = 0xFFFFFFFF;

std::vector<u32> Assemble(const char *text) {
    std::vector<u32> tokens;
    std::string error;
    EXPECT_TRUE(D3dAssemble(text, &tokens, &error)) << error;
    return tokens;
}

// Owns the packed bytes of one shader record, which AddShader takes as a plain pointer.
struct Record {
    TArray<u8> bytes;
    // Each pair is a constant's name and its register word, with the first register in the low
    // half and the number of vectors in the high half. The pairs are split because the builder
    // wants parallel arrays in the same order.
    Record(const std::vector<u32> &tokens, std::vector<std::pair<const char *, u32>> constants = {}) {
        std::vector<const char *> names;
        std::vector<u32> words;
        for (auto [name, word] : constants) {
            names.push_back(name);
            words.push_back(word);
        }
        DxShaderRecordBuild(tokens.data(), (u32)tokens.size(), (u32)names.size(), words.data(), names.data(),
                            &bytes);
    }
};

const char *const PIXEL = "ps_1_1\ntex t0\nmul r0, t0, c0";
const char *const OTHER_PIXEL = "ps_1_1\nmov r0, c1";
// The m4x4 instruction reads four registers, c0 to c3, so the colour has to come from c4.
const char *const VERTEX = "vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\nmov oD0, c4";

class DxShaderCacheTest : public Pd3dDeviceTest {
protected:
    void SetUp() override {
        Pd3dDeviceTest::SetUp();
        GrMaterialRegister();
        m_cache = new DxShaderCache(m_device, GrDdiGetServices());
    }
    void TearDown() override {
        // Deleting the cache has to free whatever shaders the test left in it, such as generated
        // variants, which have no id to release. The counts check this while the device still
        // exists.
        delete m_cache;
        const Pd3dLiveCounts live = Pd3dTestGetLive();
        EXPECT_EQ(live.vertexShaders, 0u);
        EXPECT_EQ(live.pixelShaders, 0u);
        g_grMaterialSeam.Register(nullptr);
        Pd3dDeviceTest::TearDown();
    }
    // Copies the list into pairs, because the cache hands out a pointer to storage of its own. A
    // refused shader shows as null through the optional argument.
    std::vector<std::pair<u32, u32>> PixelConstants(u32 id, IDirect3DPixelShader9 **shader = nullptr) {
        u32 count = 0;
        const u32(*list)[2] = nullptr;
        IDirect3DPixelShader9 *made = m_cache->GetPixelShader(id, &count, &list);
        if (shader) *shader = made;
        std::vector<std::pair<u32, u32>> pairs;
        for (u32 i = 0; i < count; ++i) pairs.emplace_back(list[i][0], list[i][1]);
        return pairs;
    }
    // Requests a program by key, vertex format and coordinate words. The last argument, 20, is the
    // bone capacity; Expected uses the same value, so that the tokens can be compared.
    IDirect3DVertexShader9 *Generated(u32 key, u32 fvf, std::vector<u32> texGen = {},
                                      std::vector<std::pair<u32, u32>> *constants = nullptr) {
        u32 count = 0;
        const u32(*list)[2] = nullptr;
        IDirect3DVertexShader9 *shader =
            m_cache->GetVertexShader(&count, &list, NO, key, fvf, (u32)texGen.size(), texGen.data(), 20);
        if (constants) {
            constants->clear();
            for (u32 i = 0; i < count; ++i) constants->emplace_back(list[i][0], list[i][1]);
        }
        return shader;
    }
    // The first GetFunction call, with a null buffer, yields only the size in bytes; the second
    // copies that many.
    static std::vector<u32> Function(IDirect3DVertexShader9 *shader) {
        u32 bytes = 0;
        EXPECT_EQ(shader->GetFunction(nullptr, &bytes), D3D_OK);
        std::vector<u32> tokens(bytes / 4);
        EXPECT_EQ(shader->GetFunction(tokens.data(), &bytes), D3D_OK);
        return tokens;
    }
    // Runs the generator directly, without coordinate words, so it matches only variants that were
    // requested without any.
    static std::vector<u32> Expected(u32 key, u32 fvf) {
        TArray<u32> tokens, constants;
        EXPECT_TRUE(DxVsGenerate(&tokens, &constants, key, fvf, 0, nullptr, 20));
        return std::vector<u32>(tokens.Ptr(), tokens.Ptr() + tokens.Count());
    }

    DxShaderCache *m_cache = nullptr;
};

TEST_F(DxShaderCacheTest, EqualRecordsShareAnIdThatIsReusedAfterTheLastRelease) {
    const Record pixel(Assemble(PIXEL), {{"cacheTint", 0 | 1 << 16}});
    const u32 id = m_cache->AddShader(pixel.bytes.Ptr());
    // Adding equal bytes again takes a second reference to the same record, hence the two releases
    // below.
    EXPECT_EQ(m_cache->AddShader(pixel.bytes.Ptr()), id);
    EXPECT_EQ(m_cache->GetShaderCount(), 1u);
    m_cache->ReleaseShader(id);
    IDirect3DPixelShader9 *shader = nullptr;
    PixelConstants(id, &shader);
    EXPECT_NE(shader, nullptr) << "one reference is left";
    m_cache->ReleaseShader(id);
    EXPECT_EQ(m_cache->GetShaderCount(), 0u);
    EXPECT_EQ(Pd3dTestGetLive().pixelShaders, 0u);
    const Record other(Assemble(OTHER_PIXEL));
    // A different record gets the freed number, so an id must not be kept past its last release.
    EXPECT_EQ(m_cache->AddShader(other.bytes.Ptr()), id);
    m_cache->ReleaseShader(id);
}

TEST_F(DxShaderCacheTest, RecordsDifferingInTheirConstantsAreDistinct) {
    const std::vector<u32> tokens = Assemble(PIXEL);
    // The tokens are the same in all four records. Against the first, the second differs in the
    // name, the third in the register (c1 for c0) and the last by having no constants.
    const Record a(tokens, {{"cacheTint", 0 | 1 << 16}});
    const Record b(tokens, {{"cacheTone", 0 | 1 << 16}});
    const Record c(tokens, {{"cacheTint", 1 | 1 << 16}});
    const Record d(tokens);
    const u32 ids[] = {m_cache->AddShader(a.bytes.Ptr()), m_cache->AddShader(b.bytes.Ptr()),
                       m_cache->AddShader(c.bytes.Ptr()), m_cache->AddShader(d.bytes.Ptr())};
    for (u32 i = 0; i < 4; ++i)
        for (u32 j = i + 1; j < 4; ++j) EXPECT_NE(ids[i], ids[j]);
    for (u32 id : ids) m_cache->ReleaseShader(id);
}

TEST_F(DxShaderCacheTest, ConstantListsNameBuiltInsAndMaterialConstantsSortedByKind) {
    // The tint is one vector at c4, 0x10004, and the matrix is four vectors from c0, 0x40000.
    const u32 tint = 4 | 1 << 16, matrix = 0 | 4 << 16;
    // The material constant is listed first on purpose: the cache has to put the built-in, kind 5,
    // before it.
    const Record pixel(Assemble(PIXEL), {{"tintColor", tint}, {"grWorldViewProj", matrix}});
    const u32 id = m_cache->AddShader(pixel.bytes.Ptr());
    // Taken after AddShader, so that the check below counts only what the two lookups create.
    const u32 before = Pd3dTestGetCallCount("CreatePixelShader");
    const std::vector<std::pair<u32, u32>> expected = {
        {5, matrix}, {DX_SHADER_CONSTANT_BUILTINS + GrMaterialConstantRegister("tintColor", 1), tint}};
    EXPECT_EQ(PixelConstants(id), expected);
    EXPECT_EQ(PixelConstants(id), expected);
    // Made on first use only.
    EXPECT_EQ(Pd3dTestGetCallCount("CreatePixelShader"), before + 1);
    m_cache->ReleaseShader(id);
}

TEST_F(DxShaderCacheTest, RecordVertexShadersKeepTheirVariantsUntilReleased) {
    const Record vertex(Assemble(VERTEX), {{"grWorldViewProj", 0 | 4 << 16}, {"glow", 4 | 1 << 16}});
    const u32 id = m_cache->AddShader(vertex.bytes.Ptr());
    u32 count = 0;
    const u32(*list)[2] = nullptr;
    // The key, format and coordinates do not matter for a record's own shader.
    IDirect3DVertexShader9 *shader = m_cache->GetVertexShader(&count, &list, id, 0x101, 0x12, 0, nullptr, 20);
    ASSERT_NE(shader, nullptr);
    // A record's tokens reach the device unchanged, unlike the programs made from a key.
    EXPECT_EQ(Function(shader), Assemble(VERTEX));
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(list[0][0], 5u);
    EXPECT_EQ(list[1][0], DX_SHADER_CONSTANT_BUILTINS + GrMaterialConstantRegister("glow", 1));
    // Another key and format give the same shader and no second variant, since the record alone
    // decides the code.
    EXPECT_EQ(m_cache->GetVertexShader(&count, &list, id, 0x3F, 0x2, 0, nullptr, 20), shader);
    EXPECT_EQ(m_cache->GetVariantCount(), 1u);
    m_cache->ReleaseShader(id);
    EXPECT_EQ(m_cache->GetVariantCount(), 0u);
    EXPECT_EQ(Pd3dTestGetLive().vertexShaders, 0u);
}

TEST_F(DxShaderCacheTest, GeneratedVariantsAreKeyedByKeyFormatAndCoordinates) {
    std::vector<std::pair<u32, u32>> constants;
    IDirect3DVertexShader9 *a = Generated(0x101, D3DFVF_XYZ | D3DFVF_NORMAL, {}, &constants);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Function(a), Expected(0x101, D3DFVF_XYZ | D3DFVF_NORMAL));
    EXPECT_EQ(constants.size(), 7u);
    EXPECT_EQ(Generated(0x101, D3DFVF_XYZ | D3DFVF_NORMAL), a);
    // Compared in pairs, the variants differ in one respect at a time: the second and third only
    // in their coordinate word, the first and fourth only in their key.
    IDirect3DVertexShader9 *b = Generated(0x101, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, {0});
    IDirect3DVertexShader9 *c = Generated(0x101, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, {0x2C});
    IDirect3DVertexShader9 *d = Generated(0x102, D3DFVF_XYZ | D3DFVF_NORMAL);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(a, d);
    // Four distinct requests leave four variants; the repeated first one added none.
    EXPECT_EQ(m_cache->GetVariantCount(), 4u);
}

TEST_F(DxShaderCacheTest, RefusedProgramsAreReducedInOrder) {
    const u32 fvf = D3DFVF_XYZ | D3DFVF_NORMAL;
    // Key 0x112 (diffuse, two omni and two directional lights, depth haze) after n refusals.
    struct Case {
        u32 refusals;
        u32 key; // NO: no shader
    };
    // The low three bits count directional lights and the next three omni lights. Omni lights go
    // first, 8 at a time in the key (0x112, 0x10A, 0x102), then directional ones (0x101, 0x100).
    // Then the haze is switched off (0x180), and after that nothing is left to drop. The diffuse
    // bit 0x100 stays throughout.
    const Case cases[] = {{0, 0x112}, {1, 0x10A}, {2, 0x102}, {3, 0x101}, {4, 0x100}, {5, 0x180}, {6, NO}};
    for (const Case &c : cases) {
        // Each case needs an empty cache, or the result stored by the previous case under 0x112
        // would be returned without any creation.
        delete m_cache;
        m_cache = new DxShaderCache(m_device, GrDdiGetServices());
        Pd3dTestReset();
        if (c.refusals) Pd3dTestInjectResult("CreateVertexShader", 1, c.refusals, D3DERR_INVALIDCALL);
        IDirect3DVertexShader9 *shader = Generated(0x112, fvf);
        // Each refusal is one call, and a final success adds one more. With six refusals there is
        // no success, so the count stays at 6.
        EXPECT_EQ(Pd3dTestGetCallCount("CreateVertexShader"), c.refusals + (c.key != NO ? 1u : 0u));
        if (c.key == NO) {
            EXPECT_EQ(shader, nullptr);
        } else {
            ASSERT_NE(shader, nullptr) << c.refusals;
            EXPECT_EQ(Function(shader), Expected(c.key, fvf)) << c.refusals;
        }
        // Found again under the key asked for, without another creation.
        EXPECT_EQ(Generated(0x112, fvf), shader);
        // Holds for the null result as well: a key that ended without a shader is remembered and
        // not tried again.
        EXPECT_EQ(Pd3dTestGetCallCount("CreateVertexShader"), c.refusals + (c.key != NO ? 1u : 0u));
    }
}

TEST_F(DxShaderCacheTest, TheKeyOfTheExampleIsRetriedDownToNoHaze) {
    // 0x12: two omni and two directional lights without colour outputs, depth haze.
    Pd3dTestSetLogging(true);
    // The device refuses 0x12, 0x0A, 0x02, 0x01 and 0x00, and the sixth attempt, 0x80 without
    // haze, is accepted.
    Pd3dTestInjectResult("CreateVertexShader", 1, 5, D3DERR_INVALIDCALL);
    IDirect3DVertexShader9 *shader = Generated(0x12, D3DFVF_XYZ | D3DFVF_NORMAL);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(Pd3dTestGetCallCount("CreateVertexShader"), 6u);
    EXPECT_EQ(Function(shader), Expected(0x80, D3DFVF_XYZ | D3DFVF_NORMAL));
    EXPECT_EQ(Generated(0x12, D3DFVF_XYZ | D3DFVF_NORMAL), shader);
    EXPECT_EQ(Pd3dTestGetCallCount("CreateVertexShader"), 6u);
}

TEST_F(DxShaderCacheTest, KeysWhoseConstantsDoNotFitAreReducedLikeRefusedOnes) {
    // Seven lights of each kind and seven transformed coordinates with groups: too many named constants.
    const std::vector<u32> words(7, 0x10000);
    IDirect3DVertexShader9 *shader = Generated(0x13F, D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_TEX1, words);
    ASSERT_NE(shader, nullptr);
    // The first key of the reduction that fits and that the device's decoder takes.
    TArray<u32> tokens, constants;
    Pd3dProgram program;
    u32 key = 0x13F;
    // Repeats the reduction by hand: 8 comes off while an omni light is left, and 1 after that.
    // The keys tried are 0x13F, 0x137, 0x12F and 0x127, the last with four omni and seven
    // directional lights.
    while (!DxVsGenerate(&tokens, &constants, key, D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_TEX1, 7,
                         words.data(), 20) ||
           !Pd3dDecodeProgram(tokens.Ptr(), tokens.Count(), &program))
        key -= (key & 0x38) ? 8 : 1;
    EXPECT_EQ(key, 0x127u); // four omni lights fewer
    EXPECT_EQ(Function(shader), std::vector<u32>(tokens.Ptr(), tokens.Ptr() + tokens.Count()));
}

// Every light count with both outputs and the height haze, skinned and with packed frames, and the
// coordinate words the fixed-function stages generate: the reduction always ends in a shader.
TEST_F(DxShaderCacheTest, EveryKeyGetsAShader) {
    const u32 formats[] = {D3DFVF_XYZB1 | D3DFVF_LASTBETA_D3DCOLOR | D3DFVF_NORMAL | D3DFVF_TEX1,
                           D3DFVF_XYZ | D3DFVF_TANGENT_FRAME | D3DFVF_TEX2};
    for (u32 fvf : formats) {
        // A fresh cache for each format lets the variant count below be checked per format.
        delete m_cache;
        m_cache = new DxShaderCache(m_device, GrDdiGetServices());
        // Runs through both three-bit light counts, from none to seven of each kind.
        for (u32 lights = 0; lights < 0x40; ++lights) {
            for (u32 options : {0x300u, 0x1F00u}) {
                const u32 key = options | 0x40 | lights;
                EXPECT_NE(Generated(key, fvf, {0x2028, 0x2B, 0x2C}), nullptr) << std::hex << key;
            }
        }
        // 64 light combinations times two option sets make 128. Variants are counted by the key
        // asked for, even where two keys are reduced to the same program.
        EXPECT_EQ(m_cache->GetVariantCount(), 128u);
    }
}

TEST_F(DxShaderCacheTest, RefusedRecordsGiveNoShader) {
    const Record pixel(Assemble(PIXEL));
    const u32 id = m_cache->AddShader(pixel.bytes.Ptr());
    // Adding the record has not created anything on the device yet, so the failure can still be
    // injected here and meets the first lookup.
    Pd3dTestInjectResult("CreatePixelShader", 1, 1, D3DERR_INVALIDCALL);
    IDirect3DPixelShader9 *shader = nullptr;
    PixelConstants(id, &shader);
    EXPECT_EQ(shader, nullptr);
    // The record stays valid although the device refused its shader, so its reference still has to
    // be given back.
    m_cache->ReleaseShader(id);
}

TEST_F(DxShaderCacheTest, MisuseIsAnAssertion) {
    // Eight coordinate words are one too many; seven is the largest count the key takes.
    const std::vector<u32> words(8, 0);
    TestExpectAssertion([&] { Generated(0x80, D3DFVF_XYZ | D3DFVF_TEX1, words); },
                        "texGenCount < arrsize(key.texGen)");
    const Record pixel(Assemble(PIXEL));
    TestExpectAssertion([&] { m_cache->ReleaseShader(3); }, "ptr");
    TestExpectAssertion(
        [&] {
            // The record is added inside the lambda and not released afterwards; deleting the
            // cache in TearDown disposes of it.
            const u32 id = m_cache->AddShader(pixel.bytes.Ptr());
            u32 count;
            const u32(*list)[2];
            m_cache->GetVertexShader(&count, &list, id, 0, 0, 0, nullptr, 20);
        },
        "!vsData->isPixelShader");
    TestExpectAssertion([&] { m_cache->AddShader(nullptr); }, "shader && shader->tokenCount");
}

// Through the states' seam: the reset of states makes the context's cache, the set-up of a draw asks it,
// the release of all shaders destroys it.
TEST_F(DxShaderCacheTest, TheStatesReachTheCacheThroughTheirSeam) {
    DxShaderCacheRegister();
    DxDeviceContext context = {};
    context.device = m_device;
    context.services = GrDdiGetServices();
    const DxShaderCacheProcs *procs = g_dxShaderCacheSeam.Get();
    // This cache belongs to the local context and is separate from the fixture's, so the test has
    // to destroy it itself.
    context.vertexShaderCache = procs->create(&context);
    ASSERT_NE(DxShaderCacheOf(&context), nullptr);
    u32 count = 0;
    const u32(*list)[2] = nullptr;
    // The set-up hands over GR formats.
    IDirect3DVertexShader9 *shader = procs->getVertexShader(
        &context, NO, 0x101, GR_FVF_POSITION | GR_FVF_NORMAL, 0, nullptr, 20, &count, &list);
    ASSERT_NE(shader, nullptr);
    // Equality with the program for the D3D flags shows that the GR format was translated before
    // it reached the generator.
    EXPECT_EQ(Function(shader), Expected(0x101, D3DFVF_XYZ | D3DFVF_NORMAL));
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(procs->destroy(&context, context.vertexShaderCache), (u32)DDI_OK);
    EXPECT_EQ(Pd3dTestGetLive().vertexShaders, 0u);
    g_dxShaderCacheSeam.Register(nullptr);
}

} // namespace

} // namespace dxshcache_test
