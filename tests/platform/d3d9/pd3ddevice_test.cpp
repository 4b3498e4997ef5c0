/*
 * Checks a Direct3D 9 device from creation to destruction: accepted parameters, resets, loss and
 * recovery, reference counts, video memory, clears, targets and the viewport. Calls go through the
 * ordinary interfaces, and the results are compared with returned codes, state read back, pixels
 * copied to system memory, and the counters and logs of the Pd3dTest functions. Those functions
 * also lose the device, inject failures and choose the adapter's profile. Most tests use the m_d3d
 * and m_device they are given, while those needing another adapter change a profile and start
 * again with it. The order inside a test matters, since counters add up and one held reference can
 * refuse a reset.
 */
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/pd3dtest.h"
#include "tests/platform/d3d9/pd3dtestutil.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pd3ddevice_test {

namespace {

// The profile comes back by value, so a test can alter its adapter (less video memory, one more
// depth format) before passing it to Start.
Pd3dProfile Soft() {
    Pd3dProfile profile;
    Pd3dProfileBuiltIn("soft", &profile);
    return profile;
}

// Reads one pixel of a render target through a system-memory copy.
D3DCOLOR ReadPixel(IDirect3DDevice9 *device, IDirect3DSurface9 *target, u32 x, u32 y) {
    // GetRenderTargetData copies only between surfaces of equal size and format, so the copy takes
    // all three from the target's description.
    D3DSURFACE_DESC desc;
    target->GetDesc(&desc);
    IDirect3DSurface9 *copy = nullptr;
    EXPECT_EQ(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                  &copy, nullptr),
              D3D_OK);
    EXPECT_EQ(device->GetRenderTargetData(target, copy), D3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    u32 pixel;
    // Rows lie Pitch bytes apart, which may be more than the width times 4. With a pitch of 256,
    // pixel (63, 31) starts at 31 * 256 + 63 * 4 = 8188. The 4 bytes per pixel limit this helper
    // to 32-bit formats.
    memcpy(&pixel, (const u8 *)locked.pBits + y * locked.Pitch + x * 4, 4);
    copy->UnlockRect();
    copy->Release();
    return pixel;
}

TEST_F(Pd3dDeviceTest, CreationFillsInWhatTheParametersLeaveOpen) {
    D3DPRESENT_PARAMETERS params = TestWindowedParams();
    // An unknown format and a count of zero are valid requests in a window. CreateDevice writes
    // its choices back into the caller's structure, which is what the checks after it read.
    params.BackBufferFormat = D3DFMT_UNKNOWN;
    params.BackBufferCount = 0;
    IDirect3DDevice9 *device = nullptr;
    ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, TestWindow(), D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                  &params, &device),
              D3D_OK);
    EXPECT_EQ(params.BackBufferFormat, D3DFMT_X8R8G8B8); // the desktop's
    EXPECT_EQ(params.BackBufferCount, 1u);
    IDirect3DSurface9 *back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 64u);
    EXPECT_EQ(desc.Height, 32u);
    EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    // GetBackBuffer added a reference. It has to go first, or the device's own release below would
    // not return 0.
    back->Release();
    EXPECT_EQ(device->Release(), 0u);
}

TEST_F(Pd3dDeviceTest, CreationRefusesWhatTheAdapterCannotDo) {
    // Each case takes valid windowed parameters and spoils them through one function, so a refusal
    // can be put down to that change. The lambdas capture nothing and therefore convert to plain
    // function pointers.
    struct Case {
        const char *what;
        u32 behavior;
        void (*change)(D3DPRESENT_PARAMETERS &);
        HRESULT expected;
    };
    const u32 hw = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    const Case cases[] = {
        {"no size", hw, [](D3DPRESENT_PARAMETERS &p) { p.BackBufferWidth = 0; }, D3DERR_INVALIDCALL},
        {"depth format", hw, [](D3DPRESENT_PARAMETERS &p) { p.AutoDepthStencilFormat = D3DFMT_D32; },
         D3DERR_INVALIDCALL},
        {"back buffer format", hw, [](D3DPRESENT_PARAMETERS &p) { p.BackBufferFormat = D3DFMT_DXT1; },
         D3DERR_INVALIDCALL},
        {"multisampling", hw, [](D3DPRESENT_PARAMETERS &p) { p.MultiSampleType = D3DMULTISAMPLE_2_SAMPLES; },
         D3DERR_INVALIDCALL},
        {"full-screen size", hw,
         [](D3DPRESENT_PARAMETERS &p) {
             // Full-screen sizes must match a mode of the adapter, while a window may have other
             // sizes. Width 1000 with the unchanged height matches none.
             p.Windowed = 0;
             p.BackBufferWidth = 1000;
         },
         D3DERR_INVALIDCALL},
        {"windowed refresh", hw, [](D3DPRESENT_PARAMETERS &p) { p.FullScreen_RefreshRateInHz = 60; },
         D3DERR_INVALIDCALL},
        {"no window", hw, [](D3DPRESENT_PARAMETERS &p) { p.hDeviceWindow = nullptr; }, D3DERR_INVALIDCALL},
        {"swap effect", hw, [](D3DPRESENT_PARAMETERS &p) { p.SwapEffect = 7; }, D3DERR_INVALIDCALL},
        {"pure device", hw | D3DCREATE_PUREDEVICE, [](D3DPRESENT_PARAMETERS &) {}, D3DERR_INVALIDCALL},
        {"two kinds of processing", hw | D3DCREATE_SOFTWARE_VERTEXPROCESSING, [](D3DPRESENT_PARAMETERS &) {},
         D3DERR_INVALIDCALL},
    };
    for (const Case &c : cases) {
        D3DPRESENT_PARAMETERS params = TestWindowedParams();
        c.change(params);
        // The pointer starts as a non-null address that is never dereferenced, so the null check
        // below proves that a refused creation overwrites the output.
        IDirect3DDevice9 *device = (IDirect3DDevice9 *)&params;
        // A device can take its window from the focus window when the parameters name none. The
        // "no window" case must therefore drop both to be refused.
        HWND focus = params.hDeviceWindow ? TestWindow() : nullptr;
        EXPECT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, focus, c.behavior, &params, &device), c.expected)
            << c.what;
        EXPECT_EQ(device, nullptr) << c.what;
    }
    D3DPRESENT_PARAMETERS params = TestWindowedParams();
    IDirect3DDevice9 *device = nullptr;
    // With parameters that are otherwise valid, a reference device is reported as not available,
    // while an adapter index out of range is an invalid call.
    EXPECT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_REF, TestWindow(), D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                  &params, &device),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(m_d3d->CreateDevice(1, D3DDEVTYPE_HAL, TestWindow(), D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                  &params, &device),
              D3DERR_INVALIDCALL);
}

TEST_F(Pd3dDeviceTest, HardwareProcessingNeedsHardwareTransformAndLighting) {
    Pd3dProfile intel;
    ASSERT_TRUE(Pd3dProfileBuiltIn("intel", &intel));
    // The running device and factory go before the profile changes, and a new factory is then
    // created under the new one.
    Stop();
    Pd3dTestSetProfile(intel);
    m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS params = TestWindowedParams();
    EXPECT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, TestWindow(), D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                  &params, &m_device),
              D3DERR_INVALIDCALL);
    // The parameters are the same as in the refused call and only the processing flag differs, so
    // the refusal came from asking this adapter for hardware processing.
    EXPECT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, TestWindow(), D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                  &params, &m_device),
              D3D_OK);
}

TEST_F(Pd3dDeviceTest, FullScreenTakesTheAdaptersModes) {
    D3DPRESENT_PARAMETERS params = TestWindowedParams(800, 600);
    params.Windowed = 0;
    // The size is a valid mode but 59 Hz is not one of its rates. The second attempt changes the
    // rate to 75 and must succeed.
    params.FullScreen_RefreshRateInHz = 59;
    IDirect3DDevice9 *device = nullptr;
    EXPECT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, TestWindow(), D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                  &params, &device),
              D3DERR_INVALIDCALL);
    params.FullScreen_RefreshRateInHz = 75;
    // A full-screen device sets the display format from its back buffer, so 16-bit color is
    // accepted here although the desktop is 32-bit.
    params.BackBufferFormat = D3DFMT_R5G6B5;
    ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, TestWindow(), D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                  &params, &device),
              D3D_OK);
    D3DDISPLAYMODE mode;
    ASSERT_EQ(device->GetDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 800u);
    EXPECT_EQ(mode.Height, 600u);
    EXPECT_EQ(mode.RefreshRate, 75u);
    EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
    // The full-screen device has to be gone before the windowed one is asked for its mode, which
    // is then the desktop's again.
    EXPECT_EQ(device->Release(), 0u);

    ASSERT_EQ(m_device->GetDisplayMode(0, &mode), D3D_OK); // windowed: the desktop
    EXPECT_EQ(mode.Width, 1024u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
}

TEST_F(Pd3dDeviceTest, ResetWaitsForTheDefaultPoolAndTheBackBuffers) {
    IDirect3DTexture9 *texture = Texture(16, 16, 1, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
    D3DPRESENT_PARAMETERS params = TestWindowedParams();
    // A refused reset is not without effect: the device then reports that it needs a reset, and
    // stays so until one succeeds with the default-pool texture released.
    EXPECT_EQ(m_device->Reset(&params), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    texture->Release();
    EXPECT_EQ(m_device->Reset(&params), D3D_OK);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);

    IDirect3DSurface9 *back = nullptr, *depth = nullptr;
    // Getting the back buffer or the depth surface adds a reference the program must give back.
    // The two are held one after the other, so each is shown to refuse the reset by itself.
    m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    EXPECT_EQ(m_device->Reset(&params), D3DERR_INVALIDCALL);
    back->Release();
    m_device->GetDepthStencilSurface(&depth);
    EXPECT_EQ(m_device->Reset(&params), D3DERR_INVALIDCALL);
    depth->Release();
    EXPECT_EQ(m_device->Reset(&params), D3D_OK);

    // Managed and system-memory resources do not hold a reset back.
    IDirect3DTexture9 *managed = Texture(16, 16, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    IDirect3DVertexBuffer9 *buffer = nullptr;
    // The buffer stays referenced across the next reset along with the managed texture, and is
    // released only afterwards.
    m_device->CreateVertexBuffer(64, 0, 0, D3DPOOL_SYSTEMMEM, &buffer, nullptr);
    EXPECT_EQ(m_device->Reset(&params), D3D_OK);
    managed->Release();
    buffer->Release();
    // Only successful resets count: one after the texture's release, one after the depth surface's
    // and one with the managed objects alive. The three refused ones add nothing.
    EXPECT_EQ(Pd3dTestGetStats(m_device).resets, 3u);
}

TEST_F(Pd3dDeviceTest, ManagedContentsSurviveAReset) {
    // Level 1 of an 8 x 8 texture is 4 x 4, which sets the loop bounds below. Using the second
    // level shows that more than the top one is kept.
    IDirect3DTexture9 *texture = Texture(8, 8, 2, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(1, &locked, nullptr, 0), D3D_OK);
    // Each texel gets its own value, so a moved row or column would show. At x = 3, y = 2 it is
    // 0xFF00000B, from 2 * 4 + 3 = 11.
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x)
            ((u32 *)((u8 *)locked.pBits + y * locked.Pitch))[x] = 0xFF000000 | (y * 4 + x);
    texture->UnlockRect(1);
    // The back buffer changes size as well, so the contents must survive a reset that makes new
    // buffers.
    D3DPRESENT_PARAMETERS params = TestWindowedParams(128, 128);
    ASSERT_EQ(m_device->Reset(&params), D3D_OK);
    ASSERT_EQ(texture->LockRect(1, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x)
            EXPECT_EQ(((u32 *)((u8 *)locked.pBits + y * locked.Pitch))[x], 0xFF000000 | (y * 4 + x));
    texture->UnlockRect(1);
    texture->Release();
}

TEST_F(Pd3dDeviceTest, EveryStateIsAtItsDefaultAfterAReset) {
    IDirect3DTexture9 *texture = Texture(8, 8, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    // The values set from here on differ from the defaults, so finding a default later proves that
    // the reset restored it. The texture is managed, so its binding does not refuse the reset.
    m_device->SetTexture(3, texture);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_device->SetTextureStageState(2, D3DTSS_TEXCOORDINDEX, 0);
    m_device->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    const f32 constant[4] = {1, 2, 3, 4};
    m_device->SetVertexShaderConstantF(5, constant, 1);
    D3DVIEWPORT9 viewport = {1, 2, 3, 4, 0.25f, 0.5f};
    m_device->SetViewport(&viewport);

    D3DPRESENT_PARAMETERS params = TestWindowedParams(32, 16);
    // The default of the depth test depends on this: it is on when the device has an automatic
    // depth surface and off when it has none.
    params.EnableAutoDepthStencil = 0;
    ASSERT_EQ(m_device->Reset(&params), D3D_OK);
    u32 value;
    m_device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, 0u);
    m_device->GetRenderState(D3DRS_SRCBLEND, &value);
    EXPECT_EQ(value, D3DBLEND_ONE);
    m_device->GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, D3DZB_FALSE); // no automatic depth surface any more
    m_device->GetTextureStageState(2, D3DTSS_TEXCOORDINDEX, &value);
    // The default coordinate index of a stage is the stage's own number, so stage 2 goes back from
    // 0 to 2.
    EXPECT_EQ(value, 2u);
    m_device->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    // Stage 0 starts with modulate and the later stages start disabled, which is why this looks at
    // stage 1.
    EXPECT_EQ(value, D3DTOP_DISABLE);
    m_device->GetSamplerState(1, D3DSAMP_MAGFILTER, &value);
    EXPECT_EQ(value, D3DTEXF_POINT);
    m_device->GetFVF(&value);
    EXPECT_EQ(value, 0u);
    f32 read[4];
    m_device->GetVertexShaderConstantF(5, read, 1);
    // The third component was set to 3, so zero here means the constant was cleared.
    EXPECT_EQ(read[2], 0.0f);
    m_device->GetViewport(&viewport);
    // The default viewport covers the new back buffer of 32 x 16 with the full depth range, and
    // nothing of the one set before is left.
    EXPECT_EQ(viewport.Width, 32u);
    EXPECT_EQ(viewport.Height, 16u);
    EXPECT_EQ(viewport.MaxZ, 1.0f);
    // Both output pointers here and below start as non-null junk, so a null afterwards was written
    // by the call, even by the one that fails with not found.
    IDirect3DBaseTexture9 *bound = (IDirect3DBaseTexture9 *)&value;
    m_device->GetTexture(3, &bound);
    EXPECT_EQ(bound, nullptr);
    IDirect3DSurface9 *depth = (IDirect3DSurface9 *)&value;
    EXPECT_EQ(m_device->GetDepthStencilSurface(&depth), D3DERR_NOTFOUND);
    EXPECT_EQ(depth, nullptr);
    texture->Release();
}

TEST_F(Pd3dDeviceTest, ALostDeviceComesBackThroughReset) {
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
    // Recovery has two stages: while the device is lost even Reset fails, and once it is regained
    // Reset is the one way back to a working device.
    Pd3dTestLoseDevice(m_device);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS params = TestWindowedParams();
    EXPECT_EQ(m_device->Reset(&params), D3DERR_DEVICELOST);
    // Calls other than Present go on working while the device is lost.
    EXPECT_EQ(m_device->BeginScene(), D3D_OK);
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    EXPECT_EQ(m_device->EndScene(), D3D_OK);
    // The clear returned success but was not counted, so on a lost device success does not mean
    // that anything was cleared.
    EXPECT_EQ(Pd3dTestGetStats(m_device).clears, 0u);

    Pd3dTestRegainDevice(m_device);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Regaining the device is not enough to present. Until the reset, Present still answers with
    // device lost while TestCooperativeLevel already says that a reset is due.
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    ASSERT_EQ(m_device->Reset(&params), D3D_OK);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Of the three presents only the last one, after the reset, is counted.
    EXPECT_EQ(Pd3dTestGetStats(m_device).presents, 1u);
}

TEST_F(Pd3dDeviceTest, InjectedResultsByCallAndCount) {
    // The numbers are the first call to fail and how many fail from there: the third present alone
    // here, and below every creation from the second on, because a count of 0 sets no end. Methods
    // can be named with or without their interface.
    Pd3dTestInjectResult("IDirect3DDevice9::Present", 3, 1, D3DERR_DEVICELOST);
    Pd3dTestInjectResult("CreateVertexBuffer", 2, 0, E_OUTOFMEMORY);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(Pd3dTestGetStats(m_device).presents, 3u); // the injected one did nothing
    // An injected device-lost result changes only what that one call returns. The device itself is
    // not put into the lost state.
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);

    IDirect3DVertexBuffer9 *buffer = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    buffer->Release();
    for (u32 i = 0; i < 5; ++i) {
        // Junk again, to show that an injected failure also nulls the output as a real one does.
        buffer = (IDirect3DVertexBuffer9 *)&i;
        EXPECT_EQ(m_device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), E_OUTOFMEMORY);
        EXPECT_EQ(buffer, nullptr);
    }
    // Calls with injected results are counted too: four presents, and one successful plus five
    // failed creations make six.
    EXPECT_EQ(Pd3dTestGetCallCount("Present"), 4u);
    EXPECT_EQ(Pd3dTestGetCallCount("IDirect3DDevice9::CreateVertexBuffer"), 6u);
    EXPECT_EQ(Pd3dTestGetLive().pool[D3DPOOL_MANAGED], 0u);

    // This clears the call counts and the injections but keeps the device. Without it the creation
    // below would still run out of memory.
    Pd3dTestReset();
    EXPECT_EQ(Pd3dTestGetCallCount("Present"), 0u);
    ASSERT_EQ(m_device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    buffer->Release();
}

TEST_F(Pd3dDeviceTest, TheCallLogHasTheArguments) {
    IDirect3DTexture9 *texture = Texture(4, 4, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    // Logging covers just the calls up to where it is switched off. The texture's creation before
    // and the state change after must not appear, which leaves five entries.
    Pd3dTestSetLogging(true);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    m_device->SetRenderState(1, 0); // no such state
    m_device->SetTexture(0, texture);
    m_device->SetTexture(0, nullptr);
    const RECT rect = {1, 2, 3, 4};
    m_device->Clear(1, &rect, D3DCLEAR_TARGET, 0xFF102030, 0.5f, 0);
    Pd3dTestSetLogging(false);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);

    // An entry is the arguments, then the result in hexadecimal. Refused calls are logged as well:
    // 0x8876086c is D3DERR_INVALIDCALL.
    EXPECT_EQ(Pd3dTestGetLogOf("SetRenderState"),
              (std::vector<std::string>{"27, 1 = 0x0", "1, 0 = 0x8876086c"}));
    std::vector<std::string> textures = Pd3dTestGetLogOf("IDirect3DDevice9::SetTexture");
    ASSERT_EQ(textures.size(), 2u);
    // A search limited to position 0 tests for a prefix. The number after the # identifies the
    // texture and is left open here.
    EXPECT_EQ(textures[0].rfind("0, texture#", 0), 0u) << textures[0];
    EXPECT_EQ(textures[1], "0, null = 0x0");
    EXPECT_EQ(Pd3dTestGetLogOf("Clear"),
              (std::vector<std::string>{"1, {1 2 3 4}, 1, 0xff102030, 0.5, 0 = 0x0"}));
    ASSERT_EQ(Pd3dTestGetLog().size(), 5u);
    // Entries keep the full method name, even though they can be looked up by the short one.
    EXPECT_EQ(Pd3dTestGetLog()[0].method, "IDirect3DDevice9::SetRenderState");
    Pd3dTestClearLog();
    EXPECT_TRUE(Pd3dTestGetLog().empty());
    texture->Release();
}

TEST_F(Pd3dDeviceTest, LiveObjectsAreCountedPerPool) {
    // Zero levels asks for the whole chain, 4 x 4 down to 1 x 1. It still counts as one object in
    // its pool, not one per level.
    IDirect3DTexture9 *managed = Texture(4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    IDirect3DTexture9 *system = Texture(4, 4, 1, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
    IDirect3DIndexBuffer9 *indices = nullptr;
    m_device->CreateIndexBuffer(16, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indices, nullptr);
    IDirect3DSurface9 *target = nullptr;
    m_device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &target, nullptr);
    IDirect3DVertexDeclaration9 *declaration = nullptr;
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          D3DDECL_END};
    m_device->CreateVertexDeclaration(elements, &declaration);

    Pd3dLiveCounts live = Pd3dTestGetLive();
    // The two are the index buffer and the render target.
    EXPECT_EQ(live.pool[D3DPOOL_DEFAULT], 2u); // the swap chain's own buffers are not counted
    EXPECT_EQ(live.pool[D3DPOOL_MANAGED], 1u);
    EXPECT_EQ(live.pool[D3DPOOL_SYSTEMMEM], 1u);
    EXPECT_EQ(live.pool[D3DPOOL_SCRATCH], 0u);
    // A vertex declaration belongs to no pool, so it has a counter of its own.
    EXPECT_EQ(live.declarations, 1u);
    EXPECT_EQ(live.devices, 1u);
    EXPECT_EQ(live.factories, 1u);

    // A bound object lives on after the program's release, until the binding goes.
    m_device->SetTexture(0, managed);
    // The returned count covers only the program's references. It reaches 0 while the binding
    // still keeps the texture alive, so the pointer may be used for nothing but unbinding from
    // here on.
    EXPECT_EQ(managed->Release(), 0u);
    EXPECT_EQ(Pd3dTestGetLive().pool[D3DPOOL_MANAGED], 1u);
    m_device->SetTexture(0, nullptr);
    EXPECT_EQ(Pd3dTestGetLive().pool[D3DPOOL_MANAGED], 0u);
    system->Release();
    indices->Release();
    target->Release();
    declaration->Release();
    EXPECT_EQ(Pd3dTestGetLive().declarations, 0u);
}

TEST_F(Pd3dDeviceTest, TheDeviceLivesWhileItsObjectsAreReferenced) {
    IDirect3DTexture9 *texture = Texture(4, 4, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    IDirect3DSurface9 *level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    EXPECT_EQ(texture->Release(), 1u); // the level's reference counts on its texture
    // One reference remains because the texture, itself held by its level, still needs the device.
    EXPECT_EQ(m_device->Release(), 1u);
    EXPECT_EQ(Pd3dTestGetLive().devices, 1u);
    // The last release runs down the chain: the level lets go of the texture, and the texture of
    // the device.
    EXPECT_EQ(level->Release(), 0u);
    EXPECT_EQ(Pd3dTestGetLive().devices, 0u);
    // The device is already destroyed, so the pointer is cleared to keep it from being used or
    // released again.
    m_device = nullptr;
}

TEST_F(Pd3dDeviceTest, DefaultPoolBytesEndAtTheProfilesVideoMemory) {
    Pd3dProfile profile = Soft();
    profile.adapters[0].videoMemory = 1024 * 1024;
    Start(profile); // a back buffer and a depth surface of 64 x 32 x 4 bytes each
    EXPECT_EQ(Pd3dTestGetVideoMemoryUsed(0), 2u * 64 * 32 * 4);
    std::vector<IDirect3DTexture9 *> textures;
    HRESULT result;
    for (;;) {
        IDirect3DTexture9 *texture = nullptr;
        // The loop ends only when a creation fails, so the limit set in the profile is what stops
        // it.
        result = m_device->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr);
        if (FAILED(result)) break;
        textures.push_back(texture);
    }
    EXPECT_EQ(result, D3DERR_OUTOFVIDEOMEMORY);
    // Each texture takes 256 * 256 * 4 = 262144 bytes on top of the 16384 of the two surfaces.
    // Three make 802816, and a fourth would make 1064960, above the limit of 1048576.
    EXPECT_EQ(textures.size(), 3u);
    EXPECT_LE(Pd3dTestGetVideoMemoryUsed(0), 1024u * 1024);
    // The managed pool and system memory are not video memory.
    IDirect3DTexture9 *managed = Texture(256, 256, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    IDirect3DVertexBuffer9 *buffer = nullptr;
    // With 245760 bytes left, 300000 do not fit in the default pool, though the same buffer
    // succeeds in system memory just below.
    EXPECT_EQ(m_device->CreateVertexBuffer(300000, 0, 0, D3DPOOL_DEFAULT, &buffer, nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(m_device->CreateVertexBuffer(300000, 0, 0, D3DPOOL_SYSTEMMEM, &buffer, nullptr), D3D_OK);
    buffer->Release();
    managed->Release();

    // Releasing a texture gives its bytes back at once, which makes room for exactly one of the
    // same size.
    textures.back()->Release();
    textures.pop_back();
    IDirect3DTexture9 *again = nullptr;
    EXPECT_EQ(m_device->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &again, nullptr),
              D3D_OK);
    textures.push_back(again);
    // All default-pool textures must go before the resets below, which would otherwise be refused
    // as invalid calls instead of for lack of memory.
    for (IDirect3DTexture9 *texture : textures) texture->Release();
    EXPECT_EQ(Pd3dTestGetVideoMemoryUsed(0), 2u * 64 * 32 * 4);

    // A reset that asks for more than there is leaves the device lost until a smaller one.
    D3DPRESENT_PARAMETERS big = TestWindowedParams(1024, 1024);
    // The back buffer alone would need 1024 * 1024 * 4 bytes, four times the whole limit.
    EXPECT_EQ(m_device->Reset(&big), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    D3DPRESENT_PARAMETERS small = TestWindowedParams();
    EXPECT_EQ(m_device->Reset(&small), D3D_OK);
    Stop();
    EXPECT_EQ(Pd3dTestGetVideoMemoryUsed(0), 0u);
}

TEST_F(Pd3dDeviceTest, ScenesAndPresents) {
    // Scenes must be opened before they are closed and cannot be nested, and a present is refused
    // while one is open.
    EXPECT_EQ(m_device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->BeginScene(), D3D_OK);
    EXPECT_EQ(m_device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->EndScene(), D3D_OK);
    const RECT rect = {0, 0, 1, 1};
    EXPECT_EQ(m_device->Present(&rect, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL); // discard swap effect
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    Pd3dDeviceStats stats = Pd3dTestGetStats(m_device);
    // Refused calls leave the counters alone, so one scene and one present remain from all the
    // attempts above.
    EXPECT_EQ(stats.scenes, 1u);
    EXPECT_EQ(stats.presents, 1u);
    EXPECT_EQ(m_device->SetDialogBoxMode(1), D3DERR_INVALIDCALL); // windowed
    EXPECT_EQ(m_device->SetDialogBoxMode(0), D3D_OK);
}

TEST_F(Pd3dDeviceTest, ClearWritesTheTargetInsideTheViewport) {
    IDirect3DSurface9 *back = nullptr;
    m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF0000FF,
                              1.0f, 0),
              D3D_OK);
    // The top byte of an X8R8G8B8 pixel has no defined meaning, so the comparisons mask it off.
    EXPECT_EQ(ReadPixel(m_device, back, 63, 31) & 0xFFFFFF, 0x0000FFu);
    D3DVIEWPORT9 viewport = {10, 10, 20, 10, 0, 1};
    m_device->SetViewport(&viewport);
    // Right and bottom edges are exclusive. The first rectangle covers x 0 to 14 and the viewport
    // x 10 to 29, so only 10 to 14 is cleared across, and likewise down.
    const RECT rects[] = {{0, 0, 15, 15}, {60, 0, 64, 32}};
    ASSERT_EQ(m_device->Clear(2, rects, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    EXPECT_EQ(ReadPixel(m_device, back, 12, 12) & 0xFFFFFF, 0x00FF00u); // inside rectangle and viewport
    EXPECT_EQ(ReadPixel(m_device, back, 9, 12) & 0xFFFFFF, 0x0000FFu);  // left of the viewport
    EXPECT_EQ(ReadPixel(m_device, back, 16, 12) & 0xFFFFFF, 0x0000FFu); // right of the rectangle
    EXPECT_EQ(ReadPixel(m_device, back, 61, 5) & 0xFFFFFF, 0x0000FFu); // the second lies outside the viewport
    back->Release();

    // The count and the pointer must agree: a count without rectangles and rectangles without a
    // count are both refused. So are a depth above 1 and an unknown flag.
    EXPECT_EQ(m_device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->Clear(0, rects, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.5f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->Clear(0, nullptr, 0x8, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    m_device->SetDepthStencilSurface(nullptr);
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    // Only the full clear and the one with two rectangles succeeded.
    EXPECT_EQ(Pd3dTestGetStats(m_device).clears, 2u);
}

TEST_F(Pd3dDeviceTest, ClearWritesDepthAndStencilInTheirFormat) {
    Pd3dProfile profile = Soft();
    // The format has to be in the adapter's list before the device starts. Being lockable, it lets
    // the test read the raw depth values, which D24S8 does not.
    profile.adapters[0].depthFormats.push_back(D3DFMT_D16_LOCKABLE);
    Start(profile);
    IDirect3DSurface9 *depth = nullptr;
    ASSERT_EQ(m_device->CreateDepthStencilSurface(64, 32, D3DFMT_D16_LOCKABLE, D3DMULTISAMPLE_NONE, 0, 0,
                                                  &depth, nullptr),
              D3D_OK);
    m_device->SetDepthStencilSurface(depth);
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0),
              D3DERR_INVALIDCALL); // no stencil bits
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(depth->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Half of the 16-bit range is 0.5 * 65535 = 32767.5, which rounds up to 32768.
    EXPECT_EQ(((const u16 *)locked.pBits)[0], 32768);
    depth->UnlockRect();
    // A depth surface smaller than the target cannot serve it.
    IDirect3DSurface9 *small = nullptr;
    m_device->CreateDepthStencilSurface(16, 16, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 0, &small, nullptr);
    // The size is judged when the surface is used: 16 x 16 cannot serve the 64 x 32 target, so the
    // clear is what fails.
    m_device->SetDepthStencilSurface(small);
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    m_device->SetDepthStencilSurface(nullptr);
    small->Release();
    depth->Release();
}

// Clearing depth alone keeps the stencil, stencil alone keeps the depth, both write every pixel of the area.
TEST_F(Pd3dDeviceTest, ClearKeepsWhatItWasNotAskedToWrite) {
    IDirect3DSurface9 *depth = nullptr;
    ASSERT_EQ(
        m_device->CreateDepthStencilSurface(64, 32, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 0, &depth, nullptr),
        D3D_OK);
    m_device->SetDepthStencilSurface(depth);
    // The steps run in order on one surface, and each expectation builds on what the step before
    // left there.
    struct Step {
        u32 flags;
        f32 z;
        u32 stencil;
        f32 wantZ;
        u32 wantStencil;
    };
    // Values for a part not named in the flags must be ignored. The second step passes stencil 0
    // but 7 stays, and the third passes depth 0 but 0.75 stays.
    const Step steps[] = {{D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0.25f, 7, 0.25f, 7},
                          {D3DCLEAR_ZBUFFER, 0.75f, 0, 0.75f, 7},
                          {D3DCLEAR_STENCIL, 0.0f, 200, 0.75f, 200},
                          {D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 1.0f, 0, 1.0f, 0}};
    for (const Step &step : steps) {
        ASSERT_EQ(m_device->Clear(0, nullptr, step.flags, 0, step.z, step.stencil), D3D_OK);
        // Positions are packed as y * 64 + x: the first pixel, the last one at (63, 31), and (5,
        // 17) inside.
        for (u32 at : {0u, 31u * 64 + 63, 17u * 64 + 5}) {
            f32 z = -1.0f;
            u32 stencil = 0;
            ASSERT_TRUE(Pd3dTestReadDepth(depth, at % 64, at / 64, &z, &stencil));
            // Most depths, such as 0.25, have no exact 24-bit value, so a small tolerance is
            // needed. Stencil values are whole numbers and must match exactly.
            EXPECT_NEAR(z, step.wantZ, 1e-6f) << step.flags << " at " << at;
            EXPECT_EQ(stencil, step.wantStencil) << step.flags << " at " << at;
        }
    }
    m_device->SetDepthStencilSurface(nullptr);
    depth->Release();
}

TEST_F(Pd3dDeviceTest, RenderTargetsAndTheViewport) {
    // Target 0 can never be empty, so null is refused there.
    EXPECT_EQ(m_device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetRenderTarget(1, nullptr), D3DERR_INVALIDCALL); // one target on this adapter
    IDirect3DSurface9 *plain = nullptr;
    m_device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &plain, nullptr);
    // An offscreen plain surface lacks the usage of a render target or a depth surface, so neither
    // binding accepts it, even from the default pool.
    EXPECT_EQ(m_device->SetRenderTarget(0, plain), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetDepthStencilSurface(plain), D3DERR_INVALIDCALL);
    plain->Release();

    IDirect3DTexture9 *texture = Texture(16, 8, 1, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
    IDirect3DSurface9 *level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    ASSERT_EQ(m_device->SetRenderTarget(0, level), D3D_OK);
    D3DVIEWPORT9 viewport;
    m_device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 16u); // a new target brings its own viewport
    EXPECT_EQ(viewport.Height, 8u);
    // The viewport must lie inside the target: 8 + 9 = 17 is past the width of 16. The next one
    // fits but has a depth limit above 1.
    D3DVIEWPORT9 outside = {8, 0, 9, 8, 0, 1};
    EXPECT_EQ(m_device->SetViewport(&outside), D3DERR_INVALIDCALL);
    D3DVIEWPORT9 depth = {0, 0, 8, 8, 0, 1.5f};
    EXPECT_EQ(m_device->SetViewport(&depth), D3DERR_INVALIDCALL);
    IDirect3DSurface9 *current = nullptr;
    ASSERT_EQ(m_device->GetRenderTarget(0, &current), D3D_OK);
    // The getter returns the very surface that was set and adds a reference, hence the extra
    // release.
    EXPECT_EQ(current, level);
    current->Release();
    level->Release();
    texture->Release();
    IDirect3DSurface9 *back = nullptr;
    m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    m_device->SetRenderTarget(0, back); // lets the texture go
    back->Release();
    EXPECT_EQ(m_device->GetRenderTarget(1, &current), D3DERR_NOTFOUND);
}

TEST_F(Pd3dDeviceTest, GammaRampIsKept) {
    D3DGAMMARAMP ramp;
    m_device->GetGammaRamp(0, &ramp);
    EXPECT_EQ(ramp.green[255], 65535); // identity at first
    // One entry of the ramp just read is changed, so the rest of what is set stays valid. It is
    // read back into a second structure, so the value must come from the device.
    ramp.red[7] = 1234;
    m_device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
    D3DGAMMARAMP read;
    m_device->GetGammaRamp(0, &read);
    EXPECT_EQ(read.red[7], 1234);
}

} // namespace

} // namespace pd3ddevice_test
