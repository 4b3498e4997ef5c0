// Frame image lists: page sizes, the placement of images on pages, the free-index stack, page materials
// that follow their page textures, blits, copies and composed images. The art sheet is a 256 x 128 TGA of
// 32 x 32 cells written by the test (tests/engine/frame/frtestart.h).
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/frame/frame.h"
#include "engine/frame/frint.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtexint.h"
#include "tests/engine/frame/frtestart.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace frimglist_test {

namespace {

// Reads one 32-bit texel from the first entry of m_bits, where rows are m_dims.cx texels apart.
// Coordinates are not range-checked and the format is taken to be 32-bit, which is why lists read
// this way are created as GR_FORMAT_ARGB8888. Texel (48, 34) of the 256-wide sheet is entry 34 *
// 256 + 48 = 8752.
u32 Texel(HGrTexture texture, u32 x, u32 y) {
    auto *data = (CIGrTexture2dData *)IGrTextureFromHandle(texture)->m_data;
    return ((const u32 *)data->m_bits[0])[y * data->m_dims.cx + x];
}

// Tests compare the objects behind the handles, so two handles to one material count as equal.
CRefObject *MaterialObject(HGrMaterial material) {
    return HandleGetObject(material, GR_MATERIAL_ACCESS_KEY);
}

// Fixture that owns all lists, handles and files a test opens; tests hand them over through Keep,
// KeepHandle or ArtSheet and must not close them themselves.
class FrameImageListTest : public testing::Test {
protected:
    void SetUp() override {
        GrMaterialRegister();
        GrTextureRegister();
        GrTextureSetThrottle(0);
    }
    void TearDown() override {
        // Everything is closed and the file system has gone idle before the two seams are
        // unregistered, so no close runs without its hooks. m_dir is a member and outlives this
        // function, so its files are no longer open when it is destroyed.
        for (HFrameImageList list : m_lists) HandleClose(list);
        for (const void *handle : m_handles) HandleClose(handle);
        for (HFile file : m_held) HandleClose(file);
        ExeFileWaitAllClosed();
        GrTextureSetThrottle(1);
        g_grMaterialSeam.Register(nullptr);
        g_grTextureSeam.Register(nullptr);
    }
    // A null list passes through without being stored, so the caller can still assert on the
    // result.
    HFrameImageList Keep(HFrameImageList list) {
        if (list) m_lists.push_back(list);
        return list;
    }
    // Textures and materials share one vector as const void pointers; the caller gets the same
    // handle back, not a second reference.
    template <typename H> H KeepHandle(H handle) {
        m_handles.push_back(handle);
        return handle;
    }
    // The art sheet, read once through a handle kept open so that the texture load finds it at once.
    std::u16string ArtSheet() {
        const std::string path = m_dir.File("sheet.tga");
        TestWriteArtSheet(path);
        // Each path byte becomes one UTF-16 unit, which holds for ASCII paths.
        std::u16string wide(path.begin(), path.end());
        HFile file = FileOpen(wide.c_str(), FILE_OPEN_READ, nullptr);
        u32 bytes;
        // The inner lock runs first and its pointer goes straight to the unlock; only the read it
        // forces matters, not the data.
        FileUnlockData(file, FileLockData(file, &bytes));
        m_held.push_back(file);
        return wide;
    }
    HGrTexture Solid(u32 argb, u32 size) {
        std::vector<u32> pixels(size * size, argb);
        const void *bits = pixels.data();
        // The single pointer in bits matches the level count of 1; a size of 8 gives 64 equal
        // texels.
        return KeepHandle(GrTextureCreate(&bits, GR_FORMAT_ARGB8888, {size, size}, 1, GR_TEXTURE_BLIT_SOURCE));
    }
    TestTempDir m_dir;
    std::vector<HFrameImageList> m_lists;
    std::vector<const void *> m_handles;
    std::vector<HFile> m_held;
};

TEST_F(FrameImageListTest, SmallImagesGetOnePowerOfTwoPageEach) {
    // 24 rounds up to a 32-texel page, and a second image would need 48, so image n sits alone at
    // the origin of page n and the page count follows the index.
    HFrameImageList list = Keep(FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, {24, 24}, 123));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(FrameImageListGetPageDims(list).x, 32u);
    EXPECT_EQ(FrameImageListGetPageDims(list).y, 32u);
    EXPECT_EQ(FrameImageListGetImageDims(list).x, 24u);
    for (u32 n = 0; n < 3; ++n) {
        EXPECT_EQ(FrameImageListAllocImage(list), n);
        FrameImagePos pos;
        FrameImageListGetPage(list, n, 0, &pos);
        EXPECT_EQ(pos.x, 0u);
        EXPECT_EQ(pos.y, 0u);
        EXPECT_EQ(FrameImageListGetPageCount(list, 0), n + 1);
    }
    // Wider images get wider pages; the largest page is 512.
    HFrameImageList wide = Keep(FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, {300, 20}, 0));
    // Each axis is rounded on its own: 300 becomes 512 and 20 becomes 32.
    EXPECT_EQ(FrameImageListGetPageDims(wide).x, 512u);
    EXPECT_EQ(FrameImageListGetPageDims(wide).y, 32u);
}

// A page must hold one image: sizes above 512 (and 0) make no list.
TEST_F(FrameImageListTest, ImageSizesAbove512MakeNoList) {
    // One bad axis is enough to refuse the list, whichever it is; 512 x 512 is the largest size
    // accepted.
    EXPECT_EQ(FrameImageListCreate(0, 7, 0, {513, 8}, 0), nullptr);
    EXPECT_EQ(FrameImageListCreate(0, 7, 0, {8, 1024}, 0), nullptr);
    EXPECT_EQ(FrameImageListCreate(0, 7, 0, {0, 8}, 0), nullptr);
    EXPECT_NE(Keep(FrameImageListCreate(0, 7, 0, {512, 512}, 0)), nullptr);
    // A null list answers with zeros. Index 0 is also the first index of a real list, so the
    // return value alone does not show a failure.
    EXPECT_EQ(FrameImageListGetImageDims(nullptr).x, 0u);
    EXPECT_EQ(FrameImageListAllocImage(nullptr), 0u);
}

TEST_F(FrameImageListTest, FreedIndicesComeBackLastFreedFirst) {
    HFrameImageList list = Keep(FrameImageListCreate(0, 7, 0, {16, 16}, 0));
    for (u32 n = 0; n < 7; ++n) FrameImageListAllocImage(list);
    // Indices 0 to 6 are taken; freeing 3 and then 5 leaves 5 on top of the stack. Once both are
    // handed out again the stack is empty, and the next index is the unused 7.
    FrameImageListFreeImage(list, 3);
    FrameImageListFreeImage(list, 5);
    EXPECT_EQ(FrameImageListAllocImage(list), 5u);
    EXPECT_EQ(FrameImageListAllocImage(list), 3u);
    EXPECT_EQ(FrameImageListAllocImage(list), 7u);
}

TEST_F(FrameImageListTest, ImagesOfAnArtSheet) {
    const std::u16string art = ArtSheet();
    // The sheet holds 8 x 4 = 32 cells, so 40 images need a second page.
    HFrameImageList list =
        Keep(FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, 7, 0, {32, 32}, {256, 128}, art.c_str(), 40));
    ASSERT_NE(list, nullptr);
    struct Case {
        u32 index, page, x, y;
    };
    // Cells run row by row: 9 is column 1 of row 1, at (32, 32), and 39 is cell 7 of page 1, at
    // (224, 0).
    const Case cases[] = {{0, 0, 0, 0}, {9, 0, 32, 32}, {31, 0, 224, 96}, {32, 1, 0, 0}, {39, 1, 224, 0}};
    CRefObject *page0 = nullptr;
    for (const Case &c : cases) {
        FrameVec2 dims, pos;
        HGrMaterial material = KeepHandle(FrameImageListGetImage(list, c.index, &dims, &pos));
        ASSERT_NE(material, nullptr);
        // The rectangle starts half a texel inside the cell and is one texel smaller than it,
        // running from the first texel's centre to the last one's. For cell 9, x is 32.5 / 256 and
        // the width 31 / 256, which keeps filtering from reaching the neighbouring cells.
        EXPECT_FLOAT_EQ(pos.x, (float)c.x / 256 + 0.5f / 256) << c.index;
        EXPECT_FLOAT_EQ(pos.y, (float)c.y / 128 + 0.5f / 128) << c.index;
        EXPECT_FLOAT_EQ(dims.x, 32.0f / 256 - 1.0f / 256);
        EXPECT_FLOAT_EQ(dims.y, 32.0f / 128 - 1.0f / 128);
        if (!page0) page0 = MaterialObject(material);
        // The page is checked through material identity: images of page 0 share one material and
        // those of page 1 have another. This needs the first case to lie on page 0.
        EXPECT_EQ(MaterialObject(material) == page0, c.page == 0) << c.index;
    }
    // The sheet's cell 9 is its own colour.
    FrameImagePos pos;
    HGrTexture sheet = FrameImageListGetPage(list, 9, 0, &pos);
    EXPECT_EQ(Texel(sheet, pos.x + 16, pos.y + 2), TestArtCellColor(9));
    // The art needs a name and room for one image.
    EXPECT_EQ(FrameImageListCreateFromArt(0, 7, 0, {32, 32}, {16, 128}, art.c_str(), 1), nullptr);
    EXPECT_EQ(FrameImageListCreateFromArt(0, 7, 0, {32, 32}, {256, 128}, nullptr, 1), nullptr);
}

// A blit that has to create a page texture drops the page's material: the next request builds a new one.
TEST_F(FrameImageListTest, BlitIntoANewLayerPageRebuildsTheMaterial) {
    const std::u16string art = ArtSheet();
    HFrameImageList list =
        Keep(FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, 7, 0, {32, 32}, {256, 128}, art.c_str(), 32));
    FrameImageListAddLayer(list, GR_FORMAT_ARGB8888, 7, 0);
    FrameVec2 dims, pos;
    // Both requests come before any change and must give the same object. The handle stays open to
    // the end, so a material built later cannot reuse the address and pass for the old one.
    HGrMaterial before = KeepHandle(FrameImageListGetImage(list, 4, &dims, &pos));
    HGrMaterial again = KeepHandle(FrameImageListGetImage(list, 4, &dims, &pos));
    EXPECT_EQ(MaterialObject(before), MaterialObject(again));
    const u32 rect[4] = {0, 0, 8, 8};
    FrameImageListBlit(list, 4, {4, 4}, Solid(0xFFFF0000, 8), rect, 0, 2);
    EXPECT_EQ(FrameImageListGetPageCount(list, 1), 1u);
    HGrMaterial after = KeepHandle(FrameImageListGetImage(list, 4, &dims, &pos));
    EXPECT_NE(MaterialObject(after), MaterialObject(before));
    // The red square landed on layer 1 at image 4's place plus the offset.
    FrameImagePos at;
    HGrTexture layer1 = FrameImageListGetPage(list, 4, 1, &at);
    // Image 4 is in column 4 of row 0, so x is 4 * 32 = 128. The square starts at offset 4 and is
    // 8 wide, so offset 12 is the first texel beyond it and still zero.
    EXPECT_EQ(at.x, 128u);
    EXPECT_EQ(Texel(layer1, at.x + 4, at.y + 4), 0xFFFF0000u);
    EXPECT_EQ(Texel(layer1, at.x + 12, at.y + 4), 0u);
}

TEST_F(FrameImageListTest, DrawCopyAndRender) {
    HFrameImageList a = Keep(FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, {24, 24}, 0));
    HFrameImageList b = Keep(FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, {24, 24}, 0));
    // The image copied has index 1, on the second page of its list, while the target is index 0 of
    // the other, so source and target places differ.
    const u32 first = FrameImageListAllocImage(a), second = FrameImageListAllocImage(a);
    const u32 target = FrameImageListAllocImage(b);
    FrameImageListDrawTexture(a, second, Solid(0xFF00FF00, 32), {4, 4}, 0, 0);
    FrameImageListCopyImage(b, target, a, second, 0);
    FrameVec2 size, pos;
    HGrTexture composed = KeepHandle(FrameImageListRenderImage(b, target, &size, &pos));
    EXPECT_FLOAT_EQ(pos.x, 0.5f / 32);
    // 24 texels less one, over the 32-texel page.
    EXPECT_FLOAT_EQ(size.x, 23.0f / 32);
    // Texel 23 is the last of the 24-texel image; 24 must stay empty although the source texture
    // is 32 wide.
    EXPECT_EQ(Texel(composed, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(Texel(composed, 23, 23), 0xFF00FF00u);
    EXPECT_EQ(Texel(composed, 24, 24), 0u);
    (void)first;
    // Copies between lists of different image sizes are refused.
    HFrameImageList small = Keep(FrameImageListCreate(0, 7, 0, {16, 16}, 0));
    FrameImageListAllocImage(small);
    // The image sizes differ, 16 against 24. The expected text quotes the asserted expression, so
    // renaming those members means changing it here too.
    TestExpectAssertion([&] { FrameImageListCopyImage(small, 0, a, 0, 0); }, "m_imgDims == srcList.m_imgDims");
}

} // namespace

} // namespace frimglist_test
