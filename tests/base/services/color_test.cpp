/*
 * Checks two independent services: a runner that passes data through a chain of stages, and
 * conversions of colours. Each test stage copies its input and adds its own letter, so the output
 * text shows which stages ran and in what order. The runner's result is the index at which it
 * stopped, which equals the end index on success. The colour tests compare known values and then
 * convert a grid of colours to HSL and back.
 */
#include "base/services/color.h"
#include "base/services/datastage.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace color_test {

namespace {

// Stage i appends the character 'a' + i; stage 5 fails on request.
u32 AppendStage(u32 index, u32 bytes, const void *data, void *userData, TArray<u8> *output) {
    // The runner has to give every stage an empty output, whatever the caller's array or an
    // earlier stage held.
    EXPECT_EQ(output->Count(), 0u);
    // `userData` points to the index of the stage that is to fail. It returns 0 before writing
    // anything.
    if (userData && *(u32 *)userData == index) return 0;
    output->AddCount((const u8 *)data, bytes);
    output->Add((u8)('a' + index));
    return 1;
}
// A stage procedure receives no index, so the template makes a separate function for each one,
// with the index built in.
template <u32 I> u32 Stage(u32 bytes, const void *data, void *user, TArray<u8> *out) {
    return AppendStage(I, bytes, data, user, out);
}
const DataStageProc STAGES[8] = {Stage<0>, Stage<1>, Stage<2>, Stage<3>,
                                 Stage<4>, Stage<5>, Stage<6>, Stage<7>};

std::string Text(const TArray<u8> &a) {
    return std::string((const char *)a.Ptr(), a.Count());
}

TEST(DataStages, RunsTheChain) {
    TArray<u8> out;
    out.Add('#'); // whatever the caller had is replaced
    EXPECT_EQ(DataRunStages(2, "v:", 0, 8, STAGES, nullptr, &out), 8u);
    EXPECT_EQ(Text(out), "v:abcdefgh");
    // The range is half open: first 3 and end 6 run stages 3, 4 and 5, and success returns 6.
    EXPECT_EQ(DataRunStages(2, "v:", 3, 6, STAGES, nullptr, &out), 6u);
    EXPECT_EQ(Text(out), "v:def");
    EXPECT_EQ(DataRunStages(2, "v:", 3, 5, STAGES, nullptr, &out), 5u); // an even number of stages
    EXPECT_EQ(Text(out), "v:de");
}

TEST(DataStages, NoStageCopiesTheInput) {
    TArray<u8> out;
    // First and end are equal, so no stage runs, yet the output must still hold the input.
    EXPECT_EQ(DataRunStages(3, "abc", 4, 4, STAGES, nullptr, &out), 4u);
    EXPECT_EQ(Text(out), "abc");
}

TEST(DataStages, StopsAtAFailureOrAGap) {
    TArray<u8> out;
    u32 failAt = 5;
    EXPECT_EQ(DataRunStages(0, "", 0, 8, STAGES, &failAt, &out), 5u);
    // Stage 5 failed, and the output keeps what stages 0 to 4 made. If the very first stage fails,
    // as below, the output is the input itself.
    EXPECT_EQ(Text(out), "abcde");
    failAt = 0;
    EXPECT_EQ(DataRunStages(1, "x", 0, 8, STAGES, &failAt, &out), 0u);
    EXPECT_EQ(Text(out), "x");

    const DataStageProc gap[4] = {Stage<0>, Stage<1>, nullptr, Stage<3>};
    // A null entry ends the chain as a failure does: the result is its index, and stage 3 behind
    // it does not run.
    EXPECT_EQ(DataRunStages(0, "", 0, 4, gap, nullptr, &out), 2u);
    EXPECT_EQ(Text(out), "ab");
}

// Each channel is rounded up, not to the nearest: in the last row the third channel is 3 + 3 + 4 =
// 10, and 10 / 3 becomes 4.
TEST(Color, AverageRoundsUp) {
    const struct {
        std::vector<u8> triples;
        u8 expected[3];
    } cases[] = {
        {{0, 0, 0, 1, 1, 1}, {1, 1, 1}},
        {{10, 20, 255}, {10, 20, 255}},
        {{0, 255, 100, 255, 0, 101}, {128, 128, 101}},
        {{1, 2, 3, 2, 2, 3, 2, 2, 4}, {2, 2, 4}},
    };
    for (const auto &c : cases) {
        u8 out[3];
        // The count is in triples, not bytes.
        ColorAverageRgb((u32)c.triples.size() / 3, c.triples.data(), out);
        EXPECT_EQ(out[0], c.expected[0]);
        EXPECT_EQ(out[1], c.expected[1]);
        EXPECT_EQ(out[2], c.expected[2]);
    }
}

TEST(Color, HslRoundTrips) {
    float h, s, l, r, g, b;
    ColorRgbToHsl(1, 0, 0, &h, &s, &l);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(s, 1.0f);
    EXPECT_EQ(l, 0.5f);
    ColorHslToRgb(h, s, l, &r, &g, &b);
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 0.0f);
    EXPECT_EQ(b, 0.0f);

    const struct {
        // Hue runs from 0 to 1 for the full circle. For 0.9, 0.1, 0.3 it would be -0.25 / 6, about
        // -0.041667, and adding 1 gives 0.958333. A grey has no hue, and 0 stands for it.
        float r, g, b, h, s, l;
    } cases[] = {
        {0, 1, 0, 0.333333f, 1, 0.5f},
        {0, 0, 1, 0.666666f, 1, 0.5f},
        {0.5f, 0.5f, 0.5f, 0, 0, 0.5f},
        {1, 1, 0, 0.1666665f, 1, 0.5f},
        {0.2f, 0.4f, 0.6f, 0.583333f, 0.5f, 0.4f},
        {0.9f, 0.1f, 0.3f, 0.958333f, 0.8f, 0.5f},
    };
    for (const auto &c : cases) {
        ColorRgbToHsl(c.r, c.g, c.b, &h, &s, &l);
        EXPECT_NEAR(h, c.h, 1e-5) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(s, c.s, 1e-5);
        EXPECT_NEAR(l, c.l, 1e-5);
        ColorHslToRgb(h, s, l, &r, &g, &b);
        EXPECT_NEAR(r, c.r, 1e-5);
        EXPECT_NEAR(g, c.g, 1e-5);
        EXPECT_NEAR(b, c.b, 1e-5);
    }
    // Every grid colour survives the trip within the precision of the constants.
    for (int ri = 0; ri <= 8; ++ri) {
        // Steps of one eighth are exact in a `float`, so any deviation comes from the conversions
        // themselves.
        for (int gi = 0; gi <= 8; ++gi) {
            for (int bi = 0; bi <= 8; ++bi) {
                ColorRgbToHsl(ri / 8.0f, gi / 8.0f, bi / 8.0f, &h, &s, &l);
                ASSERT_GE(h, 0.0f);
                ASSERT_LE(h, 1.0f);
                ColorHslToRgb(h, s, l, &r, &g, &b);
                ASSERT_NEAR(r, ri / 8.0f, 2e-5);
                ASSERT_NEAR(g, gi / 8.0f, 2e-5);
                ASSERT_NEAR(b, bi / 8.0f, 2e-5);
            }
        }
    }
}

TEST(Color, HueToChannelClampsAndWraps) {
    // The arguments are low, high and hue. Below one sixth the channel rises by 6 times the hue:
    // 0.2 + 0.6 * 0.6 = 0.56. It then stays at high, falls, and rests at low.
    EXPECT_FLOAT_EQ(ColorHueToChannel(0.2f, 0.8f, 0.1f), 0.2f + 0.6f * 0.6f);
    EXPECT_FLOAT_EQ(ColorHueToChannel(0.2f, 0.8f, 0.4f), 0.8f);
    EXPECT_FLOAT_EQ(ColorHueToChannel(0.2f, 0.8f, 0.9f), 0.2f);
    // A hue outside 0 to 1 is moved by one turn, so -0.9 acts as 0.1 and 1.4 as 0.4.
    EXPECT_FLOAT_EQ(ColorHueToChannel(0.2f, 0.8f, -0.9f), ColorHueToChannel(0.2f, 0.8f, 0.1f));
    EXPECT_FLOAT_EQ(ColorHueToChannel(0.2f, 0.8f, 1.4f), 0.8f);
    // The result is limited to 0 to 1 even when low and high lie outside.
    EXPECT_EQ(ColorHueToChannel(-0.5f, 2.0f, 0.4f), 1.0f);
    EXPECT_EQ(ColorHueToChannel(-0.5f, 2.0f, 0.9f), 0.0f);
    // A hue of exactly 0.666666 ends the falling edge.
    EXPECT_EQ(ColorHueToChannel(0.0f, 1.0f, 0.666666f), 0.0f);
}

} // namespace

} // namespace color_test
