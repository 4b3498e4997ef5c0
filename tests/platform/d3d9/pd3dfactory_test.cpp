/*
 * Checks the start-up side of a Direct3D 9 implementation whose adapters are described by
 * replaceable profiles: the factory's answers on modes, formats and multisampling, then library
 * loading, guarded calls, DirectDraw's video memory and DxDiag's text. The profile and the
 * injected faults are state shared between tests, so the fixture resets them before and after each
 * one. Where a test uses a profile, it sets it before creating the object it questions. Objects
 * made through Open are released by TearDown; the other tests release what they create themselves.
 */
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/ddraw.h"
#include "platform/d3d9/dxdiag.h"
#include "platform/d3d9/pd3dsys.h"
#include "platform/d3d9/pd3dtest.h"
#include "tests/platform/d3d9/pd3dtestutil.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace pd3dfactory_test {

namespace {

class Pd3dFactoryTest : public testing::Test {
protected:
    void SetUp() override { Pd3dTestReset(); }
    // The count must fall to 0 here, so a test has to drop its other references first, a device
    // included, since a Direct3D 9 device holds one on its factory. Tests that never call Open
    // leave m_d3d null and skip the check.
    void TearDown() override {
        if (m_d3d) {
            EXPECT_EQ(m_d3d->Release(), 0u);
        }
        Pd3dTestReset();
    }
    // Call it once per test: a second call would overwrite m_d3d and lose the first object's
    // reference. A failed creation comes back as null, which callers stop on with ASSERT_NE.
    IDirect3D9 *Open(const char *profileName) {
        Pd3dProfile profile;
        EXPECT_TRUE(Pd3dProfileBuiltIn(profileName, &profile));
        Pd3dTestSetProfile(profile);
        m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
        return m_d3d;
    }
    IDirect3D9 *m_d3d = nullptr;
};

TEST_F(Pd3dFactoryTest, AdapterIdentityComesFromTheProfile) {
    ASSERT_NE(Open("nvidia"), nullptr);
    EXPECT_EQ(m_d3d->GetAdapterCount(), 1u);
    D3DADAPTER_IDENTIFIER9 id;
    ASSERT_EQ(m_d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_EQ(id.VendorId, 0x10DEu);
    EXPECT_EQ(id.DeviceId, 0x0324u);
    // Four 16-bit fields packed from the top down: 6, 14, 10 and 6177, which reads as driver
    // version 6.14.10.6177.
    EXPECT_EQ(id.DriverVersion, (6ull << 48) | (14ull << 32) | (10ull << 16) | 6177);
    EXPECT_STREQ(id.Description, "nvidia adapter 0x0324");
    // With one adapter, index 1 is the first one out of range. The next two calls keep the valid
    // index 0 and spoil one other argument each: the flags, then the output pointer.
    EXPECT_EQ(m_d3d->GetAdapterIdentifier(1, 0, &id), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_d3d->GetAdapterIdentifier(0, 0x80, &id), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_d3d->GetAdapterIdentifier(0, 0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
}

TEST_F(Pd3dFactoryTest, ModesAreListedPerFormatInTheProfilesOrder) {
    ASSERT_NE(Open("soft"), nullptr);
    const u32 count = m_d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
    EXPECT_EQ(count, 14u);
    EXPECT_EQ(m_d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 14u);
    // The count has no room for an error code, so an unlisted format and an adapter out of range
    // both come back as 0 modes.
    EXPECT_EQ(m_d3d->GetAdapterModeCount(0, D3DFMT_A2R10G10B10), 0u);
    EXPECT_EQ(m_d3d->GetAdapterModeCount(3, D3DFMT_X8R8G8B8), 0u);
    D3DDISPLAYMODE mode;
    ASSERT_EQ(m_d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 640u);
    EXPECT_EQ(mode.RefreshRate, 60u);
    // Index 13 is the last of the 14 modes. The mode carries the format that was asked for, so the
    // same list serves both formats.
    ASSERT_EQ(m_d3d->EnumAdapterModes(0, D3DFMT_R5G6B5, count - 1, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1920u);
    EXPECT_EQ(mode.RefreshRate, 75u);
    EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
    // Index 14 equals the count and so lies one past the end.
    EXPECT_EQ(m_d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, count, &mode), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1024u);
    EXPECT_EQ(mode.Height, 768u);
}

TEST_F(Pd3dFactoryTest, FormatQuestionsAnswerOkOrNotAvailable) {
    ASSERT_NE(Open("soft"), nullptr);
    // Rows differ in how they fail: a known usage that the profile can't serve, or even an unknown
    // format number such as 12345, is D3DERR_NOTAVAILABLE, while the usage bit in the last row
    // makes the call itself invalid.
    struct Case {
        u32 usage;
        D3DRESOURCETYPE type;
        D3DFORMAT format;
        HRESULT expected;
    } cases[] = {
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT5, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_R8G8B8, D3DERR_NOTAVAILABLE},
        {0, D3DRTYPE_CUBETEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4, D3D_OK},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D32, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_D24S8, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_AUTOGENMIPMAP, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
        {0, D3DRTYPE_VOLUMETEXTURE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
        {0, D3DRTYPE_TEXTURE, 12345, D3DERR_NOTAVAILABLE},
        {0, D3DRTYPE_INDEXBUFFER, D3DFMT_INDEX32, D3D_OK},
        {0x100000, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3DERR_INVALIDCALL},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(m_d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format),
                  c.expected)
            << c.usage << " " << c.type << " " << c.format;
    }
    EXPECT_EQ(m_d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1),
              D3DERR_INVALIDCALL); // not a display format
    EXPECT_EQ(m_d3d->CheckDeviceFormat(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1),
              D3DERR_NOTAVAILABLE);
    // The render target need not share the display's format: R5G6B5 with D16 passes under an
    // X8R8G8B8 display. DXT1 fails in the next call, in line with its refusal as a render target
    // in the table above.
    EXPECT_EQ(m_d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_D16),
              D3D_OK);
    EXPECT_EQ(m_d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_DXT1, D3DFMT_D16),
              D3DERR_NOTAVAILABLE);
    D3DCAPS9 caps;
    ASSERT_EQ(m_d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(1, 4));
    EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(1, 1));
    EXPECT_EQ(caps.MaxTextureBlendStages, 8u);
    // A clear POW2 bit tells callers that texture sizes need not be powers of two.
    EXPECT_EQ(caps.TextureCaps & D3DPTEXTURECAPS_POW2, 0u);
    EXPECT_EQ(m_d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
}

TEST_F(Pd3dFactoryTest, MultisamplingAsTheProfileOffersIt) {
    ASSERT_NE(Open("nonmaskable"), nullptr);
    // Starts at a value that no answer here gives, so the 0 below proves that the failing call
    // writes the count too.
    u32 qualities = 7;
    EXPECT_EQ(m_d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                                D3DMULTISAMPLE_2_SAMPLES, &qualities),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(qualities, 0u);
    ASSERT_EQ(m_d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                                D3DMULTISAMPLE_NONMASKABLE, &qualities),
              D3D_OK);
    EXPECT_EQ(qualities, 2u);
    EXPECT_EQ(m_d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DMULTISAMPLE_NONE,
                                                &qualities),
              D3D_OK);
    EXPECT_EQ(qualities, 1u);
    // The sample types end at 16, so 17 is an invalid argument and not merely an unavailable type.
    EXPECT_EQ(m_d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, 17, &qualities),
              D3DERR_INVALIDCALL);
    // A device takes non-maskable multisampling below its quality count only.
    D3DPRESENT_PARAMETERS params = TestWindowedParams();
    params.MultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
    // Two quality levels were reported, numbered 0 and 1. Quality 2 is therefore refused, and 1,
    // the highest, is accepted below.
    params.MultiSampleQuality = 2;
    IDirect3DDevice9 *device = nullptr;
    EXPECT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, TestWindow(), D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                  &params, &device),
              D3DERR_INVALIDCALL);
    params.MultiSampleQuality = 1;
    ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, TestWindow(), D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                  &params, &device),
              D3D_OK);
    EXPECT_EQ(device->Release(), 0u);
}

TEST_F(Pd3dFactoryTest, AnAdapterWithoutHardwareRasterizationMakesNoDevice) {
    ASSERT_NE(Open("nohwrast"), nullptr);
    D3DCAPS9 caps;
    ASSERT_EQ(m_d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // The capabilities can still be read on such an adapter; the missing bit is how a caller
    // learns of the limit before CreateDevice fails.
    EXPECT_EQ(caps.DevCaps & D3DDEVCAPS_HWRASTERIZATION, 0u);
    D3DPRESENT_PARAMETERS params = TestWindowedParams();
    IDirect3DDevice9 *device = nullptr;
    // Software vertex processing is requested, so missing hardware vertex processing can't be the
    // cause of the refusal.
    EXPECT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, TestWindow(), D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                  &params, &device),
              D3DERR_NOTAVAILABLE);
}

// The runtime's libraries and their faults.

TEST_F(Pd3dFactoryTest, LibrariesCanBeMissingEntryLessOrEmpty) {
    // The upper-case name here and the lower-case one further down both find the library, so
    // letter case doesn't matter.
    Pd3dModule module = Pd3dLoadLibrary("D3D9.DLL");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(Pd3dGetLoadedCount(), 1u);
    EXPECT_EQ(Pd3dGetProcAddress(module, "Direct3DCreate8"), nullptr);
    auto create = (PFN_Direct3DCreate9)Pd3dGetProcAddress(module, "Direct3DCreate9");
    ASSERT_NE(create, nullptr);
    IDirect3D9 *d3d = create(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->Release(), 0u);
    Pd3dFreeLibrary(module);
    EXPECT_EQ(Pd3dGetLoadedCount(), 0u);
    EXPECT_EQ(Pd3dLoadLibrary("opengl32.dll"), nullptr);

    Pd3dTestSetLibrary("d3d9.dll", PD3D_LIBRARY_MISSING);
    EXPECT_EQ(Pd3dLoadLibrary("d3d9.dll"), nullptr);
    Pd3dTestSetLibrary("d3d9.dll", PD3D_LIBRARY_NO_ENTRY);
    module = Pd3dLoadLibrary("d3d9.dll");
    EXPECT_EQ(Pd3dGetProcAddress(module, "Direct3DCreate9"), nullptr);
    // The fault changes while the module stays loaded, and the same handle now yields an entry
    // point. Lookups thus follow the current setting, not the one in force at load time.
    Pd3dTestSetLibrary("d3d9.dll", PD3D_LIBRARY_NULL_OBJECT);
    create = (PFN_Direct3DCreate9)Pd3dGetProcAddress(module, "Direct3DCreate9");
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create(D3D_SDK_VERSION), nullptr);
    Pd3dFreeLibrary(module);
    Pd3dTestReset();
    EXPECT_NE(Pd3dLoadLibrary("d3d9.dll"), nullptr);
    Pd3dFreeLibrary(module);
}

TEST_F(Pd3dFactoryTest, AnExceptionRaisedInsideAGuardFailsTheGuard) {
    Pd3dTestRaiseIn("Direct3DCreate9");
    // Lives outside the guarded call, so how far the procedure got can still be read after it was
    // cut short.
    struct Work {
        IDirect3D9 *d3d = nullptr;
        bool after = false;
    } work;
    auto proc = [](void *context) {
        auto *w = (Work *)context;
        w->d3d = Direct3DCreate9(D3D_SDK_VERSION);
        w->after = true;
    };
    // The exception leaves the procedure inside Direct3DCreate9, so neither assignment takes place
    // and both fields keep their initial values.
    EXPECT_FALSE(Pd3dRunGuarded(proc, &work));
    EXPECT_EQ(work.d3d, nullptr);
    EXPECT_FALSE(work.after);
    // Null withdraws the fault, and the same procedure then runs to its end.
    Pd3dTestRaiseIn(nullptr);
    EXPECT_TRUE(Pd3dRunGuarded(proc, &work));
    ASSERT_NE(work.d3d, nullptr);
    EXPECT_EQ(work.d3d->Release(), 0u);
}

TEST_F(Pd3dFactoryTest, DirectDrawReportsTheVideoMemory) {
    Pd3dProfile profile;
    Pd3dProfileBuiltIn("soft", &profile);
    // 96 << 20 is 100,663,296 bytes, which fits the 32-bit totals that DirectDraw reports.
    profile.adapters[0].videoMemory = 96ull << 20;
    Pd3dTestSetProfile(profile);
    IDirectDraw *directDraw = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &directDraw, nullptr), S_OK);
    IDirectDraw7 *directDraw7 = nullptr;
    ASSERT_EQ(directDraw->QueryInterface(IID_IDirectDraw7, (void **)&directDraw7), S_OK);
    DDSCAPS2 caps = {DDSCAPS_LOCALVIDMEM | DDSCAPS_3DDEVICE, 0, 0, 0};
    u32 total = 0, free = 0;
    ASSERT_EQ(directDraw7->GetAvailableVidMem(&caps, &total, &free), S_OK);
    EXPECT_EQ(total, 96u << 20);
    EXPECT_EQ(free, 96u << 20);
    EXPECT_EQ(directDraw7->GetAvailableVidMem(nullptr, &total, &free), E_INVALIDARG);
    void *other = nullptr;
    EXPECT_EQ(directDraw->QueryInterface(IID_IDxDiagProvider, &other), E_NOINTERFACE);
    // Both interfaces share one reference count: QueryInterface raised it to 2, so the first
    // release leaves 1 and the second 0.
    EXPECT_EQ(directDraw7->Release(), 1u);
    EXPECT_EQ(directDraw->Release(), 0u);
    GUID driver = {};
    EXPECT_EQ(DirectDrawCreate(&driver, &directDraw, nullptr), E_INVALIDARG);
    // The variable still held the released object's address, so null here shows that a failing
    // create clears its output.
    EXPECT_EQ(directDraw, nullptr);
}

// Gives marker texts for a missing property and for a value that isn't a string, so a failed
// comparison shows which it was. The text is copied before the variant is cleared, because the
// variant owns the string.
std::u16string Prop(IDxDiagContainer *device) {
    VARIANT value;
    Pd3dVariantInit(&value);
    if (FAILED(device->GetProp(u"szDisplayMemoryEnglish", &value))) return u"<none>";
    std::u16string text = value.vt == VT_BSTR ? std::u16string(value.bstrVal) : u"<not a string>";
    Pd3dVariantClear(&value);
    return text;
}

TEST_F(Pd3dFactoryTest, DxDiagWordsTheDisplayMemoryOfEachAdapter) {
    Pd3dProfile profile;
    Pd3dProfileBuiltIn("soft", &profile);
    // Appending a vector's own element is well defined even if the storage moves. The copy differs
    // from the first adapter only in the text set next.
    profile.adapters.push_back(profile.adapters[0]);
    profile.adapters[1].dxDiagText = "128 MB";
    Pd3dTestSetProfile(profile);

    IDxDiagProvider *provider = nullptr;
    EXPECT_EQ(Pd3dCoCreateInstance(CLSID_DxDiagProvider, nullptr, CLSCTX_INPROC_SERVER, IID_IDxDiagProvider,
                                   (void **)&provider),
              (HRESULT)0x800401F0); // before initializing the object model
    ASSERT_EQ(Pd3dCoInitialize(nullptr), S_OK);
    EXPECT_EQ(Pd3dCoInitialize(nullptr), 1); // already
    // Undoes the second initialization only; the first still holds, so the creation below
    // succeeds. The call at the end of the test balances it.
    Pd3dCoUninitialize();
    EXPECT_NE(Pd3dCoCreateInstance(IID_IDirectDraw7, nullptr, CLSCTX_INPROC_SERVER, IID_IDxDiagProvider,
                                   (void **)&provider),
              S_OK);
    ASSERT_EQ(Pd3dCoCreateInstance(CLSID_DxDiagProvider, nullptr, CLSCTX_INPROC_SERVER, IID_IDxDiagProvider,
                                   (void **)&provider),
              S_OK);
    IDxDiagContainer *root = nullptr;
    EXPECT_NE(provider->GetRootContainer(&root), S_OK); // not initialized yet
    DXDIAG_INIT_PARAMS params = {sizeof(DXDIAG_INIT_PARAMS), 110, 0, 0};
    // The size is right but the header version is not. A refused Initialize doesn't spoil the
    // provider: the corrected call succeeds on the same object.
    EXPECT_EQ(provider->Initialize(&params), E_INVALIDARG);
    params.dwDxDiagHeaderVersion = DXDIAG_DX9_SDK_VERSION;
    ASSERT_EQ(provider->Initialize(&params), S_OK);
    ASSERT_EQ(provider->GetRootContainer(&root), S_OK);
    IDxDiagContainer *devices = nullptr, *first = nullptr, *second = nullptr, *third = nullptr;
    ASSERT_EQ(root->GetChildContainer(u"DxDiag_DisplayDevices", &devices), S_OK);
    // Display devices are children named by their decimal index, so "2" is one past the two
    // adapters.
    ASSERT_EQ(devices->GetChildContainer(u"0", &first), S_OK);
    ASSERT_EQ(devices->GetChildContainer(u"1", &second), S_OK);
    EXPECT_EQ(devices->GetChildContainer(u"2", &third), E_INVALIDARG);
    EXPECT_EQ(Prop(first), u"256.0 MB");
    EXPECT_EQ(Prop(second), u"128 MB");
    // The property belongs to the individual devices; the container that lists them has none.
    EXPECT_EQ(Prop(devices), u"<none>");
    // The list's common base type lets two interface types share one loop. Every count reaches 0,
    // so no object here still holds a counted reference to another when that one is released. All
    // go before the object model is shut down.
    for (IUnknown *object : std::initializer_list<IUnknown *>{first, second, devices, root, provider})
        EXPECT_EQ(object->Release(), 0u);
    Pd3dCoUninitialize();
}

} // namespace

} // namespace pd3dfactory_test
