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

inline i16 ToPcm(float value) {
    if (!(value > -32768.0f)) return -32768; // also what is no number
    if (value > 32767.0f) return 32767;
    return (i16)lrintf(value);
}

void ImdctLongPortable(const float *lines, const float (*transform)[36], float *overlap, float *out) {
    float z[36] = {};
    for (u32 k = 0; k < 18; ++k) {
        const float x = lines[k];
        for (u32 i = 0; i < 36; ++i) z[i] += x * transform[k][i];
    }
    for (u32 i = 0; i < 18; ++i) {
        out[i] = z[i] + overlap[i];
        overlap[i] = z[18 + i];
    }
}

// The three windows of 12 samples land at 6, 12 and 18 of the 36.
void ImdctShortPortable(const float *lines, float *overlap, float *out) {
    const Mp3Tables &tables = Mp3GetTables();
    float z[36] = {};
    for (u32 w = 0; w < 3; ++w) {
        float y[12] = {};
        for (u32 k = 0; k < 6; ++k) {
            const float x = lines[w * 6 + k];
            for (u32 i = 0; i < 12; ++i) y[i] += x * tables.imdctShort[k][i];
        }
        for (u32 i = 0; i < 12; ++i) z[6 + 6 * w + i] += y[i];
    }
    for (u32 i = 0; i < 18; ++i) {
        out[i] = z[i] + overlap[i];
        overlap[i] = z[18 + i];
    }
}

void MatrixPortable(const float *samples, float *vector) {
    const Mp3Tables &tables = Mp3GetTables();
    float a[32] = {};
    for (u32 k = 0; k < 32; ++k) {
        const float x = samples[k];
        for (u32 m = 0; m < 32; ++m) a[m] += x * tables.matrix[k][m];
    }
    UnfoldVector(a, vector);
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

const Mp3Kernels s_portable = {ImdctLongPortable, ImdctShortPortable, MatrixPortable, WindowPortable};

#if defined(__SSE2__)

void ImdctLongSse2(const float *lines, const float (*transform)[36], float *overlap, float *out) {
    __m128 z[9];
    for (u32 v = 0; v < 9; ++v) z[v] = _mm_setzero_ps();
    for (u32 k = 0; k < 18; ++k) {
        const __m128 x = _mm_set1_ps(lines[k]);
        for (u32 v = 0; v < 9; ++v) z[v] = _mm_add_ps(z[v], _mm_mul_ps(x, _mm_load_ps(transform[k] + 4 * v)));
    }
    alignas(16) float values[36];
    for (u32 v = 0; v < 9; ++v) _mm_store_ps(values + 4 * v, z[v]);
    for (u32 i = 0; i < 18; ++i) {
        out[i] = values[i] + overlap[i];
        overlap[i] = values[18 + i];
    }
}

void ImdctShortSse2(const float *lines, float *overlap, float *out) {
    const Mp3Tables &tables = Mp3GetTables();
    alignas(16) float z[36] = {};
    for (u32 w = 0; w < 3; ++w) {
        __m128 y[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        for (u32 k = 0; k < 6; ++k) {
            const __m128 x = _mm_set1_ps(lines[w * 6 + k]);
            for (u32 v = 0; v < 3; ++v)
                y[v] = _mm_add_ps(y[v], _mm_mul_ps(x, _mm_load_ps(tables.imdctShort[k] + 4 * v)));
        }
        // 6 + 6w is a multiple of 2 only: add unaligned.
        for (u32 v = 0; v < 3; ++v) {
            float *at = z + 6 + 6 * w + 4 * v;
            _mm_storeu_ps(at, _mm_add_ps(_mm_loadu_ps(at), y[v]));
        }
    }
    for (u32 i = 0; i < 18; ++i) {
        out[i] = z[i] + overlap[i];
        overlap[i] = z[18 + i];
    }
}

void MatrixSse2(const float *samples, float *vector) {
    const Mp3Tables &tables = Mp3GetTables();
    __m128 acc[8];
    for (u32 v = 0; v < 8; ++v) acc[v] = _mm_setzero_ps();
    for (u32 k = 0; k < 32; ++k) {
        const __m128 x = _mm_set1_ps(samples[k]);
        for (u32 v = 0; v < 8; ++v)
            acc[v] = _mm_add_ps(acc[v], _mm_mul_ps(x, _mm_load_ps(tables.matrix[k] + 4 * v)));
    }
    alignas(16) float a[32];
    for (u32 v = 0; v < 8; ++v) _mm_store_ps(a + 4 * v, acc[v]);
    UnfoldVector(a, vector);
}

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
    if (stride == 1) {
        for (u32 j = 0; j < 32; ++j) out[j] = pcm[j];
    } else {
        for (u32 j = 0; j < 32; ++j) out[j * stride] = pcm[j];
    }
}

const Mp3Kernels s_vector = {ImdctLongSse2, ImdctShortSse2, MatrixSse2, WindowSse2};

#endif

} // namespace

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
