// Textures of the graphics core: creation and flags, copy-on-write, the modification queue and its
// budget, file loading through the name caches, cube textures, sheets and the back-end services.
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgmem.h"
#include "tests/engine/gr/grtestutil.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace grtex_test {

namespace {

std::vector<std::u16string> s_log;
void Sink(u32, const wchar *text) {
    s_log.emplace_back(text);
}

// Searches for part of a message in all lines since the log was last cleared. Tests that loop over
// cases clear it first, or a message from an earlier case would match.
bool Logged(const std::u16string &text) {
    for (const auto &line : s_log)
        if (line.find(text) != std::u16string::npos) return true;
    return false;
}

// Widens byte by byte, which is right for ASCII paths only.
std::u16string Wide(const std::string &text) {
    return std::u16string(text.begin(), text.end());
}

// An ARGB 8888 image of dims with every texel the value, full chain.
struct Image {
    // A level count of 0 asks for the full chain, so count is worked out from the dimensions to
    // cover every level that was allocated. A texel takes four bytes, hence the division of the
    // level size by 4.
    Image(ImgDims dims, u32 value, u32 levels = 0) : dims(dims) {
        bits = ImgAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
        count = levels ? levels : ImgCalcLevelCount(dims);
        for (u32 level = 0; level < count; ++level) {
            u32 *texels = (u32 *)bits[level];
            u64 n = ImgFmtCalcLevelSize(GR_FORMAT_ARGB8888, dims, level) / 4;
            for (u64 i = 0; i < n; ++i) texels[i] = value;
        }
    }
    // The image owns its bits. Copying an Image would free them twice, which is why the cube test
    // keeps its faces behind unique_ptr.
    ~Image() { MemFree(bits); }
    ImgDims dims;
    void **bits;
    u32 count;
};

// Casts without a check, so it is for 2D textures only; the cube test does its own cast. Fetch the
// data again after a modification, because changing a shared texture gives the handle new data.
CIGrTexture2dData *Data(HGrTexture texture) {
    return (CIGrTexture2dData *)IGrTextureFromHandle(texture)->m_data;
}

// Reads the top level as 32-bit texels in rows of the texture's width. The texture must be ARGB
// 8888 and have its bits in memory, which an empty texture does not until it is drawn into.
u32 Texel(HGrTexture texture, u32 x, u32 y) {
    CIGrTexture2dData *data = Data(texture);
    return ((const u32 *)data->m_bits[0])[y * data->m_dims.cx + x];
}

// Writes only the top level into the file, so any further levels seen after a load were built by
// the loader.
std::vector<u8> DdsFile(ImgDims dims, u32 value) {
    Image image(dims, value, 1);
    TArray<u8> out;
    EXPECT_TRUE(ImgDdsWrite(image.bits, nullptr, GR_FORMAT_ARGB8888, dims, 1, &out));
    return std::vector<u8>(out.Ptr(), out.Ptr() + out.Count());
}

// Gives each test a registered texture module with the throttle on and a fresh budget, a captured
// log and a temporary folder. Tests that need files arriving late also open an archive and make it
// the default.
class GrTextureTest : public testing::Test {
protected:
    void SetUp() override {
        GrTextureRegister();
        GrTextureSetThrottle(1);
        // The budget spent by an earlier test must not carry over, or modifications expected to
        // run at once would be queued.
        GrTexModResetFrameCount();
        s_log.clear();
        LogSinkAdd(Sink);
    }
    void TearDown() override {
        LogSinkRemove(Sink);
        g_grTextureSeam.Register(nullptr);
        if (m_archive) {
            // The default archive was set with no property context current, so it is cleared the
            // same way and the caller's context is put back. This happens before the archive's
            // handle is closed.
            PropContext *context = PropContextGet();
            PropContextSet(nullptr);
            ArchiveSetDefault(nullptr);
            PropContextSet(context);
            HandleClose(m_archive);
        }
        // Waits for file closes to finish before the temporary folder goes away with the fixture.
        ExeFileWaitAllClosed();
    }

    std::u16string WriteFile(const std::string &name, const std::vector<u8> &bytes) {
        std::string path = m_dir.File(name);
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete when its path is returned.
        std::ofstream(path, std::ios::binary)
            .write((const char *)bytes.data(), (std::streamsize)bytes.size());
        return Wide(path);
    }
    // Reads a file through a handle of our own, kept open, so that the texture's open finds it read.
    void Preread(const wchar *path) {
        HFile file = FileOpen(path, FILE_OPEN_READ, nullptr);
        ASSERT_NE(file, nullptr);
        u32 bytes;
        // Locking the data makes the read happen; the lock itself is not needed afterwards, only
        // the open handle in m_held.
        FileUnlockData(file, FileLockData(file, &bytes));
        m_held.push_back(file);
    }
    // Tests call this once their loads are done, so that no handle of their own keeps a file open.
    void CloseHeld() {
        for (HFile file : m_held) HandleClose(file);
        m_held.clear();
    }
    void OpenArchive() {
        std::u16string path = Wide(m_dir.File("content.arc"));
        // The archive is opened and made the default with no property context current, and the
        // previous context is restored afterwards. TearDown mirrors this.
        PropContext *context = PropContextGet();
        PropContextSet(nullptr);
        m_archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        ArchiveSetDefault(m_archive);
        PropContextSet(context);
    }
    void WriteArchive(u32 fileId, const std::vector<u8> &bytes) {
        // A null archive stands for the default one, so OpenArchive must have run first.
        HFile file = FileOpenInArchive(nullptr, fileId, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        FileWrite(file, bytes.data(), (u32)bytes.size());
        HandleClose(file);
    }
    // Plays whole frames: the budget is renewed before the updates, so queued work has a full
    // allowance each time, and cubes follow the 2D textures.
    void Frames(u32 count) {
        for (u32 i = 0; i < count; ++i) {
            GrTexModResetFrameCount();
            GrTextureFrameUpdate();
            GrTextureCubeFrameUpdate();
        }
    }

    TestTempDir m_dir;
    HArchive m_archive = nullptr;
    std::vector<HFile> m_held;
};

} // namespace

TEST(GrTextureFallbacks, EveryFormatByTheRule) {
    struct Case {
        u32 format;
        std::vector<u32> fallbacks;
    };
    enum : u32 {
        A8888 = GR_FORMAT_ARGB8888,
        X8888 = GR_FORMAT_XRGB8888,
        A4444 = GR_FORMAT_ARGB4444,
        A1555 = GR_FORMAT_ARGB1555,
        R888 = GR_FORMAT_RGB888,
        R565 = GR_FORMAT_RGB565,
        R555 = GR_FORMAT_RGB555,
    };
    // Formats with no close relative share this list, which runs through the seven plain colour
    // formats in a fixed order.
    const std::vector<u32> colorless = {R565, R555, A1555, A4444, R888, X8888, A8888};
    const Case cases[] = {
        {GR_FORMAT_ARGB8888, {A4444}},
        {GR_FORMAT_XRGB8888, {R565, R555, A1555, A4444, R888, A8888}},
        {GR_FORMAT_ARGB4444, {A8888}},
        {GR_FORMAT_ARGB1555, {A4444, A8888}},
        {GR_FORMAT_RGB888, {A8888, R565, R555, A1555, A4444}},
        {GR_FORMAT_RGB565, {R555, A1555, A4444, R888, X8888, A8888}},
        {GR_FORMAT_RGB555, {A1555, R565, A4444, R888, X8888, A8888}},
        {GR_FORMAT_R32F, colorless},
        {GR_FORMAT_DXTL, colorless},
        {GR_FORMAT_DXTN, colorless},
        {GR_FORMAT_AL88, {GR_FORMAT_AL88, A4444, A8888}},
        {GR_FORMAT_AL44, {GR_FORMAT_AL88, A4444, A8888}},
        {GR_FORMAT_AL8, {GR_FORMAT_AL88, A4444, A8888}},
        {GR_FORMAT_L8, {GR_FORMAT_AL88, R565, R555, A1555, A4444, R888, X8888, A8888}},
        {GR_FORMAT_A8, {A4444, A8888}},
        {GR_FORMAT_DXT2, {A4444, A8888}},
        {GR_FORMAT_DXT3, {A4444, A8888}},
        {GR_FORMAT_DXT4, {A4444, A8888}},
        {GR_FORMAT_DXT5, {A4444, A8888}},
        {GR_FORMAT_P8, {A1555, A4444, A8888}},
        {GR_FORMAT_VU88, {}},
        {GR_FORMAT_DXT1, {GR_FORMAT_DXT3, A1555, A4444, A8888}},
        {GR_FORMAT_DXTA, {GR_FORMAT_DXT5, A4444, A8888}},
    };
    // The table needs one row per format, so adding a format without its row stops the test here.
    ASSERT_EQ(std::size(cases), (size_t)GR_FORMATS);
    for (const Case &c : cases) {
        // The list has room for every format, more than the longest row needs. AL88 names itself
        // first in its own list, and VU88 has no fallback at all, so a count of 0 is a valid
        // answer.
        u32 list[GR_FORMATS];
        u32 count = GrTextureGetFallbacks(c.format, list);
        EXPECT_EQ(std::vector<u32>(list, list + count), c.fallbacks) << "format " << c.format;
    }
}

TEST_F(GrTextureTest, FlagsLevelsAndTheFormatOptions) {
    // Only one level is supplied, so the four found below (8, 4, 2 and 1 texels wide) include
    // three that were made from it.
    Image image({8, 8}, 0xFF112233, 1);
    HGrTexture plain = GrTextureCreate(image.bits, GR_FORMAT_ARGB8888, {8, 8}, 1, 0);
    CIGrTexture2dData *data = Data(plain);
    EXPECT_EQ(data->m_levels, 4u); // the missing levels are built
    EXPECT_TRUE(data->m_ready);
    // Multiplying the ownership flag by 0 leaves it out, so the image still frees its own bits.
    // The stored flags gain GR_TEXTURE_BLIT_SOURCE although only modification was asked for.
    HGrTexture modifiable =
        GrTextureCreate(image.bits, GR_FORMAT_ARGB8888, {8, 8}, 1,
                        GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_TRANSFER_OWNERSHIP * 0);
    EXPECT_EQ(Data(modifiable)->m_flags, GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_BLIT_SOURCE);
    HGrTexture target = GrTextureCreateRenderTarget({100, 60}, 1);
    EXPECT_EQ(Data(target)->m_flags, 0x10130u); // no mip levels and full detail added
    u32 w, h, levels, flags;
    IGrTextureGetDesc(Data(target)->m_id, &w, &h, &levels, &flags);
    EXPECT_EQ(std::vector<u32>({w, h, levels}), std::vector<u32>({100, 60, 1}));
    // Empty textures report the placeholder until drawn into.
    HGrTexture empty = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {16, 16}, 3, GR_TEXTURE_FORCE_MIP_LEVELS);
    EXPECT_EQ(Data(empty)->m_levels, 3u);
    u32 format, bpp;
    // The texture was created as ARGB 8888 but has no content yet, so option 0 is the
    // placeholder's DXT1.
    EXPECT_TRUE(IGrTextureGetFormatOption(Data(empty)->m_id, 0, &format, &bpp));
    EXPECT_EQ(format, (u32)GR_FORMAT_DXT1);
    // Option 0 is the texture's own format and the following ones are its fallbacks. ARGB 8888 has
    // a single fallback, so option 1 is ARGB 4444 at 16 bits and option 2 fails, writing
    // GR_FORMATS and 0 as the end marks.
    EXPECT_TRUE(IGrTextureGetFormatOption(Data(plain)->m_id, 1, &format, &bpp));
    EXPECT_EQ(std::vector<u32>({format, bpp}), std::vector<u32>({GR_FORMAT_ARGB4444, 16}));
    EXPECT_FALSE(IGrTextureGetFormatOption(Data(plain)->m_id, 2, &format, &bpp));
    EXPECT_EQ(std::vector<u32>({format, bpp}), std::vector<u32>({GR_FORMATS, 0}));
    // A cursor of the wrong size stays empty with its message.
    Image big({64, 64}, 0, 1);
    HGrTexture cursor = GrTextureCreate(big.bits, GR_FORMAT_ARGB8888, {64, 64}, 1, GR_TEXTURE_CURSOR);
    EXPECT_TRUE(Logged(u"Cursor dimensions must be 32x32"));
    EXPECT_FALSE(Data(cursor)->m_bits);
    EXPECT_FALSE(Data(cursor)->m_ready);
    for (HGrTexture t : {plain, modifiable, target, empty, cursor}) HandleClose(t);
    // Closing every handle must bring the count back to zero; the tests use this as their leak
    // check.
    EXPECT_EQ(GrTextureGetCount(), 0u);
}

TEST_F(GrTextureTest, EmptyWithLevelsNeedsForcedLevels) {
    // Asking for three levels without the force flag breaks a precondition and asserts; a level
    // count of 0 would be accepted with no flag.
    TestExpectAssertion(
        [] {
            GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {16, 16}, 3, 0);
        },
        "!levels || (flags & GR_TEXTURE_FORCE_MIP_LEVELS)");
}

TEST_F(GrTextureTest, DuplicateThenModifyClonesPrivately) {
    Image image({4, 4}, 0xFF808080, 1);
    HGrTexture first =
        GrTextureCreate(image.bits, GR_FORMAT_ARGB8888, {4, 4}, 1, GR_TEXTURE_ENABLE_MODIFICATION);
    HGrTexture twin = GrTextureDuplicate(first);
    // A duplicate of a modifiable texture shares the data until one of the two is changed.
    EXPECT_EQ(Data(first), Data(twin));
    u32 generation = IGrTextureGetGeneration();
    // 0.25 adds 64 to each colour channel, so 0x80 becomes 0xC0 while alpha stays 0xFF. The data
    // is shared, so the change goes to a private copy, which raises the generation by one and
    // leaves the twin as it was.
    GrTextureAdjustColor(first, 0.25f, 1, 0, 1, 1); // brightness +64
    EXPECT_EQ(IGrTextureGetGeneration(), generation + 1);
    EXPECT_NE(Data(first), Data(twin));
    EXPECT_EQ(Texel(twin, 0, 0), 0xFF808080u);
    EXPECT_EQ(Texel(first, 0, 0), 0xFFC0C0C0u);
    // The private texture is modified in place from now on.
    GrTextureAdjustColor(first, 0, 1, 0, 1, 1);
    EXPECT_EQ(IGrTextureGetGeneration(), generation + 1);
    // Non-modifiable textures share one texture object.
    HGrTexture plain = GrTextureCreate(image.bits, GR_FORMAT_ARGB8888, {4, 4}, 1, 0);
    HGrTexture again = GrTextureDuplicate(plain);
    EXPECT_EQ(IGrTextureFromHandle(plain), IGrTextureFromHandle(again));
    for (HGrTexture t : {first, twin, plain, again}) HandleClose(t);
    EXPECT_EQ(GrTextureGetCount(), 0u);
}

TEST_F(GrTextureTest, BudgetOfSixtyUnitsPerFrame) {
    Image image({4, 4}, 0xFF404040, 1);
    std::vector<HGrTexture> textures;
    // Seventy adjustments of one unit each exceed the sixty allowed per frame by ten.
    for (u32 i = 0; i < 70; ++i)
        textures.push_back(
            GrTextureCreate(image.bits, GR_FORMAT_ARGB8888, {4, 4}, 1, GR_TEXTURE_ENABLE_MODIFICATION));
    // Clears the stale mark first, so that finding it set below shows that merely queueing a
    // change marks the texture for the device again.
    for (HGrTexture t : textures) Data(t)->m_deviceStale = false;
    for (HGrTexture t : textures) GrTextureAdjustColor(t, 0.25f, 1, 0, 1, 1);
    u32 applied = 0, queued = 0;
    for (HGrTexture t : textures) {
        if (Data(t)->m_modHead) {
            ++queued;
            EXPECT_TRUE(Data(t)->m_deviceStale);
        } else {
            ++applied;
        }
    }
    EXPECT_EQ(applied, 60u);
    EXPECT_EQ(queued, 10u);
    Frames(1); // the next frame drains the ten
    // Brightness takes 0x40 to 0x80 whether the change ran at once or a frame later, so all
    // seventy end up alike.
    for (HGrTexture t : textures) EXPECT_EQ(Texel(t, 1, 1), 0xFF808080u);
    // Unthrottled, nothing waits.
    GrTextureSetThrottle(0);
    // These arguments leave the colours as they are; only whether anything stays queued matters
    // here.
    for (HGrTexture t : textures) GrTextureAdjustColor(t, 0, 1, 0, 1, 1);
    for (HGrTexture t : textures) EXPECT_FALSE(Data(t)->m_modHead);
    for (HGrTexture t : textures) HandleClose(t);
}

TEST_F(GrTextureTest, RemoveLevelAndBlitEdges) {
    struct Case {
        u32 format;
        ImgDims dims;
        u32 calls;
        ImgDims after;
        u32 levelsAfter;
        bool logged;
    } const cases[] = {
        {GR_FORMAT_ARGB8888, {8, 8}, 1, {4, 4}, 3, false},
        {GR_FORMAT_ARGB8888, {4, 16}, 2, {1, 4}, 3, false},
        {GR_FORMAT_ARGB8888, {4, 16}, 3, {1, 4}, 3, true},
        {GR_FORMAT_DXT1, {4, 16}, 1, {4, 16}, 5, true},
    };
    for (const Case &c : cases) {
        s_log.clear();
        HGrTexture t = GrTextureCreateEmpty(c.format, c.dims, 0, 0);
        // Each call halves both sides: 4 x 16 goes to 2 x 8 and then 1 x 4. A third call is
        // refused because the width is already 1, even though three levels remain. DXT1 at 4 x 16
        // is refused at once, since halving would make it narrower than a 4-texel block.
        for (u32 i = 0; i < c.calls; ++i) GrTextureRemoveLevel(t, 1);
        EXPECT_EQ(Data(t)->m_dims.cx, c.after.cx);
        EXPECT_EQ(Data(t)->m_dims.cy, c.after.cy);
        EXPECT_EQ(Data(t)->m_levels, c.levelsAfter);
        EXPECT_EQ(Logged(u"ProcessRemoveLevel(): Attempted to remove last level"), c.logged);
        HandleClose(t);
    }
    Image image({8, 8}, 0xFF0000FF, 1);
    HGrTexture source = GrTextureCreate(image.bits, GR_FORMAT_ARGB8888, {8, 8}, 1, 0);
    HGrTexture dest = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {16, 16}, 0, 0);
    s_log.clear();
    // The target is 16 wide, so x = 16 is the first column outside it and nothing is copied. At x
    // = 8 the 8-wide source just fits, filling columns 8 to 15 and leaving column 7 alone.
    GrTextureBlt(dest, {16, 0}, source, 0);
    EXPECT_TRUE(Logged(u"ProcessBlt(): Rectangle entirely outside bounds"));
    GrTextureBlt(dest, {8, 0}, source, 0);
    EXPECT_EQ(Texel(dest, 8, 0), 0xFF0000FFu);
    EXPECT_EQ(Texel(dest, 7, 0), 0u); // zero-filled when first allocated
    HandleClose(source);
    HandleClose(dest);
}

// A texture made empty has no bits until something is drawn into it; a blit from it reads transparent black,
// as the device shows it: a copy clears the rectangle, a blend leaves the target as it was. Blits run at once
// and behind a frame whose budget is spent alike.
TEST_F(GrTextureTest, BlitsFromAnEmptyTextureReadTransparentBlack) {
    struct Case {
        u32 flags;
        bool queued;
        u32 inside;
    } const cases[] = {
        {0, false, 0},
        {GR_BLT_BLEND, false, 0xFF00FF00},
        {0, true, 0},
        {GR_BLT_BLEND, true, 0xFF00FF00},
    };
    for (const Case &c : cases) {
        Image image({8, 8}, 0xFF00FF00, 1);
        HGrTexture dest =
            GrTextureCreate(image.bits, GR_FORMAT_ARGB8888, {8, 8}, 1, GR_TEXTURE_ENABLE_MODIFICATION);
        HGrTexture empty = GrTextureCreateEmpty(GR_FORMAT_DXT1, {4, 4}, 0, 0);
        ASSERT_EQ(Data(empty)->m_bits, nullptr);
        // Starts each case with a full budget, so the unqueued cases run their blit at once and
        // the queued ones use the budget up on purpose.
        GrTexModResetFrameCount();
        if (c.queued)
            while (!GrTexModBudgetUsed()) GrTextureAdjustColor(dest, 0, 1, 0, 1, 1); // leaves the colours
        GrTextureBlt(dest, {2, 2}, empty, c.flags);
        EXPECT_EQ(Data(dest)->m_modHead != nullptr, c.queued);
        Frames(1);
        EXPECT_EQ(Data(dest)->m_modHead, nullptr);
        // The 4 x 4 blit at (2, 2) covers texels 2 to 5 each way. (3, 3) lies inside it, while (1,
        // 1) and (6, 6) lie just outside and must stay green.
        EXPECT_EQ(Texel(dest, 3, 3), c.inside) << c.flags << " " << c.queued;
        EXPECT_EQ(Texel(dest, 1, 1), 0xFF00FF00u);
        EXPECT_EQ(Texel(dest, 6, 6), 0xFF00FF00u);
        EXPECT_EQ(Data(empty)->m_bits, nullptr); // reading did not fill it
        HandleClose(empty);
        HandleClose(dest);
    }
}

TEST_F(GrTextureTest, QueuedBlitsRunInIssueOrder) {
    OpenArchive();
    wchar path[3];
    MakeArchiveFilePath(0x4001, path);
    // The file is not in the archive yet, so the texture stays in its loading state instead of
    // failing, and everything that reads from it has to wait.
    HGrTexture a = GrTextureLoad(path, GR_TEXTURE_BLIT_SOURCE); // not arrived: loading
    EXPECT_FALSE(Data(a)->m_ready);
    HGrTexture b = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {8, 8}, 0, 0);
    GrTextureBlt(b, {0, 0}, a, 0);             // waits for a
    // There is budget for this change, but running it ahead of the blit would alter texels the
    // blit then overwrites, and the result would be plain white.
    GrTextureAdjustColor(b, 0, 0.5f, 0, 1, 1); // waits behind the blit
    EXPECT_TRUE(Data(b)->m_modHead);
    Frames(3);
    EXPECT_TRUE(Data(b)->m_modHead); // still blocked on a
    WriteArchive(0x4001, DdsFile({8, 8}, 0xFFFFFFFF));
    Preread(path);
    // A file that has not arrived is tried again only after several frames, so one frame would not
    // be enough; ten are sure to include an attempt.
    Frames(10); // a is attempted again, decoded, and b's chain follows
    EXPECT_TRUE(Data(a)->m_ready);
    EXPECT_FALSE(Data(b)->m_modHead);
    // Half contrast moves 255 to 128 + 127 / 2 = 191, which is 0xBF.
    EXPECT_EQ(Texel(b, 3, 3), 0xFFBFBFBFu); // white at half contrast around 128
    CloseHeld();
    HandleClose(a);
    HandleClose(b);
}

// Thousands of textures with queued adjustments and blits between pairs, closed together in several orders
// (as when an image list goes): every one leaves the queue, the records they held go with them, and a
// texture still open keeps its queued change, alone in the queue, carried out by the next frame.
TEST_F(GrTextureTest, ManyQueuedTexturesClosedTogetherLeaveNothingBehind) {
    constexpr u32 COUNT = 4000;
    enum Order { ISSUE, REVERSE, SOURCES_FIRST, TARGETS_FIRST };
    for (Order order : {ISSUE, REVERSE, SOURCES_FIRST, TARGETS_FIRST}) {
        SCOPED_TRACE(order);
        Image image({4, 4}, 0xFF404040, 1);
        Image red({4, 4}, 0xFFFF0000, 1);
        // Uses up the frame's budget on a texture that is then closed. Nothing renews it before
        // the Frames call below, so every later change has to queue.
        GrTexModResetFrameCount();
        HGrTexture scratch =
            GrTextureCreate(image.bits, GR_FORMAT_ARGB8888, {4, 4}, 1, GR_TEXTURE_ENABLE_MODIFICATION);
        while (!GrTexModBudgetUsed()) GrTextureAdjustColor(scratch, 0, 1, 0, 1, 1);
        HandleClose(scratch);
        ASSERT_EQ(GrTextureGetCount(), 0u);

        // Even ones are adjusted, each odd one takes a blit from the even one before it; the keeper sits in
        // the middle of the queue.
        std::vector<HGrTexture> textures;
        HGrTexture keeper = nullptr;
        for (u32 i = 0; i < COUNT; ++i) {
            if (i == COUNT / 2) {
                keeper = GrTextureCreate(image.bits, GR_FORMAT_ARGB8888, {4, 4}, 1,
                                         GR_TEXTURE_ENABLE_MODIFICATION);
                // The keeper is not added to textures, so no blit reads from it and the closing
                // loops leave it out.
                GrTextureAdjustColor(keeper, 0.25f, 1, 0, 1, 1);
            }
            HGrTexture t = GrTextureCreate(i % 2 ? red.bits : image.bits, GR_FORMAT_ARGB8888, {4, 4}, 1,
                                           GR_TEXTURE_ENABLE_MODIFICATION);
            if (i % 2)
                GrTextureBlt(t, {0, 0}, textures.back(), 0);
            else
                GrTextureAdjustColor(t, 0.25f, 1, 0, 1, 1);
            textures.push_back(t);
        }
        for (HGrTexture t : textures) ASSERT_TRUE(Data(t)->m_modHead);
        CIGrTexture2dData *kept = Data(keeper);
        ASSERT_TRUE(kept->m_modHead);
        // Neighbours on both sides prove the keeper sits inside the queue, so the closes below
        // must relink around it from both directions.
        EXPECT_TRUE(kept->m_pendingPrev && kept->m_pendingNext);

        std::vector<HGrTexture> closing;
        switch (order) {
        case ISSUE: closing = textures; break;
        case REVERSE: closing.assign(textures.rbegin(), textures.rend()); break;
        case SOURCES_FIRST:
        case TARGETS_FIRST:
            // Even indices are sources and odd ones targets. With the sources first, each is
            // closed while a queued blit still names it, so the count can reach 1 only if the
            // targets' records let go of them later.
            for (u32 parity : {order == SOURCES_FIRST ? 0u : 1u, order == SOURCES_FIRST ? 1u : 0u})
                for (u32 i = parity; i < COUNT; i += 2) closing.push_back(textures[i]);
            break;
        }
        for (HGrTexture t : closing) HandleClose(t);

        EXPECT_EQ(GrTextureGetCount(), 1u);
        EXPECT_TRUE(kept->m_inPendingMods);
        EXPECT_TRUE(kept->m_pendingList);
        // With all its neighbours gone, the keeper must be the only entry. A link left behind
        // would point to a closed texture.
        EXPECT_FALSE(kept->m_pendingPrev);
        EXPECT_FALSE(kept->m_pendingNext);
        // Closing the others must not carry out the keeper's change early; the brighter value
        // appears only after the next frame.
        EXPECT_EQ(Texel(keeper, 1, 1), 0xFF404040u);
        Frames(1);
        EXPECT_FALSE(kept->m_modHead);
        EXPECT_FALSE(kept->m_inPendingMods);
        EXPECT_FALSE(kept->m_pendingList);
        EXPECT_EQ(Texel(keeper, 1, 1), 0xFF808080u);
        HandleClose(keeper);
        EXPECT_EQ(GrTextureGetCount(), 0u);
    }
}

TEST_F(GrTextureTest, LoadsShareByNameAndMipChoice) {
    std::u16string path = WriteFile("wall.dds", DdsFile({8, 8}, 0xFF00FF00));
    Preread(path.c_str());
    HGrTexture first = GrTextureLoad(path.c_str(), 0);
    HGrTexture second = GrTextureLoad(path.c_str(), 0);
    // The choice of mip levels is part of what identifies a loaded texture, so the same path with
    // another choice gets its own data with a single level.
    HGrTexture single = GrTextureLoad(path.c_str(), GR_TEXTURE_NO_MIP_LEVELS);
    // Replaces the last eight characters, the length of wall.dds, and leaves the folder as it is.
    std::u16string upper = path.substr(0, path.size() - 8) + u"WALL.dds";
    HGrTexture cased = GrTextureLoad(upper.c_str(), 0);
    EXPECT_EQ(IGrTextureFromHandle(first), IGrTextureFromHandle(second));
    EXPECT_NE(Data(first), Data(single));
    EXPECT_EQ(Data(single)->m_levels, 1u);
    EXPECT_EQ(Data(first)->m_levels, 4u);
    EXPECT_TRUE(Data(first)->m_ready);
    // A different letter case hashes differently: an entry of its own (and this file does not exist).
    EXPECT_NE(Data(cased), Data(first));
    EXPECT_TRUE(Logged(u"file not found"));
    EXPECT_FALSE(Data(cased)->m_contentValid);
    CloseHeld();
    for (HGrTexture t : {first, second, single, cased}) HandleClose(t);
    EXPECT_EQ(GrTextureGetCount(), 0u);
}

TEST_F(GrTextureTest, BadFilesKeepThePlaceholder) {
    // Covers a side under the minimum, a side that is not a power of two, and bytes that are no
    // image. Each gives its own message and leaves the 4 x 4 DXT1 placeholder with its content
    // marked invalid.
    struct Case {
        const char *name;
        std::vector<u8> bytes;
        const char16_t *message;
    } const cases[] = {
        {"narrow.dds", DdsFile({2, 8}, 0xFF000000), u"dimensions too small"},
        {"odd.dds", DdsFile({12, 16}, 0xFF000000), u"dimensions not a power of two"},
        {"junk.dds", std::vector<u8>(64, 0x5A), u"format unrecognized"},
    };
    for (const Case &c : cases) {
        s_log.clear();
        std::u16string path = WriteFile(c.name, c.bytes);
        Preread(path.c_str());
        HGrTexture t = GrTextureLoad(path.c_str(), 0);
        EXPECT_TRUE(Logged(std::u16string(u"Texture '") + path + u"' " + c.message)) << c.name;
        CIGrTexture2dData *data = Data(t);
        EXPECT_FALSE(data->m_contentValid);
        EXPECT_EQ(data->m_format, (u32)GR_FORMAT_DXT1);
        EXPECT_EQ(data->m_dims.cx, 4u);
        // Modifications are ignored on such a texture.
        CloseHeld();
        HandleClose(t);
    }
}

TEST_F(GrTextureTest, PendingFilesDecodeUnderTheFrameBudget) {
    OpenArchive();
    std::vector<HGrTexture> textures;
    wchar paths[3][3];
    for (u32 i = 0; i < 3; ++i) {
        MakeArchiveFilePath(0x5000 + i, paths[i]);
        textures.push_back(GrTextureLoad(paths[i], 0)); // absent: stays loading without a message
    }
    // A file absent from the archive may still arrive, so no message is due; meanwhile the texture
    // describes itself as the placeholder of 4 x 4 with one level.
    EXPECT_TRUE(s_log.empty());
    u32 w, h, levels, flags;
    IGrTextureGetDesc(Data(textures[0])->m_id, &w, &h, &levels, &flags);
    EXPECT_EQ(std::vector<u32>({w, h, levels}), std::vector<u32>({4, 4, 1}));
    // Three files of 128 x 64 ARGB 8888 (32,896 bytes each) arrive.
    for (u32 i = 0; i < 3; ++i) {
        WriteArchive(0x5000 + i, DdsFile({128, 64}, 0xFF000000 | i));
        Preread(paths[i]);
    }
    // Loads waiting for a file are not polled every frame: after nine frames the files are there,
    // but nothing has been decoded.
    Frames(9);
    for (HGrTexture t : textures) EXPECT_FALSE(Data(t)->m_ready);
    // One file of 32,896 bytes is under the limit of 65,536, so a second is decoded too. Their sum
    // of 65,792 reaches it, and the third file waits for the next frame.
    Frames(1); // the tenth frame since the loads: two files reach 65,536 bytes
    EXPECT_TRUE(Data(textures[0])->m_ready);
    EXPECT_TRUE(Data(textures[1])->m_ready);
    EXPECT_FALSE(Data(textures[2])->m_ready);
    Frames(1);
    EXPECT_TRUE(Data(textures[2])->m_ready);
    EXPECT_EQ(Data(textures[2])->m_dims.cx, 128u);
    CloseHeld();
    for (HGrTexture t : textures) HandleClose(t);
}

TEST_F(GrTextureTest, CubeFilesAndThePlaceholderChain) {
    std::u16string path = WriteFile("flat.dds", DdsFile({8, 8}, 0xFF123456));
    Preread(path.c_str());
    HGrTextureCube cube = GrTextureCubeLoad(path.c_str(), 0);
    // The file is a valid flat image but holds no cube faces, so the cube loader rejects it and
    // the cube keeps its placeholder.
    EXPECT_TRUE(Logged(std::u16string(u"Cube texture '") + path + u"' format unrecognized"));
    auto *data = (CIGrTextureCubeData *)IGrTextureFromHandle(cube)->m_data;
    EXPECT_EQ(data->m_levels, 3u);
    EXPECT_EQ(data->GetType(), DDI_TEXTURE_CUBE);
    EXPECT_EQ(IGrTextureGetTypeById(data->m_id), DDI_TEXTURE_CUBE);
    // A made cube uploads face by face.
    std::vector<std::unique_ptr<Image>> faces;
    const void *const *faceBits[6];
    for (u32 f = 0; f < 6; ++f) {
        // Each face is filled with its own number, so a mix-up of faces would show. The faces
        // vector must outlive the create call, as faceBits only borrows the pointers.
        faces.push_back(std::make_unique<Image>(ImgDims{4, 4}, 0xFF000000 | f, 1));
        faceBits[f] = faces.back()->bits;
    }
    HGrTextureCube made = GrTextureCubeCreate(faceBits, GR_FORMAT_ARGB8888, {4, 4}, 1, 0);
    auto *madeData = (CIGrTextureCubeData *)IGrTextureFromHandle(made)->m_data;
    u32 texels[16];
    // Reads face 5 back at level 0 with a pitch of 16 bytes, four texels of four bytes. Checking
    // the last texel shows that the whole face arrived.
    DdiTextureCubeBlt(madeData->m_id, 5, texels, GR_FORMAT_ARGB8888, 16, 0);
    EXPECT_EQ(texels[15], 0xFF000005u);
    CloseHeld();
    HandleClose(cube);
    HandleClose(made);
    EXPECT_EQ(GrTextureCubeGetCount(), 0u);
}

TEST_F(GrTextureTest, SheetsPackAndGiveBack) {
    HGrTextureSheet sheet = GrTextureSheetCreate({256, 256});
    ImgRect first, second, unused;
    HGrTexture a = GrTextureSheetAllocate(sheet, {64, 32}, &first);
    HGrTexture b = GrTextureSheetAllocate(sheet, {64, 32}, &second);
    EXPECT_EQ(std::vector<u32>({first.x0, first.y0, first.x1, first.y1}), std::vector<u32>({0, 0, 64, 32}));
    EXPECT_EQ(std::vector<u32>({second.x0, second.y0, second.x1, second.y1}),
              std::vector<u32>({64, 0, 128, 32}));
    // 300 is wider than the sheet, so no cell can ever hold it and the result is null, with the
    // sheet unchanged.
    EXPECT_EQ(GrTextureSheetAllocate(sheet, {300, 10}, &unused), nullptr);
    // Asking whether a cell fits reserves nothing: the allocation that follows still gets the next
    // free place, right after the two cells of 64.
    EXPECT_EQ(GrTextureSheetCanFit(sheet, {32, 32}), 1u);
    HGrTexture c = GrTextureSheetAllocate(sheet, {32, 32}, &unused);
    EXPECT_EQ(std::vector<u32>({unused.x0, unused.y0}),
              std::vector<u32>({128, 0})); // probing changed nothing
    for (HGrTexture t : {a, b, c}) HandleClose(t);
    // A cell the size of the whole sheet fits only if closing the three textures gave back their
    // space and the pieces joined up again.
    HGrTexture whole = GrTextureSheetAllocate(sheet, {256, 256}, &unused);
    ASSERT_NE(whole, nullptr); // everything merged back into the root
    EXPECT_EQ(GrTextureSheetIsFull(sheet), 1u);
    HandleClose(sheet); // the cell outlives its sheet
    HandleClose(whole);
    EXPECT_EQ(GrTextureGetCount(), 0u);
}

TEST_F(GrTextureTest, OversizedImagesAreRefusedBeforeAnythingIsAllocated) {
    std::vector<u8> file = DdsFile({8, 8}, 0xFF000000);
    const u32 width = 100000; // beyond the image module's size check
    // In a DDS file the width follows the 4-byte magic and three 4-byte header fields, so it sits
    // at byte 16. The body still holds only 8 x 8 texels, and the load must fail on the header
    // alone.
    memcpy(&file[16], &width, 4);
    std::u16string path = WriteFile("huge.dds", file);
    Preread(path.c_str());
    HGrTexture t = GrTextureLoad(path.c_str(), 0);
    EXPECT_TRUE(Logged(std::u16string(u"Texture '") + path + u"' format unrecognized"));
    EXPECT_EQ(Data(t)->m_dims.cx, 4u);
    EXPECT_FALSE(Data(t)->m_contentValid);
    CloseHeld();
    HandleClose(t);
}

TEST_F(GrTextureTest, DroppedBitsWhoseFileVanishedKeepThePlaceholder) {
    std::u16string path = WriteFile("gone.dds", DdsFile({8, 8}, 0xFF00FF00));
    Preread(path.c_str());
    // The transfer flag lets the texture drop its bits once the device has them, so it has to
    // remember its file to get them back later.
    HGrTexture t = GrTextureLoad(path.c_str(), DDI_TEXTURE_TRANSFER_DEVICE);
    CloseHeld();
    CIGrTexture2dData *data = Data(t);
    ASSERT_TRUE(data->m_ready);
    ASSERT_NE(data->m_file, nullptr);
    IGrTextureReleaseBits(data->m_id); // the device holds them now
    EXPECT_EQ(data->m_bits, nullptr);
    // The file must be fully closed before it is removed, since Windows refuses to delete a file
    // that is still open.
    ExeFileWaitAllClosed();
    std::string narrow(path.begin(), path.end());
    ASSERT_EQ(remove(narrow.c_str()), 0);
    u32 format, bpp;
    IGrTextureGetFormatOption(data->m_id, 0, &format, &bpp); // asks for the bits again: a reload starts
    EXPECT_FALSE(data->m_ready);
    EXPECT_TRUE(data->m_file->m_pending);
    Frames(10);
    EXPECT_TRUE(Logged(std::u16string(u"Texture '") + path + u"' file not found"));
    // Ready means here that loading has ended, not that it worked: the texture is ready with the
    // placeholder while its content stays invalid.
    EXPECT_TRUE(data->m_ready);
    EXPECT_FALSE(data->m_contentValid);
    EXPECT_FALSE(data->m_file->m_pending); // not polled for ever
    EXPECT_EQ(data->m_format, (u32)GR_FORMAT_DXT1);
    HandleClose(t);
}

} // namespace grtex_test
