/*
 * Checks the model codec in two ways: hand-made bytes with known values or logged errors, and
 * random values sent through the packers and back. The decoders of words, times and rotations move
 * the caller's read pointer, so the tests check where it stops as well as what was decoded. A
 * signed word is a difference from a base, which both directions must be given alike. The
 * generators have fixed seeds, so a failing round comes up again on the next run of the same
 * build.
 */
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlcodec.h"
#include "tests/engine/model/mdltestlog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace mdlcodec_test {

using Bytes = std::vector<u8>;

struct SignedCase {
    Bytes bytes;
    bool ok;
    u32 value; // the word, or the error level
};

// Bit 7 says another byte follows, bit 6 of the first byte subtracts, and the bytes carry 6, 7 and
// 3 bits of the difference. C1 82 01 is minus (1 + (2 << 6) + (1 << 13)) = -8321, and 1000 - 8321
// wraps modulo 65536 to 58215. A third byte of 8 would need a 17th bit, so it is refused. The
// error level equals the number of bytes in the failing input.
TEST(MdlCodec, SignedDeltaWordsAndTheirErrors) {
    const SignedCase cases[] = {
        {{0x05}, true, 1005},
        {{0x45}, true, 995},
        {{0x81, 0x02}, true, 1129},
        {{0xC1, 0x82, 0x01}, true, 58215},
        {{0x81, 0x82, 0x07}, true, (1000 + 1 + (2 << 6) + (7 << 13)) & 0xFFFF},
        {{}, false, 0},
        {{0x81}, false, 1},
        {{0x81, 0x82}, false, 2},
        {{0x81, 0x82, 0x08}, false, 3},
    };
    for (const SignedCase &c : cases) {
        MdlTestLog log;
        const u8 *p = c.bytes.data();
        u16 out = 0;
        const bool ok = ExpandSignedDeltaVLEToWord(&p, c.bytes.data() + c.bytes.size(), &out, 1000);
        ASSERT_EQ(ok, c.ok) << c.value;
        if (ok) {
            EXPECT_EQ(out, c.value);
            // The read pointer must stop right after the word, since the next word of a stream
            // starts there.
            EXPECT_EQ(p, c.bytes.data() + c.bytes.size());
            EXPECT_TRUE(log.Lines().empty());
        } else {
            EXPECT_EQ(log.Lines(),
                      std::vector<std::string>{"2 ExpandSignedDeltaVLEToWord() parse error lvl(" +
                                               std::to_string(c.value) + ")"});
        }
    }
}

struct DeltaDeltaCase {
    Bytes bytes;
    u32 count;
    std::vector<u32> values;        // decoded when it succeeds
    std::vector<std::string> lines; // logged when it fails
};

// Each code changes the step, not the time, and here bit 6 set adds while clear subtracts, the
// reverse of the signed words. 4A 00 45 gives steps 10, 10 and 15, so times 10, 20 and 35. With 4A
// 0B the step would become 10 - 11, below zero, which is an error. A fifth byte has room for 5
// bits (6 + 7 + 7 + 7 + 5 = 32), so 1F passes and 20 does not.
TEST(MdlCodec, DeltaDeltaTimesAndTheirErrors) {
    const DeltaDeltaCase cases[] = {
        {{0x4A, 0x00, 0x45}, 3, {10, 20, 35}, {}},
        {{0xC0, 0x01, 0x00}, 2, {64, 128}, {}},
        {{}, 0, {}, {}},
        {{0xC0, 0x80, 0x80, 0x80, 0x1F}, 1, {0xF8000000u}, {}},
        {{0x4A, 0x0B},
         2,
         {},
         {"2 ExpandUnsignedDeltaDeltaVLEToDword() decomp error 9 10 0 11",
          "2 ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(5)"}},
        {{}, 1, {}, {}},
        {{0x80}, 1, {}, {"2 ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(0)"}},
        {{0x80, 0x80}, 1, {}, {"2 ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(1)"}},
        {{0x80, 0x80, 0x80}, 1, {}, {"2 ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(2)"}},
        {{0x80, 0x80, 0x80, 0x80}, 1, {}, {"2 ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(3)"}},
        {{0x80, 0x80, 0x80, 0x80, 0x20},
         1,
         {},
         {"2 ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(4)"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const DeltaDeltaCase &c = cases[i];
        MdlTestLog log;
        Bytes out(4 * c.count + 1, 0xEE);
        u8 *o = out.data() + 1; // any alignment
        const u8 *p = c.bytes.data();
        const bool ok = ExpandUnsignedDeltaDeltaVLEToDword(&o, &p, c.bytes.data() + c.bytes.size(), c.count);
        // Failure has two forms: with log lines, or silent, which a case shows by listing fewer
        // values than its count. No bytes at all for one value fails silently, while no bytes for
        // a count of 0 succeeds.
        const bool expectOk = c.lines.empty() && c.values.size() == c.count;
        ASSERT_EQ(ok, expectOk) << "case " << i;
        EXPECT_EQ(log.Lines(), c.lines) << "case " << i;
        if (!ok) continue;
        EXPECT_EQ(o, out.data() + 1 + 4 * c.count);
        for (u32 k = 0; k < c.count; ++k)
            EXPECT_EQ(MdlGetU32(out.data() + 1 + 4 * k), c.values[k]) << "case " << i;
    }
}

TEST(MdlCodec, DeltaCodesRoundTripRandomValues) {
    std::mt19937 random(7);
    for (u32 round = 0; round < 2000; ++round) {
        const u32 value = random() & 0xFFFF, base = random() & 0xFFFF;
        std::vector<u8> bytes;
        CompressSignedDeltaVLEFromWord(&bytes, value, base);
        const u8 *p = bytes.data();
        u16 out;
        ASSERT_TRUE(ExpandSignedDeltaVLEToWord(&p, p + bytes.size(), &out, base));
        ASSERT_EQ(out, value);
        // Any 16-bit difference fits in the 6 + 7 + 3 bits of three bytes.
        EXPECT_LE(bytes.size(), 3u);
    }
    for (u32 round = 0; round < 300; ++round) {
        // Steady steps, jumps of every size and repeats, up to the top of the range.
        std::vector<u32> times;
        u32 t = random() % 1000;
        const u32 count = 1 + random() % 40;
        for (u32 i = 0; i < count; ++i) {
            const u32 kind = random() % 4;
            const u32 step = kind == 0   ? 0
                             : kind == 1 ? 100000
                             : kind == 2 ? random() % 50
                                         : random() >> (random() % 32);
            // Compares before adding so the sum cannot wrap: at t = 0xFFFFFFF0 a step of 0x20
            // exceeds the 15 left and gives 0xFFFFFFFF. A wrapped time would be smaller than the
            // one before it, and the encoder refuses decreasing times.
            t = step > 0xFFFFFFFFu - t ? 0xFFFFFFFFu : t + step;
            times.push_back(t);
        }
        std::vector<u8> bytes;
        ASSERT_TRUE(CompressUnsignedDeltaDeltaVLEFromDword(&bytes, times.data(), count));
        std::vector<u8> out(4 * count);
        u8 *o = out.data();
        const u8 *p = bytes.data();
        ASSERT_TRUE(ExpandUnsignedDeltaDeltaVLEToDword(&o, &p, bytes.data() + bytes.size(), count));
        EXPECT_EQ(p, bytes.data() + bytes.size());
        for (u32 i = 0; i < count; ++i) ASSERT_EQ(MdlGetU32(out.data() + 4 * i), times[i]);
    }
    const u32 decreasing[] = {5, 4};
    std::vector<u8> bytes;
    EXPECT_FALSE(CompressUnsignedDeltaDeltaVLEFromDword(&bytes, decreasing, 2));
    // A refused list leaves no bytes behind, not even those of the valid first time.
    EXPECT_TRUE(bytes.empty());
}

// Rotations: a known angle word, then random tracks through the coder and back (equal up to sign, each key
// in the hemisphere of the key before).
TEST(MdlCodec, RotationTracks) {
    const u16 quarterX[3] = {49151, 32768, 32768}; // pi/2 about x, then (nearly) nothing
    f32 q[4];
    // The result is in x, y, z, w order with half angles: a quarter turn about x gives sin(pi/4)
    // in q[0] and cos(pi/4) in q[3].
    MdlRotationWordsToQuat(quarterX, q);
    EXPECT_NEAR(q[0], 0.70710678f, 2e-4f);
    EXPECT_NEAR(q[1], 0, 2e-4f);
    EXPECT_NEAR(q[2], 0, 2e-4f);
    EXPECT_NEAR(q[3], 0.70710678f, 2e-4f);

    std::mt19937 random(11);
    std::normal_distribution<f32> gauss;
    for (u32 round = 0; round < 200; ++round) {
        const u32 count = 1 + random() % 12;
        std::vector<u32> times;
        std::vector<f32> quats;
        for (u32 k = 0; k < count; ++k) {
            // Keys lie at least 3331 apart, so the jitter of 0 to 2 never puts them out of order.
            times.push_back(k * 3333 + (u32)(random() % 3));
            f32 v[4], length = 0;
            for (f32 &c : v) {
                c = gauss(random);
                length += c * c;
            }
            for (f32 c : v) quats.push_back(c / std::sqrt(length));
        }
        std::vector<u8> bytes;
        ASSERT_TRUE(CompressRotationTrack(&bytes, times.data(), quats.data(), count));
        // Each key takes 20 bytes, but all times come first and then all quaternions. With 3 keys,
        // key 1's quaternion starts at 4 * 3 + 16 = 28.
        std::vector<u8> out(20 * count);
        u8 *o = out.data();
        const u8 *p = bytes.data();
        ASSERT_TRUE(ExpandRotationTrack(&o, &p, bytes.data() + bytes.size(), count));
        EXPECT_EQ(p, bytes.data() + bytes.size());
        EXPECT_EQ(o, out.data() + out.size());
        // Starts as the identity, so the first key's dot product is just its w; that key is
        // checked by the w test below, and its hemisphere bound is set too low to matter.
        f32 previous[4] = {0, 0, 0, 1};
        for (u32 k = 0; k < count; ++k) {
            ASSERT_EQ(MdlGetU32(out.data() + 4 * k), times[k]);
            f32 got[4], dot = 0, same = 0, flipped = 0, hemisphere = 0;
            for (u32 i = 0; i < 4; ++i) got[i] = MdlGetF32(out.data() + 4 * count + 16 * k + 4 * i);
            for (u32 i = 0; i < 4; ++i) {
                dot += got[i] * got[i];
                same = std::fmax(same, std::fabs(got[i] - quats[4 * k + i]));
                flipped = std::fmax(flipped, std::fabs(got[i] + quats[4 * k + i]));
                hemisphere += got[i] * previous[i];
            }
            EXPECT_NEAR(dot, 1, 1e-4f);
            // q and -q are the same rotation, so the largest component error is taken against both
            // and the smaller one counts.
            EXPECT_LT(std::fmin(same, flipped), 5e-4f) << "round " << round << " key " << k;
            EXPECT_GE(hemisphere, k ? 0 : -1e30f);
            if (k == 0) EXPECT_GE(got[3], 0);
            std::copy(got, got + 4, previous);
        }
    }
}

TEST(MdlCodec, PackedNormals) {
    std::mt19937 random(3);
    std::normal_distribution<f32> gauss;
    for (u32 round = 0; round < 2000; ++round) {
        f32 n[3], length = 0;
        for (f32 &c : n) {
            c = gauss(random);
            length += c * c;
        }
        for (f32 &c : n) c /= std::sqrt(length);
        u8 packed[4];
        MdlPutU32(packed, MdlPackNormal(n[0], n[1], n[2]));
        f32 out[3];
        MdlUnpackNormals(1, packed, out);
        EXPECT_NEAR(out[0], n[0], 2e-5f);
        EXPECT_NEAR(out[1], n[1], 4e-5f);
        // z comes from the unit length: its error grows as z nears 0.
        EXPECT_NEAR(out[2], n[2], 1e-4f / std::fmax(std::fabs(n[2]), 0.01f));
    }
    // x and y at their corners (squares summing to 2): brought back to unit length, z 0 with bit 31's sign.
    u8 corners[8];
    MdlPutU32(corners, 0x7FFFFFFF);
    MdlPutU32(corners + 4, 0x80000000);
    f32 out[6];
    MdlUnpackNormals(2, corners, out);
    EXPECT_NEAR(out[0], 0.70710678f, 1e-6f);
    EXPECT_NEAR(out[1], 0.70710678f, 1e-6f);
    // EXPECT_EQ takes -0 and 0 as equal, so this holds for either sign of z.
    EXPECT_EQ(out[2], 0);
    EXPECT_NEAR(out[3], -0.70710678f, 1e-6f);
    EXPECT_NEAR(out[4], -0.70710678f, 1e-6f);
    EXPECT_EQ(out[5], 0);
}

// Lays the runs out as the unpacker reads them: u lengths, v lengths, u whole parts, v whole
// parts, each 16 bits with the low byte first. Three u runs and four v runs take 28 bytes. A whole
// part of -4 is stored as FC FF.
Bytes RunBytes(const MdlTexRuns &runs) {
    Bytes out;
    auto put = [&](u32 v) { out.insert(out.end(), {(u8)v, (u8)(v >> 8)}); };
    for (u16 v : runs.uLengths) put(v);
    for (u16 v : runs.vLengths) put(v);
    for (i16 v : runs.uWhole) put((u16)v);
    for (i16 v : runs.vWhole) put((u16)v);
    return out;
}

TEST(MdlCodec, TextureCoordinateRunsAndFractions) {
    // Two sets of three vertices: the runs go on from one set to the next.
    const std::vector<f32> uv = {0.5f, 0.25f, 0.75f, 1.5f, 1.25f,  -0.5f,
                                 1.0f, 2.0f,  1.75f, 2.0f, -3.25f, 2.5f};
    MdlTexRuns runs;
    ASSERT_TRUE(MdlPackTexCoords(uv.data(), 6, &runs));
    EXPECT_EQ(runs.uLengths, (std::vector<u16>{2, 3, 1}));
    // Whole parts are rounded down, so fractions are never negative: -3.25 is -4 + 0.75. The u
    // values 0.5, 0.75, 1.25, 1, 1.75, -3.25 thus form runs of 2, 3 and 1.
    EXPECT_EQ(runs.uWhole, (std::vector<i16>{0, 1, -4}));
    EXPECT_EQ(runs.vLengths, (std::vector<u16>{1, 1, 1, 3}));
    EXPECT_EQ(runs.vWhole, (std::vector<i16>{0, 1, -1, 2}));
    const Bytes r = RunBytes(runs);
    Bytes fractions;
    for (u16 f : runs.fractions) fractions.insert(fractions.end(), {(u8)f, (u8)(f >> 8)});
    std::vector<f32> out(uv.size());
    ASSERT_TRUE(MdlUnpackTexCoords(r.data(), 3, 4, fractions.data(), 6, out.data()));
    for (size_t i = 0; i < uv.size(); ++i) EXPECT_NEAR(out[i], uv[i], 1e-5f) << i;
    // Pairs past the runs do not decode.
    EXPECT_FALSE(MdlUnpackTexCoords(r.data(), 3, 4, fractions.data(), 7, out.data()));

    std::mt19937 random(5);
    std::uniform_real_distribution<f32> any(-40, 40);
    std::vector<f32> many(2 * 500);
    // Three in four values have a whole part from -3 to 2, which often repeats; the rest spread
    // over -40 to 40 and break the runs up.
    for (f32 &v : many) v = (random() % 4) ? std::floor(any(random) / 16) + 0.3f : any(random);
    // The runs still hold the first set here, so packing must replace them, not append, for the
    // round trip to match.
    ASSERT_TRUE(MdlPackTexCoords(many.data(), 500, &runs));
    const Bytes r2 = RunBytes(runs);
    fractions.clear();
    for (u16 f : runs.fractions) fractions.insert(fractions.end(), {(u8)f, (u8)(f >> 8)});
    out.resize(many.size());
    ASSERT_TRUE(MdlUnpackTexCoords(r2.data(), (u32)runs.uLengths.size(), (u32)runs.vLengths.size(),
                                   fractions.data(), 500, out.data()));
    for (size_t i = 0; i < many.size(); ++i) EXPECT_NEAR(out[i], many[i], 2e-5f) << i;
    // 40000 is above 32767, the largest whole part an i16 holds, so packing must refuse it.
    const f32 outside[2] = {40000, 0};
    EXPECT_FALSE(MdlPackTexCoords(outside, 1, &runs));
}

} // namespace mdlcodec_test
