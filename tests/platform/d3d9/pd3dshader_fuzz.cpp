// libFuzzer target of shader creation: token streams (material files carry them) handed to
// CreateVertexShader and CreatePixelShader; a stream that passes is drawn with, so that the interpreters
// run on it. No stream may crash the device or make it read past the stream.
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/pd3dtest.h"
#include "platform/d3d9/pd3dtoken.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The runtime reads up to 65536 tokens looking for the end; the rest of that space holds end tokens, so a
// read anywhere inside it stays in the buffer while the decoder still sees streams of any shape.
constexpr size_t MAX_TOKENS = 1 << 16;

struct Device {
    IDirect3D9 *d3d = nullptr;
    IDirect3DDevice9 *device = nullptr;
    IDirect3DTexture9 *texture = nullptr;
    Device() {
        static int window;
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS params = {};
        params.BackBufferWidth = 8;
        params.BackBufferHeight = 8;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.hDeviceWindow = &window;
        params.Windowed = 1;
        params.EnableAutoDepthStencil = 1;
        params.AutoDepthStencilFormat = D3DFMT_D24S8;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, &window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device);
        device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
        for (u32 stage = 0; stage < 6; ++stage) device->SetTexture(stage, texture);
        const f32 constants[8 * 4] = {0.5f, -0.25f, 1, 2, 0, 0.125f, -1, 0.75f};
        device->SetPixelShaderConstantF(0, constants, 8);
        device->SetVertexShaderConstantF(0, constants, 8);
    }
};

struct Vertex {
    f32 x, y, z, w;
    u32 color;
    f32 u, v, s, t;
};

void DrawWith(IDirect3DDevice9 *device) {
    const Vertex triangle[3] = {{-1, -1, 0.5f, 1, 0xFF806040, 0, 0, 0.5f, 1},
                                {3, -1, 0.5f, 1, 0x80FF0000, 2, 0, 0.25f, 1},
                                {-1, 3, 0.5f, 1, 0x4000FF00, 0, 2, 1, 0.5f}};
    device->SetFVF(D3DFVF_XYZW | D3DFVF_DIFFUSE | D3DFVF_TEX2);
    device->BeginScene();
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(Vertex));
    device->EndScene();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Device d;
    static std::vector<u32> tokens(MAX_TOKENS);
    if (size < 1 || size > 4 * (MAX_TOKENS - 1)) return 0;
    // The first byte picks the kind and version, the rest are the instruction tokens.
    static const u32 versions[] = {0xFFFE0101, 0xFFFF0101, 0xFFFF0102, 0xFFFF0103, 0xFFFF0104};
    const u32 version = versions[data[0] % 5];
    const size_t words = (size - 1) / 4;
    std::fill(tokens.begin(), tokens.end(), 0x0000FFFFu);
    tokens[0] = version;
    memcpy(tokens.data() + 1, data + 1, words * 4);
    // The decoder alone, bounded by the stream's true length.
    Pd3dProgram program;
    Pd3dDecodeProgram(tokens.data(), 1 + words, &program);
    if (version == 0xFFFE0101) {
        IDirect3DVertexShader9 *shader = nullptr;
        if (d.device->CreateVertexShader(tokens.data(), &shader) == D3D_OK) {
            d.device->SetVertexShader(shader);
            DrawWith(d.device);
            d.device->SetVertexShader(nullptr);
            shader->Release();
        }
    } else {
        IDirect3DPixelShader9 *shader = nullptr;
        if (d.device->CreatePixelShader(tokens.data(), &shader) == D3D_OK) {
            d.device->SetPixelShader(shader);
            DrawWith(d.device);
            d.device->SetPixelShader(nullptr);
            shader->Release();
        }
    }
    return 0;
}
