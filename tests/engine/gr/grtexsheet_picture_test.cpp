// Texture sheets as render targets on the software device: each cell is drawn into through the sheet's
// texture with the viewport of its rectangle, then the whole sheet is shown on the back buffer and every cell
// holds what was drawn into it, nothing of its neighbours.
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "tests/engine/gr/grtestdevice.h"

#include <gtest/gtest.h>
#include <vector>

namespace grtexsheet_picture_test {

namespace {

constexpr u32 WIDTH = 64, HEIGHT = 64;

class GrTexSheetPictureTest : public testing::Test {
protected:
    void SetUp() override {
        m_device = m_testDevice.Start(WIDTH, HEIGHT);
        ASSERT_NE(m_device, nullptr);
    }
    void TearDown() override {
        m_testDevice.Close();
        m_testDevice.Unregister();
    }
    // A quad over the unit square of an orthographic view, in the material.
    void DrawQuad(HGrMaterial material, u32 color) {
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRect{0, 0, 1, 1}, 10);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        HGrModel quad = GrModelCreateQuad({0, 0, 1, 1}, 1, GR_BUILD_TEXCOORDS_UNIT, material);
        GrModelSetColor(quad, color);
        GrModelSetTransform(quad, 0);
        GrModelCaptureView(quad);
        GrDeviceRenderModels(m_device, 1, &quad, 0);
        m_quads.push_back(quad);
    }

    std::vector<HGrModel> m_quads; // closed after the frame that draws them
    CTestDevice m_testDevice;
    HGrDevice m_device = nullptr;
};

TEST_F(GrTexSheetPictureTest, CellsAreDrawnIntoThroughTheSheetsTargetAndShownFromIt) {
    HGrTextureSheet sheet = GrTextureSheetCreate({64, 64});
    struct Cell {
        ImgDims dims;
        u32 clear, quad;
        ImgRect rect;
        HGrTexture texture;
    };
    // Three cells: two cleared, one cleared and drawn over in part by a solid quad.
    Cell cells[3] = {
        {{32, 64}, 0xFFFF0000, 0}, {{32, 32}, 0xFF00FF00, 0}, {{32, 32}, 0xFF0000FF, 0xFFFFFFFF}};
    HGrMaterial white = GrMaterialCreateSolidColor(0xFFFFFFFF);
    for (Cell &cell : cells) {
        cell.texture = GrTextureSheetAllocate(sheet, cell.dims, &cell.rect);
        ASSERT_NE(cell.texture, nullptr);
        GrDeviceSetRenderTarget(m_device, cell.texture, true);
        GrDeviceSetViewport(m_device, GrTextureSheetViewport(sheet, cell.rect));
        GrDeviceClear(m_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, cell.clear);
        if (cell.quad) DrawQuad(white, cell.quad);
        GrDeviceSetRenderTarget(m_device, nullptr, true);
    }
    GrDeviceSetViewport(m_device, {0, 0, 1, 1});

    // The whole sheet on the back buffer, one texel a pixel.
    HGrTexture whole = GrTextureSheetGetTexture(sheet);
    const u32 op = GR_TEXOP_LOAD, texFlags = 0;
    const i32 noTransform = -1;
    HGrMaterial shown = GrMaterialCreate(1, &whole, &op, &texFlags, nullptr, &noTransform, 0, GR_SORT_OPAQUE);
    GrDeviceClear(m_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, 0xFF000000);
    DrawQuad(shown, 0xFFFFFFFF);
    std::vector<u32> pixels(WIDTH * HEIGHT);
    GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, ImgDims{WIDTH, HEIGHT}, pixels.data());
    GrDeviceEndFrame(m_device);
    for (HGrModel quad : m_quads) HandleClose(quad);

    // The unit quad shows the sheet one texel a pixel: texel (x, y) lands on pixel (x, y), so a cell drawn
    // into its rectangle's rows is seen there (the cells above and below one another tell a mirror).
    auto at = [&](u32 x, u32 y) { return pixels[y * WIDTH + x] | 0xFF000000; };
    for (const Cell &cell : cells) {
        const u32 cx = (cell.rect.x0 + cell.rect.x1) / 2, cy = (cell.rect.y0 + cell.rect.y1) / 2;
        const u32 expected = cell.quad ? cell.quad : cell.clear;
        // The quad of the unit square covers the whole cell: its viewport maps the view onto the cell.
        EXPECT_EQ(at(cx, cy), expected) << std::hex << at(cx, cy);
        EXPECT_EQ(at(cell.rect.x0 + 1, cell.rect.y0 + 1), expected);
        EXPECT_EQ(at(cell.rect.x1 - 2, cell.rect.y1 - 2), expected);
    }
    for (Cell &cell : cells) HandleClose(cell.texture);
    for (HGrMaterial m : {white, shown}) HandleClose(m);
    HandleClose(whole);
    HandleClose(sheet);
}

} // namespace

} // namespace grtexsheet_picture_test
