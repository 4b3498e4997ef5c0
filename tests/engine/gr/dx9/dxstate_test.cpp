/*
 * Tests the layer that turns material stages into Direct3D 9 states, on a software device whose
 * call log shows what was sent. The fixture creates the device, resets the context and clears the
 * log, so a test sees only the calls it causes. Block tests call the builders and appliers
 * directly, while material tests go from a material to its shader id and on through the shader and
 * pass selection. Where a test must see what the core or the shader cache is asked, fakes take
 * their place. The fakes keep their records in globals, which a test has to set up again before it
 * counts.
 */
#include "engine/gr/dx9/dxbind.h"
#include "engine/gr/dx9/dxstage.h"
#include "engine/gr/dx9/dxstate.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grshader.h"
#include "tests/engine/gr/grtestutil.h"
#include "tests/platform/d3d9/pd3dtestutil.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace dxstate_test {

namespace {

// Fills the unused trailing words of a stage definition, and is the descriptor of a pass without a
// vertex program of its own.
constexpr u32 NO = 0xFFFFFFFF;

bool MetricNone(u32, u32, u32 *) {
    return false;
}
void AddIdNothing(u32, u32, u32) {}

// Budgets the fake core was asked for, and what it answers: n definitions of operation `op`.
std::vector<u32> s_budgets;
// Tests switch this between an operation that cannot be built and one that can, to steer whether
// the shader has to ask again.
u32 s_fakeOp = GR_TEXOP_CUTOUT;
// On entry, counts[pass] is the budget of definitions. A budget below 2 has no room for a texture
// stage plus the frame stage, so it gives no pass. A budget of 3 gives texture stages for layers 0
// and 1, then the frame stage, all in one pass that is also the last.
u32 FakePassStages(u32, u32 pass, u32 *counts, u32 *definitions, u32 *shaderFlags, u32 *lastPass) {
    s_budgets.push_back(counts[pass]);
    if (counts[pass] < 2) return 0;
    auto *defs = (GrStageDef *)definitions;
    for (u32 i = 0; i + 1 < counts[pass]; ++i) defs[i] = {0x1, s_fakeOp, 16, 0, (i32)i, 0, -1, NO, NO};
    defs[counts[pass] - 1] = {0, 0, 24, 0, -1, GR_TEXARRAY_NONE, -1, NO, NO};
    *shaderFlags = 0;
    *lastPass = 1;
    return 1;
}

// A shader cache stand-in: hands out one vertex shader and records what it was asked.
struct FakeCache {
    // Created and released by the test that uses it; the fake only hands the pointer out. Null
    // plays a cache without a program for the key.
    IDirect3DVertexShader9 *shader = nullptr;
    u32 creates = 0, destroys = 0, key = 0, boneCapacity = 0;
    // Pairs of kind and register. The built-in kinds end at 53, so 54 + 1 is material constant 1.
    u32 constants[3][2] = {{3, 12}, {54 + 1, 40}, {54 + 2, 41}}; // grWorld at c12; material constants 1, 2
} s_cache;
void *FakeCacheCreate(DxDeviceContext *) {
    ++s_cache.creates;
    return &s_cache;
}
// The result 5 is an arbitrary marker that lets a test see it passed on by DxShaderReleaseAll.
u32 FakeCacheDestroy(DxDeviceContext *, void *cache) {
    EXPECT_EQ(cache, &s_cache);
    ++s_cache.destroys;
    return 5;
}
// Notes only the key and the bone capacity; the shader id, format and coordinate words are
// ignored, so every request gets the same shader.
IDirect3DVertexShader9 *FakeGetVertexShader(DxDeviceContext *, u32, u32 key, u32, u32, const u32 *, u32 bones,
                                            u32 *count, const u32 (**constants)[2]) {
    s_cache.key = key;
    s_cache.boneCapacity = bones;
    *count = 3;
    *constants = s_cache.constants;
    return s_cache.shader;
}
// Starts from the seam's defaults, so the procedures not replaced here keep their default
// behaviour.
const DxShaderCacheProcs s_fakeCacheProcs = [] {
    DxShaderCacheProcs procs = g_dxShaderCacheSeam.Defaults();
    procs.create = FakeCacheCreate;
    procs.destroy = FakeCacheDestroy;
    procs.getVertexShader = FakeGetVertexShader;
    return procs;
}();

// The device's material constants: index 2 only.
void DeviceConstants(u32, u32 *count, const GrVec4 **constants) {
    // The array is static because the caller receives a pointer to it and reads it after the call
    // returns.
    static const GrVec4 values[3] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {7, 8, 9, 10}};
    *count = 3;
    *constants = values;
}

HGrTexture MakeTexture() {
    auto *texture = new CIGrIdObject(DDI_ID_TEXTURE);
    return (HGrTexture)HandleCreate(texture, "HGrTexture", GR_TEXTURE_ACCESS_KEY, nullptr, nullptr);
}

class DxStateTest : public testing::Test {
protected:
    void SetUp() override { Start(8); }
    // Kept apart from SetUp so that a test can tear the device down and start again with fewer
    // stages. Both limits are written to the profile before the device is created from it. It also
    // copies the service table anew, so slots replaced earlier are lost.
    void Start(u32 stages) {
        Pd3dTestReset();
        Pd3dProfile profile;
        ASSERT_TRUE(Pd3dProfileBuiltIn("soft", &profile));
        profile.adapters[0].caps.MaxTextureBlendStages = stages;
        profile.adapters[0].caps.MaxSimultaneousTextures = stages;
        Pd3dTestSetProfile(profile);
        ASSERT_TRUE(DxDirect3DAcquire());
        D3DPRESENT_PARAMETERS params = TestWindowedParams();
        ASSERT_EQ(DxDirect3DGet()->CreateDevice(0, D3DDEVTYPE_HAL, TestWindow(),
                                                D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &m_device),
                  D3D_OK);
        m_services = *GrDdiGetServices();
        m_services.slot[GR_DDI_SVC_DEVICE_GET_METRIC] = (GrDdiServiceProc)MetricNone;
        m_services.slot[GR_DDI_SVC_DEVICE_ADD_ID] = (GrDdiServiceProc)AddIdNothing;
        m_context.device = m_device;
        m_context.services = &m_services;
        m_context.deviceId = 1;
        GrMaterialRegister();
        DxStateReset(&m_context);
        // Logging starts after the reset, whose many default states would otherwise fill the log.
        Pd3dTestSetLogging(true);
        Pd3dTestClearLog();
    }
    void TearDown() override {
        // Shaders are released while the device, the materials and the textures still exist.
        DxShaderReleaseAll(&m_context);
        for (HGrMaterial material : m_materials) HandleClose(material);
        for (HGrTexture texture : m_textures) HandleClose(texture);
        // The pointer is null when a start failed before a device was made; Release would crash
        // then.
        if (m_device) {
            EXPECT_EQ(m_device->Release(), 0u);
        }
        DxDirect3DRelease();
        g_grMaterialSeam.Register(nullptr);
        Pd3dTestReset();
    }
    // The shader id of a layered material of one texture per operation.
    u32 LayerShader(std::vector<u32> ops, std::vector<u32> flags = {}, u32 materialFlags = 0) {
        while (m_textures.size() < ops.size()) m_textures.push_back(MakeTexture());
        // Textures are created on demand and shared: a material with fewer operations uses the
        // first ones of the list. Material and textures are closed in TearDown.
        HGrMaterial material =
            GrMaterialCreate((u32)ops.size(), m_textures.data(), ops.data(),
                             flags.empty() ? nullptr : flags.data(), nullptr, nullptr, materialFlags, 0);
        m_materials.push_back(material);
        GrMaterialDrawInfo info;
        IGrMaterialGetDrawInfo(GrMaterialGetObject(material), &info);
        return info.shaderId;
    }
    static std::vector<u32> Words(const DxStageDevice &device, std::vector<GrStageDef> defs, u32 shaderFlags,
                                  bool *ok = nullptr) {
        // Builds the words of pass 0 without sending anything to a device. The success flag is
        // optional, so tests that expect a failure have to ask for it.
        TArray<u32> words;
        bool built = DxStageBuildPass(device, 0, (u32)defs.size(), defs.data(), shaderFlags, &words);
        if (ok) *ok = built;
        return std::vector<u32>(words.Ptr(), words.Ptr() + words.Count());
    }

    IDirect3DDevice9 *m_device = nullptr;
    GrDdiServices m_services;
    DxDeviceContext m_context = {};
    std::vector<HGrTexture> m_textures;
    std::vector<HGrMaterial> m_materials;
};

// Has compatFlags at zero; the bump test copies it and sets a flag there to get a device that
// refuses.
constexpr DxStageDevice s_device = {8, 0, 0, false, false};

// A texture stage for the given layer, with both trailing words unset.
GrStageDef Stage(u32 args, u32 colorOp, u32 alphaOp, u32 flags = 0, i32 layer = 0) {
    return {args, colorOp, alphaOp, flags, layer, 0, -1, NO, NO};
}
// The stage that ends a pass: it has no texture, hence layer -1, and its operation says how the
// pass blends into the frame buffer.
GrStageDef Frame(u32 op, u32 flags = 0) {
    return {0, op, 24, flags, -1, GR_TEXARRAY_NONE, -1, NO, NO};
}

// A render-state block as state -> value.
std::map<u32, u32> Decode(const std::vector<u32> &block) {
    // The first two words are a mask of states 0 to 63, and the values follow in ascending order
    // of state, without gaps. The block {1 << 27, 0, 1} decodes to state 27 with value 1.
    std::map<u32, u32> states;
    size_t at = 2;
    for (u32 state = 0; state < 64; ++state) {
        if ((block[state / 32] >> (state % 32)) & 1) states[state] = block.at(at++);
    }
    // Every word has to be used up; a surplus value would mean that mask and values disagree.
    EXPECT_EQ(at, block.size());
    return states;
}

// The render block of a one-stage pass: after the header (3 + 3 * 2 words), the stage's two blocks and the
// two empty blocks.
std::vector<u32> RenderBlockOfOneStage(const std::vector<u32> &words) {
    // Each skipped block is one mask word plus a value per set bit. In the modulate example the
    // masks 0x18 and 0xE0 take 3 and 4 words and the two empty blocks 1 each, so the render block
    // starts at 9 + 3 + 4 + 1 + 1 = 18.
    size_t at = 3 + 6;
    for (int block = 0; block < 4; ++block) at += 1 + __builtin_popcount(words[at]);
    return std::vector<u32>(words.begin() + at, words.end());
}

TEST_F(DxStateTest, EmptyBlockResetsWhatTheLastOneSet) {
    const u32 blend[] = {1u << D3DRS_ALPHABLENDENABLE, 0, 1};
    const u32 empty[] = {0, 0};
    DxStateApplyRenderBlock(&m_context, 3, blend);
    // A log entry shows the state, the value and, after the equals sign, the result of the call.
    EXPECT_EQ(Pd3dTestGetLogOf("SetRenderState"), std::vector<std::string>{"27, 1 = 0x0"});
    Pd3dTestClearLog();
    DxStateApplyRenderBlock(&m_context, 2, empty);
    // The empty block does not name the state; it goes back to its default because the previous
    // block had set it.
    EXPECT_EQ(Pd3dTestGetLogOf("SetRenderState"), std::vector<std::string>{"27, 0 = 0x0"});
    Pd3dTestClearLog();
    DxStateApplyRenderBlock(&m_context, 2, empty);
    // Nothing is left over from the block before, so a second empty block sends no call at all.
    EXPECT_TRUE(Pd3dTestGetLog().empty());
    // The same block twice sends once.
    DxStateApplyRenderBlock(&m_context, 3, blend);
    DxStateApplyRenderBlock(&m_context, 3, blend);
    EXPECT_EQ(Pd3dTestGetLogOf("SetRenderState").size(), 1u);
}

TEST_F(DxStateTest, DefaultValuesInABlockStillCount) {
    // Counterclockwise culling is already the default. Naming it still marks the state as set by
    // the block, so the next empty block sends the default again.
    const u32 cullDefault[] = {1u << D3DRS_CULLMODE, 0, D3DCULL_CCW};
    const u32 empty[] = {0, 0};
    DxStateApplyRenderBlock(&m_context, 3, cullDefault);
    Pd3dTestClearLog();
    DxStateApplyRenderBlock(&m_context, 2, empty);
    EXPECT_EQ(Pd3dTestGetLogOf("SetRenderState"), std::vector<std::string>{"22, 3 = 0x0"});
}

TEST_F(DxStateTest, StageBlocksRestoreTheStagesCoordinateIndex) {
    // The default of this state is the stage's own number, so stage 3 goes back to 3 and not to 0.
    const u32 index[] = {1u << D3DTSS_TEXCOORDINDEX, 0};
    const u32 empty[] = {0};
    DxStateApplyStageBlock(&m_context, 3, 2, index);
    DxStateApplyStageBlock(&m_context, 3, 1, empty);
    EXPECT_EQ(Pd3dTestGetLogOf("SetTextureStageState"),
              (std::vector<std::string>{"3, 11, 0 = 0x0", "3, 11, 3 = 0x0"}));
    // For samplers the default address mode is wrap, value 1, which the empty block restores after
    // clamp, value 3.
    const u32 clamp[] = {1u << D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP};
    DxStateApplySamplerBlock(&m_context, 2, 2, clamp);
    DxStateApplySamplerBlock(&m_context, 2, 1, empty);
    EXPECT_EQ(Pd3dTestGetLogOf("SetSamplerState"),
              (std::vector<std::string>{"2, 1, 3 = 0x0", "2, 1, 1 = 0x0"}));
}

TEST_F(DxStateTest, MalformedBlocksAssert) {
    TestExpectAssertion(
        [this] {
            // The mask has two bits set, so the block needs four words, but only three are passed.
            const u32 block[] = {3, 0, 1};
            DxStateApplyRenderBlock(&m_context, 3, block);
        },
        "count == 2 + bits");
    TestExpectAssertion(
        [this] {
            // Here there is a word too many: one set bit calls for two words.
            const u32 block[] = {1, 0, 0};
            DxStateApplyStageBlock(&m_context, 0, 3, block);
        },
        "count == 1 + bits");
}

TEST_F(DxStateTest, SingleRenderStateSetter) {
    DxStateSetRenderState(&m_context, D3DRS_ALPHAREF, 0); // the default: nothing to send
    // The first value that differs from the default is sent and marks the state in the mask;
    // repeating it sends nothing.
    DxStateSetRenderState(&m_context, D3DRS_ALPHAREF, 7);
    DxStateSetRenderState(&m_context, D3DRS_ALPHAREF, 7);
    EXPECT_EQ(Pd3dTestGetLogOf("SetRenderState"), std::vector<std::string>{"24, 7 = 0x0"});
    EXPECT_TRUE(m_context.rsMask[0] & (1u << D3DRS_ALPHAREF));
    // Going back to the default through this setter clears the mask bit, whereas a block that
    // names a default value keeps the state marked.
    DxStateSetRenderState(&m_context, D3DRS_ALPHAREF, 0);
    EXPECT_FALSE(m_context.rsMask[0] & (1u << D3DRS_ALPHAREF));
}

TEST_F(DxStateTest, BuiltinConstantNames) {
    EXPECT_EQ(DxShaderConstantLookup("grWorld"), 3u);
    EXPECT_EQ(DxShaderConstantLookup("grProjection"), 0u);
    EXPECT_EQ(DxShaderConstantLookup("grBones"), 53u);
    EXPECT_EQ(DxShaderConstantLookup("grLightPtPos7"), 38u);
    // The lookup distinguishes case and wants the whole name. A miss returns 54, the number of
    // built-in kinds, which is no valid kind.
    for (const char *name : {"grworld", "World", "grNothing", "", "gr"})
        EXPECT_EQ(DxShaderConstantLookup(name), 54u) << name;
    // Every kind has one name, and the names are in order.
    for (u32 kind = 0; kind < 54; ++kind) EXPECT_EQ(DxShaderConstantLookup(DxShaderConstantName(kind)), kind);
}

TEST_F(DxStateTest, NeutralStateBlendsTexturesByTheDiffuseColour) {
    DxStateSetNeutral(&m_context);
    // States 19 and 20 are the blend factors, source alpha and inverse source alpha, and 27
    // switches blending on.
    EXPECT_EQ(Pd3dTestGetLogOf("SetRenderState"),
              (std::vector<std::string>{"19, 5 = 0x0", "20, 6 = 0x0", "27, 1 = 0x0"}));
    // Magnification and minification both use point filtering.
    EXPECT_EQ(Pd3dTestGetLogOf("SetSamplerState"),
              (std::vector<std::string>{"0, 5, 1 = 0x0", "0, 6, 1 = 0x0"}));
    // Colour and alpha operation, states 1 and 4, are both modulate; argument 2 is the texture and
    // colour argument 0 the diffuse colour.
    EXPECT_EQ(Pd3dTestGetLogOf("SetTextureStageState"),
              (std::vector<std::string>{"0, 1, 4 = 0x0", "0, 2, 2 = 0x0", "0, 3, 0 = 0x0", "0, 4, 4 = 0x0",
                                        "0, 5, 2 = 0x0"}));
}

TEST_F(DxStateTest, ModulateExampleWords) {
    const std::vector<u32> words =
        Words(s_device,
              {Stage(0x401, 13, 16, GR_TEXFLAG_OP_ARG_MODULATE | GR_TEXFLAG_ARG_COLOR_VERTEX), Frame(0)}, 0);
    // The shader flags are 0, so culling is off and has to be written, because the default is
    // counterclockwise. Frame operation 0 adds no blend states, which leaves two entries in the
    // render block: one in each mask word.
    const std::vector<u32> expected = {
        0,
        0,
        1, // frame-buffer operation, pass flags, vertex colour
        0,
        NO,
        0,
        NO,
        NO,
        NO, // coordinate words, sampler layers, transform sources
        0x18,
        D3DTA_DIFFUSE,
        D3DTOP_SELECTARG2, // stage 0: COLORARG2, ALPHAOP
        0xE0,
        D3DTEXF_LINEAR,
        D3DTEXF_LINEAR,
        D3DTEXF_POINT, // sampler 0: MAGFILTER, MINFILTER, MIPFILTER
        0,
        0, // the empty stage and sampler blocks
        1u << D3DRS_CULLMODE,
        1u << (D3DRS_STENCILPASS - 32),
        D3DCULL_NONE,
        D3DSTENCILOP_REPLACE,
    };
    EXPECT_EQ(words, expected);
}

TEST_F(DxStateTest, FrameBlocksOfTheBlendOperations) {
    struct Case {
        u32 op;
        u32 stageFlags;
        u32 func;
        u32 ref;
    };
    // The high reference flag moves the threshold from 1 to 192. Operations 2 and 8 test from the
    // other end, so their references are mirrored: 255 - 192 = 63 and 255 - 1 = 254.
    const Case cases[] = {
        {7, 0, D3DCMP_GREATEREQUAL, 1},
        {7, GR_TEXFLAG_HIGH_ALPHA_REF, D3DCMP_GREATEREQUAL, 192},
        {2, GR_TEXFLAG_HIGH_ALPHA_REF, D3DCMP_LESSEQUAL, 63},
        {1, 0, D3DCMP_GREATEREQUAL, 128},
        {8, 0, D3DCMP_LESSEQUAL, 254},
    };
    for (const Case &c : cases) {
        // The same shader flags are used for each case, so the differences come from the frame
        // operation and the stage flag alone.
        const std::vector<u32> render = RenderBlockOfOneStage(
            Words(s_device, {Stage(0x3, 0, 0, c.stageFlags), Frame(c.op)}, GR_SHADER_CULL_CCW));
        // CULLMODE CCW is the default and stays out; ONE, ZERO too.
        const std::map<u32, u32> states = Decode(render);
        EXPECT_EQ(states.at(D3DRS_ALPHABLENDENABLE), 1u);
        // The alpha test is on for all of these operations, together with blending.
        EXPECT_EQ(states.at(D3DRS_ALPHATESTENABLE), 1u);
        EXPECT_EQ(states.at(D3DRS_ALPHAREF), c.ref) << c.op;
        EXPECT_EQ(states.at(D3DRS_ALPHAFUNC), c.func) << c.op;
        EXPECT_EQ(states.at(D3DRS_STENCILPASS), (u32)D3DSTENCILOP_REPLACE);
        EXPECT_EQ(states.count(D3DRS_CULLMODE), 0u);
        if (c.op == 7) {
            EXPECT_EQ(states.at(D3DRS_SRCBLEND), (u32)D3DBLEND_SRCALPHA);
            EXPECT_EQ(states.at(D3DRS_DESTBLEND), (u32)D3DBLEND_INVSRCALPHA);
        } else if (c.op == 1) {
            EXPECT_EQ(states.count(D3DRS_SRCBLEND), 0u);
        }
    }
}

TEST_F(DxStateTest, BumpNeedsTheDevicesBumpMapping) {
    // The bump stage is followed by a stage for layer 1 and the frame stage; the same definitions
    // are built for both devices, so only the flag decides.
    const std::vector<GrStageDef> defs = {Stage(0x1, GR_TEXOP_BUMP, 16), Stage(0x1, 13, 16, 0, 1), Frame(0)};
    bool ok = false;
    Words(s_device, defs, 0, &ok);
    EXPECT_TRUE(ok);
    DxStageDevice noBump = s_device;
    noBump.compatFlags = 0x400;
    Words(noBump, defs, 0, &ok);
    EXPECT_FALSE(ok);
    // Operations without a fixed-function form fail too.
    Words(s_device, {Stage(0x1, GR_TEXOP_CUTOUT, 16), Frame(0)}, 0, &ok);
    // This uses the device that accepted the bump stages, so the failure is due to the operation
    // and not to the flag.
    EXPECT_FALSE(ok);
}

TEST_F(DxStateTest, TwoStageDeviceLowersTheBudget) {
    // Undoes the start made by SetUp in the order of TearDown. The pointer is cleared so that
    // TearDown does not release the old device again if the new start fails.
    DxShaderReleaseAll(&m_context);
    m_device->Release();
    m_device = nullptr;
    DxDirect3DRelease();
    Start(2);
    // Must come after Start, which copies the service table again and would drop the replacement.
    m_services.slot[GR_DDI_SVC_SHADER_GET_PASS_STAGES] = (GrDdiServiceProc)FakePassStages;
    s_budgets.clear();
    s_fakeOp = GR_TEXOP_CUTOUT; // never builds
    auto *shader = (DxStageShader *)NEW(DxStageShader)(&m_context, 5);
    // Two texture stages and the frame stage make 3. Each time a pass cannot be built the shader
    // asks again with one less, until a budget of 1 gets no definitions and the shader ends up
    // without passes.
    EXPECT_EQ(s_budgets, (std::vector<u32>{3, 2, 1}));
    EXPECT_EQ(shader->GetPassCount(), 0u);
    EXPECT_FALSE(shader->Validate());
    delete shader;
    // The destructor also empties the shader's slot in the context, so no dangling pointer stays
    // behind.
    EXPECT_EQ(m_context.shaderArray[5], nullptr);

    s_budgets.clear();
    s_fakeOp = GR_TEXOP_MODULATE;
    shader = NEW(DxStageShader)(&m_context, 5);
    // The modulate stages can be built, so the first budget is enough and nothing is asked again.
    EXPECT_EQ(s_budgets, (std::vector<u32>{3}));
    EXPECT_EQ(shader->GetPassCount(), 1u);
    // Releasing by id finds the object because the constructor entered it in the context's array;
    // the test must not delete it as well.
    DxShaderRelease(&m_context, 5);
    EXPECT_EQ(m_context.shaderArray[5], nullptr);
}

TEST_F(DxStateTest, MaterialsPrepareAndSelectPasses) {
    const u32 shaderId = LayerShader({0, 13});
    DdiCmdPrepareMaterial prepare = {sizeof(prepare), DDI_CMD_PREPARE_MATERIAL, shaderId};
    EXPECT_EQ(DxShaderPrepareMaterial(&m_context, (const DdiCommand *)&prepare), (u32)DDI_OK);
    DxShader *shader = DxShaderGet(&m_context, shaderId);
    // A second lookup returns the object made by the first, so pointers stay the same until the
    // shader is released.
    EXPECT_EQ(DxShaderGet(&m_context, shaderId), shader);
    EXPECT_EQ(shader->GetPassCount(), 1u);
    DxPassOutputs outputs;
    u32 last = 0;
    EXPECT_EQ(DxShaderSelectPass(&m_context, shaderId, 0, &outputs, &last), 1u);
    // The second output tells a caller that draws pass after pass that this was the last one.
    EXPECT_EQ(last, 1u);
    // Both layers fit into the one pass, each with its own sampler; sampler 1 reads layer 1.
    EXPECT_EQ(outputs.samplerCount, 2u);
    EXPECT_EQ(outputs.coordWords[0], 0u);
    EXPECT_EQ(outputs.samplerLayers[1], 1u);
    DxVertexShaderDesc desc;
    shader->GetVertexShaderDesc(0, &desc);
    EXPECT_EQ(desc.descriptor, NO);
    EXPECT_EQ(desc.first, 2u);
    DxShaderRelease(&m_context, shaderId);
    EXPECT_EQ(m_context.shaderArray[shaderId], nullptr);

    // A program material's passes have no fixed-function form: nothing to draw, command 32 says 7.
    const u32 code[] = {0xFFFF0101, 0x0000FFFF};
    // The code is only the ps_1_1 version token and the end token, enough to make a program
    // material without any instruction.
    HGrMaterialProgram pixel =
        GrMaterialProgramCreate(GR_MATERIAL_PROGRAM_PIXEL, sizeof(code), code, 0, nullptr);
    u32 textureCount[1] = {1}, frameBlend[1] = {0};
    HGrMaterial material = GrMaterialCreateFromPrograms(1, &pixel, nullptr, textureCount, m_textures.data(),
                                                        nullptr, nullptr, nullptr, frameBlend, 0, 0);
    m_materials.push_back(material);
    GrMaterialDrawInfo info;
    IGrMaterialGetDrawInfo(GrMaterialGetObject(material), &info);
    prepare.shaderId = info.shaderId;
    EXPECT_EQ(DxShaderPrepareMaterial(&m_context, (const DdiCommand *)&prepare), (u32)DDI_UNAVAILABLE);
    // The return value 0 tells the caller that there is no pass to draw.
    EXPECT_EQ(DxShaderSelectPass(&m_context, info.shaderId, 0, &outputs, &last), 0u);
    // The fixture keeps a list of materials only, so the program's handle has to be closed here.
    HandleClose(pixel);
}

TEST_F(DxStateTest, ResetSendsEveryDefaultAndMakesTheCacheOnce) {
    // SetUp has already reset the context once; it has to be released before the fake is
    // registered, so that the next reset makes a cache through the fake.
    DxShaderReleaseAll(&m_context);
    g_dxShaderCacheSeam.Register(&s_fakeCacheProcs);
    // The counters are global and may hold values from other tests.
    s_cache.creates = s_cache.destroys = 0;
    DxStateReset(&m_context);
    DxStateReset(&m_context);
    EXPECT_EQ(s_cache.creates, 1u);
    // A reset sends all 11 states even if the device already has them, so two resets give twice
    // the calls.
    EXPECT_EQ(Pd3dTestGetLogOf("SetRenderState").size(), 2 * 11u);
    // Stages and samplers 0-7: 12 stage states and 7 sampler states each.
    EXPECT_EQ(Pd3dTestGetLogOf("SetTextureStageState").size(), 2 * 8 * 12u);
    EXPECT_EQ(Pd3dTestGetLogOf("SetSamplerState").size(), 2 * 8 * 7u);
    // Calls are logged stage by stage with 12 states each, so entry 22 is the eleventh state of
    // stage 1. Its default is the stage number, 1.
    EXPECT_EQ(Pd3dTestGetLogOf("SetTextureStageState")[12 + 10],
              "1, 11, 1 = 0x0"); // stage 1's coordinate index
    EXPECT_EQ(Pd3dTestGetLogOf("SetPixelShaderConstantF").size(), 2u);
    // The value comes from the fake's destroy procedure, which shows that the result is handed
    // through.
    EXPECT_EQ(DxShaderReleaseAll(&m_context), 5u);
    EXPECT_EQ(s_cache.destroys, 1u);
    EXPECT_EQ(m_context.vertexShaderCache, nullptr);
    g_dxShaderCacheSeam.Register(nullptr);
}

TEST_F(DxStateTest, VertexShaderSetupBuildsTheKeyAndSendsMaterialConstants) {
    // vs_1_1: mov oPos, v0
    const u32 code[] = {0xFFFE0101, 0x00000001, 0xC00F0000, 0x90E40000, 0x0000FFFF};
    // The set-up binds whatever the fake returns, so it has to be a shader the device really made.
    ASSERT_EQ(m_device->CreateVertexShader(code, &s_cache.shader), D3D_OK);
    g_dxShaderCacheSeam.Register(&s_fakeCacheProcs);
    // The context points at this table, so the change takes effect without another reset.
    m_services.slot[GR_DDI_SVC_DEVICE_GET_CONSTANTS] = (GrDdiServiceProc)DeviceConstants;
    const u32 shaderId = LayerShader({0}, {GR_TEXFLAG_OP_ARG_MODULATE | GR_TEXFLAG_ARG_COLOR_VERTEX});
    // Makes the shader ahead of time, so that building it does not add calls to the log checked
    // below.
    DxShaderGet(&m_context, shaderId);
    m_context.hazeOn = true;
    m_context.hazeHeightOn = true;
    Pd3dTestClearLog();
    const DxConstantOverride overrides[1] = {{1, {1, 2, 3, 4}}};
    i32 map[DX_SHADER_CONSTANT_BUILTINS];
    // Two directional lights fill the lowest three bits and three omni lights the next three,
    // followed by two bits of haze mode and the flags. This gives 9 << 8 | 1 << 6 | 3 << 3 | 2 =
    // 0x95A.
    DxShaderSetupVertexShader(&m_context, shaderId, 0x800, 0, GR_FVF_POSITION, 2, 3, overrides, 1, map);
    // Flags: the vertex colour (1) and 8 for item flag 0x800; haze with the height ramp: mode 1.
    EXPECT_EQ(s_cache.key, ((((9u << 2) | 1) << 3) | 3) << 3 | 2);
    // Built-in constants are not sent here; the map tells the caller their register, and -1 stands
    // for one the shader does not use.
    EXPECT_EQ(map[3], 12);
    EXPECT_EQ(map[0], -1);
    // Only the material constants are sent, one vector each, to the registers from the fake's
    // list.
    EXPECT_EQ(Pd3dTestGetLogOf("SetVertexShaderConstantF"),
              (std::vector<std::string>{"40, ptr, 1 = 0x0", "41, ptr, 1 = 0x0"}));
    // Constant 1 takes the draw's override, although the device has a zero vector for that index;
    // constant 2 has no override and falls back to the device's values.
    EXPECT_EQ(m_context.vsConstantCache[40][3], 4.0f); // from the draw's overrides
    EXPECT_EQ(m_context.vsConstantCache[41][0], 7.0f); // from the device's constants
    EXPECT_EQ(Pd3dTestGetLogOf("SetVertexShader").size(), 1u);
    // The same draw again sends nothing new.
    Pd3dTestClearLog();
    DxShaderSetupVertexShader(&m_context, shaderId, 0x800, 0, GR_FVF_POSITION, 2, 3, overrides, 1, map);
    EXPECT_TRUE(Pd3dTestGetLogOf("SetVertexShader").empty());
    EXPECT_TRUE(Pd3dTestGetLogOf("SetFVF").empty());
    // A key the cache has no program for sets nothing: the draw is skipped.
    IDirect3DVertexShader9 *program = s_cache.shader;
    // A null shader plays a key without a program. The real pointer is kept aside, since it is
    // still needed for the release at the end.
    s_cache.shader = nullptr;
    Pd3dTestClearLog();
    EXPECT_FALSE(
        DxShaderSetupVertexShader(&m_context, shaderId, 0, 0, GR_FVF_POSITION, 1, 1, overrides, 1, map));
    EXPECT_TRUE(Pd3dTestGetLogOf("SetVertexShader").empty());
    EXPECT_TRUE(Pd3dTestGetLogOf("SetVertexShaderConstantF").empty());
    s_cache.shader = program;
    // Eight lights of a kind do not fit the key.
    TestExpectAssertion(
        [&] {
            // The key has three bits for each light count, so 8 would spill into the neighbouring
            // field.
            DxShaderSetupVertexShader(&m_context, shaderId, 0, 0, GR_FVF_POSITION, 8, 0, nullptr, 0, map);
        },
        "directionalCount <= 7");
    DxShaderReleaseAll(&m_context);
    // The device holds a reference to the bound shader; it is unbound before the test gives up its
    // own, so that the shader is gone before the device is released.
    m_device->SetVertexShader(nullptr);
    s_cache.shader->Release();
    g_dxShaderCacheSeam.Register(nullptr);
}

TEST_F(DxStateTest, PassesOverrideTheHazeColour) {
    const u32 modulate = LayerShader({GR_TEXOP_MODULATE});
    const u32 blend = LayerShader({GR_TEXOP_BLEND_ALPHA});
    m_context.hazeOn = true;
    m_context.hazeColor = 0xFF336699;
    DxPassOutputs outputs;
    u32 last;
    // Collects the fog colour calls, state 34, and empties the log, so each check covers only the
    // selection just before it.
    auto fogSent = [] {
        std::vector<std::string> fog;
        for (const std::string &call : Pd3dTestGetLogOf("SetRenderState")) {
            if (!call.compare(0, 4, "34, ")) fog.push_back(call);
        }
        Pd3dTestClearLog();
        return fog;
    };
    DxShaderSelectPass(&m_context, modulate, 0, &outputs, &last); // modulation hazes towards white
    EXPECT_EQ(fogSent(), std::vector<std::string>{"34, 0xffffffff = 0x0"});
    DxShaderSelectPass(&m_context, blend, 0, &outputs, &last); // a blend keeps the haze colour
    EXPECT_EQ(fogSent(), std::vector<std::string>{"34, 0xff336699 = 0x0"});
    DxShaderSelectPass(&m_context, blend, 0, &outputs, &last);
    EXPECT_TRUE(fogSent().empty());
    // The fog colour is sent without being marked in the mask, so a later render block does not
    // put it back to its default.
    EXPECT_FALSE(m_context.rsMask[D3DRS_FOGCOLOR / 32] & (1u << (D3DRS_FOGCOLOR % 32)));
    m_context.hazeOn = false;
    // With haze off, even the modulating pass leaves the fog colour alone.
    DxShaderSelectPass(&m_context, modulate, 0, &outputs, &last);
    EXPECT_TRUE(fogSent().empty());
}

TEST_F(DxStateTest, BlendPassDrawsAsTheTableSays) {
    const u32 shaderId = LayerShader({GR_TEXOP_BLEND_ALPHA});
    IDirect3DTexture9 *texture = nullptr;
    // A single texel gives every pixel the same source colour, whatever the coordinates or the
    // filter.
    ASSERT_EQ(m_device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    *(u32 *)locked.pBits = 0x80FF0000; // red at alpha 128
    texture->UnlockRect(0);

    // The blue target is the destination of the blend, so its share can be told from the texture's
    // red.
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    DxPassOutputs outputs;
    u32 last = 0;
    // Selecting the pass sends its blend, stage and sampler states; the texture is bound
    // afterwards by the test itself.
    ASSERT_EQ(DxShaderSelectPass(&m_context, shaderId, 0, &outputs, &last), 1u);
    m_device->SetTexture(0, texture);
    struct Vertex {
        f32 x, y, z, rhw, u, v;
    };
    // The positions are in pixels and already transformed, with rhw 1, so no vertex shader or
    // matrix is involved. The four corners are in strip order.
    const Vertex quad[4] = {
        {0, 0, 0.5f, 1, 0, 0}, {64, 0, 0.5f, 1, 1, 0}, {0, 32, 0.5f, 1, 0, 1}, {64, 32, 0.5f, 1, 1, 1}};
    m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    m_device->EndScene();
    // The device's reference to the texture is dropped first, so that the release below is the
    // last one.
    m_device->SetTexture(0, nullptr);
    texture->Release();

    IDirect3DSurface9 *backBuffer = nullptr;
    ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    u32 width, height;
    std::vector<u32> pixels;
    ASSERT_TRUE(Pd3dTestReadSurface(backBuffer, &width, &height, &pixels));
    backBuffer->Release();
    // S * S.alpha + D * (1 - S.alpha): red and blue at about half.
    const u32 pixel = pixels[16 * width + 32];
    const int red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
    // Alpha is 128 of 255: red is 255 * 128 / 255 = 128 and the blue that remains is 127. The
    // tolerance of 2 allows for rounding in the blend.
    EXPECT_NEAR(red, 128, 2) << std::hex << pixel;
    EXPECT_EQ(green, 0);
    EXPECT_NEAR(blue, 127, 2) << std::hex << pixel;
}

} // namespace

} // namespace dxstate_test
