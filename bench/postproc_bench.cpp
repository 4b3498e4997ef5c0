// Post-processing on the software Direct3D device at 640 x 480: a frame composed through the passes of a
// bloom with a tint (the scene downsampled to a quarter, blurred twice each way, and composed with the
// scene) against the plain frame (the scene copied to the back buffer in one full-screen pass). The pass
// materials are drawn as the program carries them, shaders and states from their AMAT data.
#include "engine/services/postproc/postproc.h"
#include "platform/d3d9/d3d9.h"
#include "tests/engine/services/postproc/pppassrun.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr u32 WIDTH = 640, HEIGHT = 480;

struct Device {
    IDirect3D9 *d3d = nullptr;
    IDirect3DDevice9 *device = nullptr;
    IDirect3DTexture9 *targets[4] = {}; // 0 unused (the back buffer), 1 and 2 quarter size, 3 the scene
    IDirect3DSurface9 *surfaces[4] = {};
    std::map<std::string, std::vector<f32>> constants;
    PassData passes[POSTPROC_PASSES];

    Device() {
        static int window;
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS params = {};
        params.BackBufferWidth = WIDTH;
        params.BackBufferHeight = HEIGHT;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.hDeviceWindow = &window;
        params.Windowed = 1;
        params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, &window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device);
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surfaces[0]);
        for (u32 i = 1; i < 4; ++i) {
            const u32 w = i == 3 ? WIDTH : WIDTH / 4, h = i == 3 ? HEIGHT : HEIGHT / 4;
            device->CreateTexture(w, h, 1, i == 3 ? 0 : D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                  i == 3 ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT, &targets[i], nullptr);
            targets[i]->GetSurfaceLevel(0, &surfaces[i]);
        }
        // The scene: noise, so that no pass can skip work.
        D3DLOCKED_RECT locked;
        targets[3]->LockRect(0, &locked, nullptr, 0);
        std::mt19937 random(5);
        for (u32 y = 0; y < HEIGHT; ++y)
            for (u32 x = 0; x < WIDTH; ++x) ((u32 *)((u8 *)locked.pBits + y * locked.Pitch))[x] = random();
        targets[3]->UnlockRect(0);
        for (u32 pass = 0; pass < POSTPROC_PASSES; ++pass) passes[pass] = ReadPass(pass);
        constants["ScreenDimsInv"] = {1.0f / WIDTH, 1.0f / HEIGHT, 0, 0};
        constants["BlurParams"] = {4.0f / WIDTH, 4.0f / HEIGHT, 0, 1};
        constants["BloomAmount"] = {0.988f, 0.988f, 0.988f, 0.988f};
        constants["PostProcSaturation"] = {0.9f, 0.9f, 0.9f, 0.9f};
        constants["PostProcTintColor"] = {1.0f, 0.5f, 0.25f, 0.6f};
        constants["PostProcTintColorComp"] = {0.0f, 0.5f, 0.75f, 0.6f};
    }
    ~Device() {
        for (IDirect3DSurface9 *surface : surfaces)
            if (surface) surface->Release();
        for (IDirect3DTexture9 *texture : targets)
            if (texture) texture->Release();
        device->Release();
        d3d->Release();
    }
    bool Pass(u32 pass, std::vector<u32> sources, u32 destination) {
        std::vector<IDirect3DTexture9 *> textures;
        for (u32 source : sources) textures.push_back(targets[source]);
        return DrawPassOnDevice(device, pass, passes[pass], textures, surfaces[destination],
                                [&](const std::string &name) { return constants[name].data(); });
    }
};

void PlainFrame(benchmark::State &state) {
    Device d;
    for (auto _ : state) {
        if (!d.Pass(POSTPROC_PASS_COPY, {3}, 0)) state.SkipWithError("the device refused the copy pass");
        d.device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}
BENCHMARK(PlainFrame)->Unit(benchmark::kMillisecond);

void BloomTintFrame(benchmark::State &state) {
    Device d;
    for (auto _ : state) {
        bool ok = d.Pass(POSTPROC_PASS_DOWNSAMPLE, {3}, 1);
        for (u32 round = 0; round < 2; ++round)
            ok = ok && d.Pass(POSTPROC_PASS_BLUR_H, {1}, 2) && d.Pass(POSTPROC_PASS_BLUR_V, {2}, 1);
        ok = ok && d.Pass(POSTPROC_PASS_TINT, {3, 1}, 0);
        if (!ok) state.SkipWithError("the device refused a pass");
        d.device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}
BENCHMARK(BloomTintFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
