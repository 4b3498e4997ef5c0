// Small scenes against golden pictures (text PPM files beside this test), with a tolerance of a few levels
// per channel for what rounding may move. TN_UPDATE_GOLDENS=1 writes the pictures anew instead.
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/pd3dtest.h"
#include "tests/platform/d3d9/pd3drastertest.h"
#include "tools/d3dasm/d3dasm.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace pd3dgolden_test {

namespace {

// Inclusive and per channel: a channel that is off by 3 passes, one that is off by 4 fails its
// pixel.
constexpr i32 TOLERANCE = 3;

std::string GoldenPath(const char *name) {
    return std::string(TN_D3D9_GOLDEN_DIR) + "/" + name + ".ppm";
}

// Expects the pixels row by row from the top, as A8R8G8B8 words. The format holds no alpha, so the
// top byte is dropped here.
void WritePpm(const std::string &path, u32 width, u32 height, const std::vector<u32> &pixels) {
    std::ofstream out(path);
    out << "P3\n" << width << " " << height << "\n255\n";
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            const u32 p = pixels[y * width + x];
            out << ((p >> 16) & 0xFF) << " " << ((p >> 8) & 0xFF) << " " << (p & 0xFF)
                << (x + 1 < width ? "  " : "\n");
        }
    }
}

// Accepts just what WritePpm produces: a "P3" header with no comment lines and a maximum of 255.
// On false the outputs may be partly filled, so callers must not use them. Alpha comes back as
// 0xFF.
bool ReadPpm(const std::string &path, u32 *width, u32 *height, std::vector<u32> *pixels) {
    std::ifstream in(path);
    std::string magic;
    u32 max;
    if (!(in >> magic >> *width >> *height >> max) || magic != "P3" || max != 255) return false;
    pixels->assign((size_t)*width * *height, 0);
    for (u32 &p : *pixels) {
        u32 r, g, b;
        if (!(in >> r >> g >> b)) return false;
        p = 0xFF000000 | r << 16 | g << 8 | b;
    }
    return true;
}

// The skip and the ASSERT lines return from this helper alone, so the calling test runs on and
// still releases its objects.
void ExpectGolden(const char *name, const std::vector<u32> &pixels, u32 width, u32 height) {
    const std::string path = GoldenPath(name);
    const char *update = getenv("TN_UPDATE_GOLDENS");
    if (update && !strcmp(update, "1")) {
        WritePpm(path, width, height, pixels);
        GTEST_SKIP() << "wrote " << path;
    }
    u32 w, h;
    std::vector<u32> golden;
    ASSERT_TRUE(ReadPpm(path, &w, &h, &golden)) << path << " (TN_UPDATE_GOLDENS=1 writes it)";
    // Both sizes must match before the loop, which indexes the golden picture by the drawn
    // picture's positions.
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    u32 off = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Shifts 0, 8 and 16 cover blue, green and red; alpha is left out because the golden
        // picture has none.
        for (u32 shift = 0; shift < 24; shift += 8) {
            const i32 a = (i32)((pixels[i] >> shift) & 0xFF), b = (i32)((golden[i] >> shift) & 0xFF);
            if (abs(a - b) > TOLERANCE) {
                if (++off <= 5)
                    ADD_FAILURE() << name << ": pixel " << i % width << "," << i / width << " is " << std::hex
                                  << pixels[i] << ", the golden " << golden[i];
                // One bad channel settles the pixel, so off counts pixels rather than channels.
                break;
            }
        }
    }
    EXPECT_EQ(off, 0u) << name;
}

// A perspective floor with a mip-mapped checker, a lit and fogged triangle through a vertex program, and
// a blended panel over both.
TEST_F(Pd3dRasterTest, SceneMatchesItsGolden) {
    IDirect3DTexture9 *checker = Texture(16, 16, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED);
    for (u32 level = 0; level < checker->GetLevelCount(); ++level) {
        // A different tint per level makes a wrongly chosen mip level visible: 0x203040 at level
        // 0, 0x406080 at level 1.
        const u32 tint = 0x203040 * (level + 1);
        FillTexture(checker, level, [&](u32 x, u32 y) {
            return ((x / 2 + y / 2) & 1) ? 0xFFE0E0E0u : 0xFF000000u | (tint & 0xFFFFFF);
        });
    }
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF405060, 1.0f, 0), D3D_OK);
    SetState(D3DRS_ZENABLE, D3DZB_TRUE);
    m_device->SetTexture(0, checker);
    for (u32 type : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER})
        m_device->SetSamplerState(0, type, D3DTEXF_LINEAR);
    // The floor: reciprocal w from 1/8 at the horizon to 1 at the bottom.
    std::vector<RhwVertex> floor;
    // The unequal reciprocal w makes texture coordinates perspective-correct: halfway down the
    // left edge v is (0 * 0.125 + 4 * 1) / (0.125 + 1), about 3.56, where plain interpolation
    // would give 2.
    const RhwVertex corners[4] = {{24, 8, 0.9f, 0.125f, 0xFFFFFFFF, 0xFF000000, 0, 0},
                                  {40, 8, 0.9f, 0.125f, 0xFFFFFFFF, 0xFF000000, 4, 0},
                                  {-16, 32, 0.1f, 1, 0xFFFFFFFF, 0xFF000000, 0, 4},
                                  {80, 32, 0.1f, 1, 0xFFFFFFFF, 0xFF000000, 4, 4}};
    // Both triangles share the diagonal 1-2 and wind the same way, so culling treats them alike.
    for (u32 i : {0, 1, 2, 2, 1, 3}) floor.push_back(corners[i]);
    Draw(D3DPT_TRIANGLELIST, floor, 2);
    m_device->SetTexture(0, nullptr);

    std::vector<u32> tokens;
    std::string error;
    // Diffuse light is the normal dotted with c5, clamped at 0, times c6 plus 0.25 ambient. Fog is
    // 1 - z / 2, where 1 means unfogged. The first vertex gets 0.8 light and a fog factor of 0.9.
    ASSERT_TRUE(
        D3dAssemble("vs_1_1\ndef c4, 0.5, 0.25, 0, 1\ndcl_position v0\ndcl_normal v2\nmov oPos, v0\n"
                    "dp3 r0.x, v2, c5\nmax r0.x, r0.x, c4.z\nmad oD0.xyz, r0.x, c6, c4.yyy\nmov oD0.w, c4.w\n"
                    "mad oFog, -v0.z, c4.x, c4.w",
                    &tokens, &error))
        << error;
    IDirect3DVertexShader9 *shader = nullptr;
    ASSERT_EQ(m_device->CreateVertexShader(tokens.data(), &shader), D3D_OK);
    const f32 constants[] = {0.3f, 0.5f, 0.8f, 0, 1.0f, 0.6f, 0.2f, 1};
    // Fills c5 (light direction) and c6 (light colour); c4 comes from the shader's own def.
    m_device->SetVertexShaderConstantF(5, constants, 2);
    // Field order and size must match the FVF set below: position, then normal, 24 bytes.
    struct V {
        f32 x, y, z, nx, ny, nz;
    };
    // The shader passes positions through untransformed, so these are already clip-space
    // coordinates with w = 1.
    const V triangle[3] = {
        {-0.9f, 0.9f, 0.2f, 0, 0, 1}, {0.2f, 0.6f, 0.5f, 0.6f, 0.8f, 0}, {-0.5f, -0.7f, 0.9f, 0, 1, 0}};
    SetState(D3DRS_FOGENABLE, 1);
    SetState(D3DRS_FOGCOLOR, 0xFF8090A0);
    m_device->SetVertexShader(shader);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(V)), D3D_OK);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    m_device->SetVertexShader(nullptr);
    SetState(D3DRS_FOGENABLE, 0);

    // Without the depth test the panel covers floor and triangle whatever their depth.
    SetState(D3DRS_ZENABLE, D3DZB_FALSE);
    SetState(D3DRS_ALPHABLENDENABLE, 1);
    SetState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    SetState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Draw(D3DPT_TRIANGLELIST, Quad(36, 2, 60, 14, 0x80FFC020), 2);

    ExpectGolden("scene", Pixels(), WIDTH, HEIGHT);
    shader->Release();
    checker->Release();
}

} // namespace

} // namespace pd3dgolden_test
