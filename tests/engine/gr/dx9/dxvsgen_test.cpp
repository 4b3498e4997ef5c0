// The vertex-shader generator: listings through the disassembler, constant and literal allocation, and
// the lighting run on the software device's vertex-program interpreter.
#include "engine/gr/dx9/dxvsgen.h"

#include "engine/gr/dx9/dxfvf.h"

#include "platform/d3d9/pd3draster.h"
#include "platform/d3d9/pd3dtoken.h"
#include "tests/platform/d3d9/pd3dtestutil.h"
#include "tools/d3dasm/d3dasm.h"

#include <cmath>

namespace dxvsgen_test {

namespace {

// One generator result. `constants` is a flat list of pairs: a constant kind, then a word holding
// the first register in its low 16 bits and the register count in its high 16 bits. `fits` is the
// generator's return value, and the tokens can be read whichever way it turns out.
struct Generated {
    TArray<u32> tokens;
    TArray<u32> constants;
    bool fits = false;

    // Turns the flat list into (kind, word) pairs. The `i + 1` bound keeps the read inside the
    // array, so an empty list gives an empty result and an odd trailing entry would be dropped.
    std::vector<std::pair<u32, u32>> Constants() const {
        std::vector<std::pair<u32, u32>> list;
        for (u32 i = 0; i + 1 < constants.Count(); i += 2) list.emplace_back(constants[i], constants[i + 1]);
        return list;
    }
    // The first register of a kind, or -1.
    i32 Register(u32 kind) const {
        // The scan runs in allocation order and the mask strips the count, so a word of 0x30005
        // yields register 5.
        for (auto [k, word] : Constants())
            if (k == kind) return (i32)(word & 0xFFFF);
        return -1;
    }
    // Disassembles the tokens so that tests can compare or search text. A refusal is reported
    // against the calling test but does not stop it, so a failed search that follows may only be a
    // consequence of that first error.
    std::string Listing() const {
        std::string text, error;
        EXPECT_TRUE(D3dDisassemble(tokens.Ptr(), tokens.Count(), &text, &error)) << error;
        return text;
    }
};

// Runs the generator with defaults that suit an unskinned program without coordinate words. The
// word count passed on is the vector's size, so the limit on the number of words is left to the
// generator's own assertion, which the death test relies on.
Generated Generate(u32 key, u32 fvf, std::vector<u32> texGen = {}, u32 groupCapacity = 0) {
    Generated g;
    g.fits =
        DxVsGenerate(&g.tokens, &g.constants, key, fvf, (u32)texGen.size(), texGen.data(), groupCapacity);
    return g;
}

// A listing in the assembler's syntax as the disassembler writes it back.
std::string Canonical(const std::string &text) {
    // Assembling and then disassembling gives the expected text the same spacing, swizzles and
    // number format as a generated listing, so an exact string comparison depends only on the
    // instructions.
    std::vector<u32> tokens;
    std::string error, listing;
    EXPECT_TRUE(D3dAssemble(text, &tokens, &error)) << error;
    EXPECT_TRUE(D3dDisassemble(tokens.data(), tokens.size(), &listing, &error)) << error;
    return listing;
}

// Builds the packed constant word the generator reports. The shift binds tighter than the OR, so
// Word(5, 3) is 0x30005: three registers starting at c5.
u32 Word(u32 reg, u32 count) {
    return reg | count << 16;
}

// Key 0 has no lights and no colour output but does have haze mode 0, which reads view depth. The
// depth comes from a single dp4 with the third row of the matrix at c5, which is c7, and the fog
// value is then c4.w minus depth times c4.z.
TEST(DxVsGenerate, KeyZeroIsTransformTextureAndDepthHaze) {
    const Generated g = Generate(0, D3DFVF_XYZ | D3DFVF_TEX1, {0});
    EXPECT_TRUE(g.fits);
    EXPECT_EQ(g.Listing(), Canonical("vs_1_1\n"
                                     "dcl_position v0\n"
                                     "dcl_texcoord0 v7\n"
                                     "m4x4 oPos, v0, c0\n"
                                     "mov oT0.xy, v7\n"
                                     "dp4 r0.z, v0, c7\n"
                                     "mad oFog, -r0.zzzz, c4.zzzz, c4.wwww\n"));
    // Registers are handed out without gaps: c0-c3 for kind 5, c4 for kind 52, c5-c7 for kind 4.
    // The order of this list is part of what is checked, because the comparison is element by
    // element.
    const std::vector<std::pair<u32, u32>> expected = {{5, Word(0, 4)}, {52, Word(4, 1)}, {4, Word(5, 3)}};
    EXPECT_EQ(g.Constants(), expected);
}

// Bits 0-2 of the key count directional lights and 0x100 asks for the diffuse output. The light
// constant holds the direction of travel, hence the negated c8 in the dp3. The normal is
// renormalized after the matrix, and the clamp at zero comes before the colour is multiplied in.
TEST(DxVsGenerate, OneDirectionalLightWithNormals) {
    const Generated g = Generate(0x101, D3DFVF_XYZ | D3DFVF_NORMAL);
    EXPECT_TRUE(g.fits);
    EXPECT_EQ(g.Listing(), Canonical("vs_1_1\n"
                                     "def c14, 0, 1, 0, 0\n"
                                     "dcl_position v0\n"
                                     "dcl_normal v2\n"
                                     "m4x4 oPos, v0, c0\n"
                                     "mov r0, c4\n"
                                     "m3x3 r1.xyz, v2, c5\n"
                                     "dp3 r1.w, r1, r1\n"
                                     "rsq r1.w, r1.w\n"
                                     "mul r1.xyz, r1, r1.w\n"
                                     "dp3 r2.x, r1, -c8\n"
                                     "max r2.x, r2.xxxx, c14.xxxx\n"
                                     "mad r0, r2.xxxx, c9, r0\n"
                                     "mov oD0.xyz, r0\n"
                                     "mov oD0.w, c14.yyyy\n"
                                     "dp4 r0.z, v0, c13\n"
                                     "mad oFog, -r0.zzzz, c10.zzzz, c10.wwww\n"));
    // The allocations end with c11-c13, so the next free register is c14. That is where the def
    // with the literals 0 and 1 has to appear in the listing above.
    const std::vector<std::pair<u32, u32>> expected = {{5, Word(0, 4)},  {6, Word(4, 1)}, {3, Word(5, 3)},
                                                       {15, Word(8, 1)}, {7, Word(9, 1)}, {52, Word(10, 1)},
                                                       {4, Word(11, 3)}};
    EXPECT_EQ(g.Constants(), expected);
}

// The def instructions of a program: register and four values.
std::vector<std::pair<u32, std::vector<f32>>> Defs(const Generated &g) {
    // Reads the literals from the decoded instructions rather than from the listing, so values
    // compare as floats. The result keeps program order, which the pooling test needs to tell the
    // first def register from the second.
    Pd3dProgram program;
    std::string error;
    EXPECT_TRUE(Pd3dDecodeProgram(g.tokens.Ptr(), g.tokens.Count(), &program, &error)) << error;
    std::vector<std::pair<u32, std::vector<f32>>> defs;
    for (const Pd3dInstruction &ins : program.code)
        if (ins.opcode == PD3D_OP_DEF)
            defs.push_back({ins.dst.index, {ins.literal[0], ins.literal[1], ins.literal[2], ins.literal[3]}});
    return defs;
}

TEST(DxVsGenerate, LiteralsArePooled) {
    // A packed frame (2, -1), wrapped diffuse (0.5 twice in one instruction), the clamp (0) and alpha (1):
    // five distinct literals in two def registers, the second padded with zeros.
    const Generated g = Generate(0x981, D3DFVF_XYZ | D3DFVF_TANGENT_FRAME);
    EXPECT_TRUE(g.fits);
    const auto defs = Defs(g);
    ASSERT_EQ(defs.size(), 2u);
    const u32 b = defs[0].first;
    EXPECT_EQ(defs[1].first, b + 1);
    // Literals take components in order of first use: 2, -1, 0.5 and 0 fill the first register and
    // 1 opens the second. The clamp's zero is stored once, and the zeros after the 1 are padding.
    EXPECT_EQ(defs[0].second, (std::vector<f32>{2, -1, 0.5f, 0}));
    EXPECT_EQ(defs[1].second, (std::vector<f32>{1, 0, 0, 0}));
    const std::string listing = g.Listing();
    EXPECT_NE(listing.find("mad r0.xyz, v2, c" + std::to_string(b) + ".x, c" + std::to_string(b) + ".y"),
              std::string::npos)
        << listing;
    // vs_1_1 lets one instruction read only a single constant register, so literals used together
    // have to share one. Here 0.5 is both the factor and the offset that map N.L from -1..1 to
    // 0..1, and both operands name the same component.
    const std::string half = "c" + std::to_string(b) + ".z";
    EXPECT_NE(listing.find(half + ", " + half), std::string::npos) << listing;
    // Literals follow the named constants.
    u32 end = 0;
    // Finds the first register past the highest named constant, as start plus count. The literal
    // pool has to begin exactly there, with neither an overlap nor a gap.
    for (auto [kind, word] : g.Constants()) end = std::max(end, (word & 0xFFFF) + (word >> 16));
    EXPECT_EQ(b, end);
}

// The low four bits of a coordinate word select the vector and the bits above them the space, so
// 0x2C is vector 12 in space 2. The remaining bits tried here set the output width: none gives xy,
// 0x200 gives xyz and 0x100 gives all four components.
TEST(DxVsGenerate, ViewSpacePositionCoordinates) {
    struct Case {
        u32 word;
        const char *output;
    };
    for (const Case &c :
         {Case{0x2C, "mov oT0.xy, r0\n"}, Case{0x22C, "mov oT0.xyz, r0\n"}, Case{0x12C, "mov oT0, r0\n"}}) {
        const Generated g = Generate(0x80, D3DFVF_XYZ, {c.word});
        EXPECT_TRUE(g.fits);
        const std::string listing = g.Listing();
        EXPECT_NE(listing.find("m4x3 r0.xyz, v0, c4\n"), std::string::npos) << listing;
        EXPECT_NE(listing.find(c.output), std::string::npos) << std::hex << c.word << "\n" << listing;
        // Key 0x80 turns haze off and has no lights, so no ambient or haze constant comes between
        // the two matrices. Kind 4 therefore starts right after c0-c3.
        EXPECT_EQ(g.Register(4), 4);
    }
}

TEST(DxVsGenerate, SkinnedVerticesReadGroupMatricesThroughTheAddressRegister) {
    // The group matrices already lead to world space, so the world-space position in r0 is what
    // the clip transform reads. The three matrices that start from object space must then not be
    // allocated at all.
    const u32 fvf = D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_TEX1;
    // Lights, eye-space and world-space coordinates and the height haze: every world-space value.
    const Generated g = Generate(0x543, fvf, {0x2B, 0x3B, 0x2C, 0x2028}, 20);
    EXPECT_TRUE(g.fits);
    const auto constants = g.Constants();
    bool bones = false;
    for (auto [kind, word] : constants) {
        // The group matrices have a fixed place: 20 groups of three registers give 60, starting at
        // c53. The other constants and the literals have to end at or below that register, since
        // a0-relative reads would otherwise pick up the wrong values.
        if (kind == 53) {
            bones = true;
            EXPECT_EQ(word, Word(53, 60));
        } else {
            EXPECT_LE((word & 0xFFFF) + (word >> 16), 53u) << kind;
        }
        EXPECT_NE(kind, 3u) << "grWorld is not read when skinned";
        EXPECT_NE(kind, 4u) << "grWorldView is not read when skinned";
        EXPECT_NE(kind, 5u) << "grWorldViewProj is not read when skinned";
    }
    EXPECT_TRUE(bones);
    for (const auto &def : Defs(g)) EXPECT_LT(def.first, 53u);
    const std::string listing = g.Listing();
    EXPECT_NE(listing.find("dcl_blendindices v1\n"), std::string::npos) << listing;
    // The blend index is scaled by a constant before it goes into a0.x, because the address
    // register counts registers and not groups. Positions go through m4x3 and normals through m3x3
    // with the same offset.
    EXPECT_NE(listing.find("mul r0.x, v1.z, c"), std::string::npos) << listing;
    EXPECT_NE(listing.find("mov a0.x, r0.x\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("m4x3 r0.xyz, v0, c[a0.x + 53]\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("m3x3 r2.xyz, v2, c[a0.x + 53]\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("m4x4 oPos, r0, c"), std::string::npos) << listing;
    // The program runs on the device.
    Pd3dProgram program;
    std::string error;
    EXPECT_TRUE(Pd3dDecodeProgram(g.tokens.Ptr(), g.tokens.Count(), &program, &error)) << error;
}

// Shows that `fits` turns false because of the total. Fourteen lights take two registers each, a
// colour and a direction or position, which is 28 on top of the matrices. The same seven words
// without lights and haze stay below c53.
TEST(DxVsGenerate, SkinnedConstantsThatWouldReachTheGroupsDoNotFit) {
    // Seven transformed coordinates and both light kinds at seven: the named constants pass c52.
    const std::vector<u32> words(7, 0x10000);
    const Generated g = Generate(0x13F, D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_TEX1, words, 20);
    EXPECT_FALSE(g.fits);
    const Generated plain = Generate(0x180, D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_TEX1, words, 20);
    EXPECT_TRUE(plain.fits);
}

// An output register cannot be read back in vs_1_1, so a coordinate that needs clip depth makes
// the generator compute the position in r0 first and copy it to oPos. The rcp supplies the
// division by w.
TEST(DxVsGenerate, ProjectedDepthKeepsThePosition) {
    // Any word with vector 13 keeps the clip position, whatever its other bits.
    for (u32 word : {0x0Du, 0x3Du, 0x20Du}) {
        const Generated g = Generate(0x80, D3DFVF_XYZ, {0x2C, word});
        const std::string listing = g.Listing();
        EXPECT_NE(listing.find("m4x4 r0, v0, c0\nmov oPos, r0\n"), std::string::npos) << listing;
        EXPECT_NE(listing.find("rcp r"), std::string::npos) << listing;
        EXPECT_NE(listing.find(".w"), std::string::npos) << listing;
    }
}

// A combination the generator has no code for still writes its output, because an unwritten
// coordinate would be undefined in the pixel stage. The program needs just one literal, zero, so
// exactly one def is expected and the write uses its x component.
TEST(DxVsGenerate, UnhandledVectorsWriteZero) {
    // Eye vector in object space, light vector in view space, an unused vector index and space.
    for (u32 word : {0x08u, 0x2Au, 0x0Eu, 0x0Fu, 0x4Bu}) {
        const Generated g = Generate(0x80, D3DFVF_XYZ | D3DFVF_TEX2, {word});
        EXPECT_TRUE(g.fits);
        const auto defs = Defs(g);
        ASSERT_EQ(defs.size(), 1u);
        const std::string listing = g.Listing();
        EXPECT_NE(listing.find("mov oT0.xy, c" + std::to_string(defs[0].first) + ".x"), std::string::npos)
            << word << "\n"
            << listing;
    }
    // A texture set the format lacks: (0, 0), or a black colour output.
    EXPECT_NE(Generate(0x80, D3DFVF_XYZ | D3DFVF_TEX1, {0x03}).Listing().find("mov oT0.xy, c"),
              std::string::npos);
    // Bit 0x20000 sends the result to a colour output instead of a texture coordinate. Set 3 is
    // missing from a one-set format, so the zero literal goes to oD0.
    EXPECT_NE(Generate(0x80, D3DFVF_XYZ | D3DFVF_TEX1, {0x20003}).Listing().find("mov oD0, c"),
              std::string::npos);
}

// vs_1_1 has two colour outputs. The first two words with 0x20000 take oD0 and oD1 in order, and
// the third and fourth produce no write, whatever vector they name.
TEST(DxVsGenerate, ColourOutputsPastTheSecondAreLeftOut) {
    const Generated g = Generate(0x80, D3DFVF_XYZ | D3DFVF_TEX1, {0x20000, 0x20000, 0x20000, 0x20005});
    const std::string listing = g.Listing();
    EXPECT_NE(listing.find("mad oD0, v7, c"), std::string::npos) << listing;
    EXPECT_NE(listing.find("mad oD1, v7, c"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("oD2"), std::string::npos) << listing;
}

// Key 0x3F asks for seven lights of both kinds but sets neither 0x100 nor 0x200, so the lighting
// has no output to go to.
TEST(DxVsGenerate, NoColourOutputWithoutDiffuseOrDual) {
    const Generated g = Generate(0x3F, D3DFVF_XYZ | D3DFVF_NORMAL);
    EXPECT_EQ(g.Listing().find("oD"), std::string::npos);
    // The vertex colour whatever the lights.
    const Generated colour = Generate(0x112, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
    EXPECT_NE(colour.Listing().find("mov oD0, v5\n"), std::string::npos) << colour.Listing();
    // With a diffuse colour in the format the lights are skipped altogether, so the first light's
    // colour constant is not allocated either.
    EXPECT_EQ(colour.Register(7), -1);
}

// Haze mode 1 combines two ramps and needs both haze constants, kinds 51 and 52. The min has to
// feed the max that writes oFog. Mode 2, key 0x80, writes no fog at all.
TEST(DxVsGenerate, HeightHazeTakesTheLargerOfTheRampsMinimumAndTheLongRamp) {
    const Generated g = Generate(0x40, D3DFVF_XYZ);
    EXPECT_TRUE(g.fits);
    const std::string listing = g.Listing();
    EXPECT_NE(listing.find("min r"), std::string::npos) << listing;
    EXPECT_NE(listing.find("max oFog, r"), std::string::npos) << listing;
    EXPECT_NE(g.Register(51), -1);
    EXPECT_NE(g.Register(52), -1);
    EXPECT_EQ(Generate(0x80, D3DFVF_XYZ).Listing().find("oFog"), std::string::npos);
}

// Both are caller errors and not input to be handled: 0xC0 is mode 3 in the two haze bits, and
// eight words are one more than the limit of seven.
TEST(DxVsGenerateDeathTest, HazeModeThreeAndTooManyWordsAreAssertions) {
    TestExpectAssertion([] { Generate(0xC0, D3DFVF_XYZ); }, "No valid case for switch variable 'hazeMode'");
    TestExpectAssertion([] { Generate(0x80, D3DFVF_XYZ, std::vector<u32>(8, 0)); },
                        "texGenCount <= DX_VS_MAX_TEXGEN");
}

// Every key with the common formats and coordinate words: the constants fit, and the program either
// decodes or is refused only for the vs_1_1 limits the cache's reduction deals with.
TEST(DxVsGenerate, EveryKeyFormatAndWordSetValidates) {
    // Six formats, five word sets, 64 light combinations, seven option sets and three haze modes
    // make 40320 programs. Haze mode 3 is left out because it asserts.
    const u32 formats[] = {D3DFVF_XYZ,
                           D3DFVF_XYZ | D3DFVF_NORMAL,
                           D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
                           D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2,
                           D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_TEX1,
                           D3DFVF_XYZ | D3DFVF_TANGENT_FRAME | D3DFVF_TEX1};
    const std::vector<std::vector<u32>> wordSets = {
        {}, {0}, {0x2028, 0x2B, 0x2C}, {0x119, 0x0D, 0xFFFFFFFF}, {0x8000, 0x10400, 0x2003A, 0x6001C}};
    u32 refused = 0;
    for (u32 fvf : formats) {
        for (const auto &words : wordSets) {
            for (u32 lights = 0; lights < 0x40; ++lights) {
                // These values leave bits 0-7 clear, so haze and lights can be ORed in without
                // touching them: 0x700 with haze 1 and lights 5 gives 0x745.
                for (u32 options : {0x000u, 0x100u, 0x200u, 0x300u, 0x700u, 0x1B00u, 0x1F00u}) {
                    for (u32 haze = 0; haze < 3; ++haze) {
                        const u32 key = options | haze << 6 | lights;
                        const Generated g = Generate(key, fvf, words, 20);
                        ASSERT_TRUE(g.fits) << std::hex << key << " " << fvf;
                        Pd3dProgram program;
                        std::string error;
                        if (Pd3dDecodeProgram(g.tokens.Ptr(), g.tokens.Count(), &program, &error)) continue;
                        ++refused;
                        ASSERT_TRUE(error == "a temporary register out of range" ||
                                    error == "more than 128 instruction slots")
                            << std::hex << key << " " << fvf << ": " << error;
                        // Only keys with lights are refused; the reduction takes lights away.
                        ASSERT_NE(key & 0x3F, 0u) << std::hex << key << " " << fvf;
                    }
                }
            }
        }
    }
    // Without at least one refusal the checks on the error text and on the light bits would pass
    // without ever having run.
    EXPECT_GT(refused, 0u);
}

// The lighting on the interpreter: one vertex at the origin with normal +z, constants as the draw sets
// them.
class DxVsLightingTest : public Pd3dDeviceTest {
protected:
    // One constant register to set, named by the kind number the generator reports. `value` must
    // hold four floats, because a whole register is read from it.
    struct Light {
        u32 kind;
        std::vector<f32> value;
    };
    // Runs the program for the key on one vertex; writes the two colour outputs.
    void Run(u32 key, const std::vector<Light> &lights, f32 d0[4], f32 d1[4],
             const f32 position[3] = nullptr) {
        // The key is generated for position and normal only, matching the vertex built below.
        // Registers come from the generated constant list, so the tests do not depend on the
        // allocation order.
        const Generated g = Generate(key, D3DFVF_XYZ | D3DFVF_NORMAL);
        ASSERT_TRUE(g.fits);
        IDirect3DVertexShader9 *shader = nullptr;
        ASSERT_EQ(m_device->CreateVertexShader(g.tokens.Ptr(), &shader), D3D_OK);
        const f32 identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        for (auto [kind, word] : g.Constants()) {
            const u32 reg = word & 0xFFFF, count = word >> 16;
            // Kinds 3 to 5 are the matrices. Identity for each of them makes object, world and
            // clip space coincide, so expected colours can be worked out directly from the vertex.
            // `count` may be three rows or four.
            if (kind >= 3 && kind <= 5) {
                m_device->SetVertexShaderConstantF(reg, &identity[0][0], count);
                continue;
            }
            // A kind the key reads but the list leaves out is not set here, and constants are
            // device state that outlives a single run. Each call should therefore supply the kinds
            // its key needs.
            for (const Light &light : lights)
                if (light.kind == kind) m_device->SetVertexShaderConstantF(reg, light.value.data(), 1);
        }
        m_device->SetVertexShader(shader);
        m_device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
        const f32 vertex[6] = {
            position ? position[0] : 0, position ? position[1] : 0, position ? position[2] : 0, 0, 0, 1};
        Pd3dVertexSource source = {(const u8 *)vertex, sizeof(vertex)};
        const u32 index = 0;
        Pd3dVertexOut out = {};
        bool transformed = false;
        ASSERT_TRUE(
            Pd3dRunVertexShader(static_cast<CPd3dDevice *>(m_device), source, &index, 1, &out, &transformed));
        memcpy(d0, out.color[0], 16);
        memcpy(d1, out.color[1], 16);
        // The shader is unbound before its reference is released, so the device is not left using
        // it when the next run creates another.
        m_device->SetVertexShader(nullptr);
        shader->Release();
    }
};

constexpr f32 EPS = 1e-5f;

// Compares with a small tolerance, since the interpreter and the expected sums round differently.
// `want` must have four components.
void ExpectColour(const f32 got[4], std::vector<f32> want, const char *what) {
    for (u32 c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], EPS) << what << " component " << c;
}

TEST_F(DxVsLightingTest, SingleDirectional) {
    f32 d0[4], d1[4];
    // Light travelling along (0, -0.6, -0.8): N.L = 0.8.
    Run(0x181, {{6, {0.1f, 0.2f, 0.0f, 0}}, {15, {0, -0.6f, -0.8f, 0}}, {7, {0.5f, 0.25f, 1.0f, 0}}}, d0, d1);
    ExpectColour(d0, {0.1f + 0.4f, 0.2f + 0.2f, 0.8f, 1}, "oD0");
    // Facing away: clamped to the ambient.
    Run(0x181, {{6, {0.1f, 0.2f, 0.0f, 0}}, {15, {0, 0, 1, 0}}, {7, {0.5f, 0.25f, 1.0f, 0}}}, d0, d1);
    ExpectColour(d0, {0.1f, 0.2f, 0, 1}, "oD0 facing away");
    // Halved and wrapped: ((0.8 + 1) / 2)^2 = 0.81.
    Run(0x1981, {{6, {0.2f, 0, 0, 0}}, {15, {0, -0.6f, -0.8f, 0}}, {7, {1, 0.5f, 0, 0}}}, d0, d1);
    // The ambient term is halved along with the light: (0.2 + 0.81) / 2 = 0.505 in red and 0.405 /
    // 2 in green. Alpha stays 1.
    ExpectColour(d0, {(0.2f + 0.81f) * 0.5f, 0.405f * 0.5f, 0, 1}, "oD0 halved and wrapped");
}

// With both 0x100 and 0x200, light 0 goes to oD0 and the ambient plus the other lights go to oD1.
// An output colour cannot carry a negative value, so the negative part of the second sum moves to
// oD0: red is 0.8 - 0.2 = 0.6 there and 0 in oD1, which keeps the total.
TEST_F(DxVsLightingTest, DualSplitsTheFirstLightFromTheRest) {
    f32 d0[4], d1[4];
    const std::vector<Light> lights = {{6, {0.2f, 0.1f, 0, 0}},
                                       {15, {0, 0, -1, 0}},
                                       {7, {0.8f, 0.5f, 0.25f, 0}},
                                       {16, {0, -0.6f, -0.8f, 0}},
                                       {8, {-0.5f, 0.5f, 0.25f, 0}}};
    // Ambient + light 1 = (0.2 - 0.4, 0.1 + 0.4, 0.2) = (-0.2, 0.5, 0.2).
    Run(0x182 | 0x200, lights, d0, d1);
    ExpectColour(d0, {0.8f - 0.2f, 0.5f, 0.25f, 0}, "oD0");
    ExpectColour(d1, {0, 0.5f, 0.2f, 1}, "oD1");
    // Dual alone: light 0 contributes nothing.
    Run(0x282, lights, d0, d1);
    ExpectColour(d1, {0, 0.5f, 0.2f, 1}, "oD1 alone");
    // Key 0x282 lacks 0x100, so the program has no write to oD0 and the value seen is the
    // interpreter's default of ones.
    ExpectColour(d0, {1, 1, 1, 1}, "oD0 untouched");
}

// The w of the position constant is the falloff factor and the w of the colour is the cut-off
// distance. The cut-off is a step and not a fade: at distance 4 a range of 4 gives nothing, while
// 4.001 gives the full 0.5.
TEST_F(DxVsLightingTest, OmniFallsOffAndEndsAtItsRange) {
    f32 d0[4], d1[4];
    // Range 64: range / 32 = 2; the light 4 above the vertex gives 2 / 4 = 0.5 of its colour.
    const std::vector<Light> lights = {{6, {0, 0, 0, 0}}, {31, {0, 0, 4, 2}}, {23, {1, 0.5f, 0.25f, 64}}};
    Run(0x188, lights, d0, d1);
    ExpectColour(d0, {0.5f, 0.25f, 0.125f, 1}, "inside");
    // Clamped range exactly the distance: nothing.
    Run(0x188, {{6, {0, 0, 0, 0}}, {31, {0, 0, 4, 2}}, {23, {1, 0.5f, 0.25f, 4}}}, d0, d1);
    ExpectColour(d0, {0, 0, 0, 1}, "at the range");
    // Just beyond the distance: lit again.
    Run(0x188, {{6, {0, 0, 0, 0}}, {31, {0, 0, 4, 2}}, {23, {1, 0.5f, 0.25f, 4.001f}}}, d0, d1);
    ExpectColour(d0, {0.5f, 0.25f, 0.125f, 1}, "just inside");
}

TEST_F(DxVsLightingTest, EyeFactorScalesInsteadOfClamping) {
    f32 d0[4], d1[4];
    // Camera straight above the vertex: N.E = 1; light from behind: N.L = -0.5 is kept, not clamped.
    const f32 position[3] = {0, 0, 0};
    // With 0x400 the ambient 0.75 gets -0.5 times the colour (1, 0.5, 0) added, which gives (0.25,
    // 0.5, 0.75). A clamp at zero would have left 0.75 in all three.
    Run(0x581,
        {{6, {0.75f, 0.75f, 0.75f, 0}}, {47, {0, 0, 10, 1}}, {15, {0, 0, 0.5f, 0}}, {7, {1, 0.5f, 0, 0}}}, d0,
        d1, position);
    ExpectColour(d0, {0.25f, 0.5f, 0.75f, 1}, "oD0");
}

} // namespace

} // namespace dxvsgen_test
