// The software Direct3D device's drawing speed: vertices per second through a lit vs_1_1 program, pixels
// per second of textured, blended, fogged triangles (beside the same triangles drawn by Mesa's llvmpipe
// through a small surfaceless EGL harness, when it is installed), and the frame time of a login-like 2-D
// scene at 1024 x 768: a background, 60 blended panels and 1,500 blended glyph quads from a 256 x 256 sheet
// (llvmpipe draws that scene too). The goal is that scene at 60 frames a second on two cores (run it under
// taskset -c 2,3; the scenes' "cpu/frame" counts the time of every thread of the process, so on a busy
// machine half of it tells what two idle cores would take).
#include "bench/benchpair.h"
#include "bench/d3d9scenes.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/pd3dtest.h"
#include "tools/d3dasm/d3dasm.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#ifdef TN_BENCH_LLVMPIPE
#include "bench/d3d9gl.h"
#endif

namespace {

using namespace d3d9scenes;

struct Device {
    IDirect3D9 *d3d = nullptr;
    IDirect3DDevice9 *device = nullptr;
    IDirect3DTexture9 *texture = nullptr;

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
        params.EnableAutoDepthStencil = 1;
        params.AutoDepthStencilFormat = D3DFMT_D24S8;
        params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, &window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device);
        device->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
        D3DLOCKED_RECT locked;
        texture->LockRect(0, &locked, nullptr, 0);
        const std::vector<u32> sheet = Sheet();
        for (u32 y = 0; y < 256; ++y) memcpy((u8 *)locked.pBits + y * locked.Pitch, &sheet[y * 256], 256 * 4);
        texture->UnlockRect(0);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_LIGHTING, 0);
    }
    ~Device() {
        device->SetTexture(0, nullptr);
        texture->Release();
        device->Release();
        d3d->Release();
    }
};

// The processor time of every thread of the process, in milliseconds.
f64 ProcessMs() {
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return (f64)now.tv_sec * 1e3 + (f64)now.tv_nsec / 1e6;
}

// The scenes' counters: frames a second, and the processor time of all threads a frame (milliseconds).
void FrameCounters(benchmark::State &state, f64 startMs) {
    const f64 frames = (f64)state.iterations();
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["cpu/frame"] = frames ? (ProcessMs() - startMs) / frames : 0.0;
}

Device &TheDevice() {
    static Device device;
    return device;
}

// Draws wait for their tiles until something reads what they draw: a lock of one pixel of the back buffer
// has every draw into it drawn.
void WaitForTheTiles(IDirect3DDevice9 *device) {
    IDirect3DSurface9 *back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    const RECT pixel = {0, 0, 1, 1};
    D3DLOCKED_RECT locked;
    if (back->LockRect(&locked, &pixel, D3DLOCK_READONLY) == D3D_OK) back->UnlockRect();
    back->Release();
}

void BlendTextured(IDirect3DDevice9 *device, bool fog) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_FOGENABLE, fog);
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFF304050);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
}

// Eight full-screen triangles pairs, textured (bilinear), blended and fogged: pixels per second.
void BM_TexturedBlendedFogged(benchmark::State &state) {
    Device &d = TheDevice();
    IDirect3DDevice9 *device = d.device;
    const std::vector<Vertex> vertices = FoggedQuads();
    device->SetTexture(0, d.texture);
    BlendTextured(device, true);
    for (auto _ : state) {
        device->BeginScene();
        device->SetFVF(FVF);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (u32)vertices.size() / 3, vertices.data(),
                                sizeof(Vertex));
        device->EndScene();
        WaitForTheTiles(device);
    }
    device->SetRenderState(D3DRS_FOGENABLE, 0);
    state.SetItemsProcessed(state.iterations() * 8 * (i64)WIDTH * HEIGHT);
}
BENCHMARK(BM_TexturedBlendedFogged)->Unit(benchmark::kMillisecond)->UseRealTime();

// Interface art as the frame system draws it: a DXT1 texture of three levels (bilinear, nearest level) whose
// colour is the texture's alone and whose alpha is the texture's times the texture factor, alpha-tested and
// blended, over the whole target four times (at the texture's size and at its next level, twice each): pixels
// per second on the specialised road (argument 1) and on the general one (0).
void BM_MippedArt(benchmark::State &state) {
    Device &d = TheDevice();
    IDirect3DDevice9 *device = d.device;
    IDirect3DTexture9 *art = nullptr;
    device->CreateTexture(256, 256, 3, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &art, nullptr);
    std::mt19937 random(5);
    for (u32 level = 0; level < 3; ++level) {
        D3DLOCKED_RECT locked;
        art->LockRect(level, &locked, nullptr, 0);
        const u32 blocks = (256u >> level) / 4;
        for (u32 row = 0; row < blocks; ++row)
            for (u32 i = 0; i < blocks * 8; ++i) ((u8 *)locked.pBits)[row * locked.Pitch + i] = (u8)random();
        art->UnlockRect(level);
    }
    std::vector<Vertex> vertices;
    for (u32 i = 0; i < 2; ++i) {
        Quad(vertices, 0, 0, WIDTH, HEIGHT, 0xFFFFFFFF, 0, 0, WIDTH / 256.0f, HEIGHT / 256.0f);
        Quad(vertices, 0, 0, WIDTH, HEIGHT, 0xFFFFFFFF, 0, 0, WIDTH / 128.0f, HEIGHT / 128.0f);
    }
    device->SetTexture(0, art);
    BlendTextured(device, false);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xC0FFFFFF);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    device->SetRenderState(D3DRS_ALPHAREF, 1);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    Pd3dTestSetSpecialised(state.range(0) != 0);
    for (auto _ : state) {
        device->BeginScene();
        device->SetFVF(FVF);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (u32)vertices.size() / 3, vertices.data(),
                                sizeof(Vertex));
        device->EndScene();
        WaitForTheTiles(device);
    }
    Pd3dTestSetSpecialised(true);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    device->SetTexture(0, d.texture);
    art->Release();
    state.SetItemsProcessed(state.iterations() * 4 * (i64)WIDTH * HEIGHT);
}
BENCHMARK(BM_MippedArt)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The lit program of the back end's generator for one directional light, on triangles too small to cover a
// pixel: vertices per second.
void BM_LitVertexProgram(benchmark::State &state) {
    Device &d = TheDevice();
    IDirect3DDevice9 *device = d.device;
    std::vector<u32> tokens;
    std::string error;
    D3dAssemble("vs_1_1\ndef c14, 0, 1, 0, 0\ndcl_position v0\ndcl_normal v2\nm4x4 oPos, v0, c0\nmov r0, c4\n"
                "m3x3 r1.xyz, v2, c5\ndp3 r1.w, r1, r1\nrsq r1.w, r1.w\nmul r1.xyz, r1, r1.w\n"
                "dp3 r2.x, r1, -c8\nmax r2.x, r2.xxxx, c14.xxxx\nmad r0, r2.xxxx, c9, r0\nmov oD0.xyz, r0\n"
                "mov oD0.w, c14.yyyy\ndp4 r0.z, v0, c13\nmad oFog, -r0.zzzz, c10.zzzz, c10.wwww",
                &tokens, &error);
    IDirect3DVertexShader9 *shader = nullptr;
    device->CreateVertexShader(tokens.data(), &shader);
    const f32 constants[16 * 4] = {
        1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0,    0,     0,     1, 0.2f, 0.2f, 0.2f, 1, 1, 0, 0,  0,
        0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0.3f, -0.5f, -0.8f, 0, 0.8f, 0.8f, 0.7f, 1, 0, 0, -1, 1};
    device->SetVertexShaderConstantF(0, constants, 12);
    struct V {
        f32 x, y, z, nx, ny, nz;
    };
    std::vector<V> vertices(30000);
    std::mt19937 random(5);
    std::uniform_real_distribution<f32> unit(-1, 1);
    for (size_t i = 0; i < vertices.size(); ++i) {
        // Triangles of three equal corners: no pixel.
        const size_t corner = i - i % 3;
        if (corner == i)
            vertices[i] = {unit(random), unit(random), 0.5f, unit(random), unit(random), 1};
        else
            vertices[i] = vertices[corner];
    }
    device->SetVertexShader(shader);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    for (auto _ : state) {
        device->BeginScene();
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (u32)vertices.size() / 3, vertices.data(), sizeof(V));
        device->EndScene();
        WaitForTheTiles(device);
    }
    device->SetVertexShader(nullptr);
    shader->Release();
    state.SetItemsProcessed(state.iterations() * (i64)vertices.size());
}
BENCHMARK(BM_LitVertexProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

// The login-like scene, presented: one frame per iteration.
void BM_LoginScene(benchmark::State &state) {
    Device &d = TheDevice();
    IDirect3DDevice9 *device = d.device;
    const LoginScene scene;
    const std::vector<Vertex> &background = scene.background, &panels = scene.panels, &glyphs = scene.glyphs;
    const f64 startMs = ProcessMs();
    for (auto _ : state) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device->BeginScene();
        device->SetFVF(FVF);
        device->SetTexture(0, d.texture);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, background.data(), sizeof(Vertex));
        BlendTextured(device, false);
        device->SetTexture(0, nullptr);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (u32)panels.size() / 3, panels.data(), sizeof(Vertex));
        device->SetTexture(0, d.texture);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (u32)glyphs.size() / 3, glyphs.data(), sizeof(Vertex));
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    FrameCounters(state, startMs);
}
BENCHMARK(BM_LoginScene)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same scene drawn as an interface draws it: a call per panel and a call per ten glyphs, a string's
// worth (210 draws a frame), with the states set again before each.
void BM_LoginSceneDrawPerString(benchmark::State &state) {
    Device &d = TheDevice();
    IDirect3DDevice9 *device = d.device;
    const LoginScene scene;
    const std::vector<Vertex> &background = scene.background, &panels = scene.panels, &glyphs = scene.glyphs;
    const f64 startMs = ProcessMs();
    for (auto _ : state) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device->BeginScene();
        device->SetFVF(FVF);
        device->SetTexture(0, d.texture);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, background.data(), sizeof(Vertex));
        BlendTextured(device, false);
        for (size_t i = 0; i < panels.size(); i += 6) {
            device->SetTexture(0, nullptr);
            device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, panels.data() + i, sizeof(Vertex));
        }
        for (size_t i = 0; i < glyphs.size(); i += 60) {
            device->SetTexture(0, d.texture);
            device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
            device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
            device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 20, glyphs.data() + i, sizeof(Vertex));
        }
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    FrameCounters(state, startMs);
}
BENCHMARK(BM_LoginSceneDrawPerString)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef TN_BENCH_LLVMPIPE
// The same triangles through OpenGL ES 2 on Mesa's llvmpipe, surfaceless, into a 1024 x 768 frame buffer
// object: one program (texture times colour, mixed with a fog colour by a per-vertex factor) and vertices of
// position, colour, coordinates and fog factor.
struct GlHarness {
    bool ready = false;
    std::string why = "no EGL display";
    GLuint program = 0, fogged = 0, login = 0;
    // The sheet filtered bilinearly and by nearest texel, and a white texel for the untextured panels.
    GLuint linearSheet = 0, pointSheet = 0, white = 0;
    GLsizei loginCounts[3] = {};

    static GLuint Buffer(const std::vector<f32> &data) {
        GLuint buffer;
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, data.size() * sizeof(f32), data.data(), GL_STATIC_DRAW);
        return buffer;
    }
    static GLuint Texture(u32 size, const u32 *texels, GLint filter) {
        GLuint texture;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        return texture;
    }
    void Bind(GLuint buffer) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        GlSceneAttributes();
    }

    GlHarness() {
        setenv("LP_NUM_THREADS", "2", 0);
        std::string renderer;
        const std::string failure = GlStartLlvmpipe(&renderer);
        printf("GL renderer: %s\n", renderer.c_str());
        if (!failure.empty()) {
            why = failure;
            return;
        }
        GLuint fbo, color;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, WIDTH, HEIGHT);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        why = "no frame buffer";
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return;
        why = "the program did not link";
        glViewport(0, 0, WIDTH, HEIGHT);
        program = GlSceneProgram("precision mediump float; uniform sampler2D s; uniform vec4 fog;"
                                 "varying vec4 vc; varying vec2 vt; varying float vf;"
                                 "void main() { vec4 x = texture2D(s, vt) * vc;"
                                 " gl_FragColor = vec4(mix(fog.rgb, x.rgb, vf), x.a); }");
        if (!program) return;
        glUniform4f(glGetUniformLocation(program, "fog"), 0x30 / 255.0f, 0x40 / 255.0f, 0x50 / 255.0f, 1);
        const std::vector<u32> texels = ToRgbaBytes(Sheet());
        linearSheet = Texture(256, texels.data(), GL_LINEAR);
        pointSheet = Texture(256, texels.data(), GL_NEAREST);
        const u32 whiteTexel = 0xFFFFFFFF;
        white = Texture(1, &whiteTexel, GL_NEAREST);
        // The eight fogged full-screen quads.
        std::vector<f32> data;
        for (const Vertex &v : FoggedQuads()) ToGlVertex(v, WIDTH, HEIGHT, &data);
        fogged = Buffer(data);
        // The login scene's vertices, without fog.
        const LoginScene scene;
        data.clear();
        const std::vector<Vertex> *parts[3] = {&scene.background, &scene.panels, &scene.glyphs};
        for (u32 part = 0; part < 3; ++part) {
            for (const Vertex &v : *parts[part]) ToGlVertex(v, WIDTH, HEIGHT, &data);
            loginCounts[part] = (GLsizei)parts[part]->size();
        }
        login = Buffer(data);
        for (GLuint i = 0; i < 4; ++i) glEnableVertexAttribArray(i);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        why = "an OpenGL error";
        ready = glGetError() == GL_NO_ERROR;
    }
};

GlHarness &TheGl() {
    static GlHarness gl;
    return gl;
}

void BM_Llvmpipe_TexturedBlendedFogged(benchmark::State &state) {
    GlHarness &gl = TheGl();
    if (!gl.ready) {
        state.SkipWithError(gl.why.c_str());
        return;
    }
    gl.Bind(gl.fogged);
    glBindTexture(GL_TEXTURE_2D, gl.linearSheet);
    glEnable(GL_BLEND);
    for (auto _ : state) {
        glDrawArrays(GL_TRIANGLES, 0, 48);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * 8 * (i64)WIDTH * HEIGHT);
}
BENCHMARK(BM_Llvmpipe_TexturedBlendedFogged)->Unit(benchmark::kMillisecond)->UseRealTime();

// The login-like scene on llvmpipe: cleared, the background opaque and bilinear, the panels blended from a
// white texel, the glyphs blended and point-sampled, finished (nothing is shown: the device's present is a
// copy into a headless window here).
void BM_Llvmpipe_LoginScene(benchmark::State &state) {
    GlHarness &gl = TheGl();
    if (!gl.ready) {
        state.SkipWithError(gl.why.c_str());
        return;
    }
    gl.Bind(gl.login);
    const GLint first[3] = {0, gl.loginCounts[0], gl.loginCounts[0] + gl.loginCounts[1]};
    const f64 startMs = ProcessMs();
    for (auto _ : state) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_BLEND);
        glBindTexture(GL_TEXTURE_2D, gl.linearSheet);
        glDrawArrays(GL_TRIANGLES, first[0], gl.loginCounts[0]);
        glEnable(GL_BLEND);
        glBindTexture(GL_TEXTURE_2D, gl.white);
        glDrawArrays(GL_TRIANGLES, first[1], gl.loginCounts[1]);
        glBindTexture(GL_TEXTURE_2D, gl.pointSheet);
        glDrawArrays(GL_TRIANGLES, first[2], gl.loginCounts[2]);
        glFinish();
    }
    FrameCounters(state, startMs);
}
BENCHMARK(BM_Llvmpipe_LoginScene)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace

BENCH_MAIN_PAIRS({"BM_TexturedBlendedFogged", "BM_Llvmpipe_TexturedBlendedFogged"},
                 {"BM_LoginScene", "BM_Llvmpipe_LoginScene"})
