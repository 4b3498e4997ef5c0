// The terrain's block operations against hand-worked blocks: the start-up tables at their definitions, the
// layer blend's cases, the 2 x 2 reduction and the light-block encoder, byte for byte.
#include "engine/map/terrain/trnblock.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace trnblock_test {

using Block8 = std::array<u8, 8>;
using Block16 = std::array<u8, 16>;

// A DXT1 colour half: two 565 colours and the index word (texel t at bits 2t).
Block8 Colors(u16 c0, u16 c1, u32 indices) {
    return {(u8)c0,
            (u8)(c0 >> 8),
            (u8)c1,
            (u8)(c1 >> 8),
            (u8)indices,
            (u8)(indices >> 8),
            (u8)(indices >> 16),
            (u8)(indices >> 24)};
}

// A DXT3 block: sixteen 4-bit alphas (texel t at bits 4t), then the colour half.
Block16 Layer(const std::array<u8, 16> &alphas, const Block8 &colors) {
    Block16 b{};
    for (u32 t = 0; t < 16; ++t) b[t / 2] |= (u8)(alphas[t] << (4 * (t & 1)));
    for (u32 i = 0; i < 8; ++i) b[8 + i] = colors[i];
    return b;
}

std::array<u8, 16> Alphas(u8 first, u8 rest, u32 firstCount) {
    std::array<u8, 16> a;
    for (u32 t = 0; t < 16; ++t) a[t] = t < firstCount ? first : rest;
    return a;
}

constexpr u16 BLACK = 0x0000, WHITE = 0xFFFF, RED = 0xF800, GREEN = 0x07E0, BLUE = 0x001F;

TEST(TrnBlock, TablesAtTheirDefinitions) {
    const TrnBlockTables &t = TrnBlockTablesInit();
    struct Case {
        u32 r;
        u16 a, b;
    } cases[] = {{0, 1, 0x8000}, {1, 0xFFFF, 0}, {6, 0x8000, 1},
                 {7, 28086, 1},  {284, 692, 47}, {439, 447, 73}};
    for (const Case &c : cases) {
        EXPECT_EQ(t.a[c.r], c.a) << c.r;
        EXPECT_EQ(t.b[c.r], c.b) << c.r;
        EXPECT_EQ(t.c[c.r], c.r);
    }
    EXPECT_EQ(t.lightScale[0], 0u);
    EXPECT_EQ(t.lightScale[1], 0x70000u);
    EXPECT_EQ(t.lightScale[255], 1799u);
    EXPECT_EQ(&TrnBlockTablesInit(), &t) << "built once";
}

TEST(TrnBlock, LayerBlend) {
    const Block8 black = Colors(BLACK, BLACK, 0), white = Colors(WHITE, WHITE, 0);
    const Block8 mixed = Colors(0x1234, 0xABCD, 0x1B1B1B1B);
    const Block16 l0 = Layer(Alphas(0, 0, 0), black), clear = Layer(Alphas(0, 0, 0), white);
    struct Case {
        const char *name;
        Block16 l0, l1, l2;
        Block8 out;
    } cases[] = {
        // An opaque top layer wins whatever lies below.
        {"opaque L2", Layer(Alphas(15, 15, 0), mixed), Layer(Alphas(7, 3, 5), white),
         Layer(Alphas(15, 15, 0), Colors(GREEN, RED, 0xE4E4E4E4)), Colors(GREEN, RED, 0xE4E4E4E4)},
        {"L1 opaque, L2 clear", l0, Layer(Alphas(15, 15, 0), mixed), clear, mixed},
        {"all clear above L0", Layer(Alphas(0, 0, 0), mixed), clear, clear, mixed},
        // Alpha 8 (136) of red 31 over black: (136 * 31 * 258) >> 16 = 16 everywhere.
        {"alpha 8 over black", l0, Layer(Alphas(8, 8, 0), Colors(RED, RED, 0)), clear,
         Colors(16 << 11, 16 << 11, 0)},
        // White over the last eight texels: keys 0 and 439, range 439 (A 447, B 73): black at position 0
        // (index 1 with white as colour 0), white at 3 (index 0).
        {"half white", l0, Layer(Alphas(0, 15, 8), white), clear, Colors(WHITE, BLACK, 0x00005555)},
        // L1 opaque green, L2 blue on the first row only: blended from L1; keys 31 and 315, range 284 (A 692,
        // B 47): blue at 0 (index 1), green at 3 (index 0).
        {"partial L2 over opaque L1", l0, Layer(Alphas(15, 15, 0), Colors(GREEN, GREEN, 0)),
         Layer(Alphas(15, 0, 4), Colors(BLUE, BLUE, 0)), Colors(GREEN, BLUE, 0x00000055)},
    };
    for (const Case &c : cases) {
        u8 out[8];
        TrnBlockBlend(c.l0.data(), c.l1.data(), c.l2.data(), out);
        EXPECT_EQ(Block8(std::to_array(out)), c.out) << c.name;
    }
    // Absent layers count as clear.
    u8 out[8];
    TrnBlockBlend(Layer(Alphas(0, 0, 0), mixed).data(), nullptr, nullptr, out);
    EXPECT_EQ(Block8(std::to_array(out)), mixed);
}

TEST(TrnBlock, Reduce) {
    const Block8 grey = Colors(0x8410, 0x8410, 0), black = Colors(BLACK, BLACK, 0),
                 white = Colors(WHITE, WHITE, 0);
    // Red 31, 0, 21 and 10 in the top-left 2 x 2 (indices 0, 1, 2, 3), black elsewhere: mean red 15.
    const Block8 ramp = Colors(RED, BLACK, 0x55555E54);
    struct Case {
        const char *name;
        Block8 tl, tr, bl, br, out;
    } cases[] = {
        {"uniform", grey, grey, grey, grey, grey},
        // Quadrants black, white / white, black: keys 0 and 439; black texels index 1, white 0.
        {"quadrants", black, white, white, black, Colors(WHITE, BLACK, 0x50500505)},
        // Texel 0 red 15 (key 45, range 45: A 4369, B 7, position 3), the rest black (position 0).
        {"mean of four", ramp, black, black, black, Colors(15 << 11, BLACK, 0x55555554)},
    };
    for (const Case &c : cases) {
        u8 out[8];
        TrnBlockReduce(c.tl.data(), c.tr.data(), c.bl.data(), c.br.data(), out);
        EXPECT_EQ(Block8(std::to_array(out)), c.out) << c.name;
    }
}

// A DXT5 alpha index field from sixteen 3-bit indices.
std::array<u8, 6> AlphaIndices(const std::array<u8, 16> &indices) {
    u64 bits = 0;
    for (u32 t = 0; t < 16; ++t) bits |= (u64)indices[t] << (3 * t);
    std::array<u8, 6> out;
    for (u32 i = 0; i < 6; ++i) out[i] = (u8)(bits >> (8 * i));
    return out;
}

TEST(TrnBlock, LightBlockEncode) {
    struct Case {
        const char *name;
        std::array<u8, 16> light;
        u8 alpha0, alpha1;
        std::array<u8, 6> indices;
        std::array<u8, 4> averages; // top-left, top-right, bottom-left, bottom-right
    } cases[] = {
        {"uniform 200", Alphas(200, 200, 0), 55, 55, {}, {200, 200, 200, 200}},
        {"alternating 0 and 255",
         {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255},
         255,
         0,
         {0x08, 0x82, 0x20, 0x08, 0x82, 0x20},
         {127, 127, 127, 127}},
        // 17 t: positions (30583 t + 32768) >> 16 = 0 0 1 1 2 2 ... 7 7, indices through (0 2 3 4 5 6 7 1).
        {"ramp",
         {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255},
         255,
         0,
         AlphaIndices({0, 0, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 1, 1}),
         {42, 76, 178, 212}},
    };
    constexpr u32 STRIDE = 6;
    for (const Case &c : cases) {
        std::vector<u8> light(4 * STRIDE, 0xEE), averages(2 * STRIDE, 0xEE);
        for (u32 t = 0; t < 16; ++t) light[t / 4 * STRIDE + t % 4] = c.light[t];
        u8 out[16];
        TrnLightBlockEncode(light.data(), STRIDE, 0x4208, out, averages.data());
        EXPECT_EQ(out[0], c.alpha0) << c.name;
        EXPECT_EQ(out[1], c.alpha1) << c.name;
        EXPECT_EQ(std::to_array(out).size(), 16u);
        for (u32 i = 0; i < 6; ++i) EXPECT_EQ(out[2 + i], c.indices[i]) << c.name << " byte " << i;
        const u8 colour[8] = {0x08, 0x42, 0x08, 0x42, 0, 0, 0, 0};
        for (u32 i = 0; i < 8; ++i) EXPECT_EQ(out[8 + i], colour[i]) << c.name;
        EXPECT_EQ(averages[0], c.averages[0]) << c.name;
        EXPECT_EQ(averages[1], c.averages[1]) << c.name;
        EXPECT_EQ(averages[STRIDE], c.averages[2]) << c.name;
        EXPECT_EQ(averages[STRIDE + 1], c.averages[3]) << c.name;
        EXPECT_EQ(averages[2], 0xEE) << "nothing beside the averages";
    }
    // In place: the averages over the light rows themselves.
    std::vector<u8> light(4 * STRIDE);
    for (u32 t = 0; t < 16; ++t) light[t / 4 * STRIDE + t % 4] = (u8)(17 * t);
    u8 out[16];
    TrnLightBlockEncode(light.data(), STRIDE, 0, out, light.data());
    EXPECT_EQ(light[0], 42);
    EXPECT_EQ(light[1], 76);
    EXPECT_EQ(light[STRIDE], 178);
    EXPECT_EQ(light[STRIDE + 1], 212);
    EXPECT_EQ(out[0], 255);
}

} // namespace trnblock_test
