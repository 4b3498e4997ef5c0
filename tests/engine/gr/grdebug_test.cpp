/*
 * Checks how a debug mode set on the device changes what reaches the back end and which material a
 * draw ends up with. The fixture runs a device over a recording back end. The first two tests set
 * a mode, issue work, flush, then read the recorded commands back by type. The last two skip the
 * log and question the debug renderer directly, first about its slots and then about how shader
 * and material flags pick one.
 */
#include "engine/gr/grdebug.h"

#include "engine/gr/grdev.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtrans.h"
#include "tests/engine/gr/grrecord.h"
#include "tests/engine/gr/grtestutil.h"

#include <gtest/gtest.h>

namespace grdebug_test {

namespace {

class GrDebugTest : public testing::Test {
protected:
    // The material and debug seams are registered before the device is created, and the log is
    // cleared last so that no test counts commands recorded during setup.
    void SetUp() override {
        GrTransformInit();
        GrMaterialRegister();
        GrDebugRegister();
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        GrDeviceSetMode(m_device, GR_MODE_HIDDEN);
        GrDeviceValidate(m_device);
        m_backEnd.Clear();
    }
    // The device is closed while both seams are still registered; only then are they emptied, so
    // nothing carries over to the next test.
    void TearDown() override {
        HandleClose(m_device);
        g_grDebugSeam.Register(nullptr);
        g_grMaterialSeam.Register(nullptr);
        GrTransformInit();
    }
    // The result points into the back end's log instead of copying it, so use it before the next
    // Clear.
    std::vector<const RecordedCommand *> Of(u32 type) const {
        std::vector<const RecordedCommand *> found;
        for (const RecordedCommand &c : m_backEnd.m_log)
            if (c.m_type == type) found.push_back(&c);
        return found;
    }
    // Null in modes 0 and 1, which have no renderer. Fetch it again after each mode change instead
    // of keeping the pointer.
    CIGrDebugRenderer *Renderer() {
        return (CIGrDebugRenderer *)IGrDeviceGetDebugRenderer(GrDeviceGetDefaultId());
    }

    RecordingBackEnd m_backEnd;
    HGrDevice m_device = nullptr;
};

TEST_F(GrDebugTest, EveryModeChangeTellsTheBackEndWhetherToShowItsOverlay) {
    // Mode 1 comes first and again after mode 5, so the overlay is also checked when a renderer
    // has to go away.
    const struct {
        u32 mode;
        bool renderer;
        u32 show;
    } cases[] = {{1, false, 1}, {0, false, 0}, {2, true, 0}, {3, true, 0},
                 {4, true, 0},  {5, true, 0},  {1, false, 1}};
    for (const auto &c : cases) {
        m_backEnd.Clear();
        GrDeviceSetDebugMode(m_device, c.mode);
        GrDeviceFlush(m_device);
        EXPECT_EQ(Renderer() != nullptr, c.renderer) << c.mode;
        auto hud = Of(DDI_CMD_PERF_HUD);
        // Exactly one command per change, even when the overlay stays off, as from mode 2 to 3.
        ASSERT_EQ(hud.size(), 1u) << c.mode;
        EXPECT_EQ(hud[0]->m_bytes.size(), 12u);
        EXPECT_EQ(hud[0]->As<DdiCmdPerfHud>().show, c.show) << c.mode;
    }
    GrDeviceSetDebugMode(m_device, 0);
}

TEST_F(GrDebugTest, ModesTwoAndThreeForceTheColourClear) {
    const struct {
        u32 mode;
        u32 flags;
        u32 color;
    } cases[] = {
        {0, 2, 0xFFFFFFFF}, {2, 3, 0x00000080}, {3, 3, 0x00000080}, {4, 2, 0xFFFFFFFF}, {5, 2, 0xFFFFFFFF}};
    for (const auto &c : cases) {
        GrDeviceSetDebugMode(m_device, c.mode);
        m_backEnd.Clear();
        // The request carries flag 2 alone. Modes 2 and 3 add flag 1, giving 3, and replace the
        // white with 0x80; the other modes pass both values through.
        GrDeviceClear(m_device, 2, 0xFFFFFFFF);
        GrDeviceFlush(m_device);
        auto clears = Of(DDI_CMD_CLEAR);
        ASSERT_EQ(clears.size(), 1u) << c.mode;
        EXPECT_EQ(clears[0]->As<DdiCmdClear>().flags, c.flags) << c.mode;
        EXPECT_EQ(clears[0]->As<DdiCmdClear>().color, c.color) << c.mode;
    }
    GrDeviceSetDebugMode(m_device, 0);
}

TEST_F(GrDebugTest, SlotsHoldTheirMaterialsDrawInfo) {
    for (u32 mode = 2; mode < GR_DEBUGS; ++mode) {
        GrDeviceSetDebugMode(m_device, mode);
        CIGrDebugRenderer *renderer = Renderer();
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->m_slotCount, mode == 5 ? 6u : 2u);
        EXPECT_EQ(renderer->m_forceClear, mode == 2 || mode == 3 ? 1u : 0u);
        for (u32 slot = 0; slot < renderer->m_slotCount; ++slot) {
            const GrDebugSlot &s = renderer->m_slots[slot];
            ASSERT_NE(s.m_material, nullptr);
            GrMaterialDrawInfo info;
            IGrMaterialGetDrawInfo((CIGrMaterial *)s.m_material, &info);
            EXPECT_EQ(s.m_shaderId, info.shaderId);
            EXPECT_EQ(s.m_textureSetId, info.textureSetId);
            // Slots come in pairs: both carry 0x100, and the odd one adds 0x80, the bit that
            // selects it.
            EXPECT_EQ(s.m_materialFlags & 0x180, slot % 2 ? 0x180u : 0x100u) << mode << " " << slot;
        }
        // Every slot of the six has its own texture, so its own texture set.
        if (mode == 5)
            for (u32 slot = 1; slot < 6; ++slot)
                EXPECT_NE(renderer->m_slots[slot].m_textureSetId, renderer->m_slots[slot - 1].m_textureSetId);
    }
    GrDeviceSetDebugMode(m_device, 0);
}

TEST_F(GrDebugTest, SelectionBySlotFlags) {
    // In mode 5 the slot is a pair's base plus 1 if the material has 0x80. The base is 4 for
    // material flag 0x20000, 0x40000 or 0x80000, otherwise 2 for shader flag 0x04000000, otherwise
    // 0. So 0x20080 gives 4 + 1 = 5, and 0x40000 outranks the shader flag. Modes 2 and 4 have one
    // pair, so only 0x80 counts.
    const struct {
        u32 mode;
        u32 shaderFlags;
        u32 materialFlags;
        u32 slot;
    } cases[] = {
        {2, 0, 0, 0},          {2, 0x04000000, 0x80, 1},
        {4, 0, 0x20000, 0},    {4, 0, 0x20080, 1},
        {5, 0, 0, 0},          {5, 0, 0x80, 1},
        {5, 0x04000000, 0, 2}, {5, 0x04000000, 0x80, 3},
        {5, 0, 0x20080, 5},    {5, 0x04000000, 0x40000, 4},
        {5, 0, 0x80000, 4},
    };
    for (const auto &c : cases) {
        GrDeviceSetDebugMode(m_device, c.mode);
        const CIGrDebugRenderer *renderer = Renderer();
        EXPECT_EQ(renderer->SelectSlot(c.shaderFlags, c.materialFlags), c.slot)
            << c.mode << " " << c.shaderFlags << " " << c.materialFlags;
        // The flags are both input and output: Select picks the slot from them, then overwrites
        // them with the slot's own. The 999s are only placeholders to be replaced.
        u32 shaderId = 999, shaderFlags = c.shaderFlags, textureSetId = 999, materialFlags = c.materialFlags;
        renderer->Select(&shaderId, &shaderFlags, &textureSetId, &materialFlags);
        const GrDebugSlot &slot = renderer->m_slots[c.slot];
        EXPECT_EQ(shaderId, slot.m_shaderId);
        EXPECT_EQ(shaderFlags, slot.m_shaderFlags);
        EXPECT_EQ(textureSetId, slot.m_textureSetId);
        EXPECT_EQ(materialFlags, slot.m_materialFlags);
    }
    GrDeviceSetDebugMode(m_device, 0);
}

} // namespace

} // namespace grdebug_test
