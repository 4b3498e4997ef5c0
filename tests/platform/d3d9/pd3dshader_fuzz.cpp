// libFuzzer target of shader creation: token streams (material files carry them) handed to
// CreateVertexShader and CreatePixelShader; a stream that passes is drawn with, so that the interpreters
// run on it. No stream may crash the device or make it read past the stream.
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/pd3dtest.h"
#include "platform/d3d9/pd3dtoken.h"
#include "tools/d3dasm/d3dasm.h"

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

// Programs of every version that pass the checks: inputs whose second byte is odd change one of them by
// exclusive or, so that many runs get past the checks into the interpreters.
const std::vector<std::vector<u32>> &Templates() {
    static const std::vector<std::vector<u32>> templates = [] {
        const char *listings[] = {
            "vs_1_1\ndef c20, 0.5, 2, -1, 0\ndcl_position v0\ndcl_color v5\ndcl_texcoord0 v7\nm4x4 oPos, v0, "
            "c0\n"
            "mov a0.x, c20.x\nmad r0, v5, c[a0.x + 1], c20.z\nlit r1, r0\nexpp r2, r0.w\nlogp r3, r0.x\n"
            "frc r4, r0\nmov oD0, r1\nmov oD1, r2\nmov oT0, v7\nmov oT1, r3\nmov oFog, r4.x\nmov oPts, c20.y",
            "ps_1_1\ntex t0\ntexbem t1, t0\ntexcoord t2\ntexkill t3\nmul r0, t0, v0\n+add r0.a, t1, c0\n"
            "cnd r1, r0.a, t2, c1\nlrp r0, c2, r0, r1",
            "ps_1_2\ntex t0\ntexm3x3pad t1, t0\ntexm3x3pad t2, t0\ntexm3x3vspec t3, t0\ncmp r0, c0, t3, t0\n"
            "dp4 r1, r0, c1\nmad_sat r0, r1, v0, r0",
            "ps_1_3\ntex t0\ntexm3x2pad t1, t0\ntexm3x2depth t2, t0\ntexreg2ar t3, t0\nmov r0, t3_bx2\n"
            "sub_x2 r0, r0, 1-c0",
            "ps_1_4\ndef c0, 0.5, 0.5, 0, 1\ntexld r0, t0\ntexcrd r1.xyz, t1_dz\nbem r2.xy, r1, r0\nphase\n"
            "texld r3, r2\ntexkill r1\ntexdepth r5\nmul_x8 r0, r3, c0_bias\n+mov_d2 r0.a, -r3_x2"};
        std::vector<std::vector<u32>> made;
        for (const char *listing : listings) {
            std::vector<u32> tokens;
            std::string error;
            D3dAssemble(listing, &tokens, &error);
            made.push_back(tokens);
        }
        return made;
    }();
    return templates;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Device d;
    static std::vector<u32> tokens(MAX_TOKENS);
    if (size < 1 || size > 4 * (MAX_TOKENS - 1)) return 0;
    // The first byte picks the kind and version, the rest are the instruction tokens, or changes to a
    // template.
    static const u32 versions[] = {0xFFFE0101, 0xFFFF0101, 0xFFFF0102, 0xFFFF0103, 0xFFFF0104};
    const u32 version = versions[data[0] % 5];
    std::fill(tokens.begin(), tokens.end(), 0x0000FFFFu);
    size_t words = (size - 1) / 4;
    if (size >= 2 && (data[1] & 1)) {
        const std::vector<u32> &base = Templates()[data[0] % 5];
        if (base.size() < 2) __builtin_trap(); // a template that no longer assembles
        std::copy(base.begin(), base.end(), tokens.begin());
        for (size_t i = 2; i + 4 <= size; i += 4) {
            u32 change;
            memcpy(&change, data + i, 4);
            tokens[1 + (change >> 8) % (base.size() - 1)] ^= (change & 0xFF) << ((change >> 5) & 24);
        }
        words = base.size() - 1;
    } else {
        tokens[0] = version;
        memcpy(tokens.data() + 1, data + 1, words * 4);
    }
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
