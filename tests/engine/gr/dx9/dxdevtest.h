// A fixture for the back end's device tests: a services table of the test's own (metrics per mode, the
// mode, reset notices, counters, texture bits and graph descriptions), the software device on a chosen
// profile, the headless window stand-in, the executive's test clock and a recorded limiter sleep.
#pragma once

#include "base/os/exe/exetime.h"
#include "base/os/osinput.h"
#include "engine/gr/dx9/dxbind.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxdevice.h"
#include "engine/gr/dx9/dxhooks.h"
#include "engine/gr/dx9/dxtest.h"
#include "engine/gr/grdev.h"
#include "platform/d3d9/pd3dtest.h"
#include "platform/window/pwtest.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

// What the core side of the services table holds and was told.
struct FakeCore {
    u32 metrics[GR_MODES][GR_METRICS] = {};
    // One bit per metric, written together with the value by Set(). A metric whose bit is clear
    // counts as absent, which differs from one that was set to zero. With 32 bits to a mode, a
    // metric index has to stay below 32.
    u32 metricSet[GR_MODES] = {};
    u32 mode = GR_MODE_WINDOWED;
    u32 resets = 0;
    u32 counters[32] = {};
    // Metric writes marked pending, as (mode, metric, value).
    std::vector<std::vector<u32>> marked;
    std::vector<std::vector<u32>> addedIds; // (type, id)
    std::vector<u32> toggles;               // words handed back per graph call
    // The cursor texture's bits: one ARGB value for every texel.
    u32 textureColor = 0xFFFFFFFF;
    // Graph descriptions by id.
    struct Graph {
        std::u16string title;
        std::vector<std::u16string> names;
        // Holds pointers into names, as togglePointers does into toggleNames. Both are rebuilt at
        // each query of the graph, so a test fills in just the strings.
        std::vector<const char16_t *> namePointers;
        std::vector<u32> colors;
        u32 range[2];
        std::vector<std::u16string> toggleNames;
        std::vector<const char16_t *> togglePointers;
        u32 toggles;
    };
    std::map<u32, Graph> graphs;

    void Set(u32 mode, u32 metric, u32 value) {
        metrics[mode][metric] = value;
        metricSet[mode] |= 1u << metric;
    }
    bool IsSet(u32 mode, u32 metric) const { return (metricSet[mode] >> metric) & 1; }
    void Unset(u32 mode, u32 metric) { metricSet[mode] &= ~(1u << metric); }
};

// The service procs are plain function pointers and can't carry state, so they reach the running
// test's core through this pointer. SetUp() points it at the fixture's member and TearDown()
// clears it; a service called outside that span would go through null.
inline FakeCore *g_fakeCore;

inline GrDdiServices MakeFakeServices() {
    GrDdiServices services = {};
    // Slots that aren't set here stay null from the zero initialisation. The plus before each
    // lambda turns it into a function pointer of its own signature, which this cast can then bring
    // to the table's common type; the caller has to call it with the matching signature.
    auto set = [&](u32 slot, auto proc) { services.slot[slot] = (GrDdiServiceProc)proc; };
    set(
        GR_DDI_SVC_DEVICE_GET_METRIC, +[](u32, u32 metric, u32 *value) {
            FakeCore &c = *g_fakeCore;
            // The lookup goes by the core's current mode, so the same metric can answer
            // differently after a mode change. For an unset metric the output stays unwritten and
            // the result is false.
            if (!c.IsSet(c.mode, metric)) return false;
            *value = c.metrics[c.mode][metric];
            return true;
        });
    set(
        GR_DDI_SVC_DEVICE_GET_MODE, +[](u32, u32 *mode) {
            *mode = g_fakeCore->mode;
            return true;
        });
    set(
        GR_DDI_SVC_DEVICE_GET_TITLE, +[](u32) { return "Tarnhollow test"; });
    set(
        GR_DDI_SVC_DEVICE_SET_MODE_METRIC, +[](u32, u32 mode, u32 metric, u32 value, bool mark) {
            g_fakeCore->Set(mode, metric, value);
            // The value is stored either way; the mark just decides whether the write is also
            // recorded for a test to look at.
            if (mark) g_fakeCore->marked.push_back({mode, metric, value});
        });
    set(
        GR_DDI_SVC_DEVICE_SET_MODE, +[](u32, u32 mode, bool) { g_fakeCore->mode = mode; });
    set(
        GR_DDI_SVC_DEVICE_NOTIFY_RESET, +[](u32) { ++g_fakeCore->resets; });
    set(
        GR_DDI_SVC_PERF_ADD_COUNTER,
        +[](u32 counter, u32 amount) { g_fakeCore->counters[counter] += amount; });
    set(
        GR_DDI_SVC_DEVICE_ADD_ID, +[](u32, u32 type, u32 id) {
            g_fakeCore->addedIds.push_back({type, id});
        });
    set(
        GR_DDI_SVC_PERF_GRAPH_GET_INFO,
        +[](u32 id, const wchar **title, u32 *seriesCount, const wchar *const **names, const u32 **colors,
            const u32 **range, u32 *toggleCount, const wchar *const **toggleNames, u32 *toggles) {
            auto it = g_fakeCore->graphs.find(id);
            // An unknown graph reports zero series and zero toggles. The remaining outputs are
            // left unwritten, so a caller has to look at the counts first.
            if (it == g_fakeCore->graphs.end()) {
                *seriesCount = *toggleCount = 0;
                return;
            }
            FakeCore::Graph &g = it->second;
            // The strings may have changed since the last query, so the pointer lists are made
            // anew. What is handed out stays good until the next query of this graph or a change
            // to its strings.
            g.namePointers.clear();
            for (auto &n : g.names) g.namePointers.push_back(n.c_str());
            g.togglePointers.clear();
            for (auto &n : g.toggleNames) g.togglePointers.push_back(n.c_str());
            *title = g.title.c_str();
            *seriesCount = (u32)g.names.size();
            *names = g.namePointers.data();
            *colors = g.colors.data();
            *range = g.range;
            *toggleCount = (u32)g.toggleNames.size();
            *toggleNames = g.togglePointers.data();
            *toggles = g.toggles;
        });
    set(
        GR_DDI_SVC_PERF_GRAPH_SET_TOGGLES, +[](u32, u32 toggles) { g_fakeCore->toggles.push_back(toggles); });
    set(
        GR_DDI_SVC_TEXTURE_BLT, +[](u32, void *dest, u32 format, u32 pitch, u32) {
            const u32 c = g_fakeCore->textureColor;
            for (u32 y = 0; y < 32; ++y) {
                // The pitch is in bytes and may be larger than a row of texels, so the row is
                // found in bytes before it is cast to the texel type. The picture is 32 x 32
                // whatever the caller asks for.
                u8 *row = (u8 *)dest + (size_t)y * pitch;
                for (u32 x = 0; x < 32; ++x) {
                    // A8 keeps just the alpha byte and ARGB8888 the whole word. Other formats are
                    // written as 16-bit 5-6-5: 0xFFFF8040 gives 0xF800 for red, 0x0400 for green
                    // and 0x0008 for blue, together 0xFC08.
                    if (format == GR_FORMAT_A8) {
                        row[x] = (u8)(c >> 24);
                    } else if (format == GR_FORMAT_ARGB8888) {
                        ((u32 *)row)[x] = c;
                    } else {
                        ((u16 *)row)[x] = (u16)(((c >> 8) & 0xF800) | ((c >> 5) & 0x7E0) | ((c >> 3) & 0x1F));
                    }
                }
            }
        });
    return services;
}

// Render-target textures the fake texture module keeps on the device, by id.
struct FakeTextures {
    // The map owns one reference to each texture, which ReleaseAll() gives back.
    std::map<u32, IDirect3DTexture9 *> textures;
    std::map<u32, std::pair<u32, u32>> sizes; // made on first use
    bool renderTargets = true;

    // The sizes are kept, so a texture released here, as before a device reset, is made again by
    // the next acquireSurface of its id.
    void ReleaseAll() {
        for (auto &t : textures) t.second->Release();
        textures.clear();
    }
};
inline FakeTextures *g_fakeTextures;

inline DxTextureProcs MakeFakeTextureProcs() {
    // Starts from the seam's defaults, so that procs not replaced below keep their default
    // behaviour.
    DxTextureProcs procs = g_dxTextureSeam.Defaults();
    procs.acquireSurface = [](DxDeviceContext *context, u32 id, bool readBack, bool renderTargetOnly,
                              u32 *format, u32 *width, u32 *height, IDirect3DSurface9 **surface) -> u32 {
        *surface = nullptr;
        // A test declares a texture by giving its id a size. An id without one fails as if memory
        // had run out, with the surface already set to null.
        auto size = g_fakeTextures->sizes.find(id);
        if (size == g_fakeTextures->sizes.end()) return DDI_NO_MEMORY;
        *format = GR_FORMAT_ARGB8888;
        *width = size->second.first;
        *height = size->second.second;
        // A reference into the map: the first use adds a null entry, and CreateTexture then fills
        // it in place, so later calls for the id find the same texture.
        IDirect3DTexture9 *&texture = g_fakeTextures->textures[id];
        if (!texture &&
            FAILED(context->device->CreateTexture(*width, *height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                                  D3DPOOL_DEFAULT, &texture, nullptr)))
            return DDI_NO_MEMORY;
        IDirect3DSurface9 *level = nullptr;
        texture->GetSurfaceLevel(0, &level);
        // Without read-back the caller gets the texture's own surface, together with the reference
        // GetSurfaceLevel added, and has to release it.
        if (!readBack) {
            *surface = level;
            return DDI_OK;
        }
        // A default-pool render target can't be locked for reading, so its pixels are copied to a
        // system-memory surface, which GetRenderTargetData wants in the same size and format. The
        // caller owns the copy; the level's reference ends here.
        IDirect3DSurface9 *copy = nullptr;
        context->device->CreateOffscreenPlainSurface(*width, *height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                     &copy, nullptr);
        context->device->GetRenderTargetData(level, copy);
        level->Release();
        *surface = copy;
        return DDI_OK;
    };
    // Answers from the declared sizes alone, so asking for the dimensions doesn't create the
    // texture.
    procs.getDims = [](DxDeviceContext *, u32 id, u32 *width, u32 *height) {
        auto size = g_fakeTextures->sizes.find(id);
        if (size == g_fakeTextures->sizes.end()) {
            *width = *height = 0;
            return false;
        }
        *width = size->second.first;
        *height = size->second.second;
        return true;
    };
    procs.releaseAll = [](DxDeviceContext *, bool) { g_fakeTextures->ReleaseAll(); };
    return procs;
}

// SetUp() puts the fakes and the test clock in place but makes no device: a test calls Create() or
// CreateWindowed() itself, so a derived fixture can fill more service slots first. TearDown()
// destroys a device that is still there and then checks that none is left alive.
class DxDeviceFixture : public testing::Test {
protected:
    static constexpr u32 DEVICE = 1;

    void SetUp() override {
        g_fakeCore = &m_core;
        g_fakeTextures = &m_textures;
        m_services = MakeFakeServices();
        Pd3dTestReset();
        PwTestReset();
        DxTestUnbindDirect3D();
        DxTestResetVideoMemory();
        DxRegisterHandlers();
        // The device's own texture calls go to the fake module, in place of the one the handlers registered.
        m_textureProcs = MakeFakeTextureProcs();
        g_dxTextureSeam.Register(&m_textureProcs);
        ExeTimeTestClockSet(100000);
        // Sleeping moves the test clock by the time asked for, so code that waits for a moment
        // sees it come without real waiting. The proc has no captures, which is why s_sleeps is
        // static.
        DxDeviceSetSleepProc([](u32 ms) {
            s_sleeps.push_back(ms);
            ExeTimeTestClockAdvance(ms);
        });
        // Being static, the list would otherwise carry sleeps over from the test before.
        s_sleeps.clear();
        // Drop what earlier tests left in the input buffer.
        OsInputMsg msg;
        while (OsInputGetNext(&msg)) {
        }
    }
    void TearDown() override {
        // The device goes first, while the services, the fake textures and the sleep proc it may
        // call are still in place.
        if (DxDdiGetContext(DEVICE)) Destroy();
        g_dxTextureSeam.Register(nullptr);
        DxDeviceSetSleepProc(nullptr);
        ExeTimeTestClockClear();
        // These two checks have to come before the resets below, which start the software device's
        // state afresh.
        EXPECT_EQ(Pd3dTestGetLive().devices, 0u);
        EXPECT_FALSE(DxDdiIsBound());
        DxTestUnbindDirect3D();
        Pd3dTestReset();
        PwTestReset();
        // Both pointers lead to members of this fixture, which die with it.
        g_fakeCore = nullptr;
        g_fakeTextures = nullptr;
    }

    // The record is zeroed and its size taken from T, so T has to be the exact record type that
    // belongs to the command.
    template <typename T> T Cmd(u32 type) {
        T cmd = {};
        cmd.size = sizeof(T);
        cmd.type = type;
        return cmd;
    }
    template <typename T> u32 Run(const T &cmd) { return DxDdiExecute(DEVICE, sizeof(T), (void *)&cmd); }
    // The result a record gives before the entry folds 2 and 3 into 0.
    template <typename T> u32 Dispatch(const T &cmd) {
        u32 step;
        return DxDdiDispatch(DEVICE, Context(), (const DdiCommand *)&cmd, &step);
    }

    // The command carries the address of m_services, not a copy. Tests change slots after creation
    // and count on the device seeing the change.
    u32 Create(u32 adapter = 0) {
        auto cmd = Cmd<DdiCmdCreateDevice>(DDI_CMD_CREATE_DEVICE);
        cmd.adapter = adapter;
        cmd.services = &m_services;
        return Run(cmd);
    }
    u32 Apply(u32 mask) {
        auto cmd = Cmd<DdiCmdApplyChanges>(DDI_CMD_APPLY_CHANGES);
        cmd.pendingMask = mask;
        return Run(cmd);
    }
    // A device in a windowed back buffer of the size.
    void CreateWindowed(u32 width = 1024, u32 height = 768) {
        m_core.Set(GR_MODE_WINDOWED, GR_METRIC_WIDTH, width);
        m_core.Set(GR_MODE_WINDOWED, GR_METRIC_HEIGHT, height);
        // A fatal assertion leaves just this function, not the test that called it, so a test goes
        // on after a failure here.
        ASSERT_EQ(Create(), DDI_OK);
        ASSERT_EQ(Apply(GR_PENDING_ALL), DDI_OK);
        ASSERT_NE(Device(), nullptr);
    }
    u32 Clear(u32 flags, u32 color) {
        auto cmd = Cmd<DdiCmdClear>(DDI_CMD_CLEAR);
        cmd.flags = flags;
        cmd.color = color;
        return Run(cmd);
    }
    u32 EndFrame(bool skipPresent = false) {
        auto cmd = Cmd<DdiCmdEndFrame>(DDI_CMD_END_FRAME);
        cmd.skipPresent = skipPresent;
        return Run(cmd);
    }
    u32 Destroy() {
        auto cmd = Cmd<DdiCommand>(DDI_CMD_DESTROY_DEVICE);
        return Run(cmd);
    }
    DxDeviceContext *Context() { return DxDdiGetContext(DEVICE); }
    IDirect3DDevice9 *Device() { return Context() ? Context()->device : nullptr; }
    PwWindow Window() { return Context() ? Context()->devWindow : nullptr; }
    // Without a device, or when the back buffer can't be had, the description comes back all zero.
    D3DSURFACE_DESC BackBuffer() {
        D3DSURFACE_DESC desc = {};
        IDirect3DSurface9 *back = nullptr;
        if (Device() && SUCCEEDED(Device()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) {
            back->GetDesc(&desc);
            // GetBackBuffer adds a reference. Direct3D 9 refuses to reset a device while its back
            // buffer is still held, so it must not be kept.
            back->Release();
        }
        return desc;
    }
    std::vector<u32> BackBufferPixels() {
        std::vector<u32> pixels;
        IDirect3DSurface9 *back = nullptr;
        u32 w, h;
        if (Device() && SUCCEEDED(Device()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) {
            Pd3dTestReadSurface(back, &w, &h, &pixels);
            back->Release();
        }
        return pixels;
    }
    // Input records of a type waiting in the input layer.
    u32 InputCount(u32 type) {
        // Counting empties the buffer: messages of other types are taken out and dropped too, so a
        // second call for another type finds nothing.
        u32 count = 0;
        OsInputMsg msg;
        while (OsInputGetNext(&msg)) count += msg.type == type;
        return count;
    }

    FakeCore m_core;
    FakeTextures m_textures;
    GrDdiServices m_services;
    DxTextureProcs m_textureProcs;
    static inline std::vector<u32> s_sleeps;
};
