// Device textures on the software Direct3D device: creation through the core's services with the format
// walk, uploads and rectangle patches, the placeholder of a loading texture, render targets across a
// reset and the budget step, checked through the device's call log and read-back.
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/gr/dx9/dxadapter.h"
#include "engine/gr/dx9/dxbind.h"
#include "engine/gr/dx9/dxcompat.h"
#include "engine/gr/dx9/dxtexture.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/img/imgmem.h"
#include "tests/engine/gr/grrecord.h"
#include "tests/engine/gr/grtestutil.h"
#include "tests/platform/d3d9/pd3dtestutil.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace dxtexture_test {

namespace {

// Compat and Budget are handed over as plain function pointers and cannot reach the fixture, so
// the values they report live at file scope. SetUp puts both back to 0, and a test may change them
// between calls to steer the next query.
u32 s_compat;
u32 s_budget;
u32 Compat(DxDeviceContext *) {
    return s_compat;
}
u32 Caps(DxDeviceContext *) {
    return DX_CAPS_CUBE_MIP_FILTER;
}
u32 Budget(DxDeviceContext *) {
    return s_budget;
}

// Widens each char to one UTF-16 unit without decoding, so the text has to be ASCII.
std::u16string Wide(const std::string &text) {
    return std::u16string(text.begin(), text.end());
}

std::vector<u32> Fill(ImgDims dims, u32 value) {
    return std::vector<u32>((size_t)dims.cx * dims.cy, value);
}

class DxTextureTest : public testing::Test {
protected:
    // The order matters. The recorder and the texture commands are registered, then the device
    // procs are replaced, and the command callback is in place before GrDeviceCreate so that it
    // can answer the create command with a device of its own. A fatal failure here skips the test
    // body, but TearDown still runs.
    void SetUp() override {
        Pd3dTestReset();
        ASSERT_TRUE(DxDirect3DAcquire());
        GrTextureRegister();
        DxTextureRegister(); // beside the recorder, which answers the device commands
        // Starts from the defaults so that just the three queries below are replaced. The seam is
        // given the address of m_procs, so the fixture has to keep it alive until TearDown
        // registers null.
        m_procs = g_dxTextureDeviceSeam.Defaults();
        m_procs.compatFlags = Compat;
        m_procs.caps = Caps;
        m_procs.budget = Budget;
        g_dxTextureDeviceSeam.Register(&m_procs);
        s_compat = 0;
        s_budget = 0;
        m_backEnd.m_onCommand = [this](DxDeviceContext *context, const DdiCommand *cmd) {
            if (cmd->type == DDI_CMD_CREATE_DEVICE) {
                D3DPRESENT_PARAMETERS params = TestWindowedParams();
                // A failed ASSERT inside the lambda leaves the lambda only, not SetUp, and
                // context->device then stays unset.
                ASSERT_EQ(DxDirect3DGet()->CreateDevice(0, D3DDEVTYPE_HAL, TestWindow(),
                                                        D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                                                        &m_d3dDevice),
                          D3D_OK);
                context->device = m_d3dDevice;
                context->services = ((const DdiCmdCreateDevice *)cmd)->services;
                // Runs after the device and the services are stored, since the context is all it
                // gets to work with.
                DxTextureRecreateLost(context);
            } else if (cmd->type == DDI_CMD_DESTROY_DEVICE) {
                DxTextureReleaseAll(context, true);
                context->device = nullptr;
                // A count of 0 proves that nothing still refers to the device, which is why the
                // textures are released first. A surface left unreleased by a test could show up
                // here.
                EXPECT_EQ(m_d3dDevice->Release(), 0u);
                m_d3dDevice = nullptr;
            }
        };
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        m_context = DxDdiGetContext(GrDeviceGetDefaultId());
        ASSERT_NE(m_context, nullptr);
        Pd3dTestSetLogging(true);
    }
    void TearDown() override {
        // The device is closed while the seams and the Direct3D object are still in place, because
        // the destroy branch of the callback releases textures through them. m_device is null if
        // SetUp stopped early.
        if (m_device) HandleClose(m_device);
        g_dxTextureDeviceSeam.Register(nullptr);
        g_grTextureSeam.Register(nullptr);
        DxDirect3DRelease();
        Pd3dTestReset();
    }

    u32 Id(HGrTexture texture) { return IGrTextureGetId(IGrTextureFromHandle(texture)); }
    // Preloading only queues the use, and the flush brings it to the device, so the lookup has to
    // come last. Returns null when the device holds no record for the id. A record pointer kept
    // from before a release must not be used again; call this once more to get the new one.
    DxTexture *Touch(HGrTexture texture) {
        GrDevicePreloadTextures(m_device, 1, &texture);
        GrDeviceFlush(m_device);
        return DxTextureFind(m_context, Id(texture));
    }
    // Reads one mip level back as 32-bit ARGB texels, row by row, so texel (x, y) is at y * width
    // + x. Compressed formats come out decoded: a 4 x 4 DXT1 level gives 16 values. The checks are
    // EXPECTs because ASSERT cannot be used in a function that returns a value. GetSurfaceLevel
    // adds a reference, which is dropped before returning.
    std::vector<u32> Read(DxTexture *record, u32 level = 0) {
        IDirect3DSurface9 *surface = nullptr;
        EXPECT_EQ(((IDirect3DTexture9 *)record->texture)->GetSurfaceLevel(level, &surface), D3D_OK);
        u32 w, h;
        std::vector<u32> pixels;
        EXPECT_TRUE(Pd3dTestReadSurface(surface, &w, &h, &pixels));
        surface->Release();
        return pixels;
    }
    static size_t CountWith(const std::vector<std::string> &calls, const std::string &part) {
        size_t n = 0;
        for (const std::string &call : calls) n += call.find(part) != std::string::npos;
        return n;
    }

    // Calls m_onCommand for the device commands, and the lambda set there captures this fixture.
    RecordingBackEnd m_backEnd;
    DxTextureDeviceProcs m_procs;
    // Created and released by the callback in SetUp; the context holds the same pointer in
    // between.
    IDirect3DDevice9 *m_d3dDevice = nullptr;
    HGrDevice m_device = nullptr;
    // Borrowed from the device layer and not released here.
    DxDeviceContext *m_context = nullptr;
    TestTempDir m_dir;
};

} // namespace

// Both cases create the texture with the same flags, so the driver's compat bit alone decides the
// format: the texture flag without the bit still gives DXT1.
TEST_F(DxTextureTest, AvoidDxt1WalksToDxt3OnDriversThatAskForIt) {
    u8 blocks[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00}; // red and blue ends, index 0: red
    const void *levels[1] = {blocks};
    struct Case {
        u32 compat;
        D3DFORMAT format;
    } const cases[] = {{0, D3DFMT_DXT1}, {COMPAT_AVOID_DXT1, D3DFMT_DXT3}};
    for (const Case &c : cases) {
        s_compat = c.compat;
        Pd3dTestClearLog();
        HGrTexture texture = GrTextureCreate(levels, GR_FORMAT_DXT1, {4, 4}, 1,
                                             GR_TEXTURE_AVOID_DXT1 | GR_TEXTURE_NO_MIP_LEVELS);
        DxTexture *record = Touch(texture);
        ASSERT_NE(record, nullptr);
        std::vector<std::string> creates = Pd3dTestGetLogOf("CreateTexture");
        ASSERT_EQ(creates.size(), 1u);
        char expected[32];
        snprintf(expected, sizeof(expected), "4, 4, 1, 0, %#x, 1,", (u32)c.format); // managed pool
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test, and the rest of the logged arguments does not matter.
        EXPECT_EQ(creates[0].rfind(expected, 0), 0u) << creates[0];
        EXPECT_EQ(Read(record)[0], 0xFFFF0000u); // the blocks converted by the core's upcall
        // Taken before the close, because the handle cannot be asked for its id afterwards.
        u32 id = Id(texture);
        HandleClose(texture);
        GrDeviceFlush(m_device); // the release reaches the device
        EXPECT_EQ(DxTextureFind(m_context, id), nullptr);
    }
}

TEST_F(DxTextureTest, LoadingTextureHoldsThePlaceholderUntilReleased) {
    // An archive file that has not arrived: the texture is loading.
    std::u16string archivePath = Wide(m_dir.File("content.arc"));
    PropContext *context = PropContextGet();
    // The default archive is set with no current prop context, and the caller's context is put
    // back right after. The end of the test clears the default under the same null context, before
    // the archive is closed.
    PropContextSet(nullptr);
    HArchive archive = ArchiveOpen(archivePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_NE(archive, nullptr);
    ArchiveSetDefault(archive);
    PropContextSet(context);
    wchar path[3];
    MakeArchiveFilePath(0x6001, path);
    HGrTexture texture = GrTextureLoad(path, GR_TEXTURE_NO_MIP_LEVELS);
    DxTexture *record = Touch(texture);
    ASSERT_NE(record, nullptr);
    // The placeholder has its own size and format, whatever the file will hold; the image that
    // arrives below is 8 x 8 ARGB8888.
    EXPECT_EQ(std::vector<u32>({record->width, record->height, record->levels, record->m_format}),
              std::vector<u32>({4, 4, 1, GR_FORMAT_DXT1}));
    EXPECT_EQ(Read(record), std::vector<u32>(16, 0)); // transparent black
    // The file arrives and is decoded by the frame updates; the core releases the id (command 28).
    std::vector<u32> texels = Fill({8, 8}, 0xFF20C040);
    void *level[1] = {texels.data()};
    TArray<u8> file;
    ASSERT_TRUE(GrImageEncode(&file, u"dds", level, nullptr, GR_FORMAT_ARGB8888, {8, 8}, 1));
    HFile write = FileOpenInArchive(nullptr, 0x6001, 0, FILE_OPEN_WRITE, nullptr);
    ASSERT_NE(write, nullptr);
    FileWrite(write, file.Ptr(), file.Count());
    HandleClose(write);
    HFile held = FileOpen(path, FILE_OPEN_READ, nullptr); // read before the texture looks again
    ASSERT_NE(held, nullptr);
    u32 bytes;
    FileUnlockData(held, FileLockData(held, &bytes));
    // Readiness is checked after all ten updates, so the test does not fix which of them finishes
    // the decoding.
    for (u32 frame = 0; frame < 10; ++frame) GrTextureFrameUpdate();
    EXPECT_TRUE(IGrTextureIsReady(IGrTextureFromHandle(texture)));
    GrDeviceFlush(m_device);
    EXPECT_EQ(DxTextureFind(m_context, Id(texture)), nullptr);
    // The old record went with the release, so the next use has to build a new one, now at the
    // real size.
    record = Touch(texture);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->width, 8u);
    EXPECT_EQ(Read(record)[63], 0xFF20C040u);
    HandleClose(held);
    HandleClose(texture);
    PropContextSet(nullptr);
    ArchiveSetDefault(nullptr);
    PropContextSet(context);
    HandleClose(archive);
    ExeFileWaitAllClosed();
}

TEST_F(DxTextureTest, PlaceholderThenFullImageAfterTheRelease) {
    // A texture whose data has no bits yet (empty) is made as the 4 x 4 DXT1 placeholder: transparent black.
    HGrTexture texture = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {16, 16}, 0, 0);
    DxTexture *record = Touch(texture);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->width, 4u);
    EXPECT_EQ(record->m_format, (u32)GR_FORMAT_DXT1);
    EXPECT_EQ(Read(record), std::vector<u32>(16, 0));
    // The first blit gives it bits: the id is released (command 28) and the next use makes it full size.
    std::vector<u32> texels = Fill({16, 16}, 0xFF3366CC);
    const void *levels[1] = {texels.data()};
    HGrTexture source = GrTextureCreate(levels, GR_FORMAT_ARGB8888, {16, 16}, 1, 0);
    GrTextureBlt(texture, {0, 0}, source, 0);
    GrDeviceFlush(m_device);
    EXPECT_EQ(DxTextureFind(m_context, Id(texture)), nullptr);
    record = Touch(texture);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->width, 16u);
    // Index 255 is the last texel, 15 * 16 + 15, so the upload is shown to reach the far corner.
    // The next check covers the 8 x 8 level below, where averaging a uniform image keeps its
    // colour.
    EXPECT_EQ(Read(record)[255], 0xFF3366CCu);
    EXPECT_EQ(Read(record, 1)[0], 0xFF3366CCu);
    HandleClose(source);
    HandleClose(texture);
}

TEST_F(DxTextureTest, RectanglesUploadOnlyInsideTheTexture) {
    std::vector<u32> texels = Fill({16, 16}, 0xFF000000);
    const void *levels[1] = {texels.data()};
    HGrTexture texture = GrTextureCreate(levels, GR_FORMAT_ARGB8888, {16, 16}, 1, GR_TEXTURE_NO_MIP_LEVELS);
    DxTexture *record = Touch(texture);
    ASSERT_NE(record, nullptr);
    Pd3dTestClearLog();
    // The right and bottom edges are exclusive, and a left edge of 16 equals the width, so this
    // rectangle lies wholly outside and must cause no device call.
    DxTextureUpdateRect(m_context, Id(texture), {16, 0, 20, 4});
    EXPECT_TRUE(Pd3dTestGetLogOf("LockRect").empty());
    EXPECT_TRUE(Pd3dTestGetLogOf("AddDirtyRect").empty());
    // Inside, the rectangle is locked without dirtying and then marked.
    auto *data = (CIGrTexture2dData *)IGrTextureFromHandle(texture)->m_data;
    ((u32 *)data->m_bits[0])[17] = 0xFFFFFFFF;
    DxTextureUpdateRect(m_context, Id(texture), {1, 1, 2, 2});
    EXPECT_EQ(Pd3dTestGetLogOf("LockRect").size(), 1u);
    EXPECT_EQ(Pd3dTestGetLogOf("AddDirtyRect").size(), 1u);
    EXPECT_EQ(Read(record)[17], 0xFFFFFFFFu);
    HandleClose(texture);
}

// The plain texture is touched first and takes the injected failure, which leaves a record without
// a device texture. The recreate step then has two textures to make, and the logged order shows
// that render targets go ahead regardless of the order of first use.
TEST_F(DxTextureTest, RenderTargetsAreRecreatedFirstAfterAReset) {
    std::vector<u32> texels = Fill({8, 8}, 0xFF000000);
    const void *levels[1] = {texels.data()};
    HGrTexture plain = GrTextureCreate(levels, GR_FORMAT_ARGB8888, {8, 8}, 1, GR_TEXTURE_NO_MIP_LEVELS);
    HGrTexture target = GrTextureCreateRenderTarget({32, 32}, 1);
    Pd3dTestInjectResult("CreateTexture", 1, 1, D3DERR_OUTOFVIDEOMEMORY); // the plain one fails once
    DxTexture *plainRecord = Touch(plain);
    DxTexture *targetRecord = Touch(target);
    ASSERT_NE(plainRecord, nullptr);
    EXPECT_EQ(plainRecord->texture, nullptr);
    EXPECT_EQ(targetRecord->pool, (u32)D3DPOOL_DEFAULT);
    // Direct3D 9 refuses a reset while default pool resources exist. With false the records stay
    // and only lose their texture, so the pointers taken above remain usable.
    DxTextureReleaseAll(m_context, false); // before a reset: the default pool goes
    EXPECT_EQ(targetRecord->texture, nullptr);
    Pd3dTestClearLog();
    DxTextureRecreateLost(m_context);
    std::vector<std::string> creates = Pd3dTestGetLogOf("CreateTexture");
    ASSERT_EQ(creates.size(), 2u);
    // The fourth logged argument is the usage: 1 is D3DUSAGE_RENDERTARGET, 0 is an ordinary
    // texture.
    EXPECT_EQ(creates[0].rfind("32, 32, 1, 1,", 0), 0u) << creates[0]; // the render target first
    EXPECT_EQ(creates[1].rfind("8, 8, 1, 0,", 0), 0u) << creates[1];
    // Asked as a render target, the plain texture answers 7.
    u32 format, w, h;
    IDirect3DSurface9 *surface;
    EXPECT_EQ(DxTextureAcquireSurface(m_context, Id(plain), false, true, &format, &w, &h, &surface),
              (u32)DDI_UNAVAILABLE);
    EXPECT_EQ(DxTextureAcquireSurface(m_context, Id(target), true, true, &format, &w, &h, &surface),
              (u32)DDI_OK);
    ASSERT_NE(surface, nullptr);
    // A successful acquire hands over a reference that the caller has to drop.
    surface->Release();
    HandleClose(plain);
    HandleClose(target);
}

TEST_F(DxTextureTest, BudgetDropsFourAFrameAndRestoresOneLate) {
    std::vector<HGrTexture> textures;
    std::vector<u32> texels = Fill({64, 64}, 0xFF808080);
    const void *levels[1] = {texels.data()};
    for (u32 i = 0; i < 6; ++i)
        textures.push_back(GrTextureCreate(levels, GR_FORMAT_ARGB8888, {64, 64}, 1, 0));
    // Stands for one frame that uses all six textures. It has to run before lods, which follows
    // the looked-up records without a null check.
    auto touchAll = [&] {
        GrDevicePreloadTextures(m_device, (u32)textures.size(), textures.data());
        GrDeviceFlush(m_device);
    };
    auto lods = [&] {
        u32 sum = 0;
        for (HGrTexture t : textures) sum += DxTextureFind(m_context, Id(t))->lod;
        return sum;
    };
    touchAll();
    const u32 full = DxTextureFind(m_context, Id(textures[0]))->size; // 64 x 64 x 4 x 4 / 3
    // By the size formula a texture takes about 21845 bytes and about 5461 with its top level
    // dropped. Four drops leave about 65534 bytes against a budget of 43690, and five leave about
    // 49150, so all six are needed and the work spills into a second frame.
    s_budget = 2 * full;
    DxTextureManageBudget(m_context, 0);
    EXPECT_EQ(lods(), 4u); // at most four a frame
    touchAll();
    DxTextureManageBudget(m_context, 0);
    EXPECT_EQ(lods(), 6u);
    // Room again, but no restore until more than 600 frames have passed without a reduction.
    s_budget = 64 * full;
    for (u32 frame = 0; frame < 600; ++frame) {
        touchAll();
        DxTextureManageBudget(m_context, 0);
    }
    EXPECT_EQ(lods(), 6u);
    // With less than 1 MiB left after a restore nothing comes back either.
    const u32 small = DxTextureFind(m_context, Id(textures[0]))->size;
    // Restoring one texture costs about 21845 - 5461 = 16384 bytes. That is more than the 8000
    // spare, so about 1040192 bytes would remain, just short of 1048576. The wait is over by now,
    // which leaves the margin as the reason for holding back.
    s_budget = 6 * small + 8000 + 1048576;
    touchAll();
    DxTextureManageBudget(m_context, 0);
    EXPECT_EQ(lods(), 6u);
    s_budget = 64 * full + 1048576;
    touchAll();
    DxTextureManageBudget(m_context, 0);
    EXPECT_EQ(lods(), 5u); // one a frame
    // The second restore follows in the very next frame, so a restore does not start the 600-frame
    // wait again.
    touchAll();
    DxTextureManageBudget(m_context, 0);
    EXPECT_EQ(lods(), 4u);
    for (HGrTexture t : textures) HandleClose(t);
}

TEST_F(DxTextureTest, BindingTheSameIdAgainTouchesNothing) {
    std::vector<u32> texels = Fill({8, 8}, 0xFF000000);
    const void *levels[1] = {texels.data()};
    HGrTexture first = GrTextureCreate(levels, GR_FORMAT_ARGB8888, {8, 8}, 1, 0);
    HGrTexture second = GrTextureCreate(levels, GR_FORMAT_ARGB8888, {8, 8}, 1, 0);
    u32 ids[2] = {Id(first), Id(second)};
    Pd3dTestClearLog();
    // No Touch comes first, yet the lookup below finds a record, so binding is enough to bring a
    // texture to the device.
    DxTextureBind(m_context, 2, ids, 5.0f);
    EXPECT_EQ(Pd3dTestGetLogOf("SetTexture").size(), 2u);
    DxTexture *record = DxTextureFind(m_context, ids[0]);
    EXPECT_EQ(record->priority, 5.0f);
    DxTextureContext *tex = DxTextureGetContext(m_context);
    EXPECT_EQ(tex->useList[tex->useList.Count() - 1], record); // the highest stage is bound first
    DxTextureBind(m_context, 2, ids, 1.0f);                    // unchanged stages are not touched at all
    EXPECT_EQ(record->priority, 5.0f);
    EXPECT_EQ(Pd3dTestGetLogOf("SetTexture").size(), 2u);
    u32 one[1] = {ids[1]};
    DxTextureBind(m_context, 1, one, 1.0f); // stage 1 unbound, stage 0 changes
    // Two more calls: one clears stage 1 and one moves the second texture to stage 0. Because
    // stage 0 really changes, the new priority of 1 replaces the earlier one even though it is
    // lower.
    EXPECT_EQ(Pd3dTestGetLogOf("SetTexture").size(), 4u);
    EXPECT_EQ(DxTextureFind(m_context, ids[1])->priority, 1.0f);
    // Clears the stages before the handles are closed, so that no stage still refers to a texture
    // about to be released.
    DxTextureUnbindAll(m_context);
    HandleClose(first);
    HandleClose(second);
}

TEST_F(DxTextureTest, ModifiedTexturesReachTheDeviceAsRectangles) {
    std::vector<u32> texels = Fill({8, 8}, 0xFF808080);
    const void *levels[1] = {texels.data()};
    HGrTexture texture =
        GrTextureCreate(levels, GR_FORMAT_ARGB8888, {8, 8}, 1, GR_TEXTURE_ENABLE_MODIFICATION);
    DxTexture *record = Touch(texture);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Read(record)[0], 0xFF808080u);
    Pd3dTestClearLog();
    GrTextureAdjustColor(texture, 0.25f, 1, 0, 1, 1); // applied at once: the whole texture is dirty
    GrDeviceFlush(m_device);                          // command 34 patches the device copy in place
    // The same record pointer shows that the texture was patched and not released and built again,
    // unlike the placeholder case.
    EXPECT_EQ(DxTextureFind(m_context, Id(texture)), record);
    EXPECT_EQ(Pd3dTestGetLogOf("AddDirtyRect"), std::vector<std::string>({"{0 0 8 8} = 0x0"}));
    // The 0.25 adds about 64 to each colour channel, 0x80 to 0xC0, and alpha stays at 0xFF. Level
    // 3 of an 8 x 8 texture is the single last texel of the chain, so the next check shows that
    // the smaller levels are refreshed too.
    EXPECT_EQ(Read(record)[63], 0xFFC0C0C0u);
    EXPECT_EQ(Read(record, 3)[0], 0xFFC0C0C0u);
    HandleClose(texture);
}

} // namespace dxtexture_test
