#include "engine/sound/mp3/mp3.h"

#include "base/rtl/cpu.h"
#include "tests/engine/sound/mp3/mp3vectors.h"
#include "tests/testutil.h"
#if defined(TN_TEST_MPG123)
#include "tests/engine/sound/mp3/mp3reference.h"
#endif

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace mp3_test {

namespace {

struct Decoded {
    bool opened = false;
    Mp3WaveFormat format{};
    std::vector<std::vector<i16>> frames; // the PCM of every decoded frame
};

Decoded Decode(const std::vector<u8> &data) {
    Mp3Startup();
    static Mp3Decoder s_decoder;
    Decoded result;
    result.opened = Mp3Open(&s_decoder, data.data(), (u32)data.size(), &result.format);
    if (!result.opened) return result;
    for (;;) {
        u8 buffer[MP3_MAX_FRAME_PCM_BYTES];
        u8 *at = buffer;
        u32 left = sizeof(buffer);
        if (Mp3Decode(&s_decoder, &at, &left) != MP3_DECODE_FRAME) break;
        EXPECT_EQ(left + (u32)(at - buffer), sizeof(buffer));
        result.frames.emplace_back((const i16 *)buffer, (const i16 *)at);
    }
    return result;
}

#define REQUIRE_VECTOR(data, name)                                                                           \
    const std::vector<u8> data = Mp3Vector(name);                                                            \
    if (data.empty()) GTEST_SKIP() << "no vector " << (name) << " (sox and lame make them)"

struct Difference {
    int peak = 0;
    double rms = 0;
};

Difference Compare(const std::vector<i16> &a, const std::vector<i16> &b) {
    Difference d;
    double sum = 0;
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const int e = std::abs(a[i] - b[i]);
        if (e > d.peak) d.peak = e;
        sum += (double)e * e;
    }
    d.rms = n ? std::sqrt(sum / (double)n) : 0.0;
    return d;
}

std::vector<i16> Joined(const Decoded &decoded, size_t frames) {
    std::vector<i16> pcm;
    for (size_t i = 0; i < frames && i < decoded.frames.size(); ++i)
        pcm.insert(pcm.end(), decoded.frames[i].begin(), decoded.frames[i].end());
    return pcm;
}

} // namespace

TEST(Mp3FrameBytes, SamplesOfAFrameByRate) {
    const struct {
        u32 rate, channels, bytes;
    } cases[] = {{44100, 2, 4608}, {48000, 1, 2304}, {32000, 2, 4608}, {22050, 2, 2304}, {8000, 1, 1152}};
    for (const auto &c : cases) EXPECT_EQ(Mp3FrameBytes(c.rate, c.channels, 2), c.bytes) << c.rate;
    TestExpectAssertion([] { Mp3FrameBytes(44100, 3, 2); }, "channels==1 || channels==2");
}

TEST(Mp3Cpu, MmxAndSseNever3dNow) {
    const u32 features = Mp3GetCpuFeatures();
    EXPECT_FALSE(features & MP3_CPU_3DNOW);
#if defined(__x86_64__)
    EXPECT_EQ(features, MP3_CPU_MMX | MP3_CPU_SSE);
#endif
    CpuForcePortable(true);
    EXPECT_EQ(Mp3GetCpuFeatures(), 0u);
    CpuForcePortable(false);
}

TEST(Mp3Startup, CallsBeforeItAssert) {
    TestExpectAssertion(
        [] {
            Mp3Shutdown();
            Mp3Decoder decoder;
            const u8 bytes[4] = {};
            Mp3Open(&decoder, bytes, sizeof(bytes), nullptr);
        },
        "s_mp3Started");
}

#if defined(TN_TEST_MPG123)

// Every vector against libmpg123 on both kernel roads: the same frames of the same size, the samples within
// two steps and on average within half a step.
class Mp3ReferenceTest : public CpuRoadsTest {};

TEST_P(Mp3ReferenceTest, VectorsDecodeAsTheReference) {
    const char *names[] = {"s8_32_j",   "s8_32_m",   "s11_32_j",     "s11_32_m",     "s12_32_j",
                           "s12_32_m",  "s16_48_j",  "s16_48_m",     "s22_64_j",     "s22_64_m",
                           "s24_64_j",  "s24_64_m",  "s32_96_j",     "s32_96_m",     "s44_128_j",
                           "s44_128_m", "s48_128_j", "s48_128_m",    "s44_32_j",     "s44_320_j",
                           "s44_128_s", "s44_128_p", "s44_v2_j",     "n44_128_j",    "c44_128_j",
                           "c22_64_j",  "c8_32_j",   "is_s44_320_j", "is_c44_128_j", "is_n44_128_j"};
    for (const char *name : names) {
        REQUIRE_VECTOR(data, name);
        std::vector<Mp3ReferenceFrame> reference;
        long rate = 0;
        int channels = 0;
        ASSERT_TRUE(Mp3ReferenceDecode(data.data(), data.size(), &reference, &rate, &channels)) << name;
        const Decoded ours = Decode(data);
        ASSERT_TRUE(ours.opened) << name;
        EXPECT_EQ((u32)ours.format.samplesPerSec, (u32)rate) << name;
        EXPECT_EQ((u32)ours.format.channels, (u32)channels) << name;
        ASSERT_EQ(ours.frames.size(), reference.size()) << name;
        const u32 frameBytes = Mp3FrameBytes(ours.format.samplesPerSec, ours.format.channels, 2);
        std::vector<i16> expected;
        for (size_t i = 0; i < reference.size(); ++i) {
            ASSERT_EQ(ours.frames[i].size() * 2, frameBytes) << name << " frame " << i;
            ASSERT_EQ(reference[i].pcm.size() * 2, frameBytes) << name << " frame " << i;
            expected.insert(expected.end(), reference[i].pcm.begin(), reference[i].pcm.end());
        }
        const Difference d = Compare(Joined(ours, ours.frames.size()), expected);
        EXPECT_LE(d.peak, 2) << name;
        EXPECT_LE(d.rms, 0.5) << name;
    }
}

// A cut last frame is decoded with zeros for its missing main data (the reference leaves it out); the
// frames before are the reference's.
TEST_P(Mp3ReferenceTest, TruncatedDataDecodesItsLastFrame) {
    REQUIRE_VECTOR(data, "trunc44_128_j");
    std::vector<Mp3ReferenceFrame> reference;
    ASSERT_TRUE(Mp3ReferenceDecode(data.data(), data.size(), &reference));
    const Decoded ours = Decode(data);
    ASSERT_EQ(ours.frames.size(), reference.size() + 1);
    EXPECT_EQ(ours.frames.back().size() * 2, 4608u);
    std::vector<i16> expected;
    for (const Mp3ReferenceFrame &frame : reference)
        expected.insert(expected.end(), frame.pcm.begin(), frame.pcm.end());
    EXPECT_LE(Compare(Joined(ours, reference.size()), expected).peak, 2);
}

// With the intensity bit set on MPEG-2 joint frames the right channel's scale factors are read another way,
// so the encoder's bits turn to noise there; both decoders still find every frame.
TEST_P(Mp3ReferenceTest, IntensityBitOnMpeg2KeepsTheFrames) {
    REQUIRE_VECTOR(data, "is_s22_64_j");
    std::vector<Mp3ReferenceFrame> reference;
    ASSERT_TRUE(Mp3ReferenceDecode(data.data(), data.size(), &reference));
    const Decoded ours = Decode(data);
    ASSERT_EQ(ours.frames.size(), reference.size());
    for (const auto &frame : ours.frames) EXPECT_EQ(frame.size() * 2, 2304u);
}

INSTANTIATE_TEST_SUITE_P(Roads, Mp3ReferenceTest, testing::Bool(), CpuRoadName);

#endif

// The portable and the SSE2 kernels give the same samples within one step.
TEST(Mp3Kernels, RoadsAgree) {
    for (const char *name : {"s44_320_j", "c44_128_j", "s22_64_m", "is_c44_128_j"}) {
        REQUIRE_VECTOR(data, name);
        CpuForcePortable(true);
        const Decoded portable = Decode(data);
        CpuForcePortable(false);
        const Decoded vector = Decode(data);
        ASSERT_EQ(portable.frames.size(), vector.frames.size()) << name;
        EXPECT_LE(
            Compare(Joined(portable, portable.frames.size()), Joined(vector, vector.frames.size())).peak, 1)
            << name;
    }
}

TEST(Mp3Decode, AmpHeaderIsSkippedAndRead) {
    REQUIRE_VECTOR(plain, "s44_128_j");
    REQUIRE_VECTOR(prefixed, "amp44_128_j");
    u32 trimStart = 0, trimEnd = 0;
    EXPECT_FALSE(Mp3ReadAmpHeader(plain.data(), (u32)plain.size(), &trimStart, &trimEnd));
    ASSERT_TRUE(Mp3ReadAmpHeader(prefixed.data(), (u32)prefixed.size(), &trimStart, &trimEnd));
    EXPECT_EQ(trimStart, 1105u);
    EXPECT_EQ(trimEnd, 2210u);
    // Recognised only on data longer than 10 bytes.
    EXPECT_FALSE(Mp3ReadAmpHeader(prefixed.data(), 10, nullptr, nullptr));
    const Decoded a = Decode(plain), b = Decode(prefixed);
    ASSERT_TRUE(b.opened);
    EXPECT_EQ(a.frames, b.frames);
}

// 4096 bytes without a sync before the first frame are searched through; 4097 are not.
TEST(Mp3Decode, JunkBeforeTheFirstFrame) {
    REQUIRE_VECTOR(plain, "s44_128_j");
    REQUIRE_VECTOR(junk4096, "junk4096_44");
    REQUIRE_VECTOR(junk4097, "junk4097_44");
    const Decoded a = Decode(plain), b = Decode(junk4096);
    ASSERT_TRUE(b.opened);
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_FALSE(Decode(junk4097).opened);
    // A state that did not open decodes nothing.
    static Mp3Decoder s_decoder;
    Mp3Open(&s_decoder, junk4097.data(), (u32)junk4097.size(), nullptr);
    u8 buffer[MP3_MAX_FRAME_PCM_BYTES], *at = buffer;
    u32 left = sizeof(buffer);
    EXPECT_EQ(Mp3Decode(&s_decoder, &at, &left), MP3_DECODE_END);
}

// Frames of another rate after the first are skipped: a 48 kHz tail ends a 44.1 kHz stream.
TEST(Mp3Decode, RateChangeIsSkipped) {
    REQUIRE_VECTOR(plain, "s44_128_j");
    REQUIRE_VECTOR(changed, "rate44_48");
    const Decoded a = Decode(plain), b = Decode(changed);
    EXPECT_EQ((u32)b.format.samplesPerSec, 44100u);
    EXPECT_EQ(a.frames, b.frames);
}

// A destination smaller than a frame drops that frame; the next call decodes the following one.
TEST(Mp3Decode, ShortDestinationDropsTheFrame) {
    REQUIRE_VECTOR(data, "s44_128_j");
    const Decoded whole = Decode(data);
    ASSERT_GE(whole.frames.size(), 3u);
    static Mp3Decoder s_decoder;
    ASSERT_TRUE(Mp3Open(&s_decoder, data.data(), (u32)data.size(), nullptr));
    u8 buffer[MP3_MAX_FRAME_PCM_BYTES], *at = buffer;
    u32 left = 4000;
    EXPECT_EQ(Mp3Decode(&s_decoder, &at, &left), MP3_DECODE_SHORT);
    EXPECT_EQ(at, buffer);
    EXPECT_EQ(left, 4000u);
    left = sizeof(buffer);
    EXPECT_EQ(Mp3Decode(&s_decoder, &at, &left), MP3_DECODE_FRAME);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(std::vector<i16>((const i16 *)buffer, (const i16 *)at), whole.frames[1]);
}

namespace {

// An MPEG-1 Layer III stereo frame of 128 kbit/s at 44.1 kHz: header, 32 bytes of side information, main
// data (417 bytes in all).
std::vector<u8> Frame(u8 sideFill, u8 mainFill) {
    std::vector<u8> frame(417, mainFill);
    frame[0] = 0xFF;
    frame[1] = 0xFB;
    frame[2] = 0x90;
    frame[3] = 0x44; // joint stereo, mid/side
    memset(frame.data() + 4, sideFill, 32);
    return frame;
}

} // namespace

// Side information at its largest everywhere (big values, regions, lengths, gains, tables) stays within
// the decoder's data and tables, and more big values than lines make a granule silent; a frame whose main
// data begins before anything was read gives no PCM.
TEST(Mp3Decode, DamagedFramesStayInside) {
    const struct {
        u8 side, main;
        u32 frames, bytes; // frames decoded, PCM bytes in all
        bool silent;
    } cases[] = {
        // main_data_begin 511: the first two frames find too little main data before them (counted, no
        // PCM), the third finds it; its big values (511) make it silent.
        {0xFF, 0xFF, 3, 4608, true},
        // main_data_begin 0, every other field large.
        {0x7F, 0xFF, 3, 3 * 4608, false},
        {0x00, 0xA5, 3, 3 * 4608, false},
    };
    for (const auto &c : cases) {
        std::vector<u8> data;
        for (u32 i = 0; i < 3; ++i) {
            std::vector<u8> frame = Frame(c.side, c.main);
            if (c.side == 0x7F) frame[4] = 0x00; // the first 9 bits: main_data_begin
            data.insert(data.end(), frame.begin(), frame.end());
        }
        const Decoded decoded = Decode(data);
        ASSERT_TRUE(decoded.opened);
        u32 bytes = 0;
        for (const auto &frame : decoded.frames) bytes += (u32)frame.size() * 2;
        EXPECT_EQ(decoded.frames.size(), c.frames) << (int)c.side;
        EXPECT_EQ(bytes, c.bytes) << (int)c.side;
        if (c.silent)
            for (const auto &frame : decoded.frames)
                for (i16 sample : frame) ASSERT_EQ(sample, 0);
    }
}

} // namespace mp3_test
