// Programs: the decoder's rules at creation, and each vs_1_1 and ps_1_x instruction and modifier drawn
// through the interpreters, listings assembled by tools/d3dasm.
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/pd3dint.h"
#include "platform/d3d9/pd3draster.h"
#include "platform/d3d9/pd3dtest.h"
#include "platform/d3d9/pd3dtoken.h"
#include "tests/platform/d3d9/pd3drastertest.h"
#include "tools/d3dasm/d3dasm.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pd3dshader_test {

namespace {

std::vector<u32> Assemble(const std::string &text) {
    std::vector<u32> tokens;
    std::string error;
    EXPECT_TRUE(D3dAssemble(text, &tokens, &error)) << text << "\n" << error;
    return tokens;
}

// Channel i (red, green, blue, alpha) of a colour, 0..255.
i32 Ch(u32 color, u32 i) {
    return (i32)((color >> (i == 3 ? 24 : 16 - 8 * i)) & 0xFF);
}

class Pd3dShaderTest : public Pd3dRasterTest {
protected:
    void TearDown() override {
        m_device->SetVertexShader(nullptr);
        m_device->SetPixelShader(nullptr);
        for (IUnknown *object : m_objects) object->Release();
        Pd3dRasterTest::TearDown();
    }
    IDirect3DVertexShader9 *Vs(const std::string &text) {
        IDirect3DVertexShader9 *shader = nullptr;
        EXPECT_EQ(m_device->CreateVertexShader(Assemble(text).data(), &shader), D3D_OK) << text;
        if (shader) m_objects.push_back(shader);
        return shader;
    }
    IDirect3DPixelShader9 *Ps(const std::string &text) {
        IDirect3DPixelShader9 *shader = nullptr;
        EXPECT_EQ(m_device->CreatePixelShader(Assemble(text).data(), &shader), D3D_OK) << text;
        if (shader) m_objects.push_back(shader);
        return shader;
    }
    // A point at pixel (5, 5) through the vertex program, its position given in clip space.
    u32 DrawPointWith(IDirect3DVertexShader9 *shader) {
        struct V {
            f32 x, y, z;
        } point = {2.0f * 5 / WIDTH - 1, 1 - 2.0f * 5 / HEIGHT, 0.5f};
        Clear(0);
        m_device->SetVertexShader(shader);
        EXPECT_EQ(m_device->BeginScene(), D3D_OK);
        EXPECT_EQ(m_device->SetFVF(D3DFVF_XYZ), D3D_OK);
        EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof(point)), D3D_OK);
        EXPECT_EQ(m_device->EndScene(), D3D_OK);
        m_device->SetVertexShader(nullptr);
        return At(5, 5);
    }
    // A quad over [0, 8) x [0, 8) through the pixel program; the pixel at (3, 3).
    u32 DrawQuadWith(IDirect3DPixelShader9 *shader, u32 diffuse = 0xFFFFFFFF, f32 u = 0.25f, f32 v = 0.25f) {
        Clear(0);
        m_device->SetPixelShader(shader);
        std::vector<RhwVertex> quad = Quad(0, 0, 8, 8, diffuse);
        for (RhwVertex &q : quad) {
            q.u = u;
            q.v = v;
        }
        Draw(D3DPT_TRIANGLELIST, quad, 2);
        m_device->SetPixelShader(nullptr);
        return At(3, 3);
    }

    std::vector<IUnknown *> m_objects;
};

TEST_F(Pd3dShaderTest, CreationChecksEveryRule) {
    struct Case {
        const char *listing;
        bool valid;
    };
    const Case cases[] = {
        {"vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\nmov oT7.xy, c255", true},
        {"vs_1_1\nmov r12, v0", false},          // twelve temporaries
        {"vs_1_1\nmov r0, c256", false},         // the adapter's 256 constants
        {"vs_1_1\nmov r0, c[a0.x + 300]", true}, // relative: checked when run
        {"vs_1_1\nadd a0.x, c0, c1", false},     // a0 is written by mov only
        {"vs_1_1\nmov a0.x, c0.x\nmov r0, r1.w", true},
        {"vs_1_1\nmov r0, c0_bias", false},                // pixel modifiers
        {"vs_1_1\nmov_sat r0, c0", false},                 // no saturation in vertex programs
        {"vs_1_1\nmov oD2, c0", false},                    // two colour outputs
        {"vs_1_1\nmov r0, c0\ndef c1, 1, 2, 3, 4", false}, // def after the first instruction
        {"vs_1_1\nmov r0, c0\ndcl_position v0", false},    // dcl likewise
        {"vs_1_1\ntex t0", false},                         // a pixel instruction
        {"ps_1_1\ntex t0\ntex t1\ntex t2\ntex t3\nmov r0, t0", true},
        {"ps_1_1\ntex t0\nmov r0, t0\ntex t1", false}, // texture instructions come first
        {"ps_1_1\nmov r2, c0", false},                 // two temporaries before ps_1_4
        {"ps_1_1\nmov r0, c8", false},                 // eight constants
        {"ps_1_1\nmov r0, t4", false},                 // four texture registers
        {"ps_1_1\nmul_x8 r0, c0, c1", false},          // x8 is ps_1_4's
        {"ps_1_4\nmul_x8 r0, c0, c1", true},
        {"ps_1_1\n+mov r0, c0", false}, // co-issue needs a first half
        {"ps_1_1\nmov r0.rgb, c0\n+mov r0.a, c1", true},
        {"ps_1_1\nmov r0, c0\nmov r0, c0\nmov r0, c0\nmov r0, c0\nmov r0, c0\nmov r0, c0\nmov r0, c0\nmov "
         "r0, c0"
         "\nmov r0, c0",
         false}, // nine arithmetic instructions
        {"ps_1_2\ncmp r0, c0, c1, c2", true},
        {"ps_1_1\ncmp r0, c0, c1, c2", false}, // cmp arrived with ps_1_2
        {"ps_1_4\ntexld r0, t0\nphase\ntexld r1, r0\nmov r0, r1", true},
        {"ps_1_4\ntexld r1, r0", false}, // a temporary as coordinates before the phase
        {"ps_1_4\nphase\nphase", false},
        {"ps_1_3\nphase", false},
        {"ps_1_4\ntexld r0, t0_dz", true},
        {"ps_1_1\nmov r0, c0_dz", false},
        {"ps_1_4\nmov r0, t0", false}, // ps_1_4 reads coordinates through texcrd
    };
    for (const Case &c : cases) {
        std::vector<u32> tokens;
        std::string error;
        const bool assembled = D3dAssemble(c.listing, &tokens, &error);
        // The assembler checks the profile's rules (with the software device's constants); the device
        // checks them again with its own.
        if (!c.valid && !assembled) continue;
        ASSERT_TRUE(assembled) << c.listing << "\n" << error;
        const HRESULT expected = c.valid ? D3D_OK : D3DERR_INVALIDCALL;
        if (tokens[0] >> 16 == 0xFFFE) {
            IDirect3DVertexShader9 *shader = nullptr;
            EXPECT_EQ(m_device->CreateVertexShader(tokens.data(), &shader), expected) << c.listing;
            if (shader) shader->Release();
        } else {
            IDirect3DPixelShader9 *shader = nullptr;
            EXPECT_EQ(m_device->CreatePixelShader(tokens.data(), &shader), expected) << c.listing;
            if (shader) shader->Release();
        }
    }
}

TEST_F(Pd3dShaderTest, CreationRefusesMalformedStreams) {
    const std::vector<u32> good = Assemble("vs_1_1\nmov oPos, c0");
    auto refused = [&](std::vector<u32> tokens, const char *what, bool create = true) {
        if (create) {
            IDirect3DVertexShader9 *shader = nullptr;
            EXPECT_EQ(m_device->CreateVertexShader(tokens.data(), &shader), D3DERR_INVALIDCALL) << what;
            EXPECT_EQ(shader, nullptr);
        }
        Pd3dProgram program;
        EXPECT_FALSE(Pd3dDecodeProgram(tokens.data(), tokens.size(), &program)) << what;
    };
    std::vector<u32> t = good;
    t[1] |= 0x00010000; // reserved instruction bits
    refused(t, "reserved bits");
    t = good;
    t[2] &= 0x7FFFFFFF; // a destination without its marker bit
    refused(t, "marker bit");
    t = good;
    t[1] = 0x70; // no such opcode
    refused(t, "unknown opcode");
    t = good;
    // A comment longer than what follows; creation, which has no size, would read on past the stream.
    t.insert(t.begin() + 1, 0x0000FFFE | (0x7FFF << 16));
    refused(t, "long comment", false);
    // Without an end token inside the given size the decoder stops at the size.
    Pd3dProgram program;
    EXPECT_FALSE(Pd3dDecodeProgram(good.data(), good.size() - 1, &program));
    EXPECT_TRUE(Pd3dDecodeProgram(good.data(), good.size(), &program));
    EXPECT_EQ(program.tokens, good.size());
}

// Each vertex instruction on constants; the result leaves through oD0, so every expected value lies in 0..1.
TEST_F(Pd3dShaderTest, VertexInstructions) {
    struct Case {
        const char
            *code; // r0 from c0 = (0.25, 0.5, 0.75, 1), c1 = (0.5, 0.25, 1, 0.125), c2 = (4, 16, 0.5, 1.25)
        f32 expected[4];
    };
    const Case cases[] = {
        {"mov r0, c0", {0.25f, 0.5f, 0.75f, 1}},
        {"add r0, c0, c1", {0.75f, 0.75f, 1, 1}},
        {"sub r0, c0, -c1.wzyx", {0.375f, 1, 1, 1}},
        {"mad r0, c0, c1, c1.w", {0.25f, 0.25f, 0.875f, 0.25f}},
        {"mul r0, c0, c1", {0.125f, 0.125f, 0.75f, 0.125f}},
        {"rcp r0, c2.x", {0.25f, 0.25f, 0.25f, 0.25f}},
        {"rsq r0, c2.y", {0.25f, 0.25f, 0.25f, 0.25f}},
        {"dp3 r0, c0, c1.w", {0.1875f, 0.1875f, 0.1875f, 0.1875f}},
        {"dp4 r0, c1, c1.w", {0.234375f, 0.234375f, 0.234375f, 0.234375f}},
        {"min r0, c0, c1", {0.25f, 0.25f, 0.75f, 0.125f}},
        {"max r0, c0, c1", {0.5f, 0.5f, 1, 1}},
        {"slt r0, c0, c1", {1, 0, 1, 0}},
        {"sge r0, c0, c1", {0, 1, 0, 1}},
        {"exp r0, -c1.y", {0.840896f, 0.840896f, 0.840896f, 0.840896f}},
        {"log r0, c2.w", {0.321928f, 0.321928f, 0.321928f, 0.321928f}},
        {"frc r0, c2.w", {0.25f, 0.25f, 0.25f, 0.25f}},
        {"dst r0, c0, c1", {1, 0.125f, 0.75f, 0.125f}},
        {"expp r0, c2.w", {2, 0.25f, 2.378414f, 1}},
        {"logp r0, c2.w", {0, 0.625f * 2, 0.321928f, 1}},
        {"lit r0, c3", {1, 0.5f, 0.25f, 1}},
        {"m3x2 r0.xy, c0, c4\nmov r0.zw, c1", {0.25f, 0.5f, 1, 0.125f}},
        {"m3x3 r0.xyz, c0, c4\nmov r0.w, c1", {0.25f, 0.5f, 0.75f, 0.125f}},
        {"m4x4 r0, c0, c4", {0.25f, 0.5f, 0.75f, 1}},
        {"m4x3 r0.xyz, c1, c4\nmov r0.w, c0", {0.5f, 0.25f, 1, 1}},
        {"m3x4 r0, c1, c4", {0.5f, 0.25f, 1, 0}},
        // a0.x takes the floor: 1.7 -> 1 reads c5, -0.5 -> -1 reads c5 from c[a0.x + 6].
        {"mov a0.x, c8.x\nmov r0, c[a0.x + 4]", {0, 1, 0, 0}},
        {"mov a0.x, c8.y\nmov r0, c[a0.x + 6]", {0, 1, 0, 0}},
    };
    for (const Case &c : cases) {
        std::string listing = "vs_1_1\n"
                              "def c0, 0.25, 0.5, 0.75, 1\n"
                              "def c1, 0.5, 0.25, 1, 0.125\n"
                              "def c2, 4, 16, 0.5, 1.25\n"
                              "def c3, 0.5, 0.5, 0, 2\n"
                              "def c4, 1, 0, 0, 0\n"
                              "def c5, 0, 1, 0, 0\n"
                              "def c6, 0, 0, 1, 0\n"
                              "def c7, 0, 0, 0, 1\n"
                              "def c8, 1.7, -0.5, 0, 0\n"
                              "dcl_position v0\n"
                              "mov oPos, v0\n";
        listing += c.code;
        listing += "\nmov oD0, r0\n";
        const u32 got = DrawPointWith(Vs(listing));
        for (u32 i = 0; i < 4; ++i) {
            if (i == 3) continue; // the back buffer keeps no alpha
            EXPECT_NEAR(Ch(got, i), std::lround(std::clamp(c.expected[i], 0.0f, 1.0f) * 255), 1)
                << c.code << " channel " << i;
        }
    }
}

// Vertex inputs by their declared usage; a D3DCOLOR arrives as (R, G, B, A) from bytes B, G, R, A, so its
// first byte (the group of a skinned vertex) lands in .z. The same bytes come the same way through the
// flexible format of a one-value blended position whose value is the indices (the skinned vertices of the
// back end).
TEST_F(Pd3dShaderTest, VertexInputsFollowTheirUsage) {
    struct V {
        f32 x, y, z;
        u8 bytes[4];
        f32 u, v;
    } point = {2.0f * 5 / WIDTH - 1, 1 - 2.0f * 5 / HEIGHT, 0.5f, {10, 20, 30, 40}, 0.5f, 0.25f};
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_BLENDINDICES, 0},
                                          {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          D3DDECL_END};
    IDirect3DVertexDeclaration9 *decl = nullptr;
    ASSERT_EQ(m_device->CreateVertexDeclaration(elements, &decl), D3D_OK);
    IDirect3DVertexShader9 *shader = Vs("vs_1_1\ndcl_position v0\ndcl_blendindices v1\ndcl_texcoord0 v7\n"
                                        "mov oPos, v0\nmov oD0.xyz, v1\nmov oD0.w, v7.x\nmov oD1, v7.y");
    for (const bool declared : {true, false}) {
        Clear(0);
        m_device->SetVertexShader(shader);
        if (declared)
            m_device->SetVertexDeclaration(decl);
        else
            ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZB1 | D3DFVF_LASTBETA_D3DCOLOR | D3DFVF_TEX1), D3D_OK);
        // Diffuse plus specular: red 30 + 0.25, green 20 + 0.25, blue 10 + 0.25.
        SetState(D3DRS_SPECULARENABLE, 1);
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof(point)), D3D_OK) << declared;
        ASSERT_EQ(m_device->EndScene(), D3D_OK);
        const u32 got = At(5, 5);
        EXPECT_NEAR(Ch(got, 0), 30 + 64, 1) << declared;
        EXPECT_NEAR(Ch(got, 1), 20 + 64, 1) << declared;
        EXPECT_NEAR(Ch(got, 2), 10 + 64, 1) << declared;
        m_device->SetVertexShader(nullptr);
        m_device->SetVertexDeclaration(nullptr);
    }
    decl->Release();
}

// Blended positions carry one to five values after the position (the last the indices with a LASTBETA
// flag).
TEST_F(Pd3dShaderTest, BlendedVertexFormatsCountTheirValues) {
    struct Size {
        u32 fvf, bytes;
    } sizes[] = {
        {D3DFVF_XYZB1, 16},
        {D3DFVF_XYZB1 | D3DFVF_LASTBETA_D3DCOLOR, 16},
        {D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4, 20},
        {D3DFVF_XYZB3 | D3DFVF_NORMAL | D3DFVF_TEX1, 44},
        {D3DFVF_XYZB5, 32},
        {D3DFVF_XYZ | D3DFVF_LASTBETA_D3DCOLOR, 0}, // no blend values to carry the indices
    };
    for (const Size &c : sizes) EXPECT_EQ(Pd3dFvfVertexBytes(c.fvf), c.bytes) << std::hex << c.fvf;
}

// Each pixel instruction and modifier on constants, in ps_1_4 (range -8..8) unless the case says otherwise.
TEST_F(Pd3dShaderTest, PixelInstructionsAndModifiers) {
    struct Case {
        const char *version;
        const char *code; // c0 = (0.25, 0.5, 0.75, 1), c1 = (0.5, 0.25, 1, 0.125), c2 = (-0.5, 0.5, 0, 0.75)
        f32 expected[3];
    };
    const Case cases[] = {
        {"ps_1_4", "mov r0, c0", {0.25f, 0.5f, 0.75f}},
        {"ps_1_4", "add r0, c0, c1", {0.75f, 0.75f, 1}},
        {"ps_1_4", "sub r0, c1, c0", {0.25f, 0, 0.25f}},
        {"ps_1_4", "mad r0, c0, c1, c1.a", {0.25f, 0.25f, 0.875f}},
        {"ps_1_4", "mul r0, c0, c1", {0.125f, 0.125f, 0.75f}},
        {"ps_1_4", "lrp r0, c1.a, c0, c1", {0.46875f, 0.28125f, 0.96875f}},
        {"ps_1_4", "dp3 r0, c0, c1.a", {0.1875f, 0.1875f, 0.1875f}},
        {"ps_1_4", "dp4 r0, c1, c1.a", {0.234375f, 0.234375f, 0.234375f}},
        {"ps_1_4", "cnd r0, c0, c0, c1", {0.5f, 0.25f, 0.75f}},
        {"ps_1_4", "cmp r0, c2, c0, c1", {0.5f, 0.5f, 0.75f}},
        {"ps_1_1", "mov r0, c1\ncnd r0, r0.a, c0, c1", {0.5f, 0.25f, 1}},
        {"ps_1_4", "mov r0, -c2", {0.5f, 0, 0}},
        {"ps_1_4", "mov r0, c0_bias", {0, 0, 0.25f}},
        {"ps_1_4", "mov r0, -c0_bias", {0.25f, 0, 0}},
        {"ps_1_4", "mov r0, c0_bx2", {0, 0, 0.5f}},
        {"ps_1_4", "mov r0, -c0_bx2", {0.5f, 0, 0}},
        {"ps_1_4", "mov r0, 1-c0", {0.75f, 0.5f, 0.25f}},
        {"ps_1_4", "mov r0, c1_x2", {1, 0.5f, 1}},
        {"ps_1_4", "mov r0, -c2_x2", {1, 0, 0}},
        {"ps_1_4", "mov r0, c0.b", {0.75f, 0.75f, 0.75f}},
        {"ps_1_4", "mov_x2 r0, c0", {0.5f, 1, 1}},
        {"ps_1_4", "mov_x4 r0, c1.a", {0.5f, 0.5f, 0.5f}},
        {"ps_1_4", "mov_d2 r0, c0", {0.125f, 0.25f, 0.375f}},
        {"ps_1_4", "mov_sat r0, c2", {0, 0.5f, 0}},
        {"ps_1_4", "mov r0.rg, c0\nmov r0.b, c1", {0.25f, 0.5f, 1}},
        // Co-issued halves read the registers as they were before the pair.
        {"ps_1_4",
         "mov r0, c0\nmov r0.rgb, c1\n+mov r0.a, r0.r\nmul r0.rgb, r0, r0.a",
         {0.125f, 0.0625f, 0.25f}},
        // The value range: ps_1_1 clamps at 1 where ps_1_4 keeps 1.5.
        {"ps_1_1", "add r0, c0.b, c0.b\nmul r0, r0, c1.r", {0.5f, 0.5f, 0.5f}},
        {"ps_1_4", "add r0, c0.b, c0.b\nmul r0, r0, c1.r", {0.75f, 0.75f, 0.75f}},
        // Colour registers.
        {"ps_1_4", "mov r0, v0", {0.25f, 0.5f, 0.75f}},
    };
    for (const Case &c : cases) {
        std::string listing =
            std::string(c.version) +
            "\ndef c0, 0.25, 0.5, 0.75, 1\ndef c1, 0.5, 0.25, 1, 0.125\ndef c2, -0.5, 0.5, 0, 0.75\n" +
            c.code;
        const u32 got = DrawQuadWith(Ps(listing), 0xFF4080BF);
        for (u32 i = 0; i < 3; ++i)
            EXPECT_NEAR(Ch(got, i), std::lround(std::clamp(c.expected[i], 0.0f, 1.0f) * 255), 1)
                << c.version << ": " << c.code << " channel " << i;
    }
}

TEST_F(Pd3dShaderTest, PixelTextureInstructions) {
    IDirect3DTexture9 *texture = Texture(2, 2, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    const u32 texels[4] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
    FillTexture(texture, 0, [&](u32 x, u32 y) { return texels[y * 2 + x]; });
    m_device->SetTexture(0, texture);
    m_device->SetTexture(1, texture);
    // tex: the texel of the coordinates; texcoord: the coordinates themselves as colour.
    EXPECT_EQ(DrawQuadWith(Ps("ps_1_1\ntex t0\nmov r0, t0"), 0xFFFFFFFF, 0.75f, 0.25f), 0xFF405060u);
    EXPECT_EQ(DrawQuadWith(Ps("ps_1_4\ntexld r0, t0"), 0xFFFFFFFF, 0.25f, 0.75f), 0xFF708090u);
    const u32 coords = DrawQuadWith(Ps("ps_1_1\ntexcoord t0\nmov r0, t0"), 0xFFFFFFFF, 0.5f, 0.25f);
    EXPECT_NEAR(Ch(coords, 0), 128, 1);
    EXPECT_NEAR(Ch(coords, 1), 64, 1);
    // texkill drops pixels whose coordinates are negative.
    EXPECT_EQ(DrawQuadWith(Ps("ps_1_1\ntexkill t0\nmov r0, c0"), 0xFFFFFFFF, -0.25f, 0.5f), 0xFF000000u);
    EXPECT_NE(DrawQuadWith(Ps("ps_1_1\ndef c0, 1, 1, 1, 1\ntexkill t0\nmov r0, c0"), 0xFFFFFFFF, 0.25f, 0.5f),
              0xFF000000u);
    // A dependent read in the second phase: coordinates from a texcrd, moved by a constant.
    EXPECT_EQ(DrawQuadWith(Ps("ps_1_4\ndef c0, 0.5, 0.5, 0, 0\ntexcrd r1.xyz, t0\nadd r1, r1, c0\nphase\n"
                              "texld r0, r1"),
                           0xFFFFFFFF, 0.25f, 0.25f),
              0xFFA0B0C0u);
    // texbem: du, dv of a V8U8 texture through the stage's matrix move the next stage's coordinates.
    IDirect3DTexture9 *bump = Texture(1, 1, 1, D3DFMT_V8U8, D3DPOOL_MANAGED);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(bump->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const i8 duv[2] = {127, 127};
    memcpy(locked.pBits, duv, 2);
    bump->UnlockRect(0);
    m_device->SetTexture(0, bump);
    const f32 half = 0.5f;
    u32 bits;
    memcpy(&bits, &half, 4);
    m_device->SetTextureStageState(1, D3DTSS_BUMPENVMAT00, bits);
    m_device->SetTextureStageState(1, D3DTSS_BUMPENVMAT11, bits);
    EXPECT_EQ(DrawQuadWith(Ps("ps_1_1\ntex t0\ntexbem t1, t0\nmov r0, t1"), 0xFFFFFFFF, 0.25f, 0.25f),
              0xFFA0B0C0u);
    m_device->SetTexture(0, nullptr);
    m_device->SetTexture(1, nullptr);
    bump->Release();
    texture->Release();
}

// Signed texels as a program reads them (V8U8: u, v in -1..1 from bytes / 127, -128 taken as -1, blue and
// alpha 1), point sampled and filtered, shown through x * 0.5 + 0.5; and bilinear filtering at the edge of a
// border-addressed texture, which mixes in the border colour where clamping would not.
TEST_F(Pd3dShaderTest, SignedTexelsAndBorderFiltering) {
    IDirect3DTexture9 *bump = Texture(2, 1, 1, D3DFMT_V8U8, D3DPOOL_MANAGED);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(bump->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const i8 texels[4] = {-64, 100, -128, 127};
    memcpy(locked.pBits, texels, 4);
    bump->UnlockRect(0);
    m_device->SetTexture(0, bump);
    m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    m_device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    IDirect3DPixelShader9 *shown = Ps("ps_1_4\ndef c0, 0.5, 0.5, 0.5, 0.5\ntexld r0, t0\nmad r0, r0, c0, c0");
    struct Case {
        u32 filter;
        f32 u;
        i32 red, green; // expected
    };
    const Case cases[] = {
        {D3DTEXF_POINT, 0.25f, 63, 228}, // -64 / 127, 100 / 127
        {D3DTEXF_POINT, 0.75f, 0, 255},  // -128 as -1, 127
        {D3DTEXF_LINEAR, 0.5f, 32, 241}, // halfway: -0.752, 0.894
    };
    for (const Case &c : cases) {
        m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, c.filter);
        m_device->SetSamplerState(0, D3DSAMP_MINFILTER, c.filter);
        const u32 color = DrawQuadWith(shown, 0xFFFFFFFF, c.u, 0.5f);
        EXPECT_NEAR(Ch(color, 0), c.red, 1) << c.u;
        EXPECT_NEAR(Ch(color, 1), c.green, 1) << c.u;
        EXPECT_EQ(Ch(color, 2), 255) << c.u;
        EXPECT_EQ(Ch(color, 3), 255) << c.u;
    }
    IDirect3DTexture9 *white = Texture(2, 2, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    FillTexture(white, 0, [](u32, u32) { return 0xFFFFFFFFu; });
    m_device->SetTexture(0, white);
    m_device->SetSamplerState(0, D3DSAMP_BORDERCOLOR, 0xFF000000);
    IDirect3DPixelShader9 *plain = Ps("ps_1_1\ntex t0\nmov r0, t0");
    for (u32 address : {D3DTADDRESS_BORDER, D3DTADDRESS_CLAMP}) {
        m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
        // The right edge: halfway between the last texel's centre and the next one's.
        const u32 color = DrawQuadWith(plain, 0xFFFFFFFF, 1.0f, 0.5f);
        const i32 expected = address == D3DTADDRESS_BORDER ? 128 : 255;
        for (u32 channel = 0; channel < 3; ++channel) EXPECT_NEAR(Ch(color, channel), expected, 1) << address;
    }
    m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    m_device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    m_device->SetTexture(0, nullptr);
    white->Release();
    bump->Release();
}

// The texture coordinate sets a pixel program reads, the only ones interpolated for it: its texture
// registers read or written, and the stage each texture instruction samples (whose set's derivatives choose
// the level).
TEST(Pd3dPixelProgramSets, TextureRegistersAndSampledStages) {
    struct Case {
        const char *listing;
        u32 sets;
    };
    const Case cases[] = {
        {"ps_1_1\nmov r0, v0", 0},
        {"ps_1_1\ntex t0\nmov r0, t0", 1},
        {"ps_1_1\ntex t2\nmov r0, t2", 3},
        {"ps_1_1\nmov r0, t1", 2}, // a texture register read before any write holds its set
        {"ps_1_1\ntex t0\ntexbem t1, t0\nmov r0, t1", 2},
        {"ps_1_4\ntexld r0, t3", 4},
        {"ps_1_4\ntexld r2, t0\nmov r0, r2", 3}, // stage 2 samples at set 0 with set 2's derivatives
        {"ps_1_4\ntexcrd r1.rgb, t5\nmov r0, r1", 6},
    };
    for (const Case &c : cases) {
        Pd3dProgram program;
        const std::vector<u32> tokens = Assemble(c.listing);
        ASSERT_TRUE(Pd3dDecodeProgram(tokens.data(), tokens.size(), &program)) << c.listing;
        EXPECT_EQ(Pd3dPixelProgramTexSets(program), c.sets) << c.listing;
    }
}

TEST_F(Pd3dShaderTest, ProgramsOfLaterVersionsAreKeptButNotRun) {
    IDirect3DDevice9 *software = nullptr;
    D3DPRESENT_PARAMETERS params = TestWindowedParams();
    ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, TestWindow(), D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                  &params, &software),
              D3D_OK);
    const u32 vs20[] = {D3DVS_VERSION(2, 0), D3DSIO_END};
    IDirect3DVertexShader9 *shader = nullptr;
    ASSERT_EQ(software->CreateVertexShader(vs20, &shader), D3D_OK);
    ASSERT_EQ(software->SetVertexShader(shader), D3D_OK);
    IDirect3DSurface9 *back = nullptr;
    software->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    software->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0);
    const f32 point[3] = {0, 0, 0.5f};
    ASSERT_EQ(software->BeginScene(), D3D_OK);
    ASSERT_EQ(software->SetFVF(D3DFVF_XYZ), D3D_OK);
    ASSERT_EQ(software->DrawPrimitiveUP(D3DPT_POINTLIST, 1, point, sizeof(point)), D3D_OK);
    ASSERT_EQ(software->EndScene(), D3D_OK);
    std::vector<u32> pixels;
    u32 width, height;
    ASSERT_TRUE(Pd3dTestReadSurface(back, &width, &height, &pixels));
    for (u32 p : pixels) ASSERT_EQ(p, 0xFF123456u);
    back->Release();
    software->SetVertexShader(nullptr);
    shader->Release();
    EXPECT_EQ(software->Release(), 0u);
}

} // namespace

} // namespace pd3dshader_test
