#include "engine/sound/sndfilter.h"

#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <vector>

namespace sndfilter_test {

namespace {

const SndWaveFormat s_mono44 = {SND_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};

// Feeds count values of one value.
void Feed(CSndFilter *filter, i16 value, u32 count) {
    std::vector<i16> values(count, value);
    filter->Process(values.data(), count * 2);
}

// The next unread levels, one a query.
std::vector<float> Read(CSndFilter *filter, u32 count) {
    std::vector<float> levels;
    for (u32 i = 0; i < count; ++i) {
        float level = -1;
        filter->SetSteps(1);
        filter->GetLevel(&level);
        levels.push_back(level);
    }
    return levels;
}

// A filter whose reader stands at its writer: the first 200 windows (the reset's distance) are written, the
// last closed by the first value of the next (a silent one).
CSndFilter *Primed() {
    CSndFilter *filter = SndFilterCreate(SND_FILTER_LEVEL);
    filter->Init(&s_mono44, 4096);
    Feed(filter, 0, 200 * 44 + 1);
    return filter;
}

} // namespace

// A full-scale block at 44.1 kHz: windows of 44 values; the level gains at most 0.00009 of velocity a window
// toward 0.9 of the peak, stops at the 0.4 ceiling and loses its velocity there; silence brings it down by
// at most 0.00004 of velocity a window.
TEST(SndLevelFilter, RisesToTheCeilingAndFalls) {
    CSndFilter *filter = Primed();
    Feed(filter, 32767, 120 * 44 - 1);
    Feed(filter, 0, 1);
    const std::vector<float> levels = Read(filter, 120);
    for (u32 k = 1; k <= 93; ++k) EXPECT_NEAR(levels[k - 1], 0.00009 * k * (k + 1) / 2, 1e-5) << k;
    for (u32 k = 94; k <= 120; ++k) EXPECT_EQ(levels[k - 1], SND_FILTER_MAX_LEVEL) << k;
    Feed(filter, 0, 10 * 44);
    const std::vector<float> falling = Read(filter, 10);
    for (u32 k = 1; k <= 10; ++k) EXPECT_NEAR(falling[k - 1], 0.4 - 0.00004 * k * (k + 1) / 2, 1e-5) << k;
    filter->Release();
}

// A query with a step count of 5 after ten new windows returns the first of them and leaves five unread.
TEST(SndLevelFilter, StepCountSkipsWindows) {
    CSndFilter *filter = Primed();
    for (u32 w = 0; w < 10; ++w) Feed(filter, (i16)(1000 * (w + 1)), 44);
    Feed(filter, 0, 1);
    float level = -1;
    filter->SetSteps(5);
    filter->GetLevel(&level);
    EXPECT_NEAR(level, 0.00009f, 1e-6);
    EXPECT_EQ(Read(filter, 6).back(), 0.0f) << "five were left, the sixth read finds none";
    // Without a step count, or before any data, the current level.
    filter->SetSteps(0);
    filter->GetLevel(&level);
    EXPECT_GT(level, 0.0f);
    CSndFilter *fresh = SndFilterCreate(SND_FILTER_LEVEL);
    fresh->Init(&s_mono44, 16);
    fresh->SetSteps(3);
    fresh->GetLevel(&level);
    EXPECT_EQ(level, 0.0f);
    fresh->Release();
    filter->Release();
}

// Values of both channels count alike; a ring smaller than the reset's distance keeps its reader inside it;
// an odd byte count measures whole values only.
TEST(SndLevelFilter, StereoSmallRingsAndOddBytes) {
    const SndWaveFormat stereo = {SND_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    CSndFilter *filter = SndFilterCreate(SND_FILTER_LEVEL);
    filter->Init(&stereo, 3);
    // 44 values (22 frames) a window: one window closes, the next waits.
    Feed(filter, 32767, 45);
    const std::vector<float> levels = Read(filter, 3);
    EXPECT_EQ(levels[0], 0.0f) << "the reader starts at 200 % 3, an unwritten entry";
    EXPECT_NEAR(levels[1], 0.00009f, 1e-6);
    EXPECT_EQ(levels[2], 0.0f) << "nothing unread";
    const i16 values[2] = {32767, 32767};
    filter->Process(values, 3);
    filter->Release();
}

TEST(SndLevelFilter, OnlyTheLevelKindExists) {
    TestExpectAssertion([] { SndFilterCreate(1); }, "0");
}

// The chain operations reach every filter; references go to the last.
TEST(SndLevelFilter, ChainOperations) {
    CSndFilter *first = SndFilterCreate(SND_FILTER_LEVEL), *second = SndFilterCreate(SND_FILTER_LEVEL);
    first->m_next = second;
    first->Init(&s_mono44, 8);
    second->Init(&s_mono44, 8);
    std::vector<i16> values(45, 16384);
    SndFilterChainProcess(first, values.data(), 90);
    SndFilterChainReset(first);
    SndFilterChainSetSteps(first, 1);
    float a = -1, b = -1;
    first->GetLevel(&a);
    second->GetLevel(&b);
    EXPECT_EQ(a, b);
    SndFilterChainAddRef(first);
    SndFilterChainRelease(first);
    SndFilterChainRelease(first); // the second's last reference
    first->Release();
}

} // namespace sndfilter_test
