// The DXT block codec. The colour encoder searches end points in a BT.709 luma-chroma space with a
// weighted absolute error, then refines them one step at a time. Its output is stored in texture files, so
// it must not change from build to build: this source is compiled without fused multiply-adds, which
// would change the rounding of the end-point regression.
#include "engine/gr/img/imgdxt.h"

#include "base/core/assert.h"
#include "base/rtl/cpu.h"
#include "engine/gr/img/imgpix.h"

#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

using namespace imgpix;

inline u32 Rgb(u32 r, u32 g, u32 b) {
    return Argb(0, r, g, b);
}

// RGB 565 widened to 8 bits per channel, alpha 0.
inline u32 Expand565(u32 c) {
    return Rgb(s_expand5[c >> 11], s_expand6[(c >> 5) & 63], s_expand5[c & 31]);
}

// The four colours of a colour block (alpha 0). Four-colour mode when the first end point is greater.
__attribute__((always_inline)) void ColorPalette(u32 c0, u32 c1, u32 *palette) {
    u32 a = Expand565(c0), b = Expand565(c1);
    palette[0] = a;
    palette[1] = b;
    if (c0 > c1) {
        palette[2] = Rgb((2 * ChannelR(a) + ChannelR(b) + 1) / 3, (2 * ChannelG(a) + ChannelG(b) + 1) / 3,
                         (2 * ChannelB(a) + ChannelB(b) + 1) / 3);
        palette[3] = Rgb((ChannelR(a) + 2 * ChannelR(b) + 1) / 3, (ChannelG(a) + 2 * ChannelG(b) + 1) / 3,
                         (ChannelB(a) + 2 * ChannelB(b) + 1) / 3);
    } else {
        palette[2] = Rgb((ChannelR(a) + ChannelR(b) + 1) >> 1, (ChannelG(a) + ChannelG(b) + 1) >> 1,
                         (ChannelB(a) + ChannelB(b) + 1) >> 1);
        palette[3] = palette[2];
    }
}

// The eight alpha values of an interpolated alpha block.
void AlphaPalette(u32 a0, u32 a1, u32 *values) {
    values[0] = a0;
    values[1] = a1;
    if (a0 > a1) {
        for (u32 i = 2; i < 8; ++i) values[i] = ((8 - i) * a0 + (i - 1) * a1 + 3) / 7;
    } else {
        for (u32 i = 2; i < 6; ++i) values[i] = ((6 - i) * a0 + (i - 1) * a1 + 2) / 5;
        values[6] = 0;
        values[7] = 255;
    }
}

// Four 32-bit lanes: the encoder works on four pixels at a time.
typedef i32 Lanes __attribute__((vector_size(16)));

inline Lanes Abs(Lanes x) {
    Lanes sign = x >> 31;
    return (x ^ sign) - sign;
}
inline Lanes Select(Lanes mask, Lanes a, Lanes b) {
    return (a & mask) | (b & ~mask);
}
inline i32 Total(Lanes x) {
    return x[0] + x[1] + x[2] + x[3];
}
inline Lanes Min(Lanes a, Lanes b) {
    return Select(a < b, a, b);
}
inline Lanes Max(Lanes a, Lanes b) {
    return Select(a > b, a, b);
}
inline Lanes Broadcast(u32 x) {
    return Lanes{(i32)x, (i32)x, (i32)x, (i32)x};
}
// Bit l set for each lane l that is all ones (a comparison's true).
inline u32 LaneMask(Lanes x) {
#if defined(__x86_64__)
    return (u32)_mm_movemask_ps((__m128)x);
#else
    return (x[0] & 1) | (x[1] & 2) | (x[2] & 4) | (x[3] & 8);
#endif
}
inline i32 LeastLane(Lanes x) {
    Lanes m = Min(x, __builtin_shufflevector(x, x, 2, 3, 0, 1));
    return m[0] < m[1] ? m[0] : m[1];
}
inline i32 GreatestLane(Lanes x) {
    Lanes m = Max(x, __builtin_shufflevector(x, x, 2, 3, 0, 1));
    return m[0] > m[1] ? m[0] : m[1];
}
// The same lanes unsigned, for logical shifts.
typedef u32 ULanes __attribute__((vector_size(16)));

// ---- Alpha blocks

__attribute__((always_inline)) inline void ImgDxtEncodeExplicitAlpha(u32 *words, const u32 *pixels) {
    words[0] = words[1] = 0;
    for (u32 i = 0; i < DXT_BLOCK_PIXELS; ++i) {
        u32 value = (ChannelA(pixels[i]) * 15 + 128) / 255;
        words[i >> 3] |= value << ((i & 7) * 4);
    }
}

void ImgDxtDecodeExplicitAlpha(u32 *pixels, const u8 *block) {
    u32 words[2] = {Load32(block), Load32(block + 4)};
    for (u32 i = 0; i < DXT_BLOCK_PIXELS; ++i) {
        u32 value = (words[i >> 3] >> ((i & 7) * 4)) & 15;
        pixels[i] = (pixels[i] & 0xffffff) | (value * 17) << 24;
    }
}

// The multiplier m of a divisor d from 1 to 255 such that (x * m) >> 20 is x / d for every x below 4096:
// m = ceil(2^20 / d) exceeds 2^20 / d by less than 1, so x * m / 2^20 exceeds x / d by less than
// 4096 / 2^20 < 1 / d, too little to reach the next whole number. x * m stays below 2^32.
struct ReciprocalTable {
    u32 multiplier[256];
};
constexpr ReciprocalTable MakeReciprocals() {
    ReciprocalTable table = {};
    for (u32 d = 1; d < 256; ++d) table.multiplier[d] = ((1u << 20) + d - 1) / d;
    return table;
}
constexpr ReciprocalTable s_reciprocals = MakeReciprocals();
inline u32 DivideReciprocal(u32 d) {
    return s_reciprocals.multiplier[d];
}

// Four pixels at a time. The numerators of the index divisions are at most (255 / 14 + 255) * 7 and
// (255 / 10 + 255) * 5, below 4096.
__attribute__((always_inline)) inline void ImgDxtEncodeInterpAlpha(u32 *words, const u32 *pixels) {
    Lanes alpha[4], lo = Broadcast(255), hi = {}, min = Broadcast(255), max = {};
    for (u32 k = 0; k < 4; ++k) {
        Lanes p;
        memcpy(&p, pixels + 4 * k, sizeof(p));
        Lanes a = (p >> 24) & 0xff;
        alpha[k] = a;
        // lo: the least alpha above 0, hi: the greatest below 255.
        lo = Min(lo, Select(a != 0, a, Broadcast(255)));
        hi = Max(hi, Select(a != 255, a, Lanes{}));
        min = Min(min, a);
        max = Max(max, a);
    }
    u32 low = LeastLane(lo), high = GreatestLane(hi), lowest = LeastLane(min), highest = GreatestLane(max);
    u64 indices = 0;
    u32 a0, a1;
    // Each lane's index, 3 bits, gathered into 12 bits per group of four.
    const Lanes fieldShift = {0, 3, 6, 9};
    auto pack = [&](Lanes index, u32 k) {
        Lanes field = index << fieldShift;
        indices |= (u64)(u32)(field[0] | field[1] | field[2] | field[3]) << (12 * k);
    };
    if (low < high && 7 * (high - low) >= 5 * (highest - lowest)) {
        // Eight values spread from min to max; the entry of each step, 4 bits each: {1, 7, 6, 5, 4, 3, 2, 0}.
        a0 = highest;
        a1 = lowest;
        u32 range = highest - lowest;
        Lanes reciprocal = Broadcast(DivideReciprocal(range)), base = Broadcast(range / 14 - lowest);
        for (u32 k = 0; k < 4; ++k) {
            Lanes step = (Lanes)((ULanes)((alpha[k] + base) * 7 * reciprocal) >> 20);
            ASSERT(Total(step > 7) == 0);
            pack((Broadcast(0x02345671) >> (step * 4)) & 7, k);
        }
    } else {
        // Six values between the extremes, with 0 and 255 exact; the entry of each step, 4 bits each:
        // {0, 2, 3, 4, 5, 1}.
        u32 e = low < 254 ? low : 254, f = high > e + 1 ? high : e + 1;
        a0 = e;
        a1 = f;
        Lanes reciprocal = Broadcast(DivideReciprocal(f - e)), base = Broadcast((f - e) / 10 - e);
        for (u32 k = 0; k < 4; ++k) {
            Lanes a = alpha[k], between = (a != 0) & (a != 255);
            // Alphas 0 and 255 count as e here; their entries are 6 and 7.
            Lanes position =
                (Lanes)((ULanes)((Select(between, a, Broadcast(e)) + base) * 5 * reciprocal) >> 20);
            ASSERT(Total(position > 5) == 0);
            Lanes entry = (Broadcast(0x154320) >> (position * 4)) & 7;
            pack(Select(between, entry, Select(a == 0, Broadcast(6), Broadcast(7))), k);
        }
    }
    words[0] = a0 | a1 << 8 | (u32)(indices << 16);
    words[1] = (u32)(indices >> 16);
}

void ImgDxtDecodeInterpAlpha(u32 *pixels, const u8 *block) {
    u32 values[8];
    AlphaPalette(block[0], block[1], values);
    u64 indices = 0;
    for (u32 i = 0; i < 6; ++i) indices |= (u64)block[2 + i] << (8 * i);
    for (u32 i = 0; i < DXT_BLOCK_PIXELS; ++i)
        pixels[i] = (pixels[i] & 0xffffff) | values[(indices >> (3 * i)) & 7] << 24;
}

// ---- The colour encoder

// Luma and chroma scaled so that white has luma 65793 * 255; chroma centred on 0x7FFF80. All fit 24 bits,
// so an error of 2 |dY| + |dU| + |dV| stays below 2^27 per pixel and 2^31 for a block.
struct Yuv {
    i32 y, u, v;
};

constexpr u32 Y = 0, U = 1, V = 2;

// Luma and chroma of four colours given as channels.
__attribute__((always_inline)) inline void ToYuv(Lanes r, Lanes g, Lanes b, Lanes *yuv) {
    yuv[Y] = 13992 * r + 47053 * g + 4748 * b;
    yuv[U] = 32897 * b - 7540 * r - 25356 * g + 0x7FFF80;
    yuv[V] = 32897 * r - 29881 * g - 3015 * b + 0x7FFF80;
}

// Luma and chroma of four colours (alpha ignored).
__attribute__((always_inline)) inline void ToYuv(Lanes p, Lanes *yuv) {
    ToYuv((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff, yuv);
}

// The pixels of a block in luma and chroma, four pixels to a group of lanes (pixel i in group i / 4, lane
// i % 4). Transparent pixels hold 0 and are masked out.
struct ColorBlock {
    Lanes yuv[3][4];
    Lanes opaque[4]; // -1 for an opaque pixel
    u32 opaqueMask;  // bit i set for an opaque pixel
    u32 opaqueCount;
    i32 sum[3]; // blue, green and red summed over the opaque pixels
    Yuv minimum, maximum;
};

// Luma, chroma, channel sums and ranges of the pixels whose alpha is at least threshold (those in
// opaqueMask, pixel i in bit i).
__attribute__((always_inline)) void ImgDxtGatherColors(const u32 *pixels, u32 threshold, u32 opaqueMask,
                                                       ColorBlock *block) {
    block->opaqueMask = opaqueMask;
    block->opaqueCount = (u32)__builtin_popcount(opaqueMask);
    const Lanes none = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    Lanes sum[3] = {}, low[3] = {none, none, none}, high[3] = {};
    for (u32 k = 0; k < 4; ++k) {
        Lanes p;
        memcpy(&p, pixels + 4 * k, sizeof(p));
        Lanes opaque = ((p >> 24) & 0xff) >= (i32)threshold;
        Lanes r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff, yuv[3];
        ToYuv(p, yuv);
        for (u32 c = 0; c < 3; ++c) {
            // Every value is at least 0: a transparent pixel counts as 0 for the maximum, as none for the
            // minimum.
            Lanes value = yuv[c] & opaque, lowest = Select(opaque, yuv[c], none);
            block->yuv[c][k] = value;
            low[c] = Select(lowest < low[c], lowest, low[c]);
            high[c] = Select(value > high[c], value, high[c]);
        }
        block->opaque[k] = opaque;
        sum[0] += b & opaque;
        sum[1] += g & opaque;
        sum[2] += r & opaque;
    }
    i32 range[2][3];
    for (u32 c = 0; c < 3; ++c) {
        block->sum[c] = Total(sum[c]);
        range[0][c] = LeastLane(low[c]);
        range[1][c] = GreatestLane(high[c]);
    }
    block->minimum = {range[0][Y], range[0][U], range[0][V]};
    block->maximum = {range[1][Y], range[1][U], range[1][V]};
}

struct Palette {
    u32 rgb[4];
    Lanes yuv[3]; // luma and chroma, entry e in lane e
};

__attribute__((always_inline)) void ImgDxtBuildPalette(const u32 endpoint[2], bool transparent,
                                                       Palette *palette) {
    ASSERT(endpoint[0] == endpoint[1] || (endpoint[0] > endpoint[1]) == (!transparent));
    // The four entries at once, entry e in lane e, each channel as ColorPalette gives it. With the end
    // points' channel a and b in lanes as x = (a, b, a, b) and y = (a, b, b, a), the sums x + x + y are
    // 3a, 3b, 2a + b and a + 2b, and x + y in the upper lanes a + b; then (sum + 1) / divisor, where a whole
    // end point has weight 3 and divisor 3. Below 2^16, v / 3 is (v * 0xAAAB) >> 17 and v / 2 is
    // (v * 0x10000) >> 17.
    bool four = endpoint[0] > endpoint[1];
    Lanes twice = four ? Broadcast(0xFFFFFFFF) : Lanes{-1, -1, 0, 0};
    Lanes divide = four ? Broadcast(0xAAAB) : Lanes{0xAAAB, 0xAAAB, 0x10000, 0x10000};
    Lanes a = {(i32)endpoint[0], (i32)endpoint[1], (i32)endpoint[0], (i32)endpoint[1]},
          b = __builtin_shufflevector(a, a, 0, 1, 3, 2);
    // A 5- or 6-bit field widened to 8 bits (as s_expand5 and s_expand6), then the entries.
    auto channel = [&](u32 shift, u32 mask, u32 up, u32 down) {
        Lanes x = (a >> (i32)shift) & (i32)mask, y = (b >> (i32)shift) & (i32)mask;
        x = x << (i32)up | x >> (i32)down;
        y = y << (i32)up | y >> (i32)down;
        return (Lanes)((ULanes)((x + y + (x & twice) + 1) * divide) >> 17);
    };
    Lanes r = channel(11, 31, 3, 2), g = channel(5, 63, 2, 4), bl = channel(0, 31, 3, 2);
    Lanes rgb = r << 16 | g << 8 | bl;
    memcpy(palette->rgb, &rgb, sizeof(rgb));
    ToYuv(r, g, bl, palette->yuv);
}

struct Match {
    u32 error;
    u32 low, high; // bit 0 and bit 1 of each pixel's chosen entry, pixel i in bit i
    i32 sum[3];    // blue, green, red: pixel minus chosen entry
};

// The chosen entries of the pixels as bits (low and high as in Match), and the sums of pixel minus chosen
// entry: the pixels' own sums less each entry times the opaque pixels that chose it.
__attribute__((always_inline)) void MatchSums(const ColorBlock &block, const Palette &palette, u32 low,
                                              u32 high, Match *match) {
    match->low = low;
    match->high = high;
    u32 opaque = block.opaqueMask;
    u32 n[4] = {0, (u32)__builtin_popcount(low & ~high & opaque),
                (u32)__builtin_popcount(~low & high & opaque), (u32)__builtin_popcount(low & high & opaque)};
    n[0] = block.opaqueCount - n[1] - n[2] - n[3];
    for (u32 c = 0; c < 3; ++c) {
        i32 sum = block.sum[c];
        for (u32 e = 0; e < 4; ++e) sum -= (i32)(n[e] * ((palette.rgb[e] >> (8 * c)) & 0xff));
        match->sum[c] = sum;
    }
}

// Every opaque pixel takes its nearest entry among the first ENTRIES (the lower one on ties). A match whose
// error reaches bound is of no use to the caller: once the pixels matched so far reach it, the match ends
// with the error 0xFFFFFFFF and its indices and sums unset; the sums are only filled in below bound.
template <u32 ENTRIES>
__attribute__((always_inline)) void MatchEntries(const ColorBlock &block, const Palette &palette, u32 bound,
                                                 Match *match) {
    Lanes total = {};
    u32 low = 0, high = 0;
    for (u32 k = 0; k < 4; ++k) {
        if (k && (u32)total[0] + (u32)total[1] + (u32)total[2] + (u32)total[3] >= bound) {
            match->error = 0xFFFFFFFF;
            return;
        }
        const Lanes *entry = palette.yuv;
        Lanes best = 2 * Abs(block.yuv[Y][k] - entry[Y][0]) + Abs(block.yuv[U][k] - entry[U][0]) +
                     Abs(block.yuv[V][k] - entry[V][0]);
        Lanes bestIndex = {};
        for (u32 e = 1; e < ENTRIES; ++e) {
            Lanes error = 2 * Abs(block.yuv[Y][k] - entry[Y][e]) + Abs(block.yuv[U][k] - entry[U][e]) +
                          Abs(block.yuv[V][k] - entry[V][e]);
            Lanes closer = error < best, index = {(i32)e, (i32)e, (i32)e, (i32)e};
            best = Select(closer, error, best);
            bestIndex = Select(closer, index, bestIndex);
        }
        total += best & block.opaque[k];
        for (u32 lane = 0; lane < 4; ++lane) {
            low |= ((u32)bestIndex[lane] & 1) << (4 * k + lane);
            high |= ((u32)bestIndex[lane] >> 1) << (4 * k + lane);
        }
    }
    match->error = (u32)total[0] + (u32)total[1] + (u32)total[2] + (u32)total[3];
    if (match->error < bound) MatchSums(block, palette, low, high, match);
}

#if defined(__x86_64__)
// The same match eight pixels at a time, where the processor has AVX2. It ends only once every pixel is
// matched: the second eight cost less than a mispredicted branch.
__attribute__((target("avx2"), always_inline)) inline u32 TotalAvx2(__m256i x) {
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(x), _mm256_extracti128_si256(x, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4e));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xb1));
    return (u32)_mm_cvtsi128_si32(s);
}

// 2 |dY| + |dU| + |dV| of eight pixels against one entry.
__attribute__((target("avx2"), always_inline)) inline __m256i DistanceAvx2(const __m256i *pixel,
                                                                           const __m256i *entry) {
    __m256i dy = _mm256_abs_epi32(_mm256_sub_epi32(pixel[Y], entry[Y]));
    __m256i du = _mm256_abs_epi32(_mm256_sub_epi32(pixel[U], entry[U]));
    __m256i dv = _mm256_abs_epi32(_mm256_sub_epi32(pixel[V], entry[V]));
    return _mm256_add_epi32(_mm256_add_epi32(_mm256_add_epi32(dy, dy), du), dv);
}

template <u32 ENTRIES>
__attribute__((target("avx2"))) void MatchEntriesAvx2(const ColorBlock &block, const Palette &palette,
                                                      u32 bound, Match *match) {
    __m256i entry[ENTRIES][3];
    for (u32 e = 0; e < ENTRIES; ++e) {
        for (u32 c = 0; c < 3; ++c) entry[e][c] = _mm256_set1_epi32(palette.yuv[c][e]);
    }
    __m256i total = _mm256_setzero_si256();
    u32 low = 0, high = 0;
    for (u32 h = 0; h < 2; ++h) {
        __m256i pixel[3];
        for (u32 c = 0; c < 3; ++c) pixel[c] = _mm256_loadu_si256((const __m256i *)&block.yuv[c][2 * h]);
        __m256i best = DistanceAvx2(pixel, entry[0]), bestIndex = _mm256_setzero_si256();
        for (u32 e = 1; e < ENTRIES; ++e) {
            __m256i error = DistanceAvx2(pixel, entry[e]);
            __m256i closer = _mm256_cmpgt_epi32(best, error);
            best = _mm256_min_epi32(best, error);
            bestIndex = _mm256_blendv_epi8(bestIndex, _mm256_set1_epi32((i32)e), closer);
        }
        __m256i opaque = _mm256_loadu_si256((const __m256i *)&block.opaque[2 * h]);
        total = _mm256_add_epi32(total, _mm256_and_si256(best, opaque));
        low |= (u32)_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(bestIndex, 31))) << (8 * h);
        high |= (u32)_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(bestIndex, 30))) << (8 * h);
    }
    match->error = TotalAvx2(total);
    if (match->error < bound) MatchSums(block, palette, low, high, match);
}
#endif

// Entries 0 to 2 in transparent mode, 0 to 3 otherwise; bound as for MatchEntries.
template <bool WIDE>
__attribute__((always_inline)) void ImgDxtMatchPalette(const ColorBlock &block, const Palette &palette,
                                                       bool transparent, u32 bound, Match *match) {
#if defined(__x86_64__)
    if (WIDE) {
        if (transparent) {
            MatchEntriesAvx2<3>(block, palette, bound, match);
        } else {
            MatchEntriesAvx2<4>(block, palette, bound, match);
        }
        return;
    }
#endif
    if (transparent) {
        MatchEntries<3>(block, palette, bound, match);
    } else {
        MatchEntries<4>(block, palette, bound, match);
    }
}

// Bit i of a 16-bit value moved to bit 2 i.
__attribute__((always_inline)) inline u32 SpreadBits(u32 x) {
    x = (x | x << 8) & 0x00FF00FF;
    x = (x | x << 4) & 0x0F0F0F0F;
    x = (x | x << 2) & 0x33333333;
    return (x | x << 1) & 0x55555555;
}

// The index word of a match: 2 bits per pixel, pixel 0 lowest; transparent pixels take index 3.
__attribute__((always_inline)) u32 ImgDxtIndexWord(const ColorBlock &block, const Match &match) {
    u32 indices = SpreadBits(match.low) | SpreadBits(match.high) << 1;
    u32 opaqueBits = SpreadBits(block.opaqueMask) * 3;
    return (indices & opaqueBits) | ~opaqueBits;
}

inline u32 Clamp8(i64 value) {
    return value < 0 ? 0 : value > 255 ? 255 : (u32)value;
}

// Fitted values are clamped to the unsigned 32-bit range and truncated.
__attribute__((always_inline)) inline u32 ClampFit(double value) {
    if (value < 0.0) return 0;
    if (value > 4294967295.0) return 0xFFFFFFFFu;
    return (u32)value;
}

__attribute__((always_inline)) void ImgDxtLineEndpoints(const u32 low[3], const u32 high[3], bool transparent,
                                                        u32 endpoint[2]);

// The moments of the end-point fit, var = sum of d * d and cov[j] = sum of d * (component other[j]) over the
// opaque pixels with d = (axis component) - mean, exactly as the fit's pixel-order sums of doubles give
// them, where that is sure without those sums. For a count n that is a power of two the mean (sumAxis / n)
// and every d are exact, and with E = n * d (whole numbers below 2^28) every product is a whole number
// scaled by a power of two: var is sum(E * E) / n^2 and cov[j] sum(E * x) / n. While sum(E * E) stays
// below 2^53, so does every partial sum of var, and (Cauchy-Schwarz, x below 2^24) every partial sum of
// sum(|E| * x): each addition is then exact, in any order. false: the fit sums in pixel order.
__attribute__((always_inline)) bool ImgDxtExactMoments(const ColorBlock &block, u32 axis, const u32 other[2],
                                                       u32 sumAxis, double *var, double cov[2]) {
    u32 n = block.opaqueCount;
    if (n & (n - 1)) return false;
    typedef i64 Longs __attribute__((vector_size(32)));
    Longs squares = {}, products[2] = {};
    for (u32 k = 0; k < 4; ++k) {
        // Transparent pixels hold 0: their E is masked out.
        Lanes e = ((i32)n * block.yuv[axis][k] - (i32)sumAxis) & block.opaque[k];
        Longs wide = __builtin_convertvector(e, Longs);
        squares += wide * wide;
        for (u32 j = 0; j < 2; ++j)
            products[j] += wide * __builtin_convertvector(block.yuv[other[j]][k], Longs);
    }
    u64 sumSquares = (u64)(squares[0] + squares[1] + squares[2] + squares[3]);
    if (sumSquares >= (u64)1 << 53) return false;
    // Division by a power of two is multiplication by its reciprocal, exactly.
    double reciprocal = 1.0 / n;
    *var = (double)sumSquares * (reciprocal * reciprocal);
    for (u32 j = 0; j < 2; ++j)
        cov[j] = (double)(products[j][0] + products[j][1] + products[j][2] + products[j][3]) * reciprocal;
    return true;
}

__attribute__((always_inline)) void ImgDxtFindEndpoints(const ColorBlock &block, u32 endpoint[2]) {
    const Yuv &minimum = block.minimum, &maximum = block.maximum;
    // The axis of the widest range, luma counting double; ties keep the earlier of Y, U, V.
    u32 range[3] = {2 * (u32)(maximum.y - minimum.y), (u32)(maximum.u - minimum.u),
                    (u32)(maximum.v - minimum.v)};
    u32 axis = range[0] < range[1] ? U : Y;
    if ((range[0] > range[1] ? range[0] : range[1]) < range[2]) axis = V;
    auto component = [](const Yuv &c, u32 k) { return (u32)(k == Y ? c.y : k == U ? c.u : c.v); };

    u32 low[3], high[3];
    low[axis] = component(minimum, axis);
    high[axis] = component(maximum, axis);
    double n = block.opaqueCount;
    // The plain sums are whole numbers below 2^28, exact in any order; transparent pixels hold 0.
    u32 other[2] = {axis == Y ? U : Y, axis == V ? U : V};
    u32 sumAxis =
        (u32)Total(block.yuv[axis][0] + block.yuv[axis][1] + block.yuv[axis][2] + block.yuv[axis][3]);
    double sumX = sumAxis;
    double sumJ[2];
    for (u32 j = 0; j < 2; ++j) {
        const Lanes *lanes = block.yuv[other[j]];
        sumJ[j] = (u32)Total(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
    }
    double mean = sumX / n;
    // The other two components as straight lines over the axis, by least squares; the products summed in
    // pixel order.
    double var, cov[2];
    if (!ImgDxtExactMoments(block, axis, other, sumAxis, &var, cov)) {
        // The components as doubles first (exact: all below 2^24), four at a time.
        typedef double Doubles __attribute__((vector_size(32)));
        double x[3][DXT_BLOCK_PIXELS];
        const u32 rows[3] = {axis, other[0], other[1]};
        for (u32 r = 0; r < 3; ++r)
            for (u32 k = 0; k < 4; ++k) {
                Doubles value = __builtin_convertvector(block.yuv[rows[r]][k], Doubles);
                memcpy(&x[r][4 * k], &value, sizeof(value));
            }
        var = 0.0, cov[0] = cov[1] = 0.0;
        for (u32 opaque = block.opaqueMask; opaque; opaque &= opaque - 1) {
            u32 i = (u32)__builtin_ctz(opaque);
            double d = x[0][i] - mean;
            var += d * d;
            cov[0] += d * x[1][i];
            cov[1] += d * x[2][i];
        }
    }
    for (u32 j = 0; j < 2; ++j) {
        double slope = 0.0, offset;
        // A power of two divides as its reciprocal multiplies, exactly.
        bool power = !(block.opaqueCount & (block.opaqueCount - 1));
        double ratio = cov[j] / var;
        if (var >= 1.0 && (ratio <= 100.0 && ratio >= -100.0)) {
            slope = ratio;
            offset = power ? (sumJ[j] - slope * sumX) * (1.0 / n) : (sumJ[j] - slope * sumX) / n;
        } else {
            offset = power ? sumJ[j] * (1.0 / n) : sumJ[j] / n;
        }
        low[other[j]] = ClampFit(slope * low[axis] + offset);
        high[other[j]] = ClampFit(slope * high[axis] + offset);
    }
    ImgDxtLineEndpoints(low, high, block.opaqueCount < DXT_BLOCK_PIXELS, endpoint);
}

// The end points of the line from low to high (luma and chroma), in the order of the block's mode.
__attribute__((always_inline)) void ImgDxtLineEndpoints(const u32 low[3], const u32 high[3], bool transparent,
                                                        u32 endpoint[2]) {
    u32 a = ImgDxtYuvToRgb(low[Y], low[U], low[V]), b = ImgDxtYuvToRgb(high[Y], high[U], high[V]);
    // The low point rounded down, the high point up.
    u32 first = (ChannelB(a) * 31) / 255 | ((ChannelG(a) * 63) / 255) << 5 | ((ChannelR(a) * 31) / 255) << 11;
    u32 second = (ChannelB(b) * 31 + 254) / 255 | ((ChannelG(b) * 63 + 254) / 255) << 5 |
                 ((ChannelR(b) * 31 + 254) / 255) << 11;
    if (first == second) {
        if ((second & 31) == 31) {
            --first;
        } else {
            ++second;
        }
    }
    if ((first < second) != transparent) {
        u32 t = first;
        first = second;
        second = t;
    }
    endpoint[0] = first;
    endpoint[1] = second;
}

// The match of a block's pixels against the palettes of the refinement, WIDE as ImgDxtMatchPalette.
template <bool WIDE> struct BlockSearch {
    typedef Match Result;
    const ColorBlock &block;
    bool transparent;

    __attribute__((always_inline)) void Try(const u32 pair[2], u32 bound, Match *match) const {
        Palette palette;
        ImgDxtBuildPalette(pair, transparent, &palette);
        ImgDxtMatchPalette<WIDE>(block, palette, transparent, bound, match);
    }
    __attribute__((always_inline)) u32 IndexWord(const Match &match) const {
        return ImgDxtIndexWord(block, match);
    }
};

// A block whose opaque pixels share one colour. Every error and sum of the block's search is the count of
// opaque pixels times the one pixel's, and comparisons (the early stop's included) scale with it: the
// search decides as on the whole block, one pixel matched instead of sixteen.
struct FlatMatch {
    u32 error; // the count times the pixel's error; 0xFFFFFFFF when not below the bound
    u32 index;
    i32 sum[3]; // blue, green, red: the pixel minus the chosen entry (the block's sums divided by the count)
};

// The search's result for a flat block: it depends on the colour and the mode alone.
struct FlatResult {
    u32 key; // the colour, bit 24 for three-colour mode, bit 25 once filled
    u32 endpoints;
    u32 index; // the entry every opaque pixel takes
};

struct FlatSearch {
    typedef FlatMatch Result;
    u32 color;    // 0x00RRGGBB
    Lanes yuv[3]; // its luma and chroma in every lane
    u32 count;
    u32 opaqueMask; // pixel i in bit i
    bool transparent;

    __attribute__((always_inline)) void Try(const u32 pair[2], u32 bound, FlatMatch *match) const {
        Palette palette;
        ImgDxtBuildPalette(pair, transparent, &palette);
        Lanes distance =
            2 * Abs(yuv[Y] - palette.yuv[Y]) + Abs(yuv[U] - palette.yuv[U]) + Abs(yuv[V] - palette.yuv[V]);
        // The nearest entry, the lower one on ties.
        u32 index = 0, best = (u32)distance[0];
        for (u32 e = 1; e < (transparent ? 3u : 4u); ++e) {
            if ((u32)distance[e] < best) {
                best = (u32)distance[e];
                index = e;
            }
        }
        match->error = count * best;
        if (match->error >= bound) {
            match->error = 0xFFFFFFFF;
            return;
        }
        match->index = index;
        for (u32 c = 0; c < 3; ++c)
            match->sum[c] = (i32)((color >> (8 * c)) & 0xff) - (i32)((palette.rgb[index] >> (8 * c)) & 0xff);
    }
    __attribute__((always_inline)) u32 IndexWord(const FlatMatch &match) const {
        u32 opaqueBits = SpreadBits(opaqueMask) * 3;
        return (match.index * 0x55555555u & opaqueBits) | ~opaqueBits;
    }
};

// One step up or down in one channel's field of an RGB 565 value, wrapping inside the field.
__attribute__((always_inline)) inline u32 StepChannel(u32 c, u32 channel, bool up) {
    static const u32 shift[3] = {0, 5, 11}, mask[3] = {31, 63, 31};
    u32 field = (c >> shift[channel]) & mask[channel];
    field = (up ? field + 1 : field - 1) & mask[channel];
    return (c & ~(mask[channel] << shift[channel])) | field << shift[channel];
}

// Refinement from the fitted end points: move one end point one step in one channel at a time, towards
// where the pixels lie; an improvement retries the same move from the new best. The best error never
// grows, so a pair tried before cannot beat it again: such a pair is passed over without a match. n is the
// count of opaque pixels. Writes the colour block's two words.
template <bool EARLY_STOP, class SEARCH>
__attribute__((always_inline)) void ImgDxtRefine(const SEARCH &search, u32 n, bool transparent, u32 pair[2],
                                                 u32 *words) {
    u32 best = 0xFFFFFFFF, bestPair[2] = {pair[0], pair[1]};
    u32 tried[64], triedCount = 0;
    // The best match and the one being tried take turns in two slots.
    typename SEARCH::Result slots[2];
    u32 bestSlot = 0;
    for (u32 t = 0;;) {
        u32 key = pair[0] | pair[1] << 16;
        bool seen = false;
        for (u32 i = 0; i < triedCount && !seen; ++i) seen = tried[i] == key;
        typename SEARCH::Result &match = slots[bestSlot ^ 1];
        if (seen) {
            match.error = 0xFFFFFFFF;
        } else {
            if (triedCount < sizeof(tried) / sizeof(tried[0])) tried[triedCount++] = key;
            search.Try(pair, best, &match);
        }
        if (match.error < best) {
            best = match.error;
            bestPair[0] = pair[0];
            bestPair[1] = pair[1];
            bestSlot ^= 1;
            if (EARLY_STOP && match.error < n << 19) break;
            if (t > 0) --t;
        }
        u32 channel = t / 2, which = t % 2;
        if (channel == 3) break;
        pair[0] = bestPair[0];
        pair[1] = bestPair[1];
        pair[which] = StepChannel(pair[which], channel, slots[bestSlot].sum[channel] > 0);
        if ((pair[0] < pair[1]) != transparent) {
            u32 swap = pair[0];
            pair[0] = pair[1];
            pair[1] = swap;
        }
        ++t;
    }
    words[0] = bestPair[0] | bestPair[1] << 16;
    words[1] = search.IndexWord(slots[bestSlot]);
}

// Encodes the colour block of 16 pixels; pixels whose alpha is below threshold are transparent. WIDE: the
// match takes eight pixels at a time, and the whole search is compiled for AVX2.
template <bool EARLY_STOP, bool WIDE>
__attribute__((always_inline)) void EncodeColorRoad(const u32 *pixels, u32 threshold, u32 *words) {
    // The opaque pixels, and whether they all have the colour of the first of them.
    Lanes p[4], opaque[4];
    u32 opaqueMask = 0;
    for (u32 k = 0; k < 4; ++k) {
        memcpy(&p[k], pixels + 4 * k, sizeof(p[k]));
        opaque[k] = ((p[k] >> 24) & 0xff) >= (i32)threshold;
        opaqueMask |= LaneMask(opaque[k]) << (4 * k);
    }
    if (!opaqueMask) {
        // All transparent: end points one apart around pixel 0's colour, three-colour mode.
        u32 c = s_reduce5[ChannelR(pixels[0])] << 11 | s_reduce6[ChannelG(pixels[0])] << 5 |
                s_reduce5[ChannelB(pixels[0])];
        u32 low = c ? c - 1 : 0, high = c ? c : 1;
        words[0] = low | high << 16;
        words[1] = 0xFFFFFFFF;
        return;
    }
    u32 first = pixels[__builtin_ctz(opaqueMask)] & 0xffffff;
    Lanes differ = {};
    for (u32 k = 0; k < 4; ++k) differ |= (p[k] ^ Broadcast(first)) & 0xffffff & opaque[k];
    u32 n = (u32)__builtin_popcount(opaqueMask);
    bool transparent = n < DXT_BLOCK_PIXELS;
    u32 pair[2];
    if (!LaneMask(differ != 0)) {
        // Flat blocks come in runs of one colour (a background, a border): the last results by colour and
        // mode, per thread and road.
        static thread_local FlatResult t_flatResults[64];
        u32 key = first | (u32)transparent << 24 | 1u << 25;
        FlatResult &result = t_flatResults[(first * 0x9E3779B1u) >> 26];
        u32 opaqueBits = SpreadBits(opaqueMask) * 3;
        if (result.key == key) {
            words[0] = result.endpoints;
            words[1] = (result.index * 0x55555555u & opaqueBits) | ~opaqueBits;
            return;
        }
        FlatSearch search;
        search.color = first;
        Lanes p = {(i32)first, (i32)first, (i32)first, (i32)first};
        ToYuv(p, search.yuv);
        search.count = n;
        search.opaqueMask = opaqueMask;
        search.transparent = transparent;
        // The fitted line of n equal pixels is the point itself.
        u32 point[3] = {(u32)search.yuv[Y][0], (u32)search.yuv[U][0], (u32)search.yuv[V][0]};
        ImgDxtLineEndpoints(point, point, transparent, pair);
        ImgDxtRefine<EARLY_STOP>(search, n, transparent, pair, words);
        result = {key, words[0], (words[1] >> (2 * __builtin_ctz(opaqueMask))) & 3};
        return;
    }
    ColorBlock block;
    ImgDxtGatherColors(pixels, threshold, opaqueMask, &block);
    ImgDxtFindEndpoints(block, pair);
    ImgDxtRefine<EARLY_STOP>(BlockSearch<WIDE>{block, transparent}, n, transparent, pair, words);
}

// A whole block on one road; the AVX2 road compiles all of it, alpha blocks included, for AVX2.
template <bool EARLY_STOP, bool WIDE>
__attribute__((always_inline)) void EncodeBlockRoad(u32 *words, u32 *resultCount, u32 *pixels, u32 alphaEnc,
                                                    u32 mode) {
    if (mode == BLT_MODE_LUMINANCE) {
        for (u32 i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            u32 c = pixels[i], l = ChannelR(c);
            if (ChannelG(c) > l) l = ChannelG(c);
            if (ChannelB(c) > l) l = ChannelB(c);
            pixels[i] = (c & 0xffffff) | l << 24;
        }
    }
    u32 count = 0;
    u8 alphaBlock[8];
    if (alphaEnc == BLT_KIND_EXPLICIT_ALPHA || alphaEnc == BLT_KIND_INTERPOLATED_ALPHA) {
        if (alphaEnc == BLT_KIND_EXPLICIT_ALPHA) {
            ImgDxtEncodeExplicitAlpha(words, pixels);
        } else {
            ImgDxtEncodeInterpAlpha(words, pixels);
        }
        memcpy(alphaBlock, words, 8);
        count = 2;
    }
    if (mode == BLT_MODE_ALPHA_ONLY) {
        *resultCount = count;
        return;
    }
    if (mode != BLT_MODE_PLAIN) {
        // What follows sees the alpha as the block stores it.
        if (alphaEnc == BLT_KIND_EXPLICIT_ALPHA) ImgDxtDecodeExplicitAlpha(pixels, alphaBlock);
        if (alphaEnc == BLT_KIND_INTERPOLATED_ALPHA) ImgDxtDecodeInterpAlpha(pixels, alphaBlock);
    }
    if (mode == BLT_MODE_PREMULTIPLIED) {
        for (u32 i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            u32 c = pixels[i], a = ChannelA(c);
            pixels[i] = (c & 0xff000000) | Rgb((ChannelR(c) * a + 128) / 255, (ChannelG(c) * a + 128) / 255,
                                               (ChannelB(c) * a + 128) / 255);
        }
    } else if (mode == BLT_MODE_LUMINANCE) {
        for (u32 i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            u32 c = pixels[i], a = ChannelA(c);
            if (!a) {
                pixels[i] = 0;
                continue;
            }
            auto divide = [a](u32 v) {
                u32 q = (v * 255 + a / 2) / a;
                return q > 255 ? 255u : q;
            };
            pixels[i] = (c & 0xff000000) | Rgb(divide(ChannelR(c)), divide(ChannelG(c)), divide(ChannelB(c)));
        }
    }
    EncodeColorRoad<EARLY_STOP, WIDE>(pixels, alphaEnc == BLT_KIND_COLOR ? 128 : 0, words + count);
    *resultCount = count + 2;
}

#if defined(__x86_64__)
template <bool EARLY_STOP>
__attribute__((target("avx2"))) void EncodeBlockAvx2(u32 *words, u32 *resultCount, u32 *pixels, u32 alphaEnc,
                                                     u32 mode) {
    EncodeBlockRoad<EARLY_STOP, true>(words, resultCount, pixels, alphaEnc, mode);
}
#endif

template <bool EARLY_STOP>
void EncodeBlock(u32 *words, u32 *resultCount, u32 *pixels, u32 alphaEnc, u32 mode) {
#if defined(__x86_64__)
    if (CpuHas(CPU_FEATURE_AVX2)) {
        EncodeBlockAvx2<EARLY_STOP>(words, resultCount, pixels, alphaEnc, mode);
        return;
    }
#endif
    EncodeBlockRoad<EARLY_STOP, false>(words, resultCount, pixels, alphaEnc, mode);
}

// Widening of a 5- or 6-bit field.
inline u32 Widen(u32 value, u32 bits) {
    return bits == 5 ? (value << 3 | value >> 2) : (value << 2 | value >> 4);
}

} // namespace

u32 ImgDxtYuvToRgb(u32 y, u32 u, u32 v) {
    i64 Y = y, U = u, V = v;
    i64 r = ((65536 * Y + 103197 * V + 0x71A00000ll) >> 32) - 202;
    i64 g = ((65536 * Y - 12272 * U - 30688 * V + 0xE8400000ll) >> 32) + 83;
    i64 b = ((65536 * Y + 121613 * U + 0x79B00000ll) >> 32) - 238;
    return Rgb(Clamp8(r), Clamp8(g), Clamp8(b));
}

void ImgDxtEncodeBlock(u32 *words, u32 *resultCount, u32 *pixels, u32 alphaEnc, u32 mode) {
    EncodeBlock<true>(words, resultCount, pixels, alphaEnc, mode);
}

void ImgDxtEncodeBlockExhaustive(u32 *words, u32 *resultCount, u32 *pixels, u32 alphaEnc, u32 mode) {
    EncodeBlock<false>(words, resultCount, pixels, alphaEnc, mode);
}

void ImgDxtDecodeBlock(u32 *pixels, const void *blockBytes, u32 alphaEnc, u32 mode) {
    const u8 *block = (const u8 *)blockBytes;
    if (mode == BLT_MODE_ALPHA_ONLY) {
        for (u32 i = 0; i < DXT_BLOCK_PIXELS; ++i) pixels[i] = 0;
    } else {
        const u8 *color = alphaEnc == BLT_KIND_COLOR ? block : block + 8;
        u32 c0 = Load16(color), c1 = Load16(color + 2), indices = Load32(color + 4);
        u32 palette[4];
        ColorPalette(c0, c1, palette);
        if (alphaEnc == BLT_KIND_COLOR) {
            palette[0] |= 0xff000000;
            palette[1] |= 0xff000000;
            palette[2] |= 0xff000000;
            if (c0 > c1) palette[3] |= 0xff000000;
        }
        for (u32 i = 0; i < DXT_BLOCK_PIXELS; ++i) pixels[i] = palette[(indices >> (2 * i)) & 3];
    }
    switch (alphaEnc) {
    case BLT_KIND_COLOR: break;
    case BLT_KIND_EXPLICIT_ALPHA: ImgDxtDecodeExplicitAlpha(pixels, block); break;
    case BLT_KIND_INTERPOLATED_ALPHA: ImgDxtDecodeInterpAlpha(pixels, block); break;
    default: FATAL("No valid case for switch variable 'alphaEnc'");
    }
    if (mode == BLT_MODE_PREMULTIPLIED) {
        for (u32 i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            u32 c = pixels[i], a = ChannelA(c);
            if (!a) continue;
            auto divide = [a](u32 v) {
                u32 q = (v * 255 + a / 2) / a;
                return q > 255 ? 255u : q;
            };
            pixels[i] = (c & 0xff000000) | Rgb(divide(ChannelR(c)), divide(ChannelG(c)), divide(ChannelB(c)));
        }
    } else if (mode == BLT_MODE_LUMINANCE) {
        for (u32 i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            u32 c = pixels[i], a = ChannelA(c);
            pixels[i] = 0xff000000 | Rgb((ChannelR(c) * a + 128) / 255, (ChannelG(c) * a + 128) / 255,
                                         (ChannelB(c) * a + 128) / 255);
        }
    }
}

void ImgDxtEncodeAlphaBlock(u32 *words, const u32 *pixels) {
    ImgDxtEncodeInterpAlpha(words, pixels);
}

void ImgDxtDecodeAlphaBlock(u32 *pixels, const void *block) {
    ImgDxtDecodeInterpAlpha(pixels, (const u8 *)block);
}

void ImgDxtSolidAlphaBlock(u32 *words, u32 alpha) {
    ASSERTMSG(alpha <= 0xff, "alpha <= 0xff");
    words[0] = alpha | alpha << 8;
    words[1] = 0;
}

void ImgDxtEncodeSolid(u32 *words, u32 color, bool allowThreeColor) {
    // Per channel (blue, green, red): the lower representable value L and where the colour lies between L
    // and L + 1, in twelfths.
    static const u32 bits[3] = {5, 6, 5}, shift[3] = {0, 5, 11};
    u32 first = 0, second = 0, sum = 0, differing = 0;
    for (u32 c = 0; c < 3; ++c) {
        u32 x = (color >> (8 * c)) & 0xff;
        u32 low = bits[c] == 5 ? (x - (x >> 5)) >> 3 : (x - (x >> 6)) >> 2;
        u32 base = Widen(low, bits[c]);
        u32 f = x == base ? 0 : 12 * (x - base) / (Widen(low + 1, bits[c]) - base);
        u32 a, b;
        if (f < 2) {
            a = b = low;
        } else if (f < 6) {
            a = low, b = low + 1;
        } else if (f < 10) {
            a = low + 1, b = low;
        } else {
            a = b = low + 1;
        }
        first |= a << shift[c];
        second |= b << shift[c];
        if (a != b) {
            sum += a == low ? f : 12 - f;
            ++differing;
        }
    }
    u32 v = differing ? (sum + differing / 2) / differing : 0;
    bool threeColor = allowThreeColor && (v == 5 || v == 6 || !differing);
    if (!differing && !threeColor) {
        if (second == 0xFFFF) {
            --first;
            v = 12;
        } else {
            ++second;
            v = 0;
        }
    }
    if (threeColor ? first > second : first <= second) {
        u32 t = first;
        first = second;
        second = t;
        v = 12 - v;
    }
    u32 index = threeColor ? 2 : v < 2 ? 0 : v < 6 ? 2 : v < 10 ? 3 : 1;
    words[0] = first | second << 16;
    words[1] = index * 0x55555555u;
}
