// Translated pixel programs against the interpreter: perspective triangles with four coordinate sets through
// programs of every translated instruction, modifier, shift and co-issued pair, sampling textures of several
// formats, sizes, address modes, filters and mip levels (cube maps through the general sampler), with depth,
// fog, alpha test and blending, on targets with and without alpha; the same pixels and depths with the
// specialised roads on as off.
#include "tests/platform/d3d9/pd3drastertest.h"
#include "tools/d3dasm/d3dasm.h"

#include <random>
#include <string>

namespace pd3dpsprog_test {

namespace {

// Renders one fixed random batch of triangles per test case twice, with the specialised roads
// switched off and then on, and requires equal colours and sampled depths. Each case names a pixel
// program and a sampling setup per stage; the texture name in that setup indexes the array of
// bound textures. The fixture assembles the programs and holds a reference to each object it
// collects, so cleanup also happens when an assertion ends the test early. Draw counters, read
// before and after each pass, show which road ran, since equal pictures alone would not.
struct PsVertex {
    f32 x, y, z, rhw;
    u32 diffuse, specular;
    // Each set carries all four coordinates: the value 2 in a set's two-bit field of PS_FVF means
    // four floats. With 16 bytes of position and 8 of colours the vertex is 88 bytes, and the
    // member order has to stay the one the FVF code implies, because the draw passes
    // sizeof(PsVertex) as its stride.
    f32 tex[4][4];
};
// Pre-transformed, both colours and four sets of four coordinates.
constexpr u32 PS_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | (4 << D3DFVF_TEXCOUNT_SHIFT) |
                       (2 << 16) | (2 << 18) | (2 << 20) | (2 << 22);

class Pd3dPsProgTest : public Pd3dRasterTest {
protected:
    // Shared by the colour targets, the depth surface and the range of the random positions. The
    // height is a multiple of three, so reading every third row of depths gives 32 full rows of
    // 160 values.
    static constexpr u32 TARGET_WIDTH = 160, TARGET_HEIGHT = 96;

    // Runs even when an ASSERT left the test early. Everything is unbound, and the fixture's own
    // target and depth surface put back, before the references in m_objects are dropped; the base
    // class comes last because these calls still need the device. The specialised switch takes no
    // device argument, so it is set back by hand.
    void TearDown() override {
        Pd3dTestSetSpecialised(true);
        m_device->SetPixelShader(nullptr);
        for (u32 stage = 0; stage < 4; ++stage) m_device->SetTexture(stage, nullptr);
        m_device->SetRenderTarget(0, m_back);
        m_device->SetDepthStencilSurface(m_depth);
        for (IUnknown *object : m_objects) object->Release();
        Pd3dRasterTest::TearDown();
    }
    // Assembles the text and creates the shader from the tokens. A failure at either step is
    // recorded with the program's text but does not stop the caller, which may then get null. The
    // reference belongs to m_objects, so callers must not release the result.
    IDirect3DPixelShader9 *Ps(const std::string &text) {
        std::vector<u32> tokens;
        std::string error;
        EXPECT_TRUE(D3dAssemble(text, &tokens, &error)) << text << "\n" << error;
        IDirect3DPixelShader9 *shader = nullptr;
        EXPECT_EQ(m_device->CreatePixelShader(tokens.data(), &shader), D3D_OK) << text;
        if (shader) m_objects.push_back(shader);
        return shader;
    }
    // Every level of the texture filled with bytes of the generator (block formats included).
    void Scramble(IDirect3DTexture9 *texture, std::mt19937 &random) {
        for (u32 level = 0; level < texture->GetLevelCount(); ++level) {
            D3DSURFACE_DESC desc;
            ASSERT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
            D3DLOCKED_RECT locked;
            ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
            // DXT data is stored as rows of 4x4 blocks, so a level has a quarter as many rows as
            // texels, rounded up: the 16x8 texture's levels of height 8, 4 and 2 have 2, 1 and 1
            // rows. Another block format used here has to join this condition, or the loop would
            // write past the locked data.
            const u32 rows = desc.Format == D3DFMT_DXT1 || desc.Format == D3DFMT_DXT3 ? (desc.Height + 3) / 4
                                                                                      : desc.Height;
            for (u32 y = 0; y < rows; ++y)
                for (u32 x = 0; x < (u32)locked.Pitch; ++x)
                    ((u8 *)locked.pBits)[y * locked.Pitch + x] = (u8)random();
            ASSERT_EQ(texture->UnlockRect(level), D3D_OK);
        }
    }
    std::vector<IUnknown *> m_objects;
};

// The textures a case binds, by name.
enum Tex { NONE, MIPPED, DXT, BUMP, ODD, LUMINANCE, CUBE };

// The defaults give wrapped point sampling of the top level, so {NONE} is a complete setup and the
// named setups below list just the leading members they change. Member order matters to those
// brace lists.
struct Sampling {
    Tex texture;
    u32 address = D3DTADDRESS_WRAP, mag = D3DTEXF_POINT, min = D3DTEXF_POINT, mip = D3DTEXF_NONE;
    f32 bias = 0.0f;
    u32 maxLevel = 0;
};

// The four flags at the end are given by position in the table: depth test, fog, blending, alpha
// test. Each one is written to the device for each case, so no case inherits a flag from the one
// before.
struct Case {
    const char *program;
    Sampling stages[4];
    bool depth, fog, blend, alphaTest;
};

TEST_F(Pd3dPsProgTest, TranslatedProgramsDrawWhatTheInterpreterDraws) {
    // A single generator with a fixed seed feeds the textures first and the triangles afterwards.
    // Adding a texture or changing a size therefore changes all the geometry that follows, though
    // both roads still get identical input.
    std::mt19937 random(97);
    IDirect3DTexture9 *mipped = Texture(16, 16, 5, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    IDirect3DTexture9 *dxt = Texture(16, 8, 3, D3DFMT_DXT3, D3DPOOL_MANAGED);
    IDirect3DTexture9 *bump = Texture(8, 8, 1, D3DFMT_V8U8, D3DPOOL_MANAGED);
    IDirect3DTexture9 *odd = Texture(10, 6, 1, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED);
    IDirect3DTexture9 *luminance = Texture(12, 12, 3, D3DFMT_L8, D3DPOOL_MANAGED);
    for (IDirect3DTexture9 *texture : {mipped, dxt, bump, odd, luminance}) {
        Scramble(texture, random);
        m_objects.push_back(texture);
    }
    IDirect3DCubeTexture9 *cube = nullptr;
    ASSERT_EQ(m_device->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    m_objects.push_back(cube);
    for (u32 face = 0; face < 6; ++face) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(cube->LockRect((D3DCUBEMAP_FACES)face, 0, &locked, nullptr, 0), D3D_OK);
        for (u32 y = 0; y < 4; ++y)
            for (u32 x = 0; x < 4; ++x) ((u32 *)((u8 *)locked.pBits + y * locked.Pitch))[x] = (u32)random();
        ASSERT_EQ(cube->UnlockRect((D3DCUBEMAP_FACES)face, 0), D3D_OK);
    }
    // Indexed by Tex, so the order must be that of the enum: NONE is 0 and gives null, MIPPED is
    // 1, and CUBE is 6.
    IDirect3DBaseTexture9 *const textures[] = {nullptr, mipped, dxt, bump, odd, luminance, cube};

    // Targets with and without alpha, taken in turns.
    IDirect3DSurface9 *targets[2] = {}, *depth = nullptr;
    for (u32 k = 0; k < 2; ++k) {
        ASSERT_EQ(m_device->CreateRenderTarget(TARGET_WIDTH, TARGET_HEIGHT,
                                               k ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0,
                                               1, &targets[k], nullptr),
                  D3D_OK);
        m_objects.push_back(targets[k]);
    }
    ASSERT_EQ(m_device->CreateDepthStencilSurface(TARGET_WIDTH, TARGET_HEIGHT, D3DFMT_D24S8,
                                                  D3DMULTISAMPLE_NONE, 0, 0, &depth, nullptr),
              D3D_OK);
    m_objects.push_back(depth);
    ASSERT_EQ(m_device->SetDepthStencilSurface(depth), D3D_OK);

    // Triangles of every size, at depths that hide one another, in perspective (a reciprocal w per corner)
    // and, one in four, flat (the same one at every corner); coordinates past the textures on both sides.
    std::uniform_real_distribution<f32> x(-20, TARGET_WIDTH + 20), y(-20, TARGET_HEIGHT + 20), z(0.0f, 1.0f),
        rhw(0.2f, 3.0f), coord(-1.5f, 2.5f);
    std::vector<PsVertex> triangles;
    for (u32 i = 0; i < 90; ++i) {
        // Drawn for each triangle but used just where i % 4 == 0, which is 23 of the 90. Those
        // have one reciprocal w at all three corners, so their interpolation is affine; the others
        // exercise the perspective divide.
        const f32 flatRhw = rhw(random);
        for (u32 corner = 0; corner < 3; ++corner) {
            PsVertex v = {x(random),     y(random),     z(random), i % 4 == 0 ? flatRhw : rhw(random),
                          (u32)random(), (u32)random(), {}};
            for (auto &set : v.tex)
                for (f32 &c : set) c = coord(random);
            triangles.push_back(v);
        }
    }

    const Sampling trilinearClamp = {MIPPED, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, D3DTEXF_LINEAR,
                                     D3DTEXF_LINEAR};
    const Sampling dxtWrap = {DXT, D3DTADDRESS_WRAP, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR};
    const Sampling nearestMirror = {LUMINANCE, D3DTADDRESS_MIRROR, D3DTEXF_POINT, D3DTEXF_POINT,
                                    D3DTEXF_POINT};
    const Sampling oddBorder = {ODD, D3DTADDRESS_BORDER, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_NONE};
    // A bias of 0.75 pushes towards smaller levels, and the trailing 1 makes the 8x8 level the
    // largest that may be used. Magnification and minification filters differ as well, so choosing
    // the wrong one of the two changes the picture.
    const Sampling biased = {MIPPED, D3DTADDRESS_WRAP, D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 0.75f,
                             1};
    const Sampling mirrorOnce = {DXT,           D3DTADDRESS_MIRRORONCE, D3DTEXF_LINEAR,
                                 D3DTEXF_POINT, D3DTEXF_POINT,          -0.5f};
    const Sampling pointMagnified = {MIPPED, D3DTADDRESS_WRAP, D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_LINEAR};
    const Sampling bumpWrap = {BUMP, D3DTADDRESS_WRAP, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_NONE};
    const Sampling cubeMap = {CUBE, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_NONE};
    const Sampling none = {NONE};
    const Case cases[] = {
        // Layers blended by their alphas and lit by a map, as the terrain draws.
        {"ps_1_1\ntex t0\ntex t1\ntex t2\ntex t3\nlrp r0.rgb, t1.a, t1, t0\n+mov r0.a, t0.a\n"
         "lrp r0.rgb, t2.a, t2, r0\nlrp r1.rgb, t3.a, c0, c1\nmul r0.rgb, r0, r1\nmad r0.rgb, t3, t3.a, r0",
         {trilinearClamp, dxtWrap, nearestMirror, oddBorder},
         true,
         true,
         false,
         false},
        // Source modifiers, destination shifts and saturation, a constant defined in the program.
        {"ps_1_1\ndef c2, 0.25, -0.5, 1.5, 0.75\ntex t0\ntex t1\nadd_x2 r0, t0_bx2, -t1\n"
         "mad_d2 r1, t0_bias, c2, v0\nsub_sat r0.rgb, r1, 1-t1\n+mul_x4 r0.a, v1.a, c2.b\n"
         "mad r0, r0, -t1_bx2, -v1_bias\nadd r0, r0, 1-r1",
         {biased, mirrorOnce, none, none},
         true,
         false,
         true,
         false},
        // Dot products, compare and condition, coordinates as colours.
        {"ps_1_2\ntex t0\ntexcoord t1\ntex t2\ndp3 r1, t0_bx2, t1_bx2\ndp4 r0, t2, c0\n"
         "cmp r1.rgb, r0_bias, r1, t2\n+mov r1.a, t0.b\ncnd r0, r0.a, r1, t2",
         {dxtWrap, none, pointMagnified, none},
         true,
         true,
         false,
         true},
        // Pixels discarded by their coordinates' signs, with the alpha test behind.
        {"ps_1_1\ntex t0\ntexkill t1\ntexcoord t2\nmul r0, t0, t2\nadd r0.a, t0.a, v0.a",
         {nearestMirror, none, none, none},
         true,
         false,
         false,
         true},
        // Bump mapping: coordinates moved by a signed texture, the second scaled by its luminance.
        {"ps_1_1\ntex t0\ntexbem t1, t0\ntexbeml t2, t0\nmul r0, t1, t2\nmul r0, r0, v0",
         {bumpWrap, trilinearClamp, oddBorder, none},
         true,
         true,
         true,
         false},
        // A cube map beside a 2-D texture, and a stage without a texture.
        {"ps_1_3\ntex t0\ntex t1\ntex t3\nmul r0, t0, t3\nmad r0, t1, c3, r0",
         {nearestMirror, none, none, cubeMap},
         false,
         true,
         true,
         false},
    };
    // These fill c0 to c3. The second program defines its own c2, and in Direct3D 9 a def inside
    // the shader wins over a value set on the device, so the four halves are not what that program
    // reads.
    const f32 constants[4][4] = {{0.2f, 0.7f, 0.4f, 0.9f},
                                 {0.9f, 0.3f, 0.6f, 0.1f},
                                 {0.5f, 0.5f, 0.5f, 0.5f},
                                 {0.3f, 0.8f, 0.1f, 0.6f}};
    ASSERT_EQ(m_device->SetPixelShaderConstantF(0, &constants[0][0], 4), D3D_OK);
    // Stages 1 and 2 are the destinations of texbem and texbeml, whose matrices come from the
    // destination's stage. Scaling by the stage number gives them different values, 0.3 against
    // 0.6 for the first entry, so taking the wrong stage's matrix would show.
    for (u32 stage = 1; stage < 3; ++stage) {
        const f32 matrix[] = {0.3f, -0.2f, 0.15f, 0.4f, 1.5f, -0.25f};
        const D3DTEXTURESTAGESTATETYPE types[] = {D3DTSS_BUMPENVMAT00,  D3DTSS_BUMPENVMAT01,
                                                  D3DTSS_BUMPENVMAT10,  D3DTSS_BUMPENVMAT11,
                                                  D3DTSS_BUMPENVLSCALE, D3DTSS_BUMPENVLOFFSET};
        for (u32 k = 0; k < 6; ++k) {
            u32 bits;
            const f32 value = matrix[k] * (f32)stage;
            memcpy(&bits, &value, 4);
            ASSERT_EQ(m_device->SetTextureStageState(stage, types[k], bits), D3D_OK);
        }
    }
    SetState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    SetState(D3DRS_FOGCOLOR, 0xFF30A050);
    SetState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    SetState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    SetState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    SetState(D3DRS_ALPHAREF, 0x60);
    u32 index = 0;
    for (const Case &c : cases) {
        ++index;
        // The index is already 1 for the first case, so odd cases draw on the target with alpha
        // and even ones on the target without. Inserting a case in the middle of the table moves
        // all later ones to the other target.
        IDirect3DSurface9 *target = targets[index % 2];
        ASSERT_EQ(m_device->SetRenderTarget(0, target), D3D_OK);
        ASSERT_EQ(m_device->SetPixelShader(Ps(c.program)), D3D_OK);
        for (u32 stage = 0; stage < 4; ++stage) {
            const Sampling &s = c.stages[stage];
            m_device->SetTexture(stage, textures[s.texture]);
            m_device->SetSamplerState(stage, D3DSAMP_ADDRESSU, s.address);
            // The two axes get different modes, except for border addressing, where both must
            // leave the texture to show the border colour. A mix-up of U and V would thus be
            // visible for wrap and mirror.
            m_device->SetSamplerState(stage, D3DSAMP_ADDRESSV,
                                      s.address == D3DTADDRESS_BORDER ? s.address : D3DTADDRESS_CLAMP);
            m_device->SetSamplerState(stage, D3DSAMP_BORDERCOLOR, 0x80C04020);
            m_device->SetSamplerState(stage, D3DSAMP_MAGFILTER, s.mag);
            m_device->SetSamplerState(stage, D3DSAMP_MINFILTER, s.min);
            m_device->SetSamplerState(stage, D3DSAMP_MIPFILTER, s.mip);
            u32 bias;
            memcpy(&bias, &s.bias, 4);
            m_device->SetSamplerState(stage, D3DSAMP_MIPMAPLODBIAS, bias);
            m_device->SetSamplerState(stage, D3DSAMP_MAXMIPLEVEL, s.maxLevel);
        }
        SetState(D3DRS_ZENABLE, c.depth ? D3DZB_TRUE : D3DZB_FALSE);
        SetState(D3DRS_FOGENABLE, c.fog);
        SetState(D3DRS_ALPHABLENDENABLE, c.blend);
        SetState(D3DRS_ALPHATESTENABLE, c.alphaTest);
        std::vector<u32> pictures[2];
        std::vector<f32> depths[2];
        u32 specialisedDraws[2] = {};
        for (bool specialised : {false, true}) {
            Pd3dTestSetSpecialised(specialised);
            // Both passes must start from the same colour and depth. With LESSEQUAL against 0.8,
            // the parts of triangles deeper than that fail, so the depth test rejects pixels from
            // the first triangle on.
            ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060, 0.8f, 0),
                      D3D_OK);
            const Pd3dDeviceStats before = Pd3dTestGetStats(m_device);
            ASSERT_EQ(m_device->BeginScene(), D3D_OK);
            ASSERT_EQ(m_device->SetFVF(PS_FVF), D3D_OK);
            ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (u32)triangles.size() / 3,
                                                triangles.data(), sizeof(PsVertex)),
                      D3D_OK);
            ASSERT_EQ(m_device->EndScene(), D3D_OK);
            // The counter is read as a difference because it keeps running over the cases. The
            // bool serves as the array index: 0 holds the pass with the roads off, 1 the pass with
            // them on.
            specialisedDraws[specialised] = Pd3dTestGetStats(m_device).specialised - before.specialised;
            u32 width = 0, height = 0;
            ASSERT_TRUE(Pd3dTestReadSurface(target, &width, &height, &pictures[specialised]));
            for (u32 py = 0; py < TARGET_HEIGHT; py += 3)
                for (u32 px = 0; px < TARGET_WIDTH; ++px) {
                    f32 value = 0.0f;
                    u32 stencil = 0;
                    ASSERT_TRUE(Pd3dTestReadDepth(depth, px, py, &value, &stencil));
                    depths[specialised].push_back(value);
                }
        }
        EXPECT_EQ(specialisedDraws[0], 0u) << "case " << index;
        // Exactly one draw call is made per pass, so the specialised count must be 1. Without this
        // check a program that falls back to the interpreter would compare the interpreter with
        // itself and pass.
        EXPECT_EQ(specialisedDraws[1], 1u) << "case " << index << ": the program is not translated";
        EXPECT_EQ(pictures[1], pictures[0]) << "case " << index;
        EXPECT_EQ(depths[1], depths[0]) << "case " << index;
        // The picture shows the program's work: more than the clear colour.
        u32 cleared = 0;
        // Alpha is masked off because one of the targets stores it and the other does not. At
        // least half of the 15360 pixels must have changed, which rules out two pictures that
        // agree because nothing was drawn.
        for (u32 pixel : pictures[1]) cleared += (pixel & 0xFFFFFF) == 0x204060;
        EXPECT_LT(cleared, pictures[1].size() / 2) << "case " << index;
    }
    SetState(D3DRS_ZENABLE, D3DZB_FALSE);
    SetState(D3DRS_FOGENABLE, 0);
    SetState(D3DRS_ALPHABLENDENABLE, 0);
    SetState(D3DRS_ALPHATESTENABLE, 0);
}

} // namespace

} // namespace pd3dpsprog_test
