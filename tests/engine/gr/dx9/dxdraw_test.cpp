// Draw batches on the software device, read through its call log: the order draws take (regrouped by
// vertex format within a run, runs kept apart, every pass of a shader over its run), the depth states of
// later passes, lights chosen for lit draws, the constants and their caches, the driver's internal error,
// command 29 and the matrix helpers.
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/gr/dx9/dxdraw.h"
#include "engine/gr/dx9/dxshader.h"
#include "engine/gr/dx9/dxstate.h"
#include "engine/gr/grfvf.h"
#include "tests/engine/gr/dx9/dxdevtest.h"
#include "tests/testutil.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <vector>

namespace dxdraw_test {

namespace {

// What the fake shader objects do: passes, their flags, their pixel-shader constant lists.
struct FakeShaderSpec {
    u32 passes = 1;
    // Indexed by pass, so it needs at least as many entries as there are passes; the default
    // covers two.
    std::vector<u32> passFlags = {0, 0};
    std::vector<u32> pixelConstants;   // pair count, then pairs
    std::vector<u32> coordWords;       // one per texture coordinate
    std::vector<u32> transformSources; // one per texture coordinate
};
// The spec that new fake shaders copy. A shader keeps its copy for life, so a test has to fill in
// the spec before the first batch that uses the shader id; later changes don't reach a shader
// already made.
FakeShaderSpec *g_shaderSpec;

class FakeShader : public DxShader {
public:
    FakeShader(DxDeviceContext *context, u32 shaderId) : DxShader(context, shaderId), m_spec(*g_shaderSpec) {}
    u32 ApplyPass(u32 pass, DxPassOutputs *outputs) override {
        *outputs = {};
        // An empty list is passed on as null, meaning no pixel constants. The pointers handed out
        // lead into the shader's own copy of the spec and stay good as long as the shader lives.
        outputs->pixelConstants = m_spec.pixelConstants.empty() ? nullptr : m_spec.pixelConstants.data();
        outputs->passFlags = m_spec.passFlags[pass];
        outputs->texCoordCount = (u32)m_spec.coordWords.size();
        outputs->coordWords = m_spec.coordWords.data();
        outputs->transformSources = m_spec.transformSources.data();
        return 1;
    }
    u32 GetPassCount() const override { return m_spec.passes; }
    void GetVertexShaderDesc(u32, DxVertexShaderDesc *desc) const override {
        desc->descriptor = 0xFFFFFFFF;
        desc->flags = 1; // the lit colour goes to the diffuse output
        desc->first = 0;
        desc->second = nullptr;
    }
    // A spec with zero passes makes a shader that reports itself invalid.
    bool Validate() const override { return m_spec.passes != 0; }
    FakeShaderSpec m_spec;
};

// Geosets by id: a GR format and a triangle count (vertices 3 per triangle, so a draw's vertex count names
// its geoset).
struct FakeGeoset {
    u32 fvf;
    u32 triangles;
    std::vector<u8> vertices;
    std::vector<u16> indices;
};
std::map<u32, FakeGeoset> *g_geosets;

// A draw batch being written.
struct BatchWriter {
    // The header comes first, followed by the records in the order they are written. Calls have to
    // follow the order the executor reads: a shader, a texture set, then their draws.
    std::vector<u8> bytes;
    BatchWriter() {
        DdiCmdDrawBatch header = {sizeof(DdiCmdDrawBatch), DDI_CMD_DRAW_BATCH, 0, 0};
        Put(header);
    }
    // Appends the record's raw bytes and then writes the new total into the header's fourth word,
    // at byte 12. The batch is therefore complete after each call and needs no closing step. The
    // header goes through here as well, which replaces its initial zero.
    template <typename T> void Put(const T &record) {
        const size_t at = bytes.size();
        // Growing may move the storage, so the place is kept as an offset and turned into an
        // address afterwards.
        bytes.resize(at + sizeof(T));
        memcpy(&bytes[at], &record, sizeof(T));
        const u32 total = (u32)bytes.size();
        memcpy(&bytes[12], &total, 4);
    }
    void Shader(u32 id, u32 flags = 0) {
        Put(DdiCmdDrawShader{sizeof(DdiCmdDrawShader), DDI_CMD_DRAW_SHADER, id, flags});
    }
    void TextureSet(u32 id) {
        Put(DdiCmdDrawTextureSet{sizeof(DdiCmdDrawTextureSet), DDI_CMD_DRAW_TEXTURE_SET, id, 1.0f});
    }
    // The run number tells which neighbouring draws may be regrouped, and the light mask has one
    // bit per light slot. The constant overrides go in as a pointer, so the caller's array has to
    // live until the batch has been executed for the last time.
    void Draw(u32 geoset, u32 run, u32 flags = 0, u32 lightMask = 0, u32 color = 0xFFFFFFFF,
              const DxConstantOverride *params = nullptr, u32 paramCount = 0) {
        DdiCmdDrawGeometry item = {};
        item.size = sizeof(item);
        item.type = DDI_CMD_DRAW_GEOSET;
        item.modelId = 1;
        item.geometryId = geoset;
        item.viewId = 1;
        item.materialFlags = flags;
        item.color = color;
        item.run = run;
        item.lightMask = lightMask;
        item.params = params;
        item.paramCount = paramCount;
        Put(item);
    }
};

// Five formats that differ from one another, one more than the four chains a run is sorted into,
// so that a test can overflow them.
constexpr u32 FORMAT_A = GR_FVF_POSITION;
constexpr u32 FORMAT_B = GR_FVF_POSITION | GR_FVF_NORMAL;
constexpr u32 FORMAT_C = GR_FVF_POSITION | GR_FVF_DIFFUSE;
constexpr u32 FORMAT_D = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
constexpr u32 FORMAT_E = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0;

// Adds the services, geosets and fake shader that a draw needs to the device fixture. A test sets
// up the spec, makes geosets, writes a batch, executes it, and then reads the call log or the
// state kept in the context.
class DxDrawTest : public DxDeviceFixture {
protected:
    void SetUp() override {
        DxDeviceFixture::SetUp();
        g_shaderSpec = &m_spec;
        g_geosets = &m_geosets;
        // Fills slots of the fixture's own table, before CreateWindowed() below hands it to a new
        // device.
        auto set = [&](u32 slot, auto proc) { m_services.slot[slot] = (GrDdiServiceProc)proc; };
        set(
            GR_DDI_SVC_SHADER_IS_BINARY, +[](u32) { return 0u; });
        set(
            GR_DDI_SVC_TEXTURE_SET_GET_IDS, +[](u32, u32 *count, const u32 **ids) {
                *count = 0;
                *ids = nullptr;
            });
        set(
            GR_DDI_SVC_DEVICE_GET_CONSTANTS, +[](u32, u32 *count, const GrVec4 **constants) {
                *count = 0;
                *constants = nullptr;
            });
        set(
            GR_DDI_SVC_GEOSET_GET_VERTICES, +[](u32 id, u32 *count, const void **vertices, u32 *fvf) {
                // An id that was never set up gets an empty geoset here, with no vertices and no
                // indices.
                FakeGeoset &g = (*g_geosets)[id];
                *count = 3 * g.triangles;
                *vertices = g.vertices.data();
                *fvf = g.fvf;
            });
        set(
            GR_DDI_SVC_GEOSET_GET_INDICES, +[](u32 id, u32 *count, const u16 **indices, u32 *active) {
                FakeGeoset &g = (*g_geosets)[id];
                *count = (u32)g.indices.size();
                *indices = g.indices.data();
                *active = 3 * g.triangles;
            });
        set(GR_DDI_SVC_CONVERT_FVF, IGrConvertFvf);
        set(
            GR_DDI_SVC_MODEL_GET_TRANSFORMS, +[](u32, u32, u32 *count, const GrMatrix **transforms) {
                // Static, because its address is handed out and used after the call returns.
                static GrMatrix identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, 0};
                *count = 1;
                *transforms = &identity;
            });
        set(
            GR_DDI_SVC_VIEW_GET_MATRICES, +[](u32, f32 view[16], f32 projection[16], GrVec3 *eye) {
                // Elements 0, 5, 10 and 15 are the diagonal, so both matrices are the identity and
                // a model's coordinates come through to clip space unchanged.
                for (u32 i = 0; i < 16; ++i) view[i] = projection[i] = i % 5 == 0 ? 1.0f : 0.0f;
                *eye = {0, 0, 0};
            });
        // No binary shaders; every program shader is the fake.
        g_dxShaderBinarySeam.Register(nullptr);
        m_programProcs.createProgram = [](DxDeviceContext *context, u32 id) -> DxShader * {
            return NEW(FakeShader)(context, id);
        };
        g_dxShaderProgramSeam.Register(&m_programProcs);
        CreateWindowed(64, 64);
    }
    void TearDown() override {
        // A filled list is the sign that ExtraConstant() put its wrapper in the seam. The real
        // procs go back before the base class destroys the device.
        if (s_extra.size()) g_dxShaderCacheSeam.Register(&s_real);
        s_extra.clear();
        g_dxShaderProgramSeam.Register(nullptr);
        DxDeviceFixture::TearDown();
        // Cleared after the base class has destroyed the device, so the fakes stay reachable
        // during its teardown.
        g_shaderSpec = nullptr;
        g_geosets = nullptr;
    }

    // Makes or replaces a geoset of zeroed vertices, three to a triangle, with no vertex shared.
    // Within a test the triangle counts should differ, since Drawn() tells geosets apart by them.
    // The indices are 16 bits wide, which limits the count to 65536.
    void Geoset(u32 id, u32 fvf, u32 triangles) {
        FakeGeoset &g = m_geosets[id];
        g.fvf = fvf;
        g.triangles = triangles;
        g.vertices.assign((size_t)GrFvfGetCountedSize(fvf) * 3 * triangles, 0);
        g.indices.clear();
        for (u32 i = 0; i < 3 * triangles; ++i) g.indices.push_back((u16)i);
    }
    // Goes to the dispatcher rather than through Run(), so that a driver error comes back as
    // itself and not folded into success.
    u32 Execute(const BatchWriter &batch) {
        u32 step = 0;
        return DxDdiDispatch(DEVICE, Context(), (const DdiCommand *)batch.bytes.data(), &step);
    }
    // The geosets drawn, in order, read from the vertex counts of the logged indexed draws.
    static std::vector<u32> Drawn() {
        std::vector<u32> ids;
        // An entry starts with the primitive type, base vertex, lowest index and vertex count. "4,
        // 0, 0, 6" stands for six vertices and so gives 2. The result is the triangle count, which
        // equals the geoset id just where a test made the two the same.
        for (const std::string &entry : Pd3dTestGetLogOf("DrawIndexedPrimitive")) {
            std::istringstream in(entry);
            u32 type, base, min, vertices;
            char comma;
            in >> type >> comma >> base >> comma >> min >> comma >> vertices;
            ids.push_back(vertices / 3);
        }
        return ids;
    }
    // A light with a fixed grey diffuse of 0.5 and the given grey ambient, placed at z = -1. The
    // range goes into the far distance.
    void SetLight(u32 slot, u32 type, f32 ambient, f32 range = 10) {
        DdiCmdSetLight light = {};
        light.size = sizeof(light);
        light.type = DDI_CMD_SET_LIGHT;
        light.slot = slot;
        light.lightType = type;
        light.diffuse[0] = light.diffuse[1] = light.diffuse[2] = 0.5f;
        light.ambient[0] = light.ambient[1] = light.ambient[2] = ambient;
        light.position[2] = -1;
        light.farDistance = range;
        Run(light);
    }

    // The vertex shaders of the cache also ask for a built-in constant (kind, register word).
    static void ExtraConstant(u32 kind, u32 word) {
        // The first call of a test saves the real procs and puts a wrapper around getVertexShader;
        // later calls just add to the list. The procs are copied by value, so the wrapper can
        // still reach the real one once the seam points to s_wrapped.
        if (s_extra.empty()) {
            s_real = *g_dxShaderCacheSeam.Get();
            s_wrapped = s_real;
            s_wrapped.getVertexShader = [](DxDeviceContext *context, u32 descriptor, u32 key, u32 fvf,
                                           u32 first, const u32 *second, u32 bones, u32 *count,
                                           const u32(**constants)[2]) -> IDirect3DVertexShader9 * {
                // Static, because the caller reads the list after the call returns. The next
                // lookup overwrites it.
                static std::vector<std::array<u32, 2>> s_list;
                IDirect3DVertexShader9 *shader = s_real.getVertexShader(context, descriptor, key, fvf, first,
                                                                        second, bones, count, constants);
                // The constants the real cache reported stay in front, and the extra ones are
                // appended to a copy, so the cache's own list isn't touched.
                s_list.clear();
                for (u32 i = 0; i < *count; ++i) s_list.push_back({(*constants)[i][0], (*constants)[i][1]});
                for (const auto &extra : s_extra) s_list.push_back(extra);
                *count = (u32)s_list.size();
                *constants = (const u32(*)[2])s_list.data();
                return shader;
            };
            g_dxShaderCacheSeam.Register(&s_wrapped);
        }
        // The word has the first register in its low half and the number of registers in its high
        // half: 40 | 4 << 16 means c40 to c43.
        s_extra.push_back({kind, word});
    }

    static inline DxShaderCacheProcs s_real, s_wrapped;
    static inline std::vector<std::array<u32, 2>> s_extra;
    FakeShaderSpec m_spec;
    std::map<u32, FakeGeoset> m_geosets;
    DxShaderProgramProcs m_programProcs;
};

// The first format seen in a run opens the first chain, and the chains are drawn one after
// another. In the first case geosets 1 and 3 share format A, so 3 moves ahead of 2. In the second
// case A, B and C take three chains, and D, E and D all land in the fourth, which keeps 4, 5, 6 as
// written.
TEST_F(DxDrawTest, DrawsOfARunRegroupByVertexFormat) {
    struct Case {
        std::vector<u32> formats; // of geosets 1, 2, ...
        std::vector<u32> order;
    };
    const Case cases[] = {
        {{FORMAT_A, FORMAT_B, FORMAT_A, FORMAT_C, FORMAT_D}, {1, 3, 2, 4, 5}},
        // The fourth chain holds every later format in order.
        {{FORMAT_A, FORMAT_B, FORMAT_C, FORMAT_D, FORMAT_E, FORMAT_D}, {1, 2, 3, 4, 5, 6}},
    };
    u32 base = 0; // geoset ids of each case are new to the buffer layer's cache
    for (const Case &c : cases) {
        BatchWriter batch;
        batch.Shader(1);
        batch.TextureSet(1);
        for (u32 i = 0; i < c.formats.size(); ++i) {
            // The triangle count starts from 1 in both cases while the ids move up by the base, so
            // the expected orders can be written without it.
            Geoset(base + i + 1, c.formats[i], i + 1);
            batch.Draw(base + i + 1, 1);
        }
        base += 100;
        Pd3dTestSetLogging(true);
        // Drawn() reads the whole log, so the draws of the case before have to go.
        Pd3dTestClearLog();
        EXPECT_EQ(Execute(batch), DDI_OK);
        EXPECT_EQ(Drawn(), c.order);
    }
}

TEST_F(DxDrawTest, RunsAreNeverMixed) {
    BatchWriter batch;
    batch.Shader(1);
    batch.TextureSet(1);
    // The formats repeat across the two runs on purpose: if the runs were sorted together, the
    // order would be 1, 3, 2, 4.
    const u32 formats[] = {FORMAT_A, FORMAT_B, FORMAT_A, FORMAT_B};
    for (u32 i = 0; i < 4; ++i) {
        Geoset(i + 1, formats[i], i + 1);
        batch.Draw(i + 1, i < 2 ? 1 : 2);
    }
    Pd3dTestSetLogging(true);
    EXPECT_EQ(Execute(batch), DDI_OK);
    EXPECT_EQ(Drawn(), (std::vector<u32>{1, 2, 3, 4}));
}

TEST_F(DxDrawTest, EveryPassDrawsTheWholeRunAndLaterPassesTestForEqualDepth) {
    m_spec.passes = 2;
    BatchWriter batch;
    batch.Shader(1);
    batch.TextureSet(1);
    for (u32 i = 1; i <= 3; ++i) {
        // One format for all, so regrouping can't change the order and each pass should repeat 1,
        // 2, 3.
        Geoset(i, FORMAT_A, i);
        batch.Draw(i, 1);
    }
    Pd3dTestSetLogging(true);
    EXPECT_EQ(Execute(batch), DDI_OK);
    EXPECT_EQ(Drawn(), (std::vector<u32>{1, 2, 3, 1, 2, 3}));
    // The depth function turned to equal between the third and the fourth draw, and back for the next batch.
    std::vector<std::string> order;
    // State 23 is D3DRS_ZFUNC and value 3 is D3DCMP_EQUAL; rfind with position 0 tests for a
    // prefix. Draws and depth changes go into one list, because their order relative to each other
    // is what matters.
    for (const Pd3dCallRecord &call : Pd3dTestGetLog()) {
        if (call.method == "IDirect3DDevice9::DrawIndexedPrimitive") order.push_back("draw");
        if (call.method == "IDirect3DDevice9::SetRenderState" && call.args.rfind("23, ", 0) == 0)
            order.push_back(call.args);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"draw", "draw", "draw", "23, 3", "draw", "draw", "draw"}));
    // The batch leaves the depth function at equal; it isn't put back at the end.
    EXPECT_EQ(Context()->drawState.depthFunc, (u32)D3DCMP_EQUAL);
}

TEST_F(DxDrawTest, APassThatKeepsTheFirstDepthTestStaysLessOrEqual) {
    m_spec.passes = 2;
    // Flag 0x10 on the second pass keeps the depth test of the first.
    m_spec.passFlags = {0, 0x10};
    BatchWriter batch;
    batch.Shader(1);
    batch.TextureSet(1);
    Geoset(1, FORMAT_A, 1);
    batch.Draw(1, 1);
    Pd3dTestSetLogging(true);
    EXPECT_EQ(Execute(batch), DDI_OK);
    EXPECT_EQ(Drawn(), (std::vector<u32>{1, 1}));
    EXPECT_EQ(Context()->drawState.depthFunc, (u32)D3DCMP_LESSEQUAL);
    // Not just the final value counts: the depth function must not have been sent to the device at
    // all during the batch.
    for (const std::string &call : Pd3dTestGetLogOf("SetRenderState")) EXPECT_NE(call.rfind("23, ", 0), 0u);
}

TEST_F(DxDrawTest, LitDrawsTakeSevenLightsOfAKindAndEveryAmbient) {
    // Ten directional lights with ambients from 0.01 to 0.10, which add up to 0.55. Slot 12 then
    // gets an omni light with an ambient of 0.5 and a range of 64.
    for (u32 slot = 0; slot < 10; ++slot) SetLight(slot, DX_LIGHT_DIRECTIONAL, 0.01f * (f32)(slot + 1));
    SetLight(12, DX_LIGHT_OMNI, 0.5f, 64);
    BatchWriter batch;
    batch.Shader(1, 0x80000);
    batch.TextureSet(1);
    Geoset(1, FORMAT_A, 1); // a normal is added for the lit shader
    // 0x13FF has bits 0 to 9 and bit 12 set, which picks all eleven lights.
    batch.Draw(1, 1, 0, 0x13FF);
    EXPECT_EQ(Execute(batch), DDI_OK);
    const DxDrawState &state = Context()->drawState;
    ASSERT_EQ(state.directional.count, 7u);
    // Slots 9 down to 3 are taken, highest first. Slots 0 to 2 find no room, yet their ambient is
    // still part of the sum checked below.
    for (u32 i = 0; i < 7; ++i) EXPECT_EQ(state.directional.lights[i], &Context()->lights[9 - i]);
    ASSERT_EQ(state.point.count, 1u);
    EXPECT_EQ(state.point.lights[0], &Context()->lights[12]);
    EXPECT_NEAR(state.ambientSum[0], 0.55f + 0.5f, 1e-5);
    EXPECT_EQ(state.ambientSum[3], 0.0f);
    // The omni light's constants: diffuse with the clamped range, position with range / 32.
    const i32 word = state.registerMap[31];
    // A negative word would mean that the vertex shader doesn't ask for this constant, and the
    // index below would then be wrong.
    ASSERT_GE(word, 0);
    // The low half of the word is the register. Its fourth component is the range of 64 divided by
    // 32.
    EXPECT_EQ(Context()->vsConstantCache[word & 0xFFFF][3], 2.0f);

    // A vertex colour takes the place of lighting: no lights at all.
    BatchWriter colored;
    colored.Shader(1, 0x80000);
    colored.TextureSet(1);
    Geoset(2, FORMAT_C, 1);
    colored.Draw(2, 1, 0, 0x13FF);
    EXPECT_EQ(Execute(colored), DDI_OK);
    // state refers to the context's own draw state, so it shows the newest batch without being
    // fetched again.
    EXPECT_EQ(state.directional.count, 0u);
    EXPECT_EQ(state.point.count, 0u);
    EXPECT_EQ(state.ambientSum[0], 0.0f);

    // Item flag 0x1000 keeps directional lights out; their ambient still counts.
    BatchWriter noDirectional;
    noDirectional.Shader(1, 0x80000);
    noDirectional.TextureSet(1);
    // 0x3FF leaves out the omni light in slot 12, so the ambient sum is that of the ten
    // directional lights alone.
    noDirectional.Draw(1, 1, 0x1000, 0x3FF);
    EXPECT_EQ(Execute(noDirectional), DDI_OK);
    EXPECT_EQ(state.directional.count, 0u);
    EXPECT_NEAR(state.ambientSum[0], 0.55f, 1e-5);
}

TEST_F(DxDrawTest, TimeCountsSecondsWithinEightHours) {
    PropContext *prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(prop);
    TimeUseContextClock();
    // The clock counts in units of 100 ns, so 288000000000 of them make eight hours and 5000000
    // make half a second. The 460000 whole periods have to drop out, leaving 0.5; as a plain count
    // of seconds, so large a number would lose its fraction in a 32-bit float.
    TimeSetContextClock(288000000000ull * 460000 + 5000000, 0);
    ExtraConstant(49, 50 | 1u << 16); // grTime at c50
    BatchWriter batch;
    batch.Shader(1);
    batch.TextureSet(1);
    Geoset(1, FORMAT_A, 1);
    batch.Draw(1, 1);
    EXPECT_EQ(Execute(batch), DDI_OK);
    for (u32 c = 0; c < 4; ++c) EXPECT_EQ(Context()->vsConstantCache[50][c], 0.5f);
    // The clock and the property context are global, so they are undone here; otherwise later
    // tests would run on the fixed time.
    TimeUseSystemClock();
    PropContextSet(nullptr);
    PropContextDestroy(prop);
}

TEST_F(DxDrawTest, PixelConstantsComeFromTheDrawTheDeviceOrZero) {
    // Model colour to c0, material constant 3 to c1, material constant 4 to c2, the ambient sum to c3.
    m_spec.pixelConstants = {4, 48, 0, 57, 1, 58, 2, 6, 3};
    // Constant 4 alone is non-zero, so a value of 9 can't have come from a neighbouring index.
    static const GrVec4 s_device[5] = {{}, {}, {}, {}, {9, 9, 9, 9}};
    m_services.slot[GR_DDI_SVC_DEVICE_GET_CONSTANTS] =
        (GrDdiServiceProc) + [](u32, u32 *count, const GrVec4 **constants) {
            *count = 5;
            *constants = s_device;
        };
    // Replaces material constant 3 for this draw. The batch stores the address of this array, and
    // it is executed twice below.
    const DxConstantOverride overrides[1] = {{3, {1, 2, 3, 4}}};
    Context()->psConstantCache[2][0] = 7; // not what the device's constant 4 holds
    BatchWriter batch;
    batch.Shader(1);
    batch.TextureSet(1);
    Geoset(1, FORMAT_A, 1);
    // The colour is ARGB: alpha 0x80, red 0xFF, green 0x40, blue 0. In the register the order is
    // red, green, blue, alpha, so 64 / 255 is expected in the second place and 128 / 255 in the
    // last.
    batch.Draw(1, 1, 0, 0, 0x80FF4000, overrides, 1);
    EXPECT_EQ(Execute(batch), DDI_OK);
    const auto &ps = Context()->psConstantCache;
    EXPECT_FLOAT_EQ(ps[0][0], 1.0f);
    EXPECT_FLOAT_EQ(ps[0][1], 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(ps[0][3], 128.0f / 255.0f);
    // Third component of the draw's override, (1, 2, 3, 4).
    EXPECT_EQ(ps[1][2], 3.0f);
    EXPECT_EQ(ps[2][0], 9.0f);
    // Without the device's value the constant reads zero.
    m_services.slot[GR_DDI_SVC_DEVICE_GET_CONSTANTS] =
        (GrDdiServiceProc) + [](u32, u32 *count, const GrVec4 **constants) {
            *count = 0;
            *constants = nullptr;
        };
    // The same batch again: c2 has to go from 9 back to zero rather than keep what the last draw
    // left there.
    EXPECT_EQ(Execute(batch), DDI_OK);
    EXPECT_EQ(ps[2][0], 0.0f);
    // The ambient sum is zero because the draw isn't lit.
    EXPECT_EQ(ps[3][0], 0.0f);
}

TEST_F(DxDrawTest, TextureTransformsAndBumpMatricesComeFromTheModel) {
    // Coordinate 0 transformed by the model's texture transform 2 (a 3-D coordinate), stage 1 perturbed by
    // bump matrix 1.
    m_spec.passFlags = {0x800 | 0x400};
    // One entry per texture coordinate, as in the list below. The 0x10000 of the first asks for
    // the full matrix, which shows up as the 1 in the flags checked after the draw.
    m_spec.coordWords = {0x10000, 0};
    m_spec.transformSources = {2, 0x101};
    ExtraConstant(39, 40 | 4u << 16); // grTexTrans0 at c40-c43
    // The service has no captures, so it leaves the flags it was given in a static for the test to
    // read.
    static std::vector<i32> s_fullFlags;
    m_services.slot[GR_DDI_SVC_MODEL_GET_GROUP_TRANSFORMS_4X4] =
        (GrDdiServiceProc) + [](u32, u32 count, const i32 *groups, const i32 *full, f32(*out)[16]) {
            s_fullFlags.assign(full, full + count);
            // Group 2 gets a matrix whose elements are their own indices, so each register shows
            // where its numbers came from. Other groups get -5, which would give away a wrong
            // group.
            for (u32 i = 0; i < count; ++i)
                for (u32 e = 0; e < 16; ++e) out[i][e] = groups[i] == 2 ? (f32)e : -5.0f;
        };
    m_services.slot[GR_DDI_SVC_MODEL_MAP_GROUP_INDICES] =
        (GrDdiServiceProc) + [](u32, u32 count, const i32 *groups, f32(*out)[4]) {
            // A group of -1 means that there is nothing to map, and its output is left as it was.
            for (u32 i = 0; i < count; ++i)
                if (groups[i] != -1) out[i][0] = 0.5f, out[i][1] = 0, out[i][2] = -0.25f, out[i][3] = 1;
        };
    BatchWriter batch;
    batch.Shader(1);
    batch.TextureSet(1);
    Geoset(1, FORMAT_A, 1);
    batch.Draw(1, 1);
    Pd3dTestSetLogging(true);
    EXPECT_EQ(Execute(batch), DDI_OK);
    EXPECT_EQ(s_fullFlags, (std::vector<i32>{1, 0}));
    // Transposed: register 40 holds the first column.
    const auto &vs = Context()->vsConstantCache;
    EXPECT_EQ(vs[40][0], 0.0f);
    EXPECT_EQ(vs[40][1], 4.0f);
    EXPECT_EQ(vs[41][0], 1.0f);
    // Element 15, the last of the matrix, stays in the corner when transposed.
    EXPECT_EQ(vs[43][3], 15.0f);
    // D3DTSS_BUMPENVMAT00 to 11 (7 to 10) of stage 1, as float bits.
    EXPECT_EQ(Pd3dTestGetLogOf("SetTextureStageState"),
              (std::vector<std::string>{"1, 7, 0x3f000000 = 0x0", "1, 8, 0 = 0x0", "1, 9, 0xbe800000 = 0x0",
                                        "1, 10, 0x3f800000 = 0x0"}));
    // The context remembers the value it sent, as the float's bits: 0xbe800000 is -0.25.
    EXPECT_EQ(Context()->tssValue[1][D3DTSS_BUMPENVMAT10], 0xbe800000u);
}

TEST_F(DxDrawTest, GroupedVerticesGetTheModelsMatricesAfterTheCache) {
    BatchWriter batch;
    batch.Shader(1);
    batch.TextureSet(1);
    Geoset(1, GR_FVF_POSITION | GR_FVF_GROUP, 1);
    batch.Draw(1, 1);
    Pd3dTestSetLogging(true);
    EXPECT_EQ(Execute(batch), DDI_OK);
    ASSERT_EQ(Drawn(), (std::vector<u32>{1}));
    // One group: three rows from c53, sent again with every draw.
    u32 sent = 0;
    // Counts the calls whose first argument, the start register, is 53.
    for (const std::string &call : Pd3dTestGetLogOf("SetVertexShaderConstantF"))
        sent += call.rfind("53, ", 0) == 0;
    EXPECT_EQ(sent, 1u);
    EXPECT_EQ(Execute(batch), DDI_OK);
    sent = 0;
    for (const std::string &call : Pd3dTestGetLogOf("SetVertexShaderConstantF"))
        sent += call.rfind("53, ", 0) == 0;
    // The log wasn't cleared in between, so 2 means that the second batch sent the rows once more
    // although they hadn't changed.
    EXPECT_EQ(sent, 2u);
}

TEST_F(DxDrawTest, CountersAddDrawsMaterialsAndPasses) {
    m_spec.passes = 2;
    BatchWriter batch;
    batch.Shader(1);
    batch.TextureSet(1);
    Geoset(1, FORMAT_A, 1);
    Geoset(2, FORMAT_A, 2);
    batch.Draw(1, 1);
    batch.Draw(2, 1);
    EXPECT_EQ(Execute(batch), DDI_OK);
    // Two geosets drawn in each of two passes make four draw calls, while the one shader with its
    // texture set counts as one material with two passes.
    EXPECT_EQ(m_core.counters[2], 4u); // draw calls
    EXPECT_EQ(m_core.counters[6], 1u); // materials
    EXPECT_EQ(m_core.counters[7], 2u); // material passes
}

TEST_F(DxDrawTest, ADriverInternalErrorEndsTheBatchAndLaterOnes) {
    BatchWriter batch;
    batch.Shader(1);
    batch.TextureSet(1);
    Geoset(1, FORMAT_A, 1);
    Geoset(2, FORMAT_A, 2);
    batch.Draw(1, 1);
    batch.Draw(2, 1);
    Pd3dTestSetLogging(true);
    // The failure falls on the first draw. That the log then shows a single call proves the second
    // draw wasn't tried.
    Pd3dTestInjectResult("DrawIndexedPrimitive", 1, 1, D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(Execute(batch), DDI_DRIVER_ERROR);
    EXPECT_EQ(Pd3dTestGetLogOf("DrawIndexedPrimitive").size(), 1u);
    EXPECT_TRUE(Context()->needsReset);
    // The dispatcher skips later batches while the scene is open; the executor itself answers 3.
    Pd3dTestClearLog();
    EXPECT_EQ(Execute(batch), DDI_OK);
    // Called directly, past the dispatcher's own check, to show that the executor also refuses to
    // draw once the error has been seen.
    EXPECT_EQ(DxDrawBatch(Context(), (const DdiCommand *)batch.bytes.data()), DDI_DRIVER_ERROR);
    EXPECT_TRUE(Pd3dTestGetLogOf("DrawIndexedPrimitive").empty());
}

TEST_F(DxDrawTest, ShaderAndTextureSetWithoutADrawAssertAndDrawNothing) {
    BatchWriter batch;
    batch.Shader(1);
    batch.TextureSet(1);
    // The batch ends straight after the texture set, where the executor expects at least one draw.
    TestExpectAssertion([&] { Execute(batch); }, "curr != term");
    // Geoset() writes nothing to the batch, so this one holds a shader, a texture set and a draw.
    // It is a complete batch and shows that execution still works after the assertion.
    BatchWriter shaderOnly;
    shaderOnly.Shader(1);
    Geoset(1, FORMAT_A, 1);
    shaderOnly.TextureSet(1);
    shaderOnly.Draw(1, 1);
    EXPECT_EQ(Execute(shaderOnly), DDI_OK);
}

TEST_F(DxDrawTest, SetLightStoresColoursInOrderAndTheRanges) {
    DdiCmdSetLight light = {};
    light.size = sizeof(light);
    light.type = DDI_CMD_SET_LIGHT;
    light.slot = 31;
    light.lightType = DX_LIGHT_OMNI;
    const f32 diffuse[3] = {0.1f, 0.2f, 0.3f}, ambient[3] = {0.4f, 0.5f, 0.6f}, position[3] = {1, 2, 3};
    memcpy(light.diffuse, diffuse, sizeof(diffuse));
    memcpy(light.ambient, ambient, sizeof(ambient));
    memcpy(light.position, position, sizeof(position));
    // Larger than the 1e19 to which the stored range is clamped. The inverse is taken from the
    // unclamped value, hence 32 / 1e20 below.
    light.farDistance = 1e20f;
    EXPECT_EQ(Run(light), DDI_OK);
    const DxLight &stored = Context()->lights[31];
    EXPECT_EQ(stored.type, DX_LIGHT_OMNI);
    // The command gives red, green, blue and the context keeps them the other way round, so the
    // third value comes first. The position isn't reversed.
    EXPECT_EQ(stored.diffuse[0], 0.3f);
    EXPECT_EQ(stored.diffuse[2], 0.1f);
    EXPECT_EQ(stored.ambient[0], 0.6f);
    EXPECT_EQ(stored.position[1], 2.0f);
    EXPECT_EQ(stored.clampedRange, 1e19f);
    EXPECT_EQ(stored.invScaledRange, 32.0f / 1e20f);
    // Slots run from 0 to 31, so 32 is the first one out of range.
    light.slot = 32;
    TestExpectAssertion([&] { Run(light); }, "lightIndex < arrsize(context->lights)");
}

TEST_F(DxDrawTest, ConstantSettersSendOnlyChanges) {
    DxDeviceContext *context = Context();
    Pd3dTestSetLogging(true);
    const f32 a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The word 10 | 2 << 16 covers c10 and c11. The first call sends both, the second finds them
    // unchanged, and the single constant for c11 equals the second half of the array, so one call
    // is logged for all three.
    DxDrawSetVertexRange(context, 10 | 2u << 16, a);
    DxDrawSetVertexRange(context, 10 | 2u << 16, a);
    DxDrawSetVertexConstant(context, 11, a + 4);
    EXPECT_EQ(Pd3dTestGetLogOf("SetVertexShaderConstantF").size(), 1u);
    // Past the cache every range is sent.
    DxDrawSetVertexRange(context, 53 | 2u << 16, a);
    // Registers from 53 on aren't compared with earlier values. Both calls are sent although they
    // are alike, which brings the count from 1 to 3.
    DxDrawSetVertexRange(context, 53 | 2u << 16, a);
    EXPECT_EQ(Pd3dTestGetLogOf("SetVertexShaderConstantF").size(), 3u);
    DxDrawSetPixelConstant(context, 7, a);
    // Pixel constants are held back in the same way: the repeated value isn't sent.
    DxDrawSetPixelConstant(context, 7, a);
    EXPECT_EQ(Pd3dTestGetLogOf("SetPixelShaderConstantF").size(), 1u);
}

TEST(DxMatrix, InverseUndoesAndSingularGivesZero) {
    // A scale, two swapped axes with one of them negated, and a translation in the last row. The
    // zeros on the diagonal mean that an inverse which divides by diagonal elements without
    // exchanging rows would fail here.
    const f32 m[16] = {2, 0, 0, 0, 0, 0, -3, 0, 0, 1, 0, 0, 4, 5, 6, 1};
    f32 inverse[16], product[16];
    DxMatrixInverse(m, inverse);
    DxMatrixMultiply(m, inverse, product);
    for (u32 i = 0; i < 16; ++i) EXPECT_NEAR(product[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-6) << i;
    // The second row is twice the first, so the determinant is zero. The result still holds the
    // inverse from above, so the check also proves that the output is overwritten with zeros
    // rather than left alone.
    const f32 singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
    DxMatrixInverse(singular, inverse);
    for (f32 v : inverse) EXPECT_EQ(v, 0.0f);
}

TEST_F(DxDrawTest, TheClipPlaneReplacesDepthInTheProjection) {
    DxDeviceContext *context = Context();
    // The array has to be sized before an element is written, and clipPlaneCount is what switches
    // the plane on.
    context->clipPlanes.SetCount(1);
    context->clipPlanes[0] = {0, 0, 1, -2}; // z = 2
    context->clipPlaneCount = 1;
    BatchWriter batch;
    batch.Shader(1);
    batch.TextureSet(1);
    Geoset(1, FORMAT_A, 1);
    batch.Draw(1, 1);
    EXPECT_EQ(Execute(batch), DDI_OK);
    // With identity view and projection, clip-space z of a point is the plane's value at it.
    const f32 *p = context->drawState.projection;
    const f32 point[4] = {5, 7, 3, 1};
    f32 z = 0;
    // Points are row vectors, so z comes from the third column, elements 2, 6, 10 and 14. For the
    // point (5, 7, 3) the plane gives 3 - 2 = 1; without the replacement z would stay 3.
    for (u32 k = 0; k < 4; ++k) z += point[k] * p[4 * k + 2];
    EXPECT_FLOAT_EQ(z, 1.0f);
    context->clipPlaneCount = 0;
}

} // namespace

} // namespace dxdraw_test
