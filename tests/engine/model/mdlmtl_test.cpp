// Model material creation: which form a layer list becomes for each device capability, layer count and
// material mode (on the recording back end, whose device reports the capabilities the test gives it), the
// stages of the pass forms, the see-through forms, and a glow material drawn on the software device.
#include "engine/gr/dx9/dxadapter.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grmatprog.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grshader.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlmtl.h"
#include "engine/model/mdltex.h"
#include "tests/engine/gr/grrecord.h"
#include "tests/engine/gr/grtestdevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace mdlmtl_test {

namespace {

// What a material turned out to be.
struct Stage {
    // The word is the stage definition's argFlags, compared as a raw number, so a table row pins
    // each of its bits.
    u32 colorOp, alphaOp, word;
    i32 layer; // the layer of the list whose texture the stage samples, -1 none
    bool passArgument;
};
// A pass as Describe unpacks it: the texture stages in order, with the pass's closing entry split
// off into bufferOp.
struct Pass {
    u32 bufferOp;
    std::vector<Stage> stages;
};
// The defaults double as the answer for a refused request: a null handle leaves kind at
// GR_SHADER_KINDS, so a table row can expect "none" like any other kind.
struct Made {
    u32 kind = GR_SHADER_KINDS; // none: no material
    i32 glow = -1;              // the embedded glow material, for binary ones
    bool glowProgram = false;
    std::vector<Pass> passes;
    u32 flags = 0, sortOrder = 0;
};

// Creation depends on three things a test varies: the reported capabilities (Caps), the global
// material mode and the layer arrays handed over by List. Describe turns the resulting handle into
// plain values and keeps the handle for TearDown.
class MdlMtlTest : public testing::Test {
protected:
    void SetUp() override {
        GrTransformInit();
        GrMaterialRegister();
        GrMaterialFileRegister();
        GrTextureRegister();
        GrModelRegister();
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        GrDeviceSetMode(m_device, GR_MODE_HIDDEN);
        GrDeviceValidate(m_device);
        // Material validation reaches its handler only with a device object; this one is never called.
        m_context = DxDdiGetContext(GrDeviceGetDefaultId());
        m_context->device = reinterpret_cast<IDirect3DDevice9 *>(m_context);
        // Describe finds a stage's layer by comparing texture objects, so the four layers need
        // four different textures; the colours run from 0xFF000010 to 0xFF000013.
        for (u32 i = 0; i < 4; ++i) m_textures[i] = GrTextureCreateSolidColor(0xFF000010 + i);
    }
    void TearDown() override {
        // Materials go first, while the textures they were made from still have the test's
        // handles.
        for (HGrMaterial material : m_made) HandleClose(material);
        for (HGrTexture texture : m_textures) HandleClose(texture);
        if (ModelTexIsInitialized()) ModelTexShutdown();
        // The mode is global and outlives the fixture; left at 1 it would change which form the
        // next test gets.
        ModelMaterialModeSet(0);
        m_context->device = nullptr;
        GrDeviceFlush(m_device);
        HandleClose(m_device);
        // The seams are globals too. They are emptied after the handles and the device are closed,
        // so closing still finds the handlers that SetUp registered.
        g_grMaterialSeam.Register(nullptr);
        g_grMaterialDataSeam.Register(nullptr);
        g_grTextureSeam.Register(nullptr);
        g_grModelSeam.Register(nullptr);
        GrTransformInit();
    }
    // Overrides the capability metric of the hidden mode, which is the mode SetUp puts the device
    // in. The value stays until the next call, so a test sets it before creating a material.
    void Caps(u32 caps) { GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_CAPS, caps); }
    // The list points at the fixture's arrays. A test changes m_ops or m_arguments to shape the
    // next material; count must not exceed 4, the length of those arrays.
    MdlMtlLayerList List(u32 count) {
        return {count, m_textures, m_ops, m_arguments, m_sources, m_transforms};
    }
    // Takes over the handle: a non-null material is queued in m_made and closed in TearDown, so
    // the caller must not close it. What gets filled in beyond kind, flags and sort order depends
    // on the shader kind.
    Made Describe(HGrMaterial material) {
        Made made;
        if (!material) return made;
        m_made.push_back(material);
        CIGrMaterial *m = GrMaterialGetObject(material);
        made.kind = m->m_shader->m_kind;
        made.flags = m->m_materialFlags;
        made.sortOrder = m->m_sortOrder;
        if (made.kind == GR_SHADER_KIND_BINARY) {
            u32 bytes = 0, glowBytes = 0;
            const u8 *data =
                GrMaterialDataGetBytes((CIGrMaterialData *)((CIGrBinaryShader *)m->m_shader)->m_data, &bytes);
            // Identifies binary data by content: the sizes are compared first, so memcmp never
            // reads past the shorter block. Data that matches no embedded material leaves glow at
            // -1, which also fails a row that expects one.
            for (u32 k = 0; k < MDL_GLOW_MATERIALS; ++k) {
                const u8 *glow = ModelGlowMaterialData(k, &glowBytes);
                if (glowBytes == bytes && !memcmp(glow, data, bytes)) made.glow = (i32)k;
            }
            return made;
        }
        // The program form counts as the glow program when its single pixel program is the very
        // object the model textures built in, and its first pass uses two textures.
        if (made.kind == GR_SHADER_KIND_PROGRAMS) {
            auto *shader = (CIGrPassShader *)m->m_shader;
            made.glowProgram =
                shader->m_pixelPrograms.Count() == 1 &&
                shader->m_pixelPrograms[0] == GrMaterialProgramGetObject(ModelTexGetBuiltins().glowProgram) &&
                shader->m_textureCount[0] == 2;
        }
        if (made.kind != GR_SHADER_KIND_PASSES) return made;
        const CIGrShaderDesc &d = *m->m_shader->m_desc;
        // m_stages is one flat array for the whole shader, and this is the index where the current
        // pass begins. It moves on by the pass's count, so passes of 2 and 3 entries start at 0
        // and 2.
        u32 at = 0;
        for (u32 p = 0; p < d.m_passCount.Count(); ++p) {
            Pass pass;
            // A pass's count includes its closing entry. With a count of 3, entries 0 and 1 are
            // texture stages and entry 2 holds the buffer op. Writing s + 1 < count avoids
            // subtracting from an unsigned value.
            for (u32 s = 0; s + 1 < d.m_passCount[p]; ++s) {
                const GrStageDef &def = d.m_stages[at + s];
                i32 layer = -1;
                // texLayer indexes the material's texture set, not the caller's list, so the
                // texture object is traced back to its place in m_textures. A negative texLayer
                // skips the search and leaves -1.
                for (u32 k = 0; k < 4 && def.texLayer >= 0; ++k)
                    if (m->m_textureSet->m_texture[def.texLayer] ==
                        (CIGrIdObject *)IGrTextureFromHandle(m_textures[k]))
                        layer = (i32)k;
                pass.stages.push_back({def.colorOp, def.alphaOp, def.argFlags, layer,
                                       (def.texFlags & MDL_MTL_PASS_ARGUMENT) != 0});
            }
            // The closing entry carries the pass's buffer op in its colorOp field; this relies on
            // a pass having at least one entry.
            pass.bufferOp = d.m_stages[at + d.m_passCount[p] - 1].colorOp;
            at += d.m_passCount[p];
            made.passes.push_back(pass);
        }
        return made;
    }

    // Its m_results table sets what a command returns, which lets a test make the device refuse a
    // material.
    RecordingBackEnd m_backEnd;
    HGrDevice m_device = nullptr;
    DxDeviceContext *m_context = nullptr;
    HGrTexture m_textures[4] = {};
    // Layer 2 starts with op 14, the modulate x2 that the three-layer bright glow form asks for;
    // the other later layers start with 13.
    u32 m_ops[4] = {0, 13, 14, 13};
    u32 m_arguments[4] = {};
    i32 m_sources[4] = {0, 0, 1, 0};
    i32 m_transforms[4] = {-1, -1, -1, -1};
    // Handles to close in TearDown. Describe adds to it; a test that inspects a material directly
    // has to push the handle itself.
    std::vector<HGrMaterial> m_made;
};

// PROGRAMS includes the pixel shader bit, so its rows show what the program bit changes: three
// layers with op 14 in mode 1 give embedded data under SHADERS but the pass form under PROGRAMS.
constexpr u32 SHADERS = DX_CAPS_PIXEL_SHADER_11,
              PROGRAMS = DX_CAPS_PIXEL_SHADER_11 | MDL_CAPS_MATERIAL_PROGRAMS;

TEST_F(MdlMtlTest, TheShadedFormFollowsCapsLayersAndMode) {
    // NONE equals the default kind in Made, so a null material satisfies it.
    constexpr u32 NONE = GR_SHADER_KINDS, PASSES = GR_SHADER_KIND_PASSES, DATA = GR_SHADER_KIND_BINARY,
                  PROGRAM = GR_SHADER_KIND_PROGRAMS;
    const struct {
        u32 caps, layers, thirdOp, mode, sortOrder;
        bool forced;
        u32 kind;
        i32 glow;
    } cases[] = {
        // No shaders: the pass form, none for one layer.
        {0, 1, 14, 0, 2, false, NONE, -1},
        {0, 2, 14, 0, 2, false, PASSES, -1},
        {0, 3, 14, 1, 2, false, PASSES, -1},
        {0, 4, 14, 0, 11, false, PASSES, -1},
        // Shaders: two layers glow, opaque in sort order 2 unless blending is forced; three layers only with
        // a modulate x2 third layer in the mode.
        {SHADERS, 2, 14, 0, 2, false, DATA, MDL_GLOW_OPAQUE},
        {SHADERS, 2, 14, 1, 2, false, DATA, MDL_GLOW_BRIGHT_OPAQUE},
        {SHADERS, 2, 14, 0, 2, true, DATA, MDL_GLOW},
        {SHADERS, 2, 14, 0, 11, false, DATA, MDL_GLOW},
        {SHADERS, 2, 14, 1, 11, false, DATA, MDL_GLOW_BRIGHT},
        {SHADERS, 3, 14, 1, 11, false, DATA, MDL_GLOW_BRIGHT_THREE},
        {SHADERS, 3, 14, 0, 11, false, PASSES, -1},
        {SHADERS, 3, 13, 1, 11, false, PASSES, -1},
        {SHADERS, 4, 14, 1, 11, false, PASSES, -1},
        {SHADERS, 1, 14, 1, 11, false, NONE, -1},
        // Material programs: the glow program for two layers only.
        {PROGRAMS, 2, 14, 0, 2, false, PROGRAM, -1},
        {PROGRAMS, 2, 14, 1, 11, false, PROGRAM, -1},
        {PROGRAMS, 3, 14, 1, 11, false, PASSES, -1},
        {PROGRAMS, 1, 14, 0, 2, false, NONE, -1},
    };
    for (const auto &c : cases) {
        const std::string label = "caps " + std::to_string(c.caps) + ", " + std::to_string(c.layers) +
                                  " layers, third op " + std::to_string(c.thirdOp) + ", mode " +
                                  std::to_string(c.mode) + ", sort " + std::to_string(c.sortOrder) +
                                  (c.forced ? ", forced" : "");
        // Capabilities, mode and the third op persist between rows, so each row sets them again
        // rather than inheriting the previous row's.
        Caps(c.caps);
        ModelMaterialModeSet(c.mode);
        m_ops[2] = c.thirdOp;
        const Made made =
            Describe(ModelMaterialCreateShaded(List(c.layers), 0, c.sortOrder, nullptr, c.forced));
        EXPECT_EQ(made.kind, c.kind) << label;
        EXPECT_EQ(made.glow, c.glow) << label;
        // The kind alone would accept another pixel program, so the program's identity is checked
        // as well, and the flag test demands the complete MDL_MTL_PROGRAM_FLAGS mask, not just one
        // of its bits.
        if (c.kind == PROGRAM) {
            EXPECT_TRUE(made.glowProgram) << label;
            EXPECT_EQ(made.flags & MDL_MTL_PROGRAM_FLAGS, MDL_MTL_PROGRAM_FLAGS) << label;
        }
    }
}

TEST_F(MdlMtlTest, PassFormsTakeTheirStagesFromLayersOneToThree) {
    Caps(0);
    constexpr bool B = true; // the later passes' argument bit
    // Each expected pass reads {buffer op, {{colour op, alpha op, argument word, layer, pass
    // argument}}}. The first pass has buffer op 0 in sort order 2 and 7 when the order is 11 or
    // blending is forced. Layer 0 appears in no stage. In later passes the layer's own op picks
    // the buffer op: 3 gives 4, 7 gives 7 and 13 gives 13.
    const struct {
        u32 layers, mode, sortOrder;
        bool tint, forced;
        u32 ops[4];
        std::vector<Pass> passes;
    } cases[] = {
        // Two layers: layer 1 alone, writing through in sort order 2.
        {2, 0, 2, false, false, {0, 13, 13, 13}, {{0, {{0x0e, 0x0e, 0x603, 1, false}}}}},
        {2, 0, 2, false, true, {0, 13, 13, 13}, {{7, {{0x0e, 0x0e, 0x603, 1, false}}}}},
        // Three layers: layer 2 over layer 1 in a second pass; the tint modulates it; an adding layer
        // becomes a pass that adds by alpha, a blending one keeps its alpha op.
        {3,
         0,
         11,
         true,
         false,
         {0, 13, 3, 13},
         {{7, {{13, 0x0e, 0xc03, 1, false}}}, {4, {{0x0d, 0x10, 0x303, 2, B}, {0x10, 0x0e, 2, 1, B}}}}},
        {3,
         1,
         2,
         false,
         false,
         {0, 13, 7, 13},
         {{0, {{14, 0x0e, 0xc03, 1, false}}}, {7, {{0, 0x15, 3, 2, B}, {0x10, 0x0e, 2, 1, B}}}}},
        // Four layers: layers 2 and 3 each a pass; only the last takes the tint.
        {4,
         0,
         11,
         true,
         false,
         {0, 13, 13, 3},
         {{7, {{13, 0x0e, 0xc03, 1, false}}},
          {13, {{0, 0x10, 3, 2, B}, {0x10, 0x0e, 2, 1, B}}},
          {4, {{0x0d, 0x10, 0x303, 3, B}, {0x10, 0x0e, 2, 1, B}}}}},
    };
    for (const auto &c : cases) {
        const std::string label = std::to_string(c.layers) + " layers, mode " + std::to_string(c.mode) +
                                  (c.tint ? ", tint" : "") + (c.forced ? ", forced" : "");
        ModelMaterialModeSet(c.mode);
        memcpy(m_ops, c.ops, sizeof(m_ops));
        // Rows without tint still pass an effect, with the value 2, so it is bit 0 and not the
        // mere presence of the pointer that decides the tint.
        const u32 effect[7] = {c.tint ? 1u : 2u}; // flags first; bit 1 (projection) is not read here
        const Made made =
            Describe(ModelMaterialCreatePasses(List(c.layers), 0x80, c.sortOrder, effect, c.forced));
        // The kind and the sizes are asserted before anything is indexed, because a shorter result
        // would otherwise be read out of range.
        ASSERT_EQ(made.kind, (u32)GR_SHADER_KIND_PASSES) << label;
        ASSERT_EQ(made.passes.size(), c.passes.size()) << label;
        for (size_t p = 0; p < c.passes.size(); ++p) {
            EXPECT_EQ(made.passes[p].bufferOp, c.passes[p].bufferOp) << label << " pass " << p;
            ASSERT_EQ(made.passes[p].stages.size(), c.passes[p].stages.size()) << label << " pass " << p;
            for (size_t s = 0; s < c.passes[p].stages.size(); ++s) {
                const Stage &want = c.passes[p].stages[s], &got = made.passes[p].stages[s];
                const std::string at = label + " pass " + std::to_string(p) + " stage " + std::to_string(s);
                EXPECT_EQ(got.colorOp, want.colorOp) << at;
                EXPECT_EQ(got.alphaOp, want.alphaOp) << at;
                EXPECT_EQ(got.word, want.word) << at;
                EXPECT_EQ(got.layer, want.layer) << at;
                EXPECT_EQ(got.passArgument, want.passArgument) << at;
            }
        }
    }
    // One layer has no pass form.
    EXPECT_EQ(ModelMaterialCreatePasses(List(1), 0, 2, nullptr, false), nullptr);
}

TEST_F(MdlMtlTest, PassFormsTheDeviceRefusesAreClosed) {
    Caps(0);
    // Makes the back end answer the prepare command with an error, so creation gets as far as the
    // device and fails there.
    m_backEnd.m_results[DDI_CMD_PREPARE_MATERIAL] = DDI_ERROR;
    EXPECT_EQ(ModelMaterialCreatePasses(List(3), 0, 2, nullptr, false), nullptr);
    // Op 7 followed by a modulating layer is a shape the fade pass accepts, so the null result
    // comes from the device's refusal and not from the list.
    m_ops[0] = 7;
    EXPECT_EQ(ModelMaterialCreateFadePass(List(2), 0, 2), nullptr);
    EXPECT_EQ(ModelMaterialCreateShaded(List(2), 0, 2, nullptr, false), nullptr);
    // The control: the same two-layer list succeeds once the device accepts it, which shows that
    // the failures above came from the error result.
    m_backEnd.m_results[DDI_CMD_PREPARE_MATERIAL] = DDI_OK;
    EXPECT_NE(Describe(ModelMaterialCreateShaded(List(2), 0, 2, nullptr, false)).kind, (u32)GR_SHADER_KINDS);
}

TEST_F(MdlMtlTest, TheModeTradesModulateForModulateTwiceOnGlowingLayers) {
    // In mode 1 the argument 0x62 becomes 0x64, its low three bits going from 2 to 4, and the
    // material gains flag 0x2000. 0x61 has other low bits, 0x42 lacks bit 0x20, and the last row
    // has mode 0, so those three stay unchanged.
    const struct {
        u32 mode, argument;
        u32 wantArgument, wantFlag;
    } cases[] = {{1, 0x62, 0x64, 0x2000}, {1, 0x61, 0x61, 0}, {1, 0x42, 0x42, 0}, {0, 0x62, 0x62, 0}};
    for (const auto &c : cases) {
        ModelMaterialModeSet(c.mode);
        m_arguments[0] = c.argument;
        const u32 op = 0;
        HGrMaterial material =
            ModelMaterialCreateLayers(1, m_textures, &op, m_arguments, m_sources, m_transforms, 0x80, 2);
        ASSERT_NE(material, nullptr);
        m_made.push_back(material);
        CIGrMaterial *m = GrMaterialGetObject(material);
        EXPECT_EQ(m->m_materialFlags & 0x2000, c.wantFlag) << c.mode << " " << c.argument;
        // Just the low three bits are compared, since they hold the part that is traded: 0x64 & 7
        // is 4, 0x62 & 7 is 2.
        EXPECT_EQ(m->m_shader->m_desc->m_texFlags[0] & 0x7, c.wantArgument & 0x7)
            << c.mode << " " << c.argument;
        // The list belongs to the caller and may be used again, so the trade must not be written
        // back into it.
        EXPECT_EQ(m_arguments[0], c.argument) << "the caller's arguments stay";
    }
}

TEST_F(MdlMtlTest, SeeThroughFormsAndTheirSortOrders) {
    // From sort order 2, first ops 0 and 13 lead to 11, while 1, 2, 7 and 8 lead to 15. The row
    // that starts at 11 with op 3 also ends at 15.
    const struct {
        u32 sortOrder, firstOp, want;
    } orders[] = {{11, 3, 15}, {2, 0, 11}, {2, 7, 15}, {2, 1, 15}, {2, 2, 15}, {2, 8, 15}, {2, 13, 11}};
    for (const auto &o : orders)
        EXPECT_EQ(ModelFadeSortOrder(o.sortOrder, o.firstOp), o.want) << o.sortOrder << " " << o.firstOp;

    // Layers that all add become layers that add by alpha, drawn see-through.
    for (u32 &op : m_ops) op = 3;
    // Bit 0x20 alone leaves the low three bits zero, so the argument carries no operation and the
    // form is still allowed; 0x22 below adds one and is refused.
    m_arguments[1] = 0x20;
    HGrMaterial faded = ModelMaterialCreateFadeLayers(List(2), 0, 2);
    ASSERT_NE(faded, nullptr);
    m_made.push_back(faded);
    CIGrMaterial *m = GrMaterialGetObject(faded);
    EXPECT_EQ(m->m_sortOrder, 11u);
    ASSERT_EQ(m->m_shader->m_kind, (u32)GR_SHADER_KIND_LAYERS);
    // The adding op 3 given for both layers comes out as op 4.
    EXPECT_EQ(m->m_shader->m_desc->m_texOp[0], 4u);
    EXPECT_EQ(m->m_shader->m_desc->m_texOp[1], 4u);
    // Any other op, or an argument with an operation, has no such form.
    m_arguments[1] = 0x22;
    EXPECT_EQ(ModelMaterialCreateFadeLayers(List(2), 0, 2), nullptr);
    // Cleared again so that the op of layer 1 is the sole reason for the next refusal.
    m_arguments[1] = 0;
    m_ops[1] = 13;
    EXPECT_EQ(ModelMaterialCreateFadeLayers(List(2), 0, 2), nullptr);

    // The single pass: a first op that draws, further layers modulating; a glowing layer lights the first
    // stage and one with all of 0x200022 takes no stage.
    Caps(0);
    // In the second row layer 1 has argument 0x22, and the first stage gets colour op 14 instead
    // of 0. Layer 2 has 0x200022 and is left out, so three layers give two stages. The sort orders
    // 11 and 15 agree with ModelFadeSortOrder for order 2 and first ops 0 and 7. The last three
    // rows are refused for an adding layer 1, an adding first layer and a fifth layer.
    const struct {
        u32 layers, ops[4], arguments[4], mode;
        bool made;
        std::vector<Stage> stages;
        u32 sortOrder;
    } passes[] = {
        {2,
         {0, 13, 13, 13},
         {0, 0, 0, 0},
         0,
         true,
         {{0, 0x0d, 0x221, 0, false}, {13, 0x10, 1, 1, false}},
         11},
        {3,
         {7, 14, 13, 13},
         {0x400, 0x22, 0x200022, 0},
         1,
         true,
         {{14, 0x0d, 0x603, 0, false}, {14, 0x10, 1, 1, false}},
         15},
        {2, {0, 3, 13, 13}, {0, 0, 0, 0}, 0, false, {}, 0},
        {2, {3, 13, 13, 13}, {0, 0, 0, 0}, 0, false, {}, 0},
        {5, {0, 13, 13, 13}, {0, 0, 0, 0}, 0, false, {}, 0},
    };
    for (const auto &c : passes) {
        const std::string label = std::to_string(c.layers) + " layers, first op " + std::to_string(c.ops[0]);
        ModelMaterialModeSet(c.mode);
        memcpy(m_ops, c.ops, sizeof(m_ops));
        memcpy(m_arguments, c.arguments, sizeof(m_arguments));
        MdlMtlLayerList list = List(c.layers);
        // The fixture's arrays hold four entries, so the five-layer row brings its own. Its ops, 0
        // and then 13, would be accepted in a shorter list, which leaves the count as the reason
        // for refusal.
        HGrTexture five[5] = {m_textures[0], m_textures[1], m_textures[2], m_textures[3], m_textures[3]};
        u32 fiveOps[5] = {0, 13, 13, 13, 13}, fiveArgs[5] = {};
        i32 fiveSources[5] = {}, fiveTransforms[5] = {-1, -1, -1, -1, -1};
        if (c.layers == 5) list = {5, five, fiveOps, fiveArgs, fiveSources, fiveTransforms};
        const Made made = Describe(ModelMaterialCreateFadePass(list, 0, 2));
        if (!c.made) {
            EXPECT_EQ(made.kind, (u32)GR_SHADER_KINDS) << label;
            continue;
        }
        ASSERT_EQ(made.kind, (u32)GR_SHADER_KIND_PASSES) << label;
        EXPECT_EQ(made.sortOrder, c.sortOrder) << label;
        ASSERT_EQ(made.passes.size(), 1u) << label;
        EXPECT_EQ(made.passes[0].bufferOp, 7u) << label;
        ASSERT_EQ(made.passes[0].stages.size(), c.stages.size()) << label;
        // The passArgument column is filled in to complete the Stage rows but is not compared
        // here.
        for (size_t s = 0; s < c.stages.size(); ++s) {
            EXPECT_EQ(made.passes[0].stages[s].colorOp, c.stages[s].colorOp) << label << " " << s;
            EXPECT_EQ(made.passes[0].stages[s].alphaOp, c.stages[s].alphaOp) << label << " " << s;
            EXPECT_EQ(made.passes[0].stages[s].word, c.stages[s].word) << label << " " << s;
            EXPECT_EQ(made.passes[0].stages[s].layer, c.stages[s].layer) << label << " " << s;
        }
    }
}

TEST_F(MdlMtlTest, TheGlowProgramIsTheAssembledShaderWithItsTwelveConstants) {
    // This test reads the built-in program directly and creates no material first, so it brings
    // the model textures up itself; TearDown shuts them down.
    ModelTexInitialize();
    CIGrMaterialProgram *program = GrMaterialProgramGetObject(ModelTexGetBuiltins().glowProgram);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->m_kind, GR_MATERIAL_PROGRAM_PIXEL);
    EXPECT_EQ(program->m_bytes, 100u);
    // The first four bytes of the code are the shader's version token. They are copied out, so the
    // check makes no assumption about the alignment of m_code.
    u32 version;
    memcpy(&version, program->m_code, 4);
    EXPECT_EQ(version, 0xFFFF0101u); // ps_1_1
    ASSERT_NE(program->m_names, nullptr);
    // Asserted rather than expected, because the lines below index entries 0 and 11.
    ASSERT_EQ(program->m_names->Count(), 12u);
    EXPECT_STREQ(program->m_names->Names()[0], "grConstColor");
    EXPECT_STREQ(program->m_names->Names()[11], "grHalf");
}

// A glow material drawn on the software device: a square of two solid textures and a vertex colour,
// against the glow formula colour = t0 vc + t1 saturate(2 t0.a - 1).
class MdlGlowPictureTest : public testing::Test {
protected:
    static constexpr u32 WIDTH = 16, HEIGHT = 16;
    void SetUp() override {
        m_device = m_testDevice.Start(WIDTH, HEIGHT);
        ASSERT_NE(m_device, nullptr);
        GrMaterialFileRegister();
    }
    // Runs after a failed assertion too, so each handle is checked before it is closed. The model
    // goes before the material and geoset it was built from, and the textures go before the
    // device.
    void TearDown() override {
        if (m_model) HandleClose(m_model);
        if (m_material) HandleClose(m_material);
        if (m_geoset) HandleClose(m_geoset);
        for (HGrTexture texture : m_textures)
            if (texture) HandleClose(texture);
        if (ModelTexIsInitialized()) ModelTexShutdown();
        m_testDevice.Close();
        g_grMaterialDataSeam.Register(nullptr);
        m_testDevice.Unregister();
    }
    // The square's middle pixel, drawn with the material over black.
    u32 Draw(u32 vertexColor) {
        // The layout must match the vertex format passed below: position, then diffuse colour,
        // then one coordinate pair, 12 + 4 + 8 = 24 bytes with no padding.
        struct Vertex {
            f32 x, y, z;
            u32 color;
            f32 u, v;
        };
        const Vertex square[4] = {{0, 0, 0, vertexColor, 0, 0},
                                  {1, 0, 0, vertexColor, 1, 0},
                                  {0, 1, 0, vertexColor, 0, 1},
                                  {1, 1, 0, vertexColor, 1, 1}};
        // Two triangles that share the edge between corners 1 and 2 and wind the same way, so
        // culling would treat both halves alike.
        static const u16 s_indices[6] = {0, 2, 1, 2, 3, 1};
        // The geoset and the model are kept in members for TearDown to close. A second call in one
        // test would overwrite those handles, so a test draws once.
        m_geoset =
            GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0, square, 6, s_indices, 0);
        // The projection covers the unit rectangle, so the unit square fills the target and the
        // middle pixel lies inside it.
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRect{0, 0, 1, 1}, 10);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        m_model = GrModelCreate(1, (const void *const *)&m_geoset, &m_material, nullptr, nullptr);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        // The world transform has to be complete before GrModelSetTransform, and the view and
        // projection before GrModelCaptureView, as the model is rendered with what it was given
        // there.
        GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 0, 1});
        GrModelSetTransform(m_model, 0);
        GrModelCaptureView(m_model);
        // Opaque black adds nothing under a blend, so a blended pixel is simply the material's
        // colour times its alpha.
        GrDeviceClear(m_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, 0xFF000000);
        GrDeviceRenderModels(m_device, 1, &m_model, 0);
        std::vector<u32> pixels(WIDTH * HEIGHT);
        GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, ImgDims{WIDTH, HEIGHT}, pixels.data());
        GrDeviceEndFrame(m_device);
        // Row 8, column 8, index 136. The textures are solid and the vertex colour is the same at
        // each corner, so the exact sample position does not affect the colour.
        return pixels[(HEIGHT / 2) * WIDTH + WIDTH / 2];
    }

    CTestDevice m_testDevice;
    HGrDevice m_device = nullptr;
    HGrTexture m_textures[2] = {};
    HGrMaterial m_material = nullptr;
    HGrGeoset m_geoset = nullptr;
    HGrModel m_model = nullptr;
};

// Maps one 8-bit channel to 0..1; 0x80 becomes 128 / 255, about 0.502.
f32 Channel(u32 color, u32 shift) {
    return (f32)((color >> shift) & 0xFF) / 255.0f;
}

TEST_F(MdlGlowPictureTest, AnOpaqueGlowMaterialMatchesItsFormula) {
    // Without the pixel shader capability two layers would take the pass form, and the formula
    // below would not describe it.
    ASSERT_TRUE(GrDeviceGetMetric(m_device, GR_METRIC_CAPS) & DX_CAPS_PIXEL_SHADER_11);
    const u32 base = 0xC0806040, glow = 0xFF2040A0, vertex = 0xFF80C0FF; // t0 alpha 0.75: g = 0.5
    m_textures[0] = GrTextureCreateSolidColor(base);
    m_textures[1] = GrTextureCreateSolidColor(glow);
    const u32 ops[2] = {0, 13}, arguments[2] = {0, 0};
    const i32 sources[2] = {0, 0}, transforms[2] = {-1, -1};
    m_material =
        ModelMaterialCreateShaded({2, m_textures, ops, arguments, sources, transforms}, 0, 2, nullptr, false);
    ASSERT_NE(m_material, nullptr);
    ASSERT_EQ(GrMaterialGetObject(m_material)->m_shader->m_kind, (u32)GR_SHADER_KIND_BINARY);
    // Red as an example: 0x80 and 0x80 multiply to about 0.252, the glow 0x20 times g = 0.506 adds
    // about 0.063, so roughly 0.315, or 80 of 255, is expected.
    const u32 pixel = Draw(vertex);
    const f32 g = std::fmin(std::fmax(2 * Channel(base, 24) - 1, 0.0f), 1.0f);
    for (u32 shift : {16u, 8u, 0u}) {
        const f32 want =
            std::fmin(Channel(base, shift) * Channel(vertex, shift) + Channel(glow, shift) * g, 1.0f);
        // Three 8-bit steps of tolerance leave room for rounding in the textures, the shader
        // arithmetic and the target.
        EXPECT_NEAR(Channel(pixel, shift), want, 3.0f / 255)
            << "channel at bit " << shift << ", pixel " << std::hex << pixel;
    }
}

TEST_F(MdlGlowPictureTest, ABlendedGlowMaterialTakesItsAlphaFromTheBaseTexture) {
    // t0 alpha 0.25: no glow (g = 0), alpha = saturate(2 x 0.25) x the model colour's alpha (opaque), over
    // black.
    const u32 base = 0x40C08040, glow = 0xFFFFFFFF, vertex = 0xFFFF8080;
    // The second texture is white, so any glow that leaked through would brighten the pixel far
    // beyond the tolerance.
    m_textures[0] = GrTextureCreateSolidColor(base);
    m_textures[1] = GrTextureCreateSolidColor(glow);
    const u32 ops[2] = {0, 13}, arguments[2] = {0, 0};
    const i32 sources[2] = {0, 0}, transforms[2] = {-1, -1};
    // Sort order 11 instead of 2 picks the blended glow form for the same kind of list.
    m_material = ModelMaterialCreateShaded({2, m_textures, ops, arguments, sources, transforms}, 0, 11,
                                           nullptr, false);
    ASSERT_NE(m_material, nullptr);
    const u32 pixel = Draw(vertex);
    const f32 alpha = std::fmin(2 * Channel(base, 24), 1.0f);
    for (u32 shift : {16u, 8u, 0u}) {
        // The glow term is left out because g is 0. Red gives 0.753 x 1 x 0.502, about 0.378, or
        // 96 of 255; drawn opaque it would be 192.
        const f32 want = Channel(base, shift) * Channel(vertex, shift) * alpha;
        EXPECT_NEAR(Channel(pixel, shift), want, 3.0f / 255)
            << "channel at bit " << shift << ", pixel " << std::hex << pixel;
    }
}

} // namespace

} // namespace mdlmtl_test
