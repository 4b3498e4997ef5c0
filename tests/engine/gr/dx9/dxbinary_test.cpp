// Material shader binaries on the software device: DX9S chunks built with the material tool, checked whole,
// their technique chosen by quality and versions, passes prepared (shader ids, sampler blocks with
// anisotropy, transforms, cull mode) and applied; malformed chunks log and fall back to the stage shader.
#include "base/rtl/log.h"
#include "engine/gr/dx9/dxbinary.h"
#include "engine/gr/dx9/dxstage.h"
#include "engine/gr/dx9/dxstate.h"
#include "engine/gr/gramat.h"
#include "tests/engine/gr/dx9/dxdevtest.h"
#include "tools/amattool/amatbuild.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace dxbinary_test {

namespace {

// A shader cache of the test's own: records by id, their Direct3D shaders made on the device.
struct FakeCache {
    // The record pointer is borrowed from the material's bytes and is read when a Direct3D shader
    // is first asked for, so those bytes must still be in place then. Both shader pointers stay
    // null until that request.
    struct Entry {
        const u8 *record;
        u32 refs;
        IDirect3DPixelShader9 *pixel = nullptr;
        IDirect3DVertexShader9 *vertex = nullptr;
    };
    std::map<u32, Entry> entries;
    u32 nextId = 1;
    u32 released = 0;
    // Handed out with each pixel shader, whichever id was asked for.
    u32 pairs[2][2] = {{6, 0x10000}, {55, 0x10001}};

    // The size at +4 leaves out the record's first 8 bytes, hence 8 + bytes for the whole range.
    // Rel turns the relative field at 12 into an offset from the record's start, and the shader
    // tokens begin there.
    static const u32 *Tokens(const u8 *record) {
        u32 bytes;
        memcpy(&bytes, record + 4, 4);
        GrAmatChunk r{record, 8 + bytes};
        u32 at = 0;
        EXPECT_TRUE(r.Rel(12, &at));
        return (const u32 *)(record + at);
    }
    // Drops the device shaders whatever their reference counts are. The destroy proc calls it, and
    // TearDown then expects the map to be empty.
    void ReleaseAll() {
        for (auto &e : entries) {
            if (e.second.pixel) e.second.pixel->Release();
            if (e.second.vertex) e.second.vertex->Release();
        }
        entries.clear();
    }
};
// The procs capture nothing, so they reach the running test's cache through this pointer. SetUp
// sets it and TearDown clears it.
FakeCache *g_cache;

DxShaderCacheProcs MakeCacheProcs() {
    // Starting from the defaults keeps a valid proc in each slot that is not replaced below.
    DxShaderCacheProcs procs = g_dxShaderCacheSeam.Defaults();
    procs.create = [](DxDeviceContext *) -> void * { return g_cache; };
    procs.destroy = [](DxDeviceContext *, void *) -> u32 {
        g_cache->ReleaseAll();
        return DDI_OK;
    };
    // Records are matched by address, not by content. Three techniques that name the same shader
    // therefore share one id with three references, and each of them has to be given back.
    procs.addShader = [](DxDeviceContext *, const void *record) {
        for (auto &e : g_cache->entries)
            if (e.second.record == record) {
                ++e.second.refs;
                return e.first;
            }
        // Ids start at 1 and are not used again after a release, so a stale id fails the lookup in
        // at() instead of finding another shader.
        const u32 id = g_cache->nextId++;
        g_cache->entries[id] = {(const u8 *)record, 1};
        return id;
    };
    procs.releaseShader = [](DxDeviceContext *, u32 id) {
        // Counts each call, also one that leaves references behind; a test compares this number
        // before and after an object goes.
        ++g_cache->released;
        FakeCache::Entry &e = g_cache->entries.at(id);
        // While references remain the Direct3D shaders are kept. The last release frees them and
        // erases the entry.
        if (--e.refs) return;
        if (e.pixel) e.pixel->Release();
        if (e.vertex) e.vertex->Release();
        g_cache->entries.erase(id);
    };
    procs.getPixelShader = [](DxDeviceContext *context, u32 id, u32 *count, const u32(**constants)[2]) {
        FakeCache::Entry &e = g_cache->entries.at(id);
        // Made on first request. If creation fails the pointer stays null, so the next request for
        // the same id tries again; the refused-shader test depends on this.
        if (!e.pixel) context->device->CreatePixelShader(FakeCache::Tokens(e.record), &e.pixel);
        *count = 2;
        *constants = g_cache->pairs;
        return e.pixel;
    };
    procs.getVertexShader = [](DxDeviceContext *context, u32 id, u32, u32, u32, const u32 *, u32, u32 *count,
                               const u32(**constants)[2]) {
        *count = 0;
        *constants = nullptr;
        auto it = g_cache->entries.find(id);
        // An unknown id gives null here instead of throwing as at() would, since a pass may have
        // no vertex shader record of its own. The cast gives both returns the same type, which the
        // lambda's deduced return type requires.
        if (it == g_cache->entries.end()) return (IDirect3DVertexShader9 *)nullptr;
        if (!it->second.vertex)
            context->device->CreateVertexShader(FakeCache::Tokens(it->second.record), &it->second.vertex);
        return it->second.vertex;
    };
    return procs;
}

// What the core's binary-shader services hand out.
struct FakeMaterial {
    // The binary service returns pointers into this vector, so assigning new bytes can invalidate
    // the chunk an earlier shader was built from.
    std::vector<u8> bytes;
    u32 shaderFlags = 0;
    std::vector<u32> transforms;
};
FakeMaterial *g_material;

// Source text for the material tool. Within a chunk, shaders are numbered in the order they are
// written: in PS + VS the pixel shader is 0 and the vertex shader is 1.
const char *PS = "shader\nps_1_1\ntex t0\nmov r0, t0\nconst grAmbient 0 1\nend\n";
const char *VS = "shader\nvs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\nend\n";

// Three techniques with the same pass, best first. They differ in name and in the pixel shader
// version they need: 1.4 for high, 1.1 for the other two.
std::string Techniques(const std::string &passLine) {
    return std::string("technique name=high ps=0x104 vs=0x101\n") + passLine + "\nend\n" +
           "technique name=medium ps=0x101 vs=0x101\n" + passLine + "\nend\n" +
           "technique name=low ps=0x101 vs=0x101\n" + passLine + "\nend\n";
}

// Wraps the text in a dx9s block and compiles it. A build error fails the test with the tool's
// message, so a typing mistake in a case is not taken for a rejected chunk.
std::vector<u8> Build(const std::string &dx9s) {
    std::vector<u8> bytes;
    std::string error;
    EXPECT_TRUE(AmatBuild("dx9s\n" + dx9s + "end\n", &bytes, &error)) << error;
    return bytes;
}

class DxBinaryTest : public DxDeviceFixture {
protected:
    // The globals, the cache seam and the service slots are filled in before CreateWindowed, so
    // the device finds the fakes in place from its first call.
    void SetUp() override {
        DxDeviceFixture::SetUp();
        g_cache = &m_cache;
        g_material = &m_material;
        m_cacheProcs = MakeCacheProcs();
        g_dxShaderCacheSeam.Register(&m_cacheProcs);
        // The unary plus on the lambdas below turns each into a plain function pointer, which the
        // cast to the slot type needs.
        auto set = [&](u32 slot, auto proc) { m_services.slot[slot] = (GrDdiServiceProc)proc; };
        set(
            GR_DDI_SVC_SHADER_IS_BINARY, +[](u32) { return 1u; });
        set(
            GR_DDI_SVC_SHADER_GET_BINARY,
            +[](u32, u32 chunkId, u32 *flags, u32 *count, const u32 **transforms) {
                *flags = g_material->shaderFlags;
                *count = (u32)g_material->transforms.size();
                *transforms = g_material->transforms.data();
                GrAmatChunk chunk;
                // The lookup runs over the current bytes on each call, so a test changes the
                // material by replacing the vector. A chunk that is not found gives null.
                const std::vector<u8> &b = g_material->bytes;
                return GrAmatFindChunk(b.data(), (u32)b.size(), chunkId, &chunk) ? (const void *)chunk.base
                                                                                 : nullptr;
            });
        // The stage shader the fallback makes reads the core's fallback pass: the vertex colour, opaque.
        set(
            GR_DDI_SVC_SHADER_GET_PASS_STAGES,
            +[](u32, u32 pass, u32 *counts, u32 *definitions, u32 *flags, u32 *last) {
                // Two stage definitions of nine words each, matching the count of 2 written below.
                const u32 words[18] = {
                    0x10, 0, 16, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                    0,    0, 24, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
                counts[pass] = 2;
                memcpy(definitions, words, sizeof(words));
                *flags = 0;
                *last = 1;
                return 0u;
            });
        // The log is static and outlives a test, so it is emptied before the sink is added.
        s_log.clear();
        LogSinkAdd(Sink);
        CreateWindowed(64, 64);
        // Written after CreateWindowed, straight into the live context: pixel shader 1.4, vertex
        // shader 1.1 and quality 3, which let the best technique be chosen. A test that needs less
        // overwrites them before it makes its shader.
        Context()->adapterRecord.pixelShaderVersion = 0xFFFF0104;
        Context()->adapterRecord.vertexShaderVersion = 0xFFFE0101;
        Context()->shaderQuality = 3;
    }
    // The base teardown goes first because releasing the device's shaders still calls the cache
    // procs, which use g_cache. Only after that can the seam be dropped and the pointers cleared.
    // The empty map shows that the cache was given up.
    void TearDown() override {
        DxDeviceFixture::TearDown();
        LogSinkRemove(Sink);
        g_dxShaderCacheSeam.Register(nullptr);
        EXPECT_TRUE(m_cache.entries.empty());
        g_cache = nullptr;
        g_material = nullptr;
    }
    // A fresh shader object of the material for id.
    DxShader *Make(const std::vector<u8> &bytes, u32 id = 3) {
        // The new bytes go in first, then the old object of this id is released, so that
        // DxShaderGet has to build from the new bytes instead of returning the existing object.
        m_material.bytes = bytes;
        DxShaderRelease(Context(), id);
        return DxShaderGet(Context(), id);
    }
    // Null means that the id fell back to a stage shader, which is how the tests recognise a
    // rejected material.
    static DxBinaryShader *Binary(DxShader *shader) { return dynamic_cast<DxBinaryShader *>(shader); }
    static std::string TechniqueName(DxBinaryShader *shader) {
        const GrAmatChunk &c = shader->m_data;
        // Follows the chunk's relative offsets: the field at 28 leads to the technique table, the
        // table's 4-byte entry for the chosen technique leads to its record, and the field at +8
        // there leads to the name. Technique 1, for example, is read from table + 4.
        u32 table, record, name;
        c.Rel(28, &table);
        c.Rel(table + 4 * shader->m_technique, &record);
        c.Rel(record + 8, &name);
        return (const char *)c.base + name;
    }
    static bool Logged(const std::string &text) {
        // Widens character by character, which is right for ASCII text only.
        const std::u16string wide(text.begin(), text.end());
        for (const auto &line : s_log)
            if (line.find(wide) != std::u16string::npos) return true;
        return false;
    }
    static void Sink(u32, const wchar *text) { s_log.emplace_back(text); }

    FakeCache m_cache;
    FakeMaterial m_material;
    DxShaderCacheProcs m_cacheProcs;
    static inline std::vector<std::u16string> s_log;
};

TEST_F(DxBinaryTest, TheTechniqueFollowsQualityAndVersions) {
    const std::vector<u8> bytes = Build(std::string(PS) + Techniques("pass ps=0 vs=1"));
    // Quality sets the best level allowed and the pixel shader version can lower it further.
    // Quality 3 with version 1.3 cannot run high, which needs 1.4, and gets medium. With version
    // 1.0 none of the three fits, and quality 0 allows none.
    struct Case {
        u32 quality;
        u32 psVersion;
        const char *technique; // null: none, the stage shader draws
    } cases[] = {
        {3, 0xFFFF0104, "high"},   {2, 0xFFFF0104, "medium"}, {1, 0xFFFF0104, "low"},
        {3, 0xFFFF0103, "medium"}, {0, 0xFFFF0104, nullptr},  {3, 0xFFFF0100, nullptr},
    };
    for (const Case &c : cases) {
        Context()->shaderQuality = c.quality;
        Context()->adapterRecord.pixelShaderVersion = c.psVersion;
        DxShader *shader = Make(bytes);
        if (!c.technique) {
            EXPECT_EQ(Binary(shader), nullptr) << c.quality;
            EXPECT_NE(dynamic_cast<DxStageShader *>(shader), nullptr);
            continue;
        }
        ASSERT_NE(Binary(shader), nullptr) << c.quality;
        EXPECT_TRUE(shader->Validate());
        EXPECT_EQ(TechniqueName(Binary(shader)), c.technique) << c.quality;
        EXPECT_EQ(shader->GetPassCount(), 1u);
    }
    // A name of another letter is taken at once, and logged.
    Context()->shaderQuality = 3;
    Context()->adapterRecord.pixelShaderVersion = 0xFFFF0104;
    // The name does not begin like high, medium or low, so quality cannot rank it; it is still
    // used.
    DxShader *other = Make(Build(std::string(PS) + "technique name=xray ps=0x101\npass ps=0\nend\n"));
    ASSERT_NE(Binary(other), nullptr);
    EXPECT_TRUE(Logged("Invalid shader technique name for 3."));
    // The shader was reported to the core under the id it was requested with.
    EXPECT_EQ(m_core.addedIds.back(), (std::vector<u32>{DDI_ID_SHADER, 3}));
}

TEST_F(DxBinaryTest, MalformedChunksFallBackToTheStageShader) {
    const std::string shaders = std::string(PS) + VS;
    struct Case {
        const char *name;
        std::string dx9s;
        // The patched bytes are the top bytes of little-endian offset fields: 31 belongs to the
        // field at 28 (techniques) and 23 to the field at 20 (shaders). 0x7F and 0x40 push the
        // target far past the end, while 0xFF makes the offset negative.
        u32 patchAt; // 0: none; else a byte offset from the chunk header and its value
        u8 patchValue;
    } cases[] = {
        {"8 coordinates", shaders + "technique name=h\npass ps=0 coords=0,0,0,0,0,0,0,0\nend\n", 0, 0},
        {"8 samplers", "sampler\n" + shaders + "technique name=h\npass ps=0 samplers=0,0,0,0,0,0,0,0\nend\n",
         0, 0},
        {"sampler index", "sampler\n" + shaders + "technique name=h\npass ps=0 samplers=1\nend\n", 0, 0},
        {"pixel-shader index", shaders + "technique name=h\npass ps=2\nend\n", 0, 0},
        {"pixel shader that is a vertex shader", shaders + "technique name=h\npass ps=1\nend\n", 0, 0},
        {"vertex shader that is a pixel shader", shaders + "technique name=h\npass ps=0 vs=0\nend\n", 0, 0},
        {"sampler block longer than its mask",
         "sampler states=6:2\n" + shaders + "technique name=h\npass ps=0\nend\n", 0, 0},
        {"technique table outside", shaders + "technique name=h\npass ps=0\nend\n", 31, 0x7F},
        {"shader table outside", shaders + "technique name=h\npass ps=0\nend\n", 23, 0x40},
        {"technique table before the chunk", shaders + "technique name=h\npass ps=0\nend\n", 31, 0xFF},
    };
    for (const Case &c : cases) {
        s_log.clear();
        std::vector<u8> bytes = Build(c.dx9s);
        GrAmatChunk chunk;
        ASSERT_TRUE(GrAmatFindChunk(bytes.data(), (u32)bytes.size(), AMAT_DATA_CHUNK_DX9S, &chunk));
        // The chunk points into bytes, so this difference turns chunk offsets into vector indices
        // for the patches.
        const size_t at = chunk.base - bytes.data();
        if (std::string(c.name) == "sampler block longer than its mask") {
            // The sampler record's word count (at +4 of the first record) one more than its mask holds.
            u32 table, record;
            chunk.Rel(12, &table);
            chunk.Rel(table, &record);
            // The block 6:2 takes two words, the mask and one value. A count of 3 claims a value
            // for which the mask has no bit.
            bytes[at + record + 4] = 3;
        }
        if (c.patchAt) bytes[at + c.patchAt] = c.patchValue;
        DxShader *shader = Make(bytes);
        EXPECT_EQ(Binary(shader), nullptr) << c.name;
        EXPECT_TRUE(Logged("Invalid shader data for 3.")) << c.name;
    }
}

TEST_F(DxBinaryTest, PassesKeepTheirShadersCoordinatesAndTransforms) {
    // The pass asks for transforms 1, 0x100 and 7. Entry 1 gives 9; 0x100 is entry 0 with a flag
    // kept on top, giving 5 + 0x100; and 7 lies past these two entries.
    m_material.transforms = {5, 9};
    m_material.shaderFlags = 0x1000;
    DxShader *shader = Make(
        Build("sampler layer=2\n" + std::string(PS) + VS +
              "technique name=h\npass ps=0 vs=2 samplers=0 coords=0,0x100,-1 transforms=1,0x100,7 vsflags=4 "
              "flags=0x2\nend\n"));
    DxBinaryShader *binary = Binary(shader);
    ASSERT_NE(binary, nullptr);
    const DxBinaryShader::Pass &pass = *binary->m_passes[0];
    EXPECT_EQ(pass.vertexShader, DX_SHADER_NO_RECORD); // index = shader count: generated
    EXPECT_EQ(pass.cullMode, (u32)D3DCULL_CW);
    EXPECT_EQ(pass.transformSources[0], 9u);
    EXPECT_EQ(pass.transformSources[1], 5u + 0x100u);
    EXPECT_EQ(pass.transformSources[2], 0xFFFFFFFFu); // slot 7 beyond the two indices
    EXPECT_EQ(pass.samplerLayers[0], 2u);
    DxVertexShaderDesc desc;
    shader->GetVertexShaderDesc(0, &desc);
    // No vertex shader record, so the description carries an all-ones descriptor.
    EXPECT_EQ(desc.descriptor, 0xFFFFFFFFu);
    EXPECT_EQ(desc.flags, 4u | 0x10u);
    EXPECT_EQ(desc.first, 3u);

    // Applying: the pixel shader, the cull mode, a projected stage, the fog colour of the pass.
    Context()->hazeOn = true;
    Context()->hazeColor = 0xFF102030;
    Pd3dTestSetLogging(true);
    DxPassOutputs out = {};
    ASSERT_EQ(shader->ApplyPass(0, &out), 1u);
    // Pass 1 does not exist and gives 0. It must leave out alone, as the checks below still expect
    // the values of pass 0.
    EXPECT_EQ(shader->ApplyPass(1, &out), 0u);
    EXPECT_EQ(out.samplerCount, 1u);
    EXPECT_EQ(out.texCoordCount, 3u);
    EXPECT_EQ(out.passFlags, 0x2u);
    EXPECT_EQ(((const u32 *)out.pixelConstants)[0], 2u);
    EXPECT_NE(Context()->pixelShader, nullptr);
    EXPECT_EQ(Context()->rsValue[D3DRS_CULLMODE], (u32)D3DCULL_CW);
    EXPECT_EQ(Context()->rsValue[D3DRS_FOGCOLOR], 0xFF102030u);
    EXPECT_EQ(Pd3dTestGetCallCount("SetPixelShader"), 1u);

    // With a vertex shader of its own, the pass names it; the object gives its ids back when it goes.
    DxShader *own =
        Make(Build(std::string(PS) + VS + "technique name=h\npass ps=0 vs=1 flags=0x100\nend\n"), 4);
    ASSERT_NE(Binary(own), nullptr);
    own->GetVertexShaderDesc(0, &desc);
    EXPECT_NE(desc.descriptor, 0xFFFFFFFFu);
    ASSERT_EQ(own->ApplyPass(0, &out), 1u);
    // Flag 0x100 on the pass replaces the haze colour, which is still set in the context, with mid
    // grey.
    EXPECT_EQ(Context()->rsValue[D3DRS_FOGCOLOR], 0xFF7F7F7Fu);
    const u32 released = m_cache.released;
    DxShaderRelease(Context(), 4);
    // The object held two ids, one for its pixel shader and one for its vertex shader.
    EXPECT_EQ(m_cache.released, released + 2);
}

TEST_F(DxBinaryTest, AShaderTheDeviceRefusesMakesItsTechniqueUnusable) {
    const std::vector<u8> bytes = Build(std::string(PS) + Techniques("pass ps=0"));
    // Only the first creation fails, which rules out high. Medium asks for the same id, the cache
    // still has no pixel shader for it and creates it again, this time with success.
    Pd3dTestInjectResult("CreatePixelShader", 1, 1, D3DERR_INVALIDCALL);
    DxShader *shader = Make(bytes);
    ASSERT_NE(Binary(shader), nullptr);
    // "high" and "medium" share the pixel shader, whose first creation failed; the cache made it again.
    EXPECT_EQ(TechniqueName(Binary(shader)), "medium");
}

TEST(DxBinaryAnisotropy, BlocksTakeTheAnisotropicFilterUnlessTheyChoseOtherwise) {
    // A block is a mask word followed by one value for each set bit, lowest bit first. For {1 <<
    // 6, 2} with anisotropy 8, bits 7 and 10 are added and the values become 3 (anisotropic
    // minification), 2 (linear mip) and 8 (maximum). A point mip filter, a maximum of its own or
    // an anisotropy of 0 leaves the block as it was.
    struct Case {
        std::vector<u32> block;
        u32 anisotropy;
        std::vector<u32> expected;
    } cases[] = {
        {{1u << 6, 2}, 8, {1u << 6 | 1u << 7 | 1u << 10, 3, 2, 8}}, // MINFILTER linear
        {{1u << 7, 1}, 8, {1u << 7, 1}},                            // MIPFILTER point
        {{1u << 10, 16}, 8, {1u << 10, 16}},                        // MAXANISOTROPY above
        {{1u << 1 | 1u << 6, 3, 2},
         16,
         {1u << 1 | 1u << 6 | 1u << 7 | 1u << 10, 3, 3, 2, 16}}, // ADDRESSU kept
        {{1u << 6, 2}, 0, {1u << 6, 2}},                         // no anisotropy
        {{0}, 4, {1u << 6 | 1u << 7 | 1u << 10, 3, 2, 4}},       // the empty block
    };
    for (const Case &c : cases) {
        // The result can be three words longer than the input, as the empty block shows by growing
        // from one word to four, so the caller's array needs that room.
        u32 out[16];
        const u32 n = DxBinaryApplyAnisotropy(c.anisotropy, c.block.data(), (u32)c.block.size(), out);
        EXPECT_EQ(std::vector<u32>(out, out + n), c.expected);
    }
}

TEST_F(DxBinaryTest, TheDeviceMetricsChooseTheAnisotropy) {
    // The highest capability bit wins: 0x8 gives 16, 0x4 gives 8 and 0x2 gives 4. With the filter
    // metric at 0 the capabilities do not matter.
    struct Case {
        u32 filter, caps, anisotropy;
    } cases[] = {{1, 0x8 | 0x4, 16}, {1, 0x4 | 0x2, 8}, {1, 0x2, 4}, {1, 0, 0}, {0, 0x8, 0}};
    for (const Case &c : cases) {
        m_core.Set(GR_MODE_WINDOWED, GR_METRIC_TEXTURE_FILTER, c.filter);
        m_core.Set(GR_MODE_WINDOWED, GR_METRIC_CAPS, c.caps);
        EXPECT_EQ(DxBinaryAnisotropy(Context()), c.anisotropy);
    }
    m_core.Set(GR_MODE_WINDOWED, GR_METRIC_TEXTURE_FILTER, 1);
    m_core.Set(GR_MODE_WINDOWED, GR_METRIC_CAPS, 0x4);
    DxShader *shader = Make(Build("sampler states=6:2\nsampler states=7:1\n" + std::string(PS) +
                                  "technique name=h\npass ps=0 samplers=0,1\nend\n"));
    const DxBinaryShader::Pass &pass = *Binary(shader)->m_passes[0];
    // Word 0 holds the number of blocks, followed by one offset for each block, counted in words
    // from the start of this array.
    const u32 *words = pass.samplerBlocks.Ptr();
    EXPECT_EQ(words[0], 2u);
    EXPECT_EQ(std::vector<u32>(words + words[1], words + words[1] + 4),
              (std::vector<u32>{1u << 6 | 1u << 7 | 1u << 10, 3, 2, 8}));
    // The second block chose a point mip filter and comes through unchanged beside the anisotropic
    // one.
    EXPECT_EQ(std::vector<u32>(words + words[2], words + words[2] + 2), (std::vector<u32>{1u << 7, 1}));
    DxPassOutputs out = {};
    ASSERT_EQ(shader->ApplyPass(0, &out), 1u);
    EXPECT_EQ(Context()->samplerValue[0][D3DSAMP_MAXANISOTROPY], 8u);
}

} // namespace

} // namespace dxbinary_test
