// Material shaders made of programs on the back end: their programs reach the shader cache and the device,
// their passes apply and draw (pixels read back from the software device).
#include "engine/gr/dx9/dxprogshader.h"

#include "engine/gr/dx9/dxbind.h"
#include "engine/gr/dx9/dxshcache.h"
#include "engine/gr/dx9/dxstage.h"
#include "engine/gr/dx9/dxstate.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatprog.h"
#include "tests/platform/d3d9/pd3dtestutil.h"
#include "tools/d3dasm/d3dasm.h"

namespace dxprogshader_test {

namespace {

// A pass whose descriptor equals this word has its vertex shader generated; a material that brings
// a vertex program yields another value.
constexpr u32 NO = 0xFFFFFFFF;

// Returns false without touching the output word, so whoever asks has to treat the metric as
// absent.
bool MetricNone(u32, u32, u32 *) {
    return false;
}
void AddIdNothing(u32, u32, u32) {}
// The device sets no material constants; the tests send them themselves.
void NoDeviceConstants(u32, u32 *count, const GrVec4 **constants) {
    *count = 0;
    *constants = nullptr;
}

// The handle wraps a bare id object without pixels. That is enough here, because the TINT program
// reads only c0 and samples no texture.
HGrTexture MakeTexture() {
    auto *texture = new CIGrIdObject(DDI_ID_TEXTURE);
    return (HGrTexture)HandleCreate(texture, "HGrTexture", GR_TEXTURE_ACCESS_KEY, nullptr, nullptr);
}

// Assembly errors are reported with EXPECT because ASSERT needs a void function; after a failure
// the caller still gets whatever tokens there are.
std::vector<u32> Assemble(const char *text) {
    std::vector<u32> tokens;
    std::string error;
    EXPECT_TRUE(D3dAssemble(text, &tokens, &error)) << error;
    return tokens;
}

class DxProgramShaderTest : public testing::Test {
protected:
    // The order matters: the profile is chosen before Direct3D is acquired, and the seams are
    // registered before DxStateReset, which makes the context's shader cache through them.
    void SetUp() override {
        Pd3dTestReset();
        Pd3dProfile profile;
        ASSERT_TRUE(Pd3dProfileBuiltIn("soft", &profile));
        Pd3dTestSetProfile(profile);
        ASSERT_TRUE(DxDirect3DAcquire());
        D3DPRESENT_PARAMETERS params = TestWindowedParams(16, 16);
        ASSERT_EQ(DxDirect3DGet()->CreateDevice(0, D3DDEVTYPE_HAL, TestWindow(),
                                                D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &m_device),
                  D3D_OK);
        // The table is copied, so the three replaced slots affect this fixture's context and not
        // the shared services.
        m_services = *GrDdiGetServices();
        m_services.slot[GR_DDI_SVC_DEVICE_GET_METRIC] = (GrDdiServiceProc)MetricNone;
        m_services.slot[GR_DDI_SVC_DEVICE_ADD_ID] = (GrDdiServiceProc)AddIdNothing;
        m_services.slot[GR_DDI_SVC_DEVICE_GET_CONSTANTS] = (GrDdiServiceProc)NoDeviceConstants;
        m_context.device = m_device;
        m_context.services = &m_services;
        m_context.deviceId = 1;
        GrMaterialRegister();
        DxShaderCacheRegister();
        DxProgramShaderRegister();
        DxStateReset(&m_context);
        m_texture = MakeTexture();
    }
    void TearDown() override {
        // Shaders go first, while the device still exists. The live counts then show that no
        // shader outlived them, and Release returning 0 shows that nobody else still holds the
        // device.
        DxShaderReleaseAll(&m_context);
        for (HGrMaterial material : m_materials) HandleClose(material);
        for (HGrMaterialProgram program : m_programs) HandleClose(program);
        HandleClose(m_texture);
        const Pd3dLiveCounts live = Pd3dTestGetLive();
        EXPECT_EQ(live.pixelShaders, 0u);
        EXPECT_EQ(live.vertexShaders, 0u);
        EXPECT_EQ(m_device->Release(), 0u);
        DxDirect3DRelease();
        // The seams are globals; left registered, they would carry this back end into the next
        // test.
        g_dxShaderCacheSeam.Register(nullptr);
        g_dxShaderProgramSeam.Register(nullptr);
        g_grMaterialSeam.Register(nullptr);
        Pd3dTestReset();
    }
    // Takes assembly text and constant names, where the name at index i belongs to register ci.
    // The size is passed in bytes, hence 4 per token. The handle is kept for TearDown, so callers
    // must not close it.
    HGrMaterialProgram Program(u32 kind, const char *text, std::vector<const char *> names = {}) {
        const std::vector<u32> tokens = Assemble(text);
        HGrMaterialProgram program = GrMaterialProgramCreate(kind, (u32)(4 * tokens.size()), tokens.data(),
                                                             (u32)names.size(), names.data());
        m_programs.push_back(program);
        return program;
    }
    // The shader id of a one-pass program material.
    u32 ProgramShader(HGrMaterialProgram pixel, HGrMaterialProgram vertex = nullptr) {
        // Each array of the material has one element because there is one pass. Without a vertex
        // program the vertex array itself is null, not a pointer to a null handle.
        const u32 textureCount = 1, blend = GR_TEXOP_LOAD;
        HGrMaterial material =
            GrMaterialCreateFromPrograms(1, &pixel, vertex ? &vertex : nullptr, &textureCount, &m_texture,
                                         nullptr, nullptr, nullptr, &blend, 0, 0);
        EXPECT_NE(material, nullptr);
        m_materials.push_back(material);
        GrMaterialDrawInfo info;
        IGrMaterialGetDrawInfo(GrMaterialGetObject(material), &info);
        return info.shaderId;
    }
    // Draws a quad over the whole target with the shader's first pass; the centre pixel.
    u32 Draw(u32 shaderId, const f32 tint[4]) {
        // Follows the order of a real draw: ApplyPass binds the pixel side and fills the outputs,
        // then the set-up binds the vertex shader and reports where each built-in constant lives.
        DxShader *shader = DxShaderGet(&m_context, shaderId);
        DxPassOutputs outputs = {};
        EXPECT_EQ(shader->ApplyPass(0, &outputs), 1u);
        i32 registers[DX_SHADER_CONSTANT_BUILTINS];
        DxShaderSetupVertexShader(&m_context, shaderId, 0, 0, GR_FVF_POSITION, 0, 0, nullptr, 0, registers);
        const f32 identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        // Entry 5 is grWorldViewProj, and its low 16 bits are the first register. A negative entry
        // means that the shader does not use it, so a vertex program with its own c0 and c1 is not
        // overwritten by the identity matrix.
        if (registers[5] >= 0) m_device->SetVertexShaderConstantF(registers[5] & 0xFFFF, &identity[0][0], 4);
        // The material constant's register from the pass's list.
        const auto *constants = (const u32 *)outputs.pixelConstants;
        // The list is a count followed by pairs of kind and register word, so pair i has its word
        // at 2 + 2 * i. Every listed constant receives the same tint, and a null list is skipped.
        for (u32 i = 0; constants && i < constants[0]; ++i)
            m_device->SetPixelShaderConstantF(constants[2 + 2 * i] & 0xFFFF, tint, 1);
        // With black as clear colour, a centre the quad misses reads 0 in its low 24 bits. Depth
        // 1.0 lets the quad at 0.5 pass the depth test.
        EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0),
                  D3D_OK);
        // Both triangles run clockwise as seen on screen, so culling of counterclockwise faces
        // keeps them.
        const f32 quad[6][3] = {{-1, -1, 0.5f}, {-1, 1, 0.5f}, {1, 1, 0.5f},
                                {-1, -1, 0.5f}, {1, 1, 0.5f},  {1, -1, 0.5f}};
        EXPECT_EQ(m_device->BeginScene(), D3D_OK);
        EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(quad[0])), D3D_OK);
        EXPECT_EQ(m_device->EndScene(), D3D_OK);
        IDirect3DSurface9 *target = nullptr;
        EXPECT_EQ(m_device->GetRenderTarget(0, &target), D3D_OK);
        u32 width = 0, height = 0;
        std::vector<u32> pixels;
        EXPECT_TRUE(Pd3dTestReadSurface(target, &width, &height, &pixels));
        target->Release();
        // The context's pointers are cleared together with the device's bindings; otherwise the
        // context would claim shaders that the device no longer has bound.
        m_device->SetPixelShader(nullptr);
        m_device->SetVertexShader(nullptr);
        m_context.pixelShader = nullptr;
        m_context.vertexShader = nullptr;
        // Pixels are stored row by row: on the 16 by 16 target the centre is 16 * 8 + 8 = 136. If
        // the read failed, at() throws instead of reading past the end.
        return pixels.at(width * (height / 2) + width / 2);
    }

    IDirect3DDevice9 *m_device = nullptr;
    GrDdiServices m_services;
    DxDeviceContext m_context = {};
    HGrTexture m_texture = nullptr;
    std::vector<HGrMaterial> m_materials;
    std::vector<HGrMaterialProgram> m_programs;
};

// The output is c0 as it stands, so the pixel read back equals the constant that was sent.
const char *const TINT = "ps_1_1\nmov r0, c0";

TEST_F(DxProgramShaderTest, APixelProgramDrawsWithAGeneratedVertexShader) {
    const u32 id = ProgramShader(Program(GR_MATERIAL_PROGRAM_PIXEL, TINT, {"progTint"}));
    DxShader *shader = DxShaderGet(&m_context, id);
    ASSERT_NE(dynamic_cast<DxProgramShader *>(shader), nullptr);
    EXPECT_TRUE(shader->Validate());
    EXPECT_EQ(shader->GetPassCount(), 1u);
    DxVertexShaderDesc desc;
    shader->GetVertexShaderDesc(0, &desc);
    EXPECT_EQ(desc.descriptor, NO);
    // The constant names bind the registers in order.
    DxPassOutputs outputs = {};
    ASSERT_EQ(shader->ApplyPass(0, &outputs), 1u);
    const auto *constants = (const u32 *)outputs.pixelConstants;
    ASSERT_NE(constants, nullptr);
    ASSERT_EQ(constants[0], 1u); // one pair
    // Material constants are numbered after the built-in kinds, so the expected kind is the
    // built-in count plus the register of the name.
    EXPECT_EQ(constants[1], DX_SHADER_CONSTANT_BUILTINS + GrMaterialConstantRegister("progTint", 1));
    // The low half is the register, c0, and the high half is the number of vectors, one.
    EXPECT_EQ(constants[2], 0u | 1u << 16);
    EXPECT_EQ(outputs.samplerCount, 1u);
    EXPECT_NE(m_context.pixelShader, nullptr);
    // As bytes, 1.0 becomes 0xFF, 0.5 * 255 = 127.5 becomes 0x80 and 0.25 * 255 = 63.75 becomes
    // 0x40. The mask leaves alpha out.
    const f32 tint[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    EXPECT_EQ(Draw(id, tint) & 0xFFFFFF, 0xFF8040u);
}

TEST_F(DxProgramShaderTest, AVertexProgramIsTheDrawsVertexShader) {
    // The vertex program moves the quad off the centre: the centre keeps the clear colour.
    HGrMaterialProgram pixel = Program(GR_MATERIAL_PROGRAM_PIXEL, TINT, {"progTint"});
    HGrMaterialProgram vertex =
        Program(GR_MATERIAL_PROGRAM_VERTEX, "vs_1_1\ndcl_position v0\nmul r0, v0, c0\nadd oPos, r0, c1",
                {"progScale", "progOffset"});
    const u32 id = ProgramShader(pixel, vertex);
    DxShader *shader = DxShaderGet(&m_context, id);
    ASSERT_TRUE(shader->Validate());
    DxVertexShaderDesc desc;
    shader->GetVertexShaderDesc(0, &desc);
    EXPECT_NE(desc.descriptor, NO);
    // The quad's -1 to 1 shrinks to -0.25 to 0.25 and moves to 0.25 to 0.75, which misses the
    // centre at 0. The w components, 1 and 0, keep the position's w at 1.
    const f32 scale[4] = {0.25f, 0.25f, 1, 1}, offset[4] = {0.5f, 0.5f, 0, 0};
    // These go straight to c0 and c1 before the draw. They survive its set-up because the device
    // reports no constants and Draw passes no overrides.
    m_device->SetVertexShaderConstantF(0, scale, 1);
    m_device->SetVertexShaderConstantF(1, offset, 1);
    const f32 tint[4] = {0, 1, 0, 1};
    EXPECT_EQ(Draw(id, tint) & 0xFFFFFF, 0u);
    // Without the offset the quad spans -0.25 to 0.25 and covers the centre, so the same programs
    // now show the tint.
    const f32 centre[4] = {0, 0, 0, 0};
    m_device->SetVertexShaderConstantF(1, centre, 1);
    EXPECT_EQ(Draw(id, tint) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(DxProgramShaderTest, ProgramsTheDeviceRefusesLeaveNoPass) {
    const u32 id = ProgramShader(Program(GR_MATERIAL_PROGRAM_PIXEL, TINT, {"progTint"}));
    // The failure has to be in place before DxShaderGet, so that the first attempt to create the
    // pixel shader meets it.
    Pd3dTestInjectResult("CreatePixelShader", 1, 1, D3DERR_INVALIDCALL);
    DxShader *shader = DxShaderGet(&m_context, id);
    EXPECT_FALSE(shader->Validate());
    DdiCmdPrepareMaterial prepare = {};
    prepare.shaderId = id;
    EXPECT_EQ(DxShaderPrepareMaterial(&m_context, (const DdiCommand *)&prepare), (u32)DDI_UNAVAILABLE);
    // A vertex program given as the pixel one is no pass either.
    const u32 wrong =
        ProgramShader(Program(GR_MATERIAL_PROGRAM_PIXEL, "vs_1_1\ndcl_position v0\nmov oPos, v0"));
    // The injected failure covered a single call, so this refusal comes from the program itself.
    EXPECT_FALSE(DxShaderGet(&m_context, wrong)->Validate());
}

TEST_F(DxProgramShaderTest, OtherShadersStayStageShadersAndReleasingGivesTheCacheIdsBack) {
    const u32 op = GR_TEXOP_LOAD;
    HGrMaterial layered = GrMaterialCreate(1, &m_texture, &op, nullptr, nullptr, nullptr, 0, 0);
    m_materials.push_back(layered);
    GrMaterialDrawInfo info;
    IGrMaterialGetDrawInfo(GrMaterialGetObject(layered), &info);
    EXPECT_NE(dynamic_cast<DxStageShader *>(DxShaderGet(&m_context, info.shaderId)), nullptr);
    const u32 id = ProgramShader(Program(GR_MATERIAL_PROGRAM_PIXEL, TINT, {"progTint"}));
    DxShaderGet(&m_context, id);
    DxShaderCache *cache = DxShaderCacheOf(&m_context);
    // Only the program shader put a record in the cache; the layered material's stage shader added
    // none.
    EXPECT_EQ(cache->GetShaderCount(), 1u);
    // The material and program handles are still open here, so it is the shader's release alone
    // that gives the record back and frees the device's pixel shader.
    DxShaderRelease(&m_context, id);
    EXPECT_EQ(cache->GetShaderCount(), 0u);
    EXPECT_EQ(Pd3dTestGetLive().pixelShaders, 0u);
}

} // namespace

} // namespace dxprogshader_test
