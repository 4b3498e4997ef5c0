/*
 * Checks the profiles that decide which system version, adapters and capabilities the Direct3D 9
 * runtime reports. Profiles come from built-in names, from parsed text, or through the
 * TN_D3D9_PROFILE variable, which holds either a built-in name or a file path. A profile set
 * through the test control wins over the variable, and soft is used when the variable is unset or
 * its file is rejected. Both the variable and the test control are state shared by the whole
 * process, so the fixture clears them around each test.
 */
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/pd3dprofile.h"
#include "platform/d3d9/pd3dsys.h"
#include "platform/d3d9/pd3dtest.h"
#include "tests/testutil.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace pd3dprofile_test {

namespace {

class Pd3dProfileTest : public testing::Test {
protected:
    void SetUp() override {
        Pd3dTestReset();
        unsetenv("TN_D3D9_PROFILE");
    }
    void TearDown() override {
        // The variable would otherwise outlive the test and choose the profile for whatever runs
        // next in the same process.
        unsetenv("TN_D3D9_PROFILE");
        Pd3dTestReset();
    }
    std::string Write(const std::string &name, const std::string &text) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is returned.
        std::ofstream(m_dir.File(name)) << text;
        return m_dir.File(name);
    }
    // Holds the files made by Write. The framework builds a new fixture for each test, so no test
    // sees the files of another.
    TestTempDir m_dir;
};

TEST_F(Pd3dProfileTest, EveryBuiltInProfileHasAnAdapter) {
    for (const std::string &name : Pd3dProfileBuiltInNames()) {
        Pd3dProfile profile;
        ASSERT_TRUE(Pd3dProfileBuiltIn(name, &profile)) << name;
        EXPECT_EQ(profile.name, name);
        ASSERT_EQ(profile.adapters.size(), 1u) << name;
        EXPECT_FALSE(profile.adapters[0].modes.empty()) << name;
        EXPECT_GT(profile.adapters[0].videoMemory, 0u) << name;
    }
    Pd3dProfile profile;
    EXPECT_FALSE(Pd3dProfileBuiltIn("voodoo", &profile));
    ASSERT_TRUE(Pd3dProfileBuiltIn("win98", &profile));
    // The low byte is the major version and the next byte the minor one, so 0x0A04 reads as 4.10.
    EXPECT_EQ(profile.osVersion & 0xFFFF, 0x0A04u);
    ASSERT_TRUE(Pd3dProfileBuiltIn("soft", &profile));
    EXPECT_EQ(profile.osVersion, 0u); // no system table knows Linux
    EXPECT_EQ(profile.adapters[0].videoMemory, 256ull << 20);
}

TEST_F(Pd3dProfileTest, AFileDescribesTheMachineAndItsAdapters) {
    // Machine keys stand before the first [adapter] line, and each such line opens another
    // adapter. The values also cover both list separators, format names with and without their
    // prefix, and a size with a unit.
    const char *text = "# two adapters on the system of 98\n"
                       "base = soft\n"
                       "os_version = 0xC0000A04\n"
                       "\n"
                       "[adapter]\n"
                       "description = First card\n"
                       "vendor_id = 0x10DE\n"
                       "device_id = 0x0324\n"
                       "driver_version = 6.14.10.5664\n"
                       "pixel_shader = 1.1\n"
                       "vertex_shader = none\n"
                       "max_vertex_shader_const = 8192\n"
                       "texture_formats = A8R8G8B8, D3DFMT_DXT1\n"
                       "multisample = 2 4\n"
                       "modes = 800x600x32@60 640x480x16@70\n"
                       "desktop_mode = 800x600x32@60\n"
                       "video_memory = 64 MB\n"
                       "dxdiag_display_memory = none\n"
                       "[adapter]\n"
                       "hardware_rasterization = no\n"
                       "cursor_caps = 0\n"
                       "video_memory = 1000\n";
    Pd3dProfile profile;
    std::string error;
    ASSERT_TRUE(Pd3dProfileParse(text, "machine.ini", &profile, &error)) << error;
    EXPECT_EQ(profile.osVersion, 0xC0000A04u);
    ASSERT_EQ(profile.adapters.size(), 2u);
    const Pd3dAdapterProfile &first = profile.adapters[0];
    EXPECT_EQ(first.description, "First card");
    EXPECT_EQ(first.vendorId, 0x10DEu);
    // The four parts are packed into 16 bits each, the first one highest.
    EXPECT_EQ(first.driverVersion, (6ull << 48) | (14ull << 32) | (10ull << 16) | 5664);
    // A pixel shader version carries 0xFFFF in its high word, so 1.1 becomes 0xFFFF0101, while
    // "none" gives a plain 0.
    EXPECT_EQ(first.caps.PixelShaderVersion, 0xFFFF0101u);
    EXPECT_EQ(first.caps.VertexShaderVersion, 0u);
    EXPECT_EQ(first.caps.MaxVertexShaderConst, 8192u);
    EXPECT_EQ(first.textureFormats, (std::vector<D3DFORMAT>{D3DFMT_A8R8G8B8, D3DFMT_DXT1}));
    EXPECT_EQ(first.multiSamples, (std::vector<u32>{2, 4}));
    ASSERT_EQ(first.modes.size(), 2u);
    // A mode's colour depth selects its format: 16 bits gives R5G6B5.
    EXPECT_EQ(first.modes[1].format, D3DFMT_R5G6B5);
    EXPECT_EQ(first.modes[1].refreshRate, 70u);
    EXPECT_EQ(first.videoMemory, 64ull << 20);
    EXPECT_FALSE(first.hasDxDiagText);
    const Pd3dAdapterProfile &second = profile.adapters[1];
    // A second section starts again from the base adapter, not from the section above it, or this
    // would be "First card".
    EXPECT_EQ(second.description, "Tarnhollow software device"); // from the base
    EXPECT_EQ(second.caps.DevCaps & D3DDEVCAPS_HWRASTERIZATION, 0u);
    EXPECT_EQ(first.caps.CursorCaps, D3DCURSORCAPS_COLOR | D3DCURSORCAPS_LOWRES);
    EXPECT_EQ(second.caps.CursorCaps, 0u);
    // A size without a unit counts bytes, whereas "64 MB" above became 64 << 20.
    EXPECT_EQ(second.videoMemory, 1000u);

    // The profile still holds two adapters from the first parse; the count of one shows that
    // parsing replaces them instead of adding to them.
    ASSERT_TRUE(Pd3dProfileParse("base = intel\n", "intel.ini", &profile, &error));
    ASSERT_EQ(profile.adapters.size(), 1u);
    EXPECT_EQ(profile.adapters[0].vendorId, 0x8086u); // only machine keys: the base's adapters
}

TEST_F(Pd3dProfileTest, AFaultIsNamedByItsLine) {
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"vendor_id = 0x10DE\nfrobnicate = 1\n", "f.ini:2: unknown key \"frobnicate\""},
        {"\n\nvendor_id = lots\n", "f.ini:3: bad value \"lots\" for vendor_id"},
        {"driver_version = 6.14.10\n", "f.ini:1: bad value \"6.14.10\" for driver_version"},
        {"driver_version = 6.14.10.70000\n", "f.ini:1: bad value \"6.14.10.70000\" for driver_version"},
        {"texture_formats = A8R8G8B8 RGBA\n", "f.ini:1: unknown format \"RGBA\""},
        {"modes = 800x600@60\n", "f.ini:1: bad mode \"800x600@60\""},
        {"multisample = 1\n", "f.ini:1: bad value \"1\" for multisample"},
        {"hardware_rasterization = maybe\n", "f.ini:1: bad value \"maybe\" for hardware_rasterization"},
        {"just words\n", "f.ini:1: expected \"key = value\""},
        {"vendor_id = 1\nbase = soft\n", "f.ini:2: base must come first"},
        {"base = voodoo\n", "f.ini:1: no built-in profile \"voodoo\""},
        {"max_streams = 4294967296\n", "f.ini:1: bad value \"4294967296\" for max_streams"},
    };
    for (const Case &c : cases) {
        Pd3dProfile profile;
        std::string error;
        EXPECT_FALSE(Pd3dProfileParse(c.text, "f.ini", &profile, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(Pd3dProfileTest, TheEnvironmentNamesTheProfile) {
    EXPECT_EQ(Pd3dProfileCurrent().name, "soft");
    // The variable is looked up again at each call of Pd3dProfileCurrent, so a change takes effect
    // without a reset.
    setenv("TN_D3D9_PROFILE", "trident", 1);
    EXPECT_EQ(Pd3dProfileCurrent().adapters[0].vendorId, 0x1023u);
    EXPECT_STREQ(Pd3dGetProfileError(), "");

    // The file has no [adapter] line; its adapter key then changes the adapter taken from the
    // base. setenv copies the string, so the temporary path may die after the call.
    setenv("TN_D3D9_PROFILE", Write("good.ini", "vendor_id = 0x1002\n").c_str(), 1);
    EXPECT_EQ(Pd3dProfileCurrent().adapters[0].vendorId, 0x1002u);
    EXPECT_STREQ(Pd3dGetProfileError(), "");

    const std::string bad = Write("bad.ini", "# fine\nvendor_id = 0x1002\nvideo_memory = plenty\n");
    setenv("TN_D3D9_PROFILE", bad.c_str(), 1);
    Pd3dProfile profile = Pd3dProfileCurrent();
    EXPECT_EQ(profile.name, "soft");
    EXPECT_EQ(profile.adapters[0].vendorId, 0u);
    EXPECT_EQ(std::string(Pd3dGetProfileError()),
              bad + ":3: bad value \"plenty\" for video_memory; the built-in profile soft is used instead");

    setenv("TN_D3D9_PROFILE", m_dir.File("missing.ini").c_str(), 1);
    EXPECT_EQ(Pd3dProfileCurrent().name, "soft");
    EXPECT_NE(std::string(Pd3dGetProfileError()).find("missing.ini:0: "), std::string::npos);

    // The test control's profile comes first; the runtime reads the profile when it is made.
    Pd3dProfile win98;
    Pd3dProfileBuiltIn("win98", &win98);
    // The variable still names the missing file here, so the empty error below shows that it is
    // not consulted while a test profile is set.
    Pd3dTestSetProfile(win98);
    EXPECT_EQ(Pd3dGetVersion(), 0xC0000A04u);
    EXPECT_STREQ(Pd3dGetProfileError(), "");
    // Dropping the test profile lets the variable count again.
    Pd3dTestReset();
    setenv("TN_D3D9_PROFILE", "nohwrast", 1);
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    // Changed after the object was made, so the capabilities below must still be those of
    // nohwrast.
    setenv("TN_D3D9_PROFILE", "soft", 1);
    D3DCAPS9 caps;
    d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
    EXPECT_EQ(caps.DevCaps & D3DDEVCAPS_HWRASTERIZATION, 0u);
    EXPECT_EQ(d3d->Release(), 0u);
}

// The prefix is optional when a name is looked up but letter case matters, and the name given back
// has no prefix. A number without a name yields null, which callers must check before printing.
TEST_F(Pd3dProfileTest, FormatNamesGoBothWays) {
    D3DFORMAT format;
    ASSERT_TRUE(Pd3dFormatFromName("DXT3", &format));
    EXPECT_EQ(format, D3DFMT_DXT3);
    ASSERT_TRUE(Pd3dFormatFromName("D3DFMT_R5G6B5", &format));
    EXPECT_EQ(format, D3DFMT_R5G6B5);
    EXPECT_FALSE(Pd3dFormatFromName("INDEX16", &format)); // not a surface format
    EXPECT_FALSE(Pd3dFormatFromName("dxt3", &format));
    EXPECT_STREQ(Pd3dFormatName(D3DFMT_A8R8G8B8), "A8R8G8B8");
    EXPECT_EQ(Pd3dFormatName(12345), nullptr);
}

} // namespace

} // namespace pd3dprofile_test
