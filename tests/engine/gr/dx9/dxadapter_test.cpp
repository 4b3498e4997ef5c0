/*
 * Runs the Direct3D 9 adapter queries against simulated machines and checks the capability bits,
 * records and display modes that come back. A test picks or edits a Pd3dProfile, Use drops the
 * current binding and installs it, and the next query binds the runtime and builds the adapter
 * list from it. Info and Mode go through the command dispatcher, while Record reads the resulting
 * list entry directly. Simulated libraries, call counters, bound state and measured video memory
 * are shared by the whole process, so SetUp resets them and TearDown checks that nothing stays
 * loaded.
 */
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/dx9/dxadapter.h"
#include "engine/gr/dx9/dxbind.h"
#include "engine/gr/dx9/dxcompat.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxtest.h"
#include "engine/gr/grdev.h"
#include "platform/d3d9/pd3dsys.h"
#include "platform/d3d9/pd3dtest.h"
#include "tests/testutil.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace dxadapter_test {

namespace {

constexpr u32 MB = 1048576;

// An unknown name only marks the test as failed, with the name in the message. The test then goes
// on with a default-constructed profile.
Pd3dProfile Profile(const char *name) {
    Pd3dProfile profile;
    EXPECT_TRUE(Pd3dProfileBuiltIn(name, &profile)) << name;
    return profile;
}

// Reading takes lines off the queue until it gives null, so a second call returns only what was
// logged in between. Text becomes UTF-8 so that it compares with plain literals, and the severity
// is dropped.
std::vector<std::string> LogLines(LogQueue *queue) {
    std::vector<std::string> lines;
    u32 severity;
    while (const wchar *text = LogQueueRead(queue, &severity)) {
        char utf8[1024];
        StrToUtf8(utf8, text, sizeof(utf8));
        lines.push_back(utf8);
    }
    return lines;
}

class DxAdapterTest : public testing::Test {
protected:
    void SetUp() override {
        Pd3dTestReset();
        DxTestUnbindDirect3D();
        DxTestResetVideoMemory();
        // Setting a handler returns the one it replaces. Both are kept so that TearDown can put
        // them back for tests elsewhere in the same process, and DxRegisterHandlers then fills the
        // emptied slots.
        m_savedInfo = DxDdiSetHandler(DDI_CMD_GET_ADAPTER_INFO, nullptr);
        m_savedMode = DxDdiSetHandler(DDI_CMD_GET_DISPLAY_MODE, nullptr);
        DxRegisterHandlers();
    }
    void TearDown() override {
        // The unbind has to come before the checks below, because a runtime still bound from the
        // last query would count as a live factory and a loaded module.
        DxTestUnbindDirect3D();
        DxDdiSetHandler(DDI_CMD_GET_ADAPTER_INFO, m_savedInfo);
        DxDdiSetHandler(DDI_CMD_GET_DISPLAY_MODE, m_savedMode);
        EXPECT_EQ(Pd3dTestGetLive().factories, 0u);
        EXPECT_EQ(Pd3dGetLoadedCount(), 0u);
        EXPECT_FALSE(DxDdiIsBound());
        Pd3dTestReset();
    }
    // Binds again on the given profile.
    void Use(const Pd3dProfile &profile) {
        // An adapter list already built would go on describing the old profile, so it is dropped
        // before the new one is set.
        DxTestUnbindDirect3D();
        Pd3dTestSetProfile(profile);
    }
    // Outputs left at null are not asked for, so Info(0) alone tests just the result code. The
    // capacity counts characters, including the terminator.
    u32 Info(u32 adapter, u32 *caps = nullptr, u32 *videoMemory = nullptr, wchar *name = nullptr,
             u32 capacity = 0) {
        DdiCmdGetAdapterInfo cmd = {};
        cmd.size = sizeof(cmd);
        cmd.type = DDI_CMD_GET_ADAPTER_INFO;
        cmd.adapter = adapter;
        cmd.nameCapacity = capacity;
        cmd.name = name;
        cmd.outCaps = caps;
        cmd.outVideoMemory = videoMemory;
        return DxDdiExecute(0, sizeof(cmd), &cmd);
    }
    // Fills out in the order width, height, colour bits, refresh rate. The tests compare the four
    // values as one vector in that order.
    u32 Mode(u32 adapter, u32 mode, u32 out[4]) {
        DdiCmdGetDisplayMode cmd = {};
        cmd.size = sizeof(cmd);
        cmd.type = DDI_CMD_GET_DISPLAY_MODE;
        cmd.adapter = adapter;
        cmd.modeIndex = mode;
        cmd.outWidth = &out[0];
        cmd.outHeight = &out[1];
        cmd.outColorBits = &out[2];
        cmd.outRefreshRate = &out[3];
        return DxDdiExecute(0, sizeof(cmd), &cmd);
    }
    // Returns a copy. If the index has no adapter, the test is marked as failed and the zeroed
    // record is returned.
    DxAdapter Record(u32 index = 0) {
        DxAdapter record = {};
        EXPECT_TRUE(DxAdapterGetRecord(index, &record));
        return record;
    }
    // Binds afresh on the profile and returns the capability bits of its first adapter. A Record()
    // call after it describes the same profile, and many tests depend on that order.
    u32 Caps(const Pd3dProfile &profile) {
        Use(profile);
        u32 caps = 0;
        EXPECT_EQ(Info(0, &caps), (u32)DDI_OK);
        return caps;
    }

    DxDdiHandler m_savedInfo = nullptr, m_savedMode = nullptr;
};

TEST_F(DxAdapterTest, TheSoftwareDeviceThroughTheCommands) {
    wchar name[64];
    u32 caps = 0, videoMemory = 0;
    ASSERT_EQ(Info(0, &caps, &videoMemory, name, 64), (u32)DDI_OK);
    char text[64];
    StrToUtf8(text, name, sizeof(text));
    EXPECT_STREQ(text, "Tarnhollow software device");
    EXPECT_EQ(caps, 0x2C1C1FFu);
    EXPECT_EQ(videoMemory, 256 * MB);
    EXPECT_EQ(Info(0), (u32)DDI_OK); // every output is optional
    // A capacity of 5 leaves room for four letters and the terminator.
    ASSERT_EQ(Info(0, nullptr, nullptr, name, 5), (u32)DDI_OK);
    StrToUtf8(text, name, sizeof(text));
    EXPECT_STREQ(text, "Tarn"); // cut and terminated
    EXPECT_EQ(Info(1), (u32)DDI_NO_DEVICE);

    DxAdapter record = Record();
    EXPECT_EQ(record.ordinal, 0u);
    EXPECT_EQ(record.deviceType, D3DDEVTYPE_HAL);
    EXPECT_EQ(record.compatFlags, (u32)COMPAT_CLIP_PLANES_IN_PROJECTION);
    EXPECT_EQ(record.clipPlanes, 6u);
    EXPECT_EQ(record.textureStages, 8u);
    EXPECT_EQ(record.vsConstants, 256u);
    EXPECT_EQ(record.vsInstructionSlots, 128u);
    EXPECT_EQ(record.quality1, 2u);
    EXPECT_EQ(record.quality2, 2u);
    EXPECT_EQ(record.vendorName[0], 0);
    EXPECT_EQ(record.multisampleQualities, nullptr);
    EXPECT_FALSE(DxAdapterGetRecord(1, &record));

    u32 mode[4];
    ASSERT_EQ(Mode(0, 0, mode), (u32)DDI_OK);
    EXPECT_EQ(std::vector<u32>(mode, mode + 4), (std::vector<u32>{640, 480, 24, 60}));
    // Index 13 is the last of the profile's 14 modes, which the next check confirms from the other
    // side.
    ASSERT_EQ(Mode(0, 13, mode), (u32)DDI_OK);
    EXPECT_EQ(std::vector<u32>(mode, mode + 4), (std::vector<u32>{1920, 1080, 24, 75}));
    EXPECT_EQ(Mode(0, 14, mode), (u32)DDI_BAD_INDEX); // the index equal to the count
    EXPECT_EQ(Mode(1, 0, mode), (u32)DDI_NO_DEVICE);
    // The queries bind the runtime without counting a user; the adapter query leaves no thread bound.
    EXPECT_TRUE(DxDdiIsBound()); // the display-mode query does
    // The thread is bound when this call starts, from the mode query, and unbound when it ends, so
    // the adapter query undoes a binding it did not make itself.
    EXPECT_EQ(Info(0), (u32)DDI_OK);
    EXPECT_EQ(DxDirect3DGetUserCount(), 0u);
    EXPECT_FALSE(DxDdiIsBound());
    EXPECT_EQ(DxDdiGetContextSlotCount(), 0u);
}

TEST_F(DxAdapterTest, TheCoreAsksThroughTheSameCommands) {
    wchar name[64];
    u32 caps = 0, videoMemory = 0;
    ASSERT_TRUE(GrDeviceGetAdapterInfo(GR_INTERFACE_DX9, 0, 64, name, &caps, &videoMemory));
    EXPECT_EQ(videoMemory, 256 * MB);
    u32 width, height, bits, refresh;
    ASSERT_TRUE(GrDeviceGetDisplayMode(GR_INTERFACE_DX9, 0, 2, &width, &height, &bits, &refresh));
    EXPECT_EQ(width, 800u);
    EXPECT_FALSE(GrDeviceGetDisplayMode(GR_INTERFACE_DX9, 0, 14, &width, &height, &bits, &refresh));
    // Zero capacity and null outputs make this a bare test for the adapter's presence.
    EXPECT_TRUE(GrDeviceGetAdapterInfo(GR_INTERFACE_DX9, 0, 0, nullptr, nullptr, nullptr));
}

TEST_F(DxAdapterTest, AnAdapterWithoutHardwareRasterizationIsLeftOut) {
    Use(Profile("nohwrast"));
    EXPECT_EQ(Info(0), (u32)DDI_NO_DEVICE);
    EXPECT_EQ(DxAdapterGetCount(), 0u);
    u32 mode[4];
    EXPECT_EQ(Mode(0, 0, mode), (u32)DDI_NO_DEVICE);

    // Among others it only drops out of the list: indices follow the usable adapters.
    Pd3dProfile three = Profile("soft");
    // The machine now has a usable adapter at ordinal 0, an unusable one at 1 and a usable one at
    // 2. The list closes the gap: index 1 gives ordinal 2, and index 2 is past the end.
    three.adapters.push_back(Profile("nohwrast").adapters[0]);
    three.adapters.push_back(Profile("ati").adapters[0]);
    Use(three);
    wchar name[64];
    ASSERT_EQ(Info(1, nullptr, nullptr, name, 64), (u32)DDI_OK);
    char text[64];
    StrToUtf8(text, name, sizeof(text));
    EXPECT_STREQ(text, "ati adapter 0x4E44");
    EXPECT_EQ(Record(1).ordinal, 2u);
    EXPECT_EQ(Info(2), (u32)DDI_NO_DEVICE);
}

TEST_F(DxAdapterTest, WithoutTheRuntimeTheAnswerIsNoApi) {
    for (u32 state : {PD3D_LIBRARY_MISSING, PD3D_LIBRARY_NO_ENTRY, PD3D_LIBRARY_NULL_OBJECT}) {
        Pd3dTestSetLibrary("d3d9.dll", state);
        EXPECT_EQ(Info(0), (u32)DDI_NO_API) << state;
        u32 mode[4];
        EXPECT_EQ(Mode(0, 0, mode), (u32)DDI_NO_API) << state;
        EXPECT_FALSE(DxDirect3DAcquire()) << state;
        EXPECT_EQ(DxDirect3DGetUserCount(), 0u);
        // Clears what the failed attempt left before the next library state is tried. The user
        // count has stayed at 0, so a failed acquire needs no matching release.
        DxTestUnbindDirect3D();
    }
    Pd3dTestSetLibrary("d3d9.dll", PD3D_LIBRARY_PRESENT);
    EXPECT_EQ(Info(0), (u32)DDI_OK);
}

TEST_F(DxAdapterTest, AnExceptionWhileBindingIsLoggedAndFails) {
    // The queue must exist before the exception is raised to collect its line. Two lines are
    // expected because Info and DxDirect3DGet each try to bind and fail.
    LogQueue *log = LogQueueCreate(0);
    Pd3dTestRaiseIn("Direct3DCreate9");
    EXPECT_EQ(Info(0), (u32)DDI_NO_API);
    EXPECT_EQ(DxDirect3DGet(), nullptr);
    std::vector<std::string> lines = LogLines(log);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Direct3D9 initialization exception caught"), 2);
    // Each failed bind dropped the runtime's module handle without freeing it, as the guard leaves it.
    EXPECT_EQ(Pd3dGetLoadedCount(), 2u);
    Pd3dTestRaiseIn(nullptr);
    EXPECT_EQ(Info(0), (u32)DDI_OK);
    LogQueueDestroy(log);
    // This load is made only to get hold of the module. It adds one to the two handles left over,
    // so three frees are needed for TearDown's check for zero modules to hold.
    Pd3dModule module = Pd3dLoadLibrary("d3d9.dll");
    for (u32 i = 0; i < 3; ++i) Pd3dFreeLibrary(module); // this one and the two left behind
}

TEST_F(DxAdapterTest, PixelShaderVersionsGiveTheirBits) {
    struct Case {
        u32 pixelShader;
        // The bits add up as the version rises: 1.1 gives 0x8000 and 0x800000, 1.4 adds 0x10000,
        // and 2.0 adds 0x20000, making 0x838000. Version 3.0 adds nothing more within this mask,
        // and versions below 1.1 give none of them.
        u32 bits; // of 0x38000 and 0x800000
    } cases[] = {
        {D3DPS_VERSION(1, 4), 0x818000}, {D3DPS_VERSION(1, 1), 0x808000}, {D3DPS_VERSION(1, 0), 0}, {0, 0},
        {D3DPS_VERSION(2, 0), 0x838000}, {D3DPS_VERSION(3, 0), 0x838000},
    };
    for (const Case &c : cases) {
        Pd3dProfile profile = Profile("soft");
        profile.adapters[0].caps.PixelShaderVersion = c.pixelShader;
        EXPECT_EQ(Caps(profile) & 0x838000, c.bits) << std::hex << c.pixelShader;
    }
}

TEST_F(DxAdapterTest, VertexShadersNeedPixelShadersAndKeepTheirConstantsInRange) {
    Pd3dProfile profile = Profile("soft");
    // Only the pixel shader version is taken away. The vertex shader caps stay as the profile has
    // them, so the zeros below come from the dependency between the two.
    profile.adapters[0].caps.PixelShaderVersion = 0;
    const u32 caps = Caps(profile);
    EXPECT_EQ(caps & (DX_CAPS_VERTEX_SHADER_11 | DX_CAPS_VERTEX_SHADERS_USED), 0u);
    EXPECT_EQ(Record().vsConstants, 0u);
    EXPECT_EQ(Record().vsInstructionSlots, 0u);

    struct Case {
        // Constants are clamped to 96 through 256: 8192 falls to 256, 64 and even 0 rise to 96,
        // and 200 is kept.
        u32 constants, kept;
    } cases[] = {{8192, 256}, {64, 96}, {200, 200}, {0, 96}};
    for (const Case &c : cases) {
        profile = Profile("soft");
        profile.adapters[0].caps.MaxVertexShaderConst = c.constants;
        Caps(profile);
        EXPECT_EQ(Record().vsConstants, c.kept) << c.constants;
    }
}

TEST_F(DxAdapterTest, CapabilityBitsFollowTheCaps) {
    Pd3dProfile profile = Profile("soft");
    // A reference into the profile, so the edits further down build on these. Each takes effect
    // only when Caps installs the profile again.
    D3DCAPS9 &caps = profile.adapters[0].caps;
    caps.MaxAnisotropy = 8;
    caps.TextureCaps |= D3DPTEXTURECAPS_POW2;
    caps.CubeTextureFilterCaps = 0;
    caps.Caps2 = 0;
    caps.DevCaps &= ~D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    const u32 bits = Caps(profile);
    EXPECT_EQ(bits & 0xE, 0x6u); // above 3 and 7, not 15
    EXPECT_EQ(bits & (DX_CAPS_ANY_TEXTURE_SIZE | DX_CAPS_CUBE_MIP_FILTER | DX_CAPS_FULLSCREEN_GAMMA), 0u);
    EXPECT_EQ(bits & DX_CAPS_HARDWARE_TNL, 0u);
    // The power-of-two flag is still set. With the conditional flag beside it, the adapter again
    // counts as taking textures of other sizes.
    caps.TextureCaps |= D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    EXPECT_NE(Caps(profile) & DX_CAPS_ANY_TEXTURE_SIZE, 0u);
    // The hardware cursor's bit goes with the adapter's colour cursor.
    EXPECT_NE(bits & DX_CAPS_HARDWARE_DEVICE, 0u);
    // The assignment replaces the whole field, so the colour cursor flag is gone and a
    // low-resolution cursor alone does not earn the bit.
    caps.CursorCaps = D3DCURSORCAPS_LOWRES;
    EXPECT_EQ(Caps(profile) & DX_CAPS_HARDWARE_DEVICE, 0u);
    EXPECT_EQ(Caps(Profile("nocursor")) & DX_CAPS_HARDWARE_DEVICE, 0u);
    // Anisotropy is not reported on adapters whose rules say so (ati class 13).
    profile = Profile("ati");
    // The device id selects the adapter's class and with it the rules. Here they clear all three
    // anisotropy bits, whatever the caps report.
    profile.adapters[0].deviceId = 0x4237;
    EXPECT_EQ(Caps(profile) & 0xE, 0u);
    EXPECT_NE(Record().compatFlags & COMPAT_NO_ANISOTROPY, 0u);
    EXPECT_EQ(Record().quality1, 1u);
    EXPECT_EQ(Record().quality2, 0u);
    EXPECT_EQ(std::u16string(Record().vendorName), u"ati");
}

TEST_F(DxAdapterTest, MultisamplingAndBothNonMaskableTables) {
    // Maskable levels: no non-maskable probe.
    const u32 nvidia = Caps(Profile("nvidia"));
    EXPECT_EQ(nvidia & 0x3C00, (u32)(DX_CAPS_MULTISAMPLE_2 | DX_CAPS_MULTISAMPLE_4));
    EXPECT_EQ(Record().nonMaskable, 0u);
    EXPECT_EQ(Record().multisampleQualities, nullptr);

    // The expected table changes with the adapter's ids, not with the quality count. The count
    // shows in the bits: for 0x10DE a second quality adds 0x1000, turning 0x0C00 into 0x1C00,
    // while for 0x5333 both counts give 0x1400.
    struct Case {
        u32 vendor, device, qualities, bits;
        std::vector<u32> table;
    } cases[] = {
        {0x5333, 0x8A22, 2, 0x1400, {0, 0, 0, 1, 1}},
        {0x5333, 0x8A22, 1, 0x1400, {0, 0, 0, 1, 1}},
        {0x10DE, 0x0324, 1, 0x0C00, {0, 0, 1, 2, 2}},
        {0x10DE, 0x0324, 2, 0x1C00, {0, 0, 1, 2, 2}},
    };
    for (const Case &c : cases) {
        Pd3dProfile profile = Profile("nonmaskable");
        profile.adapters[0].vendorId = c.vendor;
        profile.adapters[0].deviceId = c.device;
        profile.adapters[0].nonMaskableQualities = c.qualities;
        EXPECT_EQ(Caps(profile) & 0x3C00, c.bits) << std::hex << c.vendor << " " << c.qualities;
        DxAdapter record = Record();
        EXPECT_EQ(record.nonMaskable, 1u);
        ASSERT_NE(record.multisampleQualities, nullptr);
        EXPECT_EQ(std::vector<u32>(record.multisampleQualities, record.multisampleQualities + 5), c.table);
    }
    // No multisampling at all: nothing is probed for an adapter whose rules forbid it.
    Pd3dProfile noMultisampling = Profile("nvidia");
    // The driver version is what brings in the rule here: the same profile with its own version
    // reported two multisample levels at the top of this test.
    noMultisampling.adapters[0].driverVersion = DxDriverVersion(6, 14, 10, 5670);
    // The cases above have already probed for multisampling. The reset comes before Caps so that
    // the call count checked at the end covers this bind alone.
    Pd3dTestReset();
    const u32 bits = Caps(noMultisampling);
    EXPECT_EQ(bits & 0x3C00, 0u);
    EXPECT_NE(Record().compatFlags & COMPAT_NO_MULTISAMPLING, 0u);
    EXPECT_EQ(Pd3dTestGetCallCount("CheckDeviceMultiSampleType"), 0u);
}

TEST_F(DxAdapterTest, Windows98DropsShadersFromEveryAdapter) {
    const u32 caps = Caps(Profile("win98"));
    EXPECT_EQ(Record().compatFlags, 0x10801u);
    EXPECT_EQ(caps & (DX_CAPS_PIXEL_SHADER_11 | DX_CAPS_VERTEX_SHADER_11 | DX_CAPS_VERTEX_SHADERS_USED), 0u);
    EXPECT_NE(caps & DX_CAPS_PIXEL_SHADER_14, 0u); // only the 1.1 bit goes
}

TEST_F(DxAdapterTest, SoftwareVertexShadersAndFixedVideoMemory) {
    const u32 caps = Caps(Profile("intel")); // class 30
    DxAdapter record = Record();
    EXPECT_EQ(record.compatFlags, 0x140000C1u);
    EXPECT_EQ(record.vertexShaderVersion, DX_SOFTWARE_VERTEX_SHADER_VERSION);
    // Comparing the masked value with the mask itself requires all three bits to be set, where a
    // test for non-zero would pass with one.
    EXPECT_EQ(caps & 0xC00100, 0xC00100u);
    EXPECT_EQ(record.videoMemory, 64 * MB);
    EXPECT_EQ(record.quality1, 1u);
    EXPECT_EQ(std::u16string(record.vendorName), u"intel");

    // A measured size outlives a new binding, so it is dropped before the second adapter is
    // examined.
    DxTestResetVideoMemory();
    Pd3dProfile old = Profile("intel");
    // Another device id of the same vendor falls into another class, with 16 MB instead of 64 and
    // no software vertex shader version.
    old.adapters[0].deviceId = 0x7800; // class 26
    Caps(old);
    EXPECT_EQ(Record().videoMemory, 16 * MB);
    EXPECT_EQ(Record().vertexShaderVersion, 0u);
}

TEST_F(DxAdapterTest, VideoMemoryIsMeasuredOncePerProcess) {
    Pd3dProfile profile = Profile("soft");
    profile.adapters[0].dxDiagText = "128 MB";
    Caps(profile);
    EXPECT_EQ(Record().videoMemory, 134217728u);
    // The new text would give 64 MB, but the size measured first is kept across the new binding
    // until DxTestResetVideoMemory drops it. The decimal form is then read as 64 whole megabytes.
    profile.adapters[0].dxDiagText = "64.0 MB";
    Caps(profile);
    EXPECT_EQ(Record().videoMemory, 134217728u); // not measured again
    DxTestResetVideoMemory();
    Caps(profile);
    EXPECT_EQ(Record().videoMemory, 64 * MB);

    // Without an answer from DxDiag, DirectDraw's total counts; without either, nothing.
    const char *texts[] = {"none", "n/a"};
    for (const char *text : texts) {
        DxTestResetVideoMemory();
        profile.adapters[0].hasDxDiagText = std::string(text) != "none";
        profile.adapters[0].dxDiagText = text;
        profile.adapters[0].videoMemory = 96 * MB;
        Caps(profile);
        EXPECT_EQ(Record().videoMemory, 96 * MB) << text;
    }
    DxTestResetVideoMemory();
    // The profile still carries "n/a" from the loop's last pass, so with DirectDraw missing as
    // well no source is left and the size is 0.
    Pd3dTestSetLibrary("ddraw.dll", PD3D_LIBRARY_MISSING);
    Caps(profile);
    EXPECT_EQ(Record().videoMemory, 0u);
}

TEST_F(DxAdapterTest, AnExceptionInsideDxDiagIsLoggedAndDirectDrawAnswers) {
    LogQueue *log = LogQueueCreate(0);
    // The exception strikes while the adapter list is being built. It must cost only the DxDiag
    // answer: the bind still succeeds, the 32 MB come from DirectDraw, and one line is logged.
    Pd3dTestRaiseIn("IDxDiagContainer::GetProp");
    Pd3dProfile profile = Profile("soft");
    profile.adapters[0].videoMemory = 32 * MB;
    Caps(profile);
    EXPECT_EQ(Record().videoMemory, 32 * MB);
    std::vector<std::string> lines = LogLines(log);
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "Exception while retrieving local video memory from dxdiag."),
        1);
    LogQueueDestroy(log);
}

TEST_F(DxAdapterTest, TheBindingCountsItsUsers) {
    EXPECT_EQ(DxDirect3DGetUserCount(), 0u);
    IDirect3D9 *d3d = DxDirect3DGet();
    ASSERT_NE(d3d, nullptr);
    // Getting the object binds the runtime and builds the list but takes no share in it. Only an
    // acquire counts, so two acquires need two releases.
    EXPECT_EQ(DxDirect3DGetUserCount(), 0u);
    EXPECT_EQ(DxAdapterGetCount(), 1u);
    ASSERT_TRUE(DxDirect3DAcquire());
    ASSERT_TRUE(DxDirect3DAcquire());
    EXPECT_EQ(DxDirect3DGet(), d3d);
    EXPECT_EQ(DxDirect3DGetUserCount(), 2u);
    DxDirect3DRelease();
    EXPECT_EQ(Pd3dTestGetLive().factories, 1u);
    DxDirect3DRelease();
    // The last user frees the list, the object and the runtime.
    EXPECT_EQ(DxAdapterGetCount(), 0u);
    EXPECT_EQ(Pd3dTestGetLive().factories, 0u);
    EXPECT_EQ(Pd3dGetLoadedCount(), 0u);
    // The count is already 0 here, so one release too many must stop on the assertion instead of
    // wrapping the count round.
    TestExpectAssertion([] { DxDirect3DRelease(); }, "m_refCount");
}

TEST_F(DxAdapterTest, AnIdentifierThatCannotBeReadIsFatal) {
    TestExpectAssertion(
        [this] {
            // Letting the first read succeed gets the adapter past the probe, so the failure lands
            // on the later read. The number in the expected text is the value of
            // D3DERR_INVALIDCALL.
            Pd3dTestInjectResult("GetAdapterIdentifier", 2, 1,
                                 D3DERR_INVALIDCALL); // the first is the probe's
            Info(0);
        },
        "!FAILED(result), result = 0x8876086c");
}

} // namespace

} // namespace dxadapter_test
