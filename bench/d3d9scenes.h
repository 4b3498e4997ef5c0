// The software device's raster benchmark scenes, shared with the test that draws them on Mesa's llvmpipe
// too: the pre-transformed vertex of the scenes and the login-like 2-D scene at 1024 x 768.
#pragma once

#include "platform/d3d9/d3d9.h"

#include <random>
#include <vector>

namespace d3d9scenes {

constexpr u32 WIDTH = 1024, HEIGHT = 768;

struct Vertex {
    f32 x, y, z, rhw;
    u32 diffuse, specular; // the specular's alpha is the vertex fog factor (1: no fog)
    f32 u, v;
};
constexpr u32 FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

inline void Quad(std::vector<Vertex> &out, f32 x0, f32 y0, f32 x1, f32 y1, u32 color, f32 u0, f32 v0, f32 u1,
                 f32 v1, u32 fog = 0xFF000000) {
    const Vertex a = {x0, y0, 0, 1, color, fog, u0, v0}, b = {x1, y0, 0, 1, color, fog, u1, v0},
                 c = {x0, y1, 0, 1, color, fog, u0, v1}, d = {x1, y1, 0, 1, color, fog, u1, v1};
    for (const Vertex &v : {a, b, c, c, b, d}) out.push_back(v);
}

// The 256 x 256 sheet of both scenes: random texels, alpha at least 0x40 (A8R8G8B8 words).
inline std::vector<u32> Sheet() {
    std::vector<u32> texels(256 * 256);
    std::mt19937 random(3);
    for (u32 &t : texels) t = (u32)random() | 0x40000000;
    return texels;
}

// Eight full-screen quads, textured, tinted to alpha 0xC0, fogged half (the pixel-rate scene).
inline std::vector<Vertex> FoggedQuads() {
    std::vector<Vertex> vertices;
    for (u32 i = 0; i < 8; ++i)
        Quad(vertices, 0, 0, WIDTH, HEIGHT, 0xC0FFFFFF, 0.1f * i, 0, 0.1f * i + 3, 2.5f, 0x80000000);
    return vertices;
}

// The login-like scene's vertices: the background stretched from the sheet, 60 panels, 1,500 glyphs.
struct LoginScene {
    std::vector<Vertex> background, panels, glyphs;
    LoginScene() {
        Quad(background, 0, 0, WIDTH, HEIGHT, 0xFFFFFFFF, 0, 0, 1, 1);
        std::mt19937 random(9);
        for (u32 i = 0; i < 60; ++i) {
            const f32 x = (f32)(random() % (WIDTH - 240)), y = (f32)(random() % (HEIGHT - 120));
            Quad(panels, x, y, x + 240, y + 120, 0xA0203040, 0, 0, 0, 0);
        }
        for (u32 i = 0; i < 1500; ++i) {
            const f32 x = (f32)(random() % (WIDTH - 10)), y = (f32)(random() % (HEIGHT - 16));
            const f32 u = (f32)(random() % 16) / 16, v = (f32)(random() % 16) / 16;
            Quad(glyphs, x, y, x + 10, y + 16, 0xFFFFFFFF, u, v, u + 10.0f / 256, v + 16.0f / 256);
        }
    }
};

// A8R8G8B8 words as the bytes OpenGL's GL_RGBA reads: red first.
inline std::vector<u32> ToRgbaBytes(const std::vector<u32> &argb) {
    std::vector<u32> out(argb.size());
    for (size_t i = 0; i < argb.size(); ++i) {
        const u32 c = argb[i];
        out[i] = (c & 0xFF00FF00) | ((c >> 16) & 0xFF) | ((c & 0xFF) << 16);
    }
    return out;
}

// A vertex's pixel position in OpenGL's -1..1. Direct3D 9 puts pixel centres on whole coordinates, OpenGL
// half a pixel further, so the vertex moves by half a pixel. The picture is drawn upside down (row 0 at
// OpenGL's y = -1, the first row glReadPixels reads): Direct3D's top edges then fall where OpenGL's fill
// rule takes an edge through pixel centres, as Direct3D's top-left rule does.
inline void ToClip(const Vertex &v, u32 width, u32 height, f32 *x, f32 *y) {
    *x = 2 * (v.x + 0.5f) / (f32)width - 1;
    *y = 2 * (v.y + 0.5f) / (f32)height - 1;
}

// A vertex as the OpenGL harnesses feed it: the position (ToClip, z 0, w 1), the colour red first, the
// coordinates and the fog factor.
constexpr u32 GL_VERTEX_FLOATS = 11;
inline void ToGlVertex(const Vertex &v, u32 width, u32 height, std::vector<f32> *out) {
    f32 x, y;
    ToClip(v, width, height, &x, &y);
    const f32 vertex[GL_VERTEX_FLOATS] = {x,
                                          y,
                                          0,
                                          1,
                                          (f32)((v.diffuse >> 16) & 0xFF) / 255.0f,
                                          (f32)((v.diffuse >> 8) & 0xFF) / 255.0f,
                                          (f32)(v.diffuse & 0xFF) / 255.0f,
                                          (f32)(v.diffuse >> 24) / 255.0f,
                                          v.u,
                                          v.v,
                                          (f32)(v.specular >> 24) / 255.0f};
    out->insert(out->end(), vertex, vertex + GL_VERTEX_FLOATS);
}

} // namespace d3d9scenes
