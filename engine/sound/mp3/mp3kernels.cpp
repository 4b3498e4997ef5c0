#include "engine/sound/mp3/mp3internal.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The 64-value synthesis vector from the 32-point transform a[0..31] of the subband samples: the matrixing
// cos((16 + i)(2k + 1)pi / 64) folds onto those 32 values with signs.
inline void UnfoldVector(const float *a, float *v) {
    for (u32 i = 0; i < 16; ++i) v[i] = a[16 + i];
    v[16] = 0.0f;
    for (u32 i = 17; i < 48; ++i) v[i] = -a[48 - i];
    for (u32 i = 48; i < 64; ++i) v[i] = -a[i - 48];
}

// out[m] = sum of in[k] cos(m (2k + 1) pi / 64), m, k < 32. A transform of size n is two of size n / 2:
// one of the sums of mirrored inputs (the even outputs) and one of their differences scaled by the factors
// (each odd output the sum of two neighbours of it). The splits run down to size 1, the merges back up.
void Dct32(const float *in, float *out, const float *factors) {
    float first[32], second[32];
    const float *from = in;
    float *to = first;
    for (u32 n = 32; n >= 2; n /= 2) {
        const u32 half = n / 2;
        for (u32 o = 0; o < 32; o += n) {
            for (u32 k = 0; k < half; ++k) {
                const float a = from[o + k], b = from[o + n - 1 - k];
                to[o + k] = a + b;
                to[o + half + k] = (a - b) * factors[k];
            }
        }
        factors += half;
        from = to;
        to = to == first ? second : first;
    }
    for (u32 n = 2; n <= 32; n *= 2) {
        const u32 half = n / 2;
        float *target = n == 32 ? out : to;
        for (u32 o = 0; o < 32; o += n) {
            for (u32 m = 0; m + 1 < half; ++m) {
                target[o + 2 * m] = from[o + m];
                target[o + 2 * m + 1] = from[o + half + m] + from[o + half + m + 1];
            }
            target[o + n - 2] = from[o + half - 1];
            target[o + n - 1] = from[o + n - 1];
        }
        from = target;
        to = to == first ? second : first;
    }
}

inline i16 ToPcm(float value) {
    if (!(value > -32768.0f)) return -32768; // also what is no number
    if (value > 32767.0f) return 32767;
    return (i16)lrintf(value);
}

// Output sample j sums, over the eight pairs of vectors before the newest, the first half of the even ones
// and the second half of the odd ones, each times its window coefficients.
void WindowPortable(const float (*ring)[64], u32 pos, i16 *out, u32 stride) {
    const float *window = Mp3GetTables().window;
    float sum[32] = {};
    for (u32 i = 0; i < 8; ++i) {
        const float *even = ring[(pos - 2 * i) & 15];
        const float *odd = ring[(pos - 2 * i - 1) & 15];
        const float *d = window + 64 * i;
        for (u32 j = 0; j < 32; ++j) {
            sum[j] += even[j] * d[j];
            sum[j] += odd[32 + j] * d[32 + j];
        }
    }
    for (u32 j = 0; j < 32; ++j) out[j * stride] = ToPcm(sum[j]);
}

const Mp3Kernels s_portable = {WindowPortable};

#if defined(__SSE2__)

void WindowSse2(const float (*ring)[64], u32 pos, i16 *out, u32 stride) {
    const float *window = Mp3GetTables().window;
    __m128 sum[8];
    for (u32 v = 0; v < 8; ++v) sum[v] = _mm_setzero_ps();
    for (u32 i = 0; i < 8; ++i) {
        const float *even = ring[(pos - 2 * i) & 15];
        const float *odd = ring[(pos - 2 * i - 1) & 15];
        const float *d = window + 64 * i;
        for (u32 v = 0; v < 8; ++v) {
            sum[v] = _mm_add_ps(sum[v], _mm_mul_ps(_mm_load_ps(even + 4 * v), _mm_load_ps(d + 4 * v)));
            sum[v] =
                _mm_add_ps(sum[v], _mm_mul_ps(_mm_load_ps(odd + 32 + 4 * v), _mm_load_ps(d + 32 + 4 * v)));
        }
    }
    const __m128 low = _mm_set1_ps(-32768.0f), high = _mm_set1_ps(32767.0f);
    alignas(16) i16 pcm[32];
    for (u32 v = 0; v < 8; v += 2) {
        // Clamped first: a conversion out of range gives the most negative integer, whatever the sign.
        const __m128i a = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(sum[v], low), high));
        const __m128i b = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(sum[v + 1], low), high));
        _mm_store_si128((__m128i *)(pcm + 4 * v), _mm_packs_epi32(a, b));
    }
    for (u32 j = 0; j < 32; ++j) out[j * stride] = pcm[j];
}

const Mp3Kernels s_vector = {WindowSse2};

#endif

void ImdctLong(const float *lines, u32 blockType, float *overlap, float *out) {
    const Mp3Tables &tables = Mp3GetTables();
    float y[18];
    for (u32 r = 0; r < 18; ++r) {
        const float *c = tables.imdctLong[r];
        float sum = 0.0f;
        for (u32 k = 0; k < 18; ++k) sum += lines[k] * c[k];
        y[r] = sum;
    }
    // Outputs 0..17 are y[0..8] and their negated mirror; 18..35 are y[9..17] and their mirror.
    float x[36];
    for (u32 i = 0; i < 9; ++i) {
        x[i] = y[i];
        x[17 - i] = -y[i];
        x[18 + i] = y[9 + i];
        x[35 - i] = y[9 + i];
    }
    const float *w = tables.windowLong[blockType & 3];
    for (u32 i = 0; i < 18; ++i) {
        out[i] = x[i] * w[i] + overlap[i];
        overlap[i] = x[18 + i] * w[18 + i];
    }
}

// The three windows of 12 samples land at 6, 12 and 18 of the 36.
void ImdctShort(const float *lines, float *overlap, float *out) {
    const Mp3Tables &tables = Mp3GetTables();
    float z[36] = {};
    for (u32 w = 0; w < 3; ++w) {
        float y[6];
        for (u32 r = 0; r < 6; ++r) {
            float sum = 0.0f;
            for (u32 k = 0; k < 6; ++k) sum += lines[w * 6 + k] * tables.imdctShort[r][k];
            y[r] = sum;
        }
        // Outputs 0..5 are y[0..2] and their negated mirror; 6..11 are y[3..5] and their mirror.
        float x[12];
        for (u32 i = 0; i < 3; ++i) {
            x[i] = y[i];
            x[5 - i] = -y[i];
            x[6 + i] = y[3 + i];
            x[11 - i] = y[3 + i];
        }
        for (u32 i = 0; i < 12; ++i) z[6 + 6 * w + i] += x[i] * tables.windowShort[i];
    }
    for (u32 i = 0; i < 18; ++i) {
        out[i] = z[i] + overlap[i];
        overlap[i] = z[18 + i];
    }
}

void AliasReduce(float *lines, u32 boundaries) {
    const Mp3Tables &tables = Mp3GetTables();
    for (u32 sb = 1; sb <= boundaries; ++sb) {
        float *at = lines + 18 * sb;
        for (u32 i = 0; i < 8; ++i) {
            const float up = at[-1 - (i32)i], down = at[i];
            at[-1 - (i32)i] = up * tables.aliasCs[i] - down * tables.aliasCa[i];
            at[i] = down * tables.aliasCs[i] + up * tables.aliasCa[i];
        }
    }
}

} // namespace

void Mp3FilterBank(float *lines, u32 blockType, bool mixed, u32 transformed, float (*overlap)[18],
                   float (*hybrid)[18]) {
    if (blockType != 2)
        AliasReduce(lines, transformed < 32 ? transformed - 1 : 31);
    else if (mixed)
        AliasReduce(lines, 1);
    for (u32 sb = 0; sb < 32; ++sb) {
        float *out = hybrid[sb];
        if (sb >= transformed) {
            for (u32 i = 0; i < 18; ++i) {
                out[i] = overlap[sb][i];
                overlap[sb][i] = 0.0f;
            }
        } else if (blockType == 2 && !(mixed && sb < 2)) {
            ImdctShort(lines + sb * 18, overlap[sb], out);
        } else {
            // The two long subbands of a mixed block take the normal window.
            ImdctLong(lines + sb * 18, blockType == 2 ? 0 : blockType, overlap[sb], out);
        }
        if (sb & 1)
            for (u32 i = 1; i < 18; i += 2) out[i] = -out[i];
    }
}

void Mp3Synthesize(const float (*hybrid)[18], float (*ring)[64], u32 pos, const Mp3Kernels &kernels, i16 *pcm,
                   u32 stride) {
    const float *factors = Mp3GetTables().dctFactors;
    for (u32 t = 0; t < 18; ++t) {
        float samples[32], a[32];
        for (u32 sb = 0; sb < 32; ++sb) samples[sb] = hybrid[sb][t];
        const u32 at = (pos + t) & 15;
        Dct32(samples, a, factors);
        UnfoldVector(a, ring[at]);
        kernels.window(ring, at, pcm + t * 32 * stride, stride);
    }
}

const Mp3Kernels &Mp3PortableKernels() {
    return s_portable;
}

const Mp3Kernels &Mp3VectorKernels() {
#if defined(__SSE2__)
    return s_vector;
#else
    return s_portable;
#endif
}
