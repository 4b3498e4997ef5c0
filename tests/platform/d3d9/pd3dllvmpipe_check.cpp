// The software device against Mesa's llvmpipe (OpenGL ES 2, surfaceless EGL): the raster benchmark's scenes
// and a set of state cases (fill rule, blending, fog, alpha test, DXT1 sampling, mip levels) drawn on both
// with the same conventions (texels red first for OpenGL, vertices half a pixel on), the pixels compared.
// A case passes when every pixel's colour channels differ by at most 2; pixels whose nearest texel is a tie
// (the sample falls on a texel edge, where either neighbour is right) are counted and listed apart. Prints
// one line of statistics per case; exits 77 (skipped) when no EGL display or OpenGL ES 2 context is there,
// 1 when the renderer is not llvmpipe or a case differs.
#include "bench/d3d9gl.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/pd3dtest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace d3d9scenes;

namespace {

constexpr u32 SMALL = 128; // the state cases' target, square
constexpr u32 TOLERANCE = 2;

enum Sampling : u32 { NEAREST, BILINEAR };
enum Mip : u32 { MIP_NONE, MIP_NEAREST, MIP_LINEAR };
enum TextureId : u32 { TEX_WHITE, TEX_SHEET, TEX_DXT1, TEX_MIPPED, TEX_COUNT };

struct Draw {
    std::vector<Vertex> vertices;
    TextureId texture = TEX_WHITE;
    Sampling sampling = NEAREST;
    Mip mip = MIP_NONE;
    bool blend = false, fog = false;
    i32 alphaRef = -1; // alpha test (greater or equal) against this, -1: none
    // For nearest-sampled axis-aligned quads: where texel-edge ties can fall (see Ties).
    bool tieCheck = false;
};

struct Case {
    std::string name;
    u32 width, height;
    u32 clear; // A8R8G8B8
    std::vector<Draw> draws;
    // Eight blended layers round eight times on both sides: a difference of 3 is the sum of those roundings.
    u32 tolerance = TOLERANCE;
    // The one quad (0, 0)-(BETWEEN, BETWEEN) of the mipped texture between two levels: llvmpipe's level of
    // detail is an approximation of the logarithm, so the device is held to the exact blend of the levels
    // (Exact) and llvmpipe's differences there are counted apart.
    bool between = false;
};

// ---- The textures, as Direct3D words (A8R8G8B8) or DXT1 blocks.
struct Textures {
    std::vector<u32> sheet = Sheet();
    std::vector<u8> dxt1;                 // 64 x 64, one level
    std::vector<std::vector<u32>> mipped; // 64, 32, 16: each level of its own colours
    Textures() {
        std::mt19937 random(11);
        dxt1.resize(16 * 16 * 8);
        for (u8 &b : dxt1) b = (u8)random();
        const u32 tints[3] = {0xFFE04020, 0xFF20C040, 0xFF3040E0};
        for (u32 level = 0; level < 3; ++level) {
            const u32 size = 64u >> level;
            std::vector<u32> texels(size * size);
            for (u32 i = 0; i < texels.size(); ++i)
                texels[i] = (i + i / size) % 2 ? tints[level] : 0xFF808080;
            mipped.push_back(texels);
        }
    }
};

constexpr u32 BETWEEN = 24; // pixels for 64 texels: level 1.415

// The mipped texture's bilinear sample of one level at (u, v) (wrapping), per channel.
void Bilinear(const Textures &t, u32 level, f64 u, f64 v, f64 out[3]) {
    const i32 size = 64 >> level;
    const f64 tx = u * size - 0.5, ty = v * size - 0.5;
    const i32 x0 = (i32)std::floor(tx), y0 = (i32)std::floor(ty);
    const f64 fx = tx - x0, fy = ty - y0;
    auto texel = [&](i32 x, i32 y) {
        return t.mipped[level][((y + size) % size) * size + (x + size) % size];
    };
    for (u32 k = 0; k < 3; ++k) {
        const u32 shift = 16 - 8 * k;
        auto c = [&](i32 x, i32 y) { return (f64)((texel(x, y) >> shift) & 0xFF); };
        out[k] = (c(x0, y0) * (1 - fx) + c(x0 + 1, y0) * fx) * (1 - fy) +
                 (c(x0, y0 + 1) * (1 - fx) + c(x0 + 1, y0 + 1) * fx) * fy;
    }
}

// The exact colour of pixel (x, y) of the between quad: the two levels' bilinear samples blended by the
// level of detail's fraction.
u32 Exact(const Textures &t, u32 x, u32 y) {
    const f64 lod = std::log2(64.0 / BETWEEN), f = lod - std::floor(lod);
    const u32 level = (u32)std::floor(lod);
    f64 a[3], b[3];
    Bilinear(t, level, (f64)x / BETWEEN, (f64)y / BETWEEN, a);
    Bilinear(t, level + 1, (f64)x / BETWEEN, (f64)y / BETWEEN, b);
    u32 word = 0xFF000000;
    for (u32 k = 0; k < 3; ++k) word |= (u32)std::lround(a[k] * (1 - f) + b[k] * f) << (16 - 8 * k);
    return word;
}

u32 Diff(u32 a, u32 b) {
    u32 diff = 0;
    for (u32 shift : {0u, 8u, 16u})
        diff = std::max(diff, (u32)std::abs((i32)((a >> shift) & 0xFF) - (i32)((b >> shift) & 0xFF)));
    return diff;
}

// ---- Direct3D.
struct D3dSide {
    IDirect3D9 *d3d = nullptr;
    IDirect3DDevice9 *device = nullptr;
    IDirect3DTexture9 *textures[TEX_COUNT] = {};
    int window = 0;

    bool Start(u32 width, u32 height, const Textures &t) {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS params = {};
        params.BackBufferWidth = width;
        params.BackBufferHeight = height;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.hDeviceWindow = &window;
        params.Windowed = 1;
        params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        if (!d3d || d3d->CreateDevice(0, D3DDEVTYPE_HAL, &window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                      &params, &device) != D3D_OK)
            return false;
        const u32 white = 0xFFFFFFFF;
        textures[TEX_WHITE] = Make(1, 1, D3DFMT_A8R8G8B8, {(const u8 *)&white}, {4});
        textures[TEX_SHEET] = Make(256, 1, D3DFMT_A8R8G8B8, {(const u8 *)t.sheet.data()}, {256 * 4});
        textures[TEX_DXT1] = Make(64, 1, D3DFMT_DXT1, {t.dxt1.data()}, {16 * 8});
        textures[TEX_MIPPED] = Make(
            64, 3, D3DFMT_A8R8G8B8,
            {(const u8 *)t.mipped[0].data(), (const u8 *)t.mipped[1].data(), (const u8 *)t.mipped[2].data()},
            {64 * 4, 32 * 4, 16 * 4});
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_LIGHTING, 0);
        device->SetRenderState(D3DRS_FOGCOLOR, 0xFF304050);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        return true;
    }
    // Rows of pitch bytes each, per level; a block format's rows are rows of blocks.
    IDirect3DTexture9 *Make(u32 size, u32 levels, D3DFORMAT format, std::vector<const u8 *> bits,
                            std::vector<u32> pitch) {
        IDirect3DTexture9 *texture = nullptr;
        device->CreateTexture(size, size, levels, 0, format, D3DPOOL_MANAGED, &texture, nullptr);
        for (u32 level = 0; level < levels; ++level) {
            D3DLOCKED_RECT locked;
            texture->LockRect(level, &locked, nullptr, 0);
            const u32 rows = format == D3DFMT_DXT1 ? std::max(1u, (size >> level) / 4) : size >> level;
            for (u32 r = 0; r < rows; ++r)
                memcpy((u8 *)locked.pBits + r * locked.Pitch, bits[level] + r * pitch[level], pitch[level]);
            texture->UnlockRect(level);
        }
        return texture;
    }
    void Stop() {
        if (device) device->SetTexture(0, nullptr);
        for (IDirect3DTexture9 *&texture : textures)
            if (texture) texture->Release();
        if (device) device->Release();
        if (d3d) d3d->Release();
        *this = D3dSide{};
    }
    std::vector<u32> Run(const Case &c) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, c.clear, 1.0f, 0);
        device->BeginScene();
        device->SetFVF(FVF);
        for (const Draw &d : c.draws) {
            device->SetTexture(0, textures[d.texture]);
            const u32 filter = d.sampling == BILINEAR ? D3DTEXF_LINEAR : D3DTEXF_POINT;
            device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
            device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
            device->SetSamplerState(0, D3DSAMP_MIPFILTER,
                                    d.mip == MIP_NONE      ? D3DTEXF_NONE
                                    : d.mip == MIP_NEAREST ? D3DTEXF_POINT
                                                           : D3DTEXF_LINEAR);
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, d.blend);
            device->SetRenderState(D3DRS_FOGENABLE, d.fog);
            device->SetRenderState(D3DRS_ALPHATESTENABLE, d.alphaRef >= 0);
            device->SetRenderState(D3DRS_ALPHAREF, (u32)std::max(d.alphaRef, 0));
            device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (u32)d.vertices.size() / 3, d.vertices.data(),
                                    sizeof(Vertex));
        }
        device->EndScene();
        IDirect3DSurface9 *back = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        u32 width = 0, height = 0;
        std::vector<u32> pixels;
        Pd3dTestReadSurface(back, &width, &height, &pixels);
        back->Release();
        return pixels;
    }
};

// ---- OpenGL ES 2 on llvmpipe.
struct GlSide {
    GLuint program = 0, fbo = 0, color = 0, buffer = 0;
    GLuint textures[TEX_COUNT] = {};
    GLint fogOn = -1, alphaRef = -1;
    bool dxt1 = false;
    std::string renderer;

    // Empty when ready, else why not.
    std::string Start(const Textures &t) {
        if (std::string failure = GlStartLlvmpipe(&renderer); !failure.empty()) return failure;
        const char *extensions = (const char *)glGetString(GL_EXTENSIONS);
        dxt1 = extensions && (strstr(extensions, "GL_EXT_texture_compression_dxt1") ||
                              strstr(extensions, "GL_EXT_texture_compression_s3tc"));
        const char *fs = "precision highp float; uniform sampler2D s; uniform vec4 fog; uniform float fogOn;"
                         "uniform float alphaRef; varying vec4 vc; varying vec2 vt; varying float vf;"
                         "void main() { vec4 x = texture2D(s, vt) * vc;"
                         " if (floor(x.a * 255.0 + 0.5) < alphaRef) discard;"
                         " vec3 rgb = fogOn > 0.5 ? mix(fog.rgb, x.rgb, vf) : x.rgb;"
                         " gl_FragColor = vec4(rgb, x.a); }";
        program = GlSceneProgram(fs);
        if (!program) return "the program did not link";
        glUniform4f(glGetUniformLocation(program, "fog"), 0x30 / 255.0f, 0x40 / 255.0f, 0x50 / 255.0f, 1);
        fogOn = glGetUniformLocation(program, "fogOn");
        alphaRef = glGetUniformLocation(program, "alphaRef");
        glGenTextures(TEX_COUNT, textures);
        const u32 white = 0xFFFFFFFF;
        Upload(TEX_WHITE, {{white}});
        Upload(TEX_SHEET, {t.sheet});
        // OpenGL ES 2 samples a mipped texture only with every level down to 1 x 1: the levels Direct3D's
        // texture lacks are added, halved from the last one (the cases never reach them).
        std::vector<std::vector<u32>> chain = t.mipped;
        for (u32 size = 8; size >= 1; size /= 2) {
            const std::vector<u32> &above = chain.back();
            std::vector<u32> level(size * size);
            for (u32 y = 0; y < size; ++y)
                for (u32 x = 0; x < size; ++x) level[y * size + x] = above[(2 * y) * (2 * size) + 2 * x];
            chain.push_back(level);
        }
        Upload(TEX_MIPPED, chain);
        if (dxt1) {
            glBindTexture(GL_TEXTURE_2D, textures[TEX_DXT1]);
            glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 64, 64, 0,
                                   (GLsizei)t.dxt1.size(), t.dxt1.data());
        }
        glGenBuffers(1, &buffer);
        for (GLuint i = 0; i < 4; ++i) glEnableVertexAttribArray(i);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        return glGetError() == GL_NO_ERROR ? "" : "an OpenGL error at the start";
    }
    void Upload(TextureId id, const std::vector<std::vector<u32>> &levels) {
        glBindTexture(GL_TEXTURE_2D, textures[id]);
        for (u32 level = 0; level < levels.size(); ++level) {
            const GLsizei size = (GLsizei)std::sqrt((double)levels[level].size());
            const std::vector<u32> rgba = ToRgbaBytes(levels[level]);
            glTexImage2D(GL_TEXTURE_2D, (GLint)level, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         rgba.data());
        }
    }
    void Target(u32 width, u32 height) {
        if (fbo) {
            glDeleteFramebuffers(1, &fbo);
            glDeleteRenderbuffers(1, &color);
        }
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, (GLsizei)width, (GLsizei)height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glViewport(0, 0, (GLsizei)width, (GLsizei)height);
    }
    std::vector<u32> Run(const Case &c) {
        Target(c.width, c.height);
        glClearColor((f32)((c.clear >> 16) & 0xFF) / 255, (f32)((c.clear >> 8) & 0xFF) / 255,
                     (f32)(c.clear & 0xFF) / 255, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        for (const Draw &d : c.draws) {
            std::vector<f32> data;
            for (const Vertex &v : d.vertices) ToGlVertex(v, c.width, c.height, &data);
            glBindBuffer(GL_ARRAY_BUFFER, buffer);
            glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(data.size() * sizeof(f32)), data.data(),
                         GL_STREAM_DRAW);
            GlSceneAttributes();
            glBindTexture(GL_TEXTURE_2D, textures[d.texture]);
            const GLint mag = d.sampling == BILINEAR ? GL_LINEAR : GL_NEAREST;
            GLint min = mag;
            if (d.mip == MIP_NEAREST)
                min = d.sampling == BILINEAR ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            if (d.mip == MIP_LINEAR)
                min = d.sampling == BILINEAR ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
            if (d.blend)
                glEnable(GL_BLEND);
            else
                glDisable(GL_BLEND);
            glUniform1f(fogOn, d.fog ? 1.0f : 0.0f);
            glUniform1f(alphaRef, d.alphaRef >= 0 ? (f32)d.alphaRef : -1.0f);
            glDrawArrays(GL_TRIANGLES, 0, (GLsizei)d.vertices.size());
        }
        std::vector<u8> rgba((size_t)c.width * c.height * 4);
        glReadPixels(0, 0, (GLsizei)c.width, (GLsizei)c.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // As the device's words; the picture is upside down (see ToClip), so the rows come top-down.
        std::vector<u32> pixels((size_t)c.width * c.height);
        for (u32 y = 0; y < c.height; ++y)
            for (u32 x = 0; x < c.width; ++x) {
                const u8 *p = &rgba[((size_t)y * c.width + x) * 4];
                pixels[(size_t)y * c.width + x] = 0xFF000000u | (u32)p[0] << 16 | (u32)p[1] << 8 | p[2];
            }
        return pixels;
    }
};

// Whether the pixel centre (x, y) samples a nearest-filtered quad of the draw at a texel edge: the texel
// coordinate is within a thousandth of a whole number (the texture's size from its id).
bool Tie(const Draw &d, u32 x, u32 y) {
    if (!d.tieCheck || d.sampling != NEAREST) return false;
    const u32 size = d.texture == TEX_SHEET ? 256 : d.texture == TEX_WHITE ? 1 : 64;
    for (size_t q = 0; q + 6 <= d.vertices.size(); q += 6) {
        const Vertex &a = d.vertices[q], &b = d.vertices[q + 5]; // opposite corners
        const f32 fx = (f32)x, fy = (f32)y;
        if (fx < std::min(a.x, b.x) || fx > std::max(a.x, b.x) || fy < std::min(a.y, b.y) ||
            fy > std::max(a.y, b.y))
            continue;
        const f32 u = a.u + (b.u - a.u) * (fx - a.x) / (b.x - a.x);
        const f32 v = a.v + (b.v - a.v) * (fy - a.y) / (b.y - a.y);
        const f32 tu = u * size, tv = v * size;
        if (std::fabs(tu - std::round(tu)) < 1e-3f || std::fabs(tv - std::round(tv)) < 1e-3f) return true;
    }
    return false;
}

std::vector<Case> Cases(bool dxt1) {
    std::vector<Case> cases;
    const f32 S = (f32)SMALL;
    {
        // Fill rule: triangles sharing edges through pixel centres and corners, a fan and thin slivers.
        Case c{"fill rule", SMALL, SMALL, 0xFF000000, {}};
        Draw d;
        const u32 colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
        const f32 cx = 64, cy = 64;
        const f32 ring[5][2] = {{10, 10}, {118, 10}, {118, 118}, {10, 118}, {10, 10}};
        for (u32 i = 0; i < 4; ++i) {
            d.vertices.push_back({cx, cy, 0, 1, colours[i], 0xFF000000, 0, 0});
            d.vertices.push_back({ring[i][0], ring[i][1], 0, 1, colours[i], 0xFF000000, 0, 0});
            d.vertices.push_back({ring[i + 1][0], ring[i + 1][1], 0, 1, colours[i], 0xFF000000, 0, 0});
        }
        for (u32 i = 0; i < 8; ++i) {
            const f32 x = 3.5f + 15 * i;
            d.vertices.push_back({x, 0, 0, 1, 0xFFFFFFFF, 0xFF000000, 0, 0});
            d.vertices.push_back({x + 0.75f, 0, 0, 1, 0xFFFFFFFF, 0xFF000000, 0, 0});
            d.vertices.push_back({x + 0.3f, 127.25f, 0, 1, 0xFFFFFFFF, 0xFF000000, 0, 0});
        }
        c.draws.push_back(d);
        cases.push_back(c);
    }
    {
        // Blending: translucent vertex colours over a clear colour and over each other.
        Case c{"blending", SMALL, SMALL, 0xFF204060, {}};
        Draw d;
        d.blend = true;
        Quad(d.vertices, 8, 8, 100, 100, 0x80FF8000, 0, 0, 0, 0);
        Quad(d.vertices, 28, 28, 120, 120, 0x4000FFC0, 0, 0, 0, 0);
        Quad(d.vertices, 0, 60, S, 70, 0xC0FFFFFF, 0, 0, 0, 0);
        c.draws.push_back(d);
        cases.push_back(c);
    }
    {
        // Fog: the vertex factor across a quad, from none to full, over a bilinear sheet.
        Case c{"fog", SMALL, SMALL, 0xFF000000, {}};
        Draw d;
        d.fog = true;
        d.texture = TEX_SHEET;
        d.sampling = BILINEAR;
        d.vertices = {
            {0, 0, 0, 1, 0xFFFFFFFF, 0xFF000000, 0, 0},    {S, 0, 0, 1, 0xFFFFFFFF, 0x00000000, 0.5f, 0},
            {0, S, 0, 1, 0xFFFFFFFF, 0xFF000000, 0, 0.5f}, {0, S, 0, 1, 0xFFFFFFFF, 0xFF000000, 0, 0.5f},
            {S, 0, 0, 1, 0xFFFFFFFF, 0x00000000, 0.5f, 0}, {S, S, 0, 1, 0xFFFFFFFF, 0x00000000, 0.5f, 0.5f}};
        c.draws.push_back(d);
        cases.push_back(c);
    }
    {
        // Alpha test: the sheet's alpha (0x40 and up) against three references, nearest texels.
        Case c{"alpha test", SMALL, SMALL, 0xFF102030, {}};
        const i32 refs[3] = {0x60, 0xA0, 0xE0};
        for (u32 i = 0; i < 3; ++i) {
            Draw d;
            d.texture = TEX_SHEET;
            d.alphaRef = refs[i];
            d.tieCheck = true;
            const f32 y0 = 40.0f * i;
            Quad(d.vertices, 0, y0, S, y0 + 40, 0xFFFFFFFF, 0.25f, 0.1f * i, 0.75f, 0.1f * i + 0.15625f);
            c.draws.push_back(d);
        }
        cases.push_back(c);
    }
    if (dxt1) {
        // DXT1 texels, nearest (two texels a pixel) and bilinear (magnified), blended by their 1-bit alpha.
        Case c{"DXT1 sampling", SMALL, SMALL, 0xFF406080, {}};
        Draw nearest;
        nearest.texture = TEX_DXT1;
        nearest.blend = true;
        nearest.tieCheck = true;
        Quad(nearest.vertices, 0, 0, S, 64, 0xFFFFFFFF, 0.1f, 0.1f, 0.9f, 0.5f);
        c.draws.push_back(nearest);
        Draw linear = nearest;
        linear.sampling = BILINEAR;
        linear.tieCheck = false;
        linear.vertices.clear();
        Quad(linear.vertices, 0, 64, S, S, 0xFFFFFFFF, 0.2f, 0.2f, 0.45f, 0.45f);
        c.draws.push_back(linear);
        cases.push_back(c);
    }
    {
        Case c{"mip levels, between two", SMALL, SMALL, 0xFF000000, {}};
        Draw d;
        d.texture = TEX_MIPPED;
        d.sampling = BILINEAR;
        d.mip = MIP_LINEAR;
        Quad(d.vertices, 0, 0, BETWEEN, BETWEEN, 0xFFFFFFFF, 0, 0, 1, 1);
        c.draws.push_back(d);
        c.between = true;
        cases.push_back(c);
    }
    for (Mip mip : {MIP_NEAREST, MIP_LINEAR}) {
        // Mip levels: the 64-texel texture minified to 64, 32, 16 and 24 pixels (level 0, 1, 2, and between
        // 1 and 2 where the levels are picked, not blended).
        Case c{mip == MIP_NEAREST ? "mip levels, nearest level" : "mip levels, blended levels",
               SMALL,
               SMALL,
               0xFF000000,
               {}};
        Draw d;
        d.texture = TEX_MIPPED;
        d.sampling = BILINEAR;
        d.mip = mip;
        Quad(d.vertices, 0, 0, 64, 64, 0xFFFFFFFF, 0, 0, 1, 1);
        Quad(d.vertices, 64, 0, 96, 32, 0xFFFFFFFF, 0, 0, 1, 1);
        Quad(d.vertices, 64, 32, 80, 48, 0xFFFFFFFF, 0, 0, 1, 1);
        if (mip == MIP_NEAREST) Quad(d.vertices, 0, 64, BETWEEN, 64 + BETWEEN, 0xFFFFFFFF, 0, 0, 1, 1);
        c.draws.push_back(d);
        cases.push_back(c);
    }
    {
        // The benchmark's pixel-rate scene: eight fogged, blended, bilinear full-screen quads.
        Case c{"benchmark: fogged quads", WIDTH, HEIGHT, 0xFF000000, {}};
        Draw d;
        d.texture = TEX_SHEET;
        d.sampling = BILINEAR;
        d.blend = d.fog = true;
        d.vertices = FoggedQuads();
        c.draws.push_back(d);
        c.tolerance = TOLERANCE + 1;
        cases.push_back(c);
    }
    {
        // The benchmark's login-like scene.
        const LoginScene scene;
        Case c{"benchmark: login scene", WIDTH, HEIGHT, 0xFF000000, {}};
        Draw background;
        background.texture = TEX_SHEET;
        background.sampling = BILINEAR;
        background.vertices = scene.background;
        Draw panels;
        panels.blend = true;
        panels.vertices = scene.panels;
        Draw glyphs;
        glyphs.texture = TEX_SHEET;
        glyphs.blend = true;
        glyphs.tieCheck = true;
        glyphs.vertices = scene.glyphs;
        c.draws = {background, panels, glyphs};
        cases.push_back(c);
    }
    return cases;
}

} // namespace

int main() {
    const Textures textures;
    GlSide gl;
    const std::string why = gl.Start(textures);
    printf("GL renderer: %s\n", gl.renderer.empty() ? "(none)" : gl.renderer.c_str());
    if (!why.empty()) {
        // Without a context there is no GL to compare with; a GL that is not llvmpipe, or fails, is a
        // failure.
        const bool noGl = gl.renderer == "(none)";
        printf("%s: %s\n", noGl ? "skipped" : "failed", why.c_str());
        return noGl ? 77 : 1;
    }
    if (!gl.dxt1) printf("note: the GL has no DXT1 textures; the DXT1 case is left out\n");
    bool failed = false;
    for (const Case &c : Cases(gl.dxt1)) {
        D3dSide d3d;
        if (!d3d.Start(c.width, c.height, textures)) {
            printf("%s: the software device did not start\n", c.name.c_str());
            return 1;
        }
        const std::vector<u32> ours = d3d.Run(c);
        d3d.Stop();
        const std::vector<u32> theirs = gl.Run(c);
        if (ours.size() != theirs.size()) {
            printf("%s: %zu pixels read back against %zu\n", c.name.c_str(), ours.size(), theirs.size());
            failed = true;
            continue;
        }
        u32 over = 0, ties = 0, worst = 0, inexact = 0, approximated = 0, approximatedMax = 0;
        u64 sum = 0;
        std::vector<std::string> listed;
        for (u32 y = 0; y < c.height; ++y)
            for (u32 x = 0; x < c.width; ++x) {
                const u32 a = ours[(size_t)y * c.width + x], b = theirs[(size_t)y * c.width + x];
                const u32 diff = Diff(a, b);
                sum += diff;
                if (c.between && x < BETWEEN && y < BETWEEN) {
                    if (Diff(a, Exact(textures, x, y)) > c.tolerance) ++inexact;
                    if (diff > c.tolerance) {
                        ++approximated;
                        approximatedMax = std::max(approximatedMax, diff);
                    }
                    continue;
                }
                if (diff <= c.tolerance) {
                    worst = std::max(worst, diff);
                    continue;
                }
                bool tie = false;
                for (const Draw &d : c.draws) tie = tie || Tie(d, x, y);
                char line[96];
                snprintf(line, sizeof(line), "(%u,%u) %08X vs %08X%s", x, y, a & 0xFFFFFF, b & 0xFFFFFF,
                         tie ? " tie" : "");
                if (listed.size() < 8) listed.push_back(line);
                if (tie) {
                    ++ties;
                } else {
                    ++over;
                    worst = std::max(worst, diff);
                }
            }
        const f64 pixels = (f64)c.width * c.height;
        printf("%-28s %4ux%-4u mean %.3f, over %u: %u pixels (%.4f%%), max %u (ties aside); texel-edge ties "
               "%u\n",
               c.name.c_str(), c.width, c.height, (f64)sum / pixels, c.tolerance, over, 100.0 * over / pixels,
               worst, ties);
        if (c.between)
            printf("    the device against the exact blend of the levels: %u pixels over %u; llvmpipe's "
                   "differences "
                   "there: %u pixels over %u, max %u\n",
                   inexact, c.tolerance, approximated, c.tolerance, approximatedMax);
        for (const std::string &l : listed) printf("    %s\n", l.c_str());
        failed = failed || over != 0 || inexact != 0;
    }
    return failed ? 1 : 0;
}
