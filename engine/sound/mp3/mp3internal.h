// Inside the MP3 decoder: the tables Mp3Startup builds and the kernels of the hybrid filter bank and the
// polyphase synthesis, in a portable and an SSE2 form that compute the same values.
#pragma once

#include "engine/sound/mp3/mp3.h"

// The largest magnitude a quantized line can take: 15 from the tables plus 13 bits of escape.
constexpr u32 MP3_MAX_QUANTIZED = 15 + 8191;
constexpr u32 MP3_POW43_ENTRIES = 8208;

// A Huffman table as a lookup: the first MP3_HUFF_ROOT_BITS bits of the input index the root; an entry is
// either a leaf (value and total code length) or the offset and width of a sub-table indexed by the bits
// that follow.
constexpr u32 MP3_HUFF_ROOT_BITS = 8;
constexpr u32 MP3_HUFF_LEAF = 0x80000000;
inline u32 Mp3HuffLeaf(u32 length, u32 value) {
    return MP3_HUFF_LEAF | length << 16 | value;
}

struct Mp3HuffTable {
    const u32 *lookup; // null: the table codes nothing (every value 0, no bits)
    u32 linbits;
};

struct Mp3Tables {
    Mp3HuffTable pairs[32];
    const u32 *quads[2]; // count-1 tables A (coded) and B (4 bits inverted)
    float *pow43;        // |x|^(4/3), 0..8207
    float gain[256];     // 2^((g - 210) / 4), the global gain
    float half[256];     // 2^(-x / 2), scale factors
    float quarter[256];  // 2^(-2x), the sub-block gains of short windows
    // Band edges (lines) per version and rate index: long 23, short 14.
    const u16 *bandsLong[3][3];
    const u16 *bandsShort[3][3];
    // The inverse transforms with their windows folded in, by input then output: long blocks of the four
    // block types (18 inputs to 36 outputs), and a short window (6 to 12).
    alignas(16) float imdctLong[4][18][36];
    alignas(16) float imdctShort[6][12];
    float aliasCs[8], aliasCa[8];
    // The synthesis matrixing (a 32-point cosine transform), by input then output, and the synthesis
    // window scaled to 16-bit output.
    alignas(16) float matrix[32][32];
    alignas(16) float window[512];
    // Intensity stereo: MPEG-1 left and right factors of positions 0..6; MPEG-2 powers of the two
    // intensity scales for positions 0..31.
    float isLeft[7], isRight[7];
    float isPow[2][32];
};

// Built by Mp3Startup, freed by Mp3Shutdown.
void Mp3TablesBuild();
void Mp3TablesFree();
const Mp3Tables &Mp3GetTables();

// The kernels one state decodes with, chosen when it is opened.
struct Mp3Kernels {
    // One subband of a long block: 18 lines to 36 windowed samples, overlap-added into 18 outputs.
    void (*imdctLong)(const float *lines, const float (*transform)[36], float *overlap, float *out);
    // One subband of a short block: three windows of 6 lines (lines[w * 6 + k]).
    void (*imdctShort)(const float *lines, float *overlap, float *out);
    // The 64-value synthesis vector of one time slot from 32 subband samples.
    void (*matrix)(const float *samples, float *vector);
    // The 32 output samples of the newest vector of the ring (at pos), written to out[i * stride] as
    // saturated 16-bit values.
    void (*window)(const float (*ring)[64], u32 pos, i16 *out, u32 stride);
};

const Mp3Kernels &Mp3PortableKernels();
// The SSE2 kernels; the portable ones where the program is built for a processor without them.
const Mp3Kernels &Mp3VectorKernels();
