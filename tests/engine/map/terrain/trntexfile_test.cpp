// Tile texture files: the bloat of a plain DXT3 texture (identical twice, the pieces cut from the right
// quadrants, the average colour), the read of tile files and what makes it fall back to the solid white
// texture (a DXT1 texture, a colour chunk of 3 bytes, a trailer pointing outside the file), and the
// write-back of the bloated bytes into the archive file the tile names.
#include "engine/map/terrain/trntexfile.h"

#include "base/rtl/arc/arcfile.h"
#include "base/rtl/handle.h"
#include "base/rtl/riff.h"
#include "engine/gr/grimage.h"
#include "engine/map/terrain/trnblock.h"
#include "tests/engine/map/maptestutil.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace trntexfile_test {

using maptest::LogCapture;

// A 256 x 256 texture file (DDS) of the format whose four 128 x 128 quadrants are uniform in the colours
// (RGB 565; top-left, top-right, bottom-left, bottom-right), opaque.
std::vector<u8> Texture(const u16 colors[4], u32 format = GR_FORMAT_DXT3) {
    const ImgDims dims = {256, 256};
    void **image = GrImageAlloc(format, dims, 1, nullptr);
    const u32 blockBytes = format == GR_FORMAT_DXT1 ? 8 : 16;
    for (u32 by = 0; by < 64; ++by)
        for (u32 bx = 0; bx < 64; ++bx) {
            u8 *b = (u8 *)image[0] + (by * 64 + bx) * blockBytes;
            memset(b, 0, blockBytes);
            u8 *color = b + blockBytes - 8;
            if (blockBytes == 16) memset(b, 0xFF, 8);
            const u16 c = colors[(by >= 32 ? 2 : 0) + (bx >= 32 ? 1 : 0)];
            color[0] = color[2] = (u8)c;
            color[1] = color[3] = (u8)(c >> 8);
        }
    TArray<u8> file;
    EXPECT_NE(GrImageEncode(&file, u"dds", image, nullptr, format, dims, 1), 0u);
    GrImageFree(image);
    return std::vector<u8>(file.Ptr(), file.Ptr() + file.Count());
}

std::vector<u8> Bloat(const std::vector<u8> &texture) {
    TArray<u8> out;
    EXPECT_TRUE(TrnTexFileBloat(texture.data(), (u32)texture.size(), &out));
    return std::vector<u8>(out.Ptr(), out.Ptr() + out.Count());
}

u32 Read32(const u8 *p) {
    return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
}

// Texel 0 of a piece's first block, as 565.
u16 PieceColor(const TrnTileTexture &t, u32 piece, u32 level = 0) {
    TrnTexel565 texels[16];
    TrnBlockDecodeColors(TrnTileTextureGetPiece(&t, piece, level) + 8, texels);
    return (u16)(texels[0].r << 11 | texels[0].g << 5 | texels[0].b);
}

bool Near565(u16 a, u16 b) {
    auto d = [](int x, int y) { return x > y ? x - y : y - x; };
    return d(a >> 11, b >> 11) <= 1 && d(a >> 5 & 63, b >> 5 & 63) <= 2 && d(a & 31, b & 31) <= 1;
}

class TrnTexFileTest : public testing::Test {
protected:
    void TearDown() override { TrnTileTextureDestroy(&m_tile); }
    TrnTileTexture m_tile{};
};

constexpr u16 A = 0xF800, B = 0x07E0, C = 0x001F, D = 0xFFE0;

TEST_F(TrnTexFileTest, BloatAndParse) {
    const u16 quadrants[4] = {A, B, C, D};
    const std::vector<u8> texture = Texture(quadrants);
    const std::vector<u8> tile = Bloat(texture);
    EXPECT_EQ(Bloat(texture), tile) << "bloating twice gives the same bytes";
    // The trailer: the chunk file's offset, 0, the tag; the chunk file of type 7 lies between.
    ASSERT_GT(tile.size(), 12u);
    const u32 offset = Read32(&tile[tile.size() - 12]);
    EXPECT_EQ(Read32(&tile[tile.size() - 8]), 0u);
    EXPECT_EQ(Read32(&tile[tile.size() - 4]), TRN_TILE_FILE_TAG);
    EXPECT_EQ(RiffGetType((u32)tile.size() - 12 - offset, &tile[offset]), TRN_TILE_RIFF_TYPE);
    EXPECT_EQ(memcmp(tile.data(), "ATTX", 4), 0);
    ASSERT_TRUE(TrnTileFileParse(&m_tile, (u32)tile.size(), tile.data()));
    // The four plain quadrants are pieces 12, 2, 5 and 8; turned quadrants keep their colour.
    struct Case {
        u32 piece;
        u16 color;
    } cases[] = {{12, A}, {2, B}, {5, C}, {8, D}, {3, A}, {4, B}, {10, C}, {1, D}, {0, A}, {14, B}};
    for (const Case &c : cases)
        for (u32 level = 0; level < TRN_TILE_PIECE_LEVELS; ++level)
            EXPECT_TRUE(Near565(PieceColor(m_tile, c.piece, level), c.color))
                << "piece " << c.piece << " level " << level << ": " << std::hex
                << PieceColor(m_tile, c.piece, level);
    // Every level of the high-resolution image is there.
    ASSERT_NE(m_tile.hiRes, nullptr);
    for (u32 m = 0; m < TRN_TILE_LEVELS; ++m) EXPECT_NE(m_tile.hiRes[m], nullptr);
}

TEST_F(TrnTexFileTest, AverageColourOfAUniformTile) {
    for (u16 color : {A, B, C, D, (u16)0x8410, (u16)0x4208}) {
        const u16 quadrants[4] = {color, color, color, color};
        const std::vector<u8> tile = Bloat(Texture(quadrants));
        ASSERT_TRUE(TrnTileFileParse(&m_tile, (u32)tile.size(), tile.data()));
        EXPECT_EQ(m_tile.averageColor, color) << std::hex << color;
    }
}

// A tile file rebuilt with its chunk file's colour chunk of the given bytes.
std::vector<u8> WithColourChunk(const std::vector<u8> &tile, const std::vector<u8> &colour) {
    const u32 offset = Read32(&tile[tile.size() - 12]);
    HRiff in = RiffOpen(RIFF_OPEN_IN_PLACE, (u32)tile.size() - 12 - offset, &tile[offset]);
    u32 bytes = 0;
    const u8 *sheet = (const u8 *)RiffChunkReadLock(in, 1, &bytes);
    HRiff out = RiffCreate(TRN_TILE_RIFF_TYPE);
    RiffChunkWriteLock(out, 1)->AddCount(sheet, bytes);
    RiffChunkWriteUnlock(out, 1);
    RiffChunkReadUnlock(in, 1);
    HandleClose(in);
    RiffChunkWriteLock(out, 2)->AddCount(colour.data(), (u32)colour.size());
    RiffChunkWriteUnlock(out, 2);
    TArray<u8> file;
    file.AddCount(tile.data(), offset);
    RiffSave(out, &file);
    HandleClose(out);
    const u8 trailer[12] = {
        (u8)offset, (u8)(offset >> 8), (u8)(offset >> 16), 0, 0, 0, 0, 0, 0x58, 0x54, 0x54, 0x41};
    file.AddCount(trailer, 12);
    return std::vector<u8>(file.Ptr(), file.Ptr() + file.Count());
}

TEST_F(TrnTexFileTest, MalformedTileFilesAreRefused) {
    const u16 quadrants[4] = {A, B, C, D};
    const std::vector<u8> tile = Bloat(Texture(quadrants));
    ASSERT_TRUE(TrnTileFileParse(&m_tile, (u32)WithColourChunk(tile, {0x34, 0x12}).size(),
                                 WithColourChunk(tile, {0x34, 0x12}).data()));
    EXPECT_EQ(m_tile.averageColor, 0x1234);
    std::vector<u8> outside = tile;
    outside[outside.size() - 12] = 0xFF, outside[outside.size() - 11] = 0xFF,
                             outside[outside.size() - 10] = 0xFF;
    std::vector<u8> badTag = tile;
    badTag.back() ^= 1;
    std::vector<u8> nonZero = tile;
    nonZero[nonZero.size() - 8] = 1;
    // The sheet where the image should be: a 128 x 128 image as the high-resolution one.
    std::vector<u8> swapped = tile;
    const u32 offset = Read32(&tile[tile.size() - 12]);
    swapped.erase(swapped.begin(), swapped.begin() + offset);
    const u8 zeroOffset[4] = {0, 0, 0, 0};
    memcpy(&swapped[swapped.size() - 12], zeroOffset, 4);
    const std::vector<u8> cases[] = {
        WithColourChunk(tile, {1, 2, 3}), WithColourChunk(tile, {}), outside, badTag, nonZero, swapped, {},
        {0x58, 0x54, 0x54, 0x41}};
    for (const std::vector<u8> &bytes : cases) {
        TrnTileTexture record{};
        EXPECT_FALSE(TrnTileFileParse(&record, (u32)bytes.size(), bytes.data())) << bytes.size();
        EXPECT_EQ(record.pieces, nullptr);
        TrnTileTextureDestroy(&record);
    }
}

// Tile textures read from files of an archive in the temporary folder.
class TrnTileReadTest : public TrnTexFileTest {
protected:
    void SetUp() override {
        const std::string path = m_dir.File("tiles.dat");
        m_archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(),
                                FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        ArchiveSetDefault(m_archive);
    }
    void TearDown() override {
        TrnTileTextureDestroy(&m_tile);
        ArchiveSetDefault(nullptr);
        HandleClose(m_archive);
        ExeFileWaitAllClosed();
    }
    void Put(u32 id, const std::vector<u8> &bytes) {
        HFile file = FileOpenById(id, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), (u32)bytes.size());
        HandleClose(file);
    }
    std::vector<u8> Get(u32 id) {
        HFile file = FileOpenById(id, FILE_OPEN_READ, nullptr);
        u32 bytes = 0;
        const u8 *data = (const u8 *)FileLockData(file, &bytes);
        std::vector<u8> out(data, data + bytes);
        FileUnlockData(file, data);
        HandleClose(file);
        return out;
    }
    bool Create(u32 id) {
        wchar path[3];
        MakeArchiveFilePath(id, path);
        HFile file = FileOpenById(id, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
        const bool ok = TrnTileTextureCreate(&m_tile, path, file);
        if (file) HandleClose(file);
        return ok;
    }
    TestTempDir m_dir;
    HArchive m_archive = nullptr;
    LogCapture m_log;
};

TEST_F(TrnTileReadTest, APlainTextureIsBloatedInItsArchiveFile) {
    const u16 quadrants[4] = {A, B, C, D};
    const std::vector<u8> texture = Texture(quadrants);
    Put(0x30001, texture);
    ASSERT_TRUE(Create(0x30001));
    EXPECT_EQ(LogCapture::Count("Bloating terrain texture: '0x030001'"), 1u) << LogCapture::All();
    EXPECT_EQ(Get(0x30001), Bloat(texture)) << "the archive file holds the tile file";
    EXPECT_TRUE(Near565(PieceColor(m_tile, 12), A));
    // Read again: no second bloat.
    TrnTileTextureDestroy(&m_tile);
    ASSERT_TRUE(Create(0x30001));
    EXPECT_EQ(LogCapture::Count("Bloating terrain texture"), 1u);
}

TEST_F(TrnTileReadTest, WhatCannotBeReadIsSolidWhite) {
    const u16 quadrants[4] = {A, B, C, D};
    const std::vector<u8> dxt1 = Texture(quadrants, GR_FORMAT_DXT1);
    Put(0x30002, dxt1);
    EXPECT_FALSE(Create(0x30002));
    EXPECT_EQ(LogCapture::Count("Terrain texture '0x030002' failed to load.Solid texture substituted."), 1u)
        << LogCapture::All();
    EXPECT_EQ(Get(0x30002), dxt1) << "nothing written back";
    EXPECT_EQ(m_tile.averageColor, TRN_TILE_SOLID_COLOR);
    EXPECT_EQ(std::u16string(m_tile.name), u"SolidWhite");
    EXPECT_EQ(PieceColor(m_tile, 7, 3), 0xFFFF);
    EXPECT_EQ(((const u8 *)m_tile.hiRes[8])[0], 0xFF) << "opaque";
    // A tile file with a colour chunk of 3 bytes.
    TrnTileTextureDestroy(&m_tile);
    Put(0x30003, WithColourChunk(Bloat(Texture(quadrants)), {1, 2, 3}));
    EXPECT_FALSE(Create(0x30003));
    EXPECT_EQ(m_tile.averageColor, TRN_TILE_SOLID_COLOR);
    // No file at all.
    TrnTileTextureDestroy(&m_tile);
    EXPECT_FALSE(TrnTileTextureCreate(&m_tile, u"missing", nullptr));
    EXPECT_EQ(LogCapture::Count("Terrain texture 'missing' failed to load."), 1u);
}

} // namespace trntexfile_test
